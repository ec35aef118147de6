// Sample mode: the page's states as the chop runs, the card grid, the cards' texts,
// audition and drag-out files, and the pack export with its message.
#include "ui/output/samples/SamplesPage.h"
#include "processor/DravikAudioProcessor.h"
#include "engine/pack/DrumHitAnalysis.h"
#include "platform/Paths.h"
#include "support/AudioFiles.h"
#include "support/TakeInstall.h"
#include "support/TempHome.h"
#include "../../../engine/analysis/SynthSignals.h"
#include "../editors/EditorTestSupport.h"

#include <gtest/gtest.h>

using dvk::SamplesPage;
using dvk::test::TempFolder;
using dvk::test::TempHome;
using namespace dvk::test::editors;
using dvk::test::installTake;

namespace
{
    constexpr int rate = 48000;
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));

    // Each stem gets its own pitch, from 220 Hz for stem 0 to 1320 Hz for stem 5, so audio cut
    // from the wrong stem would differ.
    std::array<juce::AudioBuffer<float>, 6> toneTake (int samples = 2 * rate)
    {
        std::array<juce::AudioBuffer<float>, 6> stems;
        for (int s = 0; s < 6; ++s)
            stems[(size_t) s] = dvk::test::signals::sine (220.0 * (s + 1), samples, rate, 2, 0.3f);
        return stems;
    }

    /** A pack of 3 loops per stem and 10 one-shots (Kick, Kick, Snare, then Closed Hats),
        every slice inside the two-second stems. */
    dvk::SamplePack makePack()
    {
        dvk::SamplePack pack;
        pack.bpm = 120;
        // One bar of four beats at 120 BPM: 4 * 0.5 s * 48000 = 96000 samples.
        pack.barLength = 96000.0;
        for (int s = 0; s < 6; ++s)
            for (int k = 0; k < 3; ++k)
            {
                // Loops are stored stem by stem, so loop k of stem s has index 3 * s + k; index 10
                // is the second loop of stem 3. The tests rely on this order when they pick cards
                // by number.
                dvk::pack::Loop loop;
                loop.stem = s;
                loop.start = k * 12000;
                loop.length = 9600;
                // The bar count is just a label here. The slice stays 9600 samples long, a tenth
                // of one bar, which keeps the files small.
                loop.bars = k == 2 ? 8 : 4;
                loop.barNumber = 1 + 4 * k;
                pack.loops.push_back (loop);
            }

        const int classes[] = { 0, 0, 2, 4, 4, 4, 4, 4, 4, 4 };
        for (int i = 0; i < 10; ++i)
        {
            dvk::pack::OneShot hit;
            hit.stem = 0;
            // The last hit starts at 2000 + 9 * 6000 = 56000 and ends at 60800, well inside the
            // 96000 samples of a stem.
            hit.start = 2000 + i * 6000;
            hit.length = 4800;
            hit.drumClass = classes[i];
            pack.oneShots.push_back (hit);
        }
        pack.valid = true;
        return pack;
    }

    /** Keeps every thread of a pool busy until it goes, so a job posted meanwhile waits
        in the queue. */
    class PoolHold
    {
    public:
        // Returns once each pool thread sits in a holding job, or when the wait runs out. Tests
        // assert the holding member first, because with a free thread their queued job could run
        // at once and the checks would prove nothing.
        explicit PoolHold (juce::ThreadPool& pool)
        {
            // The jobs capture the gate by value and not this object, since they may still be
            // leaving the wait after the destructor has returned.
            for (int i = 0; i < pool.getNumThreads(); ++i)
                pool.addJob ([g = gate] {
                    ++g->holding;
                    // The time limit lets the pool threads go even if the gate were never opened.
                    g->open.wait (60000);
                });
            holding = dvk::test::waitUntil ([this, &pool] { return gate->holding.load() == pool.getNumThreads(); });
        }

        // Opens the gate without waiting for the held jobs to end, so the work queued behind them
        // starts some time after the scope closes.
        ~PoolHold() { gate->open.signal(); }

        bool holding = false;   // every thread is held

    private:
        struct Gate
        {
            // Manual reset: a single signal releases every waiting thread and the event stays open
            // for one that arrives late.
            juce::WaitableEvent open { true };
            std::atomic<int> holding { 0 };
        };
        std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    };

    int countWavs (const juce::File& folder)
    {
        // Searches subfolders too, so a pack sorted into folders is counted whole.
        return folder.findChildFiles (juce::File::findFiles, true, "*.wav").size();
    }

    /** A card chip's file as a drag takes it, once its write on the pool has ended. */
    juce::File dragFileOf (SamplesPage::Card& card)
    {
        auto& chip = card.getChip();
        // Asking isReady also starts the write, so no press is needed before this call. The wait
        // has to pump the message loop, and it uses EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE (pumpUntil ([&chip] { return chip.isReady(); }, 60000));
        return chip.fileProvider();
    }

    /** The press on a chip that ends inside the window: the gesture asks whether the file
        is ready, which starts its write. */
    void pressAndRelease (dvk::DragChip& chip)
    {
        // Press and release share one point, so the gesture never moves far enough to become a
        // drag.
        chip.mouseDown (mouseAt (chip, { 10.0f, 10.0f }));
        chip.mouseUp (mouseAt (chip, { 10.0f, 10.0f }));
    }

    class SamplesPageTest : public ::testing::Test
    {
    protected:
        // The processor comes first because the page is built on a reference to it. Its tempo and
        // sample rate are set directly; prepareToPlay is not called.
        void SetUp() override
        {
            processor = std::make_unique<DravikAudioProcessor>();
            processor->spec.bpm = 120;
            processor->sampleRate = rate;
            page = std::make_unique<SamplesPage> (*processor);
            page->setSize (1280, 800);
        }

        // The order matters: the page goes while its processor still exists, then the pool is
        // emptied, with up to a minute for running jobs to stop, and the processor goes last.
        void TearDown() override
        {
            page.reset();
            processor->pool.removeAllJobs (true, 60000);
            processor.reset();
        }

        /** A finished chop, as the job leaves it. */
        void installPack (const dvk::SamplePack& pack)
        {
            {
                // The pack and the version of the audio it was cut from change together under
                // statusLock. The version is read from the current take, so tests that use the
                // slices call installTake before installPack.
                const juce::ScopedLock sl (processor->statusLock);
                processor->samplePack = pack;
                processor->samplePackSources = processor->takeAudio.getSourceVersion();   // cut from this take's audio
            }
            // Raised after the pack is in place, so whoever sees the flag finds the pack already
            // there.
            processor->packReady.store (pack.valid);
        }

        // The pointers belong to the list on show now. Fetch them again after a step that may
        // build a new list, such as another chop.
        std::vector<SamplesPage::Card*> cards() const { return page->getCards(); }

        // Built with the fixture, before SetUp makes the processor, and destroyed after TearDown
        // has removed it.
        TempHome home;
        std::unique_ptr<DravikAudioProcessor> processor;
        std::unique_ptr<SamplesPage> page;
    };
}

