/*
 * Calls the processor's generation handlers directly, on the test's own thread, and checks what
 * each installs, resets or refuses. A test opens a job with beginJob, which clears the cancel
 * flag, sets a stage and copies the specification, then hands over an instrumental, stems, a
 * single stem or notes. The instrumental has to come before the stems, since it starts the new
 * take that they complete. Only the last test starts a real worker, and holds it back with a lock.
 */
#include "GenerationSupport.h"

#include "backend/BackendClient.h"

using namespace dvk::test;
using namespace dvk::test::generation;
using dvk::test::measures::rms;

namespace
{
    // The other five tracks stay empty, which applyGeneratedNotes takes as nothing to install. The
    // stem must be 0 to 5; it is not checked here.
    std::array<juce::MidiMessageSequence, 6> onlyStem (int stem, const juce::MidiMessageSequence& seq)
    {
        std::array<juce::MidiMessageSequence, 6> all;
        all[(size_t) stem] = seq;
        return all;
    }
}

TEST (GenerationHandlers, AnInstrumentalResetsTheStemsButKeepsLocksTempoDelayAndAmounts)
{
    TempHome home;
    DravikAudioProcessor p;
    deliverTake (p);

    // Moves the settings of one stem away from the values expected after the reset, such as gain
    // 0.5 against 1.0, so that a kept value and a reset one can be told apart.
    auto& s = p.stems[2];
    s.locked.store (true);
    s.gain.store (0.5f);
    s.pan.store (0.7f);
    s.mute.store (true);
    s.pitch.store (4);
    s.halftime.store (true);
    s.effectFlag (dvk::fx::reverb).store (true);
    s.effectFlag (dvk::fx::tempoDelay).store (true);
    s.setEffectAmount (dvk::fx::flanger, 0.9f);
    s.eqBands[1].gainDb.store (6.0f);
    p.stemClipEdited[2].store (true);
    p.packReady.store (true);
    const auto oldTake = p.getTakeId();

    beginJob (p);
    // 30000 samples against the first take's 48000, so the length shows which instrumental is
    // installed.
    auto mix = sine (300.0, 30000, 48000.0, 2, 0.3f, 0.5);
    p.handleInstrumentalReady (mix, { 55, 0 });

    EXPECT_EQ (p.generationStage.load(), 4);
    EXPECT_EQ (p.getStatusText(), "Instrumental ready - separating stems...");
    EXPECT_TRUE (p.hasTake.load());
    EXPECT_FALSE (p.stemsReady.load());
    EXPECT_TRUE (p.separating.load());
    EXPECT_FALSE (p.packReady.load());
    EXPECT_EQ (p.takeLength.load(), 30000);
    EXPECT_EQ (p.fullMix.getNumSamples(), 30000);
    EXPECT_NE (p.getTakeId(), oldTake);
    EXPECT_EQ (p.getProducerAnalysis().swing, 55);
    // The energy must be the one computed from the specification, although the caller passed
    // values of its own; the 55 does come through as the swing.
    EXPECT_EQ (p.getProducerAnalysis().energy, dvk::makeProducerAnalysis (p.spec).energy);

    // The lock does not save the audio here: the flag stays set, but the source of the previous
    // take is emptied. A single regenerated stem, in contrast, leaves a locked stem's audio alone.
    EXPECT_EQ (s.source.getNumSamples(), 0);
    EXPECT_FALSE (s.hasContent.load());
    EXPECT_TRUE (s.locked.load());
    EXPECT_EQ (s.gain.load(), 1.0f);
    EXPECT_EQ (s.pan.load(), 0.0f);
    EXPECT_FALSE (s.mute.load());
    EXPECT_EQ (s.pitch.load(), 0);
    EXPECT_FALSE (s.halftime.load());
    EXPECT_FALSE (s.isEffectOn (dvk::fx::reverb));
    // Both effects were switched on above; reverb goes off and tempo delay stays.
    EXPECT_TRUE (s.isEffectOn (dvk::fx::tempoDelay));
    EXPECT_FLOAT_EQ (s.getEffectAmount (dvk::fx::flanger), 0.9f);
    EXPECT_EQ (s.eqBands[1].gainDb.load(), 0.0f);
    EXPECT_EQ (s.eqBands[1].frequency.load(), 400.0f);
    EXPECT_FALSE (p.stemClipEdited[2].load());
}

