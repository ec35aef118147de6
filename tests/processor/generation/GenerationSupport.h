#pragma once

#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "support/Measures.h"
#include "support/Signals.h"
#include "support/TempHome.h"

#include <cmath>

// Helpers of the generation tests: audio as a job delivers it, and the handlers driven
// the way the worker drives them.
namespace dvk::test::generation
{
    using signals::sine;
    using measures::maxDifference;

    inline std::array<juce::AudioBuffer<float>, 6> sixStems (int samples)
    {
        std::array<juce::AudioBuffer<float>, 6> stems;
        const double frequencies[] = { 70.0, 110.0, 262.0, 392.0, 523.0, 659.0 };
        for (size_t i = 0; i < 6; ++i)
            stems[i] = sine (frequencies[i], samples, 48000.0, 2, 0.3f, 0.5);
        return stems;
    }

    /** A job's start as the processor makes it, without a worker: the fence is open. */
    inline void beginJob (DravikAudioProcessor& p, int stage = 2)
    {
        p.cancelRequested.store (false);
        p.generationStage.store (stage);
        const juce::ScopedLock sl (p.statusLock);
        p.generationSpec = p.spec;
    }

    /** Delivers an instrumental and then six stems, as a compose does. */
    inline void deliverTake (DravikAudioProcessor& p, int samples = 48000)
    {
        beginJob (p);
        auto mix = sine (220.0, samples, 48000.0, 2, 0.3f, 0.5);
        p.handleInstrumentalReady (mix, {});
        auto stems = sixStems (samples);
        p.handleGenerationComplete (stems);
    }

    /** The largest error of a 24-bit take file: half a step. */
    constexpr float flacTolerance = 0.5f / 8388608.0f + 1.0e-9f;

    inline juce::MidiMessageSequence notes (std::initializer_list<std::tuple<int, double, double, int>> list)
    {
        juce::MidiMessageSequence seq;
        for (auto& [pitch, start, end, velocity] : list)
        {
            seq.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) velocity), start);
            if (end > start)
                seq.addEvent (juce::MidiMessage::noteOff (1, pitch), end);
        }
        seq.updateMatchedPairs();
        return seq;
    }

    /** (pitch, start, end, velocity) of every note-on, in sequence order. */
    inline std::vector<std::tuple<int, double, double, int>> listNotes (juce::MidiMessageSequence seq)
    {
        seq.updateMatchedPairs();
        std::vector<std::tuple<int, double, double, int>> list;
        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            auto* e = seq.getEventPointer (i);
            if (! e->message.isNoteOn())
                continue;
            const double end = e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0;
            list.emplace_back (e->message.getNoteNumber(), e->message.getTimeStamp(), end, (int) e->message.getVelocity());
        }
        return list;
    }
}
