/*
 * Tests the embedded one-shot WAV files, the loader that turns a category and variant into a
 * buffer at the host's rate, and the synthesised drums. One category table drives much of it: its
 * rows give the file names, the resource names and the number of variants to walk through.
 * Expected audio is decoded straight from the embedded bytes, so the loader is compared with a
 * separate path. The character of a sound is judged from its spectrum, peak level, length and zero
 * crossings. The tests share only constant tables and helpers, so they can run in any order.
 */
#include "engine/drums/DrumKit.h"
#include "support/Measures.h"
#include "engine/drums/DrumSynth.h"

#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <map>
#include <set>

using dvk::test::measures::allFinite;

namespace
{
    struct CategoryRow
    {
        int category;
        const char* prefix;
        int count;
    };

    // The rows must stay in the order of the embedded resource list, because the table test walks
    // both with one running index. The counts add up to 386, the size that test expects.
    const CategoryRow categoryTable[] = {
        { 0, "kick", 64 }, { 1, "snare", 64 }, { 2, "hihat", 55 }, { 3, "openhat", 13 }, { 4, "808", 25 },
        { 5, "clap", 64 }, { 6, "perc", 64 }, { 7, "crash", 30 }, { 8, "rim", 7 }
    };

    // Numbers start at 1 and are padded to two digits, so the 808 row with number 1 gives
    // "80801.wav": the prefix 808 followed by 01.
    juce::String fileNameOf (const CategoryRow& row, int number)
    {
        return juce::String (row.prefix) + juce::String (number).paddedLeft ('0', 2) + ".wav";
    }

    // Resource names are C++ identifiers, which can't hold a dot or begin with a digit.
    // "kick01.wav" becomes "kick01_wav", and "80801.wav" becomes "_80801_wav".
    juce::String resourceNameOf (const juce::String& fileName)
    {
        auto name = fileName.replaceCharacter ('.', '_');
        return juce::CharacterFunctions::isDigit (name[0]) ? "_" + name : name;
    }

    std::unique_ptr<juce::AudioFormatReader> openResource (const juce::String& resourceName)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size);
        if (data == nullptr)
            return {};

        // The stream reads the embedded bytes in place, since its last argument turns off the
        // internal copy. The reader takes ownership of the stream, and the true flag has the
        // format delete it if no reader can be made.
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (
            new juce::MemoryInputStream (data, (size_t) size, false), true));
    }

    // Gives the file at its own rate and channel count, without resampling. For an unknown name
    // the buffer is empty and rate keeps the caller's value, so callers start it at 0 and check
    // the length or the rate where that matters.
    juce::AudioBuffer<float> decodeResource (const juce::String& resourceName, double& rate)
    {
        auto reader = openResource (resourceName);
        if (reader == nullptr)
            return {};
        rate = reader->sampleRate;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    /** Fraction of the signal's energy (channel 0) between lo and hi Hz. */
    double energyFraction (const juce::AudioBuffer<float>& buffer, double sampleRate, double lo, double hi)
    {
        // Finds the smallest power of two that holds the whole signal; the rest of the transform
        // is zero padding. 132 samples give order 8, a transform of 256 points.
        int order = 1;
        while ((1 << order) < buffer.getNumSamples())
            ++order;

        juce::dsp::FFT fft (order);
        // The frequency-only transform works in place and needs room for twice its size in floats,
        // hence 2 << order and not 1 << order.
        std::vector<float> data ((size_t) (2 << order), 0.0f);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples(), data.begin());
        fft.performFrequencyOnlyForwardTransform (data.data());

        double inBand = 0.0, total = 0.0;
        const int bins = 1 << (order - 1);
        // Bin 0 is left out, so a constant offset counts neither as bass nor towards the total. A
        // band that starts at 0 Hz therefore really starts at the first bin.
        for (int k = 1; k < bins; ++k)
        {
            const double frequency = k * sampleRate / (1 << order);
            const double e = (double) data[(size_t) k] * data[(size_t) k];
            total += e;
            // The lower edge is included and the upper one is not, so adjoining bands don't count
            // a bin twice.
            if (frequency >= lo && frequency < hi)
                inBand += e;
        }
        // A silent signal has no energy to divide by and gives 0, which fails a test that asks for
        // a minimum fraction.
        return total > 0.0 ? inBand / total : 0.0;
    }

    /** Frequency of the strongest bin (channel 0). */
    double peakFrequency (const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        int order = 1;
        // At least 32768 points, however short the signal, which puts the bins at most about 1.35
        // Hz apart at 44.1 kHz. Low notes lie only a few hertz apart, so coarser bins would blur
        // them.
        while ((1 << order) < buffer.getNumSamples() || order < 15)
            ++order;

        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) (2 << order), 0.0f);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples(), data.begin());
        fft.performFrequencyOnlyForwardTransform (data.data());

        int best = 1;
        // On a tie the lower bin wins, because only a strictly larger value replaces the best.
        for (int k = 1; k < (1 << (order - 1)); ++k)
            if (data[(size_t) k] > data[(size_t) best])
                best = k;
        return best * sampleRate / (1 << order);
    }
}

