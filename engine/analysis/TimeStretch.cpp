#include "engine/analysis/TimeStretch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace dvk::analysis
{
    namespace
    {
        constexpr int grainSize = 2048;
        constexpr int synthesisHop = 1024;
        constexpr int searchRange = 128;
        constexpr int numOffsets = 2 * searchRange + 1;

        const std::array<float, grainSize>& getGrainWindow()
        {
            static const auto window = []
            {
                std::array<float, grainSize> w {};
                for (int i = 0; i < grainSize; ++i)
                    w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (grainSize - 1)));
                return w;
            }();
            return window;
        }
    }

    juce::AudioBuffer<float> timeStretch (const juce::AudioBuffer<float>& in, double factor)
    {
        const int n = in.getNumSamples();

        if (n < 4 || ! (factor > 0.0) || ! std::isfinite (factor))
            return juce::AudioBuffer<float> (in);

        const double wantedLength = std::ceil ((double) n * factor);

        // A result that could not be held in one buffer is refused like any other bad factor.
        if (wantedLength > (double) (std::numeric_limits<int>::max() - 2 * grainSize))
            return juce::AudioBuffer<float> (in);

        const int outLength = std::max (1, (int) wantedLength);
        const int inChannels = in.getNumChannels();
        const int channels = std::max (1, inChannels);
        // The analysis hop keeps its fraction: grains are taken at whole samples, but the
        // positions accumulate exactly, so the content runs at the asked factor over any
        // length instead of at 1024 / round (1024 / factor), which drifts.
        const double analysisHop = (double) synthesisHop / factor;
        const auto& w = getGrainWindow();

        // The mono reference on which every grain position is chosen.
        std::vector<float> ref ((size_t) n, 0.0f);

        for (int c = 0; c < inChannels; ++c)
        {
            const float* src = in.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                ref[(size_t) i] += src[i];
        }

        if (inChannels > 1)
            for (auto& v : ref)
                v /= (float) inChannels;

        juce::AudioBuffer<float> out (channels, outLength + grainSize);
        out.clear();
        std::vector<float> windowSum ((size_t) outLength + grainSize, 0.0f);

        std::array<double, numOffsets> num {}, den {};
        std::array<float, grainSize / 4> previousTail {};

        // Inputs shorter than one grain have no start that keeps the grain inside them; the
        // grain then runs past the end, and what lies beyond the input is silence.
        const int lastStart = n >= grainSize ? n - grainSize : n - 1;

        double position = 0.0;
        int o = 0;
        int prev = 0;
        bool firstFrame = true;

        while (std::floor (position) < (double) n)
        {
            const int e = (int) std::floor (position);
            int offset = 0;

            if (! firstFrame)
            {
                // Candidates keep their 1024 compared samples inside the input.
                const int dLo = std::max (-searchRange, -e);
                const int dHi = std::min (searchRange, n - 1 - synthesisHop - e);

                if (dLo <= dHi)
                {
                    const int count = dHi - dLo + 1;
                    std::fill (num.begin(), num.begin() + count, 0.0);

                    for (int l = 0, t = 0; l < synthesisHop; l += 4, ++t)
                    {
                        const int p = prev + synthesisHop + l;
                        previousTail[(size_t) t] = p < n ? ref[(size_t) p] : 0.0f;
                    }

                    // Sums run over l in order for every candidate; candidates are the inner
                    // loop so that it vectorises.
                    for (int l = 0, t = 0; l < synthesisHop; l += 4, ++t)
                    {
                        const double a = previousTail[(size_t) t];
                        const float* x = ref.data() + (e + dLo + l);

                        for (int i = 0; i < count; ++i)
                            num[(size_t) i] += a * (double) x[i];
                    }

                    // The energies of candidates four apart share all but one of their 256
                    // samples: the first four are summed, the rest slide along.
                    const float* base = ref.data() + (e + dLo);

                    for (int i = 0; i < std::min (4, count); ++i)
                    {
                        double sum = 0.0;
                        for (int l = 0; l < synthesisHop; l += 4)
                            sum += (double) base[i + l] * (double) base[i + l];
                        den[(size_t) i] = sum;
                    }

                    for (int i = 4; i < count; ++i)
                    {
                        const double leaving = base[i - 4];
                        const double entering = base[i - 4 + synthesisHop];
                        den[(size_t) i] = std::max (0.0, den[(size_t) i - 4] - leaving * leaving + entering * entering);
                    }

                    double best = -1.0e30;

                    for (int i = 0; i < count; ++i)
                    {
                        const double s = num[(size_t) i] / std::sqrt (den[(size_t) i] + 1.0e-9);

                        if (s > best)
                        {
                            best = s;
                            offset = dLo + i;
                        }
                    }
                }
            }

            const int start = juce::jlimit (0, lastStart, e + offset);
            prev = start;

            const int available = std::min (grainSize, n - start);

            for (int c = 0; c < inChannels; ++c)
            {
                const float* src = in.getReadPointer (c, start);
                float* dst = out.getWritePointer (c, o);

                for (int j = 0; j < available; ++j)
                    dst[j] += src[j] * w[(size_t) j];
            }

            float* sum = windowSum.data() + o;

            for (int j = 0; j < grainSize; ++j)
                sum[j] += w[(size_t) j];

            o += synthesisHop;
            position += analysisHop;
            firstFrame = false;

            if (o > outLength)
                break;
        }

        for (int c = 0; c < channels; ++c)
        {
            float* dst = out.getWritePointer (c);

            for (int j = 0; j < outLength; ++j)
                if (windowSum[(size_t) j] > 1.0e-6f)
                    dst[j] /= windowSum[(size_t) j];
        }

        out.setSize (channels, outLength, true, false, true);
        return out;
    }
}
