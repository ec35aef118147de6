/*
 * Checks the instrument menu of a stem strip and the floating windows the strip opens for the
 * instrument, the EQ and the piano roll. Menus are not shown: a test builds one, reads its
 * entries, and hands an id back to the strip together with the list the menu was built from, since
 * that list gives instrument ids their meaning. Instruments live in the processor while their
 * editor windows belong to the strip, so many tests check that a window is gone as soon as its
 * instrument is replaced or removed. Tests that need a real instrument are skipped when the sine
 * bundle is not available.
 */
#include "StripTestSupport.h"

#include "processor/hosting/HostingFixture.h"
#include "ui/output/editors/EqEditor.h"
#include "ui/output/editors/PianoRoll.h"
#include "ui/output/strip/PluginHostWindow.h"

#include <functional>

using namespace dvk::test::strip;
namespace hosting = dvk::test::hosting;

namespace
{
    // Counts over the whole desktop, not per strip, so the exact numbers expected below hold only
    // if no earlier test left a window open.
    int countHostWindows()
    {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            n += dynamic_cast<dvk::PluginHostWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr ? 1 : 0;
        return n;
    }

    // Finds an alert by its title, which JUCE keeps as the component's name; null when none is on
    // the desktop.
    juce::AlertWindow* findAlert (const juce::String& title)
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                if (alert->getName() == title)
                    return alert;
        return nullptr;
    }

    /** A strip whose processor knows the sine instrument. */
    struct HostRig
    {
        HostRig()
        {
            strip.installStemLevels ({ 0.1f, 0.1f });
            strip.p().showScanMessageBox = false;
            description = hosting::describe();
            // Without the bundle the description has no name and nothing is registered. The rig
            // can still be used for tests that need no instrument.
            if (description.name.isNotEmpty())
                strip.p().knownPlugins.addType (description);
        }

        bool available() const { return description.name.isNotEmpty(); }

        /** Chooses the first instrument of the "Load instrument" sub-menu as the menu would. */
        void loadFromMenu()
        {
            // One copy of the list serves both the menu and the choice; a list that changed in
            // between could make the id mean another instrument.
            const auto types = strip.p().knownPlugins.getTypes();
            const auto menu = strip.s().buildInstrumentMenu (types);
            int id = 0;
            // The true makes the iterator descend into sub-menus, where the instruments are.
            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (it.getItem().subMenu == nullptr && it.getItem().itemID > 5)
                    id = it.getItem().itemID;
            // A failed ASSERT leaves this function but not the calling test, so callers that
            // depend on the load check hasStemInstrument or what follows from it.
            ASSERT_NE (id, 0);
            strip.s().instrumentMenuItemChosen (id, types);
        }

        StripRig strip;
        juce::PluginDescription description;
    };

    // Looks a command up by id, passing over entries that merely open a sub-menu. The result
    // points into the vector: it is null if nothing matches and dangles once the vector is
    // reassigned or destroyed.
    const MenuEntry* find (const std::vector<MenuEntry>& items, int id)
    {
        for (const auto& e : items)
            if (e.id == id && ! e.hasSubMenu)
                return &e;
        return nullptr;
    }

    // Returns the first entry with a sub-menu, which in these menus is "Load instrument". The
    // pointer has the same lifetime as in find(), so the entries must be kept in a variable.
    const MenuEntry* findSubMenu (const std::vector<MenuEntry>& items)
    {
        for (const auto& e : items)
            if (e.hasSubMenu)
                return &e;
        return nullptr;
    }
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and the test would carry on.
#define SKIP_WITHOUT_SINE(rig) \
    if (! (rig).available()) GTEST_SKIP() << "the sine instrument bundle has not been built"

//==============================================================================
TEST (PluginHostWindow, FloatsOnTopWithOnlyACloseButton)
{
    dvk::PluginHostWindow window ("ZOLVA  -  Bass EQ");
    EXPECT_EQ (window.getName(), "ZOLVA  -  Bass EQ");
    // The constructor puts the window on the desktop but does not show it; that is left to whoever
    // opens it.
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_EQ (window.getBackgroundColour().getARGB(), 0xff000000u);
    if (auto* peer = window.getPeer())
    {
        EXPECT_NE (peer->getStyleFlags() & juce::ComponentPeer::windowHasCloseButton, 0);
        EXPECT_EQ (peer->getStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);
        EXPECT_EQ (peer->getStyleFlags() & juce::ComponentPeer::windowHasMaximiseButton, 0);
    }

    window.closeButtonPressed();   // no callback yet: nothing
    int closes = 0;
    window.onClose = [&] { ++closes; };
    // The window only reports the press. It does not delete itself, which would be fatal for this
    // one on the stack; its owner decides what closing means.
    window.closeButtonPressed();
    EXPECT_EQ (closes, 1);
}