//==============================================================================
TEST (EmbeddedDrumSet, TableHoldsTheNamedFilesInCategoryOrder)
{
    // Stops the test here on a wrong size, since the loop below indexes the lists up to the
    // table's total.
    ASSERT_EQ (BinaryData::namedResourceListSize, 386);

    int index = 0;
    // Holds addresses, not contents: it catches two names that lead to the same data, while equal
    // bytes stored twice would pass.
    std::set<const char*> seenData;

    for (const auto& row : categoryTable)
    {
        for (int number = 1; number <= row.count; ++number, ++index)
        {
            const auto fileName = fileNameOf (row, number);
            EXPECT_EQ (juce::String (BinaryData::originalFilenames[index]), fileName);
            EXPECT_EQ (juce::String (BinaryData::namedResourceList[index]), resourceNameOf (fileName));
            EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[index])), fileName);

            int size = 0;
            const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[index], size);
            ASSERT_NE (data, nullptr) << fileName;
            EXPECT_GT (size, 44);
            EXPECT_TRUE (seenData.insert (data).second) << fileName << " shares its bytes with another name";
        }
    }

    EXPECT_EQ (index, 386);
    EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename ("_80801_wav")), "80801.wav");
}

TEST (EmbeddedDrumSet, UnknownNamesGiveNothing)
{
    // The third name is one past the last kick, and the fourth is a file name where a resource
    // name is needed.
    for (const char* name : { "no_such_wav", "", "kick65_wav", "kick01.wav" })
    {
        // Starts at a value other than zero, so the check below shows that the lookup itself wrote
        // the 0.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0);
    }

    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("nothing_wav"), nullptr);
}

TEST (EmbeddedDrumSet, CoversEveryFormatTheLoaderMustRead)
{
    std::set<int> bits, channels, rates;
    bool sawFloat = false;
    juce::int64 totalBytes = 0;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        totalBytes += size;

        auto reader = openResource (BinaryData::namedResourceList[i]);
        ASSERT_NE (reader, nullptr) << BinaryData::originalFilenames[i];
        bits.insert ((int) reader->bitsPerSample);
        channels.insert ((int) reader->numChannels);
        rates.insert ((int) reader->sampleRate);
        sawFloat = sawFloat || reader->usesFloatingPointData;

        double rate = 0.0;
        const auto file = decodeResource (BinaryData::namedResourceList[i], rate);
        // Files in floating point can hold samples beyond full scale, so the peak is checked on
        // the decoded signal.
        EXPECT_LE (file.getMagnitude (0, file.getNumSamples()), 1.0f) << BinaryData::originalFilenames[i];
    }

    // The sets are compared whole, so a new depth, channel count or rate fails just as a vanished
    // one does. That way the loader's tests are known to meet each of these formats.
    EXPECT_EQ (bits, (std::set<int> { 16, 24, 32 }));
    EXPECT_TRUE (sawFloat);
    EXPECT_EQ (channels, (std::set<int> { 1, 2 }));
    EXPECT_EQ (rates, (std::set<int> { 32000, 44100, 48000 }));
    EXPECT_LE (totalBytes, 12 * 1024 * 1024);
}

