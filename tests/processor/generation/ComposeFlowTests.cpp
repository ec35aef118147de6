#include "support/GenerationServer.h"
#include "GenerationTestSupport.h"

#include "processor/takes/TakeStore.h"
#include "processor/generation/TakeFiles.h"

using namespace dvk::test;

namespace
{
    class ComposeFlow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            pointAt (home, server.getBaseAddress());
            processor = std::make_unique<DravikAudioProcessor>();
            useShortPolls (*processor);
        }

        void TearDown() override
        {
            processor.reset();
        }

        DravikAudioProcessor& p()   { return *processor; }

        /** Composes and waits until the job, its note poller and its take jobs are over. */
        void composeAndWait()
        {
            p().compose();
            ASSERT_TRUE (waitForWorker (p()));
            ASSERT_TRUE (waitForNotePoll (p()));
            ASSERT_TRUE (waitForTakeJobs (p()));
        }

        TempHome home;
        GenerationServer server;
        std::unique_ptr<DravikAudioProcessor> processor;
    };

    int countNotes (const juce::MidiMessageSequence& clip)
    {
        int n = 0;
        for (int i = 0; i < clip.getNumEvents(); ++i)
            n += clip.getEventPointer (i)->message.isNoteOn() ? 1 : 0;
        return n;
    }

    int firstNote (const juce::MidiMessageSequence& clip)
    {
        for (int i = 0; i < clip.getNumEvents(); ++i)
            if (clip.getEventPointer (i)->message.isNoteOn())
                return clip.getEventPointer (i)->message.getNoteNumber();
        return -1;
    }
}

TEST_F (ComposeFlow, AGuidedComposeEndsAtStageFourWithSixStemsNotesAndItsTake)
{
    composeAndWait();

    EXPECT_EQ (p().generationStage.load(), 4);
    EXPECT_EQ (p().getStatusText(), "Generation complete.");
    EXPECT_TRUE (p().hasTake.load());
    EXPECT_TRUE (p().stemsReady.load());
    EXPECT_FALSE (p().separating.load());
    EXPECT_FALSE (p().degraded.load());
    EXPECT_EQ (p().regeneratingStem.load(), -1);
    EXPECT_EQ (p().getStemsNote(), "Six stems, separated.");
    EXPECT_EQ (p().backend->getSongId(), "song-1");
    EXPECT_TRUE (p().canRemix());

    // The backend's own swing and energy replace the computed ones.
    EXPECT_EQ (p().getProducerAnalysis().swing, 61);
    EXPECT_EQ (p().getProducerAnalysis().energy, 70);

    EXPECT_EQ (p().fullMix.getNumSamples(), GenerationServer::length);
    EXPECT_EQ (p().takeLength.load(), GenerationServer::length);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (p().stems[(size_t) i].hasContent.load());
        EXPECT_EQ (p().stems[(size_t) i].source.getNumSamples(), GenerationServer::length);
        EXPECT_EQ (p().stems[(size_t) i].isEffectOn (dvk::fx::removeBleed), i == 3);
        EXPECT_EQ (countNotes (p().stemClips[(size_t) i]), i == 0 ? 2 : 1);
        EXPECT_TRUE (p().stemClipCurrent[(size_t) i].load());
    }

    // Drums keep their pitches; the others are snapped to the specification's key and
    // scale (F Phrygian by default): E (40) becomes E flat (39), F (65) stays.
    EXPECT_EQ (firstNote (p().stemClips[0]), 36);
    EXPECT_EQ (firstNote (p().stemClips[1]), 39);
    EXPECT_EQ (firstNote (p().stemClips[2]), 65);

    // What went over the wire.
    auto compose = server.getRequests ("POST /api/compose");
    ASSERT_EQ (compose.size(), 1u);
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (juce::String (compose[0].body))),
               juce::JSON::toString (p().spec.toRequestJson()));
    EXPECT_EQ (compose[0].getHeader ("Authorization"), "Bearer generation-test-token");
    EXPECT_EQ (compose[0].getHeader ("X-Plugin-Version"), "0.15.1");

    auto stemsStart = server.getRequests ("POST /api/stems");
    ASSERT_EQ (stemsStart.size(), 1u);
    auto stemsBody = juce::JSON::parse (juce::String (stemsStart[0].body));
    EXPECT_EQ (stemsBody.getProperty ("audioUrl", {}).toString(), juce::String (server.link ("/audio/mix.wav")));
    EXPECT_EQ ((int) stemsBody.getProperty ("bpm", 0), p().spec.bpm);
    EXPECT_FALSE (stemsBody.getDynamicObject()->hasProperty ("stem"));
    EXPECT_EQ (server.getRequests ("GET /api/result/")[0].target, "/api/result/job-1");
    EXPECT_EQ (server.getRequests ("GET /api/stems/")[0].target, "/api/stems/stems-1");

    // Notes came with the stems: no poller was needed.
    EXPECT_EQ (server.count ("GET /api/stems/"), 2);

    // The take on disk: the full mix and the six stems as installed, with take.xml.
    const auto id = p().getTakeId();
    ASSERT_TRUE (dvk::takes::isValidTakeId (id));
    ASSERT_TRUE (dvk::takes::isTakeComplete (id));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (dvk::takes::getTakeAudioFile (id, i).existsAsFile()) << i;

    auto xml = juce::parseXML (dvk::takes::getTakeXmlFile (id));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Take");
    EXPECT_EQ (xml->getStringAttribute ("songId"), "song-1");
    EXPECT_EQ (xml->getIntAttribute ("stemsReady"), 1);
    EXPECT_EQ (xml->getNumChildElements(), 7);   // six stems, then the analysis shown
    EXPECT_EQ (xml->getChildElement (6)->getTagName(), "Analysis");
    EXPECT_EQ (xml->getChildElement (3)->getStringAttribute ("fx"), "000000000010000");
}