//==============================================================================
TEST (InstrumentMenu, WithoutAnInstrumentOnlyScanningAndLoading)
{
    StripRig r;
    const auto items = entries (r.s().buildInstrumentMenu ({}));
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].id, 4);
    EXPECT_EQ (items[0].text, "Scan for VST3 / AU instruments");
    EXPECT_TRUE (items[0].enabled);
    EXPECT_EQ (items[1].id, 5);
    EXPECT_EQ (items[1].text, "Scan a folder...");
    EXPECT_TRUE (items[1].enabled);
    EXPECT_TRUE (items[2].hasSubMenu);
    EXPECT_EQ (items[2].text, "Load instrument");
    EXPECT_FALSE (items[2].enabled);   // an empty list
    EXPECT_EQ (countSeparators (r.s().buildInstrumentMenu ({})), 0);

    // Set by hand to stand for a running scan. Both scan entries must be greyed so that a second
    // scan cannot be started from the menu.
    r.p().scanRunning.store (true);
    const auto scanning = entries (r.s().buildInstrumentMenu ({}));
    EXPECT_EQ (scanning[0].text, "Scanning...");
    EXPECT_FALSE (scanning[0].enabled);
    EXPECT_FALSE (scanning[1].enabled);
    // Put back by hand, as there is no real scan to clear the flag when it ends.
    r.p().scanRunning.store (false);
}

TEST (InstrumentMenu, KnownInstrumentsAreGroupedByManufacturer)
{
    StripRig r;
    juce::PluginDescription a, b;
    a.name = "Alpha"; a.manufacturerName = "Maker"; a.pluginFormatName = "VST3"; a.fileOrIdentifier = "/x/a.vst3"; a.isInstrument = true;
    b.name = "Beta";  b.manufacturerName = "";      b.pluginFormatName = "VST3"; b.fileOrIdentifier = "/x/b.vst3"; b.isInstrument = true;
    const juce::Array<juce::PluginDescription> types { a, b };

    const auto items = entries (r.s().buildInstrumentMenu (types));
    const auto* load = findSubMenu (items);
    ASSERT_NE (load, nullptr);
    EXPECT_TRUE (load->enabled);
    // Counts folders, not instruments: two makers with one instrument apiece.
    EXPECT_EQ (load->subMenuItems, 2);

    juce::StringArray folders;
    // Kept in a variable because the iterator walks the menu in place and would outlive a
    // temporary.
    const auto menu = r.s().buildInstrumentMenu (types);
    // Not recursive this time: the outer loop finds "Load instrument" and the inner one reads the
    // folder names directly below it.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                folders.add (sub.getItem().text);
    EXPECT_TRUE (folders.contains ("Maker"));
    EXPECT_TRUE (folders.contains ("Other"));

    // An id outside the list that was shown is ignored.
    r.s().instrumentMenuItemChosen (987654, types);
    EXPECT_FALSE (r.p().hasStemInstrument (0));
    // 0 is what a JUCE popup menu reports when it is closed without a choice.
    r.s().instrumentMenuItemChosen (0, types);
    EXPECT_FALSE (r.p().hasStemInstrument (0));
}

