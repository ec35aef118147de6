/*
 * Tests the on-disk store of takes: how ids and paths are formed, how audio goes to FLAC and back,
 * when a take counts as complete and which takes pruning removes. The tests that touch the store
 * first create a TempHome, which moves the takes folder to a temporary place and so has to exist
 * before a path is formed. Helpers build noise that survives 24-bit storage exactly, and take
 * folders with a chosen size and age.
 */
#include <gtest/gtest.h>

#include "processor/takes/TakeStore.h"
#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <set>
#include <unistd.h>

using dvk::test::TempHome;
namespace takes = dvk::takes;

namespace
{
    // Samples that a 24-bit file holds exactly: k / 2^23.
    juce::AudioBuffer<float> make24BitNoise (int channels, int length, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, (float) (random.nextInt (1 << 24) - (1 << 23)) / 8388608.0f);
        return b;
    }

    // The channel count is passed in so that a wider buffer can be compared on its first channels.
    // The length is asserted first because the loop indexes both buffers by it.
    void expectSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
    {
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
    }

    // A take folder of a given total size (take.xml plus a sparse payload file) and age.
    void makeTakeFolder (const juce::String& name, juce::int64 totalBytes, juce::int64 timeMs, bool withXml = true)
    {
        auto folder = takes::getTakesFolder().getChildFile (name);
        ASSERT_TRUE (folder.createDirectory());

        juce::int64 used = 0;
        if (withXml)
        {
            auto xml = folder.getChildFile ("take.xml");
            ASSERT_TRUE (xml.replaceWithText ("<Take version=\"1\"/>"));
            used = xml.getSize();
        }

        // The payload sits in a subfolder, so a take's size comes out right only if subfolders are
        // counted too.
        auto payload = folder.getChildFile ("sub").getChildFile ("master.flac");
        ASSERT_TRUE (payload.getParentDirectory().createDirectory());
        ASSERT_TRUE (payload.create());
        // Extending an empty file this way sets its length without writing data, so takes of
        // several GiB cost hardly any disk space. The bytes of take.xml are subtracted to make the
        // folder's total exact, so the total must not be smaller than that file.
        ASSERT_EQ (::truncate (payload.getFullPathName().toRawUTF8(), (off_t) (totalBytes - used)), 0);

        if (withXml)
        {
            // Set after the text has been written, since writing would replace the time with the
            // present one.
            ASSERT_TRUE (folder.getChildFile ("take.xml").setLastModificationTime (juce::Time (timeMs)));
        }
    }

    juce::StringArray remainingTakes()
    {
        juce::StringArray names;
        for (auto& f : takes::getTakesFolder().findChildFiles (juce::File::findDirectories, false))
            names.add (f.getFileName());
        // Directory listings come in no fixed order. The sort is case-sensitive, so capital
        // letters come before lower-case names such as junk.
        names.sort (false);
        return names;
    }

    // The cast comes before the shift so that these sizes, and products such as 2 * GiB, are
    // worked out in 64 bits.
    constexpr juce::int64 halfGiB = (juce::int64) 1 << 29;
    constexpr juce::int64 GiB = (juce::int64) 1 << 30;
}

TEST (TakeStore, TakeIdsHaveTheirFixedForm)
{
    // Months count from 0 here, so 11 is December and shows up as 12 in the id. The last argument
    // selects local time.
    const juce::Time moment (2026, 11, 19, 15, 11, 48, 0, true);

    EXPECT_EQ (takes::formatTakeId (moment, 42), "20261219-151148-00042");
    EXPECT_EQ (takes::formatTakeId (moment, 65535), "20261219-151148-65535");
    // The number is padded to five digits, so the length is fixed: 8 + 1 + 6 + 1 + 5 = 21.
    EXPECT_EQ (takes::formatTakeId (moment, 0).length(), 21);

    TempHome home;
    auto id = takes::createTakeId();
    EXPECT_TRUE (takes::isValidTakeId (id)) << id;
    EXPECT_EQ (id.substring (0, 8), juce::Time::getCurrentTime().formatted ("%Y%m%d"));

    // Covers numbers one digit short and one too long, a wrong separator, a letter among the
    // digits, and paths. The one ending in a slash has the right length of 21, so a length check
    // alone would accept it.
    for (auto bad : { "", "../../x", "20261219-151148-0004", "20261219-151148-000422", "20261219_151148-00042",
                      "2026121a-151148-00042", "20261219-151148-0004/", "/etc/20261219-151148" })
        EXPECT_FALSE (takes::isValidTakeId (bad)) << bad;
}

