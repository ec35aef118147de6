/*
 * Keeps one stereo WAV file open from create() to close(), turning float samples into 24-bit
 * integers on the way in and back again on the way out. create() must come first, since it writes
 * the header and fixes the frame count; write() and read() then seek to a frame and move a block
 * through the shared byte buffer. A failed write or seek in write() sets a flag that makes later
 * calls refuse, and close() reports it.
 */
#include "server/compose/StereoWavFile.h"

#include <cmath>
#include <cstring>

#include <unistd.h>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

// Closing first releases a file still open from an earlier create(), and the flag is cleared
// afterwards because close() may have set it.
bool StereoWavFile::create (const juce::File& file, double rate, juce::int64 numFrames)
{
    close();
    failed = false;
    const auto dataBytes = numFrames * 6;
    // The RIFF size field has 32 bits and counts everything after its own first 8 bytes, so at 6
    // bytes a frame the limit is 715827876 frames.
    if (numFrames < 0 || dataBytes + headerBytes - 8 > (juce::int64) 0xffffffffu)
        return false;

    // The mode has to allow reading as well, because read() uses this same handle.
    handle = std::fopen (file.getFullPathName().toRawUTF8(), "w+b");
    if (handle == nullptr)
        return false;
    frames = numFrames;

    unsigned char h[headerBytes] {};
    std::memcpy (h, "RIFF", 4);
    // For 100 frames the data takes 600 bytes and this field holds 636.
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
    // Four frames at a time store each sample as four bytes, the next overwriting the top
    // one (x86 is little-endian): three spare bytes at the end take the last one's.
    bytes.resize ((size_t) n * 6 + 3);
    auto* p = bytes.data();
    const float factor = scale * fullScale;
    auto put = [] (unsigned char* at, float x)
    {
        // Clipping comes before the conversion, so 1.0 at scale 1 becomes 8388607 rather than
        // 8388608, which would wrap to the most negative 24-bit value.
        const int v = juce::roundToInt (juce::jlimit (-fullScale, fullScale - 1.0f, x));
        at[0] = (unsigned char) v; at[1] = (unsigned char) (v >> 8); at[2] = (unsigned char) (v >> 16);
    };
    int i = 0;
   #if defined (__SSE2__)
    // Four frames at once: the same clipping, and rounding to nearest (even), as put().
    const __m128 times = _mm_set1_ps (factor), lowest = _mm_set1_ps (-fullScale), highest = _mm_set1_ps (fullScale - 1.0f);
    alignas (16) int l[4], r[4];
    for (; i + 4 <= n; i += 4)
    {
        _mm_store_si128 ((__m128i*) l, _mm_cvtps_epi32 (_mm_min_ps (_mm_max_ps (_mm_mul_ps (_mm_loadu_ps (left + i), times), lowest), highest)));
        _mm_store_si128 ((__m128i*) r, _mm_cvtps_epi32 (_mm_min_ps (_mm_max_ps (_mm_mul_ps (_mm_loadu_ps (right + i), times), lowest), highest)));
        for (int k = 0; k < 4; ++k, p += 6)
        {
            // Left goes before right: its fourth byte lands on the right sample's first byte and
            // must be overwritten.
            std::memcpy (p, l + k, 4);
            std::memcpy (p + 3, r + k, 4);
        }
    }
   #endif
    // Takes the frames left over from the blocks of four (the last 2 of 10), or the whole block
    // without SSE2.
    for (; i < n; ++i, p += 6)
    {
        put (p, left[i] * factor);
        put (p + 3, right[i] * factor);
    }
    // The seek also meets the C rule that a stream must be repositioned between reading and
    // writing.
    failed = std::fseek (handle, (long) (headerBytes + frame * 6), SEEK_SET) != 0
          || std::fwrite (bytes.data(), 1, (size_t) n * 6, handle) != (size_t) n * 6;
    return ! failed;
}

bool StereoWavFile::writeSilence()
{
    if (handle == nullptr || failed)
        return false;
    // The header is flushed first, then the file is lengthened; the new bytes read as zero, which
    // is silence. Frames already written keep their values, so this belongs straight after
    // create().
    failed = std::fflush (handle) != 0 || ::ftruncate (fileno (handle), (off_t) (headerBytes + frames * 6)) != 0;
    return ! failed;
}

bool StereoWavFile::read (juce::int64 frame, float* left, float* right, int n, float scale)
{
    if (handle == nullptr || failed)
        return false;
    // Three spare bytes after the last frame, for reading samples four bytes at a time.
    bytes.resize ((size_t) n * 6 + 3);
    // A short read returns false but leaves the flag alone, so later calls still work.
    if (std::fseek (handle, (long) (headerBytes + frame * 6), SEEK_SET) != 0
         || std::fread (bytes.data(), 1, (size_t) n * 6, handle) != (size_t) n * 6)
        return false;
    const auto* p = bytes.data();
    const float factor = scale / fullScale;
    auto get = [] (const unsigned char* at)
    {
        // The sample sits in the top 24 bits first, so that shifting down copies its sign: FF FF
        // FF becomes -1.
        return (int) ((juce::uint32) at[0] << 8 | (juce::uint32) at[1] << 16 | (juce::uint32) at[2] << 24) >> 8;
    };
    int i = 0;
   #if defined (__SSE2__)
    // Four frames at once (x86 is little-endian: a sample is the low three bytes of four).
    auto get4 = [] (const unsigned char* at)
    {
        juce::uint32 v;
        std::memcpy (&v, at, 4);
        // Shifting up drops the fourth byte, which belongs to the next sample.
        return (int) (v << 8) >> 8;
    };
    const __m128 times = _mm_set1_ps (factor);
    alignas (16) int l[4], r[4];
    for (; i + 4 <= n; i += 4)
    {
        for (int k = 0; k < 4; ++k, p += 6)
        {
            l[k] = get4 (p);
            r[k] = get4 (p + 3);
        }
        _mm_storeu_ps (left + i, _mm_mul_ps (_mm_cvtepi32_ps (_mm_load_si128 ((const __m128i*) l)), times));
        _mm_storeu_ps (right + i, _mm_mul_ps (_mm_cvtepi32_ps (_mm_load_si128 ((const __m128i*) r)), times));
    }
   #endif
    for (; i < n; ++i, p += 6)
    {
        left[i] = (float) get (p) * factor;
        right[i] = (float) get (p + 3) * factor;
    }
    return true;
}

bool StereoWavFile::close()
{
    if (handle == nullptr)
        return ! failed;
    // The earlier failure is tested last so that flushing and closing happen regardless. With the
    // handle cleared, a second close() just repeats the result.
    failed = std::fflush (handle) != 0 || failed;
    failed = std::fclose (handle) != 0 || failed;
    handle = nullptr;
    return ! failed;
}
}
