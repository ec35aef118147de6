// The library menu's commands: import of reviewed records, exports, the check and the
// deletion of a user variation, on a real catalogue in a temporary home.
#include "ui/chorddna/library/LibraryCommands.h"
#include "CommandTestSupport.h"

#include "model/dna/catalogue/Catalogue.h"
#include "model/dna/moves/VariationMoves.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

using namespace dvk;
using dvk::test::DnaProcessorFixture;
using dvk::test::makeDnaStudy;
using dvk::test::TempFolder;

namespace
{
    /** A reviewed record for a study of the catalogue, as a reviewer returns it. */
    juce::var reviewedRecord (dna::Study study)
    {
        // The study is a copy, so the catalogue's own record stays as it was until the import. The
        // tempo set below differs from the 90 and 92 of the fixture, which lets a test see that a
        // record was replaced.
        study.status = dna::Study::verified;
        study.reviewedBy = "A. Reviewer";
        study.sourceReference = "checked against the recording";
        study.bpm = 96;
        return study.toVar();
    }

    juce::File writeJson (const juce::File& file, const juce::var& value)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::JSON::toString (value));
        return file;
    }

    DnaProcessorFixture makeFixture()
    {
        // The tests rely on this order: studies 0 and 1 are analysed and can be verified by an
        // import, study 2 is an original. The fixture is returned as a temporary and so built in
        // place; a named local would need a move, which a JUCE processor does not have.
        return DnaProcessorFixture ({ makeDnaStudy ("ref_one", "Ref One", 90, "A minor", dna::Study::analysed),
                                      makeDnaStudy ("ref_two", "Ref Two", 92, "C major", dna::Study::analysed),
                                      makeDnaStudy ("own_one", "Own One") });
    }
}

TEST (LibraryMenu, EnablesTheTemplateAndDeleteItemsByTheLoadedId)
{
    struct Case { const char* id; bool templateOn, deleteOn; };
    // The template item needs just a loaded id, the delete item one that starts with "var_" in
    // lower case. The last id enables deletion here although deleteLoadedVariation refuses such an
    // id, as the LibraryDelete test shows.
    const Case cases[] = { { "", false, false }, { "ref_one", true, false }, { "var_17", true, true },
                           { "VAR_17", true, false }, { "var_17_var", true, true } };

    for (const auto& c : cases)
    {
        const auto entries = dvk::test::listMenu (dna::library::buildMenu (c.id, nullptr));
        // One header, two separators and six commands. This has to stop the test on failure, since
        // the rows are indexed below.
        ASSERT_EQ (entries.size(), 9u);

        EXPECT_TRUE (entries[0].header);
        EXPECT_EQ (entries[0].text, "Library");
        EXPECT_EQ (entries[1].text, "Import a reviewed transcription...");
        EXPECT_EQ (entries[2].text, "Export the catalogue as JSON...");
        EXPECT_EQ (entries[3].text, "Export a review template for this entry...");
        EXPECT_TRUE (entries[4].separator);
        EXPECT_EQ (entries[5].text, "Open the Chord folder");
        EXPECT_EQ (entries[6].text, "Check the library");
        EXPECT_TRUE (entries[7].separator);
        EXPECT_EQ (entries[8].text, "Delete this variation");

        // Pairs of row and item id. The ids run from 1 to 6 without gaps while the rows skip the
        // header and separators, so row 5 carries id 4.
        const std::pair<size_t, int> ids[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 5, 4 }, { 6, 5 }, { 8, 6 } };
        for (const auto& [row, id] : ids)
            EXPECT_EQ (entries[row].id, id);

        EXPECT_TRUE (entries[1].enabled && entries[2].enabled && entries[5].enabled && entries[6].enabled);
        EXPECT_EQ (entries[3].enabled, c.templateOn) << c.id;
        EXPECT_EQ (entries[8].enabled, c.deleteOn) << c.id;
    }
}

