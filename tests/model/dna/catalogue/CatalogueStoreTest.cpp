/*
 * Exercises the part of a Catalogue that lives in the app data folder, namely the favourite and
 * recent id lists and the user's variations, and then the lookups and queries over the merged
 * list. A test creates a TempHome first, since the store folder resolves below it, and often
 * writes raw store files before calling load(). Changes then go through the catalogue and are
 * checked against the bytes on disk or a second catalogue loaded from the same folder. In the
 * merged list the built-in studies come first and the variations follow.
 */
#include "TestLibrary.h"

#include "model/dna/JsonText.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using dvk::dna::Catalogue;
using dvk::dna::Study;
using dvk::test::TestCatalogue;

namespace
{
    // Forms the path from the temporary home alone, which gives the first test something
    // independent to compare dvk::getChordDnaFolder() with.
    juce::File chordDna (const dvk::test::TempHome& home)
    {
        return home.getAppData().getChildFile ("ChordDNA");
    }

    void writeStoreFile (const dvk::test::TempHome& home, const juce::String& name, const juce::String& text)
    {
        home.writeAppDataFile ("ChordDNA/" + name, text);
    }

    // Keeps the order of the list, so comparing the result checks order as well as membership.
    juce::StringArray idsOf (const std::vector<Study>& list)
    {
        juce::StringArray ids;
        for (const auto& s : list)
            ids.add (s.id);
        return ids;
    }

    // The title repeats the id passed in, so a study can still be recognised after the catalogue
    // has given it a new id.
    Study makeVariation (const juce::String& id)
    {
        auto s = dvk::test::makeOriginal (id);
        s.title = "Mine " + id;
        return s;
    }
}

TEST (CatalogueStore, FolderIsFormedBelowTheAppDataFolderAndNotCreated)
{
    dvk::test::TempHome home;
    EXPECT_EQ (dvk::getChordDnaFolder(), chordDna (home));
    EXPECT_FALSE (chordDna (home).exists());

    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    catalogue.load();
    EXPECT_TRUE (catalogue.studies.empty());
    // Loading only reads; a missing folder counts as empty lists and is not created.
    EXPECT_FALSE (chordDna (home).exists());
}

TEST (CatalogueStore, FavouritesAreWrittenWithCrLfBetweenIdsAndReadBack)
{
    dvk::test::TempHome home;
    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    const auto file = chordDna (home).getChildFile ("favourites.txt");

    // The escapes are the UTF-8 bytes of two accented letters. The comparison below expects the
    // same bytes in the file, so the list has to be written as UTF-8.
    const juce::String accented (juce::CharPointer_UTF8 ("ref_\xc3\xbcn\xc3\xaf"));
    catalogue.setFavourite ("ab_first", true);
    catalogue.setFavourite (accented, true);
    catalogue.setFavourite ("cd_third", true);
    EXPECT_EQ (dvk::test::readBytes (file), juce::String (juce::CharPointer_UTF8 ("ab_first\r\nref_\xc3\xbcn\xc3\xaf\r\ncd_third")));

    // Marking twice keeps one entry, and the file is rewritten each time.
    file.deleteFile();
    catalogue.setFavourite ("ab_first", true);
    // The list did not change, so only the deleted file coming back can show that a write took
    // place.
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (catalogue.favourites.size(), 3);

    catalogue.setFavourite (accented, false);
    EXPECT_EQ (dvk::test::readBytes (file), "ab_first\r\ncd_third");
    EXPECT_TRUE (catalogue.isFavourite ("cd_third"));
    // Membership is tested with exact case, although loading a list treats ids that differ only in
    // case as duplicates.
    EXPECT_FALSE (catalogue.isFavourite ("CD_THIRD"));

    Catalogue reloaded;
    reloaded.load();
    EXPECT_EQ (reloaded.favourites, juce::StringArray ({ "ab_first", "cd_third" }));

    catalogue.setFavourite ("ab_first", false);
    catalogue.setFavourite ("cd_third", false);
    // Removing the last favourite leaves an empty file in place instead of deleting it.
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);
}

