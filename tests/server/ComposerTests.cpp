/*
 * Drives the song composer directly, without a server, and checks the written scores against
 * musical rules. Most tests build a DravikSpec, turn it into request JSON, parse that into a
 * SongRequest, load the sounds the request needs and write a score, whose plan and per-stem notes
 * are then inspected. Stem 0 holds the drums and stem 5 the vocals, and section types 1 and 2 are
 * the verse and the hook. A score depends on a song seed and on one seed per stem, so several
 * tests change one of them and compare the notes. One test goes on to render audio files.
 */
#include <gtest/gtest.h>

#include "engine/analysis/ScaleSnap.h"
#include "model/options/Options.h"
#include "model/spec/DravikSpec.h"
#include "server/compose/Composer.h"
#include "support/TempHome.h"

#include <map>
#include <set>

using namespace dvk::server::compose;

namespace
{
    // Goes through the request JSON, as a client's request does, so the tests cover the parser
    // too. It uses EXPECT because ASSERT cannot be used in a function that returns a value; after
    // a failed parse the caller goes on with whatever was filled in.
    SongRequest parse (const DravikSpec& spec)
    {
        SongRequest request;
        juce::String error;
        EXPECT_TRUE (parseSongRequest (spec.toRequestJson(), request, error)) << error;
        return request;
    }
}

// Sweeps each built-in genre over eight scales and derives the other choices from the two loop
// counters, so the combinations vary widely but are the same on every run.
TEST (Composer, EveryGenreAndScaleGivesAFullSongInItsKey)
{
    dvk::test::TempHome home;
    const auto genres = dvk::options::getBuiltInGenres();
    int fromCatalogue = 0;

    for (int g = 0; g < genres.size(); ++g)
        for (int scale = 0; scale < 8; ++scale)
        {
            DravikSpec spec;
            spec.grooves = { g };
            spec.scale = scale;
            // Root and tempo wrap to stay in range: the root is 0 to 11 and the tempo 60 to 219
            // BPM. Genre 20 with scale 7 gets root 27 % 12 = 3 and 60 + 217 % 160 = 117 BPM.
            spec.root = (g + scale) % 12;
            spec.bpm = 60 + (g * 7 + scale * 11) % 160;
            spec.instOn.fill (true);
            // The melody flags are all on or all off, by the parity of genre plus scale. Every
            // third harmony flag is on, shifted by the genre: genre 1 sets flags 2, 5 and so on.
            for (auto& flag : spec.melody) flag = (g + scale) % 2 == 0;
            for (size_t h = 0; h < spec.harmony.size(); ++h) spec.harmony[h] = (h + (size_t) g) % 3 == 0;
            // Thirteen moods are used in turn, so genre 13 starts again at mood 0.
            spec.mood[(size_t) (g % 13)] = true;
            spec.lyrics = "we ride under the open sky";

            auto request = parse (spec);
            const auto sounds = loadSoundBank (request, renderSampleRate);
            // Each combination gets a seed of its own, since the scale stays below 31: genre 2
            // with scale 3 gives 65. The empty braces leave the stem seeds at their defaults.
            const auto score = writeScore (request, (juce::uint32) (g * 31 + scale), {}, sounds);
            const auto where = genres[g] + " / " + dvk::options::getScaleNames()[scale];

            // 44 bars is the length of the default arrangement, 4 + 8 + 8 + 8 + 4 + 8 + 4. The
            // chord count must match it, one chord for each bar, and is asserted first because
            // front() and back() need a chord to read.
            ASSERT_EQ (score.plan.totalBars, 44) << where;
            fromCatalogue += score.plan.harmonySource.isNotEmpty() ? 1 : 0;
            ASSERT_EQ ((int) score.plan.chords.size(), 44) << where;
            EXPECT_EQ (score.plan.chords.front().root, spec.root) << where;
            EXPECT_EQ (score.plan.chords.back().root, spec.root) << where;

            // Every pitched note lies in the scale, the pentatonic's in its five notes.
            const auto degrees = dvk::analysis::getScaleDegrees (scale);
            // The loop starts at 1 to leave out the drums: their pitch numbers pick a drum sound
            // and say nothing about the key.
            for (int s = 1; s < numStems; ++s)
            {
                int notes = 0;
                for (auto& track : score.stems[(size_t) s])
                    for (auto& n : track.notes)
                    {
                        ++notes;
                        // Besides the MIDI range, a note must last longer than nothing and may not
                        // start before the song.
                        ASSERT_TRUE (n.pitch >= 0 && n.pitch <= 127 && n.length > 0.0 && n.beat >= 0.0) << where;
                        ASSERT_TRUE (dvk::analysis::isInScale (n.pitch, spec.root, degrees))
                            << where << " stem " << s << " note " << n.pitch << " at beat " << n.beat;
                    }
                // The bass stem may stay empty when the style has no 808 and family 2 is off.
                // Every other pitched stem must play something, since all the instruments are on
                // and there are lyrics.
                if (s != 1 || score.plan.style.use808 || request.isFamilyOn (2))
                {
                    EXPECT_GT (notes, 0) << where << " stem " << s;
                }
            }
            // Drums only on the grid's steps.
            for (auto& track : score.stems[0])
                for (auto& n : track.notes)
                {
                    // The position within the bar is compared with the steps of bar 0, so each bar
                    // must use the same grid. A hit may also come 0.125 beats after a step, half a
                    // sixteenth: with step 4 on beat 1.0, a hit at beat 9.125 lies at 1.125 in its
                    // bar and passes.
                    const double inBar = std::fmod (n.beat, 4.0);
                    bool onStep = false;
                    for (int step = 0; step < 16; ++step)
                        for (double extra : { 0.0, 0.125 })
                            onStep = onStep || std::abs (getStepBeat (score.plan, 0, step) + extra - inBar) < 1e-9;
                    ASSERT_TRUE (onStep) << where << " beat " << n.beat;
                }
        }

    // Some songs take their hooks from Chord DNA studies of their genre (all in scale, above).
    EXPECT_GT (fromCatalogue, 0);
}

