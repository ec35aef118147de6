/*
 * Carries out the library menu's commands as free functions that keep no state of their own: the
 * catalogue or processor is passed in, and most results go back as a status text. The menu only
 * yields item ids, and choosers are built here but launched by the caller, which then passes the
 * chosen file to the matching import or export function. Folder paths may come back as an empty
 * File, which the functions that use the Chord DNA folder check before touching the disk.
 */
#include "ui/chorddna/library/LibraryCommands.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/shell/overlays/FileChoosers.h"

namespace dvk::dna::library
{
juce::PopupMenu buildMenu (const juce::String& loadedStudyId, juce::LookAndFeel* lookAndFeel)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel);

    menu.addSectionHeader ("Library");
    menu.addItem (importItem, "Import a reviewed transcription...");
    menu.addItem (exportCatalogueItem, "Export the catalogue as JSON...");
    // Greyed out while no study is loaded. An empty id also lacks the "var_" prefix that the
    // delete item below asks for, so it disables both.
    menu.addItem (exportTemplateItem, "Export a review template for this entry...", loadedStudyId.isNotEmpty());
    menu.addSeparator();
    menu.addItem (openFolderItem, "Open the Chord folder");
    menu.addItem (checkLibraryItem, "Check the library");
    menu.addSeparator();
    menu.addItem (deleteVariationItem, "Delete this variation", loadedStudyId.startsWith ("var_"));
    return menu;
}

juce::File getVerifiedFolder()
{
    const auto folder = getChordDnaFolder();
    // Passes the empty File on, as a child of it would no longer compare equal to juce::File() and
    // would slip past the callers' checks.
    return folder == juce::File() ? juce::File() : folder.getChildFile ("verified");
}

std::unique_ptr<juce::FileChooser> makeImportChooser()
{
    return makeFileChooser ("Import a reviewed transcription", getVerifiedFolder(), "*.json");
}

std::unique_ptr<juce::FileChooser> makeCatalogueExportChooser()
{
    const auto proposal = getDefaultCatalogueExportFile();
    return makeFileChooser ("Export the catalogue",
                            startLocation (proposal.getParentDirectory(), proposal.getFileName()), "*.json");
}

std::unique_ptr<juce::FileChooser> makeTemplateExportChooser (const juce::String& studyId)
{
    const auto proposal = getDefaultTemplateFile (studyId);
    return makeFileChooser ("Export a review template",
                            startLocation (proposal.getParentDirectory(), proposal.getFileName()), "*.json");
}

juce::String importTranscription (Catalogue& catalogue, const juce::File& file)
{
    juce::StringArray messages;
    const int taken = catalogue.importFile (file, messages);

    if (taken > 0)
    {
        const auto verified = getVerifiedFolder();

        // A file picked from the verified folder itself is already in place and must not be copied
        // onto itself. From elsewhere, a file of the same name in that folder is replaced.
        if (verified != juce::File() && platform::createPrivateFolder (verified)
            && file.getParentDirectory() != verified)
        {
            // Not reported: the records stay imported until the next load either way.
            platform::copyFileReplacing (file, verified.getChildFile (file.getFileName()));
        }
    }

    if (taken == 1)
        return "1 entry verified and now playable";

    if (taken > 1)
        return juce::String (taken) + " entries verified and now playable";

    // Only the first message is shown, as the status is a single line.
    return "Nothing imported: " + (messages.isEmpty() ? juce::String ("the file held no verified records")
                                                      : messages[0]);
}

juce::String exportCatalogue (const Catalogue& catalogue, const juce::File& file)
{
    return catalogue.exportCatalogue (file) ? "Wrote " + file.getFileName()
                                            : juce::String ("Could not write that file");
}

juce::String exportTemplate (const Catalogue& catalogue, const juce::String& studyId, const juce::File& file)
{
    return catalogue.exportTemplate (studyId, file) ? juce::String ("Template written. Fill it in, then import it.")
                                                    : juce::String ("Could not write that template");
}

juce::File createChordDnaFolder()
{
    const auto folder = getChordDnaFolder();

    if (folder == juce::File() || ! platform::createPrivateFolder (folder))
        return {};

    return folder;
}

void openChordDnaFolder()
{
    const auto folder = createChordDnaFolder();

    if (folder == juce::File())
        return;

    // Handed to the desktop's opener as an argument list, never through a shell.
    juce::ChildProcess opener;
    // The flags of 0 ask for none of the child's output. The opener object goes out of scope at
    // once, which does not end the process it started.
    opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
}

juce::String checkLibrary (const Catalogue& catalogue)
{
    const auto problems = catalogue.selfCheck();

    // Gives the total but quotes only the first problem.
    if (! problems.isEmpty())
        return juce::String (problems.size()) + " problem(s): " + problems[0];

    return juce::String ((int) catalogue.studies.size()) + " entries, "
         + juce::String (catalogue.countPlayableStudies()) + " playable, "
         + juce::String (catalogue.countPendingStudies()) + " awaiting review. No problems.";
}

bool deleteLoadedVariation (DravikAudioProcessor& processor)
{
    // Removal comes first, while currentStudy still names the variation. If it fails, the
    // selection stays as it was.
    if (! processor.catalogue.removeVariation (processor.currentStudy.id))
        return false;

    processor.selectStudy (processor.originalStudy.id);
    return true;
}
}