TEST_F (SamplesPageTest, StatesFollowTheTakeAndTheChop)
{
    // A missing take or a running chop hides the chop button. The list and the button's text
    // follow the ready flag alone, so the last row still shows a pack although there is no take to
    // chop.
    struct Case { bool take, running, ready; const char* card; bool chopShown; const char* chopText; bool listShown; };
    const Case cases[] = {
        { false, false, false, "Nothing to chop yet", false, "Chop this take", false },
        { true,  true,  false, "Chopping this take",  false, "Chop this take", false },
        { true,  false, true,  "",                    true,  "Chop again",     true },
        { true,  false, false, "Ready when you are",  true,  "Chop this take", false },
        { false, false, true,  "Nothing to chop yet", false, "Chop again",     true },
    };

    page->refresh();
    for (const auto& c : cases)
    {
        // The pack stays in the processor for the later rows. The fourth row therefore shows that
        // lowering packReady is enough to hide the list.
        if (c.ready)
            installPack (makePack());
        processor->hasTake.store (c.take);
        processor->chopRunning.store (c.running);
        processor->packReady.store (c.ready);
        page->refresh();

        SCOPED_TRACE (c.card);
        EXPECT_EQ (page->getEmptyStateTitle(), c.card);
        EXPECT_EQ (page->getTitleText(), c.ready ? "Your pack" : "Loops and one-shots from this take");
        EXPECT_EQ (page->getChopButton().isVisible(), c.chopShown);
        EXPECT_EQ (page->getChopButton().getButtonText(), c.chopText);
        EXPECT_EQ (page->getExportButton().isVisible(), c.listShown);
        EXPECT_EQ (page->getViewport().isVisible(), c.listShown);
    }
    processor->chopRunning.store (false);
}