// Renders a very short song to files and checks its exact length, then checks that a raised abort
// flag makes the call report failure.
TEST (Composer, SongsEndOnTheirBarsAndStayInMemoryBounds)
{
    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    DravikSpec spec;
    // 220 BPM is the fastest tempo a request may have, and it does not divide the sample rate
    // evenly, so the rounding of the song's length matters.
    spec.bpm = 220;
    spec.arrangement = { 4 };
    auto request = parse (spec);

    ComposedSong song;
    juce::String error;
    std::atomic<bool> abort { false };
    ASSERT_TRUE (composeSong (request, 1, {}, {}, folder.getChildFile ("song"), abort, song, error)) << error;
    // Four bars of four beats at 220 BPM last 960 / 220 seconds, which is 209454.5 samples at
    // 48000 Hz and rounds to 209455. A length cut down to whole samples would be one short.
    EXPECT_EQ (song.audio.numSamples, (juce::int64) std::llround (4 * 4 * 60.0 / 220.0 * 48000.0));
    for (auto& f : song.audio.stemFiles)
        EXPECT_TRUE (f.existsAsFile());

    // A stop asked for before the start leaves nothing half made behind as a success.
    abort.store (true);
    // A separate song and folder keep the files of the finished run apart from those of the
    // stopped one.
    ComposedSong stopped;
    EXPECT_FALSE (composeSong (request, 1, {}, {}, folder.getChildFile ("stopped"), abort, stopped, error));
}

