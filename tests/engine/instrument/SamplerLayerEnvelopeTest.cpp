/*
 * Drives a SamplerLayerEnvelope and a juce::ADSR through the same scripted notes, resets and
 * parameter changes, and demands equal levels and equal active states. Each case is a sorted list
 * of events. The test walks it once per run length and applies the events due at a sample to both
 * envelopes before either is stepped. The envelope under test goes first and fills a buffer, then
 * the reference is stepped sample by sample against it. Both are built anew for each case and run
 * length, so a failure belongs to the case and run named in the trace.
 */
#include "engine/instrument/SamplerLayerEnvelope.h"

#include <gtest/gtest.h>

#include <vector>

using dvk::SamplerLayerEnvelope;

namespace
{
    enum class Action
    {
        noteOn,
        noteOff,
        reset,
        parameters
    };

    struct Event
    {
        // Counted in samples from the start of the case; the action takes effect before the level
        // of this sample is taken.
        int at;
        Action action;
        // Read for Action::parameters alone; the other actions leave it at its defaults.
        juce::ADSR::Parameters parameters {};
    };

    struct EnvelopeCase
    {
        const char* name;
        double rate;
        juce::ADSR::Parameters parameters;
        // Must ascend by position: the loop looks at the next entry alone, and one lying behind
        // the current sample would make the run length negative.
        std::vector<Event> events;
        int length;
    };
}

