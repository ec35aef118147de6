/*
 * Turns the drum choices of a request into buffers at one sample rate. loadSoundBank walks a fixed
 * table from drum category to note, fetches each chosen one-shot through getOneShot and copies it
 * into a 128-slot array indexed by note; slots without a choice stay empty. Category 4 is kept out
 * of that table: its buffer is shared with the cache, and estimatePitch measures its note.
 */
#include "server/compose/SoundBank.h"
#include "engine/drums/DrumKit.h"
#include "engine/drums/DrumSynth.h"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace dvk::server::compose
{
namespace
{
    /** A decoded one-shot of the embedded kit; decoded once per process and rate. */
    std::shared_ptr<const juce::AudioBuffer<float>> getOneShot (int category, int variant, double rate)
    {
        static std::mutex lock;
        static std::map<std::tuple<int, int, int>, std::shared_ptr<const juce::AudioBuffer<float>>> cache;

        // Held through the decoding too, so two threads asking for the same sound cannot both
        // decode it: the second waits, then finds it cached.
        const std::lock_guard<std::mutex> guard (lock);
        const auto key = std::make_tuple (category, variant, (int) rate);
        if (auto found = cache.find (key); found != cache.end())
            return found->second;

        auto buffer = dvk::drums::loadBuiltInSample (category, variant, rate);
        // An empty buffer makes variant 0 the next try, then a synthesised sound. The result is
        // cached under the variant asked for.
        if (buffer.getNumSamples() == 0 && variant != 0)
            buffer = dvk::drums::loadBuiltInSample (category, 0, rate);
        if (buffer.getNumSamples() == 0)
            buffer = dvk::drums::synthesiseOneShot (category, variant, rate);

        auto shared = std::make_shared<const juce::AudioBuffer<float>> (std::move (buffer));
        cache[key] = shared;
        return shared;
    }

    /** The pitch of a tuned one-shot (an 808) as a MIDI note, from the zero crossings of its
        body after the attack's glide. */
    float estimatePitch (const juce::AudioBuffer<float>& b, double rate)
    {
        const int start = (int) (0.06 * rate);
        const int end = std::min (b.getNumSamples(), (int) (0.3 * rate));
        // Under 50 ms of body is too little to measure. This also catches an empty buffer before
        // its samples are read.
        if (end - start < (int) (0.05 * rate))
            return 36.0f;

        const float* x = b.getReadPointer (0);
        int crossings = 0, first = -1, last = -1;
        for (int i = start + 1; i < end; ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                if (first < 0) first = i;
                last = i;
                ++crossings;
            }
        if (crossings < 3 || last <= first)
            return 36.0f;

        // Crossings enclose one period fewer than their count: 12 over 9600 samples at 48000 give
        // 11 * 48000 / 9600 = 55 Hz, which is note 33.
        const double hz = (crossings - 1) * rate / (double) (last - first);
        return (float) (69.0 + 12.0 * std::log2 (hz / 440.0));
    }
}

SoundBank loadSoundBank (const SongRequest& request, double rate)
{
    struct Mapping { int category; int alternate; int note; };
    static const Mapping mappings[] = {
        { 0, 0, 36 }, { 0, 1, 35 }, { 1, 0, 38 }, { 1, 1, 40 }, { 2, 0, 42 }, { 2, 1, 44 },
        { 3, 0, 46 }, { 3, 1, 55 }, { 5, 0, 39 }, { 5, 1, 54 }, { 6, 0, 63 }, { 6, 1, 64 },
        { 7, 0, 49 }, { 7, 1, 57 }, { 8, 0, 37 }, { 8, 1, 75 },
    };

    auto drums = std::make_shared<std::array<juce::AudioBuffer<float>, 128>>();
    for (auto& m : mappings)
    {
        const auto& variants = request.drums[(size_t) m.category];
        if (variants.empty())
            continue;
        // With one variant chosen, both notes of the category play it: size 1 and alternate 1 give
        // index 0.
        const int variant = variants[(size_t) std::min ((int) variants.size() - 1, m.alternate)];
        (*drums)[(size_t) m.note] = *getOneShot (m.category, variant, rate);
    }

    SoundBank bank;
    bank.drums = drums;

    const auto& variants808 = request.drums[4];
    auto tuned = getOneShot (4, variants808.empty() ? 0 : variants808[0], rate);
    if (tuned->getNumSamples() > 0)
    {
        bank.tuned808 = tuned;
        bank.base808 = estimatePitch (*tuned, rate);
    }
    return bank;
}
}
