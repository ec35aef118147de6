/*
 * Turns audio samples into a smoothed frequency curve and draws it over a cached background. A
 * tick windows and transforms the newest samples, moves the stored levels towards the result,
 * marks the curve stale and asks for a repaint from the curve's top down. getCurve makes the
 * column heights lazily, only when they are stale or the width or rate differs, and both the
 * repaint maths and the painting read that one result. All drawing uses the analyser's own
 * coordinates, so the child plot shifts its origin before calling back into its owner.
 */
#include "ui/instruments/SpectrumAnalyser.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <algorithm>
#include <cmath>

namespace dvk
{
    namespace
    {
        constexpr float minFrequency = 20.0f, maxFrequency = 20000.0f;
        // The share of the old level that a falling bin keeps. From a level of 1.0, silence leaves
        // 0.82 after one tick, about 0.67 after two, and less than activeThreshold on the 32nd.
        constexpr float fallFactor = 0.82f;
        constexpr float activeThreshold = 0.002f;
        constexpr int quietRepaints = 4;
    }

    class SpectrumAnalyser::Plot : public juce::Component
    {
    public:
        explicit Plot (const SpectrumAnalyser& a) : owner (a)
        {
            // Being opaque, the plot spares JUCE from painting the parent beneath it, so paint has
            // to cover every pixel; the still image does that.
            setOpaque (true);
            setInterceptsMouseClicks (false, false);
        }

        void paint (juce::Graphics& g) override
        {
            const auto origin = getPosition();
            // The image is made in physical pixels so that its text stays sharp: at a scale of 2,
            // a plot 300 px wide gets an image of 600. Scales below 1 count as 1.
            const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
            const int w = juce::roundToInt ((float) getWidth() * scale);
            const int h = juce::roundToInt ((float) getHeight() * scale);

            if (w <= 0 || h <= 0)
                return;

            // The panel, grid and labels under the curve change only with the size.
            if (still.getWidth() != w || still.getHeight() != h || stillScale != scale)
            {
                still = juce::Image (juce::Image::RGB, w, h, true);
                stillScale = scale;
                juce::Graphics sg (still);
                sg.addTransform (juce::AffineTransform::scale (scale));
                // With the plot at (7, 6) in its owner, the owner's point (7, 6) lands on the
                // image's (0, 0).
                sg.setOrigin (-origin);
                owner.paintStill (sg);
            }

            if (scale == 1.0f)
                g.drawImageAt (still, 0, 0);
            else
                g.drawImageTransformed (still, juce::AffineTransform::scale (1.0f / scale));

            g.setOrigin (-origin);
            owner.paintCurve (g);
        }

    private:
        const SpectrumAnalyser& owner;
        juce::Image still;
        float stillScale = 1.0f;
    };

    //==============================================================================
    SpectrumAnalyser::SpectrumAnalyser (SampleSource source)
        : sampleSource (std::move (source))
    {
        // The last argument normalises the Hann window to a mean gain of 1, which the division by
        // numBins in tick relies on.
        juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                                  juce::dsp::WindowingFunction<float>::hann, true);
        levels.fill (0.0f);

