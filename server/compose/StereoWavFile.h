#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <vector>

namespace dvk::server::compose
{
    /** A 24-bit stereo PCM WAV file whose length is known when it is made: written frame
        by frame in order, then read back and rewritten in place, so a second pass over the
        audio needs no more room on the disk than the file itself. Samples are scaled on the
        way in and out, for headroom in the first pass. */
    class StereoWavFile
    {
    public:
        StereoWavFile() = default;
        ~StereoWavFile();

        /** Creates (or replaces) the file with its header for numFrames frames. */
        bool create (const juce::File& file, double sampleRate, juce::int64 numFrames);

        /** Writes frames at the frame position, each sample times the scale (clipped to
            the 24-bit range). */
        bool write (juce::int64 frame, const float* left, const float* right, int numFrames, float scale);

        /** Makes every frame silent at once, without writing them one by one: for a stem
            that plays nothing. */
        bool writeSilence();

        /** Reads frames from the frame position, each sample times the scale. */
        bool read (juce::int64 frame, float* left, float* right, int numFrames, float scale);

        /** Closes the file; false when anything written did not reach it. */
        bool close();

    private:
        static constexpr int headerBytes = 44;
        std::FILE* handle = nullptr;
        juce::int64 frames = 0;
        std::vector<unsigned char> bytes;
        bool failed = false;

        JUCE_DECLARE_NON_COPYABLE (StereoWavFile)
    };
}