TEST_F (ComposeFlow, APromptModeComposeSendsNoTempoToTheSeparation)
{
    p().spec.composeMode = 1;
    p().spec.prompt = "a slow dark trap beat with a lonely piano";
    composeAndWait();

    EXPECT_EQ (p().getStatusText(), "Generation complete.");
    auto body = juce::JSON::parse (juce::String (server.getRequests ("POST /api/compose")[0].body));
    EXPECT_EQ (juce::JSON::toString (body), juce::JSON::toString (p().spec.toRequestJson()));
    EXPECT_FALSE (body.getDynamicObject()->hasProperty ("bpm"));

    auto stemsBody = juce::JSON::parse (juce::String (server.getRequests ("POST /api/stems")[0].body));
    EXPECT_FALSE (stemsBody.getDynamicObject()->hasProperty ("bpm"));
    EXPECT_TRUE (p().stemsReady.load());
}

TEST_F (ComposeFlow, ARemixSendsTheSongAndItsDirectionAndMakesANewTake)
{
    composeAndWait();
    const auto firstTake = p().getTakeId();

    server.setRoute ("GET /api/result/", [this] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (200, R"({"status": "done", "audioUrl": ")" + server.link ("/audio/mix.wav")
                                                   + R"(", "songId": "song-2"})");
    });

    p().startRemix ("  make it darker  ");
    EXPECT_EQ (p().generationStage.load() >= 1, true);
    EXPECT_TRUE (p().isRemix.load());
    EXPECT_EQ (p().getRemixInstruction(), "make it darker");
    ASSERT_TRUE (waitForWorker (p()));
    ASSERT_TRUE (waitForTakeJobs (p()));

    auto remix = server.getRequests ("POST /api/remix");
    ASSERT_EQ (remix.size(), 1u);
    auto body = juce::JSON::parse (juce::String (remix[0].body));
    EXPECT_EQ (body.getProperty ("songId", {}).toString(), "song-1");
    EXPECT_EQ (body.getProperty ("prompt", {}).toString(), "make it darker");
    EXPECT_FALSE (body.getDynamicObject()->hasProperty ("lyrics"));   // empty lyrics are left out

    EXPECT_EQ (p().generationStage.load(), 4);
    EXPECT_EQ (p().getStatusText(), "Generation complete.");
    EXPECT_EQ (p().backend->getSongId(), "song-2");
    EXPECT_TRUE (p().stemsReady.load());
    EXPECT_NE (p().getTakeId(), firstTake);
    EXPECT_TRUE (dvk::takes::isTakeComplete (p().getTakeId()));

    // The remix's separation reads the tempo of the blueprint composed before.
    auto stemsBody = juce::JSON::parse (juce::String (server.getRequests ("POST /api/stems")[1].body));
    EXPECT_EQ ((int) stemsBody.getProperty ("bpm", 0), p().spec.bpm);
}

TEST_F (ComposeFlow, RemixNeedsASongAndAnInstruction)
{
    p().startRemix ("darker");
    EXPECT_EQ (p().getStatusText(), "Generate a track first, then remix it.");
    EXPECT_EQ (p().generationStage.load(), 0);
    EXPECT_FALSE (p().backend->isThreadRunning());

    p().backend->setSongId ("song-0");
    p().setStatusText ("unchanged");
    p().startRemix ("   ");
    EXPECT_EQ (p().getStatusText(), "unchanged");
    EXPECT_EQ (server.count ("POST /api/remix"), 0);
}