//==============================================================================
TEST (DrumKit, SamplePrefixes)
{
    for (const auto& row : categoryTable)
        EXPECT_EQ (dvk::drums::getSamplePrefix (row.category), row.prefix);

    EXPECT_TRUE (dvk::drums::getSamplePrefix (-1).isEmpty());
    EXPECT_TRUE (dvk::drums::getSamplePrefix (9).isEmpty());
}

TEST (DrumKit, CategoryAndVariantPickTheNumberedFile)
{
    struct Case { int category, variant; const char* resource; };
    // Variants count from 0 and file numbers from 1, so kick variant 9 is kick10. A null resource
    // marks a pair that must give an empty buffer: variant 64 of the kicks neither wraps round to
    // kick01 nor stops at kick64.
    const Case cases[] = {
        { 4, 0, "_80801_wav" }, { 4, 24, "_80825_wav" }, { 4, 25, nullptr },
        { 0, 0, "kick01_wav" }, { 0, 9, "kick10_wav" }, { 0, 63, "kick64_wav" }, { 0, 64, nullptr },
        { 1, 63, "snare64_wav" }, { 2, 54, "hihat55_wav" }, { 2, 55, nullptr },
        { 3, 0, "openhat01_wav" }, { 3, 12, "openhat13_wav" }, { 3, 13, nullptr },
        { 5, 31, "clap32_wav" }, { 6, 63, "perc64_wav" }, { 7, 29, "crash30_wav" }, { 7, 30, nullptr },
        { 8, 6, "rim07_wav" }, { 8, 7, nullptr },
        { 0, -1, nullptr }, { -1, 0, nullptr }, { 9, 0, nullptr }, { 100, 3, nullptr }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.category) + "/" + juce::String (c.variant));

        if (c.resource == nullptr)
        {
            const auto buffer = dvk::drums::loadBuiltInSample (c.category, c.variant, 44100.0);
            EXPECT_EQ (buffer.getNumChannels(), 0);
            EXPECT_EQ (buffer.getNumSamples(), 0);
            continue;
        }

        // Loaded at the file's own rate, the one-shot is the file exactly.
        double fileRate = 0.0;
        const auto expected = decodeResource (c.resource, fileRate);
        // A mistyped resource name in the table would decode to an empty buffer; this stops the
        // case before the comparison runs over nothing.
        ASSERT_GT (expected.getNumSamples(), 0);

        const auto loaded = dvk::drums::loadBuiltInSample (c.category, c.variant, fileRate);
        ASSERT_EQ (loaded.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (loaded.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < expected.getNumChannels(); ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (loaded.getSample (ch, i), expected.getSample (ch, i));
    }
}

TEST (DrumKit, ResamplesToTheHostRateAndKeepsChannels)
{
    // These count files, not loads, and prove at the end that the set really holds files at 48
    // kHz, at 32 kHz and in stereo. Without them the loop could pass without having met those
    // cases.
    int checked48k = 0, checked32k = 0, checkedStereo = 0;

    for (const auto& row : categoryTable)
    {
        for (int v = 0; v < row.count; ++v)
        {
            double fileRate = 0.0;
            const auto file = decodeResource (resourceNameOf (fileNameOf (row, v + 1)), fileRate);
            const auto n = file.getNumSamples();

            for (double hostRate : { 44100.0, 48000.0, 96000.0 })
            {
                const auto loaded = dvk::drums::loadBuiltInSample (row.category, v, hostRate);
                ASSERT_EQ (loaded.getNumChannels(), file.getNumChannels());
                // A partial last sample rounds up: 1000 samples at 48 kHz become 918.75 at 44.1
                // kHz, so 919. Keep the order of the divisions, because ceil can turn a tiny
                // rounding difference into a whole extra sample.
                const auto expectedLength = std::abs (fileRate - hostRate) < 1.0
                                              ? n : (int) std::ceil (n / (fileRate / hostRate));
                ASSERT_EQ (loaded.getNumSamples(), expectedLength) << row.prefix << v + 1 << " at " << hostRate;
            }

            checked48k += fileRate == 48000.0 ? 1 : 0;
            checked32k += fileRate == 32000.0 ? 1 : 0;
            checkedStereo += file.getNumChannels() == 2 ? 1 : 0;
        }
    }

    EXPECT_GT (checked48k, 0);
    EXPECT_GT (checked32k, 0);
    EXPECT_GT (checkedStereo, 0);
}

