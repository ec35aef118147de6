/*
 * Walks the component tree under the root on each focus change and turns the carets of editable
 * text editors on or off by where the keyboard focus is.
 */
#include "ui/shell/FocusedCarets.h"

namespace dvk
{
    namespace
    {
        void setCarets (juce::Component& component, const juce::Component* focused)
        {
            // With nothing focused, the pointer is null and each editable editor reached loses its
            // caret.
            if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
            {
                // A read-only editor shows no caret anyway, and its owner may have said so.
                if (! editor->isReadOnly())
                    editor->setCaretVisible (focused != nullptr && (focused == editor || editor->isParentOf (focused)));

                // The walk stops at an editor, whose children, the caret among them, are its own
                // parts.
                return;
            }

            for (auto* child : component.getChildren())
                setCarets (*child, focused);
        }
    }

    FocusedCarets::FocusedCarets (juce::Component& r) : root (r)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    FocusedCarets::~FocusedCarets()
    {
        // The desktop keeps a raw pointer to the listener, so it must be removed before this
        // object goes.
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

    void FocusedCarets::update()
    {
        setCarets (root, juce::Component::getCurrentlyFocusedComponent());
    }

    void FocusedCarets::globalFocusChanged (juce::Component*)
    {
        update();
    }

    int FocusedCarets::countCarets (const juce::Component& within)
    {
        int count = dynamic_cast<const juce::CaretComponent*> (&within) != nullptr ? 1 : 0;

        for (auto* child : within.getChildren())
            count += countCarets (*child);

        return count;
    }
}
