/*
 * Exercises the exchange of studies between a Catalogue and JSON files: importing reviewed records
 * over pending references, checking a whole table for drift, and exporting either the catalogue or
 * a template for one study. A test first sets up a TempHome, because load() and the exports work
 * relative to its folders, then loads a catalogue and hands it files written on the spot. Imports
 * are judged by the returned count together with the exact message list. Studies are often
 * addressed by index, so the tests also rely on an import keeping each study in its position.
 */
#include "TestLibrary.h"

#include "model/dna/Validation.h"
#include "model/dna/builtin/BuiltInStudies.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using dvk::dna::Catalogue;
using dvk::dna::Study;
using dvk::test::TestCatalogue;

namespace
{
    // Converts the studies in list order and prints them as one array over several lines. The text
    // contains its opening bracket first, which EveryRefusalHasItsText uses when it splices the
    // elements into a hand-written array.
    juce::String asJson (std::initializer_list<Study> list)
    {
        juce::Array<juce::var> elements;
        for (const auto& s : list)
            elements.add (s.toVar());
        return juce::JSON::toString (juce::var (elements), false);
    }

    // A catalogue of two supplied progressions and three reference records.
    TestCatalogue makeSmallCatalogue()
    {
        // The order below fixes the indices used by the tests: 0 is ab_first, 1 is ref_one, 2 is
        // ab_second, 3 is ref_two and 4 is ref_plain. The last has an empty category so that an
        // import can show where the category then comes from.
        auto emptyCategory = dvk::test::makeReference ("ref_plain", "");
        return TestCatalogue ({ dvk::test::makeOriginal ("ab_first"),
                                dvk::test::makeReference ("ref_one", "Modern R&B"),
                                dvk::test::makeOriginal ("ab_second"),
                                dvk::test::makeReference ("ref_two", "Classic Hip-Hop"),
                                emptyCategory });
    }

    // Outcome of one import call, with its own message list so that texts from successive imports
    // do not mix.
    struct Imported
    {
        int count = 0;
        juce::StringArray messages;
    };

    // Overwrites the file with the text and imports it at once, so one file name can serve several
    // texts in a row.
    Imported importText (Catalogue& catalogue, const juce::File& file, const juce::String& text)
    {
        file.replaceWithText (text);
        Imported result;
        result.count = catalogue.importFile (file, result.messages);
        return result;
    }
}

TEST (CatalogueImport, MissingFilesAndBadJsonAreReported)
{
    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    auto catalogue = makeSmallCatalogue();
    catalogue.load();

    // The same array goes through all three calls and ends up holding three texts, so importFile
    // appends to the list instead of clearing it.
    juce::StringArray messages;
    const auto missing = folder.getChildFile ("gone.json");
    EXPECT_EQ (catalogue.importFile (missing, messages), 0);
    EXPECT_EQ (catalogue.importFile (folder.getFolder(), messages), 0);
    // A default File has an empty path, which is why its message starts directly with the colon.
    EXPECT_EQ (catalogue.importFile (juce::File(), messages), 0);
    EXPECT_EQ (messages, juce::StringArray (missing.getFullPathName() + ": no such file",
                                            folder.getFolder().getFullPathName() + ": no such file",
                                            juce::String (": no such file")));

    // Builds 50000 nested objects around the number 1. The brackets balance, but a parser that
    // recurses once per level could exhaust its stack, so the depth itself has to lead to a
    // refusal.
    const auto deep = juce::String::repeatedString ("{\"a\":", 50000) + "1" + juce::String::repeatedString ("}", 50000);

    // Covers a cut-off object, plain words, an empty file, excessive nesting and a bare number.
    // The number shows that a top-level value which is neither object nor array gets the same
    // message as broken text.
    for (const auto& text : { juce::String ("{ \"id\": "), juce::String ("just words"), juce::String(), deep,
                              juce::String ("7") })
    {
        const auto r = importText (catalogue, folder.getChildFile ("bad.json"), text);
        EXPECT_EQ (r.count, 0);
        // This message carries only the file name, while a missing file is reported with its full
        // path. The failure output is cut to 20 characters because the nested text is 300001
        // characters long.
        EXPECT_EQ (r.messages, juce::StringArray ("bad.json: not valid JSON")) << text.substring (0, 20);
    }
}