TEST (InstrumentMenu, LoadingSwitchingModeAndRemoving)
{
    HostRig rig;
    SKIP_WITHOUT_SINE (rig);
    auto& p = rig.strip.p();
    auto& s = rig.strip.s();

    rig.loadFromMenu();
    ASSERT_TRUE (p.hasStemInstrument (0));
    EXPECT_FALSE (p.isStemInstrumentLayered (0));
    // Read with no refreshControls() in between: choosing an instrument has to update the button
    // itself.
    EXPECT_EQ (s.getInstrumentButton().findColour (juce::TextButton::textColourOffId).getARGB(), 0xff34e49fu);
    EXPECT_EQ (s.getInstrumentButton().getTooltip(), p.getStemInstrumentName (0) + "  (Replace)");

    auto items = entries (s.buildInstrumentMenu (p.knownPlugins.getTypes()));
    ASSERT_NE (find (items, 1), nullptr);
    EXPECT_EQ (find (items, 1)->text, "Open " + p.getStemInstrumentName (0) + " editor");
    EXPECT_EQ (find (items, 2)->text, "Mode: Replace (switch to Layer)");
    EXPECT_EQ (find (items, 3)->text, "Remove instrument (back to stem audio)");
    // The list only feeds the sub-menu, so an empty one still gives the commands for the hosted
    // instrument, set off by one separator.
    EXPECT_EQ (countSeparators (s.buildInstrumentMenu ({})), 1);

    // Command 2 flips the mode, so choosing it twice returns to Replace. The fixed commands do not
    // look at the list, which may therefore be empty.
    s.instrumentMenuItemChosen (2, {});
    EXPECT_TRUE (p.isStemInstrumentLayered (0));
    s.refreshControls();
    EXPECT_TRUE (s.getInstrumentButton().getTooltip().endsWith ("  (Layer)"));
    items = entries (s.buildInstrumentMenu ({}));
    EXPECT_EQ (find (items, 2)->text, "Mode: Layer (switch to Replace)");

    s.instrumentMenuItemChosen (2, {});
    s.refreshControls();
    EXPECT_TRUE (s.getInstrumentButton().getTooltip().endsWith ("  (Replace)"));

    s.instrumentMenuItemChosen (1, {});
    ASSERT_NE (s.getInstrumentWindow(), nullptr);

    // Removed while its editor is open: the window has to go as well, since the editor in it
    // belongs to the instrument.
    s.instrumentMenuItemChosen (3, {});
    EXPECT_EQ (s.getInstrumentWindow(), nullptr);
    EXPECT_FALSE (p.hasStemInstrument (0));
    EXPECT_FALSE (p.isStemInstrumentLayered (0));   // the switch keeps its value
    EXPECT_EQ (s.getInstrumentButton().findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8fa29au);
    EXPECT_EQ (s.getInstrumentButton().getTooltip(), "Host a VST3 / AU instrument played by this stem's MIDI.");
}

TEST (InstrumentMenu, GenericEditorOpensOnceInAResizableWindow)
{
    HostRig rig;
    SKIP_WITHOUT_SINE (rig);
    auto& s = rig.strip.s();

    s.openInstrumentEditor();   // nothing hosted yet
    EXPECT_EQ (s.getInstrumentWindow(), nullptr);

    rig.loadFromMenu();
    s.openInstrumentEditor();
    // The second call must find the open window and add no other, which the count of 1 confirms.
    s.openInstrumentEditor();
    auto* window = s.getInstrumentWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (countHostWindows(), 1);
    EXPECT_EQ (window->getName(), "Drums  -  " + rig.strip.p().getStemInstrumentName (0));
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isResizable());
    // The sine instrument is shown in JUCE's generic parameter editor.
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent()), nullptr);
    EXPECT_GE (window->getWidth(), 360);
    EXPECT_GE (window->getHeight(), 240);

    // The strip drops the window during this call, with no pumping needed. The local pointer must
    // not be used afterwards, so the checks ask the strip and the desktop.
    window->closeButtonPressed();
    EXPECT_EQ (s.getInstrumentWindow(), nullptr);
    EXPECT_EQ (countHostWindows(), 0);
}

TEST (InstrumentMenu, LoadingAgainClosesTheEditorAndReplacesTheInstrument)
{
    HostRig rig;
    SKIP_WITHOUT_SINE (rig);
    auto& s = rig.strip.s();

    rig.loadFromMenu();
    // Kept for comparison only; it must not be dereferenced once the second load has replaced the
    // instrument.
    auto* first = rig.strip.p().getStemInstrument (0);
    s.openInstrumentEditor();
    ASSERT_NE (s.getInstrumentWindow(), nullptr);

    rig.loadFromMenu();
    // The window closes even though the same plug-in is loaded again: its editor was tied to the
    // old instance.
    EXPECT_EQ (s.getInstrumentWindow(), nullptr);
    EXPECT_EQ (countHostWindows(), 0);
    ASSERT_TRUE (rig.strip.p().hasStemInstrument (0));
    EXPECT_NE (rig.strip.p().getStemInstrument (0), first);
}

