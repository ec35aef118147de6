// Writes the embedded drum one-shots: 386 WAV files in nine categories, made by our own
// synthesis. The output depends only on this program, so every build embeds the same bytes.
//
//   zolva_drumkit_gen <output folder>
//
// Besides the WAV files it writes "drumkit_files.txt" (one file name a line, in table order),
// which the build hands to the resource compiler.

#include "../common/SynthBlocks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    using dvk::gen::Rng;
    using dvk::gen::Svf;
    using dvk::gen::twoPi;

    struct Category
    {
        const char* prefix;
        int count;
    };

    // Order, prefixes and counts of the embedded table.
    const Category categories[] = {
        { "kick", 64 }, { "snare", 64 }, { "hihat", 55 }, { "openhat", 13 }, { "808", 25 },
        { "clap", 64 }, { "perc", 64 },  { "crash", 30 }, { "rim", 7 }
    };

    double square (double phase) noexcept   { return phase - std::floor (phase) < 0.5 ? 1.0 : -1.0; }

    /** One rendered one-shot before it is written: up to two channels at a rate. */
    struct Shot
    {
        double sampleRate = 44100.0;
        std::vector<double> left, right;    // right empty for a mono shot
    };

    //==============================================================================
    // The voices. Each takes the variant number (0-based), its own generator and the rate,
    // and fills `out` with `length` samples of one channel.

    // A beater click (a millisecond of bright noise and a high ping) over a sine body whose
    // pitch sweeps down from the attack and whose level dies away by itself.
    void makeKick (int v, Rng& rng, double sr, std::vector<double>& out)
    {
        const double startF = 130.0 + 90.0 * rng.uniform();
        const double endF   = 42.0 + 18.0 * rng.uniform() + (v % 4) * 2.0;
        const double sweep  = 0.012 + 0.02 * rng.uniform();
        const double decay  = 0.045 + 0.02 * rng.uniform();
        const double click  = 1.3 + 0.7 * rng.uniform();
        const double drive  = 1.0 + 1.2 * rng.uniform();
        const double clickTone = 2500.0 + 3500.0 * rng.uniform();

        Svf clickFilter;
        clickFilter.set (sr, clickTone, 0.8);
        double phase = 0.0, pingPhase = 0.0;

        for (size_t n = 0; n < out.size(); ++n)
        {
            const double t = (double) n / sr;
            const double f = endF + (startF - endF) * std::exp (-t / sweep);
            phase += f / sr;
            pingPhase += clickTone * 0.6 / sr;
            const double env = (1.0 - std::exp (-t / 0.0006)) * std::exp (-t / decay);
            const double body = std::tanh (drive * std::sin (twoPi * phase)) / std::tanh (drive) * env;
            clickFilter.process (rng.bipolar());
            const double beater = (1.6 * clickFilter.band + 0.5 * std::sin (twoPi * pingPhase)) * std::exp (-t / 0.0015);
            out[n] = body + click * beater;
        }
    }

    // The shell's two lowest modes, bent down from the hit, under the wires: band-passed
    // noise with a short crack at the front that rings on a little longer than the body.
    void makeSnare (int v, Rng& rng, double sr, std::vector<double>& out)
    {
        const double toneA = 170.0 + 80.0 * rng.uniform();
        const double toneB = toneA * (1.5 + 0.3 * rng.uniform());
        const double bodyDecay = 0.02 + 0.02 * rng.uniform();
        const double wireDecay = 0.03 + 0.025 * rng.uniform();
        const double wireCentre = 3000.0 + 4000.0 * rng.uniform();
        const double bodyMix = 0.45 + 0.45 * rng.uniform() * ((v % 3) + 1) / 3.0;
        const double wireMix = 0.8 + 0.5 * rng.uniform();

        Svf band, high;
        band.set (sr, wireCentre, 0.6);
        high.set (sr, 1200.0, 0.7);
        double phaseA = 0.0, phaseB = 0.0;

        for (size_t n = 0; n < out.size(); ++n)
        {
            const double t = (double) n / sr;
            const double bend = 1.0 + 0.3 * std::exp (-t / 0.008);
            phaseA += toneA * bend / sr;
            phaseB += toneB * bend / sr;
            const double body = (std::sin (twoPi * phaseA) + 0.55 * std::sin (twoPi * phaseB)) * std::exp (-t / bodyDecay);
            const double noise = rng.bipolar();
            band.process (noise);
            high.process (band.band + 0.3 * noise);
            const double wires = high.high * (std::exp (-t / wireDecay) + 1.5 * std::exp (-t / 0.003));
            out[n] = (1.0 - std::exp (-t / 0.0004)) * (bodyMix * body + wireMix * wires);
        }
    }

    // Metal: six square oscillators at inharmonic ratios plus noise, high-passed twice.
    void makeMetal (Rng& rng, double sr, double decay, double hpFreq, std::vector<double>& out)
    {
        static const double ratios[] = { 1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637 };
        const double base = 300.0 + 260.0 * rng.uniform();
        const double noiseMix = 0.3 + 0.6 * rng.uniform();
        double phases[6] = {};

        Svf hp1, hp2;
        hp1.set (sr, hpFreq, 0.8);
        hp2.set (sr, hpFreq * 1.1, 0.8);

        for (size_t n = 0; n < out.size(); ++n)
        {
            const double t = (double) n / sr;
            double metal = 0.0;
            for (int i = 0; i < 6; ++i)
            {
                phases[i] += base * ratios[i] / sr;
                metal += square (phases[i]);
            }
            const double x = metal / 6.0 + noiseMix * rng.bipolar();
            hp1.process (x);
            hp2.process (hp1.high);
            const double env = (1.0 - std::exp (-t / 0.0004)) * std::exp (-t / decay);
            out[n] = hp2.high * env;
        }
    }

    void makeHiHat (int, Rng& rng, double sr, std::vector<double>& out)
    {
        makeMetal (rng, sr, 0.008 + 0.022 * rng.uniform(), 7000.0 + 3000.0 * rng.uniform(), out);
    }

    void makeOpenHat (int, Rng& rng, double sr, std::vector<double>& out)
    {
        makeMetal (rng, sr, 0.066 + 0.038 * rng.uniform(), 6000.0 + 2500.0 * rng.uniform(), out);
    }

    // A tuned sub: 13 pitches (MIDI 26..38), the second dozen driven harder.
    void make808 (int v, Rng& rng, double sr, std::vector<double>& out)
    {
        const int note = 26 + v % 13;
        const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        const double glideFrom = 1.3 + 1.2 * rng.uniform();
        const double glide = 0.008 + 0.025 * rng.uniform();
        const double decay = 0.13 + 0.04 * rng.uniform();
        const double drive = v < 13 ? 1.0 + 0.5 * rng.uniform() : 2.5 + 2.5 * rng.uniform();

        double phase = 0.0;
        for (size_t n = 0; n < out.size(); ++n)
        {
            const double t = (double) n / sr;
            phase += f * (1.0 + (glideFrom - 1.0) * std::exp (-t / glide)) / sr;
            const double env = (1.0 - std::exp (-t / 0.002)) * std::exp (-t / decay);
            out[n] = std::tanh (drive * std::sin (twoPi * phase)) / std::tanh (drive) * env;
        }
    }

    void makeClap (int v, Rng& rng, double sr, std::vector<double>& out)
    {
        const int bursts = 3 + v % 3;
        const double spacing = 0.006 + 0.008 * rng.uniform();
        const double tail = 0.025 + 0.02 * rng.uniform();
        const double centre = 900.0 + 1600.0 * rng.uniform();

        Svf band;
        band.set (sr, centre, 1.2 + rng.uniform());

        for (size_t n = 0; n < out.size(); ++n)
        {
            const double t = (double) n / sr;
            double env = 0.0;
            for (int b = 0; b < bursts; ++b)
            {
                const double start = b * spacing * (1.0 + 0.2 * ((b * 7 + v) % 3));
                if (t >= start)
                    env += std::exp (-(t - start) / 0.004);
            }
            const double lastStart = (bursts - 1) * spacing;
            if (t >= lastStart)
                env += 0.6 * std::exp (-(t - lastStart) / tail);
            band.process (rng.bipolar());
            out[n] = 2.0 * band.band * env;
        }
    }

    // Eight kinds of hand percussion in eight tunings each.
    void makePerc (int v, Rng& rng, double sr, std::vector<double>& out)
    {
        const int kind = v % 8;
        const double tune = 1.0 + 0.11 * (v / 8) + 0.05 * rng.uniform();

        Svf band;
        double phaseA = 0.0, phaseB = 0.0;

        switch (kind)
        {
            case 4:  band.set (sr, 6500.0 * tune, 1.5); break;   // shaker
            case 2:  band.set (sr, 1100.0 * tune, 4.0); break;   // wood block
            case 3:  band.set (sr, 900.0 * tune, 2.0); break;    // cowbell
            default: band.set (sr, 3000.0, 1.0); break;
        }

        for (size_t n = 0; n < out.size(); ++n)
        {
            const double t = (double) n / sr;
            double s = 0.0;

            switch (kind)
            {
                case 0: // tom
                {
                    const double f = 95.0 * tune * (1.0 + 0.5 * std::exp (-t / 0.03));
                    phaseA += f / sr;
                    s = std::sin (twoPi * phaseA) * std::exp (-t / 0.07);
                    break;
                }
                case 1: // conga
                {
                    const double f = 260.0 * tune * (1.0 + 0.25 * std::exp (-t / 0.008));
                    phaseA += f / sr;
                    s = std::sin (twoPi * phaseA) * std::exp (-t / 0.06);
                    break;
                }
                case 2: // wood block
                {
                    phaseA += 1250.0 * tune / sr;
                    band.process (rng.bipolar());
                    s = (0.7 * std::sin (twoPi * phaseA) + 2.0 * band.band) * std::exp (-t / 0.018);
                    break;
                }
                case 3: // cowbell
                {
                    phaseA += 545.0 * tune / sr;
                    phaseB += 815.0 * tune / sr;
                    band.process (0.5 * (square (phaseA) + square (phaseB)));
                    s = band.band * (0.6 * std::exp (-t / 0.02) + 0.4 * std::exp (-t / 0.06));
                    break;
                }
                case 4: // shaker
                {
                    band.process (rng.bipolar());
                    const double env = (1.0 - std::exp (-t / 0.015)) * std::exp (-t / 0.05);
                    s = 2.5 * band.band * env;
                    break;
                }
                case 5: // bell (two-operator FM)
                {
                    const double f = 880.0 * tune;
                    phaseB += f * 1.41 / sr;
                    phaseA += f / sr;
                    const double index = 3.0 * std::exp (-t / 0.05);
                    s = std::sin (twoPi * phaseA + index * std::sin (twoPi * phaseB)) * std::exp (-t / 0.08);
                    break;
                }
                case 6: // clave
                {
                    phaseA += 2300.0 * tune / sr;
                    s = std::sin (twoPi * phaseA) * std::exp (-t / 0.025);
                    break;
                }
                default: // triangle
                {
                    phaseA += 4100.0 * tune / sr;
                    phaseB += 4100.0 * tune * 2.76 / sr;
                    s = (std::sin (twoPi * phaseA) + 0.3 * std::sin (twoPi * phaseB)) * std::exp (-t / 0.08);
                    break;
                }
            }

            out[n] = s * (1.0 - std::exp (-t / 0.0005));
        }
    }

    void makeCrash (int, Rng& rng, double sr, std::vector<double>& out)
    {
        constexpr int partials = 16;
        double freq[partials], phase[partials];
        for (int i = 0; i < partials; ++i)
        {
            freq[i] = rng.range (420.0, 9000.0);
            phase[i] = rng.uniform();
        }

        const double decay = 0.21 + 0.025 * rng.uniform();
        const double noiseMix = 0.6 + 0.6 * rng.uniform();
        Svf hp;
        hp.set (sr, 2800.0 + 2500.0 * rng.uniform(), 0.7);

        for (size_t n = 0; n < out.size(); ++n)
        {
            const double t = (double) n / sr;
            double metal = 0.0;
            for (int i = 0; i < partials; ++i)
            {
                phase[i] += freq[i] / sr;
                metal += square (phase[i]);
            }
            hp.process (metal / partials + noiseMix * rng.bipolar());
            const double env = (1.0 - std::exp (-t / 0.002)) * (0.35 * std::exp (-t / 0.04) + 0.65 * std::exp (-t / decay));
            out[n] = hp.high * env;
        }
    }

    void makeRim (int v, Rng& rng, double sr, std::vector<double>& out)
    {
        const double ping = 1500.0 + 120.0 * v + 200.0 * rng.uniform();
        const double wood = 420.0 + 60.0 * rng.uniform();
        Svf band;
        band.set (sr, 4500.0, 2.0);

        for (size_t n = 0; n < out.size(); ++n)
        {
            const double t = (double) n / sr;
            band.process (rng.bipolar());
            out[n] = 0.8 * std::sin (twoPi * ping * t) * std::exp (-t / 0.007)
                   + 0.5 * std::sin (twoPi * wood * t) * std::exp (-t / 0.01)
                   + 1.5 * band.band * std::exp (-t / 0.0025);
        }
    }

    using Voice = void (*) (int, Rng&, double, std::vector<double>&);

    const Voice voices[] = { makeKick, makeSnare, makeHiHat, makeOpenHat, make808,
                             makeClap, makePerc, makeCrash, makeRim };

    // Seconds rendered per category, longer than any of its sounds takes to die away: the
    // silence after the end of each is trimmed.
    const double maxSeconds[] = { 0.8, 0.6, 0.35, 1.1, 1.8, 0.6, 1.0, 2.4, 0.2 };

    //==============================================================================
    struct Format
    {
        double sampleRate;
        int channels;
        int bits;   // 16, 24, or 32 (floating point)
    };

    /** The long sounds (kicks, snares, open hats, 808s, claps, percussion and crashes) are
        16-bit mono at 32000 Hz, which keeps the set small; the hats and rims are mostly
        16-bit mono at 44100 Hz, a share of them in the other formats the loader must read. */
    Format formatFor (int category, int globalIndex)
    {
        if (category != 2 && category != 8)
            return { 32000.0, 1, 16 };

        Format f { 44100.0, 1, 16 };
        if (globalIndex % 9 == 4)  f.bits = 24;
        if (globalIndex % 13 == 7) f.bits = 32;
        if (globalIndex % 8 == 2)  f.channels = 2;
        if (globalIndex % 5 == 1)  f.sampleRate = 48000.0;
        return f;
    }

    void trimAndNormalise (std::vector<double>& data, double sampleRate, double peakTarget)
    {
        double peak = 0.0;
        for (auto x : data)
            peak = std::max (peak, std::abs (x));
        if (peak <= 0.0)
            return;

        // Each sound has died away by itself before the render ends: the file ends 10 ms after
        // it has fallen below -66 dB of its peak for good, its last 2 ms brought down to silence.
        size_t last = 0;
        for (size_t n = 0; n < data.size(); ++n)
            if (std::abs (data[n]) > peak * 0.0005)
                last = n;

        const size_t fade = (size_t) (0.002 * sampleRate);
        data.resize (std::min (data.size(), last + (size_t) (0.01 * sampleRate) + 1));
        for (size_t k = 0; k < std::min (fade, data.size()); ++k)
            data[data.size() - 1 - k] *= (double) k / (double) fade;

        for (auto& x : data)
            x *= peakTarget / peak;
    }

    bool writeShot (const juce::File& file, const Shot& shot, int bits)
    {
        const int channels = shot.right.empty() ? 1 : 2;
        const int length = (int) shot.left.size();

        juce::AudioBuffer<float> buffer (channels, length);
        for (int i = 0; i < length; ++i)
        {
            buffer.setSample (0, i, (float) shot.left[(size_t) i]);
            if (channels == 2)
                buffer.setSample (1, i, (float) shot.right[(size_t) i]);
        }

        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), shot.sampleRate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();   // the writer owns it now

        return writer->writeFromAudioSampleBuffer (buffer, 0, length);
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
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::StringArray names;
    int globalIndex = 0;

    for (int c = 0; c < (int) std::size (categories); ++c)
    {
        for (int v = 0; v < categories[c].count; ++v, ++globalIndex)
        {
            const auto format = formatFor (c, globalIndex);
            Rng rng ((uint32_t) (0x5eed0000u + (uint32_t) c * 7919u + (uint32_t) v * 104729u));

            Shot shot;
            shot.sampleRate = format.sampleRate;
            const auto length = (size_t) (maxSeconds[c] * format.sampleRate);
            const double peakTarget = 0.7 + 0.25 * rng.uniform();

            shot.left.assign (length, 0.0);
            voices[c] (v, rng, format.sampleRate, shot.left);
            trimAndNormalise (shot.left, format.sampleRate, peakTarget);

            if (format.channels == 2)
            {
                // A stereo file: the second channel a little later and quieter (a Haas spread).
                const auto delay = (size_t) (0.0004 * format.sampleRate) + (size_t) (v % 5);
                shot.right.assign (shot.left.size(), 0.0);
                for (size_t n = delay; n < shot.left.size(); ++n)
                    shot.right[n] = 0.88 * shot.left[n - delay];
            }

            const auto name = juce::String (categories[c].prefix) + juce::String (v + 1).paddedLeft ('0', 2) + ".wav";

            if (! writeShot (folder.getChildFile (name), shot, format.bits))
            {
                std::fprintf (stderr, "cannot write %s\n", name.toRawUTF8());
                return 1;
            }

            names.add (name);
        }
    }

    if (! folder.getChildFile ("drumkit_files.txt").replaceWithText (names.joinIntoString ("\n") + "\n"))
        return 1;

    return 0;
}
