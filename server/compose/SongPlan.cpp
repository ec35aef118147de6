#include "server/compose/SongPlan.h"
#include "server/compose/ScoreTools.h"

#include <optional>
#include "engine/analysis/ScaleSnap.h"
#include "model/dna/builtin/BuiltInStudies.h"
#include "model/theory/Keys.h"
#include "model/theory/Notes.h"

namespace dvk::server::compose
{
namespace
{
    //==============================================================================
    // Harmony

    /** The seven notes chords are stacked from: the scale itself. The pentatonic has its
        own chords (pentatonicChord). */
    std::vector<int> getHarmonyScale (int scale)
    {
        auto notes = dvk::analysis::getScaleDegrees (scale);
        if (notes.size() != 7)
            notes = dvk::analysis::getScaleDegrees (0);
        return notes;
    }

    constexpr int pentatonicScale = 7;

    /** The chord-table suffix whose intervals are exactly these, or nothing. */
    bool findSuffix (std::vector<int> intervals, juce::String& suffix)
    {
        for (auto& q : dvk::theory::getChordQualities())
            if (q.intervals == intervals)
            {
                suffix = q.suffix;
                return true;
            }
        return false;
    }

    struct ChordChoice
    {
        bool seventh = false, ninth = false, triadsOnly = false, suspended = false;
    };

    dvk::theory::ParsedChord buildChord (const SongPlan& plan, int degree, const ChordChoice& choice, int positionInLoop)
    {
        const auto scale = getHarmonyScale (plan.scale);
        auto at = [&] (int step) { int d = degree + step; return scale[(size_t) (d % 7)] + 12 * (d / 7) - scale[(size_t) (degree % 7)]; };

        std::vector<int> intervals { 0, at (2), at (4) };
        if (! choice.triadsOnly)
        {
            if (choice.suspended && positionInLoop % 2 == 1)
            {
                // A sus chord: the fourth (or second) in place of the third, when the scale has it.
                if (at (3) == 5)      intervals = std::vector<int> { 0, 5, at (4) };
                else if (at (1) == 2) intervals = std::vector<int> { 0, 2, at (4) };
            }
            else if (choice.ninth)
                intervals = std::vector<int> { 0, at (2), at (4), at (6), at (8) };
            else if (choice.seventh)
                intervals = std::vector<int> { 0, at (2), at (4), at (6) };
        }

        // A colour the chord table has no name for falls back to the seventh, then to the
        // plain triad, which stacked thirds of a seven-note scale always give.
        juce::String suffix;
        if (! findSuffix (intervals, suffix)
             && ! (intervals.size() > 4 && findSuffix ({ 0, at (2), at (4), at (6) }, suffix))
             && ! findSuffix ({ 0, at (2), at (4) }, suffix))
            suffix = "";

        const int rootPc = (plan.root + scale[(size_t) (degree % 7)]) % 12;
        return dvk::theory::parseChord (dvk::theory::getPitchClassName (rootPc, false) + suffix);
    }

    /** The chords of the minor pentatonic, from its five notes only: i, bIII, IVsus4,
        v7sus4 without its fifth and bVII with a second for its third. */
    dvk::theory::ParsedChord pentatonicChord (int root, int degree, bool sevenths)
    {
        struct Entry { int offset; const char* suffix; const char* seventh; bool noFifth; };
        static const Entry entries[] = {
            { 0, "m", "m7", false }, { 3, "", "", false }, { 5, "sus4", "7sus4", false },
            { 7, "7sus4", "7sus4", true }, { 10, "sus2", "sus2", false },
        };
        const auto& e = entries[juce::jlimit (0, 4, degree)];
        auto chord = dvk::theory::parseChord (dvk::theory::getPitchClassName ((root + e.offset) % 12, false)
                                              + (sevenths ? e.seventh : e.suffix));
        if (e.noFifth)
            chord.intervals.erase (std::remove (chord.intervals.begin(), chord.intervals.end(), 7), chord.intervals.end());
        return chord;
    }