// The sampler's voices must sound as they did with the framework's envelope: every level,
// stepped one at a time or in runs of any length, is the framework's to the bit, through
// releases, restrikes and parameter changes in every stage.
TEST (SamplerLayerEnvelope, StepsAsTheFrameworkEnvelopeDoesInRunsOfAnyLength)
{
    // At 44100 Hz this is 441 samples of attack, 2205 of decay and 1764 of release. A note-off at
    // 900 thus falls in the decay, and new times at 3300 reach a release begun at 3000 while it
    // still rings.
    const juce::ADSR::Parameters plain { 0.01f, 0.05f, 0.6f, 0.04f };
    // In the 65536 Hz case 0.0078125 s is 512 samples, so the attack steps by 1/512 and the decay
    // from 1 to 0.5 by 1/1024, both exact in a float.
    const EnvelopeCase cases[] = {
        { "held and released", 48000.0, plain, { { 0, Action::noteOn }, { 6000, Action::noteOff } }, 9000 },
        { "released in its attack", 44100.0, { 0.2f, 0.1f, 0.5f, 0.01f }, { { 0, Action::noteOn }, { 700, Action::noteOff } }, 2000 },
        { "released in its decay", 44100.0, plain, { { 0, Action::noteOn }, { 900, Action::noteOff } }, 4000 },
        { "struck again while it rings", 96000.0, plain, { { 0, Action::noteOn }, { 3000, Action::noteOff }, { 3500, Action::noteOn }, { 9000, Action::noteOff } }, 14000 },
        { "no decay", 44100.0, { 0.003f, 0.05f, 1.0f, 0.02f }, { { 0, Action::noteOn }, { 1500, Action::noteOff } }, 3000 },
        { "decays to silence", 44100.0, { 0.001f, 0.01f, 0.0f, 0.01f }, { { 0, Action::noteOn }, { 2000, Action::noteOff } }, 2500 },
        { "no attack", 48000.0, { 0.0f, 0.02f, 0.3f, 0.02f }, { { 0, Action::noteOn }, { 2000, Action::noteOff } }, 4000 },
        { "no attack, no decay", 48000.0, { 0.0f, 0.0f, 0.8f, 0.01f }, { { 0, Action::noteOn }, { 100, Action::noteOff } }, 1000 },
        { "no release", 44100.0, { 0.001f, 0.01f, 0.7f, 0.0f }, { { 0, Action::noteOn }, { 1000, Action::noteOff } }, 1500 },
        { "new times in the attack", 44100.0, { 0.05f, 0.05f, 0.5f, 0.05f }, { { 0, Action::noteOn }, { 500, Action::parameters, { 0.0f, 0.02f, 0.4f, 0.03f } }, { 3000, Action::noteOff } }, 6000 },
        { "new sustain below the decay", 44100.0, { 0.001f, 0.2f, 0.8f, 0.05f }, { { 0, Action::noteOn }, { 1000, Action::parameters, { 0.001f, 0.2f, 0.95f, 0.05f } }, { 4000, Action::noteOff } }, 8000 },
        { "new times in the release", 44100.0, plain, { { 0, Action::noteOn }, { 3000, Action::noteOff }, { 3300, Action::parameters, { 0.01f, 0.05f, 0.2f, 0.1f } } }, 9000 },
        // Steps of powers of two: each stage lands exactly on its end level.
        { "stages that land on their ends", 65536.0, { 0.0078125f, 0.0078125f, 0.5f, 0.0078125f }, { { 0, Action::noteOn }, { 3000, Action::noteOff } }, 4000 },
        { "cut off", 44100.0, plain, { { 0, Action::noteOn }, { 1000, Action::reset }, { 1200, Action::noteOn } }, 3000 },
    };

    for (const auto& c : cases)
    {
        // The odd lengths 1 and 3 go through getNextSample, the even ones 64 and 1000 through
        // getNextSamples.
        for (const int run : { 1, 3, 64, 1000 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", runs of " + juce::String (run));

            juce::ADSR reference;
            reference.setSampleRate (c.rate);
            reference.setParameters (c.parameters);

            SamplerLayerEnvelope envelope;
            envelope.setSampleRate (c.rate);
            envelope.setParameters (c.parameters);

            std::vector<float> levels ((size_t) run);
            size_t next = 0;

            for (int i = 0; i < c.length;)
            {
                for (; next < c.events.size() && c.events[next].at == i; ++next)
                {
                    const auto& e = c.events[next];
                    switch (e.action)
                    {
                        case Action::noteOn:
                            reference.noteOn();
                            envelope.noteOn();
                            break;
                        case Action::noteOff:
                            reference.noteOff();
                            envelope.noteOff();
                            break;
                        case Action::reset:
                            reference.reset();
                            envelope.reset();
                            break;
                        case Action::parameters:
                            reference.setParameters (e.parameters);
                            envelope.setParameters (e.parameters);
                            break;
                    }
                }

                // A run never crosses an event. With run 1000, length 2000 and a note-off at 700,
                // the runs are 700, 1000 and 300 samples long.
                int count = juce::jmin (run, c.length - i);
                if (next < c.events.size())
                    count = juce::jmin (count, c.events[next].at - i);

                // One at a time on odd runs, else as one run; a run stops where the envelope
                // falls idle, as that many single steps would have.
                int written = 0;
                if (run % 2 == 1)
                {
                    for (; written < count; ++written)
                    {
                        levels[(size_t) written] = envelope.getNextSample();
                        if (! envelope.isActive())
                        {
                            // The sample that brought the envelope to idle is already stored, and
                            // break skips the loop's own increment, so it is counted here.
                            ++written;
                            break;
                        }
                    }
                }
                else
                {
                    written = envelope.getNextSamples (levels.data(), count);
                }

                // The reference is stepped exactly as often as the envelope was, so that the two
                // states can be compared at the same point below.
                for (int k = 0; k < written; ++k)
                    ASSERT_EQ (levels[(size_t) k], reference.getNextSample()) << "sample " << i + k;

                ASSERT_EQ (envelope.isActive(), reference.isActive()) << "sample " << i + written;
                ASSERT_TRUE (written == count || ! envelope.isActive()) << "sample " << i + written;

                // Past its end a voice stops; the reference steps on silent.
                for (int k = written; k < count; ++k)
                    ASSERT_EQ (reference.getNextSample(), 0.0f);

                // Advances by the full count even after a short run, because the reference has
                // been stepped that far; the next event then still falls on its own sample.
                i += count;
            }
        }
    }
}