TEST (TakeStore, NewTakeIdsNeverRepeatNorReuseAFolder)
{
    TempHome home;

    // Far more ids than a second's 65536 numbers would give without a collision by chance.
    std::set<juce::String> seen;
    for (int i = 0; i < 3000; ++i)
    {
        auto id = takes::createTakeId();
        // If the whole loop ran within one second, purely random numbers would give about 69
        // repeated pairs (3000 * 2999 / 2 / 65536).
        EXPECT_TRUE (seen.insert (id).second) << "repeated " << id;
        // Every hundredth id gets a real folder that later ids must avoid. For the others, the
        // folder must not exist yet: making an id creates nothing on disk.
        if (i % 100 == 0)
            ASSERT_TRUE (takes::getTakeFolder (id).createDirectory());
        else
            EXPECT_FALSE (takes::getTakeFolder (id).exists());
    }
}

TEST (TakeStore, PathsOfATake)
{
    TempHome home;
    const juce::String id = "20261219-151148-00042";
    auto folder = home.getAppData().getChildFile ("takes").getChildFile (id);

    EXPECT_EQ (takes::getTakesFolder(), home.getAppData().getChildFile ("takes"));
    EXPECT_FALSE (takes::getTakesFolder().exists());   // forming a path creates nothing
    EXPECT_EQ (takes::getTakeXmlFile (id), folder.getChildFile ("take.xml"));

    // Any negative index means the master. Stem numbers go into the name as they are, with no
    // upper limit at the six stems used elsewhere.
    const std::pair<int, const char*> audio[] = { { -1, "master.flac" }, { -7, "master.flac" }, { 0, "stem0.flac" },
                                                  { 5, "stem5.flac" }, { 12, "stem12.flac" } };
    for (auto& [index, name] : audio)
        EXPECT_EQ (takes::getTakeAudioFile (id, index), folder.getChildFile (name)) << index;
}

TEST (TakeStore, HostileTakeIdsNeverReachOutsideTheStore)
{
    TempHome home;
    // This is exactly where "../../x" leads from the takes folder. Real files are placed there, so
    // an id that escaped would find a complete take and could overwrite or delete it.
    auto outside = home.getAppData().getParentDirectory().getChildFile ("x");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (outside.getChildFile ("take.xml").replaceWithText ("<Take/>"));
    ASSERT_TRUE (outside.getChildFile ("master.flac").replaceWithText ("precious"));

    juce::AudioBuffer<float> audio (1, 100);
    audio.clear();

    for (auto bad : { "../../x", "..", "", "../x", "x/../../..", "/etc" })
    {
        EXPECT_FALSE (takes::isTakeComplete (bad)) << bad;
        // A refused id gives an empty File, and the write and read below must in turn fail on
        // that.
        EXPECT_EQ (takes::getTakeFolder (bad), juce::File()) << bad;
        EXPECT_EQ (takes::getTakeXmlFile (bad), juce::File()) << bad;
        EXPECT_EQ (takes::getTakeAudioFile (bad, -1), juce::File()) << bad;
        EXPECT_FALSE (takes::writeFlac (takes::getTakeAudioFile (bad, -1), audio, 48000.0)) << bad;

        juce::AudioBuffer<float> read;
        double rate = 0;
        EXPECT_FALSE (takes::readFlac (takes::getTakeAudioFile (bad, -1), read, rate)) << bad;
        takes::pruneTakes (bad);
    }

    EXPECT_EQ (outside.getChildFile ("master.flac").loadFileAsString(), "precious");
    EXPECT_TRUE (outside.getChildFile ("take.xml").existsAsFile());
}

// Walks through the states in order: nothing, take.xml alone, a folder in the master's place, then
// both files. The last step uses empty files, so completeness is about their presence and not
// their content.
TEST (TakeStore, CompletenessNeedsTakeXmlAndMasterAsFiles)
{
    TempHome home;
    const juce::String id = "20261219-151148-00042";

    EXPECT_FALSE (takes::isTakeComplete (""));
    EXPECT_FALSE (takes::isTakeComplete (id));

    ASSERT_TRUE (takes::getTakeXmlFile (id).create());
    EXPECT_FALSE (takes::isTakeComplete (id));

    ASSERT_TRUE (takes::getTakeAudioFile (id, -1).createDirectory());   // a folder named master.flac
    EXPECT_FALSE (takes::isTakeComplete (id));

    ASSERT_TRUE (takes::getTakeAudioFile (id, -1).deleteRecursively());
    ASSERT_TRUE (takes::getTakeAudioFile (id, -1).create());
    EXPECT_TRUE (takes::isTakeComplete (id));
}

