#pragma once

#include "processor/DravikAudioProcessor.h"

#include <optional>

/*  Installing audio as the processor's take in a test, the way the processor itself does:
    the shared handles are made on the calling thread, and stemsLock is held only while
    TakeAudio swaps them in; what they replace is freed after the lock. Flags such as
    hasTake, stemsReady and each stem's hasContent stay the caller's to set. */
namespace dvk::test
{
    /** The parts of a take to install; a part left unset keeps what the processor has. */
    struct TakeContent
    {
        // Not an aggregate: a braced list of six buffers means the stems overload below.
        TakeContent() {}

        std::optional<juce::AudioBuffer<float>> mix;

        /** Each stem's source, its playback the same audio (an empty buffer: a silent stem). */
        std::array<std::optional<juce::AudioBuffer<float>>, DravikAudioProcessor::numStems> stems;

        int length = -1;     // below 0: the longest of the take's mix and playbacks
        int position = 0;
    };

    inline void installTake (DravikAudioProcessor& p, TakeContent content)
    {
        auto take = p.takeAudio.getAudio();

        if (content.mix.has_value())
            take.mix = takes::SharedAudio (std::move (*content.mix));

        for (size_t s = 0; s < content.stems.size(); ++s)
        {
            if (content.stems[s].has_value())
            {
                take.sources[s] = takes::SharedAudio (std::move (*content.stems[s]));
                take.playbacks[s] = take.sources[s];
            }
        }

        int length = content.length;
        if (length < 0)
        {
            length = take.mix.getNumSamples();
            for (auto& playback : take.playbacks)
                length = juce::jmax (length, playback.getNumSamples());
        }

        p.takeAudio.installTake (std::move (take), length, content.position);
    }

    /** The full mix alone; the stems, the take length and the play position stay. */
    inline void installMix (DravikAudioProcessor& p, juce::AudioBuffer<float> mix)
    {
        TakeContent take;
        take.mix = std::move (mix);
        take.length = p.takeLength.load();
        take.position = p.playPosition.load();
        installTake (p, std::move (take));
    }

    /** Six stems (source and playback the same) as the take with the given id, the way a
        restored take without its mix stands: the length the longest stem's, the play
        position kept. */
    inline void installTake (DravikAudioProcessor& p, std::array<juce::AudioBuffer<float>, DravikAudioProcessor::numStems> stems,
                             const juce::String& id = "20260101-120000-00001")
    {
        TakeContent take;
        for (size_t s = 0; s < stems.size(); ++s)
            take.stems[s] = std::move (stems[s]);
        take.length = 0;
        for (auto& stem : take.stems)
            take.length = juce::jmax (take.length, stem->getNumSamples());
        take.position = p.playPosition.load();
        installTake (p, std::move (take));
        p.setTakeId (id);
        p.hasTake.store (true);
    }

    /** One stem's source and playback, the same audio; the take length stays. */
    inline void installStem (DravikAudioProcessor& p, int stem, juce::AudioBuffer<float> audio)
    {
        const takes::SharedAudio shared (std::move (audio));
        p.takeAudio.setStem (stem, shared, shared, p.takeLength.load());
    }

    /** One stem's source, its playback kept as it is; the take length stays. */
    inline void installStemSource (DravikAudioProcessor& p, int stem, juce::AudioBuffer<float> source)
    {
        p.takeAudio.setStem (stem, takes::SharedAudio (std::move (source)), p.takeAudio.getPlayback (stem), p.takeLength.load());
    }

    /** One stem's playback, its source kept as it is; the take length stays. */
    inline void installStemPlayback (DravikAudioProcessor& p, int stem, juce::AudioBuffer<float> playback)
    {
        p.takeAudio.setStem (stem, p.takeAudio.getSource (stem), takes::SharedAudio (std::move (playback)), p.takeLength.load());
    }
}
