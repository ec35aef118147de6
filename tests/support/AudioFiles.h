#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace dvk::test
{
    /** Writes a buffer as WAV, AIFF or FLAC (chosen by the file's extension, any case),
        replacing the file and making its folder. False when nothing could be written. */
    inline bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits = 24)
    {
        std::unique_ptr<juce::AudioFormat> format;
        if (file.hasFileExtension ("wav"))
            format = std::make_unique<juce::WavAudioFormat>();
        else if (file.hasFileExtension ("aif;aiff"))
            format = std::make_unique<juce::AiffAudioFormat>();
        else if (file.hasFileExtension ("flac"))
            format = std::make_unique<juce::FlacAudioFormat>();
        else
            return false;

        file.getParentDirectory().createDirectory();
        file.deleteFile();
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return false;

        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate,
                                                                                  (unsigned int) buffer.getNumChannels(),
                                                                                  bits, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
        return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    /** The samples of WAV, AIFF or FLAC audio as any reader of its format sees them, and its
        rate when asked for; an empty buffer when it cannot be read. */
    inline juce::AudioBuffer<float> readAudio (std::unique_ptr<juce::InputStream> stream, double* rate = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
        if (reader == nullptr)
            return {};
        if (rate != nullptr)
            *rate = reader->sampleRate;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    inline juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* rate = nullptr)
    {
        return readAudio (file.createInputStream(), rate);
    }
}
