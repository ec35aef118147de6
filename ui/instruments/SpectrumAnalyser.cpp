#include "ui/instruments/SpectrumAnalyser.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <cmath>

namespace dvk
{
    namespace
    {
        constexpr float minFrequency = 20.0f, maxFrequency = 20000.0f;
        constexpr float fallFactor = 0.82f;
        constexpr float activeThreshold = 0.002f;
        constexpr int quietRepaints = 4;
    }

    SpectrumAnalyser::SpectrumAnalyser (SampleSource source)
        : sampleSource (std::move (source))
    {
        juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                                  juce::dsp::WindowingFunction<float>::hann, true);
        levels.fill (0.0f);
        startTimer (33);
    }

    SpectrumAnalyser::~SpectrumAnalyser()
    {
        stopTimer();
    }

    float SpectrumAnalyser::magnitudeToLevel (float magnitude)
    {
        const float decibels = magnitude > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (magnitude)) : -100.0f;
        return juce::jlimit (0.0f, 1.0f, (decibels + 90.0f) / 90.0f);
    }

    float SpectrumAnalyser::frequencyToX (float frequency, float plotWidth)
    {
        const float lo = std::log10 (minFrequency), hi = std::log10 (maxFrequency);
        const float proportion = (std::log10 (juce::jmax (frequency, minFrequency)) - lo) / (hi - lo);
        return plotWidth * juce::jlimit (0.0f, 1.0f, proportion) + 8.0f;
    }

    void SpectrumAnalyser::timerCallback()
    {
        // Both buffers live on the stack: a tick allocates nothing.
        float samples[fftSize] = {};

        if (! sampleSource)
            return;

        // Only while the page it is on shows: a hidden page has nothing to draw.
        for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return;

        const int pulled = sampleSource (samples, fftSize);
        if (pulled <= 0)
            return;

        // Silence over a spectrum that has settled below the drawing threshold changes
        // nothing that shows.
        if (quietTicks == 0 && settled
            && juce::FloatVectorOperations::findMaximum (samples, pulled) == 0.0f
            && juce::FloatVectorOperations::findMinimum (samples, pulled) == 0.0f)
            return;

        float transform[fftSize * 2] = {};
        std::copy (samples, samples + fftSize, transform);

        for (int i = 0; i < fftSize; ++i)
            transform[i] *= window[(size_t) i];

        fft.performFrequencyOnlyForwardTransform (transform);

        bool active = false;

        for (int i = 0; i < numBins; ++i)
        {
            float level = magnitudeToLevel (transform[i] / (float) numBins);
            const float previous = levels[(size_t) i];

            // Rises are taken at once; falls decay smoothly.
            if (! (level > previous))
                level = fallFactor * previous + (1.0f - fallFactor) * level;

            levels[(size_t) i] = level;
            active = active || level > activeThreshold;
        }

        settled = ! active;

        if (active)
        {
            quietTicks = quietRepaints;
            ++repaintRequests;
            repaint();
        }
        else if (quietTicks > 0)
        {
            --quietTicks;
            ++repaintRequests;
            repaint();
        }
    }

    void SpectrumAnalyser::paint (juce::Graphics& g)
    {
        theme::drawPanel (g, getLocalBounds().toFloat(), 8.0f);

        const float pw = (float) juce::jmax (0, getWidth() - 16);
        const float ph = (float) juce::jmax (0, getHeight() - 14);
        const float left = 8.0f, top = 7.0f, bottom = ph + 7.0f;

        g.setFont (theme::monoLabelFont (7.5f));

        struct GridLine { float frequency; const char* label; };
        static const GridLine gridLines[] { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };

        for (const auto& line : gridLines)
        {
            const float x = frequencyToX (line.frequency, pw);

            if (bottom > top)
            {
                g.setColour (juce::Colour (0xff232e35));
                g.fillRect ((float) (int) x, top, 1.0f, bottom - top);
            }

            g.setColour (juce::Colour (0xff5c6d66));
            g.drawText (line.label, juce::Rectangle<float> (x + 3.0f, bottom - 11.0f, 30.0f, 10.0f),
                        juce::Justification::centredLeft, false);
        }

        const int columns = (int) pw;

        if (columns <= 0)
            return;

        const double binWidth = sampleRate / (double) fftSize;
        juce::Path curve;

        for (int j = 0; j < columns; ++j)
        {
            const double frequency = std::pow (10.0, 3.0 * j / juce::jmax ((double) pw, 1.0) + std::log10 (20.0));
            const double binPosition = binWidth > 0.0 ? frequency / binWidth : 0.0;
            const int bin = juce::jlimit (0, numBins - 1, (int) juce::jlimit (0.0, (double) numBins, binPosition));
            const float y = bottom - ph * levels[(size_t) bin];

            if (j == 0)
                curve.startNewSubPath ((float) j + left, y);
            else
                curve.lineTo ((float) j + left, y);
        }

        juce::Path fill (curve);
        fill.lineTo (pw + left, bottom);
        fill.lineTo (left, bottom);
        fill.closeSubPath();

        g.setColour (juce::Colour (0x2912b981));
        g.fillPath (fill);

        g.setColour (juce::Colour (0xff12b981));
        g.strokePath (curve, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}
