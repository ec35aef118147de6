// The starter library as a user meets it: installed into the Instruments folder, found by a
// rescan in its categories, each preset played through a sampler layer at its root, and
// listened to by measuring: pitch, cleanliness and the shape its family should have.
#include <gtest/gtest.h>

#include "engine/instrument/InstrumentLibrary.h"
#include "engine/instrument/SamplerLayer.h"
#include "support/SpectrumMeasures.h"
#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>

using namespace dvk::test::spectrum;

namespace
{
    // Rendering and time conversions share this one rate, so the measurements hold only for files
    // recorded at 48 kHz, which the first test requires.
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    struct Listed
    {
        juce::String category, path, name, character;
        int root = 60;
    };

    // Expects tab-separated fields in the order category, path, name, root, character; the
    // initialiser swaps the last two to match Listed. A line with another number of fields, such
    // as a blank one, is skipped silently. A missing file loads as an empty string, so the result
    // is empty and SetUp stops there.
    std::vector<Listed> readListing()
    {
        std::vector<Listed> listed;
        const juce::File folder (ZOLVA_STARTER_LIBRARY);
        juce::StringArray lines;
        lines.addLines (folder.getChildFile ("starter_library.txt").loadFileAsString());
        for (auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});
            if (fields.size() == 5)
                listed.push_back ({ fields[0], fields[1], fields[2], fields[4], fields[3].getIntValue() });
        }
        return listed;
    }

    /** A preset played through a layer: note on at sample 0, off at `offAt`, then the
        release rendered out. */
    struct Played
    {
        juce::AudioBuffer<float> out;
        int offAt = 0;
    };

    // Times are cut to whole blocks because notes are sent between blocks. A 1.4 s hold is 67200
    // samples, rounded down to 131 blocks or 67072; the release second becomes 93 blocks or 47616
    // samples. If the preset fails to load, `out` stays empty, which the caller has to check.
    Played play (const dvk::InstrumentLibrary::Preset& preset, double holdSeconds)
    {
        dvk::SamplerLayer layer;
        layer.prepare (rate, block);
        Played p;
        if (! layer.loadPreset (preset))
            return p;

        p.offAt = (int) (holdSeconds * rate) / block * block;
        const int total = p.offAt + (int) (1.0 * rate) / block * block;
        p.out.setSize (2, total);
        p.out.clear();
        juce::AudioBuffer<float> chunk (2, block);
        const juce::MidiBuffer none;
        for (int start = 0; start < total; start += block)
        {
            if (start == 0)
                layer.noteOn (preset.rootNote, 0.8f);
            // This matches only because offAt is a multiple of block; start would step over an
            // unrounded value and the note would not be released.
            if (start == p.offAt)
                layer.noteOff (preset.rootNote);
            // The chunk is reused, so it is emptied first and nothing of the previous block can
            // carry over.
            chunk.clear();
            layer.renderNextBlock (chunk, none);
            for (int c = 0; c < 2; ++c)
                p.out.copyFrom (c, start, chunk, c, 0, block);
        }
        return p;
    }

    // Returns an empty buffer and leaves fileRate and bits untouched when no format can read the
    // file, so callers set both to 0 beforehand. The caller of createReaderFor owns the reader,
    // hence the unique_ptr.
    juce::AudioBuffer<float> readFile (const juce::File& file, double& fileRate, int& bits)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> b;
        if (reader == nullptr)
            return b;
        fileRate = reader->sampleRate;
        bits = (int) reader->bitsPerSample;
        b.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    // Adds the channels without halving, so equal channels come out at twice the level. The
    // pitches, shares and level differences measured from it do not depend on that.
    std::vector<float> monoSum (const juce::AudioBuffer<float>& b)
    {
        std::vector<float> m ((size_t) b.getNumSamples());
        for (int i = 0; i < b.getNumSamples(); ++i)
            m[(size_t) i] = b.getSample (0, i) + (b.getNumChannels() > 1 ? b.getSample (1, i) : 0.0f);
        return m;
    }

    /** Seconds from the start until the RMS envelope (in frames of `frame` samples) first
        reaches `fraction` of its largest value. */
    double timeToReach (const juce::AudioBuffer<float>& b, int frame, double fraction)
    {
        // Needs at least one frame, or the maximum below has nothing to point at. Results are
        // frame starts, so the resolution is 50 ms for 2400 samples and 10 ms for 480. A silent
        // buffer gives 0, since its first frame already meets 0 >= 0.
        const auto env = rmsEnvelope (b, frame);
        const double top = *std::max_element (env.begin(), env.end());
        for (size_t i = 0; i < env.size(); ++i)
            if (env[i] >= fraction * top)
                return (double) i * frame / rate;
        return 1.0e9;
    }

    class StarterLibrary : public ::testing::Test
    {
    protected:
        // The order matters: the listing gives the count the install must return, and the rescan
        // has to follow the install before find can be used. A fatal failure here keeps the test
        // body from running.
        void SetUp() override
        {
            listing = readListing();
            ASSERT_FALSE (listing.empty()) << "no starter library at " << ZOLVA_STARTER_LIBRARY;
            ASSERT_EQ (library.installFromFolder (juce::File (ZOLVA_STARTER_LIBRARY)), (int) listing.size());
            library.rescan();
        }

        const dvk::InstrumentLibrary::Preset* find (const Listed& l) const
        {
            return library.findPreset (l.category + "/" + l.name);
        }

        // Declared before the library, so it is constructed first and destroyed last.
        dvk::test::TempHome home;
        dvk::InstrumentLibrary library;
        std::vector<Listed> listing;
    };
}

