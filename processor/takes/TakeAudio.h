#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/takes/SharedAudio.h"

#include <array>
#include <atomic>
#include <memory>

class DravikAudioProcessor;

namespace dvk::takes
{
    /** The take's audio as every thread but the audio thread reaches it: the full mix, the
        stems' source and playback buffers, their clips and hosted instruments.

        Each method takes stemsLock, which this owns, and inside it only copies handles,
        swaps them or stores a few numbers; whatever it replaces is freed after the lock,
        on the caller's thread. Everything that allocates, touches fresh memory, mixes,
        renders or encodes works on handles taken out and happens outside. The audio
        thread reads the same slots directly, inside its one try of the lock per block. */
    class TakeAudio
    {
    public:
        static constexpr int numStems = 6;

        /** Handles on all audio of the take, taken at one moment. */
        struct Audio
        {
            SharedAudio mix;
            std::array<SharedAudio, numStems> sources, playbacks;
        };

        explicit TakeAudio (DravikAudioProcessor& owner) noexcept : processor (owner) {}

        /** Guards the slots of the take's audio, clips and hosted instruments. Held only
            while handles are copied or swapped; the audio thread makes one try per block. */
        juce::SpinLock stemsLock;

        Audio getAudio() const;
        SharedAudio getMix() const;
        SharedAudio getSource (int stem) const;
        SharedAudio getPlayback (int stem) const;
        SharedClip getClip (int stem) const;

        /** Installs a whole take with its length and play position; renders of the audio
            it replaces can no longer install. What was there is freed after the lock and
            the freed memory handed back to the system. */
        void installTake (Audio take, int length, int position);

        /** A stem's new source with its playback (which may share it), fencing off renders
            of the old source. A non-negative length replaces the take length, else the
            take length only grows to the playback's. */
        void setStem (int stem, SharedAudio source, SharedAudio playback, int length = -1);

        /** A render of the stem begins: its number and the source it renders; 0 (and
            no render begins) while the stem has no source. */
        juce::uint64 beginRender (int stem, SharedAudio& source);

        /** A render's result, installed unless a later render's already was (or the source
            was replaced since it began). The take length grows to the playback's. */
        bool installRender (int stem, juce::uint64 render, SharedAudio playback);

        /** True while a render of the stem began later than the one installed. */
        bool isRenderPending (int stem) const;

        /** The number of the playback a stem's slot holds, read without the lock: a take, a
            replaced stem, an installed render and a cleared take each give the slot a higher
            one, so a file made from a playback still matches the slot while its number is
            unchanged; an invalid stem: 0. */
        juce::uint64 getPlaybackNumber (int stem) const noexcept;

        /** Who made a clip: the user's edit always installs (and marks the clip edited),
            a generation's notes install unless the user edited the clip, a transcription
            only while no current clip is there. True when the clip was installed. */
        enum class ClipSource { edit, generated, transcribed, restored };
        bool setClip (int stem, SharedClip clip, ClipSource source);

        /** Counts the clips installed in a stem's slot, so that a view of the notes can tell
            that they were replaced without taking the lock; an invalid stem: 0. */
        juce::uint32 getClipVersion (int stem) const noexcept;

        /** A hosted instrument, shared by the take and by whoever reads its state. The last
            holder to let go releases and deletes it, always on the message thread: a handle
            given up on another thread hands the instance over to it. */
        using HostedInstrument = std::shared_ptr<juce::AudioPluginInstance>;

        /** The handle that owns a new instance (null for null). */
        static HostedInstrument makeHostedInstrument (std::unique_ptr<juce::AudioPluginInstance> instance);

        /** Exchanges the stem's hosted instrument, with the identifier string of its
            description (made on the message thread: the framework's description call is not
            safe on others); the render buffer is taken only when its shape differs. The
            previous instance comes back, to be let go outside. */
        HostedInstrument swapInstrument (int stem, HostedInstrument instance, juce::String identifier,
                                         juce::AudioBuffer<float>& renderBuffer);

        /** A stem's hosted instrument as a reader on another thread sees it. */
        struct Instrument
        {
            HostedInstrument instance;
            juce::String identifier;
        };

        /** The hosted instruments of this moment, for any thread but the audio thread (a host
            saving its state, say). An instance stays alive, unreleased, while a handle on it
            lives, even when the stem's instrument is unloaded meanwhile. Takes only a lock of
            its own that the audio thread never uses. */
        std::array<Instrument, numStems> getInstruments() const;

        /** Whether the stem hosts an instrument at this moment; the same lock. */
        bool hasInstrument (int stem) const;

        /** Empties the take: audio, clips and render numbers. */
        void clear();

        /** Counts the changes of the stems' sources: installTake, setStem and clear each
            add one inside the lock, and drop a sample pack that was ready, since its
            slices name places in the audio they replace. */
        juce::uint64 getSourceVersion() const noexcept   { return sourceVersion.load(); }

    private:
        /** Inside the lock, whenever a source changes. */
        void sourcesChanged() noexcept;

        DravikAudioProcessor& processor;
        std::atomic<juce::uint64> sourceVersion { 0 };
        std::array<std::atomic<juce::uint32>, numStems> clipVersions {};

        /** Guards the instrument slots for the readers of getInstruments(); taken inside
            stemsLock by a swap, alone by a reader. */
        mutable juce::SpinLock instrumentsLock;
        std::array<juce::String, numStems> instrumentIdentifiers;

        JUCE_DECLARE_NON_COPYABLE (TakeAudio)
    };
}
