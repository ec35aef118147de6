#include "server/compose/StereoWavFile.h"

#include <cmath>

namespace dvk::server::compose
{
namespace
{
    void put16 (unsigned char* p, unsigned v)  { p[0] = (unsigned char) v; p[1] = (unsigned char) (v >> 8); }
    void put32 (unsigned char* p, juce::uint32 v) { for (int i = 0; i < 4; ++i) p[i] = (unsigned char) (v >> (8 * i)); }

    constexpr float fullScale = 8388608.0f;   // 2^23: a 24-bit sample of 1.0
}

StereoWavFile::~StereoWavFile()
{
    close();
}

bool StereoWavFile::create (const juce::File& file, double rate, juce::int64 numFrames)
{
    close();
    failed = false;
    const auto dataBytes = numFrames * 6;
    if (numFrames < 0 || dataBytes + headerBytes - 8 > (juce::int64) 0xffffffffu)
        return false;

    handle = std::fopen (file.getFullPathName().toRawUTF8(), "w+b");
    if (handle == nullptr)
        return false;

    unsigned char h[headerBytes] {};
    std::memcpy (h, "RIFF", 4);
    put32 (h + 4, (juce::uint32) (dataBytes + headerBytes - 8));
    std::memcpy (h + 8, "WAVEfmt ", 8);
    put32 (h + 16, 16);
    put16 (h + 20, 1);                                   // PCM
    put16 (h + 22, 2);                                   // stereo
    put32 (h + 24, (juce::uint32) rate);
    put32 (h + 28, (juce::uint32) rate * 6);             // bytes per second
    put16 (h + 32, 6);                                   // bytes per frame
    put16 (h + 34, 24);
    std::memcpy (h + 36, "data", 4);
    put32 (h + 40, (juce::uint32) dataBytes);
    failed = std::fwrite (h, 1, sizeof (h), handle) != sizeof (h);
    return ! failed;
}

bool StereoWavFile::write (juce::int64 frame, const float* left, const float* right, int n, float scale)
{
    if (handle == nullptr || failed)
        return false;
    bytes.resize ((size_t) n * 6);
    auto* p = bytes.data();
    const float factor = scale * fullScale;
    auto put = [] (unsigned char* at, float x)
    {
        const int v = juce::roundToInt (juce::jlimit (-fullScale, fullScale - 1.0f, x));
        at[0] = (unsigned char) v; at[1] = (unsigned char) (v >> 8); at[2] = (unsigned char) (v >> 16);
    };
    for (int i = 0; i < n; ++i, p += 6)
    {
        put (p, left[i] * factor);
        put (p + 3, right[i] * factor);
    }
    failed = std::fseek (handle, (long) (headerBytes + frame * 6), SEEK_SET) != 0
          || std::fwrite (bytes.data(), 1, bytes.size(), handle) != bytes.size();
    return ! failed;
}

bool StereoWavFile::read (juce::int64 frame, float* left, float* right, int n, float scale)
{
    if (handle == nullptr || failed)
        return false;
    bytes.resize ((size_t) n * 6);
    if (std::fseek (handle, (long) (headerBytes + frame * 6), SEEK_SET) != 0
         || std::fread (bytes.data(), 1, bytes.size(), handle) != bytes.size())
        return false;
    const auto* p = bytes.data();
    const float factor = scale / fullScale;
    auto get = [] (const unsigned char* at)
    {
        return (float) ((int) ((juce::uint32) at[0] << 8 | (juce::uint32) at[1] << 16 | (juce::uint32) at[2] << 24) >> 8);
    };
    for (int i = 0; i < n; ++i, p += 6)
    {
        left[i] = get (p) * factor;
        right[i] = get (p + 3) * factor;
    }
    return true;
}

bool StereoWavFile::close()
{
    if (handle == nullptr)
        return ! failed;
    failed = std::fflush (handle) != 0 || failed;
    failed = std::fclose (handle) != 0 || failed;
    handle = nullptr;
    return ! failed;
}
}