TEST_F (SamplesPageTest, ChoppingARealTakeEndsInAListOfCards)
{
    std::array<juce::AudioBuffer<float>, 6> stems;
    // Half a second of silence, eight bars of 96000 samples and half a bar of tail: 24000 + 768000
    // + 48000 = 840000 samples, or 17.5 s. The lead-in makes the first downbeat differ from the
    // start of the file.
    const int lead = 24000, bar = 2 * rate, length = lead + 8 * bar + bar / 2;
    using namespace dvk::test::signals;
    stems[0] = drumStem (rockBeat (8, 120.0, (double) lead / rate), (double) length / rate, rate, 2);
    stems[1] = makeBuffer (2, length);
    const int pitches[] = { 36, 36, 43, 41 };
    // One bass note per beat, 24000 samples apart and 22000 long, which leaves a gap before the
    // next onset. The last of the 34 notes starts at 816000 and ends at 838000, inside the buffer.
    for (int k = 0; lead + k * (bar / 4) < length; ++k)
        addHarmonicTone (stems[1].getWritePointer (0), length, lead + k * (bar / 4), bar / 4 - 2000,
                         midiToHz (pitches[k % 4]), rate, 0.4f);
    // The notes were added to channel 0 alone; this gives the other channel the same signal.
    copyToAllChannels (stems[1]);
    for (int s = 2; s < 6; ++s)
        stems[(size_t) s] = makeBuffer (2, length);
    installTake (*processor, std::move (stems));

    page->refresh();
    EXPECT_EQ (page->getChopButton().getButtonText(), "Chop this take");
    ASSERT_TRUE (page->getChopButton().isVisible());

    clickThroughLoop (page->getChopButton());
    ASSERT_TRUE (pumpUntil ([this] { return ! processor->chopRunning.load(); }, 60000));
    page->refresh();

    ASSERT_TRUE (processor->packReady.load());
    EXPECT_EQ (page->getChopButton().getButtonText(), "Chop again");
    EXPECT_TRUE (page->getExportButton().isVisible());
    // The number of slices depends on the analysis, so the cards are compared with the pack the
    // processor holds and not with a fixed count.
    const auto pack = processor->getSamplePack();
    EXPECT_EQ (cards().size(), pack.loops.size() + pack.oneShots.size());
    ASSERT_FALSE (cards().empty());
    EXPECT_EQ (cards()[0]->getWaveform().size(), 64u);

    // A second chop replaces the list when it ends.
    const auto* firstList = page->getPackList();
    clickThroughLoop (page->getChopButton());
    page->refresh();
    // The chop may already have ended by now, so the check does not demand a running one; it rules
    // out a visible button during a run.
    EXPECT_FALSE (page->getChopButton().isVisible() && processor->chopRunning.load());
    ASSERT_TRUE (pumpUntil ([this] { return ! processor->chopRunning.load(); }, 60000));
    page->refresh();
    // The old pointer is compared and never followed, as the list it named may be gone.
    EXPECT_NE (page->getPackList(), firstList);
}

