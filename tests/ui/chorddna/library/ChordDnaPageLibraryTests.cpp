// The page's library, variation, favourite and export handlers on a real page and
// processor with the built-in catalogue.
#include "ui/chorddna/ChordDnaPage.h"
#include "ui/chorddna/library/LibraryCommands.h"
#include "ui/chorddna/library/VariationCommands.h"
#include "CommandTestSupport.h"

#include "model/dna/moves/VariationMoves.h"

#include <gtest/gtest.h>

using namespace dvk;

namespace
{
    // A real page on a real processor. The page is built from a reference to the processor, so the
    // processor is created and prepared first.
    struct PageFixture
    {
        PageFixture()
        {
            processor = std::make_unique<DravikAudioProcessor>();
            processor->prepareToPlay (48000.0, 512);
            page = std::make_unique<ChordDnaPage> (*processor);
            page->setSize (1280, 800);
        }

        // The page refers to the processor and has to go before it.
        ~PageFixture()
        {
            page.reset();
            processor.reset();
        }

        /** Loads the first study that passes the test straight into the processor. */
        void load (const std::function<bool (const dna::Study&)>& test)
        {
            for (const auto& s : processor->catalogue.studies)
            {
                if (test (s))
                {
                    // This goes past the page's own handlers, so the page is told by hand: first
                    // the new schedule, then the controls.
                    processor->selectStudy (s.id);
                    page->syncSchedule();
                    page->syncControls();
                    return;
                }
            }
            // Records a failure without stopping the test, which then carries on with whatever
            // study was loaded before.
            ADD_FAILURE() << "no such study";
        }

        // Declared first so that it exists before the processor is created and is removed only
        // after both others are gone.
        dvk::test::TempHome home;
        std::unique_ptr<DravikAudioProcessor> processor;
        std::unique_ptr<ChordDnaPage> page;
    };

    // Looks in the rows the page currently shows, after filtering, and not in the whole catalogue.
    bool listed (const ChordDnaPage& page, const juce::String& id)
    {
        for (const auto& s : page.visibleStudies)
            if (s.id == id)
                return true;
        return false;
    }
}

