// A hosted instrument on a stem: loading, replacing, unloading, failures that leave the
// stem alone, and the instrument playing the stem's clip at the clip's times.
#include "HostingFixture.h"
#include "support/TempHome.h"
#include "support/AudioFiles.h"
#include "support/AudioThreadGuard.h"
#include "support/Measures.h"
#include "support/Signals.h"
#include "support/TakeInstall.h"

#include <cmath>
#include <functional>
#include <vector>
#include <juce_audio_formats/juce_audio_formats.h>

using dvk::test::TempHome;
using namespace dvk::test::hosting;
namespace measures = dvk::test::measures;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    /** Renders the whole take through the stem's instrument in blocks of the given length. */
    juce::AudioBuffer<float> renderTake (DravikAudioProcessor& p, int stem, int takeLength, int blockLength)
    {
        juce::AudioBuffer<float> out (2, takeLength);
        out.clear();
        // Shortening the last block keeps the render inside the take and the buffer: 72000 samples
        // are 140 blocks of 512 and one of 320, so nothing wraps here.
        for (int pos = 0; pos < takeLength; pos += blockLength)
            EXPECT_TRUE (p.tryRenderStemInstrument (stem, pos, juce::jmin (blockLength, takeLength - pos), takeLength, out, pos));
        return out;
    }

    // Gives the first sample of channel 0 in [from, to) louder than 1e-4, or -1 when the range is
    // silent.
    int firstSound (const juce::AudioBuffer<float>& b, int from, int to)
    {
        for (int i = from; i < to; ++i)
            if (std::abs (b.getSample (0, i)) > 1.0e-4f)
                return i;
        return -1;
    }

    int lastSound (const juce::AudioBuffer<float>& b, int from, int to)
    {
        for (int i = to - 1; i >= from; --i)
            if (std::abs (b.getSample (0, i)) > 1.0e-4f)
                return i;
        return -1;
    }

    // Counts upward zero crossings and scales them to a second. One crossing more or less moves
    // the result by 48000 / 11800, about 4.1 Hz, over the windows used below; 108 crossings there
    // read as 439.3 Hz.
    double frequency (const juce::AudioBuffer<float>& b, int from, int to)
    {
        int rising = 0;
        for (int i = from + 1; i < to; ++i)
            if (b.getSample (0, i - 1) <= 0.0f && b.getSample (0, i) > 0.0f)
                ++rising;
        return rising * rate / (to - from);
    }

}

//==============================================================================
TEST (StemInstrument, PlaysTheClipAtItsTimesAndPitchesInBothModes)
{
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument) << "test instrument not built";

    // tryRenderStemInstrument is expected to deliver the same audio in both modes; the switch
    // itself must survive loading and unloading.
    for (bool layered : { false, true })
    {
        SCOPED_TRACE (layered ? "Layer" : "Replace");
        TempHome home;
        DravikAudioProcessor p;
        // Fixes the rate the sample positions below are worked out from, 0.25 s being sample
        // 12000, and the block size that splits longer renders.
        p.prepareToPlay (rate, block);

        // A4 from 0.25 s to 0.5 s, A5 from 0.75 s to 1.0 s, in a take of 1.5 s.
        p.setStemMidiClip (2, makeClip ({ { 69, 0.25, 0.5 }, { 81, 0.75, 1.0 } }));
        p.setStemInstrumentLayered (2, layered);

        // The clip was set above and is therefore current, so the load keeps it instead of
        // transcribing the stem.
        ASSERT_EQ (p.loadStemInstrument (2, description), "");
        EXPECT_TRUE (p.hasStemInstrument (2));
        EXPECT_EQ (p.getStemInstrumentName (2), "ZolvaTestSine");
        EXPECT_EQ (p.isStemInstrumentLayered (2), layered);
        EXPECT_EQ (p.stemInstrumentBuffers[2].getNumChannels(), 2);
        EXPECT_EQ (p.stemInstrumentBuffers[2].getNumSamples(), block);

        // Blocks longer than the prepared size are played in prepared-size pieces: the
        // same notes at the same places (a piece boundary may move an onset by a sample).
        const int takeLength = 72000;
        // A block of 3000 is played as five pieces of 512 and one of 440.
        for (int blockLength : { block, 3000 })
        {
            SCOPED_TRACE (blockLength);
            const auto out = renderTake (p, 2, takeLength, blockLength);

            // The sine starts at phase 0, so the first non-zero sample follows the onset.
            EXPECT_NEAR (firstSound (out, 0, takeLength), 12001, 1);
            // The note-off at 0.5 s falls on sample 24000, so 23999 is the last that sounds. 30000
            // lies in the silence between the notes and separates the two searches.
            EXPECT_NEAR (lastSound (out, 0, 30000), 23999, 1);
            EXPECT_NEAR (firstSound (out, 30000, takeLength), 36001, 1);
            EXPECT_NEAR (lastSound (out, 30000, takeLength), 47999, 1);

            EXPECT_NEAR (frequency (out, 12100, 23900), 440.0, 4.0);
            EXPECT_NEAR (frequency (out, 36100, 47900), 880.0, 8.0);
            // 0.5 is the level expected at full velocity and 100 / 127 the note's share of it,
            // which gives about 0.394.
            EXPECT_NEAR (measures::peak (out, 0, 12000, 12000), 0.5f * 100.0f / 127.0f, 0.01f);
            EXPECT_NEAR (measures::peak (out, 0, 36000, 12000), 0.5f * 100.0f / 127.0f, 0.01f);

            // Both channels must carry the same signal, which lets the helpers above measure
            // channel 0 alone.
            for (int i = 0; i < takeLength; i += 97)
                ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));
        }

        p.unloadStemInstrument (2);
        EXPECT_EQ (p.isStemInstrumentLayered (2), layered);
    }
}

