/*
 * Small form controls that keep just enough state to draw themselves and report user actions
 * through callbacks, which may be unset. Values set from outside, as by setBpm() or setSections(),
 * only repaint; callbacks fire for what the user does. The tempo readout has the most delicate
 * life cycle: its text editor exists only while a number is being typed, and a null editor pointer
 * tells the late focus events that the edit is over. The arrangement strip never edits its own
 * list but reports the clicked block.
 */
#include "ui/build/BuildWidgets.h"

#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace dvk
{
//==============================================================================
GroovePill::GroovePill (const juce::String& text)
    : juce::TextButton (text)
{
}

// A right press goes to onRightClick and the base class does not see it. Without that callback it
// is handled like any other press.
void GroovePill::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightClick != nullptr)
    {
        onRightClick();
        return;
    }

    juce::TextButton::mouseDown (e);
}

//==============================================================================
BpmReadout::BpmReadout() = default;

BpmReadout::~BpmReadout()
{
    // Deleting the editor takes its focus away: make sure that does not commit.
    auto old = std::move (editor);
    // The member is already null here, and that is what the focus handler tests.
    old.reset();
}

// Clamps to 40 to 220, so 300 becomes 220. onChange is not called, so the owner can set the tempo
// without hearing it back. An open editor keeps its text.
void BpmReadout::setBpm (int newBpm)
{
    bpm = juce::jlimit (40, 220, newBpm);
    repaint();
}

void BpmReadout::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    theme::drawPanel (g, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 7.0f);

    // The open editor shows the number itself, so only the panel is drawn behind it.
    if (editor != nullptr)
        return;

    // The right 40 pixels belong to the unit. At a width of 120 the number ends at x 80 and "BPM"
    // starts at 85.
    const int t = juce::jmin (w, 40);
    g.setColour (juce::Colour (0xffe6efea));
    g.setFont (theme::monoFont (21.0f, juce::Font::bold));
    g.drawText (juce::String (bpm), juce::Rectangle<int> (12, 0, juce::jmax (w - t - 12, 0), h),
                juce::Justification::centredRight, false);

    g.setColour (juce::Colour (0xff5c6d66));
    g.setFont (theme::monoLabelFont (8.5f));
    g.drawText ("BPM", juce::Rectangle<int> (w - t + 5, 0, juce::jmax (t - 5 - 6, 0), h),
                juce::Justification::centredLeft, false);
}

void BpmReadout::mouseDoubleClick (const juce::MouseEvent&)
{
    openEditor();
}

void BpmReadout::openEditor()
{
    // reset() clears the pointer before it deletes an earlier editor, so a focus loss during the
    // deletion commits nothing.
    editor.reset();

    editor = std::make_unique<juce::TextEditor>();
    auto& ed = *editor;
    ed.setBounds (5, 4, juce::jmax (getWidth() - 10, 0), juce::jmax (getHeight() - 8, 0));
    ed.setText (juce::String (bpm), false);
    // Three digits still allow 0 to 999; the real range is applied in commit().
    ed.setInputRestrictions (3, "0123456789");
    ed.setJustification (juce::Justification::centred);
    ed.setFont (theme::displayFont (18.0f, juce::Font::bold));
    ed.applyFontToAllText (theme::displayFont (18.0f, juce::Font::bold));
    ed.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff11171b));
    ed.setColour (juce::TextEditor::textColourId, juce::Colour (0xffe6efea));
    ed.applyColourToAllText (juce::Colour (0xffe6efea));
    ed.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff12b981));
    ed.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff12b981));
    ed.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff12b981));

    // Return takes the editor away, which can also cost it the focus. The null test in both
    // handlers keeps one edit from being committed twice.
    ed.onReturnKey = [this] { if (editor != nullptr) commit (editor->getText()); };
    ed.onFocusLost = [this] { if (editor != nullptr) commit (editor->getText()); };
    ed.onEscapeKey = [this] { discard(); };

    addAndMakeVisible (ed);
    if (isShowing())
        ed.grabKeyboardFocus();
    ed.selectAll();
    repaint();
}

// Ends the edit and reports the value, even when it equals the old one.
void BpmReadout::commit (const juce::String& text)
{
    if (editor == nullptr)
        return;

    // Empty text reads as 0 and becomes 40, while 999 becomes 220.
    const int value = juce::jlimit (40, 220, text.getIntValue());

    // Clear the pointer before the editor goes, so the focus loss of its deletion is ignored.
    retireEditor();

    bpm = value;
    repaint();

    // Called last, when the editor is gone and bpm is stored, so the callback meets a readout in
    // its final state.
    if (onChange != nullptr)
        onChange (value);
}

// Typing has not touched bpm, so dropping the editor is enough to restore the old number. onChange
// stays silent.
void BpmReadout::discard()
{
    if (editor == nullptr)
        return;

    retireEditor();
    repaint();
}

void BpmReadout::retireEditor()
{
    // Commit and discard run inside the editor's own key callbacks: take it off the readout
    // now and delete it once that callback has returned.
    std::shared_ptr<juce::TextEditor> old (std::move (editor));
    removeChildComponent (old.get());
    old->setVisible (false);
    // The queued message holds the last reference and deletes the editor when it is released. A
    // shared pointer is used because the queued function must be copyable.
    juce::MessageManager::callAsync ([old] {});
}