TEST (LibraryImport, KeepsAnAcceptedFileInTheVerifiedFolder)
{
    auto f = makeFixture();
    TempFolder elsewhere;
    const auto verified = f.chordFolder().getChildFile ("verified");
    verified.createDirectory();
    // An older file of the same name is put there first, so the comparison below also proves that
    // an import replaces it.
    verified.getChildFile ("x.json").replaceWithText ("old");

    const auto file = writeJson (elsewhere.getChildFile ("x.json"), reviewedRecord (f.p.catalogue.studies[0]));

    EXPECT_EQ (dna::library::importTranscription (f.p.catalogue, file), "1 entry verified and now playable");
    EXPECT_EQ (f.p.catalogue.findStudy ("ref_one")->status, dna::Study::verified);
    EXPECT_EQ (verified.getChildFile ("x.json").loadFileAsString(), file.loadFileAsString());

    // Imported again from the verified folder itself: no copy onto itself, still there.
    const auto kept = verified.getChildFile ("x.json");
    EXPECT_EQ (dna::library::importTranscription (f.p.catalogue, kept), "1 entry verified and now playable");
    EXPECT_EQ (kept.loadFileAsString(), file.loadFileAsString());
    // Neither import left a second, renamed copy beside it.
    EXPECT_EQ (verified.findChildFiles (juce::File::findFiles, false).size(), 1);

    // The next load re-imports it.
    f.p.catalogue.studies = { makeDnaStudy ("ref_one", "Ref One", 90, "A minor", dna::Study::analysed) };
    // The catalogue was just put back to the analysed record at 90 bpm, so the 96 below can only
    // come from the kept file.
    f.p.catalogue.importVerifiedFolder();
    EXPECT_EQ (f.p.catalogue.findStudy ("ref_one")->bpm, 96);
}

TEST (LibraryImport, ReportsTheCountOrTheFirstReason)
{
    auto f = makeFixture();
    TempFolder elsewhere;
    auto& cat = f.p.catalogue;

    juce::Array<juce::var> two { reviewedRecord (cat.studies[0]), reviewedRecord (cat.studies[1]) };
    // One known and one unknown study: the known one is still imported and counted, and the file
    // is kept.
    juce::Array<juce::var> mixed { reviewedRecord (cat.studies[0]), reviewedRecord (makeDnaStudy ("nobody", "Nobody")) };
    // Both records are refused, the second because its study is an original; only the reason for
    // the first is reported.
    juce::Array<juce::var> failing { reviewedRecord (makeDnaStudy ("nobody", "Nobody")), reviewedRecord (cat.studies[2]) };

    struct Case { const char* name; juce::var content; const char* status; bool kept; };
    const Case cases[] = {
        { "two.json", two, "2 entries verified and now playable", true },
        { "mixed.json", mixed, "1 entry verified and now playable", true },
        { "failing.json", failing, "Nothing imported: nobody: not in the catalogue - add the record first", false },
        { "empty.json", juce::var (juce::Array<juce::var>()), "Nothing imported: the file held no verified records", false },
    };

    // The cases share one catalogue, so "mixed" imports a study that "two" has already verified,
    // and it counts again.
    for (const auto& c : cases)
    {
        const auto file = writeJson (elsewhere.getChildFile (c.name), c.content);
        EXPECT_EQ (dna::library::importTranscription (cat, file), c.status) << c.name;
        EXPECT_EQ (f.chordFolder().getChildFile ("verified").getChildFile (c.name).existsAsFile(), c.kept) << c.name;
    }

    const auto missing = elsewhere.getChildFile ("gone.json");
    // A file that does not exist is named by its full path, one that cannot be parsed by its file
    // name only.
    EXPECT_EQ (dna::library::importTranscription (cat, missing),
               "Nothing imported: " + missing.getFullPathName() + ": no such file");

    const auto broken = elsewhere.getChildFile ("broken.json");
    broken.replaceWithText ("{ not json");
    EXPECT_EQ (dna::library::importTranscription (cat, broken), "Nothing imported: broken.json: not valid JSON");
}