    /** Four-bar loops in scale degrees (0 = the tonic; for the pentatonic, indices of
        pentatonicChord). The loops of verses and hooks hold the tonic on their strong bars,
        and every loop ends on the chord that leads back to it: the dominant where the scale
        has one, else the mode's own cadence chord (Phrygian bII, Dorian IV or bVII,
        Mixolydian bVII), so the mode's colour is heard against its tonic. The last loop is
        the bridge's, which starts away from home. */
    std::vector<std::vector<int>> getLoops (int scale)
    {
        switch (scale)
        {
            case 1:  return { { 0, 0, 0, 1 }, { 0, 4, 0, 1 }, { 0, 0, 4, 1 }, { 6, 1, 4, 1 } };    // Phrygian
            case 2:  return { { 0, 3, 0, 6 }, { 0, 1, 0, 6 }, { 0, 6, 0, 3 }, { 3, 6, 4, 6 } };    // Dorian
            case 3:  return { { 0, 6, 0, 6 }, { 0, 4, 0, 6 }, { 0, 1, 0, 6 }, { 3, 6, 4, 6 } };    // Mixolydian
            case 4:  return { { 0, 5, 3, 4 }, { 0, 3, 0, 4 }, { 0, 5, 0, 4 }, { 5, 3, 1, 4 } };    // Major
            case 5:  return { { 0, 3, 0, 4 }, { 0, 5, 0, 4 }, { 0, 5, 3, 4 }, { 5, 3, 5, 4 } };    // Harmonic Minor
            case 6:  return { { 0, 3, 0, 4 }, { 0, 1, 0, 4 }, { 0, 3, 1, 4 }, { 1, 3, 1, 4 } };    // Melodic Minor
            case pentatonicScale:
                     return { { 0, 1, 2, 3 }, { 0, 4, 0, 3 }, { 0, 2, 0, 3 }, { 1, 2, 4, 3 } };
            default: return { { 0, 5, 0, 4 }, { 0, 3, 0, 6 }, { 0, 6, 5, 4 }, { 5, 3, 6, 4 } };    // Natural Minor
        }
    }

    /** The chord before the last bar: it leads into the tonic the song ends on. */
    int getCadenceDegree (int scale)
    {
        switch (scale)
        {
            case 1:  return 1;
            case 2:  return 6;
            case 3:  return 6;
            case pentatonicScale: return 3;
            default: return 4;
        }
    }

    //==============================================================================
    // Progressions of the Chord DNA catalogue

    const std::vector<dvk::dna::Study>& getStudies()
    {
        static const auto studies = dvk::dna::builtin::makeBuiltInStudies();
        return studies;
    }

    bool sharesWord (const juce::String& a, const juce::String& b)
    {
        juce::StringArray words;
        words.addTokens (a.toLowerCase(), " -/&,", {});
        for (auto& w : words)
            if (w.length() >= 3 && b.toLowerCase().contains (w))
                return true;
        return false;
    }

    /** The chord with only its triad (root, third, fifth), as the chord table names it. */
    dvk::theory::ParsedChord toTriad (const dvk::theory::ParsedChord& chord)
    {
        if (chord.intervals.size() < 3)
            return chord;
        juce::String suffix;
        if (! findSuffix ({ chord.intervals[0], chord.intervals[1], chord.intervals[2] }, suffix))
            return chord;
        return dvk::theory::parseChord (dvk::theory::getPitchClassName (chord.root, false) + suffix);
    }

    struct StudyLoop
    {
        std::vector<dvk::theory::ParsedChord> chords;
        juce::String title;
    };

