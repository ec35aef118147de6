#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

namespace dvk
{
    /** The Instruments page's playable keyboard. It draws glossy white keys and dark black
        keys with rounded lower corners and a front lip, lit in the accent green while held
        on screen or while isNoteSounding says the note sounds on an instrument layer, so
        it also shows what the layers play. Clicked notes go into the keyboard state; the
        page plays them. Message thread only. */
    class ProKeyboard : public juce::MidiKeyboardComponent
    {
    public:
        static constexpr int lowestNote = 12, highestNote = 108;
        /** B1: the first key lies under the scroll-down button, so C2, the first labelled
            key, shows whole beside it. */
        static constexpr int firstVisibleNote = 35;
        static constexpr float keyWidth = 23.0f;
        static constexpr int scrollButtonWidth = 18;

        /** Set up with the page's look: range 12..108, key 35 first, 23-pixel keys. */
        explicit ProKeyboard (juce::MidiKeyboardState& state);

        void paint (juce::Graphics&) override;

        /** Empty means never. */
        std::function<bool (int)> isNoteSounding;

        /** "C" and the octave number ("C4" for 60) of a C key, else empty. */
        static juce::String getCLabel (int note);

    protected:
        void drawUpDownButton (juce::Graphics&, int w, int h, bool isMouseOver,
                               bool isButtonPressed, bool movesOctavesUp) override;
        void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                            bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
        void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                            bool isDown, bool isOver, juce::Colour noteFillColour) override;

    private:
        bool isLit (int note, bool isDown) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProKeyboard)
    };
}
