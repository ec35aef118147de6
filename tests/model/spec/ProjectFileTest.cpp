/*
 * Checks how a DravikSpec record goes to a project file on disk and comes back. The tests write
 * with writeProjectFile or put raw text in a temporary folder, read it with readProjectFile, and
 * compare whole records or exact bytes. One fixed text, defaultProjectText, is the expected output
 * for a default record and, cut short, also a damaged input. A failed read must return false and
 * leave the record as it was, while odd values in a well-formed file are still taken in.
 */
#include "model/spec/DravikSpec.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
    juce::String fileBytes (const juce::File& file)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (file.loadFileAsData (data));
        return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
    }

    juce::File writeRaw (const juce::File& file, const juce::String& text)
    {
        // The null line ending keeps the text's own breaks, and the two false flags give UTF-8
        // without a byte order mark, so the file holds just the characters passed in.
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // Flag lists read like binary numbers: flag 0 is the rightmost digit, and nothing is written
    // above the highest flag that is on. So melody 1000000000000001 means flags 0 and 15, and
    // harmony 1 means flag 0 alone. The CR LF breaks and the indent of wrapped attributes are part
    // of the comparison.
    const char* const defaultProjectText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<DravikSpec bpm=\"145\" root=\"5\" scale=\"1\" groove=\"0\" drum0=\"0\" drum1=\"0\" drum2=\"0\"\r\n"
        "            drum3=\"0\" drum4=\"0\" drum5=\"0\" drum6=\"0\" drum7=\"0\" drum8=\"0\" instOn0=\"1\"\r\n"
        "            instSel0=\"0\" instOn1=\"0\" instSel1=\"0\" instOn2=\"1\" instSel2=\"0\"\r\n"
        "            instOn3=\"0\" instSel3=\"0\" instOn4=\"1\" instSel4=\"0\" instOn5=\"0\"\r\n"
        "            instSel5=\"0\" instOn6=\"0\" instSel6=\"0\" instOn7=\"0\" instSel7=\"0\"\r\n"
        "            instOn8=\"0\" instSel8=\"0\" instOn9=\"0\" instSel9=\"0\" instOn10=\"0\"\r\n"
        "            instSel10=\"0\" melody=\"1000000000000001\" harmony=\"1\" mood=\"1\"\r\n"
        "            arrangement=\"0,1,2,1,3,2,4\" lyrics=\"\" composeMode=\"0\" prompt=\"\"\r\n"
        "            voiceGender=\"\"/>\r\n";
}

TEST (ProjectFile, DefaultProjectIsWrittenByteForByte)
{
    dvk::test::TempFolder temp;
    auto file = temp.getChildFile ("Song.zolva");

    EXPECT_EQ (DravikSpec().toXmlText(), defaultProjectText);
    ASSERT_TRUE (DravikSpec().writeProjectFile (file));
    EXPECT_EQ (fileBytes (file), defaultProjectText);

    DravikSpec spec;
    // Moved off the default 145 so that the read has something to restore; an untouched record
    // would equal the default even if nothing were read.
    spec.bpm = 1;
    ASSERT_TRUE (spec.readProjectFile (file));
    EXPECT_EQ (spec, DravikSpec());
}

TEST (ProjectFile, RoundTripOnDiskWithHostileTexts)
{
    dvk::test::TempFolder temp;
    auto file = temp.getChildFile ("projects/nested/Busy.zolva");   // parents are created

    DravikSpec busy;
    busy.bpm = -20;
    busy.root = 0;
    busy.scale = 7;
    // Rising order matters: a groove list comes back sorted, so { 30, 0, 2 } would not compare
    // equal after the round trip. The arrangement below keeps its order and repeats.
    busy.grooves = { 0, 2, 30 };
    busy.drums[4] = { 1, 2, 70 };
    busy.instOn.fill (true);
    busy.instSel[6] = { 0, 17 };
    busy.mood.fill (true);
    busy.composeMode = 1;
    busy.prompt = "<tag attr=\"x\"> & 'quote' ]]> \t tab";
    // Mixes CR LF, a lone LF and characters of two, three and four UTF-8 bytes. XML lets a parser
    // turn a raw line break in an attribute into a space, so the breaks need escaping to survive.
    busy.lyrics = juce::String (juce::CharPointer_UTF8 ("Line one\r\nLine two\n\xe2\x99\xaa caf\xc3\xa9 \xf0\x9f\x8e\xb5"));
    busy.voiceGender = "male";
    busy.arrangement = { 2, 2, 2, 0 };

    ASSERT_TRUE (busy.writeProjectFile (file));
    auto text = fileBytes (file);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DravikSpec "));
    // Once the CR LF pairs are gone, a remaining line feed could only be the lone one in the
    // lyrics, written unescaped.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));   // CR LF only, texts escaped

    DravikSpec back;
    ASSERT_TRUE (back.readProjectFile (file));
    EXPECT_EQ (back, busy);

    // Writing again replaces the file.
    ASSERT_TRUE (DravikSpec().writeProjectFile (file));
    EXPECT_EQ (fileBytes (file), defaultProjectText);
}

