/*
 * Draws a strip that shows whether there is a MIDI file to drag, and passes presses, drags and
 * releases to a FileDragGesture that runs the drag itself. The owner supplies two callbacks, one
 * saying whether dragging is possible and one producing the file. The same isActive() answer
 * steers both the gesture and the colours and label, so the strip never looks draggable while the
 * gesture is told otherwise.
 */
#include "ui/chorddna/library/MidiDropZone.h"

#include "ui/chorddna/library/DnaColours.h"
#include "ui/shell/theme/Theme.h"

namespace dvk
{
MidiDropZone::MidiDropZone()
{
    // Wrapped in lambdas that look at the public members when called, so the owner can set or
    // replace them after construction. Without a provider the gesture gets an empty File.
    gesture.fileProvider = [this] { return fileProvider ? fileProvider() : juce::File(); };
    gesture.canDrag = [this] { return isActive(); };
}

MidiDropZone::~MidiDropZone() = default;

bool MidiDropZone::isActive() const
{
    return ! canDrag || canDrag();
}

void MidiDropZone::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void MidiDropZone::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void MidiDropZone::mouseDown (const juce::MouseEvent& e)  { gesture.mouseDown (e); }
void MidiDropZone::mouseDrag (const juce::MouseEvent& e)  { gesture.mouseDrag (e); }
void MidiDropZone::mouseUp (const juce::MouseEvent& e)    { gesture.mouseUp (e); }

void MidiDropZone::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float bodyW = juce::jmax (0.0f, w - 2.0f);
    const float bodyH = juce::jmax (0.0f, h - 2.0f);
    const juce::Rectangle<float> body (1.0f, 1.0f, bodyW, bodyH);

    const bool dragging = isDragging();
    const juce::Colour accent (dragging ? 0xff4df0a9 : 0xff0eac79);
    const bool active = isActive();

    if (active && (hovering || dragging))
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x47));
        g.fillRoundedRectangle (-1.5f, -1.5f, bodyW + 5.0f, bodyH + 5.0f, 12.5f);
    }

    const auto top = active ? dna::shading::lightenTowardsWhite (accent, hovering ? 0.25f : 0.12f)
                            : juce::Colour (0xff1b2123);
    // The owner's canDrag is asked again on each paint, so a change in its answer shows only after
    // a repaint.
    const auto bottom = active ? dna::shading::scaleChannels (accent, 0.8f) : juce::Colour (0xff14181a);
    g.setGradientFill (juce::ColourGradient (top, body.getCentreX(), body.getY(),
                                             bottom, body.getCentreX(), body.getBottom(), false));
    g.fillRoundedRectangle (body, 10.0f);

    // Dashed outline.
    {
        juce::Path outline;
        // Inset by half a pixel from the body, so the dashes run along its edge.
        outline.addRoundedRectangle (1.5f, 1.5f, bodyW - 1.0f, bodyH - 1.0f, 10.0f);
        const float dashes[] = { 5.0f, 4.0f };
        juce::Path dashed;
        // The result is the outline of the finished dashes, 5 on and 4 off, which is why it is
        // filled and not stroked again.
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (active ? dna::shading::keepDistanceToWhite (accent, 0.6896551f) : juce::Colour (0xff242b2d));
        g.fillPath (dashed);
    }

    const juce::Colour ink = active ? juce::Colours::white : juce::Colour (0xff616b68);

    // Download arrow over a base line.
    const float box = juce::jmin (22.0f, juce::jmax (0.0f, bodyW - 20.0f));
    // The icon is centred in a box that starts 11 pixels from the left. At a width of 200 the box
    // is 22 and cx is 22; at 32 it shrinks to 10 and cx is 16.
    const float cx = box / 2.0f + 11.0f;
    const float cy = bodyH / 2.0f + 1.0f;

    juce::Path icon;
    icon.startNewSubPath (cx, cy - 7.0f);
    icon.lineTo (cx, cy + 4.0f);
    icon.startNewSubPath (cx - 4.5f, cy - 0.5f);
    icon.lineTo (cx, cy + 4.5f);
    icon.lineTo (cx + 4.5f, cy - 0.5f);
    icon.startNewSubPath (cx - 6.5f, cy + 7.5f);
    icon.lineTo (cx + 6.5f, cy + 7.5f);

    g.setColour (ink);
    g.strokePath (icon, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (theme::monoLabelFont (11.0f));
    g.drawText (active ? "DRAG MIDI TO DAW" : "NO PROGRESSION LOADED",
                juce::Rectangle<float> (box + 11.0f, 1.0f, juce::jmax (0.0f, w - 22.0f) - box, bodyH),
                juce::Justification::centred, false);
}
} // namespace dvk