TEST (DrumKit, RateWithinOneHertzIsNotResampled)
{
    // hihat01 is a 16-bit mono file at 44100 Hz.
    double fileRate = 0.0;
    const auto file = decodeResource ("hihat01_wav", fileRate);
    ASSERT_EQ (fileRate, 44100.0);
    ASSERT_EQ (file.getNumChannels(), 1);

    // 0.9 Hz apart still counts as the same rate, and a host rate of 0 also leaves the length as
    // it is.
    EXPECT_EQ (dvk::drums::loadBuiltInSample (2, 0, 44100.9).getNumSamples(), file.getNumSamples());
    EXPECT_EQ (dvk::drums::loadBuiltInSample (2, 0, 0.0).getNumSamples(), file.getNumSamples());
    // Exactly 1 Hz apart is already resampled. The ratio stretches this short file by a small part
    // of one sample, which rounds up to one sample more than the file has.
    EXPECT_EQ (dvk::drums::loadBuiltInSample (2, 0, 44101.0).getNumSamples(),
               (int) std::ceil (file.getNumSamples() / (44100.0 / 44101.0)));
    EXPECT_EQ (dvk::drums::loadBuiltInSample (2, 0, 48000.0).getNumChannels(), 1);
}

TEST (DrumKit, EverySampleSoundsLikeItsCategory)
{
    for (const auto& row : categoryTable)
    {
        // Made anew for each category, so variants are compared only within their own category.
        std::set<juce::String> fingerprints;

        for (int v = 0; v < row.count; ++v)
        {
            SCOPED_TRACE (fileNameOf (row, v + 1));
            // Loading at a fixed 44.1 kHz lets the limits below hold for files of different rates;
            // 22050 Hz is then the top of the spectrum.
            const auto shot = dvk::drums::loadBuiltInSample (row.category, v, 44100.0);
            ASSERT_GT (shot.getNumSamples(), 100);
            ASSERT_TRUE (allFinite (shot));
            EXPECT_GT (shot.getMagnitude (0, shot.getNumSamples()), 0.3f);

            const double seconds = shot.getNumSamples() / 44100.0;
            const double low = energyFraction (shot, 44100.0, 0.0, 150.0);
            const double high = energyFraction (shot, 44100.0, 5000.0, 22050.0);

            switch (row.category)
            {
                case 0: EXPECT_GT (low, 0.45); EXPECT_LE (seconds, 0.6); break;                // kick: low body under its click
                case 1: EXPECT_GT (energyFraction (shot, 44100.0, 1000.0, 22050.0), 0.25);     // snare: body and noise
                        EXPECT_GT (energyFraction (shot, 44100.0, 100.0, 1000.0), 0.05); break;
                case 2: EXPECT_GT (high, 0.7); EXPECT_LT (seconds, 0.25); break;               // closed hat: short, bright
                case 3: EXPECT_GT (high, 0.6); EXPECT_GT (seconds, 0.4); break;                // open hat: bright, longer
                case 4: EXPECT_GT (low, 0.8); EXPECT_GT (seconds, 0.3);                        // 808: tuned sustained sub
                        EXPECT_LT (peakFrequency (shot, 44100.0), 80.0); break;
                case 5: EXPECT_GT (energyFraction (shot, 44100.0, 500.0, 5000.0), 0.6); break; // clap: mid noise
                case 6: EXPECT_LT (seconds, 0.8); break;                                       // percussion: short
                case 7: EXPECT_GT (energyFraction (shot, 44100.0, 2500.0, 22050.0), 0.7);      // crash: long and bright
                        EXPECT_GT (seconds, 1.4); break;
                case 8: EXPECT_LT (seconds, 0.1);                                              // rim: a short click
                        EXPECT_GT (energyFraction (shot, 44100.0, 1000.0, 22050.0), 0.6); break;
                default: break;
            }

            // Variants differ audibly: no two share their opening samples.
            juce::String fingerprint;
            // The 64 points are spread evenly over the shot: with 6400 samples they are 0, 100,
            // 200 and so on up to 6300. Rounding to three decimals makes variants that differ by
            // less than that count as equal.
            for (int i = 0; i < 64; ++i)
                fingerprint << juce::String (shot.getSample (0, i * shot.getNumSamples() / 64), 3) << ",";
            EXPECT_TRUE (fingerprints.insert (fingerprint).second);
        }
    }
}

