// The stem strip's hosted instrument (the INST menu) and its floating windows.
#include "ui/output/strip/StemStrip.h"

#include "model/options/Options.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/output/editors/EqEditor.h"
#include "ui/output/editors/PianoRoll.h"
#include "ui/output/strip/PluginHostWindow.h"
#include "ui/shell/overlays/FileChoosers.h"

namespace dvk
{
namespace
{
    /** Where "Scan a folder..." starts: the user's VST3 folder, else the system's. */
    juce::File getPluginStartFolder()
    {
        // The folder in the user's home is taken if it exists as a directory; a missing one, or a
        // plain file of that name, leads to the system folder.
        const auto user = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
        if (user.isDirectory())
            return user;

        return startLocation (juce::File ("/usr/lib/vst3"));
    }
}

// Two kinds of id share this menu: the fixed InstrumentMenuItem ones, and those
// KnownPluginList::addToMenu gives to the plug-ins. instrumentMenuItemChosen tells them apart, and
// needs the same list of types to turn a plug-in id back into an index.
juce::PopupMenu StemStrip::buildInstrumentMenu (const juce::Array<juce::PluginDescription>& types) const
{
    juce::PopupMenu menu;

    if (processor.hasStemInstrument (stemIndex))
    {
        menu.addItem (InstrumentMenuItem::openEditor, "Open " + processor.getStemInstrumentName (stemIndex) + " editor");
        // The label names the mode in force and, in brackets, the one that choosing the entry
        // switches to.
        const bool layered = processor.isStemInstrumentLayered (stemIndex);
        menu.addItem (InstrumentMenuItem::switchMode, layered ? "Mode: Layer (switch to Replace)" : "Mode: Replace (switch to Layer)");
        menu.addItem (InstrumentMenuItem::removeInstrument, "Remove instrument (back to stem audio)");
        menu.addSeparator();
    }

    // Read once, so that both scan entries agree even if a scan ends while the menu is being
    // built.
    const bool scanning = processor.scanRunning.load();
    menu.addItem (InstrumentMenuItem::scan, scanning ? "Scanning..." : "Scan for VST3 / AU instruments", ! scanning);
    menu.addItem (InstrumentMenuItem::scanFolder, "Scan a folder...", ! scanning);

    juce::PopupMenu instruments;
    juce::KnownPluginList::addToMenu (instruments, types, juce::KnownPluginList::sortByManufacturer, {});
    menu.addSubMenu ("Load instrument", instruments, ! types.isEmpty());
    return menu;
}

void StemStrip::showInstrumentMenu()
{
    // One copy of the list serves both the menu and its answer. A scan may change the processor's
    // list while the menu is open, and an index looked up in the changed list could then load a
    // different plug-in.
    const auto types = processor.knownPlugins.getTypes();
    auto menu = buildInstrumentMenu (types);
    menu.setLookAndFeel (&getLookAndFeel());

    juce::Component::SafePointer<StemStrip> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&instrumentButton),
                        [safeThis, types] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->instrumentMenuItemChosen (result, types);
                        });
}

void StemStrip::instrumentMenuItemChosen (int itemId, const juce::Array<juce::PluginDescription>& shownTypes)
{
    switch (itemId)
    {
        // Leaving here keeps this id out of the plug-in lookup below the switch.
        case InstrumentMenuItem::none:
            return;

        case InstrumentMenuItem::openEditor:
            openInstrumentEditor();
            return;

        case InstrumentMenuItem::switchMode:
            // The mode is read again at the moment of choice, so this flips what is in force now
            // and not what the label said.
            processor.setStemInstrumentLayered (stemIndex, ! processor.isStemInstrumentLayered (stemIndex));
            return;

        case InstrumentMenuItem::removeInstrument:
            // The editor in the window belongs to the instance that is unloaded next, so the
            // window has to go while that instance still exists.
            closeInstrumentWindow();
            processor.unloadStemInstrument (stemIndex);
            refreshControls();
            return;

        case InstrumentMenuItem::scan:
            processor.scanForInstruments ({});
            return;

        case InstrumentMenuItem::scanFolder:
        {
            fileChooser = makeFileChooser ("Choose your VST3 / plug-in folder", getPluginStartFolder(), {});
            juce::Component::SafePointer<StemStrip> safeThis (this);
            fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                      [safeThis] (const juce::FileChooser& chooser)
                                      {
                                          if (safeThis != nullptr)
                                              safeThis->scanFolderChosen (chooser.getResult());
                                      });
            return;
        }

        // An id that is none of the fixed ones may stand for a plug-in, so it goes on to the
        // lookup below.
        default:
            break;
    }

    // The lookup gives -1 for an id that belongs to no plug-in in the list, and the range check
    // turns that into no action.
    const int index = juce::KnownPluginList::getIndexChosenByMenu (shownTypes, itemId);
    if (! juce::isPositiveAndBelow (index, shownTypes.size()))
        return;

    // The window shows the instance that is about to be replaced.
    closeInstrumentWindow();

    // An empty error text means that the instrument was loaded.
    const auto error = processor.loadStemInstrument (stemIndex, shownTypes.getReference (index));
    if (error.isNotEmpty())
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("Could not load instrument")
                                          .withMessage (error)
                                          .withButton (TRANS ("OK")),
                                      std::function<void (int)>());
    }

    // Reached after a failed load too, so the controls show whatever the processor holds by then.
    refreshControls();
}

void StemStrip::scanFolderChosen (const juce::File& result)
{
    // A cancelled dialog gives an empty File. A chosen folder is passed on as a path, where the
    // plain scan entry passes an empty argument.
    if (result != juce::File() && result.isDirectory())
        processor.scanForInstruments (result.getFullPathName());
}