TEST (TakeStore, ATakeFolderReadsBackSampleExactAt24Bit)
{
    TempHome home;
    const auto id = takes::createTakeId();

    auto master = make24BitNoise (2, 30000, 1);
    // The stems differ in channel count and length from each other and from the master, so padding
    // or trimming to a common shape would show.
    std::array<juce::AudioBuffer<float>, 6> stems;
    stems[0] = make24BitNoise (2, 30000, 2);
    stems[1] = make24BitNoise (1, 25000, 3);
    stems[4] = make24BitNoise (2, 31000, 4);   // stems 2, 3 and 5 held no audio: no file

    // No step before this has made the take's folder, so the write has to create it.
    ASSERT_TRUE (takes::writeFlac (takes::getTakeAudioFile (id, -1), master, 44100.0));
    for (int s = 0; s < 6; ++s)
    {
        if (stems[(size_t) s].getNumSamples() > 0)
        {
            ASSERT_TRUE (takes::writeFlac (takes::getTakeAudioFile (id, s), stems[(size_t) s], 44100.0));
        }
    }
    ASSERT_TRUE (takes::getTakeXmlFile (id).replaceWithText ("<Take version=\"1\"/>"));

    juce::StringArray names;
    for (auto& f : takes::getTakeFolder (id).findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    // The exact list also shows that writing leaves no temporary files behind and that silent
    // stems get no file.
    EXPECT_EQ (names, juce::StringArray ({ "master.flac", "stem0.flac", "stem1.flac", "stem4.flac", "take.xml" }));
    EXPECT_TRUE (takes::isTakeComplete (id));

    // 24 bits per sample, the buffer's channel count and the given rate.
    juce::FlacAudioFormat flac;
    // The released stream now belongs to the FLAC format; the true makes it delete the stream even
    // if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (takes::getTakeAudioFile (id, 1).createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 44100.0);

    juce::AudioBuffer<float> read;
    double rate = 0;
    ASSERT_TRUE (takes::readFlac (takes::getTakeAudioFile (id, -1), read, rate));
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (read.getNumChannels(), 2);
    expectSameSamples (read, master, 2);

    // The same buffer and rate are reused, so each read has to replace the size and channel count
    // left by the one before.
    for (int s : { 0, 1, 4 })
    {
        ASSERT_TRUE (takes::readFlac (takes::getTakeAudioFile (id, s), read, rate));
        ASSERT_EQ (read.getNumChannels(), stems[(size_t) s].getNumChannels());
        expectSameSamples (read, stems[(size_t) s], read.getNumChannels());
    }
}

TEST (TakeStore, FlacEdgeCases)
{
    TempHome home;
    dvk::test::TempFolder folder;
    auto file = folder.getChildFile ("a.flac");

    // Refused writes leave an existing file alone.
    auto original = make24BitNoise (2, 1000, 5);
    ASSERT_TRUE (takes::writeFlac (file, original, 48000.0));
    auto bytes = file.getSize();

    juce::AudioBuffer<float> empty;
    // The refused inputs are a buffer without channels, one without samples, a zero rate, a NaN
    // rate and an empty path.
    EXPECT_FALSE (takes::writeFlac (file, empty, 48000.0));
    EXPECT_FALSE (takes::writeFlac (file, juce::AudioBuffer<float> (2, 0), 48000.0));
    EXPECT_FALSE (takes::writeFlac (file, original, 0.0));
    EXPECT_FALSE (takes::writeFlac (file, original, std::nan ("")));
    EXPECT_FALSE (takes::writeFlac (juce::File(), original, 48000.0));
    EXPECT_EQ (file.getSize(), bytes);

    // A replaced file holds the new audio and nothing is left beside it.
    auto replacement = make24BitNoise (1, 500, 6);
    ASSERT_TRUE (takes::writeFlac (file, replacement, 48000.0));
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);

    juce::AudioBuffer<float> read;
    double rate = 0;
    ASSERT_TRUE (takes::readFlac (file, read, rate));
    ASSERT_EQ (read.getNumChannels(), 1);
    expectSameSamples (read, replacement, 1);

    // Six channels read as their first two.
    auto six = make24BitNoise (6, 800, 7);
    auto sixFile = folder.getChildFile ("six.flac");
    ASSERT_TRUE (takes::writeFlac (sixFile, six, 48000.0));
    ASSERT_TRUE (takes::readFlac (sixFile, read, rate));
    ASSERT_EQ (read.getNumChannels(), 2);
    expectSameSamples (read, six, 2);

    // Failed reads leave buffer and rate as they were.
    auto notFlac = folder.getChildFile ("b.flac");
    ASSERT_TRUE (notFlac.replaceWithText ("this is not audio"));
    // A value no file here has, so any write to the rate by a failed read would show.
    rate = 123.0;
    auto before = read;
    // Four kinds of failure: a file that is not FLAC, a missing file, a folder and an empty path.
    for (auto& bad : { notFlac, folder.getChildFile ("missing.flac"), folder.getFolder(), juce::File() })
    {
        EXPECT_FALSE (takes::readFlac (bad, read, rate)) << bad.getFullPathName();
        EXPECT_EQ (rate, 123.0);
        expectSameSamples (read, before, 2);
    }
}

