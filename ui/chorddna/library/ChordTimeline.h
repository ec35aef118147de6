#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/chord/ChordSchedule.h"
#include "model/theory/Keys.h"

#include <functional>
#include <memory>

namespace dvk
{
    /** The Chord DNA progression as one block per chord across the bars, with the chord's
        symbol, its numeral in the display key and its length, and the player's playhead.
        Clicking a block reports the chord to the owner; the widget plays nothing itself. */
    class ChordTimeline : public juce::Component,
                          public juce::SettableTooltipClient
    {
    public:
        ChordTimeline();
        ~ChordTimeline() override;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** Stores the play position and the sounding chord and repaints, unless the beat
            moved by less than 0.001 and the chord is unchanged. */
        void setPlayhead (double beat, int chordIndex);

        /** The length text of a chord: "1 bar", "2 bars", "½ bar", "¼ bar", "¾ bar" or
            the beats with two decimals followed by " beats". */
        static juce::String formatLength (double lengthBeats, double beatsPerBar);

        /** The area the blocks are laid out in. */
        juce::Rectangle<float> getGridArea() const;

        /** The block of chord `index`; empty without a schedule or for an index out of range. */
        juce::Rectangle<float> getBlockBounds (int index) const;

        /** The first chord whose block holds the point, else -1. */
        int findBlockAt (juce::Point<int> point) const;

        std::function<void (int)> onChordClicked;
        std::shared_ptr<const ChordSchedule> schedule;
        theory::Key displayKey;
        double playheadBeat = 0.0;
        int playingIndex = -1;
        int selectedIndex = -1;
        int hoverIndex = -1;
        bool showNumerals = true;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordTimeline)
    };
}