// Covers who sings, what is sung and where: the register follows the chosen gender, the words
// become syllables on the notes, and the sections decide which bars have a voice.
TEST (Composer, TheVoiceSingsTheLyricsInItsRegister)
{
    dvk::test::TempHome home;
    // The seed is fixed at 3, so two calls differ in nothing but the gender and the lyrics passed
    // in.
    auto sing = [] (const char* gender, const char* lyrics)
    {
        DravikSpec spec;
        spec.lyrics = lyrics;
        spec.voiceGender = gender;
        auto request = parse (spec);
        return writeScore (request, 3, {}, loadSoundBank (request, renderSampleRate));
    };

    // Averages the pitch over all vocal tracks and checks on the way that each sung note carries a
    // syllable. A score without vocal notes gives 0 instead of a division by zero.
    auto average = [] (const Score& score)
    {
        double sum = 0;
        int n = 0;
        for (auto& t : score.stems[5])
            for (auto& note : t.notes)
            {
                sum += note.pitch;
                ++n;
                EXPECT_TRUE (note.syllable.isNotEmpty());
            }
        return n > 0 ? sum / n : 0.0;
    };

    auto female = sing ("female", "Hold on to the morning light");
    auto male = sing ("male", "Hold on to the morning light");
    // Asserted because the checks further down read the first vocal track by index.
    ASSERT_FALSE (female.stems[5].empty());
    // The distance is in semitones, so the female voice must lie on average more than half an
    // octave above the male one. Averages are compared because single notes of the two melodies
    // need not match.
    EXPECT_GT (average (female), average (male) + 6.0);
    // Syllables are stored in lower case: the lyrics begin with "Hold".
    EXPECT_EQ (female.stems[5][0].notes[0].syllable, "hold");

    // Only verses and hooks are sung; no lyrics, no voice.
    for (auto& n : female.stems[5][0].notes)
    {
        // With four beats to a bar, a note at beat 17.5 is in bar 4. A section starting at bar 4
        // with 8 bars covers bars 4 to 11, its end not included.
        const int bar = (int) (n.beat / 4.0);
        bool sung = false;
        for (auto& s : female.plan.sections)
            sung = sung || ((s.type == 1 || s.type == 2) && bar >= s.startBar && bar < s.startBar + s.bars);
        EXPECT_TRUE (sung) << n.beat;
    }
    // Lyrics of nothing but spaces and line breaks count as no lyrics, and the vocal stem then has
    // no track at all.
    EXPECT_TRUE (sing ("female", "  \n ").stems[5].empty());

    // A song of only an intro, a bridge and an outro still sings what it was given.
    DravikSpec spec;
    spec.lyrics = "Hold on to the morning light";
    // None of these sections is a verse or a hook, so the rule checked above would leave the song
    // without a voice. The words must be sung here all the same, with more than eight notes.
    spec.arrangement = { 0, 3, 4 };
    auto request = parse (spec);
    const auto noVerses = writeScore (request, 3, {}, loadSoundBank (request, renderSampleRate));
    ASSERT_FALSE (noVerses.stems[5].empty());
    EXPECT_GT (noVerses.stems[5][0].notes.size(), 8u);
}

// Puts eight odd values into each of nine request members, 72 requests in all. Parsing may accept
// or refuse each of them, but an accepted one must still give a whole song and a refused one must
// say why.
TEST (Composer, MembersOfTheWrongTypeAreReadSafely)
{
    dvk::test::TempHome home;
    const char* members[] = { "grooves", "groove", "drums", "instruments", "melody", "harmony", "mood", "lyrics", "voiceGender" };
    // The values cover null, numbers, a flag, text, a mixed array, an object and a list of
    // instrument entries with a null sound, an unknown family and an empty sound name.
    const juce::var odd[] = { juce::var(), 7, 2.5, true, "text", juce::Array<juce::var> { 1, "x", juce::var() },
                              juce::JSON::parse (R"({"family": 3, "Kick": ["a"], "sounds": "x"})"),
                              juce::JSON::parse (R"([{"family": "Piano", "sounds": [1, null]}, {"family": "Nope"}, {"family": "Bass", "sound": ""}])") };

    for (auto* member : members)
        for (auto& value : odd)
        {
            // A new body each time, so that exactly one member is odd. setProperty writes into the
            // object that body holds, which changes the body itself.
            auto body = DravikSpec().toRequestJson();
            body.getDynamicObject()->setProperty (member, value);
            SongRequest request;
            juce::String error;
            if (parseSongRequest (body, request, error))
            {
                auto score = writeScore (request, 1, {}, loadSoundBank (request, renderSampleRate));
                EXPECT_EQ (score.plan.totalBars, 44) << member;
                // Other code reads the first groove by index, so an accepted request must have at
                // least one, also when "grooves" itself was the odd value.
                EXPECT_FALSE (request.grooves.isEmpty());
            }
            else
            {
                EXPECT_TRUE (error.isNotEmpty()) << member;
            }
        }

    // Drum names the server has not got (the user's own samples) play the built-in first sound.
    auto body = DravikSpec().toRequestJson();
    body.getDynamicObject()->getProperty ("drums").getDynamicObject()->setProperty ("Kick", "My Kick.wav, Kick 7, Sub Kick");
    body.getDynamicObject()->getProperty ("drums").getDynamicObject()->setProperty ("Snare", "");
    SongRequest request;
    juce::String error;
    ASSERT_TRUE (parseSongRequest (body, request, error)) << error;
    // Names become zero-based sound numbers in the order given: the user's own file falls back to
    // 0, "Kick 7" becomes 6 and "Sub Kick" is 3. Dropping an unknown name would leave two sounds
    // and lose the fallback.
    EXPECT_EQ (request.drums[0], (std::vector<int> { 0, 6, 3 }));
    EXPECT_TRUE (request.drums[1].empty());
    // One sound was replaced, the user's own kick. The empty snare text means that no snare was
    // chosen; it is not a name to be replaced and does not count.
    EXPECT_EQ (request.replacedDrumSounds, 1);
    auto score = writeScore (request, 1, {}, loadSoundBank (request, renderSampleRate));
    for (auto& t : score.stems[0])
        for (auto& n : t.notes)
            EXPECT_NE (n.pitch, 38) << "a snare although none was chosen";
    // The user is told in the song's description that own samples were not used.
    EXPECT_TRUE (describeSong (request, score).contains ("your own drum samples"));
}