TEST_F (SamplesPageTest, ASilentTakeFallsBackToReadyWhenYouAre)
{
    std::array<juce::AudioBuffer<float>, 6> silent;
    for (auto& b : silent)
        b = dvk::test::signals::makeBuffer (2, 4 * rate);
    installTake (*processor, std::move (silent));
    page->refresh();

    clickThroughLoop (page->getChopButton());
    ASSERT_TRUE (pumpUntil ([this] { return ! processor->chopRunning.load(); }, 60000));
    page->refresh();
    // A chop that finds nothing leaves no pack, so the page returns to the state before the chop,
    // with no message and nothing to export.
    EXPECT_EQ (page->getEmptyStateTitle(), "Ready when you are");
    EXPECT_TRUE (page->getMessage().isEmpty());
    EXPECT_FALSE (page->getExportButton().isVisible());
}

TEST_F (SamplesPageTest, GridLaysOutFourColumnsAt1280AndFollowsTheWidth)
{
    installTake (*processor, toneTake());
    installPack (makePack());
    page->refresh();

    // The buttons are placed from the right: export ends at 1256, which is 24 from the edge, and
    // chop ends 8 before export begins.
    EXPECT_EQ (page->getChopButton().getBounds(), juce::Rectangle<int> (976, 28, 152, 34));
    EXPECT_EQ (page->getExportButton().getBounds(), juce::Rectangle<int> (1136, 28, 120, 34));
    EXPECT_EQ (page->getViewport().getBounds(), juce::Rectangle<int> (24, 74, 1232, 710));

    auto all = cards();
    ASSERT_EQ (all.size(), 28u);
    // Columns are 252 apart, a 236 card plus a gap of 16. A fifth would end at 1268, beyond the
    // list's width of 1220.
    const int xs[] = { 24, 276, 528, 780 };
    // Eighteen loops fill four rows and half of a fifth. The one-shots start on a row of their own
    // below the heading, not in the two free places.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (all[(size_t) i]->getBounds(), juce::Rectangle<int> (xs[i % 4], 60 + (i / 4) * 136, 236, 120)) << i;

    // The one-shots heading sits at 60 + 5 x 136 + 8 = 748; its cards 36 below.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (all[(size_t) (18 + i)]->getBounds(), juce::Rectangle<int> (xs[i % 4], 784 + (i / 4) * 136, 236, 120)) << i;
    EXPECT_EQ (page->getPackList()->getBounds(), juce::Rectangle<int> (0, 0, 1220, 784 + 3 * 136 + 24));

    // A narrower window brings two columns.
    page->setSize (800, 700);
    all = cards();
    ASSERT_EQ (all.size(), 28u);
    EXPECT_EQ (all[1]->getBounds().getPosition(), juce::Point<int> (276, 60));
    EXPECT_EQ (all[2]->getBounds().getPosition(), juce::Point<int> (24, 196));
    EXPECT_EQ (page->getPackList()->getWidth(), 740);
}

