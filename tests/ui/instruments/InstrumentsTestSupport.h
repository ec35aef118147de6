#pragma once

// Shared set-up of the Instruments page tests: a processor in a temporary home whose
// instrument library holds real WAV presets, and headless rendering helpers.
#include "support/ImageChecks.h"
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "ui/instruments/InstrumentsPage.h"
#include "ui/instruments/ProKeyboard.h"
#include "ui/instruments/SpectrumAnalyser.h"
#include "ui/shell/theme/Theme.h"
#include "support/AudioFiles.h"
#include "support/Signals.h"
#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <memory>

namespace dvk::test
{
    /** A short sine written as a 24-bit mono WAV (the parent folder is made). */
    inline void writeSinePreset (const juce::File& file, double frequency = 440.0, double seconds = 0.5)
    {
        constexpr double rate = 48000.0;
        ASSERT_TRUE (writeAudioFile (file, signals::sine (frequency, (int) (seconds * rate), rate), rate)) << file.getFullPathName();
    }

    inline bool anyPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
    {
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                    return true;
        return false;
    }

    /** The page on a processor of its own, in a home of its own; presets can be written
        into the library before the processor is made. */
    class InstrumentsPageTest : public ::testing::Test
    {
    protected:
        /** Instruments/<category>/<file> in the app-data folder of the test's home. */
        juce::File writePreset (const juce::String& category, const juce::String& fileName, double frequency = 440.0)
        {
            const auto file = home.getAppData().getChildFile ("Instruments").getChildFile (category).getChildFile (fileName);
            writeSinePreset (file, frequency);
            return file;
        }

        void writeStandardLibrary()
        {
            writePreset ("Keys", "Grand Piano.wav");
            writePreset ("Keys", "Soft Keys.wav");
            writePreset ("Pads", "Warm Air.wav");
            writePreset ("Bells", "Glass Bell.wav");
        }

        void makePage (int width = 1232, int height = 700)
        {
            if (processor == nullptr)
                processor = std::make_unique<DravikAudioProcessor>();
            page = std::make_unique<InstrumentsPage> (*processor);
            page->setLookAndFeel (&theme);
            page->setSize (width, height);
        }

        void TearDown() override
        {
            if (page != nullptr)
                page->setLookAndFeel (nullptr);
            page.reset();
            if (processor != nullptr)
                processor->pool.removeAllJobs (true, 10000);
            processor.reset();
        }

        /** Waits for background preset loads to finish. */
        bool waitForLayerLoad (int layer, const juce::String& presetName)
        {
            return pumpUntil ([&] { return processor->layers[(size_t) layer].getPresetName() == presetName; }, 10000);
        }

        TempHome home;
        Theme theme;
        std::unique_ptr<DravikAudioProcessor> processor;
        std::unique_ptr<InstrumentsPage> page;
    };
}
