/*
 * Draws a field summarising a set of selected option indices and, on mouse down, opens a call-out
 * whose buttons edit that set directly. The picker owns the selection; the checklist holds a safe
 * pointer to it and its own copies of the title and option names. Each edit changes the picker's
 * vector, repaints the field, runs onChange and then recolours the buttons. Because the callback
 * may delete the picker, the checklist also polls on a timer and closes once its pointer turns
 * null.
 */
#include "ui/build/MultiPicker.h"
#include "ui/shell/theme/CallOut.h"

#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <algorithm>

namespace dvk
{
namespace
{
    const juce::Colour& bodyColour = theme::palette::surface;
    const juce::Colour& selectedFill = theme::palette::accent;
    const juce::Colour& onAccentText = theme::palette::onAccent;
    const juce::Colour& mutedText = theme::palette::mutedText;

    constexpr int rowHeight = 32;
    constexpr int maxVisibleRows = 10;
}

//==============================================================================
MultiPicker::MultiPicker() = default;
MultiPicker::~MultiPicker() = default;

void MultiPicker::normaliseSelection()
{
    // The sort must come first, since std::unique drops only neighbouring duplicates: {3, 1, 3}
    // becomes {1, 3, 3}, then {1, 3}.
    std::sort (selected.begin(), selected.end());
    selected.erase (std::unique (selected.begin(), selected.end()), selected.end());
}

bool MultiPicker::isSelected (int index) const
{
    return std::find (selected.begin(), selected.end(), index) != selected.end();
}

juce::String MultiPicker::getNameForIndex (int index) const
{
    // With 5 options, index 7 has no name and shows as "8"; the number counts from one.
    if (juce::isPositiveAndBelow (index, options.size()))
        return options[index];

    return juce::String (index + 1);
}

juce::String MultiPicker::getSummaryText() const
{
    if (selected.empty())
        return "None";

    // Relies on the sorted order, so the name shown is that of the lowest index. {1, 4, 6} gives
    // the name of option 1 followed by "   +2".
    auto text = getNameForIndex (selected.front());
    const auto n = (int) selected.size();
    if (n > 1)
        text << "   +" << (n - 1);

    return text;
}

void MultiPicker::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp and
    // inside the bounds.
    const juce::Rectangle<float> body (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

    // A disabled field has the same colour at both gradient ends and so looks flat.
    const auto top = enabled ? bodyColour.brighter (0.04f) : bodyColour;
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bodyColour, 0.0f, h, false));
    g.fillRoundedRectangle (body, 6.0f);

    // The hover flag is also set while the picker is disabled, hence the second test here.
    g.setColour (hovered && enabled ? juce::Colour (0x9912b981) : juce::Colour (0xff232e35));
    g.drawRoundedRectangle (body, 6.0f, 1.0f);

    g.setColour (enabled ? juce::Colour (0xffe6efea) : juce::Colour (0xff5c6d66));
    g.setFont (theme::displayFont (13.5f));
    // The 42 is a 10 pixel left margin plus 32 on the right, which keeps long names clear of the
    // chevron.
    g.drawText (getSummaryText(), juce::Rectangle<int> (10, 0, juce::jmax (getWidth() - 42, 0), getHeight()),
                juce::Justification::centredLeft, true);

    juce::Path chevron;
    chevron.startNewSubPath (w - 18.0f, h / 2.0f - 2.0f);
    chevron.lineTo (w - 14.0f, h / 2.0f + 2.5f);
    chevron.lineTo (w - 10.0f, h / 2.0f - 2.0f);
    g.setColour (mutedText);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void MultiPicker::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void MultiPicker::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void MultiPicker::mouseDown (const juce::MouseEvent&)
{
    openChecklist();
}

bool MultiPicker::openChecklist()
{
    if (! enabled || options.isEmpty())
        return false;

    // Ownership moves into launchCallOut, so the checklist must not be touched here afterwards.
    auto checklist = std::make_unique<Checklist> (*this);
    const auto area = getScreenBounds();
    launchCallOut (std::move (checklist), area, *this);
    return true;
}

//==============================================================================
juce::Rectangle<int> MultiPicker::Checklist::getSizeFor (int numOptions)
{
    // The extra 54 covers the header and margins: resized() uses 44 of it, leaving 10 spare below
    // the rows. Three options give 150, twenty give 374, and rows past the tenth are reached by
    // scrolling.
    return { 0, 0, 270, juce::jmin (juce::jmax (numOptions, 0), maxVisibleRows) * rowHeight + 54 };
}

MultiPicker::Checklist::Checklist (MultiPicker& p)
    : picker (&p), titleText (p.title)
{
    // The call-out lives on the desktop, outside the editor: take the picker's look.
    setLookAndFeel (&p.getLookAndFeel());

    for (auto* b : { &allButton, &clearButton })
    {
        b->setColour (juce::TextButton::buttonColourId, bodyColour);
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff34e49f));
        addAndMakeVisible (*b);
    }

    allButton.onClick = [this] { selectAll(); };
    clearButton.onClick = [this] { clearAll(); };

    // Button i stands for option i throughout, so the names are fixed at opening and the order
    // must match the picker's options.
    for (int i = 0; i < p.options.size(); ++i)
    {
        auto* b = optionButtons.add (new juce::TextButton (p.options[i]));
        b->setTriggeredOnMouseDown (true);
        b->onClick = [this, i] { toggleOption (i); };
        list.addAndMakeVisible (b);
    }

    recolourAll();

    // The false keeps the viewport from deleting the list, which is a member of this class.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    // Sizing comes after the children are set up because it triggers resized(), which lays them
    // out.
    setSize (270, getSizeFor (p.options.size()).getHeight());

    // The form may be rebuilt while the call-out is open; then the picker goes away.
    startTimer (100);
}