TEST (CatalogueImport, ReviewedRecordsReplaceTheirReferenceInPlace)
{
    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    auto catalogue = makeSmallCatalogue();
    catalogue.load();

    // One object.
    auto r = importText (catalogue, folder.getChildFile ("one.json"), juce::JSON::toString (dvk::test::makeReviewed ("ref_one").toVar()));
    EXPECT_EQ (r.count, 1);
    EXPECT_TRUE (r.messages.isEmpty());

    // Index 1 is where ref_one stood before the import, so reading it here also proves that the
    // record was replaced in position and not appended.
    const auto& imported = catalogue.studies[1];
    EXPECT_EQ (imported.id, "ref_one");
    EXPECT_EQ (imported.status, Study::verified);
    EXPECT_EQ (imported.title, "Title of ref_one");      // the catalogue's title and artist
    EXPECT_EQ (imported.artist, "Artist of ref_one");
    EXPECT_EQ (imported.category, "Modern R&B");         // the catalogue's category when it has one
    EXPECT_EQ (imported.key, "C minor");
    EXPECT_EQ (imported.chords.size(), 4u);
    EXPECT_EQ (imported.reviewedBy, "A. Reviewer");

    // An array, in order; a catalogue study without a category leaves the record's own.
    auto first = dvk::test::makeReviewed ("ref_two");
    // Shares its id with the first record but has another key, so the key left at the end tells
    // which of the two was applied last.
    auto second = dvk::test::makeReviewed ("ref_two");
    second.key = "D minor";
    r = importText (catalogue, folder.getChildFile ("many.json"),
                    asJson ({ first, dvk::test::makeReviewed ("ref_plain"), second }));
    // Counts accepted records, not changed studies: ref_two twice and ref_plain once make 3,
    // although only two entries of the list differ afterwards.
    EXPECT_EQ (r.count, 3);
    EXPECT_TRUE (r.messages.isEmpty());
    EXPECT_EQ (catalogue.studies.size(), 5u);
    // The later record wins, so the D minor of the second ref_two replaces what the first one
    // brought.
    EXPECT_EQ (catalogue.studies[3].key, "D minor");
    EXPECT_EQ (catalogue.studies[4].category, "Reviewer's category");

    // In memory only: nothing is written, and the next load starts from the built-ins.
    EXPECT_FALSE (dvk::getChordDnaFolder().exists());
    catalogue.load();
    EXPECT_EQ (catalogue.studies[1].status, Study::pendingVerification);
}

TEST (CatalogueImport, EveryRefusalHasItsText)
{
    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    auto catalogue = makeSmallCatalogue();
    catalogue.load();

    auto analysed = dvk::test::makeReviewed ("ref_one");
    analysed.status = Study::analysed;
    analysed.title = {};                        // refused for its status before any validation
    auto untitled = dvk::test::makeReviewed ("ref_one");
    untitled.title = {};                        // the catalogue's title would come later: still refused
    // The three faulty ref_two records each break one rule: an unparsable chord symbol, an unknown
    // harmonic shape and a status other than verified. A correct ref_two follows them in the
    // array.
    auto badChord = dvk::test::makeReviewed ("ref_two");
    badChord.chords[1].symbol = "Q7";
    auto shapeless = dvk::test::makeReviewed ("ref_two");
    shapeless.harmonicShape = Study::unknown;
    auto pending = dvk::test::makeReviewed ("ref_two");
    pending.status = Study::pendingVerification;

    // The hand-written part opens the array with two elements that have no id. Cutting asJson's
    // text after its first bracket lets its elements and closing bracket continue that same array,
    // giving ten records in one file.
    const auto text = "[ 12, { \"title\": \"no id\" }, "
                      + asJson ({ analysed, untitled, badChord, dvk::test::makeReviewed ("ref_new"),
                                  dvk::test::makeReviewed ("ab_first"), shapeless, pending,
                                  dvk::test::makeReviewed ("ref_two") }).fromFirstOccurrenceOf ("[", false, false);

    const auto r = importText (catalogue, folder.getChildFile ("review.json"), text);
    // Nine of the ten records are refused and the last is taken, so a refusal does not stop the
    // records after it. The messages follow the order of the records.
    EXPECT_EQ (r.count, 1);
    EXPECT_EQ (r.messages, juce::StringArray ({
        "review.json: a record has no id",
        "review.json: a record has no id",
        "ref_one: status is \"analysed\" - an import must be \"verified\"",
        "ref_one: no title",
        "ref_two: chord \"Q7\" does not parse",
        "ref_new: not in the catalogue - add the record first",
        "ab_first: is an original study and cannot be overwritten",
        "ref_two: a reviewed entry must state its harmonicShape",
        "ref_two: status is \"pending_verification\" - an import must be \"verified\"" }));
    // Three refusals under the id ref_two do not block the good record that comes later, while
    // ref_one, refused twice, keeps its pending status.
    EXPECT_EQ (catalogue.studies[3].status, Study::verified);
    EXPECT_EQ (catalogue.studies[1].status, Study::pendingVerification);
}

