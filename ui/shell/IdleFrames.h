#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvk
{
    /** Slows the frames of the program's windows while nobody is at them, and brings the
        full rate back the moment someone is. The window system's frame timer wakes the
        program at the display's rate whether anything changes or not. Once a window has
        been quiet for quietAfterMs (the pointer outside it and no button held, no menu or
        dialog open, nothing busy and nothing painted in it) and every other window of the
        program is quiet too, the displays are taken at idleRefreshRateHz and each window's
        frames are timed again. The pointer entering, a key, something busy or a paint
        brings back the full rate at once. Message thread only. */
    class IdleFrames : private juce::KeyListener,
                       private juce::MouseListener
    {
    public:
        /** Watches the window's pointer and keys (the component and all its children). */
        explicit IdleFrames (juce::Component& window);
        ~IdleFrames() override;

        /** Called on each tick of the window's poll, with whether something goes on that
            the user watches (playback, a job, a notice). */
        void update (bool busy);

        /** Something was painted in the window: it is not idle. */
        void painted();

        /** Back to the full rate now. */
        void wake();

        /** True while this window has been quiet long enough. */
        bool isQuiet() const noexcept { return quiet; }

        /** True while the frames of the program's windows run at the idle rate. */
        static bool areFramesSlowed();

        static constexpr double quietAfterMs = 1000.0;

    private:
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        bool keyStateChanged (bool isKeyDown, juce::Component*) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        bool isSomeoneAtIt() const;
        void setQuiet (bool);

        /** Slows the frames when every window is quiet, and speeds them up otherwise. */
        static void applyToAllWindows();

        juce::Component& window;
        double lastActivityMs;
        bool quiet = false;

        JUCE_DECLARE_NON_COPYABLE (IdleFrames)
    };
}
