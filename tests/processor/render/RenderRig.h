#pragma once

#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "engine/chord/ChordPlayer.h"
#include "support/AudioFiles.h"
#include "support/Signals.h"
#include "support/TakeInstall.h"
#include "support/TempHome.h"
#include "support/Waits.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// A processor built in the test with a take installed the way the generation handlers
// install one (under stemsLock), rendered block by block like a host would.
namespace dvk::test::render
{
    using signals::sine;

    constexpr double rate = 48000.0;
    constexpr int preparedBlock = 512;

    /** A MIDI message at a sample of the whole render. */
    struct TimedMidi
    {
        int sample;
        juce::MidiMessage message;
    };

    class RenderRig
    {
    public:
        explicit RenderRig (int prepared = preparedBlock, double sampleRate = rate)
        {
            processor = std::make_unique<DravikAudioProcessor>();
            processor->prepareToPlay (sampleRate, prepared);
        }

        DravikAudioProcessor& p() { return *processor; }

        /** The instrumental alone, as it plays before the stems arrive. */
        void installMix (const juce::AudioBuffer<float>& mix, int takeLength = -1)
        {
            TakeContent take;
            take.mix = mix;
            take.length = takeLength < 0 ? mix.getNumSamples() : takeLength;
            installTake (*processor, std::move (take));
            processor->stemsReady.store (false);
            processor->hasTake.store (true);
        }

        /** Stem playback buffers (an empty buffer for a silent stem) and the take length. */
        void installStems (const std::vector<juce::AudioBuffer<float>>& stemAudio, int takeLength)
        {
            TakeContent take;
            for (size_t s = 0; s < stemAudio.size() && s < (size_t) DravikAudioProcessor::numStems; ++s)
            {
                take.stems[s] = stemAudio[s];
                processor->stems[s].hasContent.store (stemAudio[s].getNumSamples() > 0);
            }
            take.length = takeLength;
            installTake (*processor, std::move (take));
            processor->stemsReady.store (true);
            processor->hasTake.store (true);
        }

        /** Lets the pool's jobs end and the message loop deliver what they posted (an
            export's outcome, say); false when they were still running at the time-out. */
        bool finishPoolWork (int timeoutMs = 30000)
        {
            const bool idle = pumpUntil ([this] { return processor->pool.getNumJobs() == 0; }, timeoutMs);
            pumpFor (20);
            return idle;
        }

        /** Renders total samples in host blocks of blockLength; events are delivered in
            the block that holds their sample. */
        juce::AudioBuffer<float> render (int total, int blockLength, int channels = 2,
                                         const std::vector<TimedMidi>& events = {},
                                         const std::function<void (int blockStart)>& beforeBlock = {})
        {
            juce::AudioBuffer<float> out (channels, total);
            out.clear();
            juce::AudioBuffer<float> block (channels, blockLength);
            juce::MidiBuffer midi;

            for (int start = 0; start < total; start += blockLength)
            {
                const int n = juce::jmin (blockLength, total - start);
                block.setSize (channels, n, false, false, true);
                midi.clear();
                for (const auto& e : events)
                    if (e.sample >= start && e.sample < start + n)
                        midi.addEvent (e.message, e.sample - start);

                if (beforeBlock)
                    beforeBlock (start);

                processor->processBlock (block, midi);
                for (int c = 0; c < channels; ++c)
                    out.copyFrom (c, start, block, c, 0, n);
            }
            return out;
        }

        TempHome home;
        std::unique_ptr<DravikAudioProcessor> processor;
    };

    /** Constant value on both channels (mono when channels is 1). */
    inline juce::AudioBuffer<float> constant (float value, int length, int channels = 1)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
        return b;
    }

    /** Every sample distinct: left 0.0001 x (i + 1), right the same negated. */
    inline juce::AudioBuffer<float> numbered (int length, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, (float) (c == 0 ? 1 : -1) * (0.0001f * (float) (i + 1)));
        return b;
    }

    /** Writes a 24-bit WAV file. */
    inline juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate = rate)
    {
        writeAudioFile (file, audio, sampleRate);
        return file;
    }

    /** Loads a one-second 440 Hz sine as the preset of a sampler layer (root note 69). */
    inline bool loadSinePreset (dvk::SamplerLayer& layer, const juce::File& folder)
    {
        folder.createDirectory();
        dvk::InstrumentLibrary::Preset preset;
        preset.name = "Sine";
        preset.displayName = "Sine";
        preset.category = "Keys";
        preset.rootNote = 69;
        preset.file = writeWav (folder.getChildFile ("Sine.wav"), sine (440.0, 48000, rate, 1, 0.5f));
        return layer.loadPreset (preset);
    }

    /** A reviewed, playable study of the given chords (symbol, start beat, length). */
    inline dvk::dna::Study makeStudy (std::initializer_list<std::tuple<const char*, double, double>> chords, int bpm = 120)
    {
        dvk::dna::Study s;
        s.id = "render_test";
        s.title = "Render Test";
        s.key = "C major";
        s.bpm = bpm;
        s.timeSignatureNumerator = 4;
        s.timeSignatureDenominator = 4;
        s.bars = 2;
        s.status = dvk::dna::Study::verified;
        for (auto [symbol, start, length] : chords)
        {
            dvk::dna::ChordEvent e;
            e.symbol = symbol;
            e.startBeats = start;
            e.lengthBeats = length;
            e.velocity = 100;
            s.chords.push_back (e);
        }
        return s;
    }

    inline void startChordDna (DravikAudioProcessor& p, int bpm = 120)
    {
        p.chordPlayer.setSchedule (dvk::dna::ChordPlayer::buildSchedule (makeStudy ({ { "C", 0, 4 }, { "Am", 4, 4 } }, bpm), {}));
        p.chordPlayer.bpm.store ((double) bpm);
        p.chordPlayer.play();
    }

    /** No sample is a NaN, an infinity or a denormal. */
    inline ::testing::AssertionResult allSamplesClean (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float x = b.getSample (c, i);
                if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min()))
                    return ::testing::AssertionFailure() << "channel " << c << " sample " << i << " is " << x;
            }
        return ::testing::AssertionSuccess();
    }
}
