#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace dvk::takes
{
    /** A handle on content that never changes once made: copies of the handle share it,
        and it is freed with the last one. Installing new content means swapping handles,
        so a holder of the take's lock only ever moves pointers, and a reader that took a
        handle keeps reading what it took while a newer one is installed.

        An empty handle reads as empty content. */
    template <typename Content>
    class Shared
    {
    public:
        Shared() = default;
        Shared (Content&& content) : ptr (std::make_shared<const Content> (std::move (content))) {}
        Shared (const Content& content) : ptr (std::make_shared<const Content> (content)) {}

        const Content& get() const noexcept              { return ptr != nullptr ? *ptr : getEmpty(); }
        operator const Content&() const noexcept         { return get(); }

        /** True when both handles hold the same content (not merely equal content). */
        bool sharesWith (const Shared& other) const noexcept   { return ptr != nullptr && ptr == other.ptr; }

        void reset() noexcept                            { ptr.reset(); }

        /** The content every empty handle reads as. Made once, at the first call. */
        static const Content& getEmpty()
        {
            static const Content empty;
            return empty;
        }

    private:
        std::shared_ptr<const Content> ptr;
    };

    /** Installed audio: a buffer never written after it was made. */
    class SharedAudio : public Shared<juce::AudioBuffer<float>>
    {
    public:
        using Shared::Shared;

        int getNumChannels() const noexcept                       { return get().getNumChannels(); }
        int getNumSamples() const noexcept                        { return get().getNumSamples(); }
        const float* getReadPointer (int channel, int start = 0) const noexcept { return get().getReadPointer (channel, start); }
        float getSample (int channel, int index) const noexcept   { return get().getSample (channel, index); }
        float getMagnitude (int start, int num) const noexcept    { return get().getMagnitude (start, num); }
        float getMagnitude (int channel, int start, int num) const noexcept { return get().getMagnitude (channel, start, num); }
        float getRMSLevel (int channel, int start, int num) const noexcept  { return get().getRMSLevel (channel, start, num); }

        /** A private copy for a caller that needs to write (allocates: never under the lock). */
        juce::AudioBuffer<float> makeCopy() const                 { return juce::AudioBuffer<float> (get()); }

        /** This handle now holds a new copy of other (allocates: never under the lock). */
        void makeCopyOf (const juce::AudioBuffer<float>& other)   { *this = SharedAudio (other); }
    };

    /** An installed clip: a note sequence never changed after it was made. */
    class SharedClip : public Shared<juce::MidiMessageSequence>
    {
    public:
        using Shared::Shared;

        int getNumEvents() const noexcept                         { return get().getNumEvents(); }
        juce::MidiMessageSequence::MidiEventHolder* getEventPointer (int index) const noexcept { return get().getEventPointer (index); }
    };
}