MultiPicker::Checklist::~Checklist()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void MultiPicker::Checklist::recolourButton (int index)
{
    // OwnedArray returns null for an index out of range, which ends the call here.
    auto* b = optionButtons[index];
    if (b == nullptr)
        return;

    const bool on = picker != nullptr && picker->isSelected (index);
    b->setColour (juce::TextButton::buttonColourId, on ? selectedFill : bodyColour);
    b->setColour (juce::TextButton::textColourOffId, on ? onAccentText : mutedText);
    b->setColour (juce::TextButton::textColourOnId, on ? onAccentText : mutedText);
    b->repaint();
}

void MultiPicker::Checklist::recolourAll()
{
    for (int i = 0; i < optionButtons.size(); ++i)
        recolourButton (i);
}

// The field is repainted before onChange runs, because p may dangle once the callback returns and
// is not used after it.
void MultiPicker::Checklist::afterChange()
{
    if (auto* p = picker.getComponent())
    {
        p->repaint();

        // The callback may rebuild the form and so delete the picker: keep a safe handle.
        juce::Component::SafePointer<Checklist> safeThis (this);
        if (p->onChange != nullptr)
            p->onChange();

        if (safeThis == nullptr)
            return;
    }

    // Closes at once if the callback removed the picker, without waiting for the next timer tick.
    dismissIfOrphaned();
}

void MultiPicker::Checklist::selectAll()
{
    auto* p = picker.getComponent();
    if (p == nullptr) { dismissIfOrphaned(); return; }

    // Starting from empty also drops indices that match no option: with 3 options, {1, 7} becomes
    // {0, 1, 2}, already sorted and unique.
    p->selected.clear();
    for (int i = 0; i < p->options.size(); ++i)
        p->selected.push_back (i);

    afterChange();
    recolourAll();
}

void MultiPicker::Checklist::clearAll()
{
    auto* p = picker.getComponent();
    if (p == nullptr) { dismissIfOrphaned(); return; }

    p->selected.clear();
    afterChange();
    recolourAll();
}

void MultiPicker::Checklist::toggleOption (int index)
{
    auto* p = picker.getComponent();
    if (p == nullptr) { dismissIfOrphaned(); return; }

    auto it = std::find (p->selected.begin(), p->selected.end(), index);
    if (it != p->selected.end())
        p->selected.erase (it);
    else
        p->selected.push_back (index);

    // Sorting comes before afterChange() so that the summary and the callback see an ordered
    // selection. Toggling 1 in {0, 2} appends it as {0, 2, 1}, then yields {0, 1, 2}.
    p->normaliseSelection();
    afterChange();
    recolourButton (index);
}

// The box's dismiss() only posts a message, so the checklist outlives this call for a moment.
// Stopping the timer prevents repeated requests, and disabling the buttons stops further clicks
// meanwhile.
void MultiPicker::Checklist::dismissIfOrphaned()
{
    if (picker != nullptr)
        return;

    stopTimer();
    for (auto* b : optionButtons)
        b->setEnabled (false);
    allButton.setEnabled (false);
    clearButton.setEnabled (false);

    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

// A safe pointer turns null silently, so the picker's disappearance has to be polled for.
void MultiPicker::Checklist::timerCallback()
{
    dismissIfOrphaned();
}

void MultiPicker::Checklist::resized()
{
    auto content = juce::Rectangle<int> (8, 6, getWidth() - 16, getHeight() - 12);
    auto header = content.removeFromTop (juce::jmin (28, juce::jmax (content.getHeight(), 0)));
    // Clear is cut from the right edge first, which puts All to its left; the rest of the header
    // is left to the title drawn in paint().
    clearButton.setBounds (header.removeFromRight (juce::jmin (52, header.getWidth())).reduced (2));
    allButton.setBounds (header.removeFromRight (juce::jmin (46, header.getWidth())).reduced (2));
    content.removeFromTop (juce::jmin (4, juce::jmax (content.getHeight(), 0)));
    viewport.setBounds (content);

    const int listHeight = optionButtons.size() * rowHeight;
    // The first setSize gives the viewport the full height, so it can decide whether a vertical
    // scroll bar is needed. The second narrows the list to the width left beside that bar.
    list.setSize (viewport.getWidth(), listHeight);
    list.setSize (viewport.getMaximumVisibleWidth(), listHeight);

    // Each 26 pixel button sits 3 pixels inside its 32 pixel row, so row 2 starts at y 67.
    for (int i = 0; i < optionButtons.size(); ++i)
        optionButtons[i]->setBounds (2, rowHeight * i + 3, juce::jmax (list.getWidth() - 4, 0), 26);
}

void MultiPicker::Checklist::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff11171b));
    g.setColour (mutedText);
    g.setFont (theme::monoLabelFont (10.5f));
    const int h = getHeight();
    // From a height of 34 the title gets its full 18 pixels; below that it shrinks to keep 8 above
    // and below, so a height of 20 leaves 4.
    const int titleHeight = h < 34 ? juce::jmax (h - 16, 0) : 18;
    g.drawText (titleText.toUpperCase(), juce::Rectangle<int> (12, 8, juce::jmax (getWidth() - 24, 0), titleHeight),
                juce::Justification::centredLeft, false);
}
} // namespace dvk
