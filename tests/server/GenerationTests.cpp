/*
 * Tests song generation mostly from outside: a real backend process is started, songs are
 * requested over HTTP, polled and downloaded, and the audio is measured and transcribed back into
 * notes. A song takes two jobs, first the mix and its analysis, then the stems with their notes,
 * which are asked for with the mix's audio link. The fixture wraps that sequence in one call and
 * gives each test its own data folder and a signed-in account. The remaining tests call the
 * generation service, the song store and the remix parser directly, for limits, expiry and wording
 * that are easier to reach there.
 */
#include <gtest/gtest.h>

#include "BackendProgram.h"
#include "engine/analysis/ScaleSnap.h"
#include "engine/analysis/Transcription.h"
#include "model/options/Options.h"
#include "model/spec/DravikSpec.h"
#include "model/theory/Chords.h"
#include "server/compose/Remix.h"
#include "server/jobs/GenerationService.h"
#include "support/AudioFiles.h"
#include "support/Measures.h"
#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using dvk::test::parseJson;

namespace
{
    // The position in this list is the stem number used throughout, so the order has to match the
    // composer's: 0 is drums and 5 is vocals.
    const char* const stemKeys[] = { "drums", "bass", "piano", "guitar", "melodic", "vocals" };

    // Whole JSON values are compared as text, since two juce::var objects holding equal contents
    // are not equal unless they share the same object.
    juce::String toJsonText (const juce::var& v)    { return juce::JSON::toString (v, true); }

    // The stream reads the bytes in place without copying them, so the string has to live until
    // the decoding is done. A temporary passed straight in does.
    juce::AudioBuffer<float> decodeWav (const std::string& bytes, double& rate)
    {
        return dvk::test::readAudio (std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false), &rate);
    }

    /** A song as the client gets it: result, stems reply and the decoded audio. */
    struct Song
    {
        juce::var result, stems;
        juce::AudioBuffer<float> mix;
        std::array<juce::AudioBuffer<float>, 6> stemAudio;
        double rate = 0;

        juce::var notes (int stem) const   { return stems["notes"][stemKeys[stem]]; }
        int bpm() const                    { return (int) result["analysis"]["bpm"]; }
    };

    /** A home of its own and a real backend with one signed-in account. */
    class ComposingBackend : public ::testing::Test
    {
    protected:
        void SetUp() override   { start ({}); }

        // Ends the running program first, then starts another in a new folder, data1, data2 and so
        // on, so nothing is carried over and the account can be registered again.
        void start (const juce::StringArray& args)
        {
            backend.reset();
            backend = std::make_unique<dvk::test::BackendProgram> (folder.getChildFile ("data" + juce::String (++starts)), args);
            ASSERT_TRUE (backend->isRunning()) << "zolva-backend is not built or did not start: " << backend->getOutput();
            token = backend->registerAccount ("composer@example.com");
            ASSERT_FALSE (token.empty());
        }

        httplib::Headers auth() const   { return { { "Authorization", "Bearer " + token } }; }

        httplib::Result post (const std::string& path, const juce::var& body)
        {
            return backend->makeClient().Post (path.c_str(), auth(), toJsonText (body).toStdString(), "application/json");
        }

        juce::var poll (const juce::String& path)
        {
            return parseJson (backend->makeClient().Get (path.toRawUTF8(), auth()));
        }

        /** Polls as the client does until "done" or "error" (every 50 ms here). */
        juce::var waitFor (const juce::String& path)
        {
            // At least 50 ms between polls over 1200 rounds gives a job a minute or more. Any
            // status other than "done", "error" or "pending" is a failure.
            for (int i = 0; i < 1200; ++i)
            {
                auto reply = poll (path);
                auto status = reply["status"].toString();
                if (status == "done" || status == "error")
                    return reply;
                EXPECT_EQ (status, "pending");
                juce::Thread::sleep (50);
            }
            ADD_FAILURE() << "no answer from " << path;
            // The empty reply has no status "done" either, so a caller that checks for it reports
            // the timeout as well.
            return {};
        }

        std::string download (const juce::String& link)
        {
            EXPECT_TRUE (link.startsWith ("http://127.0.0.1:" + juce::String (backend->getPort()) + "/api/audio/")) << link;
            auto result = backend->makeClient().Get (link.fromFirstOccurrenceOf (juce::String (backend->getPort()), false, false).toRawUTF8());
            EXPECT_TRUE (result && result->status == 200) << link;
            return result ? result->body : std::string();
        }

        /** Composes (or regenerates: the body says), fetches the stems and the audio. */
        Song compose (const juce::var& body, const char* path = "/api/compose", int stem = -1)
        {
            Song song;
            auto started = parseJson (post (path, body));
            auto jobId = started["jobId"].toString();
            EXPECT_TRUE (jobId.isNotEmpty()) << toJsonText (started);
            // Without a job there is nothing to wait for; the caller gets an empty song and the
            // failure is already noted.
            if (jobId.isEmpty())
                return song;
            song.result = waitFor ("/api/result/" + jobId);
            EXPECT_EQ (song.result["status"].toString(), "done") << toJsonText (song.result);

            // The raw pointer is handed to a juce::var when the request is posted, which counts
            // references and deletes the object.
            auto* stemsBody = new juce::DynamicObject();
            stemsBody->setProperty ("audioUrl", song.result["audioUrl"]);
            // With a stem given the server is asked for that one; otherwise for all of them.
            if (stem >= 0)
                stemsBody->setProperty ("stem", stemKeys[stem]);
            auto stemsJob = parseJson (post ("/api/stems", juce::var (stemsBody)))["jobId"].toString();
            EXPECT_TRUE (stemsJob.isNotEmpty());
            song.stems = waitFor ("/api/stems/" + stemsJob);

            song.mix = decodeWav (download (song.result["audioUrl"].toString()), song.rate);
            // A stem without a link keeps an empty buffer, as happens when a single stem was asked
            // for.
            for (int s = 0; s < 6; ++s)
                if (auto link = song.stems["stems"][stemKeys[s]].toString(); link.isNotEmpty())
                {
                    double rate = 0;
                    song.stemAudio[(size_t) s] = decodeWav (download (link), rate);
                    EXPECT_EQ (rate, song.rate);
                }
            return song;
        }

        // Members are destroyed from last to first, so the backend is ended before its folder is
        // removed.
        dvk::test::TempHome home;
        dvk::test::TempFolder folder;
        std::unique_ptr<dvk::test::BackendProgram> backend;
        std::string token;
        int starts = 0;
    };

    // A fixed seed makes the song the same on each run, so the measured limits in the tests hold
    // steady.
    juce::var defaultBlueprint (int seed)
    {
        DravikSpec spec;
        auto body = spec.toRequestJson();
        body.getDynamicObject()->setProperty ("seed", seed);
        return body;
    }

    // The change is made on the spec before it becomes JSON, so the body has the form a client
    // would send.
    juce::var blueprintWith (std::function<void (DravikSpec&)> change, int seed)
    {
        DravikSpec spec;
        change (spec);
        auto body = spec.toRequestJson();
        body.getDynamicObject()->setProperty ("seed", seed);
        return body;
    }

    /** Over every channel from second from to second to. */
    float rms (const juce::AudioBuffer<float>& b, double rate, double from, double to)
    {
        // Times are limited to the buffer: a start before 0 becomes 0, and an end of 1000 seconds
        // means up to the end. A range with nothing in it counts as silence.
        const int start = juce::jlimit (0, b.getNumSamples(), (int) (from * rate));
        const int end = juce::jlimit (0, b.getNumSamples(), (int) (to * rate));
        return end > start ? (float) dvk::test::measures::rmsOfAll (b, start, end - start) : 0.0f;
    }

    /** Distance in seconds from a time to the nearest sixteenth of the groove's grid. */
    double gridDistance (double t, double bpm, double swing)
    {
        // Two sixteenths make a pair of half a beat, and swing is the share the first one takes;
        // 50 would be even. At 145 BPM a pair lasts 0.2069 s, and with swing 56 the second
        // sixteenth comes after 0.1159 s instead of 0.1034 s.
        const double beat = 60.0 / bpm;
        const double pair = beat * 0.5;
        const double base = std::floor (t / pair) * pair;
        double best = 1.0e9;
        // The candidates are both steps of the current pair, the start of the next and the late
        // step of the one before. At 145 BPM and swing 56, a time of 0.3 s lies in the pair from
        // 0.2069 s and is 0.0228 s from its second step at 0.3228 s.
        for (double p : { base, base + pair * swing / 100.0, base + pair, base - pair + pair * swing / 100.0 })
            best = std::min (best, std::abs (t - p));
        return best;
    }

    std::vector<double> noteOnTimes (const juce::MidiMessageSequence& seq)
    {
        std::vector<double> times;
        for (auto* e : seq)
            if (e->message.isNoteOn())
                times.push_back (e->message.getTimeStamp());
        return times;
    }
}

