/*
 * Backs the page's variation menu: it builds the popup, turns a chosen move into a call on the
 * processor, and supplies the dialog and the save step for keeping the result. These free
 * functions hold no state of their own; the processor does, and the commands answer with a line of
 * text for the page to display. Saving takes three calls in order: createSaveDialog, getDialogName
 * once a button was chosen, then saveNamed.
 */
#include "ui/chorddna/library/VariationCommands.h"

#include "model/dna/moves/VariationMoves.h"
#include "processor/DravikAudioProcessor.h"

namespace dvk::dna::variations
{
juce::PopupMenu buildMenu (bool showingVariation, juce::LookAndFeel* lookAndFeel)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel);

    menu.addSectionHeader ("Make it yours");

    const auto names = getMoveNames();
    // Move index i gets id i + 1, because a PopupMenu reports 0 when it is dismissed; subtracting
    // firstMoveItem gives the move back.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (firstMoveItem + i, names[i]);

    menu.addSeparator();
    menu.addItem (backToOriginalItem, "Back to the original study", showingVariation);
    menu.addItem (saveItem, "Save this as my variation");
    return menu;
}

juce::String getMoveStatus (int move)
{
    return getMoveName (move) + ": " + getMoveExplanation (move);
}

juce::String applyMove (DravikAudioProcessor& processor, int move)
{
    if (! processor.applyVariation (move))
        return getMoveName (move) + " could not be applied to this study.";
    return getMoveStatus (move);
}

juce::String showOriginal (DravikAudioProcessor& processor)
{
    // With no variation showing there is nothing to revert, so the processor is left alone.
    if (processor.isVariation)
        processor.revertToOriginalStudy();

    return "Showing the original study";
}

std::unique_ptr<juce::AlertWindow> createSaveDialog (const juce::String& title, juce::LookAndFeel* lookAndFeel)
{
    auto dialog = std::make_unique<juce::AlertWindow> ("Save variation",
                                                       "This is saved as your own work, in your library.",
                                                       juce::MessageBoxIconType::NoIcon);

    if (lookAndFeel != nullptr && &dialog->getLookAndFeel() != lookAndFeel)
        dialog->setLookAndFeel (lookAndFeel);

    dialog->addTextEditor ("name", title, "Name");
    dialog->addButton ("Save", saveChosen, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", cancelChosen, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}

juce::String getDialogName (juce::AlertWindow& dialog)
{
    if (auto* editor = dialog.getTextEditor ("name"))
        return editor->getText();

    return {};
}

juce::String saveNamed (DravikAudioProcessor& processor, const juce::String& name, bool& saved)
{
    saved = processor.saveVariation (name);

    if (! saved)
        return "Could not save that variation";

    // A blank name falls back to the title the processor holds after the save; " Dusk " is
    // reported as "Dusk".
    const auto shown = name.trim().isNotEmpty() ? name.trim() : processor.currentStudy.title;
    return "Saved \"" + shown + "\" to your library";
}
}
