// The Output page's remix panel (guided mode): an instruction editor, the Remix button
// and the one-tap chips that send the take back to the backend with an instruction.

#include "ui/output/page/OutputPage.h"

#include "processor/DravikAudioProcessor.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace dvk
{

int OutputPage::getRemixPanelHeight (bool compactChips)
{
    // Padding, title, editor, gap, button, gap, then five rows of chips.
    const int rows = 5;
    const int chipHeight = compactChips ? 20 : 24, rowGap = compactChips ? 4 : 5;
    return 26 + 24 + 46 + 8 + 28 + 10 + rows * chipHeight + (rows - 1) * rowGap;
}

void OutputPage::layoutRemixPanel()
{
    auto inner = juce::Rectangle<int> (remixArea.getX() + 16, remixArea.getY() + 13,
                                       juce::jmax (remixArea.getWidth() - 32, 0),
                                       juce::jmax (remixArea.getHeight() - 26, 0));

    inner.removeFromTop (24);                          // the title, painted
    remixEditor.setBounds (inner.removeFromTop (46));
    inner.removeFromTop (8);
    remixButton.setBounds (inner.removeFromTop (28));
    inner.removeFromTop (10);

    const int chipWidth = juce::jmax (0, (inner.getWidth() - 6) / 2);
    const int chipHeight = compactRemixChips ? 20 : 24;
    const int rowGap = compactRemixChips ? 4 : 5;
    for (int i = 0; i < remixChips.size(); i += 2)
    {
        if (i > 0)
            inner.removeFromTop (rowGap);

        const auto row = inner.removeFromTop (chipHeight);
        remixChips[i]->setBounds (row.withWidth (chipWidth));
        if (i + 1 < remixChips.size())
            remixChips[i + 1]->setBounds (row.withTrimmedLeft (chipWidth + 6).withWidth (chipWidth));
    }
}

void OutputPage::updateRemixState()
{
    const bool shown = processor.hasTake.load() && ! processor.separating.load() && ! separationCardVisible;

    const bool canSubmit = processor.canRemix() && ! processor.isGenerating();

    remixEditor.setVisible (shown);
    remixButton.setVisible (shown);
    remixButton.setEnabled (canSubmit);
    for (auto* chip : remixChips)
    {
        chip->setVisible (shown);
        chip->setEnabled (canSubmit);
    }

    if (shown != remixPanelShown)
    {
        remixPanelShown = shown;
        repaint (remixArea);
    }
}

void OutputPage::paintRemixPanel (juce::Graphics& g)
{
    if (separationCardVisible || ! processor.hasTake.load() || processor.separating.load()
        || remixArea.getHeight() < 60)
        return;

    theme::drawRaisedCard (g, remixArea.toFloat(), 10.0f, juce::Colour (0xff11171b));

    g.setColour (juce::Colour (0xffe6efea));
    g.setFont (theme::monoLabelFont (11.0f));
    g.drawText ("GUIDED MODE",
                juce::Rectangle<int> (remixArea.getX() + 16, remixArea.getY() + 13,
                                      juce::jmax (0, juce::jmin (remixArea.getWidth() - 32, 130)),
                                      juce::jmax (0, juce::jmin (remixArea.getHeight() - 26, 16))),
                juce::Justification::centredLeft, false);
}

void OutputPage::submitRemix (const juce::String& instruction)
{
    const auto text = instruction.trim();
    if (text.isEmpty())
    {
        remixEditor.grabKeyboardFocus();
        return;
    }

    // A chip's instruction shows in the editor, blanks and all.
    remixEditor.setText (instruction, false);

    if (processor.isGenerating())
        return;

    if (! processor.canRemix())
    {
        processor.setStatusText ("Generate a track first, then remix it.");
        return;
    }

    // Stops the take, fences the old job off, records the instruction, sets stage 1 with
    // "Preparing your remix..." and starts the worker in remix mode (a start the worker
    // cannot take ends as a failed generation).
    processor.startRemix (text);
}

} // namespace dvk