// Checks the whole chain on one song: what the analysis claims, what the note lists say and what
// can be heard in the audio must agree with each other and with the blueprint.
TEST_F (ComposingBackend, ADefaultBlueprintComesBackInItsTempoKeyChordsAndGroove)
{
    auto song = compose (defaultBlueprint (11));
    // Asserted because the sample arithmetic below counts on 48000 samples a second and two
    // channels.
    ASSERT_EQ (song.rate, 48000.0);
    ASSERT_EQ (song.mix.getNumChannels(), 2);

    auto analysis = song.result["analysis"];
    EXPECT_EQ ((int) analysis["bpm"], 145);
    EXPECT_EQ (analysis["key"].toString(), "F");
    EXPECT_EQ (analysis["scale"].toString(), "Phrygian");
    EXPECT_EQ ((int) analysis["swing"], 56);
    EXPECT_GE ((int) analysis["energy"], 30);
    EXPECT_TRUE (song.result["songId"].toString().isNotEmpty());

    // Form: seven sections in whole bars, the song exactly their length.
    const int bars = (int) analysis["bars"];
    ASSERT_EQ (analysis["sections"].size(), 7);
    EXPECT_EQ (bars, 4 + 8 + 8 + 8 + 4 + 8 + 4);
    // Four beats at 145 BPM last 1.655 seconds, so 44 bars make 72.83 seconds. One sample of
    // difference is allowed for rounding.
    const double barSeconds = 4.0 * 60.0 / 145.0;
    EXPECT_NEAR (song.mix.getNumSamples(), bars * barSeconds * 48000.0, 1.0);

    // The mix is the sum of the six stems.
    for (auto& stem : song.stemAudio)
        ASSERT_EQ (stem.getNumSamples(), song.mix.getNumSamples());
    // Keeps the largest difference over both channels. The limit leaves room for float rounding
    // and for nothing that could be heard.
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < song.mix.getNumSamples(); ++i)
        {
            float sum = 0.0f;
            for (auto& stem : song.stemAudio)
                sum += stem.getSample (c, i);
            worst = std::max (worst, std::abs (sum - song.mix.getSample (c, i)));
        }
    EXPECT_LT (worst, 1.0e-5f);
    EXPECT_GT (rms (song.mix, 48000, 0, song.mix.getNumSamples() / 48000.0), 0.02f);

    // The notes of the stems the blueprint asked for, and a silent vocals stem without lyrics.
    for (int s : { 0, 1, 2, 4 })
        EXPECT_GT (song.notes (s).size(), 20) << stemKeys[s];
    EXPECT_EQ (song.notes (5).size(), 0);
    // 1000 seconds is past the end, so this covers the whole stem, and it must be exactly zero,
    // not just quiet.
    EXPECT_EQ (rms (song.stemAudio[5], 48000, 0, 1000), 0.0f);
    EXPECT_TRUE (song.stems["stemsNote"].toString().contains ("vocals")) << song.stems["stemsNote"].toString();

    // Tempo and groove: the drum hits the transcription finds sit on the swung sixteenth
    // grid of 145 BPM, and not on that of a tempo 3% off.
    auto drumHits = noteOnTimes (dvk::analysis::audioToMidi (song.stemAudio[0], 48000, true));
    // More than a hundred hits make the shares below meaningful and keep the division from being
    // by zero.
    ASSERT_GT (drumHits.size(), 100u);
    auto onGrid = [&] (double bpm)
    {
        int n = 0;
        // A hit counts within 25 ms of a step. Steps are about 103 ms apart, so even random times
        // would match nearly half the time, which is why the wrong tempo is tested against 0.75
        // and not against a value near zero.
        for (auto t : drumHits)
            n += gridDistance (t, bpm, 56) < 0.025 ? 1 : 0;
        return (double) n / (double) drumHits.size();
    };
    EXPECT_GT (onGrid (145.0), 0.9);
    // An error of 3 percent adds up to 0.3 s after ten seconds, more than a whole pair of
    // sixteenths, so the hits wander across the wrong grid.
    EXPECT_LT (onGrid (145.0 * 1.03), 0.75);

    // Every reported drum note is on the grid and has a hit in the audio near it.
    int heard = 0, drumNotes = 0;
    for (auto& note : *song.notes (0).getArray())
    {
        const double t = note[0];
        ++drumNotes;
        // The first entry of a note is its start in seconds. Reported times are computed, so 1 ms
        // is enough here; the transcribed hits get 35 ms. The break counts a note once, even with
        // several hits near it.
        EXPECT_LT (gridDistance (t, 145, 56), 0.001) << t;
        for (auto h : drumHits)
            if (std::abs (h - t) < 0.035) { ++heard; break; }
    }
    // Hats that fall together with a kick are one hit to the transcription.
    EXPECT_GT ((double) heard / drumNotes, 0.75);

    // Key: the pitched stems' notes, as transcribed from their audio, lie in F Phrygian.
    const auto degrees = dvk::analysis::getScaleDegrees (1);
    double inScale = 0, total = 0;
    // Bass and piano are judged by sounding time rather than by number of notes, so short false
    // notes from the transcription weigh little. Note-ons without a matching note-off have no
    // length and are skipped.
    for (int s : { 1, 2 })
    {
        auto seq = dvk::analysis::audioToMidi (song.stemAudio[(size_t) s], 48000, false);
        for (auto* e : seq)
            if (e->message.isNoteOn() && e->noteOffObject != nullptr)
            {
                const double length = e->noteOffObject->message.getTimeStamp() - e->message.getTimeStamp();
                total += length;
                inScale += dvk::analysis::isInScale (e->message.getNoteNumber(), 5, degrees) ? length : 0.0;
            }
    }
    // Requires ten seconds of transcribed notes, so that the share is not taken from a handful of
    // them.
    ASSERT_GT (total, 10.0);
    EXPECT_GT (inScale / total, 0.85);

    // Chord roots: the reported chords are in the key, start and end on F, and the bass the
    // transcription hears in each bar plays that bar's root.
    auto chords = analysis["chords"];
    // One chord is reported per bar; asserted because the last one is read by index.
    ASSERT_EQ (chords.size(), bars);
    EXPECT_EQ (dvk::theory::parseChord (chords[0].toString()).root, 5);
    EXPECT_EQ (dvk::theory::parseChord (chords[bars - 1].toString()).root, 5);
    for (int b = 0; b < bars; ++b)
    {
        auto chord = dvk::theory::parseChord (chords[b].toString());
        ASSERT_TRUE (chord.valid) << chords[b].toString();
        EXPECT_TRUE (dvk::analysis::isInScale (chord.root, 5, degrees)) << chords[b].toString();
    }

    auto bass = dvk::analysis::audioToMidi (song.stemAudio[1], 48000, false);
    int barsHeard = 0, barsMatching = 0;
    for (int b = 0; b < bars; ++b)
    {
        // Adds up, for each of the twelve pitch classes, how long the bass sounds in this bar. The
        // octave does not matter for the root.
        std::array<double, 12> weight {};
        for (auto* e : bass)
            if (e->message.isNoteOn() && e->noteOffObject != nullptr)
            {
                // Cuts a note at the bar lines. A note from 1.5 to 2.0 s gives 0.155 s to bar 0
                // and 0.345 s to bar 1, which begins at 1.655 s.
                const double start = std::max (e->message.getTimeStamp(), b * barSeconds);
                const double end = std::min (e->noteOffObject->message.getTimeStamp(), (b + 1) * barSeconds);
                if (end > start)
                    weight[(size_t) (e->message.getNoteNumber() % 12)] += end - start;
            }
        const auto best = std::max_element (weight.begin(), weight.end());
        // Bars in which no pitch class reaches 0.2 s are left out, as rests or unclear hearing
        // would be counted as wrong roots.
        if (*best < 0.2)
            continue;
        ++barsHeard;
        // The position of the largest weight is itself the pitch class, so it can be compared with
        // the chord's root.
        barsMatching += (int) (best - weight.begin()) == dvk::theory::parseChord (chords[b].toString()).root ? 1 : 0;
    }
    // More than half the bars must have been heard, or a few lucky ones could pass the share
    // below.
    ASSERT_GT (barsHeard, bars / 2);
    EXPECT_GT ((double) barsMatching / barsHeard, 0.8);
}