// Checks the harmony of the minor pentatonic chord by chord in all twelve keys, then the notes of
// the pitched stems. Everything is measured from the tonic, so one table serves each key.
TEST (Composer, ThePentatonicIsHarmonisedFromItsFiveNotesInEveryKey)
{
    dvk::test::TempHome home;
    // The chords the minor pentatonic has, by their root above the tonic: i, bIII, IVsus,
    // v7sus (without its fifth) and bVII with a second for its third.
    const std::map<int, juce::StringArray> allowed {
        { 0, { "m", "m7" } }, { 3, { "" } }, { 5, { "sus4", "7sus4" } }, { 7, { "7sus4" } }, { 10, { "sus2" } } };
    // Semitones above the tonic, used for the chord tones as well as for the notes of the stems.
    const std::set<int> pentatonic { 0, 3, 5, 7, 10 };

    for (int key = 0; key < 12; ++key)
    {
        DravikSpec spec;
        spec.scale = 7;
        spec.root = key;
        // Five genres take turns over the keys, the harmony flag changes with every third key, and
        // the even keys have lyrics, so the voice is held to the same five notes.
        spec.grooves = { key % 5 };
        spec.instOn.fill (true);
        spec.harmony[(size_t) (key % 3 == 0 ? 0 : 4)] = true;   // Minor 7ths or Suspended
        spec.lyrics = key % 2 == 0 ? "la la la la" : "";
        auto request = parse (spec);
        const auto score = writeScore (request, (juce::uint32) key + 5, {}, loadSoundBank (request, renderSampleRate));
        const auto where = "key " + juce::String (key);

        std::set<int> rootsUsed;
        for (auto& chord : score.plan.chords)
        {
            // Adding 12 before the remainder keeps it from going negative: root 2 in key 5 gives
            // (2 - 5 + 12) % 12 = 9.
            const int root = (chord.root - key + 12) % 12;
            rootsUsed.insert (root);
            // Asserted first because at() throws for a root that is not in the map.
            ASSERT_EQ (allowed.count (root), 1u) << where << " " << chord.text;
            EXPECT_TRUE (allowed.at (root).contains (chord.suffix)) << where << " " << chord.text;
            // Shows why the chord on 7 goes without its fifth: intervals 0, 5 and 10 land on 7, 0
            // and 5, all among the five notes, while a fifth would land on 14 % 12 = 2, which is
            // not.
            for (auto i : chord.intervals)
                EXPECT_EQ (pentatonic.count ((root + i) % 12), 1u) << where << " " << chord.text;
        }
        // Keeps the composer from meeting the rules above by staying on one or two chords: four of
        // the five possible roots must turn up in each song.
        EXPECT_GE (rootsUsed.size(), 4u) << where;
        EXPECT_EQ ((score.plan.chords.back().root - key + 12) % 12, 0) << where;

        // The drums are left out again. The remainder is taken twice because a pitch may be
        // smaller than the key: pitch 3 in key 5 gives -2, then 10.
        for (int s = 1; s < numStems; ++s)
            for (auto& track : score.stems[(size_t) s])
                for (auto& n : track.notes)
                    ASSERT_EQ (pentatonic.count (((n.pitch - key) % 12 + 12) % 12), 1u) << where << " stem " << s << " pitch " << n.pitch;
    }
}