TEST (GenerationHandlers, TheStemsGetTheirAmountsRemoveBleedOnGuitarAndTheTakeLength)
{
    TempHome home;
    DravikAudioProcessor p;
    beginJob (p);
    auto mix = sine (220.0, 20000, 48000.0, 2, 0.3f, 0.5);
    p.handleInstrumentalReady (mix, {});

    // Set between the two handlers, to show that the completion fills in its own amounts and
    // leaves the flanger's alone.
    p.stems[1].setEffectAmount (dvk::fx::flanger, 0.2f);
    // The stems are longer than the 20000-sample instrumental, and the take length follows them to
    // 24000.
    auto stems = sixStems (24000);
    stems[5].setSize (0, 0);   // not delivered
    p.handleGenerationComplete (stems);

    EXPECT_EQ (p.getStatusText(), "Generation complete.");
    EXPECT_EQ (p.generationStage.load(), 4);
    EXPECT_TRUE (p.stemsReady.load());
    EXPECT_FALSE (p.degraded.load());
    EXPECT_FALSE (p.separating.load());
    EXPECT_EQ (p.takeLength.load(), 24000);

    // The amounts reach all six stems, even stem 5 which has no audio, while Remove Bleed is
    // switched on for stem 3 alone.
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        auto& s = p.stems[i];
        EXPECT_EQ (s.hasContent.load(), i != 5);
        EXPECT_EQ (s.isEffectOn (dvk::fx::removeBleed), i == 3);
        EXPECT_FLOAT_EQ (s.getEffectAmount (dvk::fx::reverb), 0.4f);
        EXPECT_FLOAT_EQ (s.getEffectAmount (dvk::fx::vinyl), 0.4f);
        EXPECT_FLOAT_EQ (s.getEffectAmount (dvk::fx::compression), 0.5f);
        EXPECT_FLOAT_EQ (s.getEffectAmount (dvk::fx::removeBleed), 0.5f);
    }
    EXPECT_FLOAT_EQ (p.stems[1].getEffectAmount (dvk::fx::flanger), 0.2f);

    // Guitar plays its Remove Bleed render; the others their conditioned audio.
    EXPECT_EQ (maxDifference (p.stems[1].playback, p.stems[1].source), 0.0f);
    EXPECT_GT (maxDifference (p.stems[3].playback, p.stems[3].source), 0.0f);
}

// Six buffers without samples stand for a separation that brought nothing. The job still ends as
// complete, the take keeps the instrumental's 20000 samples, and playing must work without a
// single stem.
TEST (GenerationHandlers, NoStemAtAllMakesADegradedTakeThatPlaysTheInstrumental)
{
    TempHome home;
    DravikAudioProcessor p;
    beginJob (p);
    auto mix = sine (220.0, 20000, 48000.0, 2, 0.3f, 0.5);
    p.handleInstrumentalReady (mix, {});
    std::array<juce::AudioBuffer<float>, 6> none;
    p.handleGenerationComplete (none);

    EXPECT_EQ (p.getStatusText(), "Generation complete.");
    EXPECT_FALSE (p.stemsReady.load());
    EXPECT_TRUE (p.degraded.load());
    EXPECT_EQ (p.takeLength.load(), 20000);
    p.setTakePlaying (true);
    EXPECT_TRUE (p.takePlaying.load());
}

TEST (GenerationHandlers, NothingACancelledJobDeliversLands)
{
    TempHome home;
    DravikAudioProcessor p;
    // The job must be opened before the cancel, because beginJob clears the cancel flag.
    beginJob (p, 2);
    p.cancelGeneration();
    EXPECT_EQ (p.getStatusText(), "Generation cancelled.");
    EXPECT_EQ (p.generationStage.load(), 0);

    // The audio is valid and the calls come in their usual order, so the cancellation is the only
    // reason left for refusing them.
    auto mix = sine (220.0, 1000, 48000.0, 2, 0.3f, 0.5);
    p.handleInstrumentalReady (mix, {});
    auto stems = sixStems (1000);
    p.handleGenerationComplete (stems);
    auto one = sine (100.0, 1000, 48000.0, 2, 0.3f, 0.5);
    p.handleStemRegenerated (1, one);
    p.reportGenerationStage (2, "Composing your song...");
    p.reportGenerationFailure ("Generation timed out.");

    EXPECT_EQ (p.getStatusText(), "Generation cancelled.");
    EXPECT_EQ (p.generationStage.load(), 0);
    EXPECT_FALSE (p.hasTake.load());
    EXPECT_EQ (p.fullMix.getNumSamples(), 0);
    EXPECT_EQ (p.stems[1].source.getNumSamples(), 0);
    EXPECT_TRUE (p.getTakeId().isEmpty());
}

