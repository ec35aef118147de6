/*
 * Turns a song request and its seeds into a finished song: composeSong loads the sounds, writes
 * the score with them, renders it into the folder, then fills the analysis and the summary from
 * that same score. Rendering comes before the report, so a failed render returns with analysis and
 * summary as they were. describeSong reads the request and the score without changing either.
 */
#include "server/compose/Composer.h"
#include "model/options/Options.h"

namespace dvk::server::compose
{
juce::String describeSong (const SongRequest& request, const Score& score)
{
    auto names = dvk::getStemNames();
    juce::StringArray silent;
    for (int s = 0; s < numStems; ++s)
        if (score.stems[(size_t) s].empty())
            silent.add (names[s].toLowerCase());

    // "an 8-bar", "an 11-bar", "an 18-bar", "a 44-bar".
    const auto bars = juce::String (score.plan.totalBars);
    // The article follows how the number is spoken: 8, 80 and 800 take "an", while 11 and 18 do so
    // where they form a digit group of their own, hence the length test. 11 has 2 digits (2 % 3 is
    // 2) and takes "an"; 110 has 3 and takes "a".
    const bool vowelSound = bars.startsWith ("8") || ((bars.startsWith ("11") || bars.startsWith ("18")) && bars.length() % 3 == 2);

    juce::String text;
    text << "Six stems of " << (vowelSound ? "an " : "a ") << bars << "-bar " << request.grooves[0] << " song in "
         << dvk::options::getKeyNames()[request.root] << " " << dvk::options::getScaleNames()[request.scale]
         << " at " << score.plan.bpm << " BPM";

    if (! silent.isEmpty())
    {
        auto list = silent.size() == 1 ? silent[0]
                                       : silent.joinIntoString (", ", 0, silent.size() - 1) + " and " + silent[silent.size() - 1];
        text << "; the " << list << (silent.size() == 1 ? " stem is" : " stems are") << " silent";
        // Blank lyrics are named as the reason only if the level at index 5 is above zero, so a
        // part that was turned off is not put down to them.
        if (silent.contains ("vocals") && request.lyrics.trim().isEmpty() && request.stemLevels[5] > 0.0f)
            text << " (no lyrics were given)";
    }
    if (score.plan.harmonySource.isNotEmpty())
        text << "; the hooks follow the chords of the Chord DNA study \"" << score.plan.harmonySource << "\"";
    if (request.replacedDrumSounds > 0)
        text << "; your own drum samples stay on your computer, so built-in sounds play in their place";
    return text + ".";
}

bool composeSong (const SongRequest& request, juce::uint32 seed, const StemSeeds& stemSeeds,
                  std::optional<float> gainDb, const juce::File& folder, const std::atomic<bool>& abort,
                  ComposedSong& song, juce::String& error)
{
    const auto sounds = loadSoundBank (request, renderSampleRate);
    const auto score = writeScore (request, seed, stemSeeds, sounds);

    if (! renderSong (score, renderSampleRate, gainDb, folder, abort, song.audio, error))
        return false;

    auto* a = new juce::DynamicObject();
    // The var holds a counted reference to the object, so a stays valid for the properties set
    // below.
    song.analysis = juce::var (a);
    a->setProperty ("swing", score.plan.style.swing);
    a->setProperty ("energy", score.energy);
    a->setProperty ("bpm", score.plan.bpm);
    a->setProperty ("key", dvk::options::getKeyNames()[request.root]);
    a->setProperty ("scale", dvk::options::getScaleNames()[request.scale]);
    a->setProperty ("bars", score.plan.totalBars);
    a->setProperty ("seconds", song.audio.seconds);

    juce::Array<juce::var> sections;
    for (auto& s : score.plan.sections)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", dvk::options::getArrangementSectionNames()[s.type]);
        o->setProperty ("startBar", s.startBar);
        o->setProperty ("bars", s.bars);
        sections.add (juce::var (o));
    }
    a->setProperty ("sections", sections);

    juce::Array<juce::var> chords;
    for (auto& c : score.plan.chordSymbols)
        chords.add (c);
    a->setProperty ("chords", chords);

    song.summary = describeSong (request, score);
    return true;
}
}