TEST (InstrumentMenu, FailedLoadWarnsAndKeepsTheOldInstrument)
{
    HostRig rig;
    SKIP_WITHOUT_SINE (rig);
    auto& s = rig.strip.s();
    rig.loadFromMenu();
    auto* first = rig.strip.p().getStemInstrument (0);
    s.openInstrumentEditor();

    auto broken = rig.description;
    broken.fileOrIdentifier = hosting::writeBrokenBundle (rig.strip.rig.home.getHome()).getFullPathName();
    broken.name = "Broken";
    // The broken entry is not among the processor's known plug-ins. It can be chosen all the same,
    // because the strip resolves the id in the list it is given.
    const juce::Array<juce::PluginDescription> shown { broken };
    int id = 0;
    const auto menu = s.buildInstrumentMenu (shown);
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().subMenu == nullptr && it.getItem().itemID > 5)
            id = it.getItem().itemID;
    ASSERT_NE (id, 0);

    s.instrumentMenuItemChosen (id, shown);
    // Gives the warning time to appear.
    pumpFor (100);
    EXPECT_EQ (rig.strip.p().getStemInstrument (0), first);
    // A failed load keeps the old instrument but still costs its editor window, which is not
    // opened again.
    EXPECT_EQ (s.getInstrumentWindow(), nullptr);

    auto* alert = findAlert ("Could not load instrument");
    ASSERT_NE (alert, nullptr);
    // Dismisses the alert as a user would; the pumping after it lets the alert go, so that it does
    // not stay on the desktop for later tests.
    alert->exitModalState (0);
    pumpFor (100);
}

TEST (InstrumentMenu, ScanningAFolder)
{
    HostRig rig;
    SKIP_WITHOUT_SINE (rig);
    auto& p = rig.strip.p();
    // Forgets the type the rig registered, so that whatever is known at the end was found by the
    // scan.
    p.knownPlugins.clear();

    rig.strip.s().scanFolderChosen (juce::File());                                         // cancelled
    rig.strip.s().scanFolderChosen (rig.strip.rig.home.getHome().getChildFile ("nowhere")); // not a folder
    EXPECT_FALSE (p.scanRunning.load());

    const auto folder = rig.strip.rig.home.getHome().getChildFile ("Plugins");
    hosting::installBundle (folder);
    rig.strip.s().scanFolderChosen (folder);
    // The flag is already up when the call returns, so a menu built straight away shows the scan
    // as running.
    EXPECT_TRUE (p.scanRunning.load());
    // The scan ends while the message loop runs; the limit is generous because examining plug-ins
    // can be slow.
    ASSERT_TRUE (dvk::test::pumpUntil ([&] { return ! p.scanRunning.load(); }, 60000, 20));
    EXPECT_GE (p.knownPlugins.getNumTypes(), 1);

    const auto items = entries (rig.strip.s().buildInstrumentMenu (p.knownPlugins.getTypes()));
    EXPECT_TRUE (findSubMenu (items)->enabled);
}