//==============================================================================
void StemStrip::openInstrumentEditor()
{
    auto* instance = processor.getStemInstrument (stemIndex);
    if (instance == nullptr)
        return;

    // An earlier window owns the instance's current editor, and createEditorIfNeeded hands back an
    // existing editor instead of making another. Closing first avoids two windows owning the same
    // component.
    closeInstrumentWindow();

    const bool ownEditor = instance->hasEditor();
    // An instrument without an interface of its own gets JUCE's generic editor.
    juce::Component* editor = ownEditor ? static_cast<juce::Component*> (instance->createEditorIfNeeded())
                                        : static_cast<juce::Component*> (new juce::GenericAudioProcessorEditor (*instance));
    if (editor == nullptr)
        return;

    // The size is noted before the window takes the editor over and lays it out.
    const int editorWidth = editor->getWidth();
    const int editorHeight = editor->getHeight();

    auto window = std::make_unique<PluginHostWindow> (getStemName() + "  -  " + processor.getStemInstrumentName (stemIndex));
    juce::Component::SafePointer<StemStrip> safeThis (this);
    window->onClose = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->closeInstrumentWindow();
    };

    window->setContentOwned (editor, true);
    // The window can be resized around the generic editor, but not around a plug-in's own.
    window->setResizable (! ownEditor, false);
    // Small editors get a minimum window: one of 300 by 200 opens at 360 by 240.
    window->centreWithSize (juce::jmax (editorWidth, 360), juce::jmax (editorHeight, 240));
    window->setVisible (true);
    window->toFront (true);

    // The member has to be set before watchWindows runs, since that looks at the members to decide
    // whether the timer is needed.
    instrumentWindow = std::move (window);
    watchWindows();
}

// A second request brings the open window forward and keeps its content, whereas
// openInstrumentEditor closes its window and builds a new one.
void StemStrip::openEqWindow()
{
    if (eqWindow != nullptr)
    {
        eqWindow->toFront (true);
        return;
    }

    auto window = std::make_unique<PluginHostWindow> ("ZOLVA  -  " + getStemName() + " EQ");
    juce::Component::SafePointer<StemStrip> safeThis (this);
    window->onClose = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->closeEqWindow();
    };
    // The window owns the editor and deletes it when it closes, so no pointer to it is kept here.
    window->setContentOwned (new EqEditor (processor, stemIndex), true);
    window->setResizable (true, false);
    window->setResizeLimits (480, 320, 1200, 720);
    window->centreWithSize (580, 380);
    window->setVisible (true);
    window->toFront (true);
    eqWindow = std::move (window);
    watchWindows();
}

// Follows the same steps as openEqWindow, with its own member and size limits.
void StemStrip::openPianoRollWindow()
{
    if (pianoRollWindow != nullptr)
    {
        pianoRollWindow->toFront (true);
        return;
    }

    auto window = std::make_unique<PluginHostWindow> ("ZOLVA  -  " + getStemName() + " Piano Roll");
    juce::Component::SafePointer<StemStrip> safeThis (this);
    window->onClose = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->closePianoRollWindow();
    };
    window->setContentOwned (new PianoRoll (processor, stemIndex), true);
    window->setResizable (true, false);
    window->setResizeLimits (420, 220, 1600, 900);
    window->centreWithSize (780, 380);
    window->setVisible (true);
    window->toFront (true);
    pianoRollWindow = std::move (window);
    watchWindows();
}

// With no window open this comes down to a recheck of the timer, so callers need not test first.
void StemStrip::closeInstrumentWindow()
{
    // Taken out of the member first, so a close reached again while it goes finds nothing.
    auto window = std::move (instrumentWindow);
    window.reset();
    watchWindows();
}

// Told about a stem by number, the strip acts on its own and ignores the others.
void StemStrip::stemInstrumentAboutToChange (int stem)
{
    if (stem == stemIndex)
        closeInstrumentWindow();
}

// Empties the member before the window is destroyed, for the same reason as closeInstrumentWindow.
void StemStrip::closeEqWindow()
{
    auto window = std::move (eqWindow);
    window.reset();
    watchWindows();
}

void StemStrip::closePianoRollWindow()
{
    auto window = std::move (pianoRollWindow);
    window.reset();
    watchWindows();
}

//==============================================================================
void StemStrip::watchWindows()
{
    // One timer serves all three windows. It starts with the first to open and stops with the last
    // to close, so each method that opens or closes a window ends by calling this.
    const bool anyOpen = instrumentWindow != nullptr || eqWindow != nullptr || pianoRollWindow != nullptr;
    if (! anyOpen)
    {
        stopTimer();
        windowsSawTake = false;
    }
    else if (! isTimerRunning())
    {
        // Noted when the timer starts; opening a second window while it runs leaves the flag
        // alone.
        windowsSawTake = processor.hasTake.load();
        startTimer (200);
    }
}

void StemStrip::timerCallback()
{
    closeWindowsOfAGoneTake();
}

// Closes the windows on sign-out, or when a take that was there has gone. A window opened with no
// take stays open: hasTake is false and so is windowsSawTake. Once a take arrives the flag turns
// true, and if the take then goes, the next tick closes the windows.
void StemStrip::closeWindowsOfAGoneTake()
{
    const bool hasTake = processor.hasTake.load();
    const bool signedOut = processor.authState.load() == DravikAudioProcessor::AuthState::signedOut;

    if (signedOut || (windowsSawTake && ! hasTake))
    {
        closeInstrumentWindow();
        closeEqWindow();
        closePianoRollWindow();
        // The last close has already stopped the timer and cleared windowsSawTake; going on to the
        // line below could set it again with no window open.
        return;
    }

    windowsSawTake = windowsSawTake || hasTake;
}
}