TEST (CatalogueImport, HostileRecordsAreRefusedWithoutHarm)
{
    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    auto catalogue = makeSmallCatalogue();
    catalogue.load();

    // A large array of things that are not records: one text each, nothing imported.
    auto r = importText (catalogue, folder.getChildFile ("numbers.json"),
                         "[" + juce::String::repeatedString ("1,", 200000) + "1]");
    EXPECT_EQ (r.count, 0);
    // The repeated text supplies 200000 elements and the closing 1 adds one more, so 200001
    // messages are due and the list is not capped.
    EXPECT_EQ (r.messages.size(), 200001);

    // Wrong types everywhere in an otherwise reviewed record.
    r = importText (catalogue, folder.getChildFile ("types.json"),
                    "{ \"id\": \"ref_one\", \"title\": [1, 2], \"status\": \"verified\", \"bpm\": \"fast\", "
                    "\"bars\": { \"a\": 1 }, \"key\": 5, \"timeSignature\": 44, \"chords\": [ 1, \"C\", "
                    "{ \"symbol\": { }, \"lengthBeats\": \"x\" }, { \"symbol\": \"C\", \"lengthBeats\": 1e400 } ], "
                    "\"tags\": \"x\", \"educationalNotes\": [ null, [] ], \"confidence\": \"high\" }");
    // The id and status are well formed, so the refusal has to come from the remaining fields. The
    // length 1e400 lies beyond the range of a double. Only the presence of a message is required,
    // not a particular text.
    EXPECT_EQ (r.count, 0);
    EXPECT_FALSE (r.messages.isEmpty());
    EXPECT_EQ (catalogue.studies[1].status, Study::pendingVerification);

    // A file beyond the size limit is not read at all.
    const auto big = folder.getChildFile ("big.json");
    {
        // The inner scope destroys the stream before the import, so that buffered bytes are on
        // disk and the file has its full size.
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        out << juce::JSON::toString (dvk::test::makeReviewed ("ref_one").toVar());
        // Blanks after the record keep the JSON valid, so only the size can cause the refusal. The
        // file exceeds the limit by exactly the length of the record.
        ASSERT_TRUE (out.writeRepeatedByte (' ', (size_t) Catalogue::maxStudyFileBytes));
    }
    juce::StringArray messages;
    EXPECT_EQ (catalogue.importFile (big, messages), 0);
    EXPECT_EQ (messages, juce::StringArray ("big.json: too large to be a study file (the limit is 16 MB)"));
}

TEST (CatalogueImport, VerifiedFolderIsImportedAtLoadInNameOrder)
{
    dvk::test::TempHome home;
    // Two files target ref_one with different keys, so the surviving key reveals which one was
    // imported last.
    auto early = dvk::test::makeReviewed ("ref_one");
    early.key = "E minor";
    auto late = dvk::test::makeReviewed ("ref_one");
    late.key = "G minor";
    auto upper = dvk::test::makeReviewed ("ref_two");

    // Written in an order that no listing would happen to sort.
    home.writeAppDataFile ("ChordDNA/verified/b-late.json", juce::JSON::toString (late.toVar()));
    home.writeAppDataFile ("ChordDNA/verified/a-early.json", juce::JSON::toString (early.toVar()));
    home.writeAppDataFile ("ChordDNA/verified/UPPER.JSON", juce::JSON::toString (upper.toVar()));
    // This file and the one in the subfolder hold acceptable records for ref_plain. Its status
    // stays pending below, which shows that other extensions and deeper folders are passed over.
    home.writeAppDataFile ("ChordDNA/verified/notes.txt", juce::JSON::toString (dvk::test::makeReviewed ("ref_plain").toVar()));
    home.writeAppDataFile ("ChordDNA/verified/deeper/c.json", juce::JSON::toString (dvk::test::makeReviewed ("ref_plain").toVar()));
    // Neither a broken file nor a folder with a .json name may keep the remaining files from being
    // imported.
    home.writeAppDataFile ("ChordDNA/verified/broken.json", "{");
    ASSERT_TRUE (home.getAppData().getChildFile ("ChordDNA/verified/folder.json").createDirectory());

    // A variation stored beside them is merged after the imports.
    home.writeAppDataFile ("ChordDNA/variations.json", asJson ({ [] { auto v = dvk::test::makeOriginal ("var_7"); return v; }() }));

    auto catalogue = makeSmallCatalogue();
    catalogue.load();

    // Five built-in studies plus the stored variation; the imports replace entries and add none.
    EXPECT_EQ (catalogue.studies.size(), 6u);
    // a-early.json sets E minor and b-late.json then overrides it with G minor, although
    // b-late.json was written first.
    EXPECT_EQ (catalogue.studies[1].key, "G minor");
    EXPECT_EQ (catalogue.studies[3].status, Study::verified);
    EXPECT_EQ (catalogue.studies[4].status, Study::pendingVerification);
    EXPECT_EQ (catalogue.studies[5].id, "var_7");
}

