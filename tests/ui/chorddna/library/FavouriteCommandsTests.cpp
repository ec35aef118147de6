// The favourite star and the MIDI export: which study is marked, favourites.txt, the
// proposed names and the exported file.
#include "ui/chorddna/library/FavouriteCommands.h"
#include "CommandTestSupport.h"

#include "model/dna/moves/VariationMoves.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

using namespace dvk;
using dvk::test::DnaProcessorFixture;
using dvk::test::makeDnaStudy;
using dvk::test::TempFolder;

namespace
{
    // Looked up at each call, as the folder belongs to the temporary home of the running test.
    juce::File favouritesFile() { return getChordDnaFolder().getChildFile ("favourites.txt"); }

    int countMidiFiles (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*.mid").size();
    }
}

TEST (Favourites, PressingTheStarTwiceRestoresTheFile)
{
    DnaProcessorFixture f ({ makeDnaStudy ("one", "One"), makeDnaStudy ("two", "Two") });
    auto& cat = f.p.catalogue;
    cat.favourites = { "two", "one" };
    cat.saveFavourites();
    const auto before = favouritesFile().loadFileAsString();
    // The ids are written in list order, joined by CRLF, with no line end after the last.
    ASSERT_EQ (before, "two\r\none");

    // "one" is last in the list, so removing it and appending it again restores the same order;
    // toggling "two" twice would swap them.
    dna::favourites::toggleFavourite (cat, "one");
    EXPECT_EQ (favouritesFile().loadFileAsString(), "two");
    dna::favourites::toggleFavourite (cat, "one");
    EXPECT_EQ (favouritesFile().loadFileAsString(), before);

    // Re-added ids go to the end; ids compare exactly; duplicates all go.
    cat.favourites = { "one", "two", "one" };
    dna::favourites::toggleFavourite (cat, "one");
    EXPECT_EQ (cat.favourites, juce::StringArray ("two"));
    // Stored although no study has this id: the toggle compares it with the list, not with the
    // catalogue.
    dna::favourites::toggleFavourite (cat, "ONE");
    EXPECT_EQ (cat.favourites, juce::StringArray ({ "two", "ONE" }));

    // An empty id is ignored, which matters because getFavouriteStudyId returns one when nothing
    // is loaded.
    dna::favourites::toggleFavourite (cat, "");
    EXPECT_EQ (cat.favourites.size(), 2);
}

TEST (Favourites, AFailedWriteLeavesTheStarAsTheFileHasIt)
{
    DnaProcessorFixture f ({ makeDnaStudy ("one", "One") });
    auto& cat = f.p.catalogue;
    cat.favourites.clear();

    // A folder where the file should be: no write can succeed.
    favouritesFile().deleteFile();
    ASSERT_TRUE (favouritesFile().createDirectory());

    // The write fails, so the call returns false and the mark in memory is not kept either; list
    // and file stay in step.
    EXPECT_FALSE (dna::favourites::toggleFavourite (cat, "one"));
    EXPECT_FALSE (cat.isFavourite ("one"));

    // The folder has to go before the same call can create the file and succeed.
    ASSERT_TRUE (favouritesFile().deleteRecursively());
    EXPECT_TRUE (dna::favourites::toggleFavourite (cat, "one"));
    EXPECT_TRUE (cat.isFavourite ("one"));
}

TEST (Favourites, AVariationMarksTheStudyItCameFrom)
{
    DnaProcessorFixture f ({ makeDnaStudy ("one", "One") });
    auto& p = f.p;
    EXPECT_EQ (dna::favourites::getFavouriteStudyId (p), "");

    p.selectStudy ("one");
    p.applyVariation (dna::darker);
    ASSERT_TRUE (p.isVariation);
    // A move gives the loaded study a changed id, so the star has to work with the id of the study
    // it was made from.
    EXPECT_EQ (dna::favourites::getFavouriteStudyId (p), "one");

    dna::favourites::toggleFavourite (p.catalogue, dna::favourites::getFavouriteStudyId (p));
    p.selectStudy ("one");
    EXPECT_TRUE (p.catalogue.isFavourite ("one"));
}