// Takes each reported note and measures the level of its stem at that moment, so the note list and
// the audio cannot drift apart.
TEST_F (ComposingBackend, EveryNoteSoundsInItsStemAtItsTime)
{
    auto song = compose (blueprintWith ([] (DravikSpec& s)
    {
        // Guitar, synth lead and lyrics are added so that all six stems have notes to check.
        s.instOn[1] = true;                // Guitar
        s.instOn[6] = true;                // Synth Lead
        s.lyrics = "shine a light on the river\nwe are golden tonight";
        s.voiceGender = "female";
        s.arrangement = { 1, 2 };
        s.bpm = 100;
    }, 5));

    for (int s = 0; s < 6; ++s)
    {
        const auto& audio = song.stemAudio[(size_t) s];
        auto* notes = song.notes (s).getArray();
        ASSERT_NE (notes, nullptr) << stemKeys[s];
        ASSERT_GT (notes->size(), 0) << stemKeys[s];

        int rising = 0, sounding = 0;
        for (auto& n : *notes)
        {
            const double start = n[0], end = n[1];
            ASSERT_LT (start, end);
            ASSERT_GE ((int) n[2], 0);
            ASSERT_LE ((int) n[2], 127);
            // Listens to at most the first 0.2 seconds of the note; all the notes of a stem must
            // be heard.
            sounding += rms (audio, 48000, start, std::min (end, start + 0.2)) > 1.0e-3f ? 1 : 0;
            // An onset shows as a level at least 5 percent higher in the 30 ms after the start
            // than in the 30 ms before. For a note at time 0 the earlier range is empty and counts
            // as silence.
            rising += rms (audio, 48000, start, start + 0.03) > 1.05f * rms (audio, 48000, start - 0.03, start) ? 1 : 0;
        }
        EXPECT_EQ (sounding, notes->size()) << stemKeys[s];
        // Soft attacks (pads, strings) rise slowly; struck and plucked parts rise at once.
        if (s != 4)
        {
            EXPECT_GT ((double) rising / notes->size(), 0.8) << stemKeys[s];
        }
    }
}