TEST_F (ComposeFlow, AOneStemRegenerationChangesOnlyThatStem)
{
    composeAndWait();

    std::array<juce::AudioBuffer<float>, 6> before;
    for (size_t i = 0; i < 6; ++i)
        before[i].makeCopyOf (p().stems[i].source.get());
    juce::AudioBuffer<float> mixBefore;
    mixBefore.makeCopyOf (p().fullMix.get());
    const auto takeBefore = p().getTakeId();

    // The regenerated bass is another tone.
    auto newBass = sine (98.0, GenerationServer::length, GenerationServer::rate, 2, 0.3f, 1.0);
    server.setAudio ("bass.wav", makeWavBytes (newBass, GenerationServer::rate));
    server.setRoute ("GET /api/stems/", [this] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (200, server.makeStemsDone ({ "bass" }, R"({"bass": [[0.0, 0.5, 43, 90]]})"));
    });

    p().regenerateStem (1);
    EXPECT_EQ (p().regeneratingStem.load(), 1);
    ASSERT_TRUE (waitForWorker (p()));
    ASSERT_TRUE (waitForNotePoll (p()));

    EXPECT_EQ (p().generationStage.load(), 4);
    EXPECT_EQ (p().getStatusText(), "Stem regenerated.");
    EXPECT_EQ (p().regeneratingStem.load(), -1);
    EXPECT_TRUE (p().hasTake.load());

    auto compose = server.getRequests ("POST /api/compose");
    ASSERT_EQ (compose.size(), 2u);
    auto body = juce::JSON::parse (juce::String (compose[1].body));
    EXPECT_EQ (body.getProperty ("regenerateStem", {}).toString(), "Bass");
    EXPECT_EQ (body.getProperty ("songId", {}).toString(), "song-1");   // the take's song
    auto stemsBody = juce::JSON::parse (juce::String (server.getRequests ("POST /api/stems")[1].body));
    EXPECT_EQ (stemsBody.getProperty ("stem", {}).toString(), "bass");

    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        if (i == 1)
            EXPECT_GT (maxDifference (before[i], p().stems[i].source), 0.01f);
        else
            EXPECT_EQ (maxDifference (before[i], p().stems[i].source), 0.0f);
    }
    EXPECT_EQ (maxDifference (mixBefore, p().fullMix), 0.0f);
    EXPECT_EQ (p().getTakeId(), takeBefore);          // the take is not saved again
    EXPECT_EQ (firstNote (p().stemClips[1]), 42);     // G (43) snapped down into F Phrygian
    EXPECT_EQ (firstNote (p().stemClips[2]), 65);     // the others keep their clips
}

TEST_F (ComposeFlow, ARegenerationWithoutItsStemInstallsTheWholeNewInstrumental)
{
    composeAndWait();

    auto newMix = sine (150.0, GenerationServer::length / 2, GenerationServer::rate, 2, 0.3f, 1.0);
    server.setAudio ("mix2.wav", makeWavBytes (newMix, GenerationServer::rate));
    server.setRoute ("GET /api/result/", [this] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (200, R"({"status": "done", "audioUrl": ")" + server.link ("/audio/mix2.wav") + R"("})");
    });
    server.setRoute ("GET /api/stems/", [this] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (200, server.makeStemsDone ({}, ""));
    });

    p().regenerateStem (4);
    ASSERT_TRUE (waitForWorker (p()));

    EXPECT_EQ (p().getStatusText(), "Stem regenerated.");
    EXPECT_EQ (p().stems[4].source.getNumSamples(), GenerationServer::length / 2);
    EXPECT_EQ (p().fullMix.getNumSamples(), GenerationServer::length);
    EXPECT_EQ (p().backend->getSongId(), "song-1");   // a result without "songId" keeps the old one
}

TEST_F (ComposeFlow, ALockedStemKeepsItsAudioWhenRegenerated)
{
    composeAndWait();
    juce::AudioBuffer<float> before;
    before.makeCopyOf (p().stems[2].source.get());
    p().stems[2].locked.store (true);

    p().regenerateStem (2);
    ASSERT_TRUE (waitForWorker (p()));

    EXPECT_EQ (p().generationStage.load(), 4);
    EXPECT_EQ (p().getStatusText(), "Stem regenerated.");
    EXPECT_EQ (maxDifference (before, p().stems[2].source), 0.0f);
}

TEST_F (ComposeFlow, RegenerationNeedsSeparatedStemsAndAStemIndex)
{
    p().regenerateStem (1);
    EXPECT_EQ (p().generationStage.load(), 0);

    p().stemsReady.store (true);
    p().regenerateStem (6);
    p().regenerateStem (-1);
    EXPECT_EQ (p().generationStage.load(), 0);
    EXPECT_FALSE (p().backend->isThreadRunning());
    EXPECT_EQ (server.getRequests().size(), 0u);
}