TEST (CatalogueSelfCheck, EmptyLibrary)
{
    dvk::test::TempHome home;
    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    catalogue.load();
    // The total comes first, then one line for each category, whose expected 20 records add up to
    // the 100, and last the lack of a playable study.
    EXPECT_EQ (catalogue.selfCheck(), juce::StringArray ({
        "the reference catalogue holds 0 records, expected 100",
        "Classic Hip-Hop: 0 reference records, expected 20",
        "Modern R&B: 0 reference records, expected 20",
        "Melodic Hip-Hop: 0 reference records, expected 20",
        "Trap & Cinematic: 0 reference records, expected 20",
        "Neo-Soul, Gospel & Classic R&B: 0 reference records, expected 20",
        "no playable study in the library" }));
}

TEST (CatalogueSelfCheck, ATableOfTheCatalogueShapePassesAndDriftIsReported)
{
    dvk::test::TempHome home;
    TestCatalogue full (dvk::test::makeFullTable());
    full.load();
    EXPECT_TRUE (full.selfCheck().isEmpty()) << full.selfCheck().joinIntoString ("\n");

    // The program's own built-in table, whatever it holds, gets the same check as above once
    // it is complete; here only the call is exercised.
    Catalogue program;
    program.buildBuiltInStudies();
    // Compares two conditions, so the test passes both for a complete table of 206 studies without
    // complaints and for a table of another size that has some.
    EXPECT_EQ (program.selfCheck().isEmpty(), program.studies.size() == 206);

    // One reference record gone, one duplicated, one broken.
    auto table = dvk::test::makeFullTable();
    table.erase (table.begin() + 3);                                // a Classic Hip-Hop reference
    // The full table already has a study with this id, so the addition creates a duplicate. It is
    // an original study and therefore does not change the count of references.
    table.push_back (dvk::test::makeOriginal ("ab_first"));
    // Erasing index 3 moved the later entries down by one, so index 4 now holds what stood at 5,
    // the ref_c0_2 named in the first message.
    table[4].bpm = 92;
    TestCatalogue drifted (table);
    drifted.load();
    // Faults of single studies come before the totals. The other four categories still have their
    // 20 records and stay silent.
    EXPECT_EQ (drifted.selfCheck().joinIntoString ("\n"), juce::StringArray ({
        "ref_c0_2: pending_verification but carries a BPM",
        "duplicate id: ab_first",
        "the reference catalogue holds 99 records, expected 100",
        "Classic Hip-Hop: 19 reference records, expected 20" }).joinIntoString ("\n"));
}

TEST (CatalogueExport, CatalogueExportHoldsEveryStudyButTheVariations)
{
    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    auto catalogue = makeSmallCatalogue();
    catalogue.load();

    // Neither parent folder exists yet, so the export has to create both.
    const auto target = folder.getChildFile ("new/sub/zolva-chord-dna-catalogue.json");
    ASSERT_TRUE (catalogue.exportCatalogue (target));
    const auto before = dvk::test::readBytes (target);

    EXPECT_TRUE (before.startsWith ("[\r\n"));
    // With the CR LF pairs taken out, a remaining CR or LF would be a lone one.
    EXPECT_FALSE (before.replace ("\r\n", "").containsAnyOf ("\r\n"));

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (before, parsed).wasOk());
    ASSERT_EQ (parsed.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        // Reads each exported element back into a Study and compares the printed JSON, so a field
        // lost in either direction shows up as a text difference.
        Study back;
        ASSERT_TRUE (Study::fromVar (parsed[i], back));
        EXPECT_EQ (juce::JSON::toString (back.toVar()), juce::JSON::toString (catalogue.studies[(size_t) i].toVar()));
    }

    catalogue.addUserVariation (dvk::test::makeOriginal ("mine"));
    ASSERT_TRUE (catalogue.exportCatalogue (target));
    // Comparing the whole file shows that the added variation neither appears in it nor shifts
    // anything else.
    EXPECT_EQ (dvk::test::readBytes (target), before);

    // A folder where the file should go: false, and the folder stays.
    EXPECT_FALSE (catalogue.exportCatalogue (folder.getFolder()));
    EXPECT_TRUE (folder.getFolder().isDirectory());

    // Never loaded, so it has no studies, and the export still writes a valid empty array.
    Catalogue empty;
    ASSERT_TRUE (empty.exportCatalogue (folder.getChildFile ("empty.json")));
    EXPECT_EQ (dvk::test::readBytes (folder.getChildFile ("empty.json")), "[]");
}

