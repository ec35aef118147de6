/*
 * Exchanges a take's audio, clips and instruments between worker threads and the processor's slots
 * by swapping shared handles under short spin locks. A render takes its source and a number from
 * beginRender, works without the lock, and offers its result to installRender, which compares
 * numbers to turn away stale ones. Replacing a source raises both of the stem's render counters,
 * so renders already under way lose their claim. Replaced content leaves the lock inside
 * parameters or locals and is freed afterwards.
 */
#include "processor/takes/TakeAudio.h"
#include "processor/DravikAudioProcessor.h"

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

namespace dvk::takes
{
namespace
{
    bool isValidStem (int stem) noexcept   { return stem >= 0 && stem < TakeAudio::numStems; }

    using Lock = juce::SpinLock::ScopedLockType;

    /** The allocator keeps freed blocks below its mapping threshold for reuse; a take's
        worth of them is handed back once a take was replaced. */
    void returnFreedMemory()
    {
       #if defined (__GLIBC__)
        malloc_trim (0);
       #endif
    }
}

TakeAudio::Audio TakeAudio::getAudio() const
{
    // Declared before the lock, so the handles are gathered in a single hold and the mix and stems
    // all belong to the same take.
    Audio audio;
    const Lock sl (stemsLock);
    audio.mix = processor.fullMix;
    for (size_t i = 0; i < (size_t) numStems; ++i)
    {
        audio.sources[i] = processor.stems[i].source;
        audio.playbacks[i] = processor.stems[i].playback;
    }
    return audio;
}

SharedAudio TakeAudio::getMix() const
{
    const Lock sl (stemsLock);
    return processor.fullMix;
}

SharedAudio TakeAudio::getSource (int stem) const
{
    if (! isValidStem (stem))
        return {};
    const Lock sl (stemsLock);
    return processor.stems[(size_t) stem].source;
}

SharedAudio TakeAudio::getPlayback (int stem) const
{
    if (! isValidStem (stem))
        return {};
    const Lock sl (stemsLock);
    return processor.stems[(size_t) stem].playback;
}

SharedClip TakeAudio::getClip (int stem) const
{
    if (! isValidStem (stem))
        return {};
    const Lock sl (stemsLock);
    return processor.stemClips[(size_t) stem];
}

void TakeAudio::installTake (Audio take, int length, int position)
{
    {
        // After the swaps, take holds the previous audio, which keeps the freeing of large buffers
        // out of this block.
        const Lock sl (stemsLock);
        std::swap (processor.fullMix, take.mix);
        for (size_t i = 0; i < (size_t) numStems; ++i)
        {
            std::swap (processor.stems[i].source, take.sources[i]);
            std::swap (processor.stems[i].playback, take.playbacks[i]);
            // Both counters land on the same fresh number. With 7 started and 5 installed, both
            // become 8: renders 6 and 7 are now too old to install, and nothing counts as pending.
            processor.stemRenderInstalled[i] = ++processor.stemRenderStarted[i];
        }
        processor.takeLength.store (length);
        processor.playPosition.store (position);
        sourcesChanged();
    }

    // The old handles must go before the trim; left to the end of the function, their memory would
    // still be in use when the allocator is asked to give it back.
    take = {};
    returnFreedMemory();
}

void TakeAudio::setStem (int stem, SharedAudio source, SharedAudio playback, int length)
{
    if (! isValidStem (stem))
        return;

    // The lock is a local and the handles are parameters, so the lock is released first and the
    // replaced buffers are freed after it.
    const Lock sl (stemsLock);
    auto& s = processor.stems[(size_t) stem];
    std::swap (s.source, source);
    std::swap (s.playback, playback);
    processor.stemRenderInstalled[(size_t) stem] = ++processor.stemRenderStarted[(size_t) stem];
    sourcesChanged();

    // Length 0 counts as given and is stored. With -1, a take of 48000 samples grows to 60000 for
    // a playback that long, but stays at 48000 for one of 30000, since other stems may still reach
    // that far.
    if (length >= 0)
        processor.takeLength.store (length);
    else if (s.playback.getNumSamples() > processor.takeLength.load())
        processor.takeLength.store (s.playback.getNumSamples());
}

juce::uint64 TakeAudio::beginRender (int stem, SharedAudio& source)
{
    if (! isValidStem (stem))
        return 0;

    // Source and number are taken in one hold, so a number always stands for the audio handed out
    // with it, even if another thread replaces the stem right afterwards.
    const Lock sl (stemsLock);
    source = processor.stems[(size_t) stem].source;
    if (source.getNumSamples() < 1 || source.getNumChannels() < 1)
        return 0;   // nothing to render: no render begins
    return ++processor.stemRenderStarted[(size_t) stem];
}

bool TakeAudio::installRender (int stem, juce::uint64 render, SharedAudio playback)
{
    if (! isValidStem (stem))
        return false;

    const Lock sl (stemsLock);

    // A render that began later has newer settings or a newer source: its result stays.
    if (render < processor.stemRenderInstalled[(size_t) stem])
        return false;

    // If renders 4 and 5 are both running and 5 finishes first, this becomes 5 and 4 is refused on
    // arrival. If 4 finishes first, it plays until 5 replaces it.
    processor.stemRenderInstalled[(size_t) stem] = render;
    std::swap (processor.stems[(size_t) stem].playback, playback);

    const int newLength = processor.stems[(size_t) stem].playback.getNumSamples();
    if (newLength > processor.takeLength.load())
        processor.takeLength.store (newLength);
    return true;
}

bool TakeAudio::isRenderPending (int stem) const
{
    if (! isValidStem (stem))
        return false;

    const Lock sl (stemsLock);
    return processor.stemRenderStarted[(size_t) stem] > processor.stemRenderInstalled[(size_t) stem];
}

juce::uint64 TakeAudio::getPlaybackNumber (int stem) const noexcept
{
    return isValidStem (stem) ? processor.stemRenderInstalled[(size_t) stem].load() : 0u;
}

bool TakeAudio::setClip (int stem, SharedClip clip, ClipSource source)
{
    if (! isValidStem (stem))
        return false;

    const auto i = (size_t) stem;
    const Lock sl (stemsLock);

    // Checked in the same hold as the swap, so an edit cannot slip in between and be overwritten.
    // An edit or a restored clip passes both tests, but only an edit sets the edited mark that
    // blocks later generated notes.
    if ((source == ClipSource::generated && processor.stemClipEdited[i].load())
        || (source == ClipSource::transcribed && processor.stemClipCurrent[i].load()))
        return false;

    std::swap (processor.stemClips[i], clip);
    processor.stemClipCurrent[i].store (true);
    if (source == ClipSource::edit)
        processor.stemClipEdited[i].store (true);
    // Raised inside the lock: a view that sees the new count and then calls getClip waits for the
    // swap and gets the new notes.
    ++clipVersions[i];
    return true;
}

juce::uint32 TakeAudio::getClipVersion (int stem) const noexcept
{
    return isValidStem (stem) ? clipVersions[(size_t) stem].load() : 0u;
}

TakeAudio::HostedInstrument TakeAudio::makeHostedInstrument (std::unique_ptr<juce::AudioPluginInstance> instance)
{
    // Plug-ins expect to be released and deleted on the message thread; a reader of its
    // state on another thread may be the last holder.
    return HostedInstrument (instance.release(), [] (juce::AudioPluginInstance* released)
    {
        // A shared_ptr built from a null pointer with a deleter still runs that deleter, so null
        // has to be handled here.
        if (released == nullptr)
            return;

        auto dispose = [released]
        {
            released->releaseResources();
            delete released;
        };

        // Disposal happens in place when there is no message manager, when this already is the
        // message thread, or when posting fails; otherwise the instance would leak.
        auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        if (messages == nullptr || messages->isThisTheMessageThread() || ! juce::MessageManager::callAsync (dispose))
            dispose();
    });
}

TakeAudio::HostedInstrument TakeAudio::swapInstrument (int stem, HostedInstrument instance, juce::String identifier,
                                                       juce::AudioBuffer<float>& renderBuffer)
{
    if (! isValidStem (stem))
        return instance;

    {
        const Lock sl (stemsLock);
        auto& current = processor.stemInstrumentBuffers[(size_t) stem];

        // A buffer of equal shape is left alone: 2 x 512 offered against 2 x 512 changes nothing,
        // while 2 x 1024 is swapped in. The old buffer then returns through the reference, for the
        // caller to free outside the lock.
        if (instance != nullptr && renderBuffer.getNumSamples() > 0
            && (current.getNumChannels() != renderBuffer.getNumChannels() || current.getNumSamples() != renderBuffer.getNumSamples()))
            std::swap (current, renderBuffer);

        // Instance and identifier change under this one lock, so getInstruments never pairs a new
        // instance with the old name. Code needing both locks must keep this order, or two threads
        // could block each other.
        const Lock il (instrumentsLock);
        std::swap (processor.stemInstruments[(size_t) stem], instance);
        std::swap (instrumentIdentifiers[(size_t) stem], identifier);
    }

    return instance;   // the previous identifier is freed here, after the locks
}

std::array<TakeAudio::Instrument, TakeAudio::numStems> TakeAudio::getInstruments() const
{
    std::array<Instrument, numStems> instruments;
    const Lock il (instrumentsLock);
    for (size_t i = 0; i < instruments.size(); ++i)
        instruments[i] = { processor.stemInstruments[i], instrumentIdentifiers[i] };
    return instruments;
}

bool TakeAudio::hasInstrument (int stem) const
{
    if (! isValidStem (stem))
        return false;

    const Lock il (instrumentsLock);
    return processor.stemInstruments[(size_t) stem] != nullptr;
}

void TakeAudio::sourcesChanged() noexcept
{
    // The version first: a chop that stores its pack and then finds the version unchanged
    // stored it before this clears the flag.
    sourceVersion.fetch_add (1);
    processor.packReady.store (false);
}

void TakeAudio::clear()
{
    Audio old;
    std::array<SharedClip, numStems> oldClips;
    {
        const Lock sl (stemsLock);
        std::swap (old.mix, processor.fullMix);
        for (size_t i = 0; i < (size_t) numStems; ++i)
        {
            std::swap (old.sources[i], processor.stems[i].source);
            std::swap (old.playbacks[i], processor.stems[i].playback);
            std::swap (oldClips[i], processor.stemClips[i]);
            // Counted up rather than set back to zero; after a reset, a render begun before the
            // clear would carry a high number and install into the emptied take.
            processor.stemRenderInstalled[i] = ++processor.stemRenderStarted[i];
            processor.stemClipCurrent[i].store (false);
        }
        processor.takeLength.store (0);
        processor.playPosition.store (0);
        sourcesChanged();
    }

    old = {};
    oldClips = {};
    returnFreedMemory();
}
}