TEST (DrumKit, The808VariantsAreTunedInSemitones)
{
    // The first thirteen 808s climb one semitone at a time from D1.
    for (int v = 0; v < 13; ++v)
    {
        const auto shot = dvk::drums::loadBuiltInSample (4, v, 44100.0);
        // Equal temperament from A4, note 69 at 440 Hz. Variant 0 is note 26: 43 semitones below
        // gives 36.7 Hz, where the 6 % tolerance is about 2.2 Hz. Variant 12 is an octave higher,
        // at 73.4 Hz.
        const double expected = 440.0 * std::pow (2.0, (26 + v - 69) / 12.0);
        EXPECT_NEAR (peakFrequency (shot, 44100.0), expected, expected * 0.06) << "variant " << v;
    }
}

//==============================================================================
TEST (ProceduralDrums, LengthPerCategory)
{
    struct Case { int category; double rate; int length; };
    // Each category has a fixed duration that scales with the rate: the kick's 0.55 s is 24255
    // samples at 44.1 kHz and 26400 at 48 kHz. Rates of zero or below count as 44.1 kHz, and
    // categories outside 0 to 8 share a length of 0.35 s.
    const Case cases[] = {
        { 0, 0.0, 24255 }, { 0, -5.0, 24255 }, { 0, 48000.0, 26400 }, { 1, 44100.0, 13230 },
        { 2, 44100.0, 4410 }, { 3, 48000.0, 18240 }, { 4, 44100.0, 33075 }, { 5, 44100.0, 14994 },
        { 6, 44100.0, 12348 }, { 7, 44100.0, 44100 }, { 8, 48000.0, 28800 }, { 9, 44100.0, 15435 },
        { -3, 44100.0, 15435 }
    };

    for (const auto& c : cases)
    {
        const auto shot = dvk::drums::synthesiseOneShot (c.category, 0, c.rate);
        EXPECT_EQ (shot.getNumChannels(), 2);
        EXPECT_EQ (shot.getNumSamples(), (int) (float) c.length) << c.category << " at " << c.rate;
    }
}

TEST (ProceduralDrums, RepeatableBoundedStereoAndEndsInSilence)
{
    // The range goes one step past the known categories at both ends, so the fallback sound must
    // keep the same rules.
    for (int category = -1; category <= 9; ++category)
    {
        // 19 and 20 lie on both sides of the point where the closed hat stops decaying; the
        // largest int would expose arithmetic on the variant that overflows into bad samples.
        for (int variant : { -4, 0, 1, 7, 19, 20, 33, 1000, std::numeric_limits<int>::max() })
        {
            SCOPED_TRACE (juce::String (category) + "/" + juce::String (variant));
            const auto a = dvk::drums::synthesiseOneShot (category, variant, 44100.0);
            // A second call with the same arguments must match the first sample for sample, so the
            // noise may depend on the arguments but not on state left over from an earlier call.
            const auto b = dvk::drums::synthesiseOneShot (category, variant, 44100.0);
            const int n = a.getNumSamples();
            ASSERT_EQ (n, b.getNumSamples());
            ASSERT_TRUE (allFinite (a));

            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
                ASSERT_EQ (a.getSample (0, i), a.getSample (1, i));
                ASSERT_LE (std::abs (a.getSample (0, i)), 0.9f);
            }

            EXPECT_EQ (a.getSample (0, n - 1), 0.0f);
            // Without a minimum peak, an entirely silent buffer would meet all the conditions
            // above.
            EXPECT_GT (a.getMagnitude (0, 0, n), 0.01f);
        }
    }
}