TEST_F (SamplesPageTest, CardsNameTheirSlices)
{
    installTake (*processor, toneTake());
    auto pack = makePack();
    // Loop 10 becomes the second loop of stem 3 with eight bars instead of four, so its title
    // differs from the other second loops.
    pack.loops[10].stem = 3;
    pack.loops[10].bars = 8;
    pack.loops[10].barNumber = 5;
    installPack (pack);
    page->refresh();

    const auto all = cards();
    ASSERT_EQ (all.size(), 28u);
    EXPECT_EQ (all[10]->getTitle(), "Guitar  8 bars");
    EXPECT_EQ (all[10]->getSubtitle(), "BAR 5  " + dot + "  120 BPM");
    EXPECT_EQ (all[10]->getColour().getARGB(), 0xff12b981u);

    const auto* kick = all[18];
    EXPECT_EQ (kick->getTitle(), "Kick");
    // 4800 samples at 48000 per second are 100 ms.
    EXPECT_EQ (kick->getSubtitle(), "100 MS  " + dot + "  ONE-SHOT");
    const juce::Colour kickColour (dvk::pack::getDrumClassInfo (0).colour);
    // A one-shot's accent is its class colour with the saturation cut to 85 percent. Hue and
    // brightness stay, and the tolerance covers the rounding of 8-bit colour channels.
    EXPECT_NEAR (kick->getColour().getSaturation(), kickColour.getSaturation() * 0.85f, 0.01f);
    EXPECT_NEAR (kick->getColour().getHue(), kickColour.getHue(), 0.01f);
    EXPECT_NEAR (kick->getColour().getBrightness(), kickColour.getBrightness(), 0.01f);
    EXPECT_EQ (all[20]->getTitle(), "Snare");
    EXPECT_EQ (all[21]->getTitle(), "Closed Hat");

    // The card's controls.
    auto* card = all[0];
    EXPECT_EQ (card->getAuditionButton().getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb6")));
    EXPECT_EQ (card->getAuditionButton().getTooltip(), "Audition this sample");
    EXPECT_EQ (card->getAuditionButton().getBounds(), juce::Rectangle<int> (16, 84, 46, 26));
    EXPECT_EQ (card->getChip().getBounds(), juce::Rectangle<int> (70, 84, 64, 26));
    EXPECT_EQ (card->getChip().label, "WAV");
    EXPECT_EQ (card->getChip().getTooltip(), "Drag into your DAW or sampler");
}

TEST_F (SamplesPageTest, DragFilesNumberOneShotsPerClass)
{
    installTake (*processor, toneTake());
    auto pack = makePack();
    pack.loops[10].stem = 3;
    pack.loops[10].bars = 8;
    pack.loops[10].barNumber = 5;
    installPack (pack);
    page->refresh();

    const auto all = cards();
    const auto fileOf = [&all] (size_t i) { return dragFileOf (*all[i]); };

    const auto loop = fileOf (10);
    EXPECT_TRUE (loop.existsAsFile());
    // The name carries stem, bar count, two-digit bar number and tempo. The check stops at the
    // prefix and leaves the rest of the name open.
    EXPECT_TRUE (loop.getFileName().startsWith ("ZOLVA-Guitar-Loop-8bar-05-120bpm")) << loop.getFileName();

    struct Case { size_t card; const char* name; };
    // The number counts within the class and not over the pack: card 22 is the fifth one-shot but
    // the second closed hat, hence 02.
    for (auto c : { Case { 18, "ZOLVA-Kick-01-" }, Case { 19, "ZOLVA-Kick-02-" }, Case { 20, "ZOLVA-Snare-01-" },
                    Case { 21, "ZOLVA-Closed-Hat-01-" }, Case { 22, "ZOLVA-Closed-Hat-02-" } })
    {
        const auto f = fileOf (c.card);
        EXPECT_TRUE (f.existsAsFile());
        EXPECT_TRUE (f.getFileName().startsWith (c.name)) << f.getFileName();
    }
}

TEST_F (SamplesPageTest, ACardChipWritesItsSliceOnThePoolAndNeverOffersOneOfReplacedAudio)
{
    installTake (*processor, toneTake());
    installPack (makePack());
    page->refresh();
    auto& card = *cards()[1];   // Drums, 9600 samples from 12000
    auto& chip = card.getChip();
    const auto dragOut = dvk::platform::getDragOutFolder();

    {
        // The press starts the write on the pool; the window goes on while it waits.
        PoolHold hold (processor->pool);
        ASSERT_TRUE (hold.holding);
        pressAndRelease (chip);
        // Gives the message thread time to write the file if it were going to, so the empty folder
        // below means something.
        dvk::test::pumpFor (100);
        EXPECT_FALSE (chip.isReady());
        EXPECT_EQ (chip.fileProvider(), juce::File());
        EXPECT_EQ (countWavs (dragOut), 0) << "nothing is written on the message thread";
    }

    const auto file = dragFileOf (card);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.getFileName().startsWith ("ZOLVA-Drums-Loop-4bar-")) << file.getFileName();
    // toneTake yields the same samples on each call, so a fresh copy serves as the reference for
    // what was installed.
    const auto source = toneTake()[0];
    const auto audio = dvk::test::readAudioFile (file);
    ASSERT_EQ (audio.getNumSamples(), 9600);
    EXPECT_EQ (audio.getSample (0, 0), 0.0f) << "faded in";
    // Sample 4800 is the middle of the slice, far from the fades at its ends, so it must equal the
    // stem at 12000 + 4800.
    EXPECT_NEAR (audio.getSample (0, 4800), source.getSample (0, 12000 + 4800), 1.0e-5f);

    // Written for a press, then the stem's audio replaced: that file is not offered and
    // goes, and the next one holds the new audio.
    pressAndRelease (chip);
    // The file is complete for the old audio before the take is replaced; otherwise the empty
    // result below could just mean that the write had not ended.
    ASSERT_TRUE (pumpUntil ([&chip] { return chip.isReady(); }, 60000));
    auto quieter = toneTake();
    for (auto& stem : quieter)
        stem.applyGain (0.5f);
    // The pack is not installed again, so the slice keeps its place and the next file is cut from
    // the new audio at the same position, at half the level.
    installTake (*processor, quieter);
    EXPECT_EQ (chip.fileProvider(), juce::File());
    EXPECT_EQ (countWavs (dragOut), 1);   // the first drag's file, which the drop target may still read

    const auto fresh = dvk::test::readAudioFile (dragFileOf (card));
    ASSERT_EQ (fresh.getNumSamples(), 9600);
    EXPECT_NEAR (fresh.getSample (0, 4800), 0.5f * source.getSample (0, 12000 + 4800), 1.0e-5f);
}