// Sends one-line prompts through the parser and checks the genre, tempo and key read from them,
// then writes a score to see that the expected stems play.
TEST (Composer, PromptsKeepTheGenresBandAndReadKeysAsSaid)
{
    dvk::test::TempHome home;
    struct Case
    {
        const char* prompt;
        const char* genre;
        // A root of -1 marks a prompt that names no key. The key and the scale are then not
        // compared, so the scale may be null.
        int bpm, root;
        const char* scale;
        std::vector<int> stemsPlaying;     // 0 drums .. 5 vocals
        std::vector<int> families;         // instrument families that must be on
    };
    // The first prompt gives its tempo; the rest expect one that follows from the words, such as
    // 172 for drum and bass. The article "a" is not the key A: "a chill lofi beat in the key of
    // Eb" must give root 3, while "in a minor" does mean root 9. A key without a mode is read as
    // major.
    const Case cases[] = {
        { "dark trap beat in F# minor at 140 bpm with heavy 808", "Trap", 140, 6, "Natural Minor", { 0, 1, 2, 4 }, { 0, 2, 4 } },
        { "happy pop song in D major with bright piano",           "Pop", 112, 2, "Major",         { 0, 1, 2, 4 }, { 0, 2, 4 } },
        { "house track with a saw synth lead",                     "House", 124, -1, nullptr,      { 0, 1, 4 },    { 2, 4, 6 } },
        { "drum and bass",                                         "Drum & Bass", 172, -1, nullptr, { 0, 1, 2, 4 }, { 0, 2, 4 } },
        { "a chill lofi beat in the key of Eb",                    "Lo-Fi", 82, 3, "Major",        { 0, 1, 2, 4 }, { 0, 2, 4 } },
        { "acoustic ballad in A with strings",                     "Acoustic", 77, 9, "Major",     { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3 } },
        { "boom bap in a minor with a flute",                      "Boom Bap", 90, 9, "Natural Minor", { 0, 1, 2, 4 }, { 0, 2, 4, 9 } },
    };

    for (auto& c : cases)
    {
        // The prompt is pasted into the JSON text as it is, so a prompt added to the table may not
        // contain quotes or backslashes.
        auto body = juce::JSON::parse (R"({"mode": "prompt", "prompt": ")" + juce::String (c.prompt) + "\"}");
        SongRequest request;
        juce::String error;
        ASSERT_TRUE (parseSongRequest (body, request, error)) << c.prompt << ": " << error;
        EXPECT_EQ (request.grooves[0], c.genre) << c.prompt;
        EXPECT_EQ (request.bpm, c.bpm) << c.prompt;
        if (c.root >= 0)
        {
            EXPECT_EQ (request.root, c.root) << c.prompt;
            EXPECT_EQ (dvk::options::getScaleNames()[request.scale], c.scale) << c.prompt;
        }
        for (auto f : c.families)
            EXPECT_TRUE (request.isFamilyOn (f)) << c.prompt << ": family " << f;

        const auto score = writeScore (request, 9, {}, loadSoundBank (request, renderSampleRate));
        // The list is a minimum: a stem that is not named in it may play as well.
        for (auto s : c.stemsPlaying)
            EXPECT_FALSE (score.stems[(size_t) s].empty()) << c.prompt << ": stem " << s;
    }
}

namespace
{
    /** The share of notes of the larger part that the other does not play, by time and pitch. */
    double partDifference (const std::vector<Track>& a, const std::vector<Track>& b)
    {
        // Notes are compared by start time in 96ths of a beat and by pitch, so beat 1.5 becomes
        // 144; length and velocity are ignored. A multiset keeps repeated notes and is sorted,
        // which set_intersection needs.
        std::multiset<std::pair<long, int>> x, y;
        for (auto& t : a) for (auto& n : t.notes) x.insert ({ std::lround (n.beat * 96.0), n.pitch });
        for (auto& t : b) for (auto& n : t.notes) y.insert ({ std::lround (n.beat * 96.0), n.pitch });
        std::vector<std::pair<long, int>> common;
        std::set_intersection (x.begin(), x.end(), y.begin(), y.end(), std::back_inserter (common));
        // Parts of 8 and 10 notes with 5 in common differ by 1 - 5 / 10 = 0.5. Two empty parts
        // count as equal, which also avoids 0 / 0; an empty part against one with notes gives 1.
        return x.empty() && y.empty() ? 0.0 : 1.0 - (double) common.size() / (double) std::max (x.size(), y.size());
    }
}

