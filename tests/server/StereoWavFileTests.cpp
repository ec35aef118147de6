#include <gtest/gtest.h>

#include "server/compose/StereoWavFile.h"
#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace dvk::server::compose;

namespace
{
    constexpr float fullScale = 8388608.0f;   // a 24-bit sample of 1.0

    /** The file as any WAV reader sees it, in 24-bit steps. */
    std::vector<std::array<int, 2>> readWithJuce (const juce::File& file, juce::int64& length)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        length = reader->lengthInSamples;
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        juce::AudioBuffer<float> b (2, (int) length);
        reader->read (&b, 0, (int) length, 0, true, true);
        std::vector<std::array<int, 2>> frames;
        for (int i = 0; i < (int) length; ++i)
            frames.push_back ({ (int) std::lround (b.getSample (0, i) * fullScale), (int) std::lround (b.getSample (1, i) * fullScale) });
        return frames;
    }
}

// Frames go in and out four at a time with the rest one by one: every length and every
// offset must store what one sample at a time would (rounded to nearest, ties to even,
// clipped to the 24-bit range), and a second pass rewrites the frames in place.
TEST (StereoWavFile, FramesAreStoredRoundedAndClippedAtEveryLengthAndReadBackAsWritten)
{
    dvk::test::TempFolder folder;
    const auto file = folder.getChildFile ("stem.wav");
    const juce::int64 total = 1 + 3 + 4 + 7 + 1000;

    std::vector<float> left, right;
    std::vector<std::array<int, 2>> expected;
    auto expect = [] (float x)
    {
        const float v = juce::jlimit (-fullScale, fullScale - 1.0f, x * fullScale);
        return (int) std::nearbyint (v);
    };
    for (juce::int64 i = 0; i < total; ++i)
    {
        static const float specials[] = { 0.0f, 1.0f, -1.0f, 1.5f, -7.0f, 0.5f / fullScale, 1.5f / fullScale, -2.5f / fullScale, 0.999999f };
        const float l = i < 9 ? specials[i] : (float) std::sin (0.01 * (double) i) * 1.2f;
        const float r = i < 9 ? -specials[8 - i] : (float) std::cos (0.013 * (double) i) * 0.7f;
        left.push_back (l);
        right.push_back (r);
        expected.push_back ({ expect (l), expect (r) });
    }

    {
        StereoWavFile wav;
        ASSERT_TRUE (wav.create (file, 48000.0, total));
        juce::int64 at = 0;
        for (int n : { 1, 3, 4, 7, 1000 })
        {
            ASSERT_TRUE (wav.write (at, left.data() + at, right.data() + at, n, 1.0f));
            at += n;
        }

        // Read back at other lengths; then a second pass halves every frame in place.
        std::vector<float> l ((size_t) total), r ((size_t) total);
        at = 0;
        for (int n : { 5, 2, 1000, 8 })
        {
            ASSERT_TRUE (wav.read (at, l.data() + at, r.data() + at, n, 1.0f));
            at += n;
        }
        for (size_t i = 0; i < (size_t) total; ++i)
        {
            ASSERT_EQ (l[i] * fullScale, (float) expected[i][0]) << i;
            ASSERT_EQ (r[i] * fullScale, (float) expected[i][1]) << i;
        }
        ASSERT_TRUE (wav.write (0, l.data(), r.data(), (int) total, 0.5f));
        ASSERT_TRUE (wav.close());
    }

    juce::int64 length = 0;
    const auto frames = readWithJuce (file, length);
    ASSERT_EQ (length, total);
    for (size_t i = 0; i < (size_t) total; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (frames[i][(size_t) c], (int) std::nearbyint ((float) expected[i][(size_t) c] * 0.5f)) << i << " " << c;
}

TEST (StereoWavFile, ASilentFileHasItsFullLengthOfZeros)
{
    dvk::test::TempFolder folder;
    const auto file = folder.getChildFile ("silent.wav");
    StereoWavFile wav;
    ASSERT_TRUE (wav.create (file, 48000.0, 12345));
    ASSERT_TRUE (wav.writeSilence());
    ASSERT_TRUE (wav.close());

    EXPECT_EQ (file.getSize(), 44 + 12345 * 6);
    juce::int64 length = 0;
    const auto frames = readWithJuce (file, length);
    ASSERT_EQ (length, 12345);
    for (auto& f : frames)
        ASSERT_TRUE (f[0] == 0 && f[1] == 0);
}

// A song rendered again over its old take writes its files over the old ones in place: what
// is left must be the new take alone, at its own length, whether written frame by frame or
// made silent, and whether the old file was longer or shorter.
TEST (StereoWavFile, AFileMadeAgainOverAnOldOneHoldsOnlyTheNewFrames)
{
    struct Case
    {
        const char* name;
        juce::int64 oldFrames, newFrames;
        bool silent;
    };
    const Case cases[] = {
        { "written over a longer one", 20000, 12345, false },
        { "written over a shorter one", 1000, 12345, false },
        { "silent over a longer one", 20000, 12345, true },
        { "silent over one as long", 12345, 12345, true },
    };
    dvk::test::TempFolder folder;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("stem.wav");
        {
            std::vector<float> loud ((size_t) c.oldFrames, 0.75f);
            StereoWavFile old;
            ASSERT_TRUE (old.create (file, 48000.0, c.oldFrames));
            ASSERT_TRUE (old.write (0, loud.data(), loud.data(), (int) c.oldFrames, 1.0f));
            ASSERT_TRUE (old.close());
        }

        std::vector<float> quiet ((size_t) c.newFrames, -0.25f);
        StereoWavFile wav;
        ASSERT_TRUE (wav.create (file, 48000.0, c.newFrames));
        ASSERT_TRUE (c.silent ? wav.writeSilence() : wav.write (0, quiet.data(), quiet.data(), (int) c.newFrames, 1.0f));
        ASSERT_TRUE (wav.close());

        EXPECT_EQ (file.getSize(), 44 + c.newFrames * 6);
        juce::int64 length = 0;
        const auto frames = readWithJuce (file, length);
        ASSERT_EQ (length, c.newFrames);
        const int expected = c.silent ? 0 : (int) (-0.25f * fullScale);
        for (auto& f : frames)
            ASSERT_TRUE (f[0] == expected && f[1] == expected) << f[0] << " " << f[1];
        file.deleteFile();
    }
}
