// The Chord DNA page's library menu, variations, favourites and MIDI export. The work is
// done by the command functions beside this file; these members wire them to the page's
// buttons, menus, choosers and status line.
#include "ui/chorddna/ChordDnaPage.h"

#include "processor/DravikAudioProcessor.h"
#include "ui/chorddna/library/FavouriteCommands.h"
#include "ui/chorddna/library/LibraryCommands.h"
#include "ui/chorddna/library/VariationCommands.h"

namespace dvk
{
//==============================================================================
// Library menu

void ChordDnaPage::showLibraryMenu()
{
    auto menu = dna::library::buildMenu (processor.currentStudy.id, &dnaLookAndFeel);
    // The menu answers after this method has returned, and the page may be closed by then. The
    // safe pointer turns null in that case and the choice is dropped.
    juce::Component::SafePointer<ChordDnaPage> page (this);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&libraryButton),
                        [page] (int result)
                        {
                            if (page != nullptr)
                                page->libraryMenuItemChosen (result);
                        });
}

void ChordDnaPage::libraryMenuItemChosen (int itemId)
{
    using namespace dna::library;
    juce::Component::SafePointer<ChordDnaPage> page (this);

    switch (itemId)
    {
        case importItem:
            // launchAsync returns at once, so the chooser has to be held in a member to outlive
            // this call. The import, export and MIDI actions share that member, so launching one
            // replaces the chooser held before.
            fileChooser = makeImportChooser();
            fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                      [page] (const juce::FileChooser& chooser)
                                      {
                                          if (page != nullptr)
                                              page->importTranscriptionChosen (chooser);
                                      });
            break;

        case exportCatalogueItem:
            fileChooser = makeCatalogueExportChooser();
            fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting,
                                      [page] (const juce::FileChooser& chooser)
                                      {
                                          if (page != nullptr)
                                              page->exportCatalogueChosen (chooser);
                                      });
            break;

        case exportTemplateItem:
        {
            // The id is copied now and captured by value. If another study is loaded while the
            // chooser is open, the export still writes the study whose id was used to set up the
            // chooser.
            const auto studyId = processor.currentStudy.id;
            fileChooser = makeTemplateExportChooser (studyId);
            fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting,
                                      [page, studyId] (const juce::FileChooser& chooser)
                                      {
                                          if (page != nullptr)
                                              page->exportTemplateChosen (chooser, studyId);
                                      });
            break;
        }

        case openFolderItem:
            openChordDnaFolder();
            break;

        case checkLibraryItem:
            showStatus (checkLibrary (processor.catalogue));
            break;

        case deleteVariationItem:
            // A false result leaves list, controls and status line untouched.
            if (deleteLoadedVariation (processor))
            {
                rebuildList();
                showStatus ("Variation deleted");
                syncControls();
            }
            break;

        // A menu dismissed without a choice reports 0 and ends up here.
        default:
            break;
    }
}

void ChordDnaPage::importTranscriptionChosen (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();

    // A cancelled chooser yields a default File, so this is the cancel path and no status is
    // shown.
    if (file == juce::File())
        return;

    // The command reports its outcome only as text, so the list is rebuilt whether or not
    // something was added. The message is shown after the rebuild.
    const auto status = dna::library::importTranscription (processor.catalogue, file);
    rebuildList();
    showStatus (status);
}

void ChordDnaPage::exportCatalogueChosen (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();

    if (file != juce::File())
        showStatus (dna::library::exportCatalogue (processor.catalogue, file));
}

// Uses the id captured at launch instead of asking the processor for its current study.
void ChordDnaPage::exportTemplateChosen (const juce::FileChooser& chooser, const juce::String& studyId)
{
    const auto file = chooser.getResult();

    if (file != juce::File())
        showStatus (dna::library::exportTemplate (processor.catalogue, studyId, file));
}

//==============================================================================
// Variations

void ChordDnaPage::showMakeItYoursMenu()
{
    // Variations are made from a chord schedule, so without one the menu does not open.
    if (processor.chordSchedule == nullptr)
        return;

    auto menu = dna::variations::buildMenu (processor.isVariation, &dnaLookAndFeel);
    juce::Component::SafePointer<ChordDnaPage> page (this);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&makeItYoursButton),
                        [page] (int result)
                        {
                            if (page != nullptr)
                                page->makeItYoursItemChosen (result);
                        });
}