TEST (CatalogueStore, IdListsAreTrimmedAndDeduplicatedIgnoringCase)
{
    dvk::test::TempHome home;
    // CR LF, a lone LF and a lone CR all end a line. The padded "abc" and the "ABC" repeat the
    // first entry and are dropped, blank lines vanish, and the first spelling stays, which leaves
    // abc, xyz and last.
    writeStoreFile (home, "favourites.txt", "abc\r\n  abc \t\nABC\r\r\n\nxyz\rlast");
    // A byte-order mark is not part of the first id.
    const char withMark[] = "\xef\xbb\xbfone\ntwo\n";
    // Written as raw data so the three mark bytes arrive unchanged. The size leaves out the
    // terminating zero that sizeof counts.
    ASSERT_TRUE (chordDna (home).getChildFile ("recent.txt").replaceWithData (withMark, sizeof (withMark) - 1));

    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    catalogue.load();
    EXPECT_EQ (catalogue.favourites, juce::StringArray ({ "abc", "xyz", "last" }));
    EXPECT_EQ (catalogue.recent, juce::StringArray ({ "one", "two" }));
}

TEST (CatalogueStore, HugeIdListsLoadInReasonableTime)
{
    dvk::test::TempHome home;
    // Four mebibytes without a line break form a single id, which is kept whole.
    writeStoreFile (home, "favourites.txt", juce::String::repeatedString ("x", 4 * 1024 * 1024));

    juce::StringArray many;
    // The remainder makes each id appear twice, 50000 entries apart. Searching the list anew for
    // each entry would take billions of string comparisons, so removing duplicates needs something
    // faster.
    for (int i = 0; i < 100000; ++i)
        many.add ("id" + juce::String (i % 50000));
    writeStoreFile (home, "recent.txt", many.joinIntoString ("\r\n"));

    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    catalogue.load();
    EXPECT_EQ (catalogue.favourites.size(), 1);
    EXPECT_EQ (catalogue.recent.size(), 50000);
}

TEST (CatalogueStore, RecentListKeepsTwentyFourAfterMarking)
{
    dvk::test::TempHome home;
    juce::StringArray ids;
    for (int i = 0; i < 30; ++i)
        ids.add ("id" + juce::String (i));
    writeStoreFile (home, "recent.txt", ids.joinIntoString ("\n"));

    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    catalogue.load();
    // Loading does not shorten the list; the limit of 24 takes effect only when an id is marked.
    EXPECT_EQ (catalogue.recent.size(), 30);

    catalogue.markRecent ("new");
    EXPECT_EQ (catalogue.recent.size(), 24);
    EXPECT_EQ (catalogue.recent[0], "new");
    // The new id takes the first place, so id0 to id22 fill the other 23 and id23 to id29 fall off
    // the end.
    EXPECT_EQ (catalogue.recent[23], "id22");

    catalogue.markRecent ("id1");   // third: moves to the front without a duplicate
    EXPECT_EQ (catalogue.recent.size(), 24);
    EXPECT_EQ (catalogue.recent[0], "id1");
    EXPECT_EQ (catalogue.recent[1], "new");
    EXPECT_EQ (catalogue.recent[2], "id0");

    const auto file = chordDna (home).getChildFile ("recent.txt");
    EXPECT_TRUE (dvk::test::readBytes (file).startsWith ("id1\r\nnew\r\nid0\r\nid2\r\n"));
    EXPECT_FALSE (dvk::test::readBytes (file).endsWith ("\n"));

    file.deleteFile();
    // An empty id is ignored altogether: the list keeps its front entry, and the file deleted just
    // before is not written again.
    catalogue.markRecent ({});
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (catalogue.recent[0], "id1");
}