// Repeats one request and compares notes, analysis and samples; a different seed must then change
// the notes.
TEST_F (ComposingBackend, TheSameBlueprintAndSeedGiveTheSameSong)
{
    auto body = blueprintWith ([] (DravikSpec& s) { s.arrangement = { 1 }; }, 42);
    auto first = compose (body);
    auto again = compose (body);
    EXPECT_EQ (toJsonText (first.stems["notes"]), toJsonText (again.stems["notes"]));
    EXPECT_EQ (toJsonText (first.result["analysis"]), toJsonText (again.result["analysis"]));
    ASSERT_EQ (first.mix.getNumSamples(), again.mix.getNumSamples());
    // Samples one channel at every 97th position with exact equality, which is much quicker than
    // comparing all of them.
    for (int i = 0; i < first.mix.getNumSamples(); i += 97)
        ASSERT_EQ (first.mix.getSample (0, i), again.mix.getSample (0, i));
    // The identifier belongs to the take, not to its contents, so two equal songs still get
    // different ones.
    EXPECT_NE (first.result["songId"].toString(), again.result["songId"].toString());

    body.getDynamicObject()->setProperty ("seed", 43);
    auto other = compose (body);
    EXPECT_NE (toJsonText (first.stems["notes"]), toJsonText (other.stems["notes"]));
}

// The regeneration names neither a song nor a seed, so equal chords show that the service built on
// the song it had just made.
TEST_F (ComposingBackend, ARegenerationIsANewTakeOfOneStemThatFitsTheOthers)
{
    auto body = blueprintWith ([] (DravikSpec& s) { s.arrangement = { 1, 2 }; s.melody[7] = true; s.instOn[6] = true; }, 7);
    auto original = compose (body);

    // A juce::var shares its object when copied; without the clone the changes would reach the
    // first body as well.
    auto regenerate = body.clone();
    regenerate.getDynamicObject()->setProperty ("regenerateStem", "Melodic");
    regenerate.getDynamicObject()->removeProperty ("seed");
    auto take = compose (regenerate, "/api/compose", 4);

    // Only the melodic stem comes back, with only its notes, in the same song.
    EXPECT_TRUE (take.stems["stems"].getDynamicObject()->hasProperty ("melodic"));
    // Asking for one stem must return one link and not the full set.
    EXPECT_EQ (take.stems["stems"].getDynamicObject()->getProperties().size(), 1);
    EXPECT_EQ (toJsonText (take.result["analysis"]["chords"]), toJsonText (original.result["analysis"]["chords"]));
    EXPECT_NE (toJsonText (take.notes (4)), toJsonText (original.notes (4)));
    EXPECT_EQ (take.stemAudio[4].getNumSamples(), original.mix.getNumSamples());
    EXPECT_TRUE (take.stems["stemsNote"].toString().contains ("melodic")) << take.stems["stemsNote"].toString();

    // The instrumental of the new take keeps the other stems as they were.
    auto all = compose (regenerate.clone());   // one more take, all stems fetched
    for (int s : { 0, 1, 2 })
        EXPECT_EQ (toJsonText (all.notes (s)), toJsonText (original.notes (s))) << stemKeys[s];
}

// Makes two unlike songs and regenerates stems of the first by its identifier: with the other
// song's body, after a restart, and from an earlier regeneration.
TEST_F (ComposingBackend, ARegenerationBuildsOnTheSongItNamesAlsoAfterARestart)
{
    // Two songs on one account, as two instances of the instrument would make them.
    auto bodyA = blueprintWith ([] (DravikSpec& s) { s.arrangement = { 1, 2 }; s.bpm = 90; s.root = 2; s.scale = 0; }, 21);
    // The songs differ in form, tempo, root and scale, so a mix-up shows in any of the checks.
    auto bodyB = blueprintWith ([] (DravikSpec& s) { s.arrangement = { 2 }; s.bpm = 140; s.root = 5; s.scale = 4; }, 22);
    auto songA = compose (bodyA);
    auto songB = compose (bodyB);
    const auto idA = songA.result["songId"].toString();
    ASSERT_TRUE (idA.isNotEmpty());

    auto regenerationOf = [] (juce::var body, const juce::String& songId, const char* stem)
    {
        // The parameter is a copy but still shares its object with the caller, so it is cloned
        // before it is changed.
        body = body.clone();
        body.getDynamicObject()->setProperty ("regenerateStem", stem);
        body.getDynamicObject()->setProperty ("songId", songId);
        body.getDynamicObject()->removeProperty ("seed");
        return body;
    };

    // Tempo, key, chords and length must be those of song A, while the stem itself must have notes
    // and differ from A's.
    auto expectStemOfA = [&] (const Song& take, int stem)
    {
        const auto analysis = take.result["analysis"];
        EXPECT_EQ ((int) analysis["bpm"], 90);
        EXPECT_EQ (analysis["key"].toString(), "D");
        EXPECT_EQ (analysis["scale"].toString(), "Natural Minor");
        EXPECT_EQ (toJsonText (analysis["chords"]), toJsonText (songA.result["analysis"]["chords"]));
        EXPECT_EQ (take.stemAudio[(size_t) stem].getNumSamples(), songA.mix.getNumSamples());
        EXPECT_GT (take.notes (stem).size(), 0);
        EXPECT_NE (toJsonText (take.notes (stem)), toJsonText (songA.notes (stem)));
    };

    // The body of another song changes nothing but the stem's own choices.
    auto bass = compose (regenerationOf (bodyB, idA, "Bass"), "/api/compose", 1);
    expectStemOfA (bass, 1);

    // After a restart of the service (its audio gone), the song is still there to build on.
    backend.reset();
    // Uses the current folder number without raising it, so the new process opens the same data.
    // The old token goes on being used, which means that accounts must survive too.
    backend = std::make_unique<dvk::test::BackendProgram> (folder.getChildFile ("data" + juce::String (starts)), juce::StringArray());
    ASSERT_TRUE (backend->isRunning()) << backend->getOutput();
    auto piano = compose (regenerationOf (bodyA, idA, "Piano"), "/api/compose", 2);
    expectStemOfA (piano, 2);

    // A regeneration of the regenerated take keeps its new bass.
    auto all = compose (regenerationOf (bodyA, bass.result["songId"].toString(), "Drums"));
    EXPECT_EQ (toJsonText (all.notes (1)), toJsonText (bass.notes (1)));
    EXPECT_EQ (toJsonText (all.notes (2)), toJsonText (songA.notes (2)));

    // A song the service does not keep (or another account's) is said to be gone.
    auto other = backend->registerAccount ("other@example.com");
    // Three cases get the same reply: a well-formed identifier that was never given out, one that
    // looks like a file path, and a real one used by another account. The caller cannot tell them
    // apart.
    for (auto [id, account] : { std::pair<juce::String, std::string> { juce::String::repeatedString ("ab", 32), token },
                                { "../../etc/passwd", token }, { idA, other } })
    {
        auto result = backend->makeClient().Post ("/api/compose", { { "Authorization", "Bearer " + account } },
                                                  toJsonText (regenerationOf (bodyA, id, "Bass")).toStdString(), "application/json");
        ASSERT_TRUE (result);
        EXPECT_EQ (result->status, 404) << id;
        EXPECT_EQ (parseJson (result)["error"].toString(),
                   "That take is no longer on the server; compose again to regenerate its stems.");
    }
}

