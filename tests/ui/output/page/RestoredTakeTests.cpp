// The Output page of a take that comes back when the program opens again: a real take is
// made and saved in a temporary home, a second processor restores it from the first one's
// saved state, and both pages must show the same.
#include <gtest/gtest.h>

#include "processor/generation/GenerationSupport.h"
#include "support/GlyphRecorder.h"
#include "ui/output/page/OutputPage.h"
#include "ui/output/strip/StemStrip.h"

#include <memory>

using namespace dvk::test::generation;

namespace
{
    constexpr int takeSamples = 30000;

    struct Window
    {
        explicit Window (DravikAudioProcessor& p) : page (std::make_unique<dvk::OutputPage> (p))
        {
            page->setSize (1280, 760);
            page->refresh();
            for (auto* strip : page->stemStrips)
                strip->refreshControls();
        }

        juce::String analysisText() const
        {
            return dvk::test::recordText (page->getWidth(), page->getHeight(),
                                          [this] (juce::Graphics& g) { page->paintAnalysis (g); });
        }

        juce::String stripText (int stem) const
        {
            auto& strip = *page->stemStrips[stem];
            return dvk::test::recordText (strip.getWidth(), strip.getHeight(), [&strip] (juce::Graphics& g) { strip.paint (g); });
        }

        std::unique_ptr<dvk::OutputPage> page;
    };

    bool waitForRestore (DravikAudioProcessor& p)
    {
        const auto end = juce::Time::getMillisecondCounter() + 30000;
        while (! p.hasTake.load() || p.restoringTake.load())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return p.takeJobs.waitUntilIdle (30000);
    }
}

TEST (RestoredTake, ShowsItsSilentStemsDimmedAndTheSameAnalysisAsBefore)
{
    dvk::test::TempHome home;

    // A take as a compose delivers it: the backend reported swing and energy; stem 2 came
    // back silent and stem 4 as a whisper below the content threshold.
    DravikAudioProcessor first;
    first.prepareToPlay (48000.0, 512);
    first.editSpec()->bpm = 97;
    beginJob (first);
    auto instrumental = sine (220.0, takeSamples, 48000.0, 2, 0.3f);
    first.handleInstrumentalReady (instrumental, { 63, 82 });
    auto stems = sixStems (takeSamples);
    stems[2].clear();
    stems[4].applyGain (0.001f);
    first.handleGenerationComplete (stems);
    ASSERT_TRUE (first.takeJobs.waitUntilIdle (30000));

    // Build-page edits after the take do not change what its card says.
    {
        auto edit = first.editSpec();
        edit->bpm = 140;
        edit->root = 2;
        edit->mood.fill (false);
        edit->mood[3] = true;
        edit->instOn.fill (true);
    }

    Window before (first);
    const auto analysisBefore = before.analysisText();
    ASSERT_TRUE (dvk::test::drewWhole (analysisBefore, "82%"));

    juce::MemoryBlock state;
    first.getStateInformation (state);

    // The program opens again with the saved state.
    DravikAudioProcessor second;
    second.prepareToPlay (48000.0, 512);
    second.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (waitForRestore (second));
    ASSERT_EQ (second.getStatusText(), "Your last take is back.");

    Window after (second);
    EXPECT_EQ (after.analysisText(), analysisBefore);
    EXPECT_EQ (second.getProducerAnalysis(), first.getProducerAnalysis());

    for (int stem = 0; stem < 6; ++stem)
    {
        SCOPED_TRACE (stem);
        const bool silent = stem == 2 || stem == 4;
        auto& strip = *after.page->stemStrips[stem];
        EXPECT_EQ (strip.isDimmed(), silent);
        EXPECT_NEAR (strip.getAlpha(), silent ? 0.5f : 1.0f, 0.01f);
        EXPECT_EQ (after.stripText (stem).contains ("NOCONTENT"), silent) << after.stripText (stem);
        EXPECT_EQ (after.stripText (stem), before.stripText (stem));
    }
}