TEST (StemInstrument, HeldNoteIsSilencedAtTheLoopEnd)
{
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument);

    TempHome home;
    DravikAudioProcessor p;
    p.prepareToPlay (rate, block);
    p.setStemMidiClip (1, makeClip ({ { 60, 0.5, 5.0 } }));   // ends long after the take
    ASSERT_EQ (p.loadStemInstrument (1, description), "");

    const int takeLength = 48000;
    juce::AudioBuffer<float> out (2, 2 * takeLength);
    out.clear();
    // Two passes over a take of 48000. Blocks of 512 do not divide it: the one at 47616 plays 384
    // samples to the loop's end and 128 from its start, so the wrap falls inside a block. The
    // position wraps with the take while the place in the output keeps growing.
    for (int pos = 0; pos < 2 * takeLength; pos += block)
        p.tryRenderStemInstrument (1, pos % takeLength, juce::jmin (block, 2 * takeLength - pos), takeLength, out, pos);

    EXPECT_NEAR (firstSound (out, 0, takeLength), 24001, 1);
    // Still sounding just before the end, so the silence that follows comes from the wrap and not
    // from a note that had already stopped.
    EXPECT_GT (measures::peak (out, 0, takeLength - 1000, 1000), 0.3f);
    EXPECT_EQ (firstSound (out, takeLength, takeLength + 24000), -1);   // all notes off at the wrap
    EXPECT_NEAR (firstSound (out, takeLength, 2 * takeLength), takeLength + 24001, 1);
}

TEST (StemInstrument, SecondLoadReplacesTheFirstAndUnloadKeepsClipAndSwitch)
{
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument);

    TempHome home;
    DravikAudioProcessor p;
    p.setStemMidiClip (4, makeClip ({ { 64, 0.0, 0.5 } }));
    p.setStemInstrumentLayered (4, true);

    ASSERT_EQ (p.loadStemInstrument (4, description), "");
    // Kept for comparison; it must not be used after the second load, which replaces the instance.
    auto* first = p.getStemInstrument (4);
    ASSERT_EQ (p.loadStemInstrument (4, description), "");
    EXPECT_NE (p.getStemInstrument (4), nullptr);
    EXPECT_NE (p.getStemInstrument (4), first);

    p.unloadStemInstrument (4);
    // The second call finds the stem empty and must change nothing.
    p.unloadStemInstrument (4);
    EXPECT_FALSE (p.hasStemInstrument (4));
    EXPECT_EQ (p.getStemInstrumentName (4), "");
    EXPECT_TRUE (p.isStemInstrumentLayered (4));
    EXPECT_EQ (p.stemClips[4].getNumEvents(), 2);
    EXPECT_EQ (p.stemInstrumentBuffers[4].getNumSamples(), p.blockSize);

    juce::AudioBuffer<float> out (2, 512);
    EXPECT_FALSE (p.tryRenderStemInstrument (4, 0, 512, 48000, out));
}

