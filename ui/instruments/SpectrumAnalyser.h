#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace dvk
{
    /** The live spectrum of the plug-in's output: a filled accent curve from 20 Hz to
        20 kHz on a logarithmic axis with grid lines at 100 Hz, 1 kHz and 10 kHz. The window's
        poll ticks it while its page shows: each tick pulls the newest samples through the
        source and repaints only while there is something to show. Message thread only. */
    class SpectrumAnalyser : public juce::Component
    {
    public:
        static constexpr int fftOrder = 11;
        static constexpr int fftSize = 1 << fftOrder;       // 2048
        static constexpr int numBins = fftSize / 2;         // 1024

        /** Fills the destination with up to count of the newest samples, oldest first, and
            returns how many; 0 or less means nothing. */
        using SampleSource = std::function<int (float*, int)>;

        explicit SpectrumAnalyser (SampleSource source);
        ~SpectrumAnalyser() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** One tick: pull, transform, smooth and repaint when needed; nothing while its page
            is hidden, or while silence meets a settled spectrum. */
        void tick();

        /** x of a frequency in a plot pw pixels wide that starts at x = 8. */
        static float frequencyToX (float frequency, float plotWidth);

        /** The level of a bin magnitude already scaled to 0..1 for full scale (0 dB = 1,
            -90 dB and below = 0). */
        static float magnitudeToLevel (float magnitude);

        const std::array<float, numBins>& getLevels() const noexcept    { return levels; }

        /** Ticks since construction that asked for a repaint (for the page's tests). */
        int getRepaintRequests() const noexcept                         { return repaintRequests; }

        SampleSource sampleSource;
        double sampleRate = 44100.0;
        int quietTicks = 0;

        /** The opaque part over the plot that the curve moves in: it keeps the panel, grid
            and labels under it as an image and repaints only from the curve's highest point
            down, so the page under the rounded panel is left alone while the curve moves. */
        juce::Component& getPlot() const noexcept;

    private:
        class Plot;

        void paintStill (juce::Graphics&) const;
        void paintCurve (juce::Graphics&) const;
        void repaintCurve();

        /** The curve's height in each column of the plot, from the levels. */
        const std::vector<float>& getCurve() const;

        /** The highest point of the curve (the smallest y), or the plot's bottom. */
        float getCurveTop() const;

        juce::dsp::FFT fft { fftOrder };
        std::array<float, fftSize> window {};
        std::array<float, numBins> levels {};
        int repaintRequests = 0;
        bool settled = true;         // no level above the drawing threshold

        std::unique_ptr<Plot> plot;
        float curveTopShown = 0.0f;

        // The curve, made again when the levels, the width or the rate changed.
        mutable std::vector<float> curve;
        mutable std::vector<int> columnBins;
        mutable double curveRate = 0.0;
        mutable bool curveStale = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyser)
    };
}
