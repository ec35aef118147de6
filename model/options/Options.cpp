/*
 * Supplies the names behind the numbers that a song blueprint stores. The lists are constant
 * except for getAllGenres, which appends the names in the shared custom groove store and so can
 * change while the program runs. An instrument takes two steps: the family index picks a list in
 * getInstrumentSoundNames, and the sound index picks a name in that list.
 */
#include "model/options/Options.h"
#include "model/options/CustomGrooves.h"

#include <unordered_set>

namespace dvk::options
{
juce::StringArray getKeyNames()
{
    // The position is the number of semitones above C, so 7 is G and 10 is A#, the note also
    // written Bb.
    return { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
}

juce::StringArray getScaleNames()
{
    // The Scale constants in the header repeat these positions by hand and the compiler does not
    // compare the two, so a new scale needs an entry in both places.
    return { "Natural Minor", "Phrygian", "Dorian", "Mixolydian", "Major",
             "Harmonic Minor", "Melodic Minor", "Pentatonic", "Custom" };
}

juce::StringArray getBuiltInGenres()
{
    // These take the first 26 places of getAllGenres, so the first custom genre has index 26.
    // Adding a built-in genre, even at the end, moves the custom ones up and changes what their
    // stored indices name.
    return { "Westcoast G-Funk Hip-Hop", "Trap", "Boom Bap", "Afrobeats", "R&B", "Vintage Soul",
             "House", "Drill", "Synthwave", "Lo-Fi", "Reggaeton", "Pop", "Acoustic", "Orchestral",
             "Drum & Bass", "Jungle", "Techno", "New West", "Dubstep", "UK Garage", "Breakbeat",
             "EDM", "Rock", "Country", "Neo Soul", "Jazz" };
}

juce::StringArray getAllGenres()
{
    auto genres = getBuiltInGenres();
    // Holds the names already listed, so each custom name needs one hash lookup instead of a
    // search through the list.
    std::unordered_set<juce::String> present (genres.begin(), genres.end());

    // Exact comparison: a custom name differing from a built-in one only in case is its own genre.
    for (auto& name : getCustomGrooves().getNames())
        if (present.insert (name).second)
            genres.add (name);

    return genres;
}

juce::StringArray getMelodyIdeaNames()
{
    // Chosen ideas are stored as flags by position: "Repeating Motif" is flag 0 and "Human
    // Velocity" is flag 15, the two that a new DravikSpec switches on.
    return { "Repeating Motif", "Descending Melody", "Counter Melody", "Call & Response",
             "Octave Layering", "Sparse Notes", "Broken Chords", "Arpeggio", "Passing Notes",
             "Grace Notes", "Pedal Tone", "Question & Answer", "Rhythmic Variation",
             "Tension Notes", "Resolution Notes", "Human Velocity" };
}

juce::StringArray getHarmonyStyleNames()
{
    // Stored as flags by position, like the melody ideas; a new DravikSpec starts with the first
    // one on.
    return { "Minor 7ths", "Major 7ths", "Suspended", "Diminished", "Extended Chords",
             "Smooth Voice Leading", "Rich Voicings", "Simple Triads" };
}

juce::StringArray getMoodNames()
{
    // Also flags by position, so several moods can be on at once.
    return { "Dark", "Bright", "Sad", "Happy", "Aggressive", "Chill", "Dreamy", "Epic",
             "Nostalgic", "Uplifting", "Tense", "Romantic", "Vintage" };
}

juce::StringArray getInstrumentFamilyNames()
{
    // The position is also the subscript of instOn and instSel in DravikSpec and must match the
    // InstrumentFamily constants that the switch below uses.
    return { "Piano", "Guitar", "Bass", "Strings", "Pads", "Choir", "Synth Lead", "Bell",
             "Brass", "Flute", "Organ" };
}

juce::StringArray getInstrumentSoundNames (int family)
{
    // The lists differ in length, for example 18 sounds for the piano and 15 for the flute, so a
    // sound index that fits one family may lie past the end of another.
    // DravikSpec::getSelectedInstrumentNames clamps for this reason.
    switch (family)
    {
        case InstrumentFamily::piano:
            // The first name in a family's list is what a new DravikSpec selects, as its
            // selections start at index 0.
            return { "Dark Grand", "Bright Grand", "Concert Grand", "Lo-Fi Piano", "Felt Piano",
                     "Upright Piano", "Rhodes", "Wurlitzer", "Electric Piano", "Honky-Tonk",
                     "Toy Piano", "Grand + Pad", "Cinematic Piano", "Jazz Grand", "Warm Grand",
                     "Prepared Piano", "Chamber Piano", "Ballad Piano" };
        case InstrumentFamily::guitar:
            return { "Muted Electric", "Nylon", "Clean Electric", "Ambient Guitar", "Acoustic Steel",
                     "12-String", "Slide Guitar", "Funk Rhythm", "Palm-Muted", "Jazz Hollowbody",
                     "Surf Reverb", "Distorted Lead", "Country Twang", "Fingerstyle", "Flamenco",
                     "Chorused Clean", "Tremolo Guitar", "Baritone Guitar" };
        case InstrumentFamily::bass:
            return { "Analog Mono", "Electric Bass", "Sub Bass", "Synth Bass", "Upright Bass",
                     "Fingered Bass", "Picked Bass", "Slap Bass", "Fretless Bass", "808 Bass",
                     "Reese Bass", "Moog Bass", "Acid Bass", "Distorted Bass", "Dub Bass",
                     "Funk Bass", "P-Bass", "Growl Bass" };
        case InstrumentFamily::strings:
            return { "Studio Strings", "Cinematic Strings", "Solo Cello", "Solo Violin", "Pizzicato",
                     "Staccato Strings", "Legato Ensemble", "Chamber Strings", "Lush Pad Strings",
                     "Tremolo Strings", "Marcato Strings", "Viola Section", "Double Bass Section",
                     "Con Sordino", "Epic Strings", "Warm Ensemble", "Spiccato Strings", "Harp" };
        case InstrumentFamily::pads:
            return { "Warm Analog Pad", "Glass Pad", "Choir Pad", "Evolving Pad", "Ambient Pad",
                     "Dark Pad", "Shimmer Pad", "Synth Wash", "String Pad", "Vocal Pad", "Airy Pad",
                     "Analog Sweep", "Cinematic Pad", "Retro Pad", "Dream Pad", "Granular Pad",
                     "Bell Pad", "Drone Pad" };
        case InstrumentFamily::choir:
            return { "Modern Choir", "Vintage Choir", "Airy Vox", "Ooh Choir", "Ahh Choir",
                     "Gospel Choir", "Boys Choir", "Cathedral Choir", "Whisper Vox", "Chopped Vox",
                     "Solo Soprano", "Male Choir", "Female Choir", "Ethereal Vox", "Chant",
                     "Layered Vox" };
        case InstrumentFamily::synthLead:
            return { "Soft Lead", "Pluck Lead", "Saw Lead", "Bell Lead", "Square Lead",
                     "Supersaw Lead", "Acid Lead", "Analog Lead", "Sync Lead", "FM Lead",
                     "Retro Lead", "Chip Lead", "Vintage Lead", "Trance Lead", "Portamento Lead",
                     "Vox Lead", "Detuned Lead", "Screaming Lead" };
        case InstrumentFamily::bell:
            // "Bell Pad" is in this list and among the pads, so a sound name identifies a sound
            // only together with its family.
            return { "Dark Bell", "Music Box", "Glassy Bell", "Kalimba", "Celesta", "Tubular Bells",
                     "Glockenspiel", "Vibraphone", "Marimba", "Xylophone", "Crystal Bell",
                     "Church Bell", "Bell Pad", "Toy Bells", "FM Bell", "Chime" };
        case InstrumentFamily::brass:
            return { "Analog Brass", "Section Brass", "Muted Trumpet", "Solo Trumpet", "French Horn",
                     "Trombone", "Tuba", "Sax Section", "Solo Sax", "Flugelhorn", "Big Band Brass",
                     "Cinematic Brass", "Fanfare Brass", "Synth Brass", "Stab Brass", "Jazz Brass" };
        case InstrumentFamily::flute:
            return { "Woodwind", "Airy Flute", "Pan Flute", "Piccolo", "Alto Flute", "Bamboo Flute",
                     "Recorder", "Ocarina", "Clarinet", "Oboe", "Bassoon", "Native Flute",
                     "Shakuhachi", "Tin Whistle", "Breathy Flute" };
        case InstrumentFamily::organ:
            return { "Vintage Organ", "Church Organ", "Rock Organ", "Hammond B3", "Drawbar Organ",
                     "Gospel Organ", "Jazz Organ", "Pipe Organ", "Reed Organ", "Cathedral Organ",
                     "Combo Organ", "Full Organ", "Percussive Organ", "Farfisa", "Leslie Organ",
                     "Vox Organ" };
        default:
            // Not an empty list: callers clamp an index to 0..size - 1, which needs at least one
            // entry.
            return { "Default" };
    }
}

juce::StringArray getArrangementSectionNames()
{
    // An arrangement is a sequence of these positions and may repeat them: 0, 1, 2, 1 reads Intro,
    // Verse, Hook, Verse.
    return { "Intro", "Verse", "Hook", "Bridge", "Outro" };
}
}

namespace dvk
{
juce::StringArray getStemNames()
{
    // A new stem needs a name here and a constant at the same position in StemIndex; the compiler
    // does not compare the two.
    return { "Drums", "Bass", "Piano", "Guitar", "Melodic", "Vocals" };
}
}
