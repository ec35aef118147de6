#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DravikAudioProcessor;

/** The "Make it yours" commands of the Chord DNA page: the menu of the ten variation moves,
    going back to the original study and saving what plays as a named user variation. Each
    command returns the status line the page shows ("" for none). Message thread only. */
namespace dvk::dna::variations
{
    enum MenuItem
    {
        firstMoveItem = 1,          // moves 0..9 are items 1..10
        backToOriginalItem = 100,
        saveItem = 101
    };

    /** The menu: header, the ten moves, a separator, "Back to the original study" (enabled
        while a variation shows) and "Save this as my variation". */
    juce::PopupMenu buildMenu (bool showingVariation, juce::LookAndFeel* lookAndFeel);

    /** The move's name, ": " and its explanation. */
    juce::String getMoveStatus (int move);

    /** Applies move 0..9 to the original study (the processor keeps what was loaded when the
        result does not validate); returns the move's status text either way. */
    juce::String applyMove (DravikAudioProcessor& processor, int move);

    /** Back to the study as selected, when a variation shows. */
    juce::String showOriginal (DravikAudioProcessor& processor);

    /** The results of the save dialog's buttons. */
    constexpr int saveChosen = 1, cancelChosen = 0;

    /** The "Save variation" dialog, pre-filled with the title, not yet shown. The caller
        shows it modally and lets it delete itself when dismissed (with saveChosen or
        cancelChosen). */
    std::unique_ptr<juce::AlertWindow> createSaveDialog (const juce::String& title, juce::LookAndFeel* lookAndFeel);

    /** The name typed into a save dialog ("" when the dialog has no name field). */
    juce::String getDialogName (juce::AlertWindow& dialog);

    /** Saves what plays under the name (blank keeps the current title). `saved` tells
        whether it was stored. */
    juce::String saveNamed (DravikAudioProcessor& processor, const juce::String& name, bool& saved);
}