TEST (CatalogueExport, ReviewTemplateIsOneLineAndImportsOnceFilledIn)
{
    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    auto catalogue = makeSmallCatalogue();
    catalogue.load();

    const auto nowhere = folder.getChildFile ("not/made/x.json");
    EXPECT_FALSE (catalogue.exportTemplate ("ref_unknown", nowhere));
    // Two steps up from x.json is the folder "not". Its absence shows that an unknown id is
    // refused before any folder is created.
    EXPECT_FALSE (nowhere.getParentDirectory().getParentDirectory().exists());

    const auto target = folder.getChildFile ("ref_one.json");
    ASSERT_TRUE (catalogue.exportTemplate ("ref_one", target));
    const auto text = dvk::test::readBytes (target);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("{"));
    EXPECT_TRUE (text.endsWith ("}"));

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (text, parsed).wasOk());
    const auto& members = parsed.getDynamicObject()->getProperties();
    // The instructions come last so that the fields to fill in precede them; the properties keep
    // the order in which they were set.
    EXPECT_EQ (members.getName (members.size() - 1).toString(), "_instructions");
    EXPECT_EQ (parsed["_instructions"].toString(),
               "Fill in bpm, key, timeSignature, harmonicShape, sourceReference, reviewedBy and chords "
               "(startBeats/lengthBeats in quarter-note beats from bar 1). The chords must cover exactly "
               "bars * beatsPerBar. Drop the finished file in the verified/ folder.");
    // The template already says verified although the study is still pending, because an import
    // refuses any other status.
    EXPECT_EQ (parsed["status"].toString(), "verified");
    EXPECT_EQ (catalogue.studies[1].status, Study::pendingVerification);   // the catalogue is untouched

    // Filled in and imported, the "_instructions" member is ignored.
    auto filled = dvk::test::makeReviewed ("ref_one").toVar();
    // Only the instructions are taken from the exported template; the other fields come from a
    // complete reviewed record.
    filled.getDynamicObject()->setProperty ("_instructions", parsed["_instructions"]);
    juce::StringArray messages;
    target.replaceWithText (juce::JSON::toString (filled, true));
    EXPECT_EQ (catalogue.importFile (target, messages), 1);
    EXPECT_TRUE (messages.isEmpty());

    // The template of an original study comes back refused.
    const auto original = folder.getChildFile ("ab_first.json");
    // Exporting does not look at the kind of study; the refusal comes at import.
    ASSERT_TRUE (catalogue.exportTemplate ("ab_first", original));
    EXPECT_EQ (catalogue.importFile (original, messages), 0);
    EXPECT_EQ (messages, juce::StringArray ("ab_first: is an original study and cannot be overwritten"));
}

TEST (CatalogueExport, ProposedFilesStayInDocuments)
{
    dvk::test::TempHome home;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    EXPECT_EQ (dvk::dna::getDefaultCatalogueExportFile(), documents.getChildFile ("zolva-chord-dna-catalogue.json"));

    // An id and the file name expected for it. In the table, separators and other characters unfit
    // for file names become underscores, and leading dots disappear: "../../etc/passwd" gives
    // "_.._etc_passwd.json". An id with nothing left, such as "..", falls back to "study.json".
    struct Case { const char* id; const char* name; };
    const Case cases[] = {
        { "abc",                 "abc.json" },
        { "ref_some_song",       "ref_some_song.json" },
        { "../../etc/passwd",    "_.._etc_passwd.json" },
        { "/absolute/path",      "_absolute_path.json" },
        { "..",                  "study.json" },
        { "",                    "study.json" },
        { "a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i.json" },
        { "new\nline",           "new_line.json" },
    };

    for (const auto& c : cases)
    {
        const auto file = dvk::dna::getDefaultTemplateFile (c.id);
        // The parent is checked apart from the name, since an id containing "../" or starting with
        // a slash could otherwise lead out of the documents folder.
        EXPECT_EQ (file.getParentDirectory(), documents) << c.id;
        EXPECT_EQ (file.getFileName(), juce::String (c.name)) << c.id;
    }
}