// One instruction mixes tempo, mood, levels and two words that mean nothing. The known parts must
// change the song, and the unknown words must be named in the note.
TEST_F (ComposingBackend, RemixWordsChangeTheSong)
{
    auto original = compose (blueprintWith ([] (DravikSpec& s) { s.arrangement = { 1 }; s.bpm = 100; }, 3));

    auto* remix = new juce::DynamicObject();
    remix->setProperty ("songId", original.result["songId"]);
    remix->setProperty ("prompt", "Faster and darker, no drums, more bass, remove the piano, wobbly zorp");
    auto remixed = compose (juce::var (remix), "/api/remix");

    // "Faster" adds a tenth here, from 100 to 110 BPM.
    EXPECT_EQ (remixed.bpm(), 110);
    EXPECT_EQ (remixed.notes (0).size(), 0);
    // Muted drums must be gone from the note list and exactly silent in the audio, not just turned
    // down.
    EXPECT_EQ (rms (remixed.stemAudio[0], 48000, 0, 1000), 0.0f);
    EXPECT_EQ (remixed.notes (2).size(), 0);
    EXPECT_EQ (toJsonText (remixed.result["analysis"]["sections"]), toJsonText (original.result["analysis"]["sections"]));
    const double bassBefore = rms (original.stemAudio[1], 48000, 0, 1000);
    const double bassAfter = rms (remixed.stemAudio[1], 48000, 0, 1000);
    // Measured over the whole stem, at least a fifth louder than before.
    EXPECT_GT (bassAfter, bassBefore * 1.2);

    auto note = remixed.stems["stemsNote"].toString();
    for (auto* word : { "faster", "darker", "no drums", "more bass", "no piano", "\"wobbly\"", "\"zorp\"" })
        EXPECT_TRUE (note.contains (word)) << word << " in " << note;
    EXPECT_NE (remixed.result["songId"].toString(), original.result["songId"].toString());

    // A remix of the remix builds on it.
    auto* again = new juce::DynamicObject();
    // The remix has an identifier of its own, and naming it makes the next change start from the
    // remixed song.
    again->setProperty ("songId", remixed.result["songId"]);
    again->setProperty ("prompt", "120 bpm");
    EXPECT_EQ (compose (juce::var (again), "/api/remix").bpm(), 120);
}

TEST_F (ComposingBackend, APromptChoosesTempoKeyAndForm)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("mode", "prompt");
    // The spaces around the text must not matter. "Short" asks for four sections, against the
    // seven of the default form, and "D minor" is taken as the natural minor.
    body->setProperty ("prompt", "  A dark trap beat in D minor at 150 bpm, short  ");
    body->setProperty ("lyrics", "");
    body->setProperty ("voiceGender", "");
    auto song = compose (juce::var (body));

    auto analysis = song.result["analysis"];
    EXPECT_EQ ((int) analysis["bpm"], 150);
    EXPECT_EQ (analysis["key"].toString(), "D");
    EXPECT_EQ (analysis["scale"].toString(), "Natural Minor");
    EXPECT_EQ (analysis["sections"].size(), 4);
    EXPECT_GT (song.notes (0).size(), 0);
    EXPECT_GT (song.notes (1).size(), 0);   // the 808
}