TEST_F (SamplesPageTest, AuditionPlaysOnlyThePartInsideTheStem)
{
    installTake (*processor, toneTake (10000));
    auto pack = makePack();
    pack.loops[0].start = 8000;
    // The slice would end at 13000 in a stem of 10000 samples, so 10000 - 8000 = 2000 are left to
    // play.
    pack.loops[0].length = 5000;   // 3000 samples past the end
    installPack (pack);
    page->refresh();

    auto* card = cards()[0];
    clickThroughLoop (card->getAuditionButton());
    EXPECT_EQ (processor->previewPosition.load(), 0);
    {
        // The buffer is read under its lock. The scope ends before the second press, because a
        // JUCE SpinLock is not re-entrant.
        const juce::SpinLock::ScopedLockType sl (processor->previewLock);
        EXPECT_EQ (processor->previewBuffer.getNumSamples(), 2000);
        EXPECT_EQ (processor->previewBuffer.getSample (0, 0), 0.0f) << "faded in";
    }

    // A second press restarts it.
    processor->previewPosition.store (700);
    card->audition();
    EXPECT_EQ (processor->previewPosition.load(), 0);
}

TEST_F (SamplesPageTest, ExportWritesThePackAndShowsTheResultFor240Ticks)
{
    TempFolder target;
    const auto samples = target.getChildFile ("Samples");
    ASSERT_TRUE (samples.createDirectory());

    // Pumps the message loop while it waits, because the pool writes the pack and the page shows
    // the result on the message thread.
    const auto exportAndWait = [this, &samples] {
        page->exportPackTo (samples);
        return pumpUntil ([this] { return ! page->isWritingPack(); }, 60000);
    };

    // Without a pack nothing is written.
    installTake (*processor, toneTake());
    page->refresh();
    // The take is there but no pack was installed, so the export still ends with a message.
    ASSERT_TRUE (exportAndWait());
    EXPECT_EQ (page->getMessage(), "Nothing was written.");

    installPack (makePack());
    page->refresh();
    ASSERT_TRUE (exportAndWait());
    EXPECT_EQ (page->getMessage(), "Wrote 28 files to Samples");
    EXPECT_EQ (countWavs (samples), 28);

    // Each refresh counts as one tick: the message survives 239 of them and the next one clears
    // it.
    for (int i = 0; i < 239; ++i)
        page->refresh();
    EXPECT_EQ (page->getMessage(), "Wrote 28 files to Samples");
    page->refresh();
    EXPECT_TRUE (page->getMessage().isEmpty());

    // A folder that does not exist (a cancelled chooser) writes and shows nothing.
    page->exportPackTo (target.getChildFile ("missing"));
    page->exportPackTo ({});
    EXPECT_FALSE (page->isWritingPack());
    EXPECT_TRUE (page->getMessage().isEmpty());
}