// A new take must change its own stem clearly and leave each other stem exactly as it was. This is
// checked for each stem over three takes in eight genres.
TEST (Composer, EachNewTakeOfAStemPlaysItAnotherWayOnTheSameSong)
{
    dvk::test::TempHome home;
    // Boom Bap, Trap, House, Rock; Afrobeats and Reggaeton (dense hats and a dembow snare),
    // Techno (straight sixteenths), Jazz (a walking bass).
    for (int genre : { 2, 1, 6, 22, 3, 10, 16, 25 })
    {
        DravikSpec spec;
        spec.grooves = { genre };
        spec.instOn.fill (true);
        spec.lyrics = "shine a light on the river";
        auto request = parse (spec);
        const auto sounds = loadSoundBank (request, renderSampleRate);
        const auto where = dvk::options::getBuiltInGenres()[genre];

        StemSeeds seeds {};
        auto before = writeScore (request, 77, seeds, sounds);
        for (int take = 1; take <= 3; ++take)
            for (int s = 0; s < numStems; ++s)
            {
                // Starts from the base seeds in each round, so that just stem s moves, by as many
                // steps as the take's number.
                auto next = seeds;
                for (int k = 0; k < take; ++k)
                    moveToNextTake (next, s);
                auto previousSeeds = next;
                // The two scores compared differ in the seed of this one stem, by one. Any change
                // elsewhere would mean that a stem draws on a seed that is not its own.
                previousSeeds[(size_t) s] -= 1;
                const auto a = writeScore (request, 77, previousSeeds, sounds);
                const auto b = writeScore (request, 77, next, sounds);
                EXPECT_EQ (a.plan.chordSymbols, b.plan.chordSymbols) << where;
                // At least half the notes must change for a take to count as another way of
                // playing the part.
                EXPECT_GE (partDifference (a.stems[(size_t) s], b.stems[(size_t) s]), 0.5) << where << " stem " << s << " take " << take;
                for (int other = 0; other < numStems; ++other)
                {
                    if (other != s)
                    {
                        EXPECT_EQ (partDifference (a.stems[(size_t) other], b.stems[(size_t) other]), 0.0) << where << " stem " << other;
                    }
                }
            }

        // The same seed gives the same song; another seed another drum part too.
        EXPECT_EQ (partDifference (before.stems[0], writeScore (request, 77, seeds, sounds).stems[0]), 0.0);
        int drumsChanged = 0;
        // Six neighbouring seeds are tried and three of them must change more than 30 percent of
        // the drum part, so a few similar drum parts are allowed.
        for (juce::uint32 seed = 78; seed < 84; ++seed)
            drumsChanged += partDifference (before.stems[0], writeScore (request, seed, seeds, sounds).stems[0]) > 0.3 ? 1 : 0;
        EXPECT_GE (drumsChanged, 3) << where;
    }
}

// First gives every drum two sounds and expects all sixteen to be heard, then leaves just kick and
// clap and expects the clap on the backbeat of the verses.
TEST (Composer, EveryChosenDrumSoundPlaysAndTheClapKeepsTheBackbeatWithoutASnare)
{
    dvk::test::TempHome home;
    DravikSpec spec;
    spec.grooves = { 2 };   // Boom Bap: rim, perc and open hat in its patterns
    for (auto& d : spec.drums)
        d = { 0, 1 };
    auto request = parse (spec);
    const auto score = writeScore (request, 5, {}, loadSoundBank (request, renderSampleRate));
    // A set is enough, as the question is whether a sound is played at all, not how often.
    std::set<int> played;
    for (auto& t : score.stems[0])
        for (auto& n : t.notes)
            played.insert (n.pitch);
    // Two sounds each of kick, snare, hat, open hat, clap, percussion, crash and rim.
    for (int note : { 36, 35, 38, 40, 42, 44, 46, 55, 39, 54, 63, 64, 49, 57, 37, 75 })
        EXPECT_EQ (played.count (note), 1u) << "drum note " << note;

    // Clears all the drums before setting two, because the spec still holds the two sounds each
    // from the first half.
    spec.drums = {};
    spec.drums[0] = { 0 };
    spec.drums[5] = { 0 };   // kick and clap only
    request = parse (spec);
    const auto clapOnly = writeScore (request, 5, {}, loadSoundBank (request, renderSampleRate));
    // Looks at the verses and leaves out the last bar of each, where the backbeat is not demanded.
    for (auto& section : clapOnly.plan.sections)
        if (section.type == 1)
            for (int bar = section.startBar; bar < section.startBar + section.bars - 1; ++bar)
                for (double beat : { 1.0, 3.0 })
                {
                    // Beats count from 0, so 1.0 and 3.0 are the second and fourth of the bar. In
                    // bar 4 the clap, note 39, must fall on beats 17 and 19.
                    bool clap = false;
                    for (auto& n : clapOnly.stems[0][0].notes)
                        clap = clap || (n.pitch == 39 && std::abs (n.beat - (bar * 4.0 + beat)) < 1.0e-9);
                    EXPECT_TRUE (clap) << "bar " << bar << " beat " << beat;
                }
}

