#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class DravikAudioProcessor;

namespace dvk
{
    /** The curve editor of one stem's four-band EQ: a logarithmic plot from 20 Hz to
        20 kHz and -15 to +15 dB, the combined response of the bands and one draggable
        handle per band. Every finished edit goes straight into the processor, so the
        window that shows it can close at any time. */
    class EqEditor : public juce::Component,
                     private juce::Timer
    {
    public:
        EqEditor (DravikAudioProcessor& processor, int stem);
        ~EqEditor() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        /** The band whose handle lies nearest the point, strictly within 22 pixels
            (the lower band on a tie); -1 when none is that close. */
        int findBandAt (juce::Point<float> position) const;

        /** Bands back to 90, 400, 2500 and 9000 Hz at 0 dB (one re-render when the EQ is on). */
        void flatten();

        /** Plot mappings for the current size. */
        float frequencyToX (float frequencyHz) const;
        float xToFrequency (float x) const;
        float gainToY (float gainDb) const;
        float yToGain (float y) const;

        /** The combined response in dB (at least -100) of the stem's bands at a frequency. */
        double getResponseDb (double frequencyHz) const;

        /** The rate the curve is computed at: the host's, or 44100 before it reported one. */
        double getCurveSampleRate() const;

        bool isEqOn() const;
        int getDragBand() const noexcept { return dragBand; }

        juce::TextButton& getEqOnButton() noexcept { return eqOnButton; }
        juce::TextButton& getFlattenButton() noexcept { return flattenButton; }

    private:
        void timerCallback() override;
        void styleEqOnButton (bool on);
        void getBand (int band, float& frequencyHz, float& gainDb) const;
        juce::Rectangle<float> getPlotArea() const;
        bool isValidStem() const noexcept;

        DravikAudioProcessor& processor;
        int stem = 0;
        int dragBand = -1;
        bool lastPaintedOn = false;
        std::array<float, 8> lastPaintedBands {};
        juce::TextButton eqOnButton { "EQ ON" };
        juce::TextButton flattenButton { "Flatten" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqEditor)
    };
}
