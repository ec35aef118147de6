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

        /** Stores the play position and the sounding chord. A new chord repaints the
            timeline, a move of the beat (by 0.001 or more) only the playhead's old and new
            columns. */
        void setPlayhead (double beat, int chordIndex);

        /** x of the playhead at a beat; 10 without a schedule. */
        float getPlayheadX (double beat) const;

        /** Repaints the full-height columns of a component around two x positions, each
            halfWidth to either side: what a playhead that moved from one to the other
            changed. */
        static void repaintPlayheadColumns (juce::Component&, float oldX, float newX, float halfWidth);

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