void ChordDnaPage::makeItYoursItemChosen (int itemId)
{
    using namespace dna::variations;

    // The two named items are handled first, which leaves only moves and a dismissed menu for the
    // arithmetic below.
    if (itemId == backToOriginalItem)
    {
        processor.revertToOriginalStudy();
        syncControls();
        showStatus ("Showing the original study");
        return;
    }

    if (itemId == saveItem)
    {
        showSaveVariationDialog();
        return;
    }

    // Moves occupy ten consecutive ids, so firstMoveItem + 3 becomes move 3. Ids outside that
    // block, including those of a dismissed menu, return without touching the study. Adding an
    // eleventh move means raising the limit of 9 too.
    const int move = itemId - firstMoveItem;

    if (move < 0 || move > 9)
        return;

    // applyMove works on the processor first; the page then picks up the schedule, the controls
    // and the note buttons, in that order. The status text is kept until the page has caught up.
    const auto status = applyMove (processor, move);
    syncSchedule();
    syncControls();
    rebuildNoteButtons();
    showStatus (status);

    // An open learn overlay is shown again once the page has been synced, so this has to stay
    // after the calls above.
    if (learnOpen)
        showLearnOverlay (true);
}

void ChordDnaPage::showOriginalStudy()
{
    showStatus (dna::variations::showOriginal (processor));
    syncControls();
}

void ChordDnaPage::showSaveVariationDialog()
{
    if (processor.chordSchedule == nullptr)
        return;

    // The modal manager owns the dialog from here and deletes it when it is dismissed.
    auto* dialog = dna::variations::createSaveDialog (processor.currentStudy.title, &dnaLookAndFeel).release();
    // The raw pointer must not be captured, since the dialog is deleted once dismissed. JUCE runs
    // the callback before that deletion, which is why the name can still be read from the dialog.
    juce::Component::SafePointer<juce::AlertWindow> safeDialog (dialog);
    juce::Component::SafePointer<ChordDnaPage> page (this);

    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create ([page, safeDialog] (int result)
                             {
                                 // With the page gone nothing is saved, but the dialog still has
                                 // to let go of the page's look and feel before it is destroyed.
                                 if (page != nullptr)
                                     page->saveVariationNamed (result, safeDialog);
                                 else if (safeDialog != nullptr)
                                     safeDialog->setLookAndFeel (nullptr);
                             }),
                             true);
}

void ChordDnaPage::saveVariationNamed (int result, juce::Component::SafePointer<juce::AlertWindow> dialog)
{
    if (dialog == nullptr)
        return;

    // The name is read while the dialog still exists. The look and feel is detached before the
    // result is checked, so that cancelling detaches it as well as saving.
    const auto name = dna::variations::getDialogName (*dialog);
    dialog->setLookAndFeel (nullptr);

    if (result != dna::variations::saveChosen)
        return;

    // saved is an output of saveNamed: the list is rebuilt only when it comes back true, while the
    // status text is shown on failure as well.
    bool saved = false;
    const auto status = dna::variations::saveNamed (processor, name, saved);

    if (saved)
        rebuildList();

    showStatus (status);
}

//==============================================================================
// Favourites and MIDI export

void ChordDnaPage::toggleFavourite()
{
    const auto id = dna::favourites::getFavouriteStudyId (processor);

    // An empty id means that there is no study to mark, and the click is ignored.
    if (id.isEmpty())
        return;

    // A false result adds a message but does not stop the refresh, so list and page are redrawn
    // either way.
    if (! dna::favourites::toggleFavourite (processor.catalogue, id))
        showStatus ("Couldn't save your favourites.");
    rebuildList();
    repaint();
}

void ChordDnaPage::exportMidi()
{
    // Unlike the variation menu, which returns silently, this tells the user why nothing happens.
    if (processor.chordSchedule == nullptr)
    {
        showStatus ("Nothing to export yet");
        return;
    }

    juce::Component::SafePointer<ChordDnaPage> page (this);
    fileChooser = dna::favourites::makeMidiExportChooser (processor.currentStudy.title);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [page] (const juce::FileChooser& chooser)
                              {
                                  if (page != nullptr)
                                      page->exportMidiChosen (chooser);
                              });
}

void ChordDnaPage::exportMidiChosen (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();

    // The processor is read when the file has been chosen, not when the chooser was opened.
    if (file != juce::File())
        showStatus (dna::favourites::exportMidiTo (processor, file));
}
} // namespace dvk
