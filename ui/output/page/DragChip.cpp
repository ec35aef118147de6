#include "ui/output/page/DragChip.h"

#include "ui/shell/theme/SymbolText.h"
#include "ui/shell/theme/Theme.h"

namespace dvk
{

DragChip::DragChip() = default;
DragChip::~DragChip() = default;

void DragChip::mouseDrag (const juce::MouseEvent& event)
{
    if (dragging)
        return;

    // A click is not a drag: the file is made only once the pointer has travelled.
    if (juce::roundToInt (event.getDistanceFromDragStart()) < 6)
        return;

    if (! fileProvider)
        return;

    const auto file = fileProvider();
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    dragging = true;
    repaint();

    juce::Component::SafePointer<juce::Component> safeThis (this);
    const bool started = juce::DragAndDropContainer::performExternalDragDropOfFiles (
        juce::StringArray (file.getFullPathName()), false, this, [safeThis] { dragFinished (safeThis); });

    // A drag the windowing system refused never calls back: the chip must not stay stuck.
    if (! started)
        dragFinished (safeThis);
}

void DragChip::dragFinished (juce::Component::SafePointer<juce::Component> chip)
{
    // The file stays where the provider put it: the drop target may still be reading it.
    if (auto* c = dynamic_cast<DragChip*> (chip.getComponent()))
    {
        c->dragging = false;
        c->repaint();
    }
}

void DragChip::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const juce::Rectangle<float> body (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0));

    g.setColour (juce::Colour (dragging ? 0x406ef2b4u : 0xff151c21u));
    g.fillRoundedRectangle (body, 7.0f);

    g.setColour (juce::Colour (dragging ? 0xff6ef2b4u : 0xff232e35u));
    g.drawRoundedRectangle (body, 7.0f, 1.0f);

    g.setColour (juce::Colour (dragging ? 0xff6ef2b4u : 0xff8fa29au));
    g.setFont (theme::displayFont (10.5f, juce::Font::bold));
    theme::drawSymbolText (g, juce::String (juce::CharPointer_UTF8 ("\xe2\xa4\x93 ")) + label,
                           juce::Rectangle<int> (0, 0, w, h), juce::Justification::centred);
}

} // namespace dvk