TEST (MidiExport, ProposesTheTitleInTheMusicFolder)
{
    struct Case { const char* title; const char* reduced; };
    // Only ASCII letters, digits, blanks and hyphens survive here, and the outer blanks are
    // trimmed. Dropping the slash leaves the blanks on both its sides, hence the double one in the
    // first result.
    const Case cases[] = {
        { "Late Night / Soul #2", "Late Night  Soul 2" },
        { "  Blue-ish (Take 3)  ", "Blue-ish Take 3" },
        { "\xc3\x89t\xc3\xa9", "t" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (dna::favourites::reduceTitle (juce::String::fromUTF8 (c.title)), c.reduced) << c.title;

    dvk::test::TempHome home;

    // A fresh account without ~/Music: the home folder, with the name kept.
    auto proposal = dna::favourites::getMidiExportProposal ("Late Night / Soul #2");
    EXPECT_EQ (proposal, home.getHome().getChildFile ("Late Night  Soul 2.mid"));

    // Once the folder exists the same title is proposed there, so the choice is made at each call.
    ASSERT_TRUE (home.getHome().getChildFile ("Music").createDirectory());
    proposal = dna::favourites::getMidiExportProposal ("Late Night / Soul #2");
    EXPECT_EQ (proposal.getFileName(), "Late Night  Soul 2.mid");
    EXPECT_EQ (proposal.getParentDirectory(), platform::getMusicFolder());

    // A title with nothing left after reduction never proposes the hidden ".mid".
    EXPECT_EQ (dna::favourites::getMidiExportProposal (juce::String::fromUTF8 ("ÃÃ© #")).getFileName(),
               "ZOLVA Chord DNA.mid");
}

TEST (MidiExport, DragNameTurnsBlanksIntoHyphens)
{
    DnaProcessorFixture f ({ makeDnaStudy ("soul", "Late Night / Soul #2", 90) });
    f.p.selectStudy ("soul");
    const juce::File dragged (f.p.exportChordDnaMidiFile());
    // The title reduces to "Late Night  Soul 2"; each blank becomes its own hyphen, so the double
    // blank gives two. The tempo comes from the study.
    EXPECT_EQ (dragged.getFileName(), "ZOLVA-ChordDNA-Late-Night--Soul-2-90bpm.mid");
}

TEST (MidiExport, WritesTheChosenFileAndLeavesNoTemporaryFile)
{
    DnaProcessorFixture f ({ makeDnaStudy ("one", "One") });
    auto& p = f.p;
    p.selectStudy ("one");
    TempFolder out;
    // The export passes through a temporary file in this folder, which is why it is counted after
    // each case.
    const auto dragFolder = platform::getDragOutFolder();

    struct Case { const char* typed; const char* written; };
    // The extension is appended unless the name ends in it already; another is never replaced.
    const Case cases[] = { { "groove", "groove.mid" }, { "groove.txt", "groove.txt.mid" }, { "groove", "groove.mid" },
                           { "GROOVE.MID", "GROOVE.MID" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (dna::favourites::exportMidiTo (p, out.getChildFile (c.typed)), juce::String ("Exported ") + c.written);
        const auto written = out.getChildFile (c.written);
        juce::MemoryBlock data;
        ASSERT_TRUE (written.loadFileAsData (data));
        // A standard MIDI file begins with the four bytes "MThd".
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) data.getData(), 4), "MThd");
        EXPECT_EQ (countMidiFiles (dragFolder), 0);
    }

    // A target that cannot be written: reported, the temporary file still goes.
    const auto blocked = out.getChildFile ("plain-file");
    // A plain file used as a parent folder makes any write below it fail. The message still names
    // the target with its extension added.
    blocked.replaceWithText ("x");
    EXPECT_EQ (dna::favourites::exportMidiTo (p, blocked.getChildFile ("song")), "Could not write song.mid");
    EXPECT_EQ (countMidiFiles (dragFolder), 0);
}

TEST (MidiExport, NothingLoadedWritesNothing)
{
    DnaProcessorFixture f ({});
    TempFolder out;
    // With no study loaded the message is the same as for a failed write, and no empty file is
    // left at the target.
    EXPECT_EQ (dna::favourites::exportMidiTo (f.p, out.getChildFile ("song")), "Could not write song.mid");
    EXPECT_FALSE (out.getChildFile ("song.mid").exists());
}