TEST_F (StarterLibrary, EveryCategoryHasPresetsTheRescanFindsWithTheirRootsInFilesOfTheRightForm)
{
    std::map<juce::String, int> perCategory;
    juce::int64 bytes = 0;

    for (auto& l : listing)
    {
        SCOPED_TRACE (l.path);
        ++perCategory[l.category];

        const auto* preset = find (l);
        ASSERT_NE (preset, nullptr) << "not found as " << l.category << "/" << l.name;
        EXPECT_EQ (preset->category, l.category);
        EXPECT_EQ (preset->rootNote, l.root);
        EXPECT_EQ (preset->displayName, l.name);
        EXPECT_EQ (preset->file, dvk::instruments::getInstrumentsFolder().getChildFile (l.path));

        double fileRate = 0.0;
        int bits = 0;
        const auto audio = readFile (preset->file, fileRate, bits);
        // An exact comparison is fine, as 48000 has an exact double value. An unreadable file
        // leaves 0 here and fails.
        EXPECT_EQ (fileRate, rate);
        EXPECT_EQ (bits, 24);
        bytes += preset->file.getSize();
    }

    // Indexing the map creates a zero for a category without listed presets, so a missing category
    // fails here too.
    for (auto& category : dvk::instruments::categoryNames())
        EXPECT_GE (perCategory[category], 3) << category;
    EXPECT_EQ (library.presets.size(), (int) listing.size()) << "the rescan found presets nobody listed";
    EXPECT_LT (bytes, 40 * 1024 * 1024);
}