TEST (CatalogueStore, VariationsRoundTripThroughTheirFile)
{
    dvk::test::TempHome home;
    TestCatalogue catalogue ({ dvk::test::makeOriginal ("ab_first"), dvk::test::makeReference ("ref_x", "Modern R&B") });
    catalogue.load();

    auto source = dvk::test::makeOriginal ("ab_first");
    // The unknown shape and the reviewer are set so that the checks below can see addUserVariation
    // replace the one and clear the other.
    source.harmonicShape = Study::unknown;
    source.reviewedBy = "Someone";
    // The literal is split because a hex escape takes in as many hex digits as follow, and the
    // "be" of the next word would be read as part of it.
    source.title = juce::CharPointer_UTF8 ("\xc3\x9c" "berlied");
    const auto id = catalogue.addUserVariation (source);

    ASSERT_TRUE (id.startsWith ("var_"));
    // Skipping the four characters of "var_" leaves the creation time in milliseconds. The check
    // allows one minute of difference from the current time.
    const auto stamp = id.substring (4).getLargeIntValue();
    EXPECT_NEAR ((double) stamp, (double) juce::Time::currentTimeMillis(), 60000.0);
    EXPECT_TRUE (id.substring (4).containsOnly ("0123456789"));

    ASSERT_EQ (catalogue.variations.size(), 1u);
    // Refers to an element inside the vector, so the variations of this catalogue must not change
    // while it is in use.
    const auto& stored = catalogue.variations[0];
    EXPECT_EQ (stored.status, Study::original);
    EXPECT_EQ (stored.sourceReference, "User variation");
    EXPECT_TRUE (stored.reviewedBy.isEmpty());
    EXPECT_EQ (stored.harmonicShape, Study::progression);
    EXPECT_EQ (idsOf (catalogue.studies), juce::StringArray (juce::String ("ab_first"), juce::String ("ref_x"), id));

    const auto file = chordDna (home).getChildFile ("variations.json");
    const auto bytes = dvk::test::readBytes (file);
    EXPECT_TRUE (bytes.startsWith ("[\r\n"));
    // The file must start with the bracket itself, without a byte-order mark.
    EXPECT_FALSE (bytes.startsWithChar (0xfeff));
    EXPECT_FALSE (bytes.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (bytes.replace ("\r\n", "").containsChar ('\r'));
    EXPECT_TRUE (bytes.contains ("berlied"));

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (bytes, parsed).wasOk());
    ASSERT_EQ (parsed.size(), 1);
    EXPECT_EQ (juce::JSON::toString (parsed[0]), juce::JSON::toString (stored.toVar()));

    // A fresh load gets it back, after the built-in studies.
    TestCatalogue reloaded (catalogue.builtIns);
    reloaded.load();
    EXPECT_EQ (idsOf (reloaded.studies), idsOf (catalogue.studies));
    // Index 2 follows the two built-in studies. The printed JSON is compared so that all fields
    // written to the file count.
    EXPECT_EQ (juce::JSON::toString (reloaded.studies[2].toVar()), juce::JSON::toString (stored.toVar()));

    // Removing the last one leaves an empty array.
    EXPECT_TRUE (reloaded.removeVariation (id));
    EXPECT_EQ (dvk::test::readBytes (file), "[]");
}

TEST (CatalogueStore, VariationsMadeInOneMillisecondKeepDistinctIds)
{
    dvk::test::TempHome home;
    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    catalogue.load();

    // Every id the clock could give for the next two seconds is taken already.
    const auto now = juce::Time::currentTimeMillis();
    for (juce::int64 t = now - 10; t < now + 2000; ++t)
        catalogue.variations.push_back (makeVariation ("var_" + juce::String (t)));
    // The ids were put into the vector directly, so the merged list has to be brought in line by
    // hand before the catalogue looks for a free id.
    catalogue.studies = catalogue.variations;

    juce::StringArray ids;
    // These ids lack the "var_" prefix, so each call has to make up a new one. The calls can fall
    // within the same millisecond, and the clock alone would then give equal ids.
    for (int i = 0; i < 3; ++i)
        ids.add (catalogue.addUserVariation (makeVariation ("plain" + juce::String (i))));

    auto unique = ids;
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), 3);

    for (const auto& id : ids)
    {
        // The loop above took the ids up to now + 1999, so now + 2000 is the lowest number that
        // can be free.
        EXPECT_GE (id.substring (4).getLargeIntValue(), now + 2000) << id;
        EXPECT_EQ (catalogue.findStudy (id)->title.substring (0, 10), "Mine plain");
    }

    Catalogue reloaded;
    reloaded.load();
    // 2010 ids from the loop, covering now - 10 to now + 1999, plus the three added ones. Saving a
    // new variation therefore also wrote those that were only in memory.
    EXPECT_EQ (reloaded.variations.size(), 2013u);
    // This catalogue has the program's built-in studies in front, so only the end of the merged
    // list is compared.
    EXPECT_EQ (idsOf (reloaded.studies).joinIntoString (",").endsWith (ids.joinIntoString (",")), true);
}