TEST_F (SamplesPageTest, ThePackIsWrittenOnThePoolOneExportAtATimeWhileTheWindowRuns)
{
    TempFolder target;
    const auto samples = target.getChildFile ("Samples");
    ASSERT_TRUE (samples.createDirectory());
    installTake (*processor, toneTake());
    installPack (makePack());
    page->refresh();

    {
        // The pool is busy: the export waits for a thread, and the window goes on meanwhile.
        PoolHold hold (processor->pool);
        ASSERT_TRUE (hold.holding);
        // Counted after the pool is held, so the holding jobs are included and one more job can
        // only be the export.
        const int jobs = processor->pool.getNumJobs();

        page->exportPackTo (samples);
        EXPECT_TRUE (page->isWritingPack());
        EXPECT_FALSE (page->getExportButton().isEnabled());
        EXPECT_EQ (processor->pool.getNumJobs(), jobs + 1);

        dvk::test::pumpFor (100);
        page->refresh();
        EXPECT_EQ (countWavs (samples), 0) << "nothing is written on the message thread";
        EXPECT_TRUE (page->getMessage().isEmpty());

        // A second export while the first waits starts no second job.
        page->exportPackTo (samples);
        EXPECT_EQ (processor->pool.getNumJobs(), jobs + 1);
        EXPECT_TRUE (page->isWritingPack());

        // A change of the page's state keeps the button waiting.
        page->updateChopButton();
        // The pack is still ready, so a state update that looked at the pack alone would enable
        // the button in the middle of a write.
        EXPECT_FALSE (page->getExportButton().isEnabled());
    }

    ASSERT_TRUE (pumpUntil ([this] { return ! page->isWritingPack(); }, 60000));
    EXPECT_EQ (page->getMessage(), "Wrote 28 files to Samples");
    EXPECT_TRUE (page->getExportButton().isEnabled());
    EXPECT_EQ (countWavs (samples), 28);
}

TEST_F (SamplesPageTest, APageDestroyedWhileItWritesLeavesTheWholePackAndNoDragFile)
{
    TempFolder target;
    installTake (*processor, toneTake());
    installPack (makePack());
    page->refresh();

    {
        PoolHold hold (processor->pool);
        ASSERT_TRUE (hold.holding);
        page->exportPackTo (target.getFolder());
        // One loop and one one-shot, so both kinds of card have a file pending when the page goes.
        pressAndRelease (cards()[0]->getChip());
        pressAndRelease (cards()[20]->getChip());
        page.reset();
    }

    // The jobs end for a page that is gone: the pack is there, whole, and the cards'
    // files, never dragged, are removed.
    ASSERT_TRUE (dvk::test::waitUntil ([this] { return processor->pool.getNumJobs() == 0; }, 60000));
    // Lets callbacks still waiting on the message loop run before the files are counted.
    dvk::test::pumpFor (50);
    EXPECT_EQ (countWavs (target.getFolder()), 28);
    EXPECT_EQ (countWavs (dvk::platform::getDragOutFolder()), 0);
}

TEST_F (SamplesPageTest, PaintingDrawsTheCardsWithTheirAccent)
{
    // The list is 1216 high; with 74 above and 16 below it needs 1306, so at 1400 nothing is
    // scrolled out of view.
    page->setSize (1280, 1400);   // tall enough to show every card
    installTake (*processor, toneTake());
    installPack (makePack());
    page->refresh();

    const auto image = renderComponent (*page);
    // The tick of the first card: viewport (24, 74) + card (24, 60) + tick (16..19, 12..24).
    EXPECT_LE (colourDistance (image.getPixelAt (24 + 24 + 17, 74 + 60 + 18), juce::Colour (0xff12b981)), 3);

    // The first kick card's tick carries the class colour.
    const auto* kick = cards()[18];
    // Maps the card's bounds through the viewport to page coordinates, so the check needs no
    // layout numbers beyond the tick's own offset.
    const auto kickArea = page->getLocalArea (kick, kick->getLocalBounds());
    EXPECT_LE (colourDistance (image.getPixelAt (kickArea.getX() + 17, kickArea.getY() + 18), kick->getColour()), 3);
}
