/*
 * Draws a multi-line text field whose typed text shows in a vertical gradient. The base editor has
 * no gradient text, so the text is first drawn in plain white, then captured as an image that
 * serves as a clip mask for a gradient fill. Both paint methods share snapshotGuard: while the
 * capture runs, it keeps the panel, the focus ring and the hint out of the image.
 */
#include "ui/build/PromptEditor.h"

#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace dvk
{
PromptEditor::PromptEditor()
{
    setMultiLine (true, true);
    setReturnKeyStartsNewLine (true);
    setFont (theme::displayFont (26.0f, juce::Font::bold));

    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x4712b981));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffffffff));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff34e49f));
}

PromptEditor::~PromptEditor() = default;

// Short text gets at least 1.2 font heights, otherwise the end sits 0.3 font heights below the
// text, capped at the editor's height. With font height 20, text height 10 gives 24, and text
// height 60 in an editor 50 high gives 50. The 1.2 minimum is not capped.
float PromptEditor::getGradientEnd (float fontHeight, float textHeight, float editorHeight)
{
    const float f = fontHeight;
    if (1.2f * f > textHeight + 0.3f * f)
        return 1.2f * f;

    return juce::jmin (editorHeight, textHeight + 0.3f * f);
}

void PromptEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (! snapshotGuard)
    {
        theme::drawPanel (g, juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (w - 1, 0),
                                                     (float) juce::jmax (h - 1, 0)), 18.0f);

        // Passing true also counts focus held by a child component.
        if (hasKeyboardFocus (true))
        {
            g.setColour (juce::Colour (0x8c12b981));
            g.drawRoundedRectangle (juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (w - 2, 0),
                                                            (float) juce::jmax (h - 2, 0)), 18.0f, 1.4f);
        }
    }

    getLookAndFeel().fillTextEditorBackground (g, w, h, *this);
}

juce::Rectangle<int> PromptEditor::getHintArea() const
{
    return getLocalBounds().reduced (18);
}

void PromptEditor::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);

    if (! snapshotGuard)
        paintHint (g);

    if (snapshotGuard || isEmpty() || getWidth() < 8 || getHeight() < 8)
        return;

    // The snapshot paints this same component again, so the flag makes the nested
    // paintOverChildren return before it takes another snapshot.
    snapshotGuard = true;
    const auto image = createComponentSnapshot (getLocalBounds(), false, 1.0f);
    snapshotGuard = false;

    const float f = getFont().getHeight();
    const float y2 = getGradientEnd (f, (float) getTextHeight(), (float) getHeight());

    juce::ColourGradient gradient (juce::Colour (0xffd6fdeb), 0.0f, 4.0f,
                                   juce::Colour (0xff12b981), 0.0f, y2, false);
    gradient.addColour (0.5, juce::Colour (0xff5cebb0));

    juce::Graphics::ScopedSaveState state (g);
    // The image's alpha becomes the clip, so the gradient lands only where the snapshot drew
    // something.
    g.reduceClipRegion (image, juce::AffineTransform());
    g.setGradientFill (gradient);
    g.fillRect (getLocalBounds());
}
} // namespace dvk
