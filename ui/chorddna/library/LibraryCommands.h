#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/dna/catalogue/Catalogue.h"

#include <memory>

class DravikAudioProcessor;

/** The housekeeping commands of the Chord DNA library menu: importing reviewed
    transcriptions, exporting the catalogue and review templates, opening the Chord DNA
    folder, checking the library and deleting a user variation. Each command returns the
    status line the page shows ("" for none). Message thread only. */
namespace dvk::dna::library
{
    enum MenuItem
    {
        importItem = 1,
        exportCatalogueItem = 2,
        exportTemplateItem = 3,
        openFolderItem = 4,
        checkLibraryItem = 5,
        deleteVariationItem = 6
    };

    /** The library menu for the loaded study id, drawn with the given look-and-feel. */
    juce::PopupMenu buildMenu (const juce::String& loadedStudyId, juce::LookAndFeel* lookAndFeel);

    /** The "verified" folder inside the Chord DNA folder (not created). */
    juce::File getVerifiedFolder();

    std::unique_ptr<juce::FileChooser> makeImportChooser();
    std::unique_ptr<juce::FileChooser> makeCatalogueExportChooser();
    std::unique_ptr<juce::FileChooser> makeTemplateExportChooser (const juce::String& studyId);

    /** Imports the file's reviewed records; when any was taken the file is kept in the
        verified folder so it is imported again at every load. */
    juce::String importTranscription (Catalogue& catalogue, const juce::File& file);

    juce::String exportCatalogue (const Catalogue& catalogue, const juce::File& file);
    juce::String exportTemplate (const Catalogue& catalogue, const juce::String& studyId, const juce::File& file);

    /** Creates the Chord DNA folder (and its parents) when missing; the folder, or an empty
        File when it cannot be made. */
    juce::File createChordDnaFolder();

    /** Creates the Chord DNA folder when missing and shows it in the file browser. */
    void openChordDnaFolder();

    juce::String checkLibrary (const Catalogue& catalogue);

    /** Deletes the loaded user variation and reselects the original study; true when one went. */
    bool deleteLoadedVariation (DravikAudioProcessor& processor);
}
