/*
 * Paints a stem strip off screen and feeds it hand-made mouse events, so tests can check its
 * pixels, settings and menus without a user. StripRig builds a processor rig and puts a strip for
 * one stem on it; a test then installs stem levels, acts on the strip and reads back an image or a
 * version counter. The free functions share no state: they build images, search pixels, send
 * slider gestures straight to the handlers, or flatten a popup menu into plain values.
 */
#pragma once

#include "support/ImageChecks.h"
#include <gtest/gtest.h>

#include "processor/render/RenderRig.h"
#include "ui/output/strip/StemStrip.h"
#include "ui/shell/theme/Theme.h"

#include <functional>
#include <memory>
#include <vector>

// A stem strip over a prepared processor, with the take installed the way the generation
// handlers install one.
namespace dvk::test::strip
{
    using dvk::test::pumpFor;
    using dvk::test::colourNear;
    using dvk::test::strongestPixel;
    using dvk::test::brightestPixel;

    constexpr int stripWidth = 1100;
    constexpr int stripHeight = 64;

    inline juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& paint)
    {
        // A side of 0 or less becomes 1, since an image needs a positive size. The software type
        // keeps the pixels in memory, where getPixelAt can read them.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true, juce::SoftwareImageType());
        {
            // The graphics context ends with this block, so whatever it still holds is written out
            // before the image is returned.
            juce::Graphics g (image);
            paint (g);
        }
        return image;
    }

    class StripRig
    {
    public:
        explicit StripRig (int stem = 0, int width = stripWidth, int height = stripHeight)
        {
            strip = std::make_unique<StemStrip> (rig.p(), stem);
            strip->setLookAndFeel (&theme::globalTheme);
            strip->setSize (width, height);
        }

        ~StripRig()
        {
            // The strip lets go of the shared theme before it is destroyed.
            if (strip != nullptr)
                strip->setLookAndFeel (nullptr);
            strip.reset();
        }

        DravikAudioProcessor& p()   { return rig.p(); }
        StemStrip& s()              { return *strip; }

        /** Six stems of constant levels (0 for an empty stem), one second long. */
        void installStemLevels (std::initializer_list<float> levels, int length = 48000)
        {
            std::vector<juce::AudioBuffer<float>> audio;
            // A level of 0 becomes a buffer with no samples rather than a silent one. For example
            // { 0.5f, 0.0f } gives one filled stem and one empty stem, and the loop below adds
            // four more empty ones. More than six levels are passed on uncut.
            for (float level : levels)
                audio.push_back (level == 0.0f ? juce::AudioBuffer<float>() : render::constant (level, length, 2));
            while (audio.size() < 6)
                audio.emplace_back();
            rig.installStems (audio, length);
        }

        /** The strip's own painting (no children) into an image of its size. */
        juce::Image paintStrip()
        {
            return paintInto (strip->getWidth(), strip->getHeight(),
                                      [this] (juce::Graphics& g) { strip->paint (g); });
        }

        // The stem indexes the array unchecked. The counter is useful as a difference: read it
        // before and after an action.
        juce::uint64 renders (int stem) const  { return rig.processor->stemSettingsVersion[(size_t) stem].load(); }

        // Must stay declared before the strip: members are destroyed in reverse order, and the
        // strip is built on this rig's processor.
        render::RenderRig rig;
        std::unique_ptr<StemStrip> strip;
    };

    inline bool anyPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour, int tolerance)
    {
        // Clipping keeps the reads inside the image, and an area wholly outside finds nothing. On
        // an image 1100 wide, an area from x 1090 with width 20 is searched from 1090 to 1099.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (colourNear (image.getPixelAt (x, y), colour, tolerance))
                    return true;
        return false;
    }

    inline juce::ModifierKeys leftButton()  { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }

    /** A mouse event on a component at a local position, pressed at downPosition. */
    inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                     juce::ModifierKeys mods = leftButton(), int clicks = 1)
    {
        // One time serves as both event time and press time, so the event reports no time held. It
        // counts as dragged as soon as the position differs from the press point.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, clicks,
                                 position != downPosition);
    }

    /** A vertical drag on a rotary slider: press at its centre, move up by each step in turn
        (calling afterStep after every move), release. */
    inline void dragUp (juce::Slider& slider, std::initializer_list<float> offsets,
                        const std::function<void()>& afterStep = {})
    {
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseAt (slider, centre, centre));
        auto last = centre;
        for (float offset : offsets)
        {
            // Each offset is measured from the centre, not from the previous move: { 10, 30 } ends
            // 30 pixels up, not 40. With no offsets, the release happens at the centre.
            last = centre.translated (0.0f, -offset);
            slider.mouseDrag (mouseAt (slider, last, centre));
            if (afterStep)
                afterStep();
        }
        slider.mouseUp (mouseAt (slider, last, centre));
    }

    /** A double-click on a slider as the framework delivers it. */
    inline void doubleClick (juce::Slider& slider)
    {
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseAt (slider, centre, centre));
        slider.mouseUp (mouseAt (slider, centre, centre));
        // The second press and release carry a click count of 2, and the double-click callback
        // follows that release.
        slider.mouseDown (mouseAt (slider, centre, centre, leftButton(), 2));
        slider.mouseUp (mouseAt (slider, centre, centre, leftButton(), 2));
        slider.mouseDoubleClick (mouseAt (slider, centre, centre, leftButton(), 2));
    }

    /** The texts and enabled states of a menu's items, by item id (sub-menus by their text). */
    struct MenuEntry
    {
        int id;
        juce::String text;
        bool enabled;
        bool hasSubMenu;
        // Counts items at every depth, leaving out separators and the items that open a further
        // menu. Two items plus a nested menu of three give 5; without a sub-menu it is 0.
        int subMenuItems;
    };

    inline std::vector<MenuEntry> entries (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> result;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                continue;
            int subItems = 0;
            if (item.subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu, true); sub.next();)
                    if (sub.getItem().subMenu == nullptr && ! sub.getItem().isSeparator)
                        ++subItems;
            result.push_back ({ item.itemID, item.text, item.isEnabled, item.subMenu != nullptr, subItems });
        }
        return result;
    }

    // Looks at the top level only; separators inside sub-menus are not counted.
    inline int countSeparators (const juce::PopupMenu& menu)
    {
        int n = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            n += it.getItem().isSeparator ? 1 : 0;
        return n;
    }

}
