#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace dvk
{
/** A compact field that summarises a multi-selection ("None", or the first selected name
    with a count of the others) and opens a checklist call-out of every option on a click.
    Selected indices outside the options (from an older saved blueprint) show as numbers. */
class MultiPicker : public juce::Component
{
public:
    MultiPicker();
    ~MultiPicker() override;

    /** Called after every change made through the checklist. */
    std::function<void()> onChange;

    juce::StringArray options;
    std::vector<int> selected;     // sorted ascending, no duplicates (see normaliseSelection)
    juce::String title;            // shown upper-cased at the top of the checklist
    bool enabled = true;           // a disabled picker is dimmed and does not open
    bool hovered = false;

    /** Sorts the selection ascending and removes duplicates. */
    void normaliseSelection();

    /** The text the field shows: "None", or the first name plus "   +" and the others' count. */
    juce::String getSummaryText() const;

    /** The name shown for an index: its option, or index + 1 as a number outside the options. */
    juce::String getNameForIndex (int index) const;

    bool isSelected (int index) const;

    /** Opens the checklist when the picker is enabled and has options; false otherwise. */
    bool openChecklist();

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** The call-out content: "All", "Clear" and one toggle button per option. It keeps only a
        safe pointer to its picker and closes itself when the picker goes away. */
    class Checklist : public juce::Component,
                      private juce::Timer
    {
    public:
        explicit Checklist (MultiPicker& picker);
        ~Checklist() override;

        /** The checklist size for a number of options: 270 x (min (n, 10) * 32 + 54). */
        static juce::Rectangle<int> getSizeFor (int numOptions);

        void paint (juce::Graphics&) override;
        void resized() override;

        void selectAll();
        void clearAll();
        void toggleOption (int index);

        MultiPicker* getPicker() const noexcept    { return picker.getComponent(); }
        juce::TextButton* getOptionButton (int index) const   { return optionButtons[index]; }
        juce::TextButton& getAllButton() noexcept             { return allButton; }
        juce::TextButton& getClearButton() noexcept           { return clearButton; }
        juce::Viewport& getViewport() noexcept                { return viewport; }
        juce::Component& getList() noexcept                   { return list; }

    private:
        void timerCallback() override;
        void recolourButton (int index);
        void recolourAll();
        void afterChange();
        void dismissIfOrphaned();

        juce::Component::SafePointer<MultiPicker> picker;
        juce::String titleText;
        juce::Viewport viewport;
        juce::Component list;
        juce::OwnedArray<juce::TextButton> optionButtons;
        juce::TextButton allButton { "All" }, clearButton { "Clear" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Checklist)
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiPicker)
};
} // namespace dvk