TEST (CatalogueStore, AVariationIdIsKeptAndReplacesItsEarlierSelf)
{
    dvk::test::TempHome home;
    TestCatalogue catalogue ({ dvk::test::makeOriginal ("ab_first") });
    catalogue.load();

    catalogue.addUserVariation (makeVariation ("var_1"));
    catalogue.addUserVariation (makeVariation ("var_2"));
    auto changed = makeVariation ("var_1");
    changed.title = "Changed";
    // An id that already has the "var_" prefix is kept, and a study with the same id is replaced
    // instead of added.
    EXPECT_EQ (catalogue.addUserVariation (changed), "var_1");

    // The changed study stays ahead of var_2 in both lists, so replacing does not move it to the
    // end.
    EXPECT_EQ (idsOf (catalogue.variations), juce::StringArray ({ "var_1", "var_2" }));
    EXPECT_EQ (idsOf (catalogue.studies), juce::StringArray ({ "ab_first", "var_1", "var_2" }));
    EXPECT_EQ (catalogue.findStudy ("var_1")->title, "Changed");
    EXPECT_EQ (catalogue.variations[0].title, "Changed");
}

TEST (CatalogueStore, RemoveVariationTouchesOnlyUserVariations)
{
    dvk::test::TempHome home;
    TestCatalogue catalogue ({ dvk::test::makeOriginal ("ab_first") });
    catalogue.load();
    catalogue.addUserVariation (makeVariation ("var_1"));
    catalogue.setFavourite ("var_1", true);
    const auto file = chordDna (home).getChildFile ("variations.json");

    EXPECT_FALSE (catalogue.removeVariation ("ab_first"));
    EXPECT_EQ (catalogue.studies.size(), 2u);

    // With the file gone, a failed removal that still saved would be noticed by the file
    // reappearing.
    file.deleteFile();
    EXPECT_FALSE (catalogue.removeVariation ("var_unknown"));
    EXPECT_FALSE (file.exists());

    EXPECT_TRUE (catalogue.removeVariation ("var_1"));
    EXPECT_EQ (idsOf (catalogue.studies), juce::StringArray ({ "ab_first" }));
    EXPECT_TRUE (catalogue.variations.empty());
    EXPECT_EQ (dvk::test::readBytes (file), "[]");
    // Removing a variation does not touch the favourites, so its id remains marked.
    EXPECT_TRUE (catalogue.isFavourite ("var_1"));
}

TEST (CatalogueStore, OnlyValidVariationsAreReadFromTheFile)
{
    dvk::test::TempHome home;
    auto invalid = makeVariation ("var_bad");
    invalid.bpm = 400;
    // Dropping the last chord leaves the end of the bars without one, which makes the study
    // invalid although its fields are otherwise intact.
    auto uncovered = makeVariation ("var_short");
    uncovered.chords.pop_back();

    // Besides values that are not studies, the array holds one valid study whose id lacks the
    // "var_" prefix. It is passed over as well, so both the prefix and the validation decide.
    writeStoreFile (home, "variations.json",
                    "[ 5, \"text\", [], {}, null, " + juce::JSON::toString (makeVariation ("var_ok").toVar())
                      + ", " + juce::JSON::toString (makeVariation ("not_a_variation").toVar())
                      + ", " + juce::JSON::toString (invalid.toVar())
                      + ", " + juce::JSON::toString (uncovered.toVar()) + " ]");

    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    catalogue.load();
    EXPECT_EQ (idsOf (catalogue.variations), juce::StringArray ({ "var_ok" }));
    EXPECT_EQ (idsOf (catalogue.studies), juce::StringArray ({ "var_ok" }));
}

