#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <functional>

namespace dvk
{
    /** The Instruments page's playable keyboard. It draws glossy white keys and dark black
        keys with rounded lower corners and a front lip, lit in the accent green while held
        on screen or while isNoteSounding says the note sounds on an instrument layer, so
        it also shows what the layers play. Clicked notes go into the keyboard state, at a
        velocity that rises towards the key's front edge; the page plays them. While it has
        the keyboard focus, the keys A W S E D F T G Y H U J K O L P ; play C5 to E6.

        It keeps no timer: a key is repainted when the state changes, so an idle page does
        not wake the program. The state may be changed on any thread; a change off the
        message thread repaints the keyboard on the next message loop. Message thread only
        otherwise. */
    class ProKeyboard : public juce::KeyboardComponentBase,
                        private juce::MidiKeyboardState::Listener,
                        private juce::AsyncUpdater
    {
    public:
        static constexpr int lowestNote = 12, highestNote = 108;
        /** B1: the first key lies under the scroll-down button, so C2, the first labelled
            key, shows whole beside it. */
        static constexpr int firstVisibleNote = 35;
        static constexpr float keyWidth = 23.0f;
        static constexpr int scrollButtonWidth = 18;

        /** The channel of the notes it sends, and the note the computer keyboard's A plays. */
        static constexpr int midiChannel = 1;
        static constexpr int firstTypedNote = 72;

        /** Set up with the page's look: range 12..108, key 35 first, 23-pixel keys. */
        explicit ProKeyboard (juce::MidiKeyboardState& state);
        ~ProKeyboard() override;

        void paint (juce::Graphics&) override;

        /** Empty means never. */
        std::function<bool (int)> isNoteSounding;

        /** "C" and the octave number ("C4" for 60) of a C key, else empty. */
        static juce::String getCLabel (int note);

        void mouseMove (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        bool keyPressed (const juce::KeyPress&) override;
        bool keyStateChanged (bool isKeyDown) override;
        void focusLost (FocusChangeType) override;
        void colourChanged() override;

    protected:
        void drawKeyboardBackground (juce::Graphics&, juce::Rectangle<float> area) override;
        void drawWhiteKey (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area) override;
        void drawBlackKey (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area) override;
        void drawUpDownButton (juce::Graphics&, int w, int h, bool isMouseOver,
                               bool isButtonPressed, bool movesOctavesUp) override;

    private:
        void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver);
        void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver);
        bool isLit (int note, bool isDown) const;
        bool isDown (int note) const;
        bool isUnderPointer (int note) const;

        /** Moves the given pointer to where it is now, over a key or not, holding or
            releasing the key under it. */
        void followPointer (const juce::MouseEvent&, bool buttonDown);
        void followPointerOntoKeys (const juce::MouseEvent&);
        void releaseEverything();
        void repaintNote (int note);

        void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
        void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
        void noteChanged (int note);
        void handleAsyncUpdate() override;

        juce::MidiKeyboardState& state;

        // Per pointer (the mouse and each touch): the key it is over and the key it holds.
        static constexpr int maxPointers = 16;
        std::array<int, maxPointers> noteUnderPointer, noteHeldByPointer;

        // The computer keyboard's keys, and the notes they hold.
        static constexpr const char* typedKeys = "awsedftgyhujkolp;";
        std::array<bool, 17> typedNoteHeld {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProKeyboard)
    };
}