// Sends a table of unacceptable requests and checks the status and wording of each reply, then
// composes a song to show that the server still works.
TEST_F (ComposingBackend, BadRequestsAreRefusedAndTheServerGoesOn)
{
    // Starts from a valid default body and makes one change, so the refusal can come from nothing
    // else.
    auto with = [] (std::function<void (juce::DynamicObject&)> change)
    {
        auto body = DravikSpec().toRequestJson();
        change (*body.getDynamicObject());
        return toJsonText (body).toStdString();
    };
    juce::Array<juce::var> manySections;
    for (int i = 0; i < 10000; ++i)
        manySections.add ("Verse");

    struct Case { const char* path; std::string body; int status; const char* error; };
    // The rows cover wrong types as well as wrong values: the text "145" is not a tempo. Lyrics of
    // 30,000 characters are refused as lyrics, while 10.5 million are refused for the size of the
    // request. With eight bars to a verse, thirteen verses at 40 BPM last 13 * 8 * 6 = 624
    // seconds, just over ten minutes; twelve would last 576.
    const Case cases[] = {
        { "/api/compose", with ([] (auto& o) { o.removeProperty ("bpm"); }),            400, "no tempo" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("bpm", 0); }),            400, "from 40 to 220" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("bpm", 10000); }),        400, "from 40 to 220" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("bpm", "145"); }),        400, "from 40 to 220" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("bpm", 120.5); }),        400, "whole number" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("key", "H"); }),          400, "Unknown key" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("scale", "Lydian #5"); }),400, "Unknown scale" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("lyrics", juce::String::repeatedString ("la ", 10000)); }), 400, "lyrics are too long" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("lyrics", juce::String::repeatedString ("la ", 3500000)); }), 400, "too large" },
        { "/api/compose", with ([&] (auto& o) { o.setProperty ("arrangement", manySections); }), 400, "at most 64" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("arrangement", juce::Array<juce::var> { "Chorus" }); }), 400, "unknown section" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("bpm", 40); o.setProperty ("arrangement", juce::Array<juce::var> {
              "Verse", "Verse", "Verse", "Verse", "Verse", "Verse", "Verse", "Verse", "Verse", "Verse", "Verse", "Verse", "Verse" }); }), 400, "longest is 10 minutes" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("regenerateStem", "Cowbell"); }), 400, "Unknown stem" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("seed", -1); }),          400, "seed" },
        { "/api/compose", with ([] (auto& o) { o.setProperty ("mode", "karaoke"); }),   400, "Unknown compose mode" },
        { "/api/compose", "{\"mode\": \"prompt\", \"prompt\": \"   \"}",               400, "describe the song" },
        { "/api/compose", "[1, 2]",                                                     400, "JSON object" },
        { "/api/compose", "{\"bpm\": ",                                                 400, "not valid JSON" },
        { "/api/remix",   "{\"songId\": \"nope\", \"prompt\": \"faster\"}",             404, "no longer on the server" },
        { "/api/remix",   "{\"prompt\": \"faster\"}",                                   400, "songId" },
        { "/api/stems",   "{\"audioUrl\": \"http://127.0.0.1:1/api/audio/x.wav\"}",     404, "no longer on the server" },
    };

    auto client = backend->makeClient();
    for (auto& c : cases)
    {
        auto result = client.Post (c.path, auth(), c.body, "application/json");
        ASSERT_TRUE (result) << c.error;
        EXPECT_EQ (result->status, c.status) << c.error;
        // A characteristic part of the message is looked for, so the rest of the sentence may
        // change.
        EXPECT_TRUE (parseJson (result)["error"].toString().contains (c.error))
            << c.error << ": " << parseJson (result)["error"].toString();
    }

    // Without a token: 401; polls also say "error", so a client stops polling at once.
    auto noToken = client.Post ("/api/compose", toJsonText (defaultBlueprint (1)).toStdString(), "application/json");
    ASSERT_TRUE (noToken);
    EXPECT_EQ (noToken->status, 401);
    for (auto* path : { "/api/result/abc", "/api/stems/abc" })
    {
        // Sent without a token. The next poll of the same path is signed in, so the two replies
        // show two different reasons.
        auto unsigned_ = parseJson (client.Get (path));
        EXPECT_EQ (unsigned_["status"].toString(), "error");
        EXPECT_TRUE (unsigned_["error"].toString().contains ("sign in"));
        auto unknown = poll (path);
        EXPECT_EQ (unknown["status"].toString(), "error");
        EXPECT_TRUE (unknown["error"].toString().contains ("not known"));
    }
    // Has the length and characters of a real audio token, so the request is refused because the
    // audio is unknown and not because of its form.
    auto missing = client.Get (("/api/audio/" + std::string (64, 'a') + ".wav").c_str());
    ASSERT_TRUE (missing);
    EXPECT_EQ (missing->status, 404);

    // Still serving, and composing.
    EXPECT_FALSE (backend->hasExited());
    auto song = compose (blueprintWith ([] (DravikSpec& s) { s.arrangement = { 4 }; }, 1));
    EXPECT_GT (song.mix.getNumSamples(), 0);
}

// The other account uses a real song identifier and a real audio link, and must get 404, the same
// status as for things that do not exist.
TEST_F (ComposingBackend, JobsOfOneAccountAreNotVisibleToAnother)
{
    auto song = compose (blueprintWith ([] (DravikSpec& s) { s.arrangement = { 4 }; }, 2));
    auto other = backend->registerAccount ("other@example.com");
    httplib::Headers otherAuth { { "Authorization", "Bearer " + other } };

    auto* remix = new juce::DynamicObject();
    remix->setProperty ("songId", song.result["songId"]);
    remix->setProperty ("prompt", "faster");
    auto result = backend->makeClient().Post ("/api/remix", otherAuth, toJsonText (juce::var (remix)).toStdString(), "application/json");
    ASSERT_TRUE (result);
    EXPECT_EQ (result->status, 404);

    auto* stems = new juce::DynamicObject();
    stems->setProperty ("audioUrl", song.result["audioUrl"]);
    result = backend->makeClient().Post ("/api/stems", otherAuth, toJsonText (juce::var (stems)).toStdString(), "application/json");
    ASSERT_TRUE (result);
    EXPECT_EQ (result->status, 404);
}

// With this option the first two polls of a finished stems job carry the links but no notes, and
// the third brings them.
TEST_F (ComposingBackend, NotesCanBeHeldBackForTheFirstPolls)
{
    // Replaces the backend that SetUp started, since the option is given at the start of the
    // program.
    start ({ "--late-notes", "2" });
    auto body = blueprintWith ([] (DravikSpec& s) { s.arrangement = { 4 }; }, 9);
    auto jobId = parseJson (post ("/api/compose", body))["jobId"].toString();
    auto result = waitFor ("/api/result/" + jobId);

    auto* stemsBody = new juce::DynamicObject();
    stemsBody->setProperty ("audioUrl", result["audioUrl"]);
    stemsBody->setProperty ("bpm", 145);
    auto stemsJob = parseJson (post ("/api/stems", juce::var (stemsBody)))["jobId"].toString();

    // Polls by hand instead of through waitFor, which would use up one of the two polls being
    // counted.
    for (int i = 0; i < 2; ++i)
    {
        auto reply = poll ("/api/stems/" + stemsJob);
        EXPECT_EQ (reply["status"].toString(), "done");
        EXPECT_TRUE (reply["stems"].isObject());
        EXPECT_FALSE (reply.getDynamicObject()->hasProperty ("notes")) << i;
    }
    auto reply = poll ("/api/stems/" + stemsJob);
    ASSERT_TRUE (reply["notes"].isObject());
    EXPECT_GT (reply["notes"]["drums"].size(), 0);
}