TEST (CatalogueStore, EntriesThatAreNotUsableAreKeptThroughTheNextSave)
{
    dvk::test::TempHome home;
    auto invalid = makeVariation ("var_bad");
    invalid.bpm = 400;
    const auto invalidJson = juce::JSON::toString (invalid.toVar());
    writeStoreFile (home, "variations.json", "[ " + juce::JSON::toString (makeVariation ("var_ok").toVar())
                                                 + ", " + invalidJson + ", \"text\" ]");

    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    catalogue.load();
    ASSERT_EQ (idsOf (catalogue.studies), juce::StringArray ({ "var_ok" }));

    // Saving rewrites the whole file, which is the moment when entries set aside by load() would
    // be lost if they were not written back.
    catalogue.addUserVariation (makeVariation ("var_new"));

    dvk::test::TestCatalogue reloaded;
    reloaded.load();
    EXPECT_EQ (idsOf (reloaded.variations), juce::StringArray ({ "var_ok", "var_new" }));
    // The invalid study and the plain string both survive the save, in their earlier order.
    ASSERT_EQ (reloaded.unusableVariations.size(), 2u);
    // Both sides are printed again from parsed values, so differences in spacing between the two
    // files do not matter.
    EXPECT_EQ (juce::JSON::toString (reloaded.unusableVariations[0]), juce::JSON::toString (juce::JSON::parse (invalidJson)));
    EXPECT_EQ (reloaded.unusableVariations[1].toString(), "text");
}

TEST (CatalogueStore, IdsWithLineBreaksOrTabsNeverReachTheIdLists)
{
    dvk::test::TempHome home;
    // In a file with one id per line, "var_1\r\n2" would come back as the two ids "var_1" and "2".
    // JSON can hold such characters in escaped form, so they can arrive through variations.json.
    const juce::String broken[] = { "var_1\r\n2", "var_a\nb", "var_c\td", "var_e\rf" };

    juce::StringArray entries { juce::JSON::toString (makeVariation ("var_ok").toVar()) };
    for (auto& id : broken)
        entries.add (juce::JSON::toString (makeVariation (id).toVar()));
    writeStoreFile (home, "variations.json", "[" + entries.joinIntoString (",") + "]");
    // The tab stands inside the first id, where trimming does not reach it, so the whole line is
    // dropped and only r2 remains.
    writeStoreFile (home, "recent.txt", "r\t1\r\nr2");

    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    catalogue.load();
    EXPECT_EQ (idsOf (catalogue.variations), juce::StringArray ({ "var_ok" }));
    EXPECT_EQ (idsOf (catalogue.studies), juce::StringArray ({ "var_ok" }));
    EXPECT_EQ (catalogue.recent, juce::StringArray ({ "r2" }));

    for (auto& id : broken)
    {
        // All three calls ignore the id without an error: the study is not added, and neither list
        // takes it up, as the comparisons after the loop show.
        catalogue.addOrReplace (makeVariation (id));
        catalogue.setFavourite (id, true);
        catalogue.markRecent (id);
    }
    catalogue.setFavourite ("var_ok", true);
    EXPECT_EQ (idsOf (catalogue.studies), juce::StringArray ({ "var_ok" }));
    EXPECT_EQ (dvk::test::readBytes (chordDna (home).getChildFile ("favourites.txt")), "var_ok");
    EXPECT_EQ (dvk::test::readBytes (chordDna (home).getChildFile ("recent.txt")), "r2");

    // A variation handed in with such an id is stored under a new one.
    const auto stored = catalogue.addUserVariation (makeVariation ("var_x\ny"));
    EXPECT_FALSE (stored.containsAnyOf ("\r\n\t"));
    // The id returned is the one the study was stored under, so callers must use it and not the
    // one they passed in.
    EXPECT_GE (catalogue.indexOfStudy (stored), 0);

    dvk::test::TestCatalogue reloaded;
    reloaded.load();
    EXPECT_EQ (reloaded.favourites, juce::StringArray ({ "var_ok" }));
    EXPECT_EQ (reloaded.recent, juce::StringArray ({ "r2" }));
}

