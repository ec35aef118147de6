/*
 * Covers the commands that replace the whole project: starting a new one, saving to a file and
 * loading from one. The new-project tests begin with a finished take whose settings are moved off
 * their defaults, so anything the reset forgets shows up. The file tests write a specification
 * with one processor and read it with another, then go through damaged or unsuitable files. Both
 * commands record history, and undo ties them together: it restores the specification but not the
 * audio.
 */
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "support/Signals.h"
#include "support/TakeInstall.h"
#include "support/TempHome.h"

using dvk::test::TempHome;
using dvk::test::TempFolder;

namespace
{
    /** A finished take as the generation handlers leave it, with mixer settings moved. */
    void installFinishedTake (DravikAudioProcessor& p)
    {
        // The take is installed before the settings below are changed, so that nothing done by the
        // installation can overwrite them.
        dvk::test::TakeContent take;
        take.mix = dvk::test::signals::sine (76.0, 4800, 48000.0, 2, 0.5f);
        for (auto& stem : take.stems)
            stem = dvk::test::signals::sine (76.0, 4800, 48000.0, 2, 0.3f);
        take.length = 4800;
        take.position = 1200;
        dvk::test::installTake (p, std::move (take));

        for (size_t i = 0; i < (size_t) DravikAudioProcessor::numStems; ++i)
        {
            auto& stem = p.stems[i];
            stem.hasContent.store (true);
            // The values from here on differ from what a reset must leave: gain goes from 0.4 back
            // to 1, pan from 0.7 to 0, and the reverb amount from 0.9 to 0.4.
            stem.gain.store (0.4f);
            stem.pan.store (0.7f);
            stem.mute.store (true);
            stem.locked.store (true);
            stem.meter.store (0.8f);
            stem.effectFlag (dvk::fx::reverb).store (true);
            stem.setEffectAmount (dvk::fx::reverb, 0.9f);

            juce::MidiMessageSequence notes;
            // A note on and its note off, so that each stem has a clip with events whose removal
            // can be seen.
            notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
            notes.addEvent (juce::MidiMessage::noteOff (1, 60), 0.5);
            p.setStemMidiClip (i, notes);
            p.stemInstrumentLayered[i].store (true);
        }

        p.takeId = "20260101-120000-abcd";
        p.hasTake.store (true);
        p.stemsReady.store (true);
        p.takePlaying.store (true);
        p.soloStem.store (2);
        // Stage 4 is the finished state. Stages 1 to 3 count as a running job and would make
        // resetProject refuse.
        p.generationStage.store (4);
        p.setStatusText ("Generation complete.");
    }

    // Reads the file unchanged, line ends included, which the check for CRLF depends on.
    juce::String readBytes (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block.toString();
    }
}

//==============================================================================
TEST (NewProject, DoesNothingWhileAJobRuns)
{
    TempHome home;
    DravikAudioProcessor p;
    installFinishedTake (p);
    p.spec.bpm = 99;

    // Every running stage must refuse the reset as a whole: neither the take nor the specification
    // may change, and no history entry may be left behind.
    for (int stage : { 1, 2, 3 })
    {
        p.generationStage.store (stage);
        p.resetProject();

        EXPECT_EQ (p.spec.bpm, 99);
        EXPECT_TRUE (p.hasTake.load());
        EXPECT_EQ (p.stems[0].playback.getNumSamples(), 4800);
        EXPECT_EQ (p.takeId, "20260101-120000-abcd");
        EXPECT_TRUE (p.specHistory.empty());
        EXPECT_EQ (p.generationStage.load(), stage);
    }
}