TEST_F (StarterLibrary, EveryPresetPlayedAtItsRootSoundsAtItsPitchWithoutDcClippingOrClicks)
{
    for (auto& l : listing)
    {
        SCOPED_TRACE (l.path);
        const auto* preset = find (l);
        ASSERT_NE (preset, nullptr);

        // The recording itself starts and ends at silence, so nothing clicks where it
        // begins or where a long-held note runs out of it.
        double fileRate = 0.0;
        int bits = 0;
        const auto file = readFile (preset->file, fileRate, bits);
        // More than a second is needed further down: it keeps the 240-sample tail inside the file
        // and puts the note-off late enough for the release check to look back 500 ms.
        ASSERT_GT (file.getNumSamples(), (int) rate);
        const float filePeak = file.getMagnitude (0, file.getNumSamples());
        for (int c = 0; c < file.getNumChannels(); ++c)
        {
            // The limits are relative to the file's peak: 60 dB below it for the first sample, 40
            // dB for the last 240 samples (5 ms). Both are strict, so a silent file fails as well.
            EXPECT_LT (std::abs (file.getSample (c, 0)), 1.0e-3f * filePeak);
            EXPECT_LT (file.getMagnitude (c, file.getNumSamples() - 240, 240), 1.0e-2f * filePeak);
        }

        const double seconds = file.getNumSamples() / rate;
        // Letting go at 70% of the length means the release acts on a recording that still has
        // material left, instead of on its closing fade.
        const auto played = play (*preset, seconds * 0.7);
        const auto& out = played.out;
        ASSERT_GT (out.getNumSamples(), 0) << "the layer did not load it";

        // Pitch: the fundamental of a steady stretch, to within 5 cents of the root.
        // (over a long stretch for held sounds, so a chorus's beating averages out).
        const auto& c = l.character;
        const bool decays = c == "struck" || c == "plucked" || c == "bell" || c == "tine";
        const bool slow = c == "slow";
        const auto mono = monoSum (out);
        // Decaying sounds are read from 0.05 s over 0.68 s, before they fade; held ones over 2.73
        // s, starting at 1.5 s for slow ones so that the swell is past.
        const Spectrum spectrum (mono.data(), (int) ((slow ? 1.5 : decays ? 0.05 : 0.3) * rate),
                                 decays ? 32768 : 131072, rate);
        // Equal temperament with note 69 at 440 Hz: root 60 gives 261.63 Hz, where 5 cents is
        // about 0.76 Hz.
        const double expected = 440.0 * std::pow (2.0, (l.root - 69) / 12.0);
        EXPECT_NEAR (centsBetween (spectrum.fundamental(), expected), 0.0, 5.0) << spectrum.fundamental() << " Hz";

        // Clean: no DC, no clipping, silence once the release is over.
        for (int c = 0; c < 2; ++c)
        {
            double sum = 0.0;
            for (int i = 0; i < out.getNumSamples(); ++i)
                sum += out.getSample (c, i);
            EXPECT_LT (std::abs (sum / out.getNumSamples()), 1.0e-3) << "DC in channel " << c;
        }
        EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 0.99f);
        // The lower bound catches a preset that loads but is barely audible, which the other
        // limits here would let through.
        EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.1f);
        // The last block starts 92 blocks after the note-off, so the release has to reach exact
        // zero within 0.98 s.
        EXPECT_EQ (out.getMagnitude (out.getNumSamples() - block, block), 0.0f);

        // No clicks: the onset and the release never step further between samples than
        // the sound itself does just after the onset or just before the release.
        const int ms = (int) (rate / 1000);
        EXPECT_LE (largestStep (out, 0, 3 * ms), 1.5 * largestStep (out, 3 * ms, 500 * ms)) << "onset";
        // Compares the 60 ms after the note-off with the 500 ms before it. The shortest file
        // accepted above puts offAt at 33280, so going back 24000 samples stays inside the buffer.
        EXPECT_LE (largestStep (out, played.offAt, played.offAt + 60 * ms),
                   1.5 * largestStep (out, played.offAt - 500 * ms, played.offAt)) << "release";
    }
}