// Calls the service without HTTP so that the lifetime and the job limit can be set very low.
TEST (GenerationJobs, AudioLinksAreUnguessableAndExpireWithTheirJob)
{
    dvk::test::TempFolder folder;
    dvk::server::GenerationService::Settings settings;
    settings.audioFolder = folder.getChildFile ("audio");
    // Jobs expire after 300 ms, short enough to wait for in a test.
    settings.lifetimeMs = 300;
    settings.maxPendingPerAccount = 1;
    dvk::server::GenerationService service (settings);

    dvk::server::compose::SongRequest request;
    juce::String error;
    auto body = blueprintWith ([] (DravikSpec& s) { s.arrangement = { 4 }; }, 4);
    ASSERT_TRUE (dvk::server::compose::parseSongRequest (body, request, error)) << error;

    dvk::server::GenerationService::Refusal refusal;
    auto job = service.startCompose (1, request, 4u, -1, {}, refusal);
    ASSERT_TRUE (job.has_value());

    // One unfinished job per account here: a second waits for the first.
    auto second = service.startCompose (1, request, 4u, -1, {}, refusal);
    EXPECT_FALSE (second.has_value());
    // 429 is the HTTP status for too many requests, so the refusal can be passed on to the client
    // as it is.
    EXPECT_EQ (refusal.status, 429);

    int status = 0;
    juce::var result;
    // Waits up to about eight seconds, and stops at any status that is not "pending", so an error
    // shows in the next check instead of running out the clock.
    for (int i = 0; i < 400; ++i)
    {
        result = service.pollResult (1, *job, "http://127.0.0.1:9", status);
        if (result["status"].toString() != "pending")
            break;
        juce::Thread::sleep (20);
    }
    ASSERT_EQ (result["status"].toString(), "done");
    // The job identifier alone is not enough: account 2 asks for a job of account 1 and is told
    // 404.
    EXPECT_EQ (service.pollResult (2, *job, "http://127.0.0.1:9", status)["status"].toString(), "error");
    EXPECT_EQ (status, 404);

    auto link = result["audioUrl"].toString();
    // Takes the file name after the last slash and cuts it at the dot. Its 64 hexadecimal digits
    // are 256 bits, far too many to find by trying.
    auto token = link.fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf (".", false, false);
    EXPECT_EQ (token.length(), 64);
    EXPECT_TRUE (token.containsOnly ("0123456789abcdef"));
    auto file = service.findAudio (token);
    ASSERT_TRUE (file.has_value());
    EXPECT_TRUE (file->existsAsFile());
    // Changes the first digit to "a", or to "b" if it already was "a", so the token tried always
    // differs from the real one.
    EXPECT_FALSE (service.findAudio (token.replaceSection (0, 1, token[0] == 'a' ? "b" : "a")).has_value());

    juce::Thread::sleep (400);
    // Called directly after the lifetime has passed. The link, the file on disk, the kept song and
    // the job must all go together.
    service.removeExpired();
    EXPECT_FALSE (service.findAudio (token).has_value());
    EXPECT_FALSE (file->exists());
    EXPECT_EQ (service.countSongs(), 0);
    EXPECT_EQ (service.pollResult (1, *job, "http://127.0.0.1:9", status)["status"].toString(), "error");
}

// Adds four songs to a store that keeps three, then opens a second store on the same folder to see
// what was written to disk.
TEST (GenerationJobs, KeptSongsAreBoundedOldestFirstAndReadBackAfterARestart)
{
    dvk::test::TempFolder folder;
    const auto songs = folder.getChildFile ("songs");
    // Repeats the number's hexadecimal digits to 64 characters, the length of an identifier: 4
    // gives 64 times "4". The cut matters for numbers of two digits, which would give 128.
    auto idOf = [] (int i) { return juce::String::repeatedString (juce::String::toHexString (i), 64).substring (0, 64); };

    dvk::server::SongRecipe recipe;
    juce::String error;
    ASSERT_TRUE (dvk::server::compose::parseSongRequest (DravikSpec().toRequestJson(), recipe.request, error)) << error;
    recipe.account = 7;
    recipe.request.stemLevels[2] = 0.0f;     // a remix's "no piano" is part of the song
    recipe.request.brightness = -0.7f;
    {
        // The inner block ends this store before another opens the same folder, as a restart
        // would.
        dvk::server::SongStore store (songs, 3);
        for (int i = 1; i <= 4; ++i)
        {
            recipe.seed = (juce::uint32) i;
            // These seeds are above 2147483647, the largest signed 32-bit value, so they come back
            // correctly only if they are stored and read as unsigned.
            recipe.stemSeeds[1] = 4000000000u + (juce::uint32) i;
            recipe.madeAt = 1000 + i;
            ASSERT_TRUE (store.add (idOf (i), recipe));
        }
        // The identifier becomes a file name, so one with a path in it must be refused and must
        // not use up a place.
        EXPECT_FALSE (store.add ("../escape", recipe));
        EXPECT_EQ (store.size(), 3);
        EXPECT_FALSE (store.find (idOf (1), 7).has_value());
        EXPECT_FALSE (store.find (idOf (2), 8).has_value());   // another account's
    }
    EXPECT_FALSE (songs.getChildFile (idOf (1) + ".json").exists());
    // The name is well formed but the content cannot be read as JSON. Opening the store must
    // delete such a file, not count it and not fail.
    songs.getChildFile (idOf (9) + ".json").replaceWithText ("{ not a song");

    dvk::server::SongStore reopened (songs, 3);
    EXPECT_EQ (reopened.size(), 3);
    EXPECT_FALSE (songs.getChildFile (idOf (9) + ".json").exists());
    auto back = reopened.find (idOf (4), 7);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->seed, 4u);
    EXPECT_EQ (back->stemSeeds[1], 4000000004u);
    EXPECT_EQ (back->madeAt, 1004);
    EXPECT_EQ (back->request.stemLevels[2], 0.0f);
    EXPECT_FLOAT_EQ (back->request.brightness, -0.7f);
    // Compares the whole request as text, which covers the members not checked one by one above.
    EXPECT_EQ (toJsonText (back->request.toJson()), toJsonText (recipe.request.toJson()));
}