TEST (StemInstrument, FailedLoadsReportTheirTextAndLeaveTheStemAsItWas)
{
    const auto good = describe();
    ASSERT_TRUE (good.isInstrument);

    TempHome home;
    DravikAudioProcessor p;
    ASSERT_EQ (p.loadStemInstrument (3, good), "");
    auto* loaded = p.getStemInstrument (3);
    const auto clip = makeClip ({ { 67, 0.0, 1.0 } });
    p.setStemMidiClip (3, clip);

    // Each bad description is a copy of the good one with one field changed, so an error can be
    // traced to that change.
    auto missing = good;
    missing.fileOrIdentifier = home.getHome().getChildFile ("gone/Gone.vst3").getFullPathName();

    auto notAnInstrument = good;
    notAnInstrument.isInstrument = false;

    auto otherFormat = good;
    otherFormat.pluginFormatName = "AudioUnit";

    auto broken = good;
    broken.fileOrIdentifier = writeBrokenBundle (home.getHome().getChildFile ("plugins")).getFullPathName();

    // An empty expected text stands for any message: those cases require an error but do not fix
    // its words.
    struct Case { const char* name; int stem; juce::PluginDescription description; juce::String expected; };
    const Case cases[] {
        { "stem 6",            6, good,            "Invalid stem." },
        { "stem -1",          -1, good,            "Invalid stem." },
        { "no longer exists",  3, missing,         {} },
        { "cannot be loaded",  3, broken,          {} },
        { "not an instrument", 3, notAnInstrument, "Could not load plugin." },
        { "unknown format",    3, otherFormat,     "No compatible plug-in format exists for this plug-in" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto error = p.loadStemInstrument (c.stem, c.description);
        EXPECT_TRUE (error.isNotEmpty());
        if (c.expected.isNotEmpty())
        {
            EXPECT_EQ (error, c.expected);
        }

        // The same pointer shows that a failed load left the instance in place, whichever stem the
        // case aimed at.
        EXPECT_EQ (p.getStemInstrument (3), loaded);
        EXPECT_EQ (p.stemClips[3].getNumEvents(), clip.getNumEvents());
        // A load for stem 6 or -1 must not end up on a valid stem, so the others have to stay
        // empty.
        for (int s = 0; s < DravikAudioProcessor::numStems; ++s)
            if (s != 3)
            {
                EXPECT_FALSE (p.hasStemInstrument (s));
            }
    }
}

TEST (StemInstrument, LoadTranscribesAClipThatIsNotCurrent)
{
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument);

    TempHome home;
    DravikAudioProcessor p;
    dvk::test::installStemSource (p, 5, dvk::test::signals::sine (440.0, 48000, p.sampleRate));

    // The flag is read directly, since getStemMidiClip would itself transcribe the stem and hide
    // what the load does.
    ASSERT_FALSE (p.stemClipCurrent[5].load());
    ASSERT_EQ (p.loadStemInstrument (5, description), "");
    EXPECT_TRUE (p.stemClipCurrent[5].load());
    EXPECT_GT (p.stemClips[5].getNumEvents(), 0);
}

TEST (StemInstrument, RenderingAllocatesNothing)
{
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument);

    TempHome home;
    DravikAudioProcessor p;
    p.prepareToPlay (rate, block);
    // Puts the harder moments into one take: two notes overlapping from 0.01 to 0.02 s, and a
    // third from sample 43200 that ends after the take and is still held at the wrap.
    p.setStemMidiClip (2, makeClip ({ { 60, 0.0, 0.02 }, { 64, 0.01, 0.5 }, { 67, 0.9, 1.2 } }));
    ASSERT_EQ (p.loadStemInstrument (2, description), "");

    const int takeLength = 48000;
    juce::AudioBuffer<float> out (2, 4096);
    p.tryRenderStemInstrument (2, 0, block, takeLength, out);   // the instance's first block

    const dvk::test::AudioThreadGuard guard;
    // 24 blocks of 4096 make 98304 samples, a little over two takes. The one at 45056 reaches the
    // loop's end after 2944 samples and goes on with 1152 from the start.
    for (int pos = 0; pos < 2 * takeLength; pos += 4096)
    {
        out.clear();
        // Longer than the prepared block, and crossing the loop's end on the way.
        p.tryRenderStemInstrument (2, pos % takeLength, 4096, takeLength, out);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.frees(), 0);
    // Blocking locks are not counted here: the framework's VST3 host wrapper takes a mutex
    // of its own around every block it hands the instance.
}