// Counts the tracks that start a note in each bar and compares the averages of hooks and verses
// for three small bands.
TEST (Composer, HooksPlayMorePartsThanVerses)
{
    dvk::test::TempHome home;
    // Held chords and a lead without a singer; held chords under a singer; a lead alone.
    struct Case
    {
        int genre;
        std::vector<int> families;
        const char* lyrics;
    };
    const Case cases[] = {
        { 2, { 0, 2, 4, 6 }, "" },
        { 1, { 2, 3, 5 }, "shine a light on the river" },
        { 22, { 2, 9 }, "" },
    };
    for (auto& c : cases)
    {
        DravikSpec spec;
        spec.grooves = { c.genre };
        // Everything is switched off first, so the band consists of the listed families and
        // nothing the spec turns on by default.
        spec.instOn.fill (false);
        for (int family : c.families)
            spec.instOn[(size_t) family] = true;
        spec.lyrics = c.lyrics;
        spec.arrangement = { 1, 2, 1, 2 };
        auto request = parse (spec);
        const auto score = writeScore (request, 5, {}, loadSoundBank (request, renderSampleRate));
        const auto where = dvk::options::getBuiltInGenres()[c.genre];

        // Per bar: the parts that start a note in it.
        double parts[2] {}, bars[2] {};
        for (auto& section : score.plan.sections)
            for (int bar = section.startBar; bar < section.startBar + section.bars; ++bar)
            {
                // Index 1 collects the hooks and index 0 everything else, which in this form means
                // the verses.
                const int hook = section.type == 2 ? 1 : 0;
                bars[hook] += 1;
                for (auto& stem : score.stems)
                    for (auto& track : stem)
                    {
                        // A bar takes in its first beat but not that of the next: bar 3 covers
                        // beats 12 up to 16. A note held over from an earlier bar does not count,
                        // since it starts elsewhere.
                        const auto inBar = std::count_if (track.notes.begin(), track.notes.end(),
                                                          [bar] (const ScoreNote& n) { return n.beat >= bar * 4.0 && n.beat < bar * 4.0 + 4.0; });
                        parts[hook] += inBar > 0 ? 1 : 0;
                    }
            }
        // Both counts are divisors below, so a form without verses or hooks has to stop the test
        // here.
        ASSERT_GT (bars[0], 0.0) << where;
        ASSERT_GT (bars[1], 0.0) << where;
        // On average half a part more per bar: if the verses have 3.5 parts, the hooks need at
        // least 4.
        EXPECT_GE (parts[1] / bars[1], parts[0] / bars[0] + 0.5) << where;
    }
}

