/*
 * Builds real processors inside a temporary home and checks their defaults, the files they read at
 * construction, how a generation ends, and what they cost in heap blocks, locks and threads. Tests
 * that need a saved file write it first and then construct the processor, because the results are
 * checked straight after construction. Generation is followed through the stage, the status text
 * and the take flag. The resource tests first run a warm-up, so that one-time setup is not taken
 * for a cost of each block or instance.
 */
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "backend/BackendClient.h"
#include "support/TempHome.h"
#include "support/AudioThreadGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

using dvk::test::TempHome;

namespace
{
    int countThreadsOfThisProcess()
    {
        // Linux lists each thread of the process as a folder here, so the number of folders is the
        // number of threads, the main one included.
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }
}

TEST (ProcessorObject, FreshInstanceIsIdleWithItsDefaults)
{
    // The home comes before the processor here and in the other tests: construction then happens
    // inside it, and the processor, destroyed first, still has it on the way out.
    TempHome home;
    DravikAudioProcessor p;

    EXPECT_EQ (p.getName(), "ZOLVA");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.getParameters().isEmpty());
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    EXPECT_EQ (p.getStatusText(), "Build your song, then press Compose.");
    EXPECT_EQ (p.generationStage.load(), 0);
    EXPECT_EQ (p.authState.load(), 0);
    // Rate and block size already hold usable values although prepareToPlay has not been called.
    EXPECT_EQ (p.sampleRate, 48000.0);
    EXPECT_EQ (p.blockSize, 512);
    EXPECT_FALSE (p.hasTake.load());
    // Idle is -1 for the stem and preview fields, not 0; a failed generation has to bring
    // regeneratingStem back to it.
    EXPECT_EQ (p.regeneratingStem.load(), -1);
    EXPECT_EQ (p.soloStem.load(), -1);
    EXPECT_EQ (p.previewPosition.load(), -1);
    EXPECT_FLOAT_EQ (p.masterGain.load(), 1.0f);
    EXPECT_FALSE (p.backend->isThreadRunning());
    EXPECT_EQ (p.pluginFormats.getNumFormats(), 1);
    EXPECT_EQ (p.knownPlugins.getNumTypes(), 0);
    EXPECT_TRUE (p.scanFolders.isEmpty());

    // The first analysis is derived from the default specification, not the card defaults.
    EXPECT_EQ (p.getProducerAnalysis().energy, 74);
}

TEST (ProcessorObject, AcceptsMonoAndStereoOutputOnly)
{
    TempHome home;
    DravikAudioProcessor p;

    // Describes a layout with one output bus and no input bus, so the output's channel set alone
    // decides the answer.
    auto layoutWith = [] (const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (out);
        return layout;
    };

    EXPECT_TRUE (p.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::quadraphonic())));
}

TEST (ProcessorObject, ReadsKnownPluginsWithTheirBlacklist)
{
    TempHome home;
    home.writeAppDataFile ("plugins.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<KNOWNPLUGINS>\n"
        "  <PLUGIN name=\"Test Synth\" format=\"VST3\" category=\"Instrument\" manufacturer=\"Us\" version=\"1.0\""
        " file=\"/usr/lib/vst3/Test.vst3\" uniqueId=\"1234\" isInstrument=\"1\" fileTime=\"0\" infoUpdateTime=\"0\""
        " numInputs=\"0\" numOutputs=\"2\" isShell=\"0\" hasARAExtension=\"0\" uid=\"1234\"/>\n"
        "  <BLACKLISTED id=\"/usr/lib/vst3/Crashy.vst3\"/>\n"
        "</KNOWNPLUGINS>\n");

    DravikAudioProcessor p;
    EXPECT_EQ (p.knownPlugins.getNumTypes(), 1);
    EXPECT_TRUE (p.knownPlugins.getBlacklistedFiles().contains ("/usr/lib/vst3/Crashy.vst3"));
}

TEST (ProcessorObject, BrokenKnownPluginsFileLeavesTheListEmpty)
{
    const juce::String plugin = "<PLUGIN name=\"Test Synth\" format=\"VST3\" category=\"Instrument\" file=\"/usr/lib/vst3/Test.vst3\""
                                " uniqueId=\"1234\" isInstrument=\"1\" numInputs=\"0\" numOutputs=\"2\" uid=\"1234\"/>";
    // The second text holds one complete plug-in entry before the cut, yet the expected count is
    // 0: a damaged file must be dropped whole, not read as far as it goes.
    const juce::String texts[] = {
        "<KNOWNPLUGINS><PLUGIN name=",
        "<KNOWNPLUGINS>" + plugin,                                                   // cut before its end
        "<KNOWNPLUGINS>" + plugin + juce::String::repeatedString ("<X>", 40000)      // nested to overflow a parser
            + juce::String::repeatedString ("</X>", 40000) + "</KNOWNPLUGINS>",
    };

    for (auto& text : texts)
    {
        // A new home for each text keeps one case's file from reaching the next processor.
        TempHome home;
        home.writeAppDataFile ("plugins.xml", text);
        DravikAudioProcessor p;
        EXPECT_EQ (p.knownPlugins.getNumTypes(), 0) << text.substring (0, 40);
    }
}

TEST (ProcessorObject, ScanFoldersDropBlankLinesAndExactRepeats)
{
    TempHome home;
    // Mixes the line endings \r\n, \n and a lone \r, and all three must split lines. The empty
    // line, the line of two spaces and the second /opt/vst3 go; the three folders left keep the
    // order in which they first appear.
    home.writeAppDataFile ("scan-folders.txt", "/opt/vst3\r\n\r\n  \n/opt/vst3\n/home/me/VST3\r/opt/VST3\n");
    DravikAudioProcessor p;
    // Linux paths are case-sensitive: /opt/VST3 is another folder.
    EXPECT_EQ (p.scanFolders, juce::StringArray ({ "/opt/vst3", "/home/me/VST3", "/opt/VST3" }));
}