TEST (TakeStore, NewerTakeComparesTakeXmlTimes)
{
    TempHome home;
    makeTakeFolder ("a", 100, 2000000000000);
    makeTakeFolder ("b", 100, 1000000000000);
    makeTakeFolder ("c", 100, 0, false);

    auto folder = [] (const char* n) { return takes::getTakesFolder().getChildFile (n); };
    EXPECT_TRUE (takes::isNewerTake (folder ("a"), folder ("b")));
    EXPECT_FALSE (takes::isNewerTake (folder ("b"), folder ("a")));
    EXPECT_TRUE (takes::isNewerTake (folder ("b"), folder ("c")));
    // A take is not newer than itself, even without a take.xml, so the comparison can serve as a
    // strict sorting order.
    EXPECT_FALSE (takes::isNewerTake (folder ("c"), folder ("c")));
}

TEST (TakeStore, PruningKeepsTheNewestWithinTheLimitsAndTheCurrentTake)
{
    struct Take { const char* name; juce::int64 bytes; };
    struct Case
    {
        const char* what;
        std::vector<Take> newestFirst;
        const char* current;
        std::vector<const char*> kept;
    };

    // In the first case A, B and C come to 1.5 GiB; D or E would make it 2 GiB, so both go, and F
    // stays as the current take. In the third, A and B together are 1.8 GiB, too much, while A and
    // C are 1.3 GiB and fit, so pruning looks past a folder it drops to the smaller ones after it.
    const Case cases[] =
    {
        { "six of 0.5 GiB, current the oldest",
          { { "A", halfGiB }, { "B", halfGiB }, { "C", halfGiB }, { "D", halfGiB }, { "E", halfGiB }, { "F", halfGiB } },
          "F", { "A", "B", "C", "F" } },
        { "the newest stays whatever its size",
          { { "A", 2 * GiB }, { "B", GiB / 10 } }, "B", { "A", "B" } },
        { "a folder over the limit goes, a smaller one after it stays",
          { { "A", GiB }, { "B", GiB * 8 / 10 }, { "C", GiB * 3 / 10 } }, "A", { "A", "C" } },
        { "at most four besides the current take",
          { { "A", 1000 }, { "B", 1000 }, { "C", 1000 }, { "D", 1000 }, { "E", 1000 }, { "F", 1000 } },
          "", { "A", "B", "C", "D" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempHome home;
        juce::int64 t = 1800000000000;
        // The time is lowered before each call, which makes every take one minute older than the
        // one listed before it.
        for (auto& take : c.newestFirst)
            makeTakeFolder (take.name, take.bytes, t -= 60000);

        takes::pruneTakes (c.current);

        juce::StringArray expected;
        for (auto* k : c.kept)
            expected.add (k);
        EXPECT_EQ (remainingTakes(), expected);
    }
}

TEST (TakeStore, AFolderWithoutTakeXmlSortsLast)
{
    TempHome home;
    makeTakeFolder ("A", 1000, 1800000000000);
    makeTakeFolder ("B", 1000, 1700000000000);
    makeTakeFolder ("junk", 1000, 0, false);

    // Three folders are within the limits, so even one without a take.xml is kept.
    takes::pruneTakes ("");
    EXPECT_EQ (remainingTakes(), juce::StringArray ({ "A", "B", "junk" }));

    makeTakeFolder ("C", 1000, 1600000000000);
    makeTakeFolder ("D", 1000, 1500000000000);
    // Now there are five, and the one without a take.xml goes. It was created just now while C and
    // D carry take.xml times in the past, so ranking by the folder's own time would have removed D
    // instead.
    takes::pruneTakes ("");
    EXPECT_EQ (remainingTakes(), juce::StringArray ({ "A", "B", "C", "D" }));

    // No takes folder: nothing to do.
    TempHome empty;
    takes::pruneTakes ("");
    // Pruning must not create the missing folder either.
    EXPECT_FALSE (takes::getTakesFolder().exists());
}