//==============================================================================
TEST (StemWindows, EqAndPianoRollOpenOnceWithTheirSizes)
{
    // One window kind per row: how to open it, how to ask the strip for it, what it must contain,
    // and its size limits followed by its opening size.
    struct Case
    {
        const char* title;
        std::function<void (dvk::StemStrip&)> open;
        std::function<dvk::PluginHostWindow* (dvk::StemStrip&)> window;
        std::function<bool (juce::Component*)> isContent;
        int minW, minH, maxW, maxH, w, h;
    };

    const Case cases[] = {
        { "ZOLVA  -  Bass EQ", [] (dvk::StemStrip& s) { s.openEqWindow(); },
          [] (dvk::StemStrip& s) { return s.getEqWindow(); },
          [] (juce::Component* c) { return dynamic_cast<dvk::EqEditor*> (c) != nullptr; }, 480, 320, 1200, 720, 580, 380 },
        { "ZOLVA  -  Bass Piano Roll", [] (dvk::StemStrip& s) { s.openPianoRollWindow(); },
          [] (dvk::StemStrip& s) { return s.getPianoRollWindow(); },
          [] (juce::Component* c) { return dynamic_cast<dvk::PianoRoll*> (c) != nullptr; }, 420, 220, 1600, 900, 780, 380 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        // Stem 1 is what puts "Bass" in the titles. A new rig for each row keeps the window count
        // at one.
        StripRig r (1);
        r.installStemLevels ({ 0.1f, 0.2f });

        c.open (r.s());
        auto* window = c.window (r.s());
        ASSERT_NE (window, nullptr);
        c.open (r.s());
        // The same pointer proves that the first window was kept, not closed and built again.
        EXPECT_EQ (c.window (r.s()), window);
        EXPECT_EQ (countHostWindows(), 1);

        EXPECT_EQ (window->getName(), c.title);
        EXPECT_TRUE (window->isVisible());
        EXPECT_TRUE (window->isResizable());
        EXPECT_TRUE (c.isContent (window->getContentComponent()));
        auto* limits = window->getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (limits->getMinimumWidth(), c.minW);
        EXPECT_EQ (limits->getMinimumHeight(), c.minH);
        EXPECT_EQ (limits->getMaximumWidth(), c.maxW);
        EXPECT_EQ (limits->getMaximumHeight(), c.maxH);
        EXPECT_EQ (window->getWidth(), c.w);
        EXPECT_EQ (window->getHeight(), c.h);

        window->closeButtonPressed();
        // Asks the strip again rather than using the local pointer, which no longer refers to a
        // living window.
        EXPECT_EQ (c.window (r.s()), nullptr);
        EXPECT_EQ (countHostWindows(), 0);
    }
}

TEST (StemWindows, DestroyingTheStripClosesEveryWindow)
{
    HostRig rig;
    auto& s = rig.strip.s();
    s.openEqWindow();
    s.openPianoRollWindow();
    // Not skipped without the bundle: the EQ and piano roll windows are worth checking alone,
    // giving 2 windows instead of 3.
    if (rig.available())
    {
        rig.loadFromMenu();
        s.openInstrumentEditor();
    }
    EXPECT_EQ (countHostWindows(), rig.available() ? 3 : 2);

    rig.strip.strip->setLookAndFeel (nullptr);
    // Destroys the strip alone while the processor lives on, as when a plug-in's editor is closed
    // but the plug-in keeps running.
    rig.strip.strip.reset();
    EXPECT_EQ (countHostWindows(), 0);
    // Closing the editor window must not unload what it was showing.
    EXPECT_EQ (rig.strip.p().hasStemInstrument (0), rig.available());   // the instrument stays with the processor
}

TEST (InstrumentMenu, EditorWindowClosesBeforeTheProcessorReplacesOrDropsTheInstrument)
{
    HostRig rig;
    SKIP_WITHOUT_SINE (rig);
    auto& s = rig.strip.s();
    auto& p = rig.strip.p();

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };

    const Case cases[] {
        { "a restored state", [&p] { juce::MemoryBlock state;
                                     // Restores the processor's own saved state, which replaces
                                     // the hosted instance even though the settings are the same.
                                     p.getStateInformation (state);
                                     p.setStateInformation (state.getData(), (int) state.getSize()); } },
        { "a new project",    [&p] { p.resetProject(); } },
        { "removed",          [&p] { p.unloadStemInstrument (0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous case may have left the stem with or without an instrument, so one is loaded
        // only when needed.
        if (! p.hasStemInstrument (0))
            rig.loadFromMenu();
        s.openInstrumentEditor();
        ASSERT_NE (s.getInstrumentWindow(), nullptr);
        // Taken before the change: the safe pointer turns null when the editor is deleted, which a
        // plain pointer could not show.
        juce::Component::SafePointer<juce::Component> editor (s.getInstrumentWindow()->getContentComponent());
        ASSERT_NE (editor.getComponent(), nullptr);

        s.refreshControls();                      // the same instance: the window stays
        EXPECT_NE (s.getInstrumentWindow(), nullptr);

        // Gone at once, with no refresh between, and the editor with it: it was deleted
        // while its instance still lived.
        c.change();
        // The processor is changed directly here, not through the strip's menu, so the strip has
        // to hear of it before the instance goes. An editor that outlived its processor would be
        // left with a dangling reference.
        EXPECT_EQ (s.getInstrumentWindow(), nullptr);
        EXPECT_EQ (editor.getComponent(), nullptr);
        EXPECT_EQ (countHostWindows(), 0);
    }

    // The last case removed the instrument, so a refresh brings back the hint for an empty stem.
    s.refreshControls();
    EXPECT_EQ (s.getInstrumentButton().getTooltip(), "Host a VST3 / AU instrument played by this stem's MIDI.");
}

TEST (InstrumentMenu, AnotherStemsInstrumentChangingLeavesTheWindowOpen)
{
    HostRig rig;
    SKIP_WITHOUT_SINE (rig);
    auto& s = rig.strip.s();
    rig.loadFromMenu();
    s.openInstrumentEditor();
    ASSERT_NE (s.getInstrumentWindow(), nullptr);

    // Loading and then unloading on stem 3 covers both kinds of change. The strip shows stem 0 and
    // must tell from the stem number that neither concerns its window.
    ASSERT_EQ (rig.strip.p().loadStemInstrument (3, rig.description), "");
    rig.strip.p().unloadStemInstrument (3);
    EXPECT_NE (s.getInstrumentWindow(), nullptr);
    EXPECT_EQ (countHostWindows(), 1);
}