// Stages 0, 4 and 5 are the resting ones: idle or cancelled, finished, failed. A cancel there must
// leave the stage, the text and the cancel flag as they are.
TEST (GenerationHandlers, CancelOnlyActsWhileAJobRuns)
{
    TempHome home;
    DravikAudioProcessor p;
    for (int stage : { 0, 4, 5 })
    {
        p.generationStage.store (stage);
        p.setStatusText ("as it was");
        p.cancelGeneration();
        EXPECT_EQ (p.generationStage.load(), stage);
        EXPECT_EQ (p.getStatusText(), "as it was");
        EXPECT_FALSE (p.cancelRequested.load());
    }
}

TEST (GenerationHandlers, ARegeneratedStemReplacesOnlyItsSource)
{
    TempHome home;
    DravikAudioProcessor p;
    deliverTake (p);
    juce::AudioBuffer<float> mixBefore, drumsBefore;
    // Deep copies, taken before the handler runs, since comparing with the live buffers afterwards
    // would show no change.
    mixBefore.makeCopyOf (p.fullMix.get());
    drumsBefore.makeCopyOf (p.stems[0].source.get());

    // Both clip flags are raised so that their clearing can be seen: the notes describe audio that
    // is about to be replaced.
    p.stemClipCurrent[4].store (true);
    p.stemClipEdited[4].store (true);
    p.stems[4].pitch.store (2);
    beginJob (p, 3);
    p.regeneratingStem.store (4);
    // A quarter of the take's length; the source takes the size it is given and is not padded to
    // 48000 samples.
    auto audio = sine (880.0, 12000, 48000.0, 2, 0.3f, 0.5);
    p.handleStemRegenerated (4, audio);

    EXPECT_EQ (p.getStatusText(), "Stem regenerated.");
    EXPECT_EQ (p.generationStage.load(), 4);
    EXPECT_EQ (p.regeneratingStem.load(), -1);
    EXPECT_EQ (p.stems[4].source.getNumSamples(), 12000);
    EXPECT_TRUE (p.stems[4].hasContent.load());
    EXPECT_FALSE (p.stemClipCurrent[4].load());
    EXPECT_FALSE (p.stemClipEdited[4].load());
    EXPECT_GT (maxDifference (p.stems[4].playback, p.stems[4].source), 0.0f);   // rendered with its pitch
    EXPECT_EQ (maxDifference (mixBefore, p.fullMix), 0.0f);
    EXPECT_EQ (maxDifference (drumsBefore, p.stems[0].source), 0.0f);

    // A locked stem keeps its audio; the job still ends.
    juce::AudioBuffer<float> pianoBefore;
    pianoBefore.makeCopyOf (p.stems[2].source.get());
    p.stems[2].locked.store (true);
    beginJob (p, 3);
    p.regeneratingStem.store (2);
    auto other = sine (440.0, 5000, 48000.0, 2, 0.3f, 0.5);
    p.handleStemRegenerated (2, other);
    EXPECT_EQ (p.getStatusText(), "Stem regenerated.");
    EXPECT_EQ (p.generationStage.load(), 4);
    EXPECT_EQ (maxDifference (pianoBefore, p.stems[2].source), 0.0f);
}

TEST (GenerationHandlers, EachStemIsCleanedOfItsRumble)
{
    TempHome home;
    DravikAudioProcessor p;

    for (int stem = 0; stem < 6; ++stem)
    {
        SCOPED_TRACE (stem);
        auto low = sine (20.0, 48000, 48000.0, 2, 0.3f, 0.5);
        // conditionGeneratedStem works in place, so the level has to be measured before the call.
        const float before = rms (low);
        p.conditionGeneratedStem (low, stem);
        EXPECT_LT (rms (low), before * 0.8f);

        // The middle of the spectrum passes nearly as it came.
        auto mid = sine (1000.0, 48000, 48000.0, 2, 0.3f, 0.5);
        const float midBefore = rms (mid);
        p.conditionGeneratedStem (mid, stem);
        EXPECT_NEAR (rms (mid) / midBefore, 1.0f, 0.25f);
    }

    // The neighbours of the valid range 0 to 5. A 20 Hz tone would lose level on any real stem, so
    // unchanged samples prove that nothing was applied.
    for (int bad : { -1, 6 })
    {
        auto audio = sine (20.0, 100, 48000.0, 1, 0.3f, 0.5);
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf (audio);
        p.conditionGeneratedStem (audio, bad);
        EXPECT_EQ (maxDifference (audio, copy), 0.0f);
    }
}

