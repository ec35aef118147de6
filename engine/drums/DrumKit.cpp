/*
 * Looks up a drum category's embedded one-shots by file-name prefix, decodes the chosen one from
 * memory and converts it to the wanted rate. loadBuiltInSample drives the work: the prefix leads
 * to a resource name, the name to the bytes, and the bytes to a reader that fills the buffer. A
 * step that fails ends the load with an empty buffer. Nothing is cached, so a second call for the
 * same sample searches and decodes again.
 */
#include "engine/drums/DrumKit.h"

#include "BinaryData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace dvk::drums
{
    juce::String getSamplePrefix (int category)
    {
        static const char* const prefixes[numCategories] = {
            "kick", "snare", "hihat", "openhat", "808", "clap", "perc", "crash", "rim"
        };

        if (category < 0 || category >= numCategories)
            return {};

        return prefixes[category];
    }

    namespace
    {
        /** The resource name of the variant-th embedded file of a prefix, or empty. */
        juce::String findResourceName (const juce::String& prefix, int variant)
        {
            juce::StringArray entries;

            for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            {
                const char* resourceName = BinaryData::namedResourceList[i];
                const char* fileName = BinaryData::getNamedResourceOriginalFilename (resourceName);

                if (fileName == nullptr)
                    continue;

                const auto lowerFileName = juce::String::fromUTF8 (fileName).toLowerCase();

                // The lower-cased name makes the match ignore case. None of the nine prefixes
                // begins another, so a file falls into one category at most.
                if (lowerFileName.startsWith (prefix))
                    entries.add (juce::String::fromUTF8 (resourceName) + "\t" + lowerFileName);
            }

            // The resource name leads each entry, so it decides the order and thereby which file a
            // variant number picks, whatever the order of the embedded list.
            entries.sort (false);

            if (variant >= entries.size())
                return {};

            return entries[variant].upToFirstOccurrenceOf ("\t", false, false);
        }

        // The ratio is input samples per output sample: 1000 samples going from 48000 to 96000
        // give 0.5 and 2000 output samples.
        juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate)
        {
            const int channels = input.getNumChannels();
            const int length = input.getNumSamples();
            const double ratio = fromRate / toRate;
            const int outputLength = juce::jmax (1, (int) std::ceil ((double) length / ratio));

            // The interpolator reads a little past the last input sample: give it a zero tail.
            juce::AudioBuffer<float> scratch (channels, length + (int) std::ceil (ratio) + 4);
            scratch.clear();
            for (int c = 0; c < channels; ++c)
                scratch.copyFrom (c, 0, input, c, 0, length);

            juce::AudioBuffer<float> output (channels, outputLength);
            for (int c = 0; c < channels; ++c)
            {
                // An interpolator keeps the last samples it has read, so each channel gets a fresh
                // one and none starts with another channel's tail.
                juce::LagrangeInterpolator interpolator;
                interpolator.reset();
                interpolator.process (ratio, scratch.getReadPointer (c), output.getWritePointer (c), outputLength);
            }

            return output;
        }
    }

    juce::AudioBuffer<float> loadBuiltInSample (int category, int variant, double sampleRate)
    {
        const auto prefix = getSamplePrefix (category);
        if (prefix.isEmpty() || variant < 0)
            return {};

        const auto resourceName = findResourceName (prefix, variant);
        if (resourceName.isEmpty())
            return {};

        int size = 0;
        const char* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size);
        if (data == nullptr || size <= 0)
            return {};

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        // The false flag makes the stream read the embedded bytes in place instead of copying
        // them; they must outlive the reader, which static program data does.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
            std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false)));
        if (reader == nullptr)
            return {};

        const int channels = (int) reader->numChannels;
        const auto length = reader->lengthInSamples;
        // The buffer counts samples in an int, so a longer file is refused before the casts below.
        if (channels < 1 || length < 0 || length > std::numeric_limits<int>::max())
            return {};

        juce::AudioBuffer<float> buffer (channels, (int) length);
        buffer.clear();
        if (length > 0)
            reader->read (&buffer, 0, (int) length, 0, true, channels > 1);

        const double fileRate = reader->sampleRate;
        // A requested rate that is zero, negative or not finite leaves the samples at the file's
        // own rate.
        if (fileRate > 0.0 && sampleRate > 0.0 && std::isfinite (sampleRate)
             && std::abs (fileRate - sampleRate) >= 1.0 && length > 0)
            return resample (buffer, fileRate, sampleRate);

        return buffer;
    }
}
