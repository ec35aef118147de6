#include "ui/shell/theme/CallOut.h"

#include <algorithm>
#include <vector>

namespace dvk
{
    namespace
    {
        struct OpenCallOut
        {
            juce::Component::SafePointer<juce::CallOutBox> box;
            juce::Component::SafePointer<juce::Component> opener;
        };

        /** The call-outs launched here that may still be open (message thread only). */
        std::vector<OpenCallOut>& openCallOuts()
        {
            static std::vector<OpenCallOut> list;
            return list;
        }

        void forgetClosedCallOuts()
        {
            auto& list = openCallOuts();
            list.erase (std::remove_if (list.begin(), list.end(), [] (const OpenCallOut& c) { return c.box == nullptr; }),
                        list.end());
        }

        /** The part of the display that leaves the box one choice: the side of area it fits on,
            below first. The box lays itself out around area within what it is given, taking the
            placement nearest to area; a box taller than wide would otherwise go beside it. */
        juce::Rectangle<int> roomFor (const juce::CallOutBox& box, juce::Rectangle<int> area, juce::Rectangle<int> display)
        {
            const int height = box.getHeight();

            if (area.getBottom() + height <= display.getBottom())
                return display.withTop (juce::jlimit (display.getY(), display.getBottom(), area.getY()));

            if (area.getY() - height >= display.getY())
                return display.withBottom (juce::jlimit (display.getY(), display.getBottom(), area.getBottom()));

            return display;
        }
    }

    juce::CallOutBox& launchCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                     juce::Component& opener)
    {
        auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), area, nullptr);
        box.setLookAndFeel (&opener.getLookAndFeel());

        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (area))
            box.updatePosition (area, roomFor (box, area, display->userArea));

        forgetClosedCallOuts();
        openCallOuts().push_back ({ &box, &opener });
        return box;
    }

    void closeCallOutsOpenedIn (juce::Component& window)
    {
        forgetClosedCallOuts();

        // Copied first: hiding a box may run code that opens or closes others.
        const auto open = openCallOuts();
        for (const auto& c : open)
        {
            auto* opener = c.opener.getComponent();
            if (c.box == nullptr || (opener != nullptr && opener != &window && ! window.isParentOf (opener)))
                continue;

            // At once, so nothing is left over what the window shows now; the framework frees the
            // box on its next turn of the message loop.
            c.box->setVisible (false);
            c.box->exitModalState (0);
        }
    }
}