TEST_F (StarterLibrary, EveryPresetHasTheSpectralShapeOfItsFamily)
{
    for (auto& l : listing)
    {
        SCOPED_TRACE (l.path + " (" + l.character + ")");
        const auto* preset = find (l);
        ASSERT_NE (preset, nullptr);

        double fileRate = 0.0;
        int bits = 0;
        const auto file = readFile (preset->file, fileRate, bits);
        const int length = file.getNumSamples();
        const double f0 = 440.0 * std::pow (2.0, (l.root - 69) / 12.0);
        const auto mono = monoSum (file);
        const auto* x = mono.data();

        // Frames of 4800 samples last 0.1 s, which is why levelAt multiplies seconds by 10 to get
        // an index. Levels are in dB below the loudest frame, so 0 is the maximum.
        const auto env = rmsEnvelope (file, 4800);
        const double top = *std::max_element (env.begin(), env.end());
        const auto levelAt = [&] (double seconds) { return 20.0 * std::log10 (env[(size_t) (seconds * 10.0)] / top); };
        // The coarse 50 ms frames judge a swell, the 10 ms frames of onset a strike. An attack
        // above 0.2 therefore means frame 5 (0.25 s) or later, and an onset below 0.02 means one
        // of the first two frames.
        const double attack = timeToReach (file, 2400, 0.7);
        const double onset = timeToReach (file, 480, 0.5);
        // The index made from this must not be negative, so the file has to last at least 1.3 s. A
        // 5 s file is read at 3.7 s.
        const double lastSecond = (double) length / rate - 1.3;   // before the closing fade

        const auto& c = l.character;
        if (c == "slow")
        {
            EXPECT_GT (attack, 0.2) << "a pad or a section swells in";
            EXPECT_GT (levelAt (lastSecond), -6.0) << "and holds";
        }
        else if (c == "sustained" || c == "opens" || c == "breathy")
        {
            EXPECT_LT (attack, 0.15);
            EXPECT_GT (levelAt (lastSecond), -8.0) << "holds while the key is down";
        }
        else
        {
            EXPECT_LT (onset, 0.02) << "struck or plucked: speaks at once";
            // With -2 dB at 0.1 s, the late level must be under -12 dB, or under -8 dB for a tine.
            EXPECT_LT (levelAt (lastSecond), levelAt (0.1) - (c == "tine" ? 6.0 : 10.0)) << "and dies away on its own";
        }

        const Spectrum body (x, (int) ((c == "slow" ? 2.0 : 0.3) * rate), c == "slow" ? 65536 : 32768, rate);
        const auto peaks = body.peaks (40.0);

        if (c == "struck")
        {
            // A piano string's partials sit above the harmonics (stiffness stretches them).
            double sixth = 0.0;
            // The search range comes from the nominal root. With no peak in it sixth stays 0, and
            // the ratio below fails.
            for (auto& p : peaks)
                if (p.frequency > 5.9 * f0 && p.frequency < 6.2 * f0)
                    sixth = p.frequency;
            // Dividing by the measured fundamental cancels any small mistuning. An exact harmonic
            // gives 6, so 6.006 asks for a stretch of at least 0.1%.
            EXPECT_GT (sixth / body.fundamental(), 6.006) << "sixth partial at " << sixth;
        }
        else
        {
            // A bell's strong partials lie far from the harmonics; everything else is harmonic.
            const Spectrum struck (x, (int) (0.005 * rate), 8192, rate);
            // The bell is measured 5 ms in, over 171 ms, while its partials are still strong; the
            // other families use the later body.
            const double share = (c == "bell" ? struck : body).harmonicShare (body.fundamental());
            if (c == "bell")
                EXPECT_LT (share, 0.8);
            else if (c == "breathy")
                EXPECT_GT (share, 0.75);
            else
                EXPECT_GT (share, 0.9);
        }

        if (c == "tine")
        {
            // Both windows are 43 ms long, so the centroids compare directly: a later one of 400
            // Hz requires more than 600 Hz early on.
            const Spectrum early (x, (int) (0.003 * rate), 2048, rate);
            const Spectrum later (x, (int) (1.5 * rate), 2048, rate);
            EXPECT_GT (early.centroid(), 1.5 * later.centroid()) << "the tine's ding fades first";
        }
        if (c == "opens")
        {
            // Quieter at the very start of the note, and darker there.
            const Spectrum quiet (x, (int) (0.005 * rate), 1024, rate);
            const Spectrum loud (x, (int) (0.3 * rate), 1024, rate);
            // The limit of 3.5 * f0 lies between the third and fourth harmonics, so the share
            // counts the fourth and up.
            EXPECT_LT (quiet.shareAbove (3.5 * f0), 0.5 * loud.shareAbove (3.5 * f0));
        }
        if (c == "breathy")
        {
            // Breath noise fills the gaps between the harmonics.
            EXPECT_LT (body.harmonicShare (f0), 0.98);
            // The range from 1.3 to 1.7 times f0 is the gap between the first two harmonics. A
            // median is used there so that one stray peak cannot pass for noise.
            EXPECT_GT (body.medianDb (1.3 * f0, 1.7 * f0), body.maxDb (0.95 * f0, 1.05 * f0) - 60.0);
        }
    }
}