TEST (CatalogueStore, DamagedOrHostileStoreFilesLeaveTheirListsEmpty)
{
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    // Apart from the nested brackets and the empty text, the cases cover a wrong top-level type,
    // truncated JSON, plain words and 20000 objects whose fields have the wrong types.
    const juce::String cases[] = {
        "{ \"id\": \"var_1\" }",                                 // an object, not an array
        "[ { \"id\": \"var_1\", ",                               // cut short
        "not json at all",
        deep,                                                     // nested far too deep for a parser's stack
        "[" + juce::String::repeatedString ("{\"id\": 7, \"chords\": \"x\", \"bars\": [1]}, ", 20000) + "1]",
        juce::String(),
    };

    for (const auto& text : cases)
    {
        // Created anew for each text, so nothing from the previous case is left in the store
        // folder.
        dvk::test::TempHome home;
        writeStoreFile (home, "variations.json", text);
        dvk::test::TestCatalogue catalogue;   // built-ins left empty
        catalogue.load();
        EXPECT_TRUE (catalogue.variations.empty());
        EXPECT_TRUE (catalogue.studies.empty());
    }
}

TEST (CatalogueStore, OversizedAndUnreadableStoreFilesAreNotRead)
{
    dvk::test::TempHome home;
    const auto folder = chordDna (home);
    // The files below are placed by hand, so the folder must exist before the first stream opens.
    ASSERT_TRUE (folder.createDirectory());

    // 50 MB of valid JSON holding one valid variation: refused by its size.
    {
        juce::FileOutputStream out (folder.getChildFile ("variations.json"));
        ASSERT_TRUE (out.openedOk());
        out << "[" << juce::JSON::toString (makeVariation ("var_big").toVar());
        // One mebibyte of blanks, written 50 times. Blanks inside the array keep the JSON valid,
        // so the content gives no reason to refuse it.
        const juce::String padding = juce::String::repeatedString (" ", 1 << 20);
        for (int i = 0; i < 50; ++i)
            out << padding;
        out << "]";
    }
    // The stream was closed with its scope, so this is the final size: 52428800 blanks plus the
    // JSON around them.
    EXPECT_GT (folder.getChildFile ("variations.json").getSize(), 50 * 1024 * 1024);

    // A folder in place of a file, and a link to nowhere.
    ASSERT_TRUE (folder.getChildFile ("favourites.txt").createDirectory());
    // The link itself can be created although its target does not exist; reading through it must
    // then give an empty list.
    ASSERT_TRUE (juce::File ("/nonexistent/recent").createSymbolicLink (folder.getChildFile ("recent.txt"), true));

    dvk::test::TestCatalogue catalogue;   // built-ins left empty
    catalogue.load();
    EXPECT_TRUE (catalogue.variations.empty());
    EXPECT_TRUE (catalogue.favourites.isEmpty());
    EXPECT_TRUE (catalogue.recent.isEmpty());

    // Writing over a folder fails quietly; the list in memory keeps the change.
    catalogue.setFavourite ("ab_first", true);
    EXPECT_TRUE (catalogue.isFavourite ("ab_first"));
    EXPECT_TRUE (folder.getChildFile ("favourites.txt").isDirectory());
}