// C major holds no 61 and no 66. Each lies a semitone from two scale notes, and the lower one
// wins: 61 goes to 60 rather than 62, 66 to 65 rather than 67.
TEST (GeneratedNotes, PitchedStemsAreSnappedToTheJobsKeyAndScale)
{
    TempHome home;
    DravikAudioProcessor p;
    p.spec.root = 0;   // C
    p.spec.scale = 4;  // Major
    // Copies C major into the job. F sharp major, set next, contains both 61 and 66, so using the
    // live specification would leave them unsnapped and fail the first rows.
    beginJob (p);

    // The specification changed after the job started: the job's key counts.
    p.spec.root = 6;

    struct Case
    {
        const char* what;
        int stem;
        juce::MidiMessageSequence in;
        std::vector<std::tuple<int, double, double, int>> out;
    };

    // In the merge row 61 becomes 60 and overlaps the second note; the result runs from the
    // earlier start to the later end, 0.0 to 1.5, with velocity 100. In the last row the end lies
    // before the start, so notes() writes no note-off and the clip gets 2.0 + 0.25 = 2.25.
    const Case cases[] = {
        { "C sharp to C", 1, notes ({ { 61, 0.0, 1.0, 90 } }), { { 60, 0.0, 1.0, 90 } } },
        { "F sharp to F", 2, notes ({ { 66, 0.0, 1.0, 90 } }), { { 65, 0.0, 1.0, 90 } } },
        { "drums keep their pitches", 0, notes ({ { 61, 0.0, 0.1, 100 } }), { { 61, 0.0, 0.1, 100 } } },
        { "notes that overlap once snapped merge", 3, notes ({ { 61, 0.0, 1.0, 80 }, { 60, 0.5, 1.5, 100 } }),
          { { 60, 0.0, 1.5, 100 } } },
        { "a note without its end lasts a quarter second", 4, notes ({ { 64, 2.0, 0.0, 70 } }), { { 64, 2.0, 2.25, 70 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.applyGeneratedNotes (onlyStem (c.stem, c.in));
        EXPECT_EQ (listNotes (p.stemClips[(size_t) c.stem]), c.out);
        EXPECT_TRUE (p.stemClipCurrent[(size_t) c.stem].load());
    }

    // The Custom scale snaps nothing.
    p.spec.scale = 8;
    // Needed for the new scale to count: without it the job would keep C major and turn the 61
    // into 60.
    beginJob (p);
    p.applyGeneratedNotes (onlyStem (1, notes ({ { 61, 0.0, 1.0, 90 } })));
    EXPECT_EQ (listNotes (p.stemClips[1]), (std::vector<std::tuple<int, double, double, int>> { { 61, 0.0, 1.0, 90 } }));
}

TEST (GeneratedNotes, EmptyTracksAndEditedClipsAreLeftAlone)
{
    TempHome home;
    DravikAudioProcessor p;
    beginJob (p);

    p.setStemMidiClip (2, notes ({ { 50, 0.0, 1.0, 100 } }));
    // Stem 1 gets this 62 first and 65 from the next call: a generated clip may be replaced by a
    // later one, an edited clip may not.
    p.applyGeneratedNotes (onlyStem (1, notes ({ { 62, 0.0, 1.0, 90 } })));
    std::array<juce::MidiMessageSequence, 6> all;
    for (auto& track : all)
        track = notes ({ { 65, 0.0, 0.5, 90 } });
    p.applyGeneratedNotes (all);

    EXPECT_EQ (std::get<0> (listNotes (p.stemClips[2]).at (0)), 50);   // the user's edit stays
    EXPECT_EQ (std::get<0> (listNotes (p.stemClips[1]).at (0)), 65);

    // A track with events but no note is installed as it is.
    juce::MidiMessageSequence controllers;
    controllers.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0.5);
    p.applyGeneratedNotes (onlyStem (4, controllers));
    EXPECT_EQ (p.stemClips[4].getNumEvents(), 1);
}

TEST (GenerationStarts, RegenerateSetsItsStageAndStemName)
{
    TempHome home;
    DravikAudioProcessor p;
    deliverTake (p);
    p.stemsReady.store (true);

    // No backend address that answers: the job fails after its start, which is enough here.
    home.writeAppDataFile ("backend.txt", "http://127.0.0.1:9\n");
    // Without this lock the worker's failure could overwrite the stage and text before they are
    // read. The lock is declared after the processor, so it is released before the processor is
    // destroyed.
    const juce::ScopedLock hold (p.generationFenceLock);   // the worker waits at its first report
    p.regenerateStem (1);
    EXPECT_EQ (p.generationStage.load(), 2);
    EXPECT_EQ (p.regeneratingStem.load(), 1);
    EXPECT_EQ (p.getStatusText(), "Regenerating Bass...");
    EXPECT_TRUE (p.hasTake.load());
    EXPECT_EQ (p.backend->mode, 1);
    EXPECT_EQ (p.backend->stemIndex, 1);
    // Cancelled while the lock is still held, so the worker finds its job already cancelled once
    // it may go on.
    p.cancelGeneration();
}