TEST (ProceduralDrums, VoicesHaveTheirCharacter)
{
    const double rate = 44100.0;
    EXPECT_GT (energyFraction (dvk::drums::synthesiseOneShot (0, 0, rate), rate, 0.0, 150.0), 0.6);
    EXPECT_GT (energyFraction (dvk::drums::synthesiseOneShot (4, 0, rate), rate, 0.0, 150.0), 0.6);
    EXPECT_GT (energyFraction (dvk::drums::synthesiseOneShot (2, 0, rate), rate, 5000.0, 22050.0), 0.5);

    // Different variants sound different; a negative variant counts as 0 in the recipe
    // but still seeds the noise with its own value.
    const auto kick0 = dvk::drums::synthesiseOneShot (0, 0, rate);
    const auto kick5 = dvk::drums::synthesiseOneShot (0, 5, rate);
    const auto kickNegative = dvk::drums::synthesiseOneShot (0, -1, rate);
    EXPECT_NE (kick0.getSample (0, 1000), kick5.getSample (0, 1000));
    EXPECT_NE (kick0.getSample (0, 100), kickNegative.getSample (0, 100));

    // From variant 20 on the closed hat no longer decays: its last stretch stays loud.
    const auto hat = dvk::drums::synthesiseOneShot (2, 25, rate);
    // The hat is 4410 samples long, so this looks at samples 3810 to 4009. The window stops 400
    // samples before the end, clear of the last sample, which must be zero even for a hat that
    // doesn't decay.
    EXPECT_GT (hat.getMagnitude (0, hat.getNumSamples() - 600, 200), 0.5f);
    const auto quietHat = dvk::drums::synthesiseOneShot (2, 0, rate);
    EXPECT_LT (quietHat.getMagnitude (0, quietHat.getNumSamples() - 600, 200), 0.01f);
}

TEST (ProceduralDrums, DiffersFromTheEmbeddedSet)
{
    for (const auto& row : categoryTable)
    {
        const auto synthesised = dvk::drums::synthesiseOneShot (row.category, 0, 44100.0);
        const auto embedded = dvk::drums::loadBuiltInSample (row.category, 0, 44100.0);
        ASSERT_GT (embedded.getNumSamples(), 0);

        // The lengths differ, so only the stretch that both sounds cover is compared, on the left
        // or only channel.
        const int n = juce::jmin (synthesised.getNumSamples(), embedded.getNumSamples());
        double dot = 0.0, ea = 0.0, eb = 0.0;
        for (int i = 0; i < n; ++i)
        {
            dot += synthesised.getSample (0, i) * embedded.getSample (0, i);
            ea += synthesised.getSample (0, i) * synthesised.getSample (0, i);
            eb += embedded.getSample (0, i) * embedded.getSample (0, i);
        }
        // Normalised correlation without any time shift: a copy at another gain gives 1, and
        // taking the absolute value catches an inverted copy too. The small constant keeps the
        // division defined if one sound is silent.
        EXPECT_LT (std::abs (dot) / std::sqrt (ea * eb + 1e-12), 0.9) << row.prefix;
    }
}