TEST (CatalogueStore, LoadStartsAgainFromTheBuiltInsAndTheFiles)
{
    dvk::test::TempHome home;
    TestCatalogue catalogue ({ dvk::test::makeOriginal ("ab_first") });
    catalogue.load();
    // Three kinds of change precede the second load. addOrReplace and the direct change to
    // favourites stay in memory and are lost, while addUserVariation saves its study, which
    // therefore comes back.
    catalogue.addOrReplace (dvk::test::makeOriginal ("in_memory_only"));
    catalogue.favourites.add ("not saved");
    catalogue.addUserVariation (makeVariation ("var_1"));

    catalogue.load();
    EXPECT_EQ (idsOf (catalogue.studies), juce::StringArray ({ "ab_first", "var_1" }));
    EXPECT_TRUE (catalogue.favourites.isEmpty());
}

TEST (CatalogueStore, LookupsReturnCopies)
{
    dvk::test::TempHome home;
    TestCatalogue catalogue ({ dvk::test::makeOriginal ("ab_first"), dvk::test::makeOriginal ("ab_second") });
    catalogue.load();

    // The result must be an independent copy. The hundred additions below can move the vector's
    // storage and the erase shifts its elements, so a pointer into the list would no longer refer
    // to this study.
    auto found = catalogue.findStudy ("ab_second");
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (catalogue.indexOfStudy ("ab_second"), 1);

    // Changing the list afterwards leaves the result intact.
    for (int i = 0; i < 100; ++i)
        catalogue.addOrReplace (dvk::test::makeOriginal ("more" + juce::String (i)));
    catalogue.studies.erase (catalogue.studies.begin());

    EXPECT_EQ (found->id, "ab_second");
    EXPECT_EQ (found->chords.size(), 4u);
    // Lookup by id is case-sensitive and gives an empty optional when nothing matches, whereas
    // indexOfStudy reports -1.
    EXPECT_FALSE (catalogue.findStudy ("AB_SECOND").has_value());
    EXPECT_EQ (catalogue.indexOfStudy ("nothing"), -1);
}

TEST (CatalogueStore, QueriesFilterAndOrder)
{
    dvk::test::TempHome home;

    // The studies differ in tempo, key, mood, artist and tags, so that a filter can pick out some
    // of them and the expected ids stay short.
    auto slow = dvk::test::makeOriginal ("slow", "D minor", 60);
    slow.tags.set (3, "borrowed");
    auto fast = dvk::test::makeOriginal ("fast", "C major", 200);
    fast.mood = "Restless";
    auto noTempo = dvk::test::makeReference ("ref_a", "Modern R&B");
    auto pendingWithKey = dvk::test::makeReference ("ref_b", "Classic Hip-Hop");
    pendingWithKey.key = "C major";
    auto mid = dvk::test::makeOriginal ("mid", "C major", 79);
    mid.artist = "Other Type";

    // The references are mixed in among the playable studies on purpose. An unfiltered query has
    // to move slow, fast and mid to the front and still keep the library order within each group.
    TestCatalogue catalogue ({ noTempo, slow, pendingWithKey, fast, mid });
    catalogue.load();
    catalogue.setFavourite ("fast", true);
    catalogue.setFavourite ("ref_a", true);
    catalogue.markRecent ("slow");
    catalogue.markRecent ("ref_a");
    // No study has this id. It enters the recent list all the same, and the query for recent
    // studies has to skip it.
    catalogue.markRecent ("unknown");

    struct Case { const char* name; Catalogue::Query query; std::vector<const char*> ids; };

    // Starts from a default query and applies one change, so each case states only the fields it
    // is about.
    auto q = [] (auto change) { Catalogue::Query query; change (query); return query; };

    // Both tempo bounds are inclusive: 60 and 79 both match the range from 60 to 79. Studies
    // without a tempo drop out once either bound is set. Favourites still list playable studies
    // first, so fast precedes ref_a, but the recent query follows the marking order and puts the
    // pending ref_a before slow.
    const Case cases[] = {
        { "empty query: playable first, library order", {}, { "slow", "fast", "mid", "ref_a", "ref_b" } },
        { "tempo range drops unknown tempi", q ([] (auto& x) { x.minBpm = 60; x.maxBpm = 79; }), { "slow", "mid" } },
        { "minimum only", q ([] (auto& x) { x.minBpm = 160; }), { "fast" } },
        { "maximum only", q ([] (auto& x) { x.maxBpm = 60; }), { "slow" } },
        { "search ignores case and blanks", q ([] (auto& x) { x.searchText = "  BORROWED "; }), { "slow" } },
        { "search over title and artist", q ([] (auto& x) { x.searchText = "study f"; }), { "fast" } },
        { "search across the parts", q ([] (auto& x) { x.searchText = "artist of ref_a hip"; }), { "ref_a" } },
        { "key is exact", q ([] (auto& x) { x.key = "C major"; }), { "fast", "mid", "ref_b" } },
        { "key is case-sensitive", q ([] (auto& x) { x.key = "c major"; }), {} },
        { "mood", q ([] (auto& x) { x.mood = "Restless"; }), { "fast" } },
        { "artist", q ([] (auto& x) { x.artist = "Other Type"; }), { "mid" } },
        { "category", q ([] (auto& x) { x.category = "Modern R&B"; }), { "ref_a" } },
        { "complexity", q ([] (auto& x) { x.complexity = "Simple"; }), { "slow", "fast", "mid" } },
        { "favourites", q ([] (auto& x) { x.favouritesOnly = true; }), { "fast", "ref_a" } },
        { "playable", q ([] (auto& x) { x.playableOnly = true; x.key = "C major"; }), { "fast", "mid" } },
        { "recent in recent order", q ([] (auto& x) { x.recentOnly = true; }), { "ref_a", "slow" } },
    };

    for (const auto& c : cases)
    {
        juce::StringArray expected;
        for (auto* id : c.ids)
            expected.add (id);
        // Comparing lists of ids checks the order of the result along with its content.
        EXPECT_EQ (idsOf (catalogue.findStudies (c.query)), expected) << c.name;
    }
}