//==============================================================================
DiceButton::DiceButton() = default;

// Cells are column and row from 0 to 2 on a 3 by 3 grid. Any value outside 1 to 5 gives the six;
// mouseUp() only produces 1 to 6.
juce::Array<juce::Point<int>> DiceButton::getPipCells (int faceValue)
{
    using P = juce::Point<int>;
    switch (faceValue)
    {
        case 1:  return { P (1, 1) };
        case 2:  return { P (0, 0), P (2, 2) };
        case 3:  return { P (0, 0), P (1, 1), P (2, 2) };
        case 4:  return { P (0, 0), P (0, 2), P (2, 0), P (2, 2) };
        case 5:  return { P (0, 0), P (0, 2), P (1, 1), P (2, 0), P (2, 2) };
        default: return { P (0, 0), P (0, 2), P (1, 0), P (1, 2), P (2, 0), P (2, 2) };
    }
}

void DiceButton::paint (juce::Graphics& g)
{
    // The inset of 1 pixel keeps the outline inside the component.
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (getWidth() - 2, 0),
                                    (float) juce::jmax (getHeight() - 2, 0));

    g.setColour (juce::Colour (hovered ? 0xff11b17c : 0xff151c21));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (juce::Colour (hovered ? 0xff12b981 : 0xff232e35));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    g.setColour (juce::Colour (hovered ? 0xff04120c : 0xff12b981));
    const float p = 0.11f * r.getWidth();

    for (auto cell : getPipCells (face))
    {
        // Pip centres lie at 0.3, 0.5 and 0.7 of the side. For a button of 32 pixels the face is
        // 30 wide, so they fall at 10, 16 and 22, with a radius of 3.3.
        const float cx = r.getX() + (0.3f + 0.2f * (float) cell.x) * r.getWidth();
        const float cy = r.getY() + (0.3f + 0.2f * (float) cell.y) * r.getHeight();
        g.fillEllipse (cx - p, cy - p, 2.0f * p, 2.0f * p);
    }
}

void DiceButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void DiceButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void DiceButton::mouseUp (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    // Releasing outside the button cancels the click, so a press can still be taken back.
    if (pos.x < 0 || pos.y < 0 || pos.x >= getWidth() || pos.y >= getHeight())
        return;

    // The new face is only for show: it is not passed to onClick and may repeat the last one.
    face = 1 + juce::Random::getSystemRandom().nextInt (6);
    repaint();

    if (onClick != nullptr)
        onClick();
}

//==============================================================================
AddGenrePanel::AddGenrePanel()
{
    setSize (300, 124);

    nameField.setFont (theme::displayFont (15.0f));
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.setIndents (10, 7);
    nameField.setTextToShowWhenEmpty ("Genre name", juce::Colour (0xff5c6d66));
    nameField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff151c21));
    nameField.setColour (juce::TextEditor::textColourId, juce::Colour (0xffe6efea));
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff232e35));
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff12b981));
    nameField.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x4c12b981));
    nameField.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff12b981));
    nameField.onReturnKey = [this] { addClicked(); };
    nameField.onEscapeKey = [this] { dismiss(); };

    addButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff12b981));
    addButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff04120c));
    addButton.onClick = [this] { addClicked(); };

    cancelButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff151c21));
    cancelButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff8fa29a));
    cancelButton.onClick = [this] { dismiss(); };

    addAndMakeVisible (nameField);
    addAndMakeVisible (addButton);
    addAndMakeVisible (cancelButton);

    juce::Component::SafePointer<AddGenrePanel> safeThis (this);
    // The panel is not on screen while it is being constructed and cannot take the focus yet, so
    // this waits for a later message. The panel may be gone by then, hence the safe pointer.
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr && safeThis->nameField.isShowing())
            safeThis->nameField.grabKeyboardFocus();
    });
}

AddGenrePanel::~AddGenrePanel() = default;

// Closes the call-out box the panel sits in; without such a parent nothing happens.
void AddGenrePanel::dismiss()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void AddGenrePanel::addClicked()
{
    const auto name = nameField.getText().trim();
    // The name and the callback are copied first, so nothing after dismiss() depends on the
    // panel's members. An empty name just closes the box.
    auto callback = onAdd;
    dismiss();

    if (name.isNotEmpty() && callback != nullptr)
        callback (name);
}

void AddGenrePanel::resized()
{
    // At 300 by 124 the field spans y 36 to 70 and the buttons y 78 to 110, with Cancel from x 98
    // and Add from x 194. The 22 pixels skipped at the top leave room for the heading that paint()
    // draws.
    auto column = juce::Rectangle<int> (18, 14, getWidth() - 36, getHeight() - 28);
    column.removeFromTop (juce::jmin (22, column.getHeight()));
    nameField.setBounds (column.removeFromTop (juce::jmin (34, column.getHeight())));

    auto row = column.removeFromBottom (juce::jmin (32, column.getHeight()));
    addButton.setBounds (row.removeFromRight (juce::jmin (88, row.getWidth())));
    row.removeFromRight (juce::jmin (8, row.getWidth()));
    cancelButton.setBounds (row.removeFromRight (juce::jmin (88, row.getWidth())));
}

void AddGenrePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff11171b));
    g.setColour (juce::Colour (0xff6ef2b4));
    g.setFont (theme::monoLabelFont (11.0f));
    g.drawText ("ADD GENRE", juce::Rectangle<int> (18, 0, juce::jmax (getWidth() - 36, 0), juce::jmin (getHeight(), 32)),
                juce::Justification::centredLeft, false);
}

//==============================================================================
ArrangementStrip::ArrangementStrip()
{
    setTooltip ("The order of sections. Click a block to remove it.");
}

void ArrangementStrip::setSections (const juce::StringArray& names)
{
    sections = names;
    // A shorter list can leave the hovered index past the end, so it is cleared; an index still in
    // range is kept.
    if (hoveredBlock >= sections.size())
        hoveredBlock = -1;
    repaint();
}

// Names are matched exactly, including case, and others share the last colour. Bridge is
// translucent, so the panel shows through it.
juce::Colour ArrangementStrip::colourForSection (const juce::String& name)
{
    if (name == "Hook")   return juce::Colour (0xff12b981);
    if (name == "Verse")  return juce::Colour (0xff1f282f);
    if (name == "Bridge") return juce::Colour (0x4c12b981);
    return juce::Colour (0xff151c21);
}

juce::Rectangle<int> ArrangementStrip::getBlockBounds (int index) const
{
    const int n = sections.size();
    if (n <= 0)
        return {};

    const int iw = juce::jmax (getWidth() - 12, 0);
    // n blocks have n - 1 gaps of 4 between them. With a width of 412 and 4 sections, 400 pixels
    // are usable and each block gets (400 - 12) / 4 = 97. They start at 6, 107, 208 and 309, and
    // the last ends at 406.
    const int bw = (iw - 4 * n + 4) / n;
    const int s = bw + 4;
    return { 6 + index * s, 6, bw, juce::jmax (getHeight() - 12, 0) };
}

// The inverse of getBlockBounds() along x, so both must use the same widths and margins. A gap
// belongs to the block on its left: with blocks of 97, x 104 still gives block 0 and x 107 gives
// block 1. Height is ignored.
int ArrangementStrip::getBlockAt (int x) const
{
    const int n = sections.size();
    if (n <= 0 || x < 6)
        return -1;

    const int iw = juce::jmax (getWidth() - 12, 0);
    const int bw = (iw - 4 * n + 4) / n;
    // The lower limit of 1 prevents a division by zero when the strip is too narrow for its
    // blocks.
    const int index = (x - 6) / juce::jmax (bw + 4, 1);
    // Pixels left over from the rounding, and the right margin, can give an index of n or more,
    // which counts as no block.
    return index < n ? index : -1;
}

void ArrangementStrip::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    theme::drawPanel (g, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 8.0f);

    if (sections.isEmpty())
    {
        g.setColour (juce::Colour (0xff5c6d66));
        g.setFont (theme::displayFont (12.0f));
        g.drawText (juce::String::fromUTF8 ("No sections yet \xe2\x80\x94 add them above, or press Auto."),
                    getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    for (int i = 0; i < sections.size(); ++i)
    {
        const auto block = getBlockBounds (i).toFloat();
        const auto& name = sections[i];

        auto colour = colourForSection (name);
        if (i == hoveredBlock)
            colour = colour.brighter (0.18f);   // brighter keeps the alpha

        g.setColour (colour);
        g.fillRoundedRectangle (block, 5.0f);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        // A faint highlight just under the block's top edge, which is at y 6. It is shortened by
        // the corner radius of 5 at both ends.
        g.drawLine (block.getX() + 5.0f, 6.75f, block.getRight() - 5.0f, 6.75f, 1.0f);

        g.setColour (juce::Colour (name == "Hook" ? 0xff04120c : 0xffe6efea));
        g.setFont (theme::monoLabelFont (10.0f));
        g.drawText (name.toUpperCase(), block, juce::Justification::centred, false);
    }
}

void ArrangementStrip::mouseMove (const juce::MouseEvent& e)
{
    const int block = getBlockAt (e.getPosition().x);
    // Repaints only when the pointer crosses into another block, not on every move.
    if (block != hoveredBlock)
    {
        hoveredBlock = block;
        repaint();
    }
}

void ArrangementStrip::mouseExit (const juce::MouseEvent&)
{
    if (hoveredBlock != -1)
    {
        hoveredBlock = -1;
        repaint();
    }
}

void ArrangementStrip::mouseDown (const juce::MouseEvent& e)
{
    if (sections.isEmpty())
        return;

    const int block = getBlockAt (e.getPosition().x);
    // Only the index is reported. The strip keeps showing the block until the owner passes a new
    // list to setSections().
    if (block >= 0 && onRemove != nullptr)
        onRemove (block);
}
} // namespace dvk