TEST (LibraryExport, ReportsWhatWasWritten)
{
    auto f = makeFixture();
    TempFolder out;
    const auto& cat = f.p.catalogue;

    const auto catalogueFile = out.getChildFile ("all.json");
    EXPECT_EQ (dna::library::exportCatalogue (cat, catalogueFile), "Wrote all.json");
    EXPECT_TRUE (catalogueFile.existsAsFile());

    // A plain file stands where a folder is needed, so writes below it fail.
    const auto blocked = out.getChildFile ("plain-file");
    blocked.replaceWithText ("x");
    EXPECT_EQ (dna::library::exportCatalogue (cat, blocked.getChildFile ("all.json")), "Could not write that file");

    const auto templateFile = out.getChildFile ("ref_one.json");
    EXPECT_EQ (dna::library::exportTemplate (cat, "ref_one", templateFile), "Template written. Fill it in, then import it.");
    EXPECT_TRUE (templateFile.loadFileAsString().contains ("_instructions"));
    EXPECT_EQ (dna::library::exportTemplate (cat, "no_such_id", out.getChildFile ("none.json")), "Could not write that template");
    // An id that is not in the catalogue and a target that cannot be written give the same
    // message.
    EXPECT_EQ (dna::library::exportTemplate (cat, "ref_one", blocked.getChildFile ("t.json")), "Could not write that template");
}

TEST (LibraryCheck, ReportsTheFirstProblemOrTheCounts)
{
    auto f = makeFixture();
    auto& cat = f.p.catalogue;
    cat.studies.push_back (cat.studies[0]);    // a duplicate id

    const auto problems = cat.selfCheck();
    // At least two problems are needed to show that the message gives the full count but quotes
    // only the first; the check also guards problems[0].
    ASSERT_GE (problems.size(), 2);
    EXPECT_EQ (dna::library::checkLibrary (cat), juce::String (problems.size()) + " problem(s): " + problems[0]);

    cat.load();                                // the full built-in library
    // Any problem here would switch checkLibrary to its other message, so the counts could not be
    // compared.
    ASSERT_TRUE (cat.selfCheck().isEmpty());
    {
        // The expected numbers are read from the catalogue, so the test holds when the built-in
        // library grows.
        EXPECT_EQ (dna::library::checkLibrary (cat),
                   juce::String ((int) cat.studies.size()) + " entries, " + juce::String (cat.countPlayableStudies())
                       + " playable, " + juce::String (cat.countPendingStudies()) + " awaiting review. No problems.");
    }
}

TEST (LibraryDelete, RemovesTheLoadedVariationButKeepsItPlaying)
{
    auto f = makeFixture();
    auto& p = f.p;

    p.selectStudy ("own_one");
    ASSERT_TRUE (p.saveVariation ("Mine"));
    // The id is given out when saving, so it is read back; at() throws if nothing was saved.
    const auto id = p.catalogue.variations.at (0).id;
    p.selectStudy (id);
    ASSERT_EQ (p.currentStudy.id, id);

    // With a move on top the loaded id is the variation's id + "_var": nothing goes.
    p.applyVariation (dna::simpler);
    ASSERT_EQ (p.currentStudy.id, id + "_var");
    // Deletion goes by the exact loaded id, and no stored variation has the one ending in "_var".
    EXPECT_FALSE (dna::library::deleteLoadedVariation (p));
    EXPECT_TRUE (p.catalogue.findStudy (id).has_value());

    // Reverting returns to the saved variation, not to "own_one", so the loaded id matches again.
    p.revertToOriginalStudy();
    EXPECT_TRUE (dna::library::deleteLoadedVariation (p));
    EXPECT_FALSE (p.catalogue.findStudy (id).has_value());
    // The entry has to leave the file as well as the catalogue in memory.
    EXPECT_FALSE (getChordDnaFolder().getChildFile ("variations.json").loadFileAsString().contains (id));
    EXPECT_EQ (p.currentStudy.id, id);          // its id is gone, so the selection stays
    EXPECT_NE (p.chordSchedule, nullptr);

    p.selectStudy ("ref_one");
    EXPECT_FALSE (dna::library::deleteLoadedVariation (p));   // not a variation
}

TEST (LibraryFolder, TheFolderIsMadeBeforeItIsShown)
{
    dvk::test::TempHome home;
    // Without this the last check would prove nothing, as the folder might have been there
    // already.
    ASSERT_FALSE (getChordDnaFolder().isDirectory());
    EXPECT_EQ (dna::library::createChordDnaFolder(), getChordDnaFolder());
    EXPECT_TRUE (getChordDnaFolder().isDirectory());
}