TEST (NewProject, EmptiesTheTakeAndUndoBringsBackTheOldBlueprintOnly)
{
    TempHome home;
    DravikAudioProcessor p;
    installFinishedTake (p);
    p.spec.bpm = 99;
    p.spec.lyrics = "old words";
    p.masterGain.store (0.5f);
    // Gives the analysis card the contents of the old specification, so that its return to a
    // default card below is a real change.
    p.rebuildProducerAnalysis();

    p.resetProject();

    EXPECT_EQ (p.generationStage.load(), 0);
    EXPECT_EQ (p.getStatusText(), "Build your song, then press Compose.");
    EXPECT_FALSE (p.hasTake.load());
    EXPECT_FALSE (p.stemsReady.load());
    EXPECT_FALSE (p.takePlaying.load());
    EXPECT_EQ (p.soloStem.load(), -1);
    EXPECT_EQ (p.takeLength.load(), 0);
    EXPECT_EQ (p.playPosition.load(), 0);
    // No stem is marked as being regenerated; -1 stands for none here, as it does for the solo
    // stem.
    EXPECT_EQ (p.regeneratingStem.load(), -1);
    EXPECT_TRUE (p.takeId.isEmpty());
    EXPECT_EQ (p.fullMix.getNumChannels(), 0);
    EXPECT_EQ (p.fullMix.getNumSamples(), 0);
    EXPECT_FLOAT_EQ (p.masterGain.load(), 0.5f);   // not part of the project

    for (size_t i = 0; i < (size_t) DravikAudioProcessor::numStems; ++i)
    {
        SCOPED_TRACE (i);
        auto& stem = p.stems[i];
        EXPECT_EQ (stem.playback.getNumSamples(), 0);
        EXPECT_EQ (stem.source.getNumSamples(), 0);
        EXPECT_FALSE (stem.hasContent.load());
        EXPECT_FLOAT_EQ (stem.gain.load(), 1.0f);
        EXPECT_FLOAT_EQ (stem.pan.load(), 0.0f);
        EXPECT_FALSE (stem.mute.load());
        EXPECT_FALSE (stem.locked.load());
        EXPECT_FLOAT_EQ (stem.meter.load(), 0.0f);
        EXPECT_FALSE (stem.anyEffectOn());
        // Switching the effects off is not enough: amounts and equaliser frequencies have to
        // return to their starting values too, or the next take would inherit them.
        EXPECT_FLOAT_EQ (stem.getEffectAmount (dvk::fx::reverb), 0.4f);
        EXPECT_FLOAT_EQ (stem.eqBands[0].frequency.load(), 90.0f);
        EXPECT_FLOAT_EQ (stem.eqBands[3].frequency.load(), 9000.0f);
        EXPECT_EQ (p.stemClips[i].getNumEvents(), 0);
        EXPECT_FALSE (p.stemClipCurrent[i].load());
        EXPECT_TRUE (p.stemClipEdited[i].load());   // the next instrumental clears it
        EXPECT_FALSE (p.stemInstrumentLayered[i].load());
    }

    EXPECT_EQ (p.spec, DravikSpec());
    // A fresh card, not one derived from the new specification.
    EXPECT_EQ (p.getProducerAnalysis(), dvk::ProducerAnalysis());
    // The reset records the old specification and then the blank one. Undo drops the blank one and
    // returns to the other, so bpm is 99 again.
    ASSERT_EQ (p.specHistory.size(), 2u);

    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.spec.bpm, 99);
    EXPECT_EQ (p.spec.lyrics, "old words");
    // Undo works on the specification alone; the audio dropped by the reset can't be brought back
    // by it.
    EXPECT_FALSE (p.hasTake.load());
    EXPECT_EQ (p.stems[0].playback.getNumSamples(), 0);
}

