#pragma once

// What a window would repaint, for a component tree that has no window: the tests and the
// benchmarks of the editor's timer use it to see which area each tick invalidates and to
// paint that area as the window's peer would.

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvk::test
{
    /** Installed on a top-level component that is not on the desktop, it collects every
        area its tree asks to repaint. The component owns it (as it owns any cached image),
        so make it with `RepaintRecorder::attach`. */
    class RepaintRecorder : public juce::CachedComponentImage
    {
    public:
        static RepaintRecorder& attach (juce::Component& top)
        {
            auto* recorder = new RepaintRecorder (top);
            top.setCachedComponentImage (recorder);
            return *recorder;
        }

        /** The area asked for since the last call (in the top component's space), then
            forgets it. */
        juce::RectangleList<int> takeDirty()
        {
            auto taken = dirty;
            dirty.clear();
            return taken;
        }

        /** Paints the area asked for since the last call, as a window does on its next
            frame (children over their parent, opaque children hiding what is under them),
            and returns how many pixels that covered. */
        juce::int64 paintDirty()
        {
            auto region = takeDirty();
            region.clipTo (component.getLocalBounds());
            region.consolidate();

            if (region.isEmpty())
                return 0;

            if (canvas.getWidth() != component.getWidth() || canvas.getHeight() != component.getHeight())
                canvas = juce::Image (juce::Image::ARGB, juce::jmax (1, component.getWidth()),
                                      juce::jmax (1, component.getHeight()), true, juce::SoftwareImageType());

            juce::Graphics g (canvas);
            g.reduceClipRegion (region);
            component.paintEntireComponent (g, true);
            return areaOf (region);
        }

        static juce::int64 areaOf (const juce::RectangleList<int>& region)
        {
            juce::int64 area = 0;
            for (const auto& r : region)
                area += (juce::int64) r.getWidth() * r.getHeight();
            return area;
        }

        const juce::Image& getCanvas() const noexcept { return canvas; }

        // CachedComponentImage
        void paint (juce::Graphics& g) override         { component.paintEntireComponent (g, false); }
        bool invalidateAll() override                   { dirty.add (component.getLocalBounds()); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { dirty.add (area); return false; }
        void releaseResources() override                {}

    private:
        explicit RepaintRecorder (juce::Component& top) : component (top) {}

        juce::Component& component;
        juce::RectangleList<int> dirty;
        juce::Image canvas;
    };
}
