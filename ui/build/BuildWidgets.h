#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace dvk
{
/** A genre pill that reports a right-click on its own (used to remove a custom genre). */
class GroovePill : public juce::TextButton
{
public:
    explicit GroovePill (const juce::String& text);

    std::function<void()> onRightClick;

    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroovePill)
};

//==============================================================================
/** The big tempo display; a double-click turns it into a small field for typing 40..220. */
class BpmReadout : public juce::Component
{
public:
    BpmReadout();
    ~BpmReadout() override;

    std::function<void (int)> onChange;

    /** Stores the tempo clamped to 40..220 and repaints. */
    void setBpm (int newBpm);
    int getBpm() const noexcept                     { return bpm; }

    /** The inline editor while the user is typing, else null. */
    juce::TextEditor* getInlineEditor() const noexcept   { return editor.get(); }

    /** Opens the inline editor (what a double-click does). */
    void openEditor();

    void paint (juce::Graphics&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    void commit (const juce::String& text);
    void discard();
    void retireEditor();

    int bpm = 120;
    std::unique_ptr<juce::TextEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BpmReadout)
};

//==============================================================================
/** A die that shows one of six faces and rolls a new face on every click. */
class DiceButton : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    DiceButton();

    std::function<void()> onClick;

    int getFace() const noexcept                    { return face; }
    bool isHovered() const noexcept                 { return hovered; }

    /** The pip cells (a, b), each 0..2, of a face; 6 for any value outside 1..5. */
    static juce::Array<juce::Point<int>> getPipCells (int face);

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    int face = 5;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiceButton)
};

//==============================================================================
/** The 300 x 124 call-out in which the user names a new genre. */
class AddGenrePanel : public juce::Component
{
public:
    AddGenrePanel();
    ~AddGenrePanel() override;

    std::function<void (const juce::String&)> onAdd;

    /** The Add button and the return key: dismisses, then hands the trimmed name to onAdd. */
    void addClicked();
    /** Closes the call-out box around the panel, if any. */
    void dismiss();

    juce::TextEditor& getNameField() noexcept       { return nameField; }
    juce::TextButton& getAddButton() noexcept       { return addButton; }
    juce::TextButton& getCancelButton() noexcept    { return cancelButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::TextEditor nameField;
    juce::TextButton addButton { "Add" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddGenrePanel)
};

//==============================================================================
/** A row of coloured blocks, one per arrangement section; clicking a block asks to remove it. */
class ArrangementStrip : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    ArrangementStrip();

    std::function<void (int)> onRemove;

    /** Replaces the section names and repaints. */
    void setSections (const juce::StringArray& names);
    const juce::StringArray& getSections() const noexcept   { return sections; }

    static juce::Colour colourForSection (const juce::String& name);

    /** The area of block i for the current size. */
    juce::Rectangle<int> getBlockBounds (int index) const;
    /** The block under an x position, or -1. */
    int getBlockAt (int x) const;
    int getHoveredBlock() const noexcept            { return hoveredBlock; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::StringArray sections;
    int hoveredBlock = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangementStrip)
};
} // namespace dvk