TEST (StemInstrument, ImportingAudioOntoAHostedStemRebuildsItsClipAtOnce)
{
    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    DravikAudioProcessor p;
    auto description = dvk::test::hosting::describe();
    ASSERT_TRUE (description.fileOrIdentifier.isNotEmpty());
    ASSERT_EQ (p.loadStemInstrument (2, description), juce::String());

    // One second of a 440 Hz tone: the new clip holds its note.
    auto file = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (dvk::test::writeAudioFile (file, dvk::test::signals::sine (440.0, 48000, 48000.0), 48000.0));

    ASSERT_TRUE (p.importStemFile (2, file));
    // The instrument was in place before the import, so the import itself has to rebuild the clip.
    // Both checks read the members directly, because getStemMidiClip would transcribe a clip that
    // is not current.
    EXPECT_TRUE (p.stemClipCurrent[2].load());
    EXPECT_GT (p.stemClips[2].getNumEvents(), 0);
    p.unloadStemInstrument (2);
}

TEST (StemInstrument, EveryReplaceOrRemoveIsAnnouncedWhileTheOldInstanceStillLives)
{
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument);

    TempHome home;
    DravikAudioProcessor p;
    p.knownPlugins.addType (description);

    /** What each announcement found: the stem, and the instance it still held then. */
    struct Recorder : dvk::StemInstrumentListener
    {
        explicit Recorder (DravikAudioProcessor& owner) : processor (owner) {}
        void stemInstrumentAboutToChange (int stem) override
        {
            // Asks the processor during the call, so the recorded pointer is the instance the stem
            // holds at that moment. Later it is compared but not followed, as the instance may be
            // gone by then.
            calls.push_back ({ stem, processor.getStemInstrument (stem) });
        }
        DravikAudioProcessor& processor;
        std::vector<std::pair<int, juce::AudioPluginInstance*>> calls;
    };

    Recorder recorder (p);
    p.stemInstrumentListeners.add (&recorder);

    auto broken = description;
    broken.fileOrIdentifier = writeBrokenBundle (home.getHome().getChildFile ("plugins")).getFullPathName();

    struct Case
    {
        const char* name;
        // Returns void, as the ASSERT macros need in a function that uses them.
        std::function<void()> change;
        bool announced;
    };

    // The order matters: each case starts from what the one before left. The failed load leaves
    // the instance for the restore to replace, the removal empties the stem for the case after it,
    // and the new project loads an instrument of its own.
    const Case cases[] {
        { "replaced by a load",  [&] { EXPECT_EQ (p.loadStemInstrument (2, description), ""); },          true },
        { "a load that fails",   [&] { EXPECT_NE (p.loadStemInstrument (2, broken), ""); },               false },
        { "a restored state",    [&] { juce::MemoryBlock state;
                                       p.getStateInformation (state);
                                       p.setStateInformation (state.getData(), (int) state.getSize()); }, true },
        { "removed",             [&] { p.unloadStemInstrument (2); },                                     true },
        { "nothing to remove",   [&] { p.unloadStemInstrument (2); },                                     false },
        { "a new project",       [&] { ASSERT_EQ (p.loadStemInstrument (2, description), "");
                                       // Drops what the load just above may have announced, so
                                       // that the count covers resetProject alone.
                                       recorder.calls.clear();
                                       p.resetProject(); },                                               true },
    };

    ASSERT_EQ (p.loadStemInstrument (2, description), "");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* before = p.getStemInstrument (2);
        recorder.calls.clear();
        c.change();

        if (c.announced)
        {
            ASSERT_EQ (recorder.calls.size(), 1u);
            EXPECT_EQ (recorder.calls[0].first, 2);
            EXPECT_NE (recorder.calls[0].second, nullptr);   // told before the swap
            // Null in the new project case, where the stem is empty until the change loads it.
            if (before != nullptr)
            {
                EXPECT_EQ (recorder.calls[0].second, before);
            }
        }
        else
        {
            EXPECT_TRUE (recorder.calls.empty());
        }
    }

    // The list was given a pointer to a local object, so it is taken out before that object goes.
    p.stemInstrumentListeners.remove (&recorder);
}