// Applies short instructions to a parsed default song and checks three things for each: the change
// in the request, the words that report it, and that no word was left over as unknown.
TEST (RemixWords, EachKindOfWordChangesItsPart)
{
    using dvk::server::compose::SongRequest;
    struct Case { const char* instruction; std::function<bool (const SongRequest&)> check; const char* change; };
    // All rows start from 120 BPM. Double time would be 240 but stops at the limit of 220, so the
    // report says 100 faster; "much slower" takes off a fifth, 24 BPM. "Major" alone changes the
    // mode and keeps the root F.
    const Case cases[] = {
        { "half time",              [] (auto& s) { return s.bpm == 60; },                        "60 BPM slower" },
        { "double time please",     [] (auto& s) { return s.bpm == 220; },                       "100 BPM faster" },
        { "much slower",            [] (auto& s) { return s.bpm == 96; },                        "24 BPM slower" },
        { "in D minor",             [] (auto& s) { return s.root == 2 && s.scale == 0; },        "in D minor" },
        { "major",                  [] (auto& s) { return s.root == 5 && s.scale == 4; },        "in F major" },
        { "add strings",            [] (auto& s) { return s.isFamilyOn (3); },                   "with strings" },
        { "less vocals",            [] (auto& s) { return std::abs (s.stemLevels[5] - 0.6f) < 1e-6f; }, "less vocals" },
        { "without the guitar",     [] (auto& s) { return s.stemLevels[3] == 0.0f; },           "no guitar" },
        { "make it house",          [] (auto& s) { return s.grooves[0] == "House"; },            "House" },
        { "brighter and happier",   [] (auto& s) { return s.brightness > 0.0f && s.hasMood ("Happy") && ! s.hasMood ("Dark"); }, "brighter" },
    };

    for (auto& c : cases)
    {
        SongRequest song;
        juce::String error;
        ASSERT_TRUE (dvk::server::compose::parseSongRequest (DravikSpec().toRequestJson(), song, error)) << error;
        // Set after parsing, because the default song has another tempo and the expected numbers
        // are worked out from 120.
        song.bpm = 120;
        auto remix = dvk::server::compose::applyRemix (song, c.instruction);
        EXPECT_TRUE (c.check (song)) << c.instruction;
        EXPECT_TRUE (remix.changes.joinIntoString ("|").contains (c.change)) << c.instruction << ": " << remix.changes.joinIntoString ("|");
        // Filler such as "please" or "make it" must be passed over quietly and not reported as
        // unknown.
        EXPECT_TRUE (remix.unknown.isEmpty()) << c.instruction << ": " << remix.unknown.joinIntoString (" ");
    }

    SongRequest song;
    auto remix = dvk::server::compose::applyRemix (song, "more cowbell");
    // "More" is understood, so just the word it refers to is listed.
    EXPECT_EQ (remix.unknown, juce::StringArray { "cowbell" });
    EXPECT_TRUE (dvk::server::compose::describeRemix (remix).contains ("\"cowbell\""));
}

// Twelve clients on three accounts ask at the same moment. Each must get either a job or a refusal
// with a reason, and the accepted jobs must all finish.
TEST_F (ComposingBackend, ManyJobsAtOnceAreQueuedOrRefusedAndAllFinish)
{
    std::vector<std::string> tokens { token, backend->registerAccount ("b@example.com"), backend->registerAccount ("c@example.com") };
    const auto body = toJsonText (blueprintWith ([] (DravikSpec& s) { s.arrangement = { 1, 2 }; }, 8)).toStdString();

    // Guards the list of accepted jobs, which the threads share. The two counters are atomic and
    // need no lock.
    std::mutex lock;
    std::vector<std::pair<std::string, juce::String>> accepted;
    std::atomic<int> refused { 0 }, other { 0 };
    std::vector<std::thread> clients;
    for (int i = 0; i < 12; ++i)
        clients.emplace_back ([&, i]
        {
            // Requests are dealt out in turn, so each account sends four.
            const auto& t = tokens[(size_t) (i % 3)];
            auto result = backend->makeClient().Post ("/api/compose", { { "Authorization", "Bearer " + t } }, body, "application/json");
            if (result && result->status == 200)
            {
                const std::lock_guard<std::mutex> guard (lock);
                accepted.emplace_back (t, parseJson (result)["jobId"].toString());
            }
            else if (result && (result->status == 429 || result->status == 503) && parseJson (result)["error"].toString().isNotEmpty())
                ++refused;
            else
                ++other;
        });
    // After the joins no thread touches the list or the counters any more, so they are read
    // without the lock.
    for (auto& c : clients)
        c.join();

    // Counts the lost connections, unexpected statuses and refusals without a reason; the server's
    // output is printed to show the cause.
    EXPECT_EQ (other.load(), 0) << backend->getOutput();
    EXPECT_EQ ((int) accepted.size() + refused.load(), 12);
    EXPECT_LE ((int) accepted.size(), 6);   // two unfinished jobs per account
    EXPECT_GE ((int) accepted.size(), 3);

    for (auto& [t, jobId] : accepted)
    {
        juce::var reply;
        for (int i = 0; i < 1200; ++i)
        {
            // A poll answers at once, also while songs are being composed.
            const auto before = juce::Time::getMillisecondCounterHiRes();
            reply = parseJson (backend->makeClient().Get (("/api/result/" + jobId).toRawUTF8(), { { "Authorization", "Bearer " + t } }));
            // Each poll is timed on its own, so a server that answers after finishing a song, and
            // not during it, is caught.
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 500.0);
            if (reply["status"].toString() != "pending")
                break;
            juce::Thread::sleep (50);
        }
        EXPECT_EQ (reply["status"].toString(), "done");
    }
}

// Stops the program in the middle of a job and checks both the time this takes and what is left on
// the disk.
TEST_F (ComposingBackend, StopsPromptlyWhileComposingAndLeavesNoAudioBehind)
{
    // A slow tempo and eight sections make the job long enough to be still running when the stop
    // comes.
    auto long_ = blueprintWith ([] (DravikSpec& s) { s.bpm = 60; s.arrangement = { 1, 2, 1, 2, 1, 2, 1, 2 }; }, 1);
    auto jobId = parseJson (post ("/api/compose", long_))["jobId"].toString();
    ASSERT_TRUE (jobId.isNotEmpty());
    // Gives the job time to begin, so that it is stopped at work and not while it waits in the
    // queue.
    juce::Thread::sleep (100);

    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (backend->stop());
    // The counter is unsigned, so the difference stays right even if it wraps around between the
    // two readings.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 5000u);
    // SetUp started the one backend of this test, so its folder is data1. The whole audio folder
    // must be gone, not just the unfinished song.
    EXPECT_FALSE (folder.getChildFile ("data1").getChildFile ("audio").exists());
}
