#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvk
{
    /** Keeps a blinking caret only in the text editor that has the keyboard focus, among
        the editors under a component. The framework gives every editable text editor a
        caret with a blink timer of its own, focused or not, so a window with a few fields
        would wake several times a second for carets nobody sees. The focused editor's
        caret is made again as soon as the focus arrives. Message thread only. */
    class FocusedCarets : private juce::FocusChangeListener
    {
    public:
        explicit FocusedCarets (juce::Component& root);
        ~FocusedCarets() override;

        /** Gives the focused editor under the root its caret and takes every other one's.
            Called on each change of focus; call it once the root's children are in place
            and whenever editors have been added. */
        void update();

        /** The caret components under a component, shown or not. */
        static int countCarets (const juce::Component& within);

    private:
        void globalFocusChanged (juce::Component* focused) override;

        juce::Component& root;

        JUCE_DECLARE_NON_COPYABLE (FocusedCarets)
    };
}