// Every one-shot dies away by itself: its last 10 ms lie below -60 dB of its peak and the
// file ends on silence, with no step to click. The long sounds ring for their natural time.
TEST (EmbeddedDrumSet, EveryOneShotDiesAwayBeforeItsEndAndEndsWithoutAStep)
{
    struct Length { juce::String prefix; double shortest, longest; };
    // Shortest and longest duration in seconds, measured at each file's own rate. No prefix here
    // begins another, so a file name meets one row at most.
    const Length lengths[] { { "kick", 0.2, 0.6 }, { "snare", 0.15, 0.5 }, { "hihat", 0.03, 0.25 },
                             { "openhat", 0.5, 0.8 }, { "808", 1.0, 1.5 }, { "clap", 0.15, 0.5 },
                             { "perc", 0.1, 0.8 }, { "crash", 1.5, 2.5 }, { "rim", 0.03, 0.1 } };

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String file (BinaryData::originalFilenames[i]);
        SCOPED_TRACE (file);
        double rate = 0.0;
        const auto shot = decodeResource (BinaryData::namedResourceList[i], rate);
        ASSERT_GT (rate, 0.0);
        // More than 20 ms of sound is needed, or the 10 ms window at the end could reach before
        // the start of the buffer or cover most of the sound.
        ASSERT_GT (shot.getNumSamples(), (int) (0.02 * rate));

        const int n = shot.getNumSamples();
        const int last10ms = (int) (0.01 * rate);
        const float peak = shot.getMagnitude (0, n);
        // Both limits are relative to the file's own peak, so quiet and loud files are held to the
        // same decay. The very last sample has the stricter one, 0.0001 or -80 dB, on each
        // channel.
        EXPECT_LT (shot.getMagnitude (n - last10ms, last10ms), 0.001f * peak);
        for (int c = 0; c < shot.getNumChannels(); ++c)
            EXPECT_LT (std::abs (shot.getSample (c, n - 1)), 0.0001f * peak);

        for (const auto& l : lengths)
            if (file.startsWith (l.prefix) && ! (l.prefix == "hihat" && file.startsWith ("openhat")))
            {
                EXPECT_GE (n / rate, l.shortest);
                EXPECT_LE (n / rate, l.longest);
            }
    }
}

// A kick starts with the beater's click, bright for its first milliseconds, and its body
// falls in pitch from the attack to its tail.
TEST (DrumKit, KicksHaveAClickAndAFallingPitch)
{
    // A rough pitch measure for a short stretch: each cycle crosses zero twice, so a 100 Hz tone
    // gives about 200. Zero itself counts as positive, so touching it from above is no crossing.
    const auto crossingsPerSecond = [] (const juce::AudioBuffer<float>& b, double from, double to)
    {
        int crossings = 0;
        const int a = (int) (from * 44100.0), z = (int) (to * 44100.0);
        for (int i = a + 1; i < z; ++i)
            if ((b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f))
                ++crossings;
        return crossings / (to - from);
    };

    for (int v = 0; v < 64; ++v)
    {
        SCOPED_TRACE (v);
        const auto kick = dvk::drums::loadBuiltInSample (0, v, 44100.0);
        // The later pitch window reads up to 0.2 s, so the kick must be longer than that.
        ASSERT_GT (kick.getNumSamples(), (int) (0.2 * 44100.0));

        // 3 ms are 132 samples. The transform pads them to 256 points, with bins about 172 Hz
        // apart, which is fine enough to split the signal at 2 kHz.
        juce::AudioBuffer<float> attack (1, (int) (0.003 * 44100.0));
        attack.copyFrom (0, 0, kick, 0, 0, attack.getNumSamples());
        EXPECT_GT (energyFraction (attack, 44100.0, 2000.0, 22050.0), 0.1);

        // The early window starts 2 ms in to leave out the start of the click, whose crossings
        // would pass for a high pitch. It lasts 20 ms, so one crossing there weighs 50 per second,
        // against 10 in the later window; the factor 1.15 asks for a clear fall.
        EXPECT_GT (crossingsPerSecond (kick, 0.002, 0.022), 1.15 * crossingsPerSecond (kick, 0.1, 0.2));
    }
}
