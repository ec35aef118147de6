/*
 * Draws a small rounded button and passes its mouse events to a drag gesture, which asks the
 * owner's callbacks for the file and whether it is ready. Painting follows the gesture's dragging
 * and preparing states.
 */
#include "ui/output/page/DragChip.h"

#include "ui/shell/theme/SymbolText.h"
#include "ui/shell/theme/Theme.h"

namespace dvk
{

DragChip::DragChip()
{
    // The callbacks are looked up at each call, so the owner may set them after construction.
    // Without a provider the gesture gets an empty file.
    gesture.fileProvider = [this] { return fileProvider ? fileProvider() : juce::File(); };
    // With no isReady set, the content counts as ready.
    gesture.isReady = [this] { return ! isReady || isReady(); };
}

DragChip::~DragChip() = default;

void DragChip::mouseDown (const juce::MouseEvent& event)   { gesture.mouseDown (event); }
void DragChip::mouseDrag (const juce::MouseEvent& event)   { gesture.mouseDrag (event); }
void DragChip::mouseUp (const juce::MouseEvent& event)     { gesture.mouseUp (event); }

void DragChip::paint (juce::Graphics& g)
{
    const bool dragging = isDragging();
    const int w = getWidth();
    const int h = getHeight();
    const juce::Rectangle<float> body (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0));

    g.setColour (juce::Colour (dragging ? 0x406ef2b4u : 0xff151c21u));
    g.fillRoundedRectangle (body, 7.0f);

    g.setColour (juce::Colour (dragging ? 0xff6ef2b4u : 0xff232e35u));
    g.drawRoundedRectangle (body, 7.0f, 1.0f);

    g.setColour (juce::Colour (dragging ? 0xff6ef2b4u : 0xff8fa29au));
    g.setFont (theme::displayFont (10.5f, juce::Font::bold));
    theme::drawSymbolText (g, juce::String (juce::CharPointer_UTF8 ("\xe2\xa4\x93 ")) + (isPreparing() ? juce::String ("...") : label),
                           juce::Rectangle<int> (0, 0, w, h), juce::Justification::centred);
}

} // namespace dvk