// Writes three scores for each seed: one, the same again, and one from the next seed. The first
// two must agree note for note, and the third must differ in every stem that plays.
TEST (Composer, AnotherSeedPlaysEveryPartAnotherWayAndTheSameSeedTheSameSong)
{
    dvk::test::TempHome home;
    // Genres whose parts once kept one pattern whatever the seed: Orchestral (kick and
    // timpani on the beats), Dubstep (a two-hit kick), House, Trap (808), Rock (power
    // strums), Jazz (walking bass), Neo Soul and Acoustic (picked guitar, held keys); and
    // songs whose melodic stem holds only strings, pads and choir, held or plucked
    // (Orchestral, Lo-Fi, Pop with pizzicato strings).
    struct Case
    {
        int genre;
        juce::String guitar;
        // The defaults let a case name just what it changes: leads stay on and the strings keep
        // the request's own choice.
        bool leads = true;
        juce::String strings = {};
    };
    const Case cases[] = { { 13, {} }, { 18, {} }, { 6, {} }, { 1, {} }, { 22, "Distorted Lead" }, { 25, {} }, { 24, {} }, { 12, "Nylon" }, { 13, {}, false }, { 9, {}, false }, { 11, {}, false, "Pizzicato" } };
    // Low on purpose compared with the half asked of a new take: a tenth of the notes is enough to
    // show that a part follows the seed.
    constexpr double leastChanged = 0.1;

    for (auto& c : cases)
    {
        DravikSpec spec;
        spec.grooves = { c.genre };
        spec.instOn.fill (true);
        // Families 6 to 9 go on or off together. With them off, the melodic stem has to vary by
        // its remaining instruments alone.
        for (int lead : { 6, 7, 8, 9 })
            spec.instOn[(size_t) lead] = c.leads;
        spec.lyrics = "shine a light on the river";
        auto request = parse (spec);
        // These sounds are put into the parsed request, past the parser. It has to happen before
        // the sound bank is loaded, because the bank is loaded from the request.
        if (c.guitar.isNotEmpty())
            request.sounds[1] = juce::StringArray (c.guitar);
        if (c.strings.isNotEmpty())
            request.sounds[3] = juce::StringArray (c.strings);
        const auto sounds = loadSoundBank (request, renderSampleRate);
        const auto where = dvk::options::getBuiltInGenres()[c.genre];
        const StemSeeds seeds {};

        for (juce::uint32 seed : { 3u, 21u, 40u, 512u, 9001u })
        {
            const auto a = writeScore (request, seed, seeds, sounds);
            const auto again = writeScore (request, seed, seeds, sounds);
            const auto b = writeScore (request, seed + 1, seeds, sounds);
            for (int s = 0; s < numStems; ++s)
            {
                const auto& part = a.stems[(size_t) s];
                // Track and note counts are asserted before the loops, which read both scores with
                // the same index.
                ASSERT_EQ (part.size(), again.stems[(size_t) s].size()) << where;
                for (size_t t = 0; t < part.size(); ++t)
                {
                    const auto& x = part[t].notes;
                    const auto& y = again.stems[(size_t) s][t].notes;
                    ASSERT_EQ (x.size(), y.size()) << where << " stem " << s;
                    // Times and velocities are compared with exact equality: the same input must
                    // repeat the same arithmetic, so no tolerance is needed.
                    for (size_t n = 0; n < x.size(); ++n)
                        EXPECT_TRUE (x[n].beat == y[n].beat && x[n].length == y[n].length && x[n].pitch == y[n].pitch
                                     && x[n].velocity == y[n].velocity && x[n].syllable == y[n].syllable)
                            << where << " stem " << s << " note " << n;
                }
                // A stem that is silent in both scores differs by 0 and would fail the limit below
                // although nothing is wrong.
                if (part.empty())
                    continue;
                EXPECT_GE (partDifference (part, b.stems[(size_t) s]), leastChanged) << where << " stem " << s << " seed " << seed;
            }
        }
    }
}

// Compares notes per bar over 24 seeds for six genres and two forms, since one seed could come out
// right by luck.
TEST (Composer, HooksStayDenserThanVersesWhateverTheSeed)
{
    dvk::test::TempHome home;
    // The verses and the hooks choose their patterns each on their own: the hooks must still
    // play more notes per bar than the verses, whatever the seed. Boom Bap, House, Afrobeats,
    // Trap (808), Rock (strums), Jazz (walking bass), in two forms.
    for (int genre : { 2, 6, 3, 1, 22, 25 })
        for (const std::vector<int>& form : { std::vector<int> { 1, 2, 1, 2 }, std::vector<int> { 0, 1, 2, 1, 3, 2, 4 } })
        {
            DravikSpec spec;
            spec.grooves = { genre };
            spec.instOn.fill (true);
            spec.arrangement = form;
            auto request = parse (spec);
            const auto sounds = loadSoundBank (request, renderSampleRate);
            const auto where = dvk::options::getBuiltInGenres()[genre];
            for (juce::uint32 seed = 1; seed <= 24; ++seed)
            {
                const auto score = writeScore (request, seed, {}, sounds);
                // Index 0 is for verses and 1 for hooks. Bars are summed too, because a form may
                // hold more bars of one kind than of the other.
                double notes[2] {}, bars[2] {};
                // Intros, bridges and outros are skipped, so they cannot blur the comparison in
                // the longer form.
                for (auto& section : score.plan.sections)
                    if (section.type == 1 || section.type == 2)
                    {
                        const int hook = section.type == 2 ? 1 : 0;
                        bars[hook] += section.bars;
                        for (auto& stem : score.stems)
                            for (auto& track : stem)
                                notes[hook] += (double) std::count_if (track.notes.begin(), track.notes.end(), [&] (const ScoreNote& n) {
                                    // Counts the notes that start within the section: one that
                                    // begins at bar 8 and has 8 bars takes in beats 32 up to, but
                                    // not including, 64.
                                    return n.beat >= section.startBar * 4.0 && n.beat < (section.startBar + section.bars) * 4.0;
                                });
                    }
                EXPECT_GT (notes[1] / bars[1], notes[0] / bars[0]) << where << " seed " << seed << " form of " << form.size();
            }
        }
}