TEST (ProjectFile, AttributeOrderIsFreeAndUnknownAttributesAreIgnored)
{
    // The digits 110 turn on flags 1 and 2 and leave flag 0 off, because the rightmost digit is
    // flag 0.
    auto tree = DravikSpec::parseProjectXml ("<DravikSpec mood=\"110\" extra=\"9\" bpm=\"100\" instOn3=\"1\"/>");
    ASSERT_TRUE (tree.isValid());

    DravikSpec spec;
    spec.fromValueTree (tree);
    EXPECT_EQ (spec.bpm, 100);
    EXPECT_EQ (spec.root, 5);   // missing: kept
    EXPECT_TRUE (spec.mood[1] && spec.mood[2] && ! spec.mood[0]);
    EXPECT_TRUE (spec.instOn[3]);
    EXPECT_EQ (spec.arrangement, (std::vector<int> { 0, 1, 2, 1, 3, 2, 4 }));
}

TEST (ProjectFile, UnusableFilesFailAndLeaveTheRecordAlone)
{
    dvk::test::TempFolder temp;

    DravikSpec before;
    // Values that differ from the defaults, so a failed read that reset the record would be caught
    // as well as one that filled it.
    before.bpm = 123;
    before.lyrics = "keep me";

    auto folder = temp.getChildFile ("Folder.zolva");
    folder.createDirectory();

    struct Case { const char* label; juce::File file; };
    // The truncated case keeps 200 characters and so ends among the root element's attributes,
    // before the tag closes. The deep case is only about 210 KB (30000 times 3 plus 4 characters),
    // far smaller than Big.zolva below, so it is refused for its nesting and not for that file's
    // size.
    const Case cases[] = {
        { "empty path",     juce::File() },
        { "missing",        temp.getChildFile ("Missing.zolva") },
        { "folder",         folder },
        { "empty file",     writeRaw (temp.getChildFile ("Empty.zolva"), {}) },
        { "not XML",        writeRaw (temp.getChildFile ("Text.zolva"), "just some words") },
        { "truncated",      writeRaw (temp.getChildFile ("Cut.zolva"), juce::String (defaultProjectText).substring (0, 200)) },
        { "other root",     writeRaw (temp.getChildFile ("Other.zolva"), "<?xml version=\"1.0\"?>\r\n<DravikState bpm=\"99\"/>") },
        { "root in case",   writeRaw (temp.getChildFile ("Case.zolva"), "<dravikspec bpm=\"99\"/>") },
        { "spec as child",  writeRaw (temp.getChildFile ("Child.zolva"), "<Wrapper><DravikSpec bpm=\"99\"/></Wrapper>") },
        { "cut in its tag", writeRaw (temp.getChildFile ("Open.zolva"), "<DravikSpec bpm=\"100\" root=\"3\"") },
        { "cut after tag",  writeRaw (temp.getChildFile ("Unclosed.zolva"), "<DravikSpec bpm=\"100\" root=\"3\">") },
        // Nested far beyond any project, as a parser that recurses per element meets it.
        { "deep",           writeRaw (temp.getChildFile ("Deep.zolva"), "<DravikSpec bpm=\"100\">"
                                        + juce::String::repeatedString ("<a>", 30000)
                                        + juce::String::repeatedString ("</a>", 30000) + "</DravikSpec>") },
    };

    for (auto& c : cases)
    {
        auto spec = before;
        EXPECT_FALSE (spec.readProjectFile (c.file)) << c.label;
        EXPECT_FALSE (DravikSpec::readProjectTree (c.file).isValid()) << c.label;
        EXPECT_EQ (spec, before) << c.label;
    }

    // Larger than any project: refused before it is read.
    {
        auto big = temp.getChildFile ("Big.zolva");
        juce::FileOutputStream out (big);
        out << "<DravikSpec bpm=\"99\" lyrics=\"";
        const auto padding = juce::String::repeatedString ("x", 1 << 20);
        // 17 blocks of 2^20 characters make a 17 MiB lyrics value in an otherwise complete
        // element, so only the size can be the reason to refuse it.
        for (int i = 0; i < 17; ++i)
            out << padding;
        out << "\"/>";
        // The stream is still open when the file is read, so buffered bytes must reach the disk
        // first.
        out.flush();
        auto spec = before;
        EXPECT_FALSE (spec.readProjectFile (big));
        EXPECT_EQ (spec, before);
    }

    EXPECT_FALSE (DravikSpec().writeProjectFile (juce::File()));
    EXPECT_FALSE (DravikSpec().writeProjectFile (folder));
    EXPECT_TRUE (folder.isDirectory());
}