    /** The bars (four or eight, one chord each) of a playable catalogue study of the song's
        genre whose chords, moved to the song's key, keep to its scale: the progression of the
        hooks where one serves. */
    std::optional<StudyLoop> findStudyLoop (const SongRequest& r, const std::vector<int>& harmonyScale, bool minorThird,
                                            Random& rng)
    {
        auto inScale = [&] (int pitchClass)
        {
            const int degree = ((pitchClass - r.root) % 12 + 12) % 12;
            return std::find (harmonyScale.begin(), harmonyScale.end(), degree) != harmonyScale.end();
        };

        std::vector<StudyLoop> candidates;
        for (auto& study : getStudies())
        {
            dvk::theory::Key key;
            if (! dvk::dna::isPlayable (study) || ! sharesWord (study.genre, r.grooves[0])
                 || ! dvk::theory::parseKey (study.key, key) || key.minor != minorThird)
                continue;

            StudyLoop loop;
            loop.title = study.title;
            bool usable = true;
            for (auto& event : study.chords)
            {
                // Whole bars only: a chord of eight beats holds two bars.
                const int bars = (int) std::round (event.lengthBeats / 4.0);
                auto chord = dvk::theory::parseChord (event.symbol);
                if (! chord.valid || bars < 1 || std::abs (event.lengthBeats - bars * 4.0) > 1.0e-9)
                {
                    usable = false;
                    break;
                }
                chord = dvk::theory::transposeChord (chord, r.root - key.tonic);
                if (r.hasHarmony ("Simple Triads"))
                    chord = toTriad (chord);
                bool fits = chord.bass < 0 || inScale (chord.bass);
                for (auto i : chord.intervals)
                    fits = fits && inScale (chord.root + i);
                if (! fits)
                {
                    usable = false;
                    break;
                }
                for (int b = 0; b < bars && loop.chords.size() < 8; ++b)
                    loop.chords.push_back (chord);
            }
            // Only a loop that starts on the song's tonic keeps the key clear.
            if (usable && (loop.chords.size() == 4 || loop.chords.size() == 8) && loop.chords.front().root == r.root)
                candidates.push_back (std::move (loop));
        }

        if (candidates.empty())
            return std::nullopt;
        return candidates[(size_t) rng.below ((int) candidates.size())];
    }
}

namespace
{
    /** A catalogue chord with the seventh the harmony styles ask for added, where the
        triad has no colour yet and the scale's seventh above its root has a name. */
    template <typename WantsSeventh>
    dvk::theory::ParsedChord withSeventh (const dvk::theory::ParsedChord& chord, const SongRequest& r,
                                          const std::vector<int>& scale, WantsSeventh wantsSeventh)
    {
        if (chord.intervals.size() != 3 || chord.bass >= 0 || r.hasHarmony ("Simple Triads"))
            return chord;
        const bool minorChord = chord.intervals[1] == 3;
        if (! wantsSeventh (minorChord))
            return chord;
        for (int seventh : { 10, 11 })
        {
            const int degree = ((chord.root + seventh - r.root) % 12 + 12) % 12;
            if (std::find (scale.begin(), scale.end(), degree) == scale.end())
                continue;
            juce::String suffix;
            if (findSuffix ({ chord.intervals[0], chord.intervals[1], chord.intervals[2], seventh }, suffix))
                return dvk::theory::parseChord (dvk::theory::getPitchClassName (chord.root, false) + suffix);
        }
        return chord;
    }
}

GrooveStyle getGrooveStyle (const juce::String& genre)
{
    GrooveStyle s;
    auto g = genre.toLowerCase();
    // Boom bap and its relatives are the default.
    s.kick = "x.....x...x....."; s.snare = "....x.......x..."; s.hat = "x.x.x.x.x.x.x.x.";
    s.openHat = "..............x."; s.clap = "................"; s.perc = "......o.......o."; s.rim = "..o.......o...o.";
    s.swing = 54; s.bassStyle = 0; s.compStyle = 0;

    if (hasWord (g, "trap|drill"))
    {
        s.kick = hasWord (g, "drill") ? "x.....x...x..o.." : "x......x..x....."; s.snare = "........x.......";
        s.clap = "........x......."; s.hat = "xxxxxxxxxxxxxxxx"; s.openHat = "................";
        s.hatRolls = true; s.use808 = true; s.swing = 51; s.bassStyle = 1; s.compStyle = 0;
    }
    else if (hasWord (g, "house|techno|edm|garage|disco"))
    {
        s.kick = "x...x...x...x..."; s.snare = "................"; s.clap = "....x.......x...";
        s.hat = hasWord (g, "techno") ? "xxxxxxxxxxxxxxxx" : "..x...x...x...x."; s.openHat = "..x...x...x...x.";
        s.perc = "...o.......o...."; s.rim = "................";
        s.swing = hasWord (g, "garage") ? 58 : 51; s.bassStyle = 3; s.compStyle = 1;
        if (hasWord (g, "garage")) s.kick = "x.....x...x.....";
    }
    else if (hasWord (g, "drum & bass|drum and bass|jungle|breakbeat|dnb"))
    {
        s.kick = "x.........x....."; s.snare = "....x.......x..o"; s.hat = "x.x.x.x.x.x.x.x."; s.openHat = "......x.......x.";
        s.swing = 52; s.bassStyle = 1; s.compStyle = 0;
    }
    else if (hasWord (g, "dubstep"))
    {
        s.kick = "x.........x....."; s.snare = "........x......."; s.hat = "x.x.x.x.x.x.x.x."; s.clap = "........x.......";
        s.swing = 51; s.bassStyle = 1; s.compStyle = 0; s.use808 = false;
    }
    else if (hasWord (g, "afro|reggaeton|dembow"))
    {
        s.kick = "x...x...x...x..."; s.snare = "...x..x....x..x."; s.hat = "x.xxx.xxx.xxx.xx"; s.perc = "..o..o....o..o..";
        s.swing = 60; s.bassStyle = 0; s.compStyle = 1;
    }
    else if (hasWord (g, "synthwave|pop|edm|new west"))
    {
        s.kick = "x.......x.x....."; s.snare = "....x.......x..."; s.hat = "x.x.x.x.x.x.x.x.";
        s.swing = 51; s.bassStyle = 2; s.compStyle = 1;
    }
    else if (hasWord (g, "rock|country|acoustic"))
    {
        s.kick = "x.......x.x....."; s.snare = "....x.......x..."; s.hat = "x.x.x.x.x.x.x.x."; s.openHat = "................";
        s.swing = 51; s.bassStyle = 2; s.compStyle = 3;
    }
    else if (hasWord (g, "jazz|neo soul|soul|r&b"))
    {
        s.kick = "x.........x....."; s.snare = "....o.......o..."; s.hat = "x...x.x.x...x.x."; s.rim = "....x.......x...";
        s.swing = hasWord (g, "jazz") ? 62 : 56; s.bassStyle = hasWord (g, "jazz") ? 4 : 0; s.compStyle = hasWord (g, "jazz") ? 1 : 0;
    }
    else if (hasWord (g, "orchestral|cinematic"))
    {
        s.kick = "x.......x......."; s.snare = "................"; s.hat = "................"; s.openHat = "................";
        s.perc = "x...x...x...x.o."; s.swing = 51; s.bassStyle = 0; s.compStyle = 0;
    }
    else if (hasWord (g, "lo-fi|lofi"))
    {
        s.kick = "x......x..x....."; s.swing = 56; s.compStyle = 0;
    }

    // The swing percentages the producer summary shows for these genres.
    if (hasWord (g, "g-funk|lo-fi|r&b|vintage soul")) s.swing = 56;
    if (hasWord (g, "boom bap|afrobeats|reggaeton"))  s.swing = 60;
    return s;
}

double getStepBeat (const SongPlan& plan, int bar, int step)
{
    const double pair = (step / 2) * 0.5;
    const double offset = (step % 2 == 0) ? 0.0 : 0.5 * plan.style.swing / 100.0;
    return bar * 4.0 + pair + offset;
}

SongPlan makePlan (const SongRequest& r, juce::uint32 seed)
{
    SongPlan plan;
    plan.bpm = r.bpm;
    plan.root = r.root;
    plan.scale = r.scale;
    plan.scaleNotes = dvk::analysis::getScaleDegrees (r.scale);
    if (plan.scaleNotes.empty())
        plan.scaleNotes = dvk::analysis::getScaleDegrees (0);
    plan.style = getGrooveStyle (r.grooves[0]);

    int bar = 0;
    for (auto type : r.arrangement)
    {
        plan.sections.push_back ({ type, bar, getSectionBars (type) });
        bar += getSectionBars (type);
    }
    plan.totalBars = bar;

    // Harmony: a loop per kind of section, in the scale, coloured by the harmony styles.
    const auto harmonyScale = getHarmonyScale (r.scale);
    const bool pentatonic = r.scale == pentatonicScale;
    const bool minorThird = pentatonic || harmonyScale[2] == 3;
    const auto loops = getLoops (r.scale);
    Random rng (mixSeeds (seed, 17));
    const int first = rng.below (3);
    const auto& verse = loops[(size_t) first];
    const auto& hook = loops[(size_t) ((first + 1 + rng.below (2)) % 3)];
    const auto& bridge = loops[3];

    // Where the catalogue has a fitting study of the genre, some songs take their hooks from it.
    std::optional<StudyLoop> studyLoop;
    if (! pentatonic && rng.chance (0.5f))
        studyLoop = findStudyLoop (r, harmonyScale, minorThird, rng);
    if (studyLoop)
        plan.harmonySource = studyLoop->title;

    ChordChoice choice;
    choice.triadsOnly = r.hasHarmony ("Simple Triads");
    choice.seventh = r.hasHarmony ("Minor 7ths") || r.hasHarmony ("Major 7ths");
    choice.ninth = r.hasHarmony ("Extended Chords");
    choice.suspended = r.hasHarmony ("Suspended");

    // Minor 7ths colour the minor chords, major 7ths the major ones; both, every chord.
    auto wantsSeventh = [&r] (bool minorChord)
    {
        return r.hasHarmony (minorChord ? "Minor 7ths" : "Major 7ths");
    };

    for (auto& section : plan.sections)
    {
        const auto& loop = section.type == 2 ? hook : (section.type == 3 ? bridge : verse);
        for (int b = 0; b < section.bars; ++b)
        {
            const int bar = section.startBar + b;
            const int position = b % 4;
            int degree = loop[(size_t) position];
            const bool finalBar = bar == plan.totalBars - 1;
            // Sections of four bars or more end on the tonic, through the loop's cadence chord.
            if (section.bars >= 4 && b == section.bars - 1)
                degree = 0;
            else if (section.bars >= 4 && b == section.bars - 2)
                degree = loop[3];
            if (finalBar || bar == 0)
                degree = 0;   // the song starts and ends on the tonic
            else if (bar == plan.totalBars - 2)
                degree = getCadenceDegree (r.scale);   // and cadences into its last bar

            if (pentatonic)
            {
                const auto chord = pentatonicChord (r.root, degree, ! choice.triadsOnly && wantsSeventh (degree == 0));
                plan.chords.push_back (chord);
                plan.chordSymbols.add (chord.text);
                continue;
            }

            ChordChoice c = choice;
            // The tonic keeps its third and takes no seventh of the scale's own that would
            // make it sound like the dominant of another key (a minor seventh) or pull to
            // its leading tone; only the major scale's tonic takes its major seventh.
            if (degree == 0)
            {
                c.suspended = false;
                c.ninth = false;
                c.seventh = c.seventh && r.scale == 4 && r.hasHarmony ("Major 7ths");
            }
            else if (c.seventh && ! c.triadsOnly)
            {
                const auto third = (harmonyScale[(size_t) ((degree + 2) % 7)] - harmonyScale[(size_t) degree] + 12) % 12;
                const auto seventh = (harmonyScale[(size_t) ((degree + 6) % 7)] - harmonyScale[(size_t) degree] + 12) % 12;
                // A dominant seventh anywhere but on the fifth would point to another key.
                c.seventh = wantsSeventh (third == 3) && ! (third == 4 && seventh == 10 && degree != 4);
            }
            // The mode's own chord keeps its third, the colour that tells the mode.
            if ((r.scale == 1 && degree == 1) || (r.scale == 2 && degree == 3) || (r.scale == 3 && degree == 6))
                c.suspended = false;
            if (r.hasHarmony ("Diminished") && ! finalBar && section.type != 0 && degree != 0)
            {
                // The leading-tone chord before the loop turns round, where the scale has one;
                // else the scale's diminished chord passes on the second bar.
                const bool leadingTone = harmonyScale[6] == 11;
                if (position == (leadingTone ? 3 : 1) && bar != plan.totalBars - 2)
                    for (int d = 0; d < 7; ++d)
                        if ((harmonyScale[(size_t) ((d + 4) % 7)] - harmonyScale[(size_t) d] + 12) % 12 == 6
                             && (! leadingTone || d == 6))
                            degree = d;
            }
            if (finalBar)
                c.suspended = false;

            dvk::theory::ParsedChord chord;
            if (studyLoop && section.type == 2 && ! finalBar)
                chord = withSeventh (studyLoop->chords[(size_t) b % studyLoop->chords.size()], r, harmonyScale, wantsSeventh);
            else
            {
                chord = buildChord (plan, degree, c, position);
                // In Dorian, Mixolydian and melodic minor the colour chords also belong to the
                // key a fourth away: inside a section they sound over the tonic in the bass,
                // the vamp that keeps home under the mode's colour. The cadence that ends a
                // section keeps its root, so the bass walks home there; so does the dominant.
                const bool modal = r.scale == 2 || r.scale == 3;
                const bool pedalScale = modal || r.scale == 6;
                if (pedalScale && section.type <= 2 && (position == 1 || position == 2 || (modal && position == 3))
                     && b < section.bars - 2 && degree != 0 && degree != 4 && chord.intervals.size() >= 3 && chord.intervals[2] == 7)
                    chord = dvk::theory::parseChord (chord.text + "/" + dvk::theory::getPitchClassName (r.root, false));
            }
            plan.chords.push_back (chord);
            plan.chordSymbols.add (chord.text);
        }
    }
    return plan;
}
}