TEST (NewProject, DuringStemSeparationLateResultsNeverReachTheNewProject)
{
    TempHome home;
    DravikAudioProcessor p;
    installFinishedTake (p);
    p.stemsReady.store (false);
    // The stage is still 4 from the installed take, as the instrumental is done and only
    // separation goes on. That is why the reset is accepted here, unlike during stages 1 to 3.
    p.separating.store (true);
    p.setStatusText ("Instrumental ready - separating stems...");

    p.resetProject();

    EXPECT_FALSE (p.separating.load());
    EXPECT_FALSE (p.hasTake.load());
    EXPECT_EQ (p.generationStage.load(), 0);

    // Whatever the stopped worker would still have reported is fenced off.
    EXPECT_TRUE (p.cancelRequested.load());
    // These two calls play the part of a worker that reports late, once with success and once with
    // failure. With the cancel flag set, neither may move the stage from 0 or replace the status
    // text.
    p.setGenerationStage (4, "Generation complete.");
    p.failGeneration ("Generation failed.");
    EXPECT_EQ (p.generationStage.load(), 0);
    EXPECT_EQ (p.getStatusText(), "Build your song, then press Compose.");
}

TEST (NewProject, UnloadsTheHostedInstruments)
{
    TempHome home;
    juce::File bundle (ZOLVA_TEST_SINE_BUNDLE);
    // The instrument is a separate build product, so its absence skips the test and does not fail
    // it.
    if (! bundle.exists())
        GTEST_SKIP() << "test instrument not built";

    DravikAudioProcessor p;
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    ASSERT_FALSE (found.isEmpty());

    juce::String error;
    // Created with the processor's own rate and block size, as an instrument hosted by it would
    // need.
    auto instance = format.createInstanceFromDescription (*found[0], p.sampleRate, p.blockSize, error);
    ASSERT_NE (instance, nullptr) << error;
    p.stemInstruments[1] = std::move (instance);

    p.resetProject();

    // Looks at every slot and not only slot 1, so the reset may leave no instrument loaded
    // anywhere.
    for (auto& hosted : p.stemInstruments)
        EXPECT_EQ (hosted, nullptr);
}

//==============================================================================
TEST (ProjectFile, SavedProjectLoadsBackIntoAnEqualSpecification)
{
    TempHome home;
    TempFolder folder;
    auto file = folder.getChildFile ("Song.zolva");

    DravikAudioProcessor writer;
    writer.spec.bpm = 97;
    writer.spec.root = 1;
    writer.spec.scale = 5;
    writer.spec.grooves = { 1, 3 };
    writer.spec.drums[4] = { 0, 2 };
    writer.spec.instOn[7] = true;
    writer.spec.instSel[7] = { 2 };
    writer.spec.mood[2] = true;
    writer.spec.arrangement = { 4, 4, 0 };
    writer.spec.composeMode = 1;
    // Quotes, angle brackets and the ampersand have a meaning in XML, so they come back unchanged
    // only if the writer escapes them.
    writer.spec.prompt = "A \"quoted\" <prompt> & more";
    // The line break inside the value must return as a plain LF, although the file itself uses
    // CRLF between its lines.
    writer.spec.lyrics = "line one\nline two";
    writer.spec.voiceGender = "female";

    ASSERT_TRUE (writer.saveProject (file));
    EXPECT_TRUE (writer.specHistory.empty());   // saving records nothing

    auto text = readBytes (file);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n"));
    // Removing the CRLF pairs leaves only line feeds that had no carriage return: "a\r\nb\nc"
    // would become "ab\nc" and fail.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));   // no bare LF line ends

    DravikAudioProcessor reader;
    // Differs from the 97 in the file, so the load and the undo after it can be told apart.
    reader.spec.bpm = 180;
    ASSERT_TRUE (reader.loadProject (file));
    EXPECT_EQ (reader.spec, writer.spec);
    EXPECT_EQ (reader.getProducerAnalysis(), dvk::makeProducerAnalysis (writer.spec));

    // Before and after the load are both recorded: undo goes back to the state before.
    ASSERT_EQ (reader.specHistory.size(), 2u);
    ASSERT_TRUE (reader.undo());
    EXPECT_EQ (reader.spec.bpm, 180);
}

TEST (ProjectFile, SaveReplacesAnExistingFile)
{
    TempHome home;
    TempFolder folder;
    auto file = folder.getChildFile ("Song.zolva");
    // Puts 20000 characters in place first, to catch a save that writes over the start and leaves
    // the old tail behind.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old ", 5000)));

    DravikAudioProcessor p;
    ASSERT_TRUE (p.saveProject (file));
    EXPECT_EQ (DravikSpec::readProjectTree (file).getProperty ("bpm").toString(), "145");
    EXPECT_FALSE (readBytes (file).contains ("old "));
}