TEST_F (ComposeFlow, LateNotesArriveThroughTheNotePoller)
{
    // The stems job is done without notes; its later polls carry them.
    server.setRoute ("GET /api/stems/", [this] (const ScriptedServer::Request&, int call)
    {
        if (call < 3)
            return ScriptedServer::makeReply (200, server.makeStemsDone ({ "drums", "bass", "piano", "guitar", "melodic", "vocals" }, ""));
        return ScriptedServer::makeReply (200, server.makeStemsDone ({ "drums", "bass", "piano", "guitar", "melodic", "vocals" },
                                                                     server.notesJson));
    });

    p().compose();
    ASSERT_TRUE (waitForWorker (p()));
    EXPECT_EQ (p().getStatusText(), "Generation complete.");
    ASSERT_TRUE (waitForNotePoll (p()));

    EXPECT_EQ (server.count ("GET /api/stems/"), 4);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (countNotes (p().stemClips[(size_t) i]), i == 0 ? 2 : 1) << i;
    EXPECT_EQ (firstNote (p().stemClips[1]), 39);
}

TEST_F (ComposeFlow, LateNotesLeaveAClipTheUserEdited)
{
    server.setRoute ("GET /api/stems/", [this] (const ScriptedServer::Request&, int call)
    {
        return ScriptedServer::makeReply (200, server.makeStemsDone ({ "bass" }, call < 2 ? "" : server.notesJson));
    });

    // The poller waits between its polls; the user's edit comes first.
    p().backend->timing.notePollIntervalMs = 300;
    p().compose();
    ASSERT_TRUE (waitForWorker (p()));

    juce::MidiMessageSequence mine;
    mine.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 0.0);
    mine.addEvent (juce::MidiMessage::noteOff (1, 50), 1.0);
    p().setStemMidiClip (1, mine);

    ASSERT_TRUE (waitForNotePoll (p()));
    EXPECT_EQ (firstNote (p().stemClips[1]), 50);
    EXPECT_EQ (firstNote (p().stemClips[2]), 65);
}

TEST_F (ComposeFlow, ComposeIsIgnoredWhileAJobRunsAndStartsAgainAfterAFailure)
{
    server.setRoute ("GET /api/result/", [] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (200, R"({"status": "pending"})");
    });

    p().compose();
    ASSERT_TRUE (waitUntil ([&] { return p().generationStage.load() == 2; }));
    p().compose();
    EXPECT_EQ (server.count ("POST /api/compose"), 1);

    p().cancelGeneration();
    ASSERT_TRUE (waitForWorker (p(), 3000));

    p().generationStage.store (5);
    p().compose();
    EXPECT_TRUE (waitUntil ([&] { return server.count ("POST /api/compose") == 2; }));
}

TEST_F (ComposeFlow, ANotePollerWithoutNotesGivesUpAfterItsTime)
{
    server.setRoute ("GET /api/stems/", [this] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (200, server.makeStemsDone ({ "drums" }, ""));
    });

    // 2000 ms apart for 90000 ms in the protocol: the same proportions, shorter.
    p().backend->timing.notePollIntervalMs = 20;
    p().backend->timing.notePollGiveUpMs = 900;
    p().compose();
    ASSERT_TRUE (waitForWorker (p()));
    ASSERT_TRUE (waitForNotePoll (p()));

    EXPECT_EQ (server.count ("GET /api/stems/"), 1 + 46);   // the job's own poll, then the poller's
    EXPECT_EQ (p().getStatusText(), "Generation complete.");
    for (auto& current : p().stemClipCurrent)
        EXPECT_FALSE (current.load());
}

TEST_F (ComposeFlow, NotesOfAPollStoppedInFlightAreNotInstalled)
{
    std::atomic<bool> inFlight { false };
    server.setRoute ("GET /api/stems/", [this, &inFlight] (const ScriptedServer::Request&, int call)
    {
        if (call == 0)
            return ScriptedServer::makeReply (200, server.makeStemsDone ({ "drums" }, ""));
        inFlight = true;
        juce::Thread::sleep (400);
        return ScriptedServer::makeReply (200, server.makeStemsDone ({ "drums" }, server.notesJson));
    });

    p().compose();
    ASSERT_TRUE (waitUntil ([&] { return inFlight.load(); }));

    // A new job tells the poller to stop; this one fails at once.
    server.setRoute ("POST /api/compose", [] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (400, R"({"error": "No."})");
    });
    p().compose();
    ASSERT_TRUE (waitForWorker (p()));
    ASSERT_TRUE (waitForNotePoll (p()));
    juce::Thread::sleep (500);

    EXPECT_EQ (p().getStatusText(), "No.");
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_FALSE (p().stemClipCurrent[i].load()) << i;
        EXPECT_EQ (p().stemClips[i].getNumEvents(), 0) << i;
    }
}
