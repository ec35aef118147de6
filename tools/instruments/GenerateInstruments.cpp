// Writes the starter instrument library: single-note recordings, one category folder each,
// as 48 kHz 24-bit FLAC files named "<Name> <root>.flac" (the root as three digits, the way
// the library reads it back). The output depends only on this program.
//
//   zolva_instruments_gen <output folder>
//
// Besides the category folders it writes "starter_library.txt": one line a preset,
// category, file path below the folder, name, root note and character, separated by tabs.

#include "Instruments.h"
#include "StarterPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;

    juce::String fileNameFor (const dvk::gen::StarterPreset& p)
    {
        return juce::String (p.name) + " " + juce::String (p.rootNote).paddedLeft ('0', 3) + ".flac";
    }

    bool writeRecording (const juce::File& file, const dvk::gen::Recording& r)
    {
        const int channels = r.right.empty() ? 1 : 2;
        const int length = (int) r.left.size();
        juce::AudioBuffer<float> buffer (channels, length);
        for (int n = 0; n < length; ++n)
        {
            buffer.setSample (0, n, (float) r.left[(size_t) n]);
            if (channels == 2)
                buffer.setSample (1, n, (float) r.right[(size_t) n]);
        }

        const auto temp = file.getSiblingFile ("." + file.getFileName() + ".part");
        temp.deleteFile();
        {
            std::unique_ptr<juce::OutputStream> stream (temp.createOutputStream().release());
            if (stream == nullptr)
                return false;

            juce::FlacAudioFormat flac;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                flac.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, {}, 5));
            if (writer == nullptr)
                return false;
            stream.release();

            if (! writer->writeFromAudioSampleBuffer (buffer, 0, length))
                return false;
        }
        return temp.moveFileTo (file);
    }
}

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const auto& presets = dvk::gen::starterPresets();

    // The folder holds nothing but what this program writes: start each category afresh so
    // a renamed preset leaves no stale file behind.
    for (auto& p : presets)
        folder.getChildFile (p.category).deleteRecursively();
    for (auto& p : presets)
        if (! folder.getChildFile (p.category).createDirectory())
        {
            std::fprintf (stderr, "cannot create %s\n", folder.getChildFile (p.category).getFullPathName().toRawUTF8());
            return 1;
        }

    std::atomic<size_t> nextPreset { 0 };
    std::atomic<bool> failed { false };
    const auto work = [&]
    {
        for (size_t i = nextPreset++; i < presets.size(); i = nextPreset++)
        {
            const auto& p = presets[i];
            const auto file = folder.getChildFile (p.category).getChildFile (fileNameFor (p));
            if (! writeRecording (file, dvk::gen::renderPreset (p, sampleRate)))
            {
                std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                failed = true;
            }
        }
    };

    std::vector<std::thread> workers;
    const unsigned threads = juce::jlimit (1u, 4u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back (work);
    for (auto& w : workers)
        w.join();
    if (failed)
        return 1;

    juce::StringArray lines;
    for (auto& p : presets)
        lines.add (juce::String (p.category) + "\t" + p.category + "/" + fileNameFor (p) + "\t" + p.name + "\t"
                   + juce::String (p.rootNote) + "\t" + p.character);

    return folder.getChildFile ("starter_library.txt").replaceWithText (lines.joinIntoString ("\n") + "\n") ? 0 : 1;
}