TEST (ProcessorObject, BufferContentIsAnRmsTest)
{
    struct Case { int channels; int samples; float value; int spikeAt; float spike; bool expected; };
    // The constant 0.0011 passes and 0.0009 fails, which places the threshold between them. The
    // single spike tells RMS from a plain average: 0.5 over 1001 samples averages about 0.0005,
    // which would fail, while its RMS passes. Buffers without samples or channels count as having
    // no content.
    const Case cases[] = {
        { 2, 1000, 0.0011f, -1, 0.0f, true },
        { 2, 1000, 0.0009f, -1, 0.0f, false },
        { 1, 1001, 0.0f,   500, 0.5f, true },   // RMS about 0.0158
        { 2, 0,    0.0f,    -1, 0.0f, false },
        { 0, 0,    0.0f,    -1, 0.0f, false },
    };

    for (auto& c : cases)
    {
        juce::AudioBuffer<float> b (c.channels, c.samples);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
                b.setSample (ch, i, i == c.spikeAt ? c.spike : c.value);
        EXPECT_EQ (DravikAudioProcessor::bufferHasContent (b), c.expected)
            << c.channels << " x " << c.samples << " at " << c.value;
    }
}

TEST (ProcessorObject, FailureFromTheWorkerIsReportedUnlessCancelled)
{
    TempHome home;
    DravikAudioProcessor p;

    // Pretends stem 2 is being regenerated, so the check for -1 below proves that the failure
    // cleared it.
    p.regeneratingStem.store (2);
    p.failGeneration ("Generation failed.");
    EXPECT_EQ (p.generationStage.load(), 5);
    EXPECT_EQ (p.regeneratingStem.load(), -1);
    EXPECT_EQ (p.getStatusText(), "Generation failed.");

    // With the cancel flag set, neither the move to stage 2 nor the timeout message may show:
    // stage 5 and the text of the first failure stay as they were.
    p.cancelRequested.store (true);
    p.setGenerationStage (2, "Composing your song...");
    p.failGeneration ("Generation timed out.");
    EXPECT_EQ (p.generationStage.load(), 5);
    EXPECT_EQ (p.getStatusText(), "Generation failed.");
}

TEST (ProcessorObject, ComposeWithoutAnAccountFailsAndInstallsNothing)
{
    TempHome home;
    DravikAudioProcessor p;
    p.backend->startCompose (p.spec.toRequestJson());

    // Waits at most 500 times 10 ms, about five seconds, and stops as soon as the worker thread
    // has ended, so the results are not read while it still runs.
    for (int i = 0; i < 500 && p.backend->isThreadRunning(); ++i)
        juce::Thread::sleep (10);

    EXPECT_EQ (p.generationStage.load(), 5);
    EXPECT_EQ (p.getStatusText(), "Please sign in to ZOLVA.");
    EXPECT_FALSE (p.hasTake.load());
}

TEST (ProcessorObject, ProcessBlockDoesNotAllocate)
{
    TempHome home;
    DravikAudioProcessor p;
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Room for the events is reserved up front, and the buffer is filled before any guard exists,
    // so building it is not counted.
    midi.ensureSize (256);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 3);
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 300);

    p.processBlock (buffer, midi);   // first block outside the count

    // None of these sizes exceeds the 512 samples announced to prepareToPlay; 1 and 17 cover very
    // short and odd blocks.
    for (int block : { 512, 64, 1, 17 })
    {
        // The buffer allocates its samples before the guard starts, so the counts cover the eight
        // processBlock calls and not the test's own setup.
        juce::AudioBuffer<float> b (2, block);
        const dvk::test::AudioThreadGuard guard;
        for (int i = 0; i < 8; ++i)
            p.processBlock (b, midi);
        EXPECT_EQ (guard.allocations(), 0) << "block size " << block;
        EXPECT_EQ (guard.frees(), 0) << "block size " << block;
        EXPECT_EQ (guard.locks(), 0) << "block size " << block;
    }
}

TEST (ProcessorObject, FiftyProcessorsInARowLeakNothingAndLeaveNoThread)
{
    TempHome home;

    // The first instances build the program-wide caches that live until exit.
    for (int i = 0; i < 3; ++i)
        DravikAudioProcessor warmUp;
    // Gives threads of the warm-up instances time to end; one still counted in the baseline would
    // make the exact comparison below fail.
    juce::Thread::sleep (50);

    const auto threadsBefore = countThreadsOfThisProcess();
    const auto liveBefore = dvk::test::liveAllocations();

    for (int i = 0; i < 50; ++i)
    {
        // The processor is declared first in the loop body, so it is destroyed last, after the
        // buffers, and each round ends with its instance gone before the next begins.
        auto p = std::make_unique<DravikAudioProcessor>();
        p->prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        p->processBlock (b, midi);
    }

    // The same pause as before the baseline, so both thread counts are taken under like
    // conditions. Threads must match exactly, while heap blocks are given some slack.
    juce::Thread::sleep (50);
    EXPECT_EQ (countThreadsOfThisProcess(), threadsBefore);
    // Anything that leaks per instance leaves at least 50 blocks; a few lazily built
    // program-wide caches (thread-local buffers, name tables) may still appear.
    EXPECT_LT (dvk::test::liveAllocations() - liveBefore, 25) << "heap blocks left behind";
}