TEST (ChordDnaPageLibrary, ExportWithNothingLoadedSaysSoAndOpensNoChooser)
{
    PageFixture f;
    // A study that cannot be played leaves the processor without a schedule, which is the state
    // these handlers must cope with.
    f.load ([] (const dna::Study& s) { return ! dna::isPlayable (s); });
    ASSERT_EQ (f.processor->chordSchedule, nullptr);

    f.page->exportMidi();
    EXPECT_EQ (f.page->statusText, "Nothing to export yet");
    EXPECT_EQ (f.page->fileChooser, nullptr);

    // Make It Yours and Save do nothing and show nothing.
    f.page->showStatus ({});
    f.page->showMakeItYoursMenu();
    f.page->showSaveVariationDialog();
    // The status was cleared just before, so any message from the two calls would show here, and a
    // menu or dialog would raise the modal count.
    EXPECT_EQ (f.page->statusText, "");
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (ChordDnaPageLibrary, MovesAndTheWayBack)
{
    PageFixture f;
    // Starts from a study marked original, so that the way back has a known id to return to.
    f.load ([] (const dna::Study& s) { return dna::isPlayable (s) && s.status == dna::Study::original; });
    auto& p = *f.processor;
    const auto originalId = p.currentStudy.id;

    // A JUCE popup menu reports 0 when it is closed without a choice.
    f.page->makeItYoursItemChosen (0);                // dismissed
    EXPECT_FALSE (p.isVariation);

    // Menu ids for moves are the move number added to firstMoveItem, so the handler can recover
    // the move by subtraction.
    f.page->makeItYoursItemChosen (dna::variations::firstMoveItem + dna::simpler);
    EXPECT_TRUE (p.isVariation);
    EXPECT_EQ (f.page->statusText, dna::variations::getMoveStatus (dna::simpler));
    EXPECT_EQ (f.page->schedule, p.chordSchedule);    // the views took the new schedule
    EXPECT_EQ (f.page->timeline.schedule, p.chordSchedule);
    EXPECT_TRUE (f.page->originalButton.isEnabled());

    f.page->makeItYoursItemChosen (dna::variations::backToOriginalItem);
    EXPECT_FALSE (p.isVariation);
    EXPECT_EQ (p.currentStudy.id, originalId);
    EXPECT_EQ (f.page->statusText, "Showing the original study");
    EXPECT_FALSE (f.page->originalButton.isEnabled());

    // The same return path is now taken through the direct call instead of the menu item, with the
    // same outcome.
    f.page->makeItYoursItemChosen (dna::variations::firstMoveItem + dna::darker);
    f.page->showOriginalStudy();
    EXPECT_FALSE (p.isVariation);
    EXPECT_EQ (f.page->statusText, "Showing the original study");
}

TEST (ChordDnaPageLibrary, SaveDialogResultStoresTheVariation)
{
    PageFixture f;
    f.load ([] (const dna::Study& s) { return dna::isPlayable (s) && s.status == dna::Study::original; });
    auto& p = *f.processor;

    // release hands the dialog over as a raw pointer; the callers below wrap it in a unique_ptr.
    auto makeDialog = [&] (const juce::String& name)
    {
        auto* dialog = dna::variations::createSaveDialog (p.currentStudy.title, &f.page->dnaLookAndFeel).release();
        dialog->getTextEditor ("name")->setText (name);
        return dialog;
    };

    std::unique_ptr<juce::AlertWindow> cancelled (makeDialog ("Ignored"));
    // Result 0 means cancelled: the typed name is ignored and nothing is stored.
    f.page->saveVariationNamed (0, cancelled.get());
    EXPECT_TRUE (p.catalogue.variations.empty());
    // The look and feel is a member of the page, so a dialog still using it could be left pointing
    // at a destroyed object. It is detached on the cancel path as well.
    EXPECT_NE (&cancelled->getLookAndFeel(), &f.page->dnaLookAndFeel);   // taken off again

    f.page->saveVariationNamed (1, nullptr);          // the dialog has gone
    EXPECT_TRUE (p.catalogue.variations.empty());

    // The surrounding spaces are trimmed, as the status text below shows.
    std::unique_ptr<juce::AlertWindow> dialog (makeDialog ("  Night Drive "));
    f.page->saveVariationNamed (1, dialog.get());
    ASSERT_EQ (p.catalogue.variations.size(), 1u);
    EXPECT_EQ (f.page->statusText, "Saved \"Night Drive\" to your library");

    // Deleting it again from the library menu once it is the loaded study.
    const auto id = p.catalogue.variations[0].id;
    // The id was copied out beforehand, so it stays usable after the deletion empties the vector
    // it came from.
    p.selectStudy (id);
    f.page->libraryMenuItemChosen (dna::library::deleteVariationItem);
    EXPECT_EQ (f.page->statusText, "Variation deleted");
    EXPECT_TRUE (p.catalogue.variations.empty());
    EXPECT_FALSE (listed (*f.page, id));

    f.page->showStatus ({});
    // After the first deletion the loaded study is no longer a stored variation, so the command
    // returns silently and the cleared status stays empty.
    f.page->libraryMenuItemChosen (dna::library::deleteVariationItem);   // nothing left to delete
    EXPECT_EQ (f.page->statusText, "");
}

TEST (ChordDnaPageLibrary, CheckAndFavourite)
{
    PageFixture f;
    f.load ([] (const dna::Study& s) { return dna::isPlayable (s); });
    auto& p = *f.processor;

    f.page->libraryMenuItemChosen (dna::library::checkLibraryItem);
    EXPECT_EQ (f.page->statusText, dna::library::checkLibrary (p.catalogue));
    // Also holds the built-in catalogue to its own check: one faulty study would change this
    // ending.
    EXPECT_TRUE (f.page->statusText.endsWith ("awaiting review. No problems."));

    const auto id = p.currentStudy.id;
    f.page->toggleFavourite();
    EXPECT_TRUE (p.catalogue.isFavourite (id));
    f.page->favouritesOnly = true;
    // Setting the flag directly does not refilter the list, so it has to be rebuilt before looking
    // for the study.
    f.page->rebuildList();
    EXPECT_TRUE (listed (*f.page, id));

    f.page->toggleFavourite();
    EXPECT_FALSE (p.catalogue.isFavourite (id));
}