        plot = std::make_unique<Plot> (*this);
        addAndMakeVisible (*plot);
    }

    // Defined here, where Plot is a complete type, because the unique_ptr has to be able to delete
    // it.
    SpectrumAnalyser::~SpectrumAnalyser() = default;

    float SpectrumAnalyser::magnitudeToLevel (float magnitude)
    {
        // Zero, negative and NaN magnitudes fail the test and count as -100 dB, so log10 only sees
        // positive input. A magnitude of 0.1 is -20 dB and gives 70 / 90, about 0.78.
        const float decibels = magnitude > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (magnitude)) : -100.0f;
        return juce::jlimit (0.0f, 1.0f, (decibels + 90.0f) / 90.0f);
    }

    float SpectrumAnalyser::frequencyToX (float frequency, float plotWidth)
    {
        const float lo = std::log10 (minFrequency), hi = std::log10 (maxFrequency);
        // The axis spans three decades. In a plot 300 px wide, 100 Hz lies 0.233 of the way along,
        // at x = 77.9 with the 8 px offset.
        const float proportion = (std::log10 (juce::jmax (frequency, minFrequency)) - lo) / (hi - lo);
        return plotWidth * juce::jlimit (0.0f, 1.0f, proportion) + 8.0f;
    }

    void SpectrumAnalyser::tick()
    {
        // Both buffers live on the stack: a tick allocates nothing.
        float samples[fftSize] = {};

        if (! sampleSource)
            return;

        // Only while the page it is on shows: a hidden page has nothing to draw.
        for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return;

        // A short pull leaves the rest of the zeroed buffer as silence, so the transform still
        // gets a full block.
        const int pulled = sampleSource (samples, fftSize);
        if (pulled <= 0)
            return;

        // Silence over a spectrum that has settled below the drawing threshold changes
        // nothing that shows.
        if (quietTicks == 0 && settled
            && juce::FloatVectorOperations::findMaximum (samples, pulled) == 0.0f
            && juce::FloatVectorOperations::findMinimum (samples, pulled) == 0.0f)
            return;

        // The frequency-only transform works in place and needs room for twice fftSize floats,
        // though only the first half holds input.
        float transform[fftSize * 2] = {};
        std::copy (samples, samples + fftSize, transform);

        for (int i = 0; i < fftSize; ++i)
            transform[i] *= window[(size_t) i];

        fft.performFrequencyOnlyForwardTransform (transform);

        bool active = false;

        for (int i = 0; i < numBins; ++i)
        {
            // A full-scale sine centred on a bin comes out of the windowed transform at about
            // 1024, so dividing by numBins gives 1.0, or 0 dB.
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
            // Refilled on every active tick, this counts down once the spectrum settles, so the
            // last faint levels are still drawn. The silence test above waits for it to reach 0.
            quietTicks = quietRepaints;
            curveStale = true;
            repaintCurve();
        }
        else if (quietTicks > 0)
        {
            --quietTicks;
            curveStale = true;
            repaintCurve();
        }
    }

    //==============================================================================
    juce::Component& SpectrumAnalyser::getPlot() const noexcept
    {
        return *plot;
    }

    void SpectrumAnalyser::resized()
    {
        // The plot's curve (stroke included), grid and labels lie 7 px in from the sides
        // and 6 px in from the top and bottom, where the rounded panel is flat and opaque.
        plot->setBounds (getLocalBounds().reduced (7, 6));
        // A change of height alone leaves the column count as it was, so getCurve would keep the
        // old heights without this. It has to come before getCurveTop, which reads the curve.
        curveStale = true;
        curveTopShown = getCurveTop();
    }

    void SpectrumAnalyser::paint (juce::Graphics& g)
    {
        paintStill (g);
    }

    void SpectrumAnalyser::paintStill (juce::Graphics& g) const
    {
        theme::drawPanel (g, getLocalBounds().toFloat(), 8.0f);

        const float pw = (float) juce::jmax (0, getWidth() - 16);
        const float ph = (float) juce::jmax (0, getHeight() - 14);
        const float top = 7.0f, bottom = ph + 7.0f;

        g.setFont (theme::monoLabelFont (7.5f));

        struct GridLine { float frequency; const char* label; };
        static const GridLine gridLines[] { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };

        for (const auto& line : gridLines)
        {
            const float x = frequencyToX (line.frequency, pw);

            if (bottom > top)
            {
                g.setColour (juce::Colour (0xff232e35));
                // Cutting x to a whole number keeps the line in one pixel column at a scale of 1:
                // 77.9 becomes 77.
                g.fillRect ((float) (int) x, top, 1.0f, bottom - top);
            }

            g.setColour (juce::Colour (0xff5c6d66));
            g.drawText (line.label, juce::Rectangle<float> (x + 3.0f, bottom - 11.0f, 30.0f, 10.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    const std::vector<float>& SpectrumAnalyser::getCurve() const
    {
        const int columns = juce::jmax (0, getWidth() - 16);

        if ((int) columnBins.size() != columns || curveRate != sampleRate)
        {
            // The bin each column shows depends only on the width and the rate.
            const double pw = (double) columns;
            const double binWidth = sampleRate / (double) fftSize;
            columnBins.resize ((size_t) columns);

            for (int j = 0; j < columns; ++j)
            {
                // The inverse of frequencyToX without its 8 px offset. With 300 columns at 44100
                // Hz, column 100 is 200 Hz; at 21.53 Hz per bin that is position 9.29, so bin 9.
                const double frequency = std::pow (10.0, 3.0 * j / juce::jmax (pw, 1.0) + std::log10 (20.0));
                const double binPosition = binWidth > 0.0 ? frequency / binWidth : 0.0;
                // Limited as a double first, so the cast to int stays in range; the outer limit
                // then turns a position of numBins into the last bin.
                columnBins[(size_t) j] = juce::jlimit (0, numBins - 1, (int) juce::jlimit (0.0, (double) numBins, binPosition));
            }

            curveRate = sampleRate;
            curveStale = true;
        }

        if (curveStale)
        {
            const float ph = (float) juce::jmax (0, getHeight() - 14);
            const float bottom = ph + 7.0f;
            curve.resize ((size_t) columns);

            // Level 0 lies on the bottom edge and level 1 at y = 7. For a component 114 px high,
            // 0.5 gives 107 - 50 = 57.
            for (size_t j = 0; j < curve.size(); ++j)
                curve[j] = bottom - ph * levels[(size_t) columnBins[j]];

            curveStale = false;
        }

        return curve;
    }

    float SpectrumAnalyser::getCurveTop() const
    {
        const auto& ys = getCurve();
        const float bottom = (float) juce::jmax (0, getHeight() - 14) + 7.0f;
        return ys.empty() ? bottom : juce::jmin (bottom, *std::min_element (ys.begin(), ys.end()));
    }

    void SpectrumAnalyser::paintCurve (juce::Graphics& g) const
    {
        const auto& ys = getCurve();

        if (ys.empty())
            return;

        const float pw = (float) ys.size();
        const float left = 8.0f, bottom = (float) juce::jmax (0, getHeight() - 14) + 7.0f;
        juce::Path line;

        for (size_t j = 0; j < ys.size(); ++j)
        {
            if (j == 0)
                line.startNewSubPath ((float) j + left, ys[j]);
            else
                line.lineTo ((float) j + left, ys[j]);
        }

        // The fill is a closed copy, so the stroke below follows the curve alone and not the sides
        // and bottom.
        juce::Path fill (line);
        fill.lineTo (pw + left, bottom);
        fill.lineTo (left, bottom);
        fill.closeSubPath();

        g.setColour (juce::Colour (0x2912b981));
        g.fillPath (fill);

        g.setColour (juce::Colour (0xff12b981));
        g.strokePath (line, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void SpectrumAnalyser::repaintCurve()
    {
        // Above the higher of the old and the new curve nothing changed (the stroke reaches
        // 0.8 px above its line).
        const float topNow = getCurveTop();
        // Curve tops are in the analyser's coordinates and the repaint is in the plot's, hence the
        // subtraction. Tops of 57 and 40.5 with the plot at y = 6 give 38 - 6 = 32.
        const int from = (int) std::floor (juce::jmin (topNow, curveTopShown) - 2.0f) - plot->getY();
        curveTopShown = topNow;

        ++repaintRequests;
        plot->repaint (0, juce::jmax (0, from), plot->getWidth(), plot->getHeight());
    }
}