TEST (ProjectFile, FailedSaveIsReported)
{
    TempHome home;
    TempFolder folder;
    auto plainFile = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    auto existingFolder = folder.getChildFile ("Song.zolva");
    ASSERT_TRUE (existingFolder.createDirectory());

    DravikAudioProcessor p;
    // Three different obstacles: no path at all, a folder where the file should go, and a parent
    // that is a plain file. The last two must also survive the attempt unharmed.
    EXPECT_FALSE (p.saveProject (juce::File()));
    EXPECT_FALSE (p.saveProject (existingFolder));
    EXPECT_FALSE (p.saveProject (plainFile.getChildFile ("Song.zolva")));
    EXPECT_TRUE (existingFolder.isDirectory());
    EXPECT_EQ (plainFile.loadFileAsString(), "x");
}

TEST (ProjectFile, LoadFailuresChangeNothing)
{
    TempHome home;
    TempFolder folder;

    auto otherRoot = folder.getChildFile ("other.zolva");
    // Well-formed XML with a usable bpm, so only the name of the root element can be the reason
    // for refusing it. The next file does the same for letter case.
    otherRoot.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DravikState bpm=\"60\"/>\r\n");
    auto lowerCase = folder.getChildFile ("lower.zolva");
    lowerCase.replaceWithText ("<dravikspec bpm=\"60\"/>");
    auto malformed = folder.getChildFile ("broken.zolva");
    malformed.replaceWithText ("<DravikSpec bpm=\"60\" %/>");
    auto empty = folder.getChildFile ("empty.zolva");
    empty.create();
    auto binary = folder.getChildFile ("noise.zolva");
    const char noise[] = { '\x00', '\xff', '\xfe', '<', '\x01', '\x80' };
    // The length is given explicitly because the data begins with a zero byte, which would end it
    // at once if it were treated as a C string.
    binary.replaceWithData (noise, sizeof (noise));
    auto subFolder = folder.getChildFile ("folder.zolva");
    subFolder.createDirectory();

    const juce::File cases[] = { juce::File(), folder.getChildFile ("missing.zolva"), subFolder,
                                 otherRoot, lowerCase, malformed, empty, binary };

    DravikAudioProcessor p;
    // Neither the default tempo nor the 60 in the rejected files, so both a partial load and a
    // reset to defaults would be noticed.
    p.spec.bpm = 123;
    // Leaves exactly one entry in the history. A load that recorded the state before checking the
    // file would be hard to see, since an equal state isn't added twice; one that recorded a
    // changed state raises the count.
    p.pushSpecHistory();
    const auto before = p.spec;

    for (auto& file : cases)
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_FALSE (p.loadProject (file));
        EXPECT_EQ (p.spec, before);
        EXPECT_EQ (p.specHistory.size(), 1u);
    }
}

TEST (ProjectFile, MissingAttributesFollowTheReadingRules)
{
    TempHome home;
    TempFolder folder;
    auto file = folder.getChildFile ("partial.zolva");
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                          "<DravikSpec root=\"2\" arrangement=\"1, ,2\" extra=\"ignored\"/>\r\n");

    DravikAudioProcessor p;
    // Set to something other than the default 145, to tell keeping the current value from falling
    // back to the default.
    p.spec.bpm = 133;
    ASSERT_TRUE (p.loadProject (file));
    EXPECT_EQ (p.spec.bpm, 133);   // a missing bpm keeps the current one
    EXPECT_EQ (p.spec.root, 2);
    // The list is split at its commas and the blank middle part reads as 0, so "1, ,2" gives three
    // entries and not two.
    EXPECT_EQ (p.spec.arrangement, (std::vector<int> { 1, 0, 2 }));
}