TEST (ProjectFile, HostileContentReadsCleanly)
{
    dvk::test::TempFolder temp;

    // Bytes that are not UTF-8 inside a text, huge numbers everywhere a number goes.
    juce::MemoryOutputStream raw;
    raw << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DravikSpec bpm=\"99999999999999999999\" "
           "root=\"-99999999999999999999\" scale=\"3x\" groove=\"99999999999999999999,1\" "
           "drum0=\"-99999999999999999999\" instOn0=\"99999999999999999999\" "
           "arrangement=\"99999999999999999999,-1,2\" melody=\"";
    for (int i = 0; i < 500; ++i)
        raw << "1";
    raw << "\" composeMode=\"99999999999999999999\" lyrics=\"caf";
    // A lead byte followed by a plain bracket, a byte that UTF-8 never uses, and a three-byte
    // sequence cut after two.
    const unsigned char bad[] = { 0xc3, 0x28, 0xff, 0xe2, 0x82 };
    raw.write (bad, sizeof (bad));
    raw << "!\"/>";

    auto file = temp.getChildFile ("Hostile.zolva");
    file.replaceWithData (raw.getData(), raw.getDataSize());

    DravikSpec spec;
    ASSERT_TRUE (spec.readProjectFile (file));
    EXPECT_EQ (spec.bpm, 2147483647);
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ (spec.root, -2147483647 - 1);
    EXPECT_EQ (spec.scale, 3);
    // The file has the huge number first and 1 second; it is clamped to the largest int and the
    // list comes back sorted.
    EXPECT_EQ (spec.grooves, (std::vector<int> { 1, 2147483647 }));
    EXPECT_EQ (spec.drums[0], std::vector<int> { -2147483647 - 1 });
    EXPECT_TRUE (spec.instOn[0]);
    EXPECT_EQ (spec.arrangement, (std::vector<int> { 2147483647, -1, 2 }));
    for (auto on : spec.melody)
        EXPECT_TRUE (on);
    EXPECT_EQ (spec.composeMode, 1);
    EXPECT_TRUE (spec.lyrics.startsWith ("caf"));
    EXPECT_TRUE (spec.lyrics.endsWith ("!"));
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (spec.lyrics.toRawUTF8(), (int) spec.lyrics.getNumBytesAsUTF8()));

    // What came in hostile still produces a request and writes back out.
    EXPECT_TRUE (spec.toRequestJson().isObject());
    // The huge composeMode was read as 1, which gives the prompt body. Going back to 0 builds the
    // guided body too, which has to cope with the out-of-range indices.
    spec.composeMode = 0;
    EXPECT_TRUE (spec.toRequestJson().isObject());
    EXPECT_TRUE (spec.writeProjectFile (temp.getChildFile ("Again.zolva")));
}