TEST (CatalogueStore, DistinctListsAndCounts)
{
    dvk::test::TempHome home;
    auto noArtist = dvk::test::makeOriginal ("x1", "b minor");
    noArtist.artist = {};
    noArtist.mood = {};
    auto noKey = dvk::test::makeReference ("ref_1", "Modern R&B");
    auto lower = dvk::test::makeOriginal ("x2", "A minor");
    lower.artist = "artist of ref_1";
    lower.mood = "airy";

    TestCatalogue catalogue ({ dvk::test::makeOriginal ("x0", "Eb major"), noArtist, noKey, lower,
                               dvk::test::makeReference ("ref_2", "Modern R&B") });
    catalogue.load();

    // Sorting ignores case, which puts "b minor" between "A minor" and "Eb major". The references
    // without a key add no empty entry.
    EXPECT_EQ (catalogue.getDistinctKeys(), juce::StringArray ({ "A minor", "b minor", "Eb major" }));
    EXPECT_EQ (catalogue.getDistinctMoods(), juce::StringArray ({ "airy", "Tender" }));
    // Unlike keys and moods, the artists keep an empty entry, and it sorts first. Duplicates are
    // judged with exact case, so the two spellings of ref_1's artist both stay.
    EXPECT_EQ (catalogue.getDistinctArtists(),
               juce::StringArray ({ "", "Artist of ref_1", "artist of ref_1", "Artist of ref_2", "Style Type" }));
    // The two references are pending and the three originals are playable, so together they
    // account for all five studies.
    EXPECT_EQ (catalogue.countPendingStudies(), 2);
    EXPECT_EQ (catalogue.countPlayableStudies(), 3);
}

TEST (CatalogueStore, TheProgramsCatalogueStartsWithTheBuiltInTable)
{
    dvk::test::TempHome home;
    dvk::dna::Catalogue catalogue;
    catalogue.load();
    // The same total of 206 that the self-check test expects of a complete table; a change to the
    // built-in studies has to update both numbers.
    EXPECT_EQ (catalogue.studies.size(), 206u);
    EXPECT_TRUE (catalogue.variations.empty());
}
