// Each generation's take on disk: the snapshot a save job writes, the restore of a take
// when a project comes back, and bringing a take to a new host rate.

#include "processor/DravikAudioProcessor.h"
#include "processor/generation/TakeFiles.h"
#include "processor/stems/Resample.h"
#include "processor/takes/TakeStore.h"
#include "backend/BackendClient.h"
#include "platform/XmlText.h"

#include <cmath>

namespace
{
    bool poolJobShouldExit()
    {
        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        return job != nullptr && job->shouldExit();
    }

    /** Reads a number of a tree: the default when missing, and when not finite. */
    double readFinite (const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
    {
        if (! tree.hasProperty (name))
            return fallback;
        const double value = (double) tree.getProperty (name);
        return std::isfinite (value) ? value : fallback;
    }

    bool changesSound (const dvk::StemState& stem)
    {
        return stem.anyEffectOn() || stem.halftime.load() || stem.pitch.load() != 0;
    }

    /** Scales audio that goes beyond full scale down to it; returns its peak. */
    float fitToFullScale (juce::AudioBuffer<float>& audio)
    {
        const float peak = audio.getNumSamples() > 0 ? audio.getMagnitude (0, audio.getNumSamples()) : 0.0f;
        if (peak > 1.0f && std::isfinite (peak))
            audio.applyGain (1.0f / peak);
        return std::isfinite (peak) ? peak : 0.0f;
    }

    /** Undoes fitToFullScale with the peak take.xml noted (none: nothing). */
    void restorePeak (juce::AudioBuffer<float>& audio, const juce::ValueTree& node, const juce::Identifier& name)
    {
        const double peak = readFinite (node, name, 1.0);
        if (peak > 1.0 && peak < 1000.0)
            audio.applyGain ((float) peak);
    }

    /** Copies the full mix and (when asked) the six sources. The buffers are sized
        outside stemsLock; under it only samples are copied, and a buffer replaced
        meanwhile is sized again. */
    void copyTakeAudio (DravikAudioProcessor& p, bool includeStems, juce::AudioBuffer<float>& mix,
                        std::array<juce::AudioBuffer<float>, DravikAudioProcessor::numStems>& sources)
    {
        constexpr size_t numStems = (size_t) DravikAudioProcessor::numStems;

        for (;;)
        {
            std::array<std::pair<int, int>, numStems + 1> sizes {};
            {
                const juce::SpinLock::ScopedLockType sl (p.stemsLock);
                sizes[0] = { p.fullMix.getNumChannels(), p.fullMix.getNumSamples() };
                for (size_t i = 0; i < numStems; ++i)
                    sizes[i + 1] = includeStems ? std::make_pair (p.stems[i].source.getNumChannels(),
                                                                  p.stems[i].source.getNumSamples())
                                                : std::make_pair (0, 0);
            }

            mix.setSize (sizes[0].first, sizes[0].second, false, false, true);
            for (size_t i = 0; i < numStems; ++i)
                sources[i].setSize (sizes[i + 1].first, sizes[i + 1].second, false, false, true);

            const juce::SpinLock::ScopedLockType sl (p.stemsLock);

            bool same = p.fullMix.getNumChannels() == sizes[0].first && p.fullMix.getNumSamples() == sizes[0].second;
            for (size_t i = 0; i < numStems && same && includeStems; ++i)
                same = p.stems[i].source.getNumChannels() == sizes[i + 1].first
                    && p.stems[i].source.getNumSamples() == sizes[i + 1].second;
            if (! same)
                continue;

            for (int c = 0; c < sizes[0].first; ++c)
                mix.copyFrom (c, 0, p.fullMix, c, 0, sizes[0].second);

            for (size_t i = 0; i < numStems; ++i)
                for (int c = 0; c < sizes[i + 1].first; ++c)
                    sources[i].copyFrom (c, 0, p.stems[i].source, c, 0, sizes[i + 1].second);
            return;
        }
    }
}

//==============================================================================
juce::ValueTree DravikAudioProcessor::createTakeTree() const
{
    juce::ValueTree tree ("Take");
    tree.setProperty ("version", 1, nullptr);
    tree.setProperty ("sampleRate", takeAudioRate.load(), nullptr);
    tree.setProperty ("totalLen", takeLength.load(), nullptr);
    tree.setProperty ("stemsReady", stemsReady.load(), nullptr);
    tree.setProperty ("degraded", degraded.load(), nullptr);
    tree.setProperty ("masterGain", (double) masterGain.load(), nullptr);
    tree.setProperty ("songId", backend != nullptr ? backend->getSongId() : juce::String(), nullptr);
    tree.setProperty ("lyrics", getGenerationSpec().lyrics, nullptr);

    for (int i = 0; i < numStems; ++i)
    {
        const auto& stem = stems[(size_t) i];
        juce::ValueTree child ("Stem");
        child.setProperty ("i", i, nullptr);
        child.setProperty ("hasContent", stem.hasContent.load(), nullptr);
        child.setProperty ("gain", (double) stem.gain.load(), nullptr);
        child.setProperty ("pan", (double) stem.pan.load(), nullptr);
        child.setProperty ("mute", stem.mute.load(), nullptr);
        child.setProperty ("solo", stem.solo.load(), nullptr);
        child.setProperty ("locked", stem.locked.load(), nullptr);
        child.setProperty ("halftime", stem.halftime.load(), nullptr);
        child.setProperty ("pitch", stem.pitch.load(), nullptr);
        child.setProperty ("fx", dvk::takes::encodeEffectSwitches (stem), nullptr);
        child.setProperty ("fxAmt", dvk::takes::encodeEffectAmounts (stem), nullptr);
        child.setProperty ("eq", dvk::takes::encodeEqBands (stem), nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

void DravikAudioProcessor::saveTake (bool includeStems)
{
    const auto id = getTakeId();
    if (id.isEmpty())
        return;

    auto mix = std::make_shared<juce::AudioBuffer<float>>();
    auto stemCopies = std::make_shared<std::array<juce::AudioBuffer<float>, 6>>();
    copyTakeAudio (*this, includeStems, *mix, *stemCopies);

    if (mix->getNumSamples() < 1)
        return;

    // A 24-bit file holds nothing beyond full scale, and conditioning can lift a stem a
    // little above it: such audio is written scaled down, its peak noted in take.xml
    // and multiplied back when the take is read, so nothing of it is clipped away.
    auto tree = createTakeTree();
    if (auto peak = fitToFullScale (*mix); peak > 1.0f)
        tree.setProperty ("mixPeak", (double) peak, nullptr);
    for (size_t i = 0; i < (size_t) numStems; ++i)
        if (auto peak = fitToFullScale ((*stemCopies)[i]); peak > 1.0f)
            tree.getChild ((int) i).setProperty ("peak", (double) peak, nullptr);

    dvk::takes::Take take;
    take.id = id;
    take.sampleRate = takeAudioRate.load();
    take.tree = tree;
    take.fullMix = mix;
    take.stems = stemCopies;
    take.includeStems = includeStems;

    takeJobs.post ([take] { dvk::takes::writeTakeFiles (take); });
}

//==============================================================================
bool DravikAudioProcessor::startTakeRestore (const juce::String& id)
{
    if (! dvk::takes::isValidTakeId (id) || id == getTakeId() || ! dvk::takes::isTakeComplete (id))
        return false;

    setTakeId (id);
    restoringTake.store (true);
    setStatusText ("Restoring your last take...");

    const DravikSpec specAtRestore (spec);
    takeJobs.post ([this, id, specAtRestore] { runRestoreTakeJob (id, specAtRestore); });
    return true;
}

void DravikAudioProcessor::restoreTake (const juce::String& id)
{
    runRestoreTakeJob (id, DravikSpec (spec));
}

void DravikAudioProcessor::runRestoreTakeJob (const juce::String& id, const DravikSpec& specAtRestore)
{
    // This take is still the one wanted: no generation has started or made a take since.
    auto stillWanted = [this, &id] { return getTakeId() == id && ! isGenerating(); };

    auto fail = [this, &id]
    {
        const juce::ScopedLock fence (generationFenceLock);
        if (getTakeId() == id && ! isGenerating())
            setStatusText ("Couldn't restore your last take.");
        restoringTake.store (false);
    };

    if (! dvk::takes::isTakeComplete (id))
        return fail();

    auto xml = dvk::platform::parseCheckedXmlFile (dvk::takes::getTakeXmlFile (id));
    auto tree = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    if (! tree.isValid())
        return fail();

    for (int tries = 0; tries < 100 && ! (sampleRate > 0.0); ++tries)
    {
        if (poolJobShouldExit())
            return fail();
        juce::Thread::sleep (20);
    }

    double targetRate = sampleRate;
    if (! (targetRate > 0.0))
        targetRate = readFinite (tree, "sampleRate", 48000.0);
    if (! (targetRate > 0.0))
        targetRate = 48000.0;

    auto readAudio = [targetRate] (const juce::File& file, juce::AudioBuffer<float>& audio)
    {
        double fileRate = 0.0;
        if (! dvk::takes::readFlac (file, audio, fileRate))
            return false;
        if (fileRate > 0.0 && std::abs (fileRate - targetRate) > 1.0)
            dvk::audio::resampleBuffer (audio, fileRate, targetRate);
        return true;
    };

    juce::AudioBuffer<float> mix;
    if (! readAudio (dvk::takes::getTakeAudioFile (id, -1), mix) || mix.getNumSamples() < 1)
        return fail();
    restorePeak (mix, tree, "mixPeak");

    std::array<juce::AudioBuffer<float>, numStems> sources, playbacks;
    bool anyStem = false;
    int length = mix.getNumSamples();

    for (size_t i = 0; i < (size_t) numStems; ++i)
    {
        if (poolJobShouldExit())
            return fail();

        if (! readAudio (dvk::takes::getTakeAudioFile (id, (int) i), sources[i]))
            sources[i].setSize (0, 0);

        juce::ValueTree stemNode;   // the last child for the stem counts, as for its settings
        for (int c = 0; c < tree.getNumChildren(); ++c)
            if (auto child = tree.getChild (c); child.hasType ("Stem") && (int) child.getProperty ("i", -1) == (int) i)
                stemNode = child;
        if (stemNode.isValid())
            restorePeak (sources[i], stemNode, "peak");

        playbacks[i].makeCopyOf (sources[i]);
        anyStem = anyStem || sources[i].getNumSamples() > 0;
        length = juce::jmax (length, sources[i].getNumSamples());
    }

    {
        const juce::ScopedLock fence (generationFenceLock);

        // Overtaken: a generation started, or another take came, while this was read.
        if (! stillWanted())
        {
            restoringTake.store (false);
            return;
        }

        {
            const juce::SpinLock::ScopedLockType sl (stemsLock);
            std::swap (fullMix, mix);

            for (size_t i = 0; i < (size_t) numStems; ++i)
            {
                auto& stem = stems[i];
                std::swap (stem.source, sources[i]);
                std::swap (stem.playback, playbacks[i]);
                stem.hasContent.store (stem.source.getNumSamples() > 0);
                stemRenderInstalled[i] = ++stemRenderStarted[i];
            }

            takeLength.store (length);
            playPosition.store (0);
        }

        takeAudioRate.store (targetRate);
        applyTakeStemSettings (tree);

        // The clips belonged to the audio that was there before.
        for (size_t i = 0; i < (size_t) numStems; ++i)
        {
            stemClipCurrent[i].store (false);
            stemClipEdited[i].store (false);
        }

        stemsReady.store (anyStem);
        separating.store (false);
        degraded.store ((bool) tree.getProperty ("degraded", false));
        hasTake.store (true);
    }

    for (int i = 0; i < numStems; ++i)
        if (stems[(size_t) i].hasContent.load() && changesSound (stems[(size_t) i]))
            renderStem (i);

    if (backend != nullptr)
        backend->setSongId (tree.getProperty ("songId", {}).toString());

    {
        auto analysis = dvk::makeProducerAnalysis (specAtRestore);
        const juce::ScopedLock sl (statusLock);
        producerAnalysis = std::move (analysis);
    }

    // Hosted instruments play the restored audio's notes, not those of what was before.
    for (int i = 0; i < numStems; ++i)
        if (hasStemInstrument (i))
            rebuildStemMidiClip (i);

    const juce::ScopedLock fence (generationFenceLock);
    if (stillWanted())
    {
        generationStage.store (4);
        setStatusText ("Your last take is back.");
    }
    restoringTake.store (false);
}

void DravikAudioProcessor::applyTakeStemSettings (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    masterGain.store ((float) juce::jlimit (0.0, 2.0, readFinite (tree, "masterGain", (double) masterGain.load())));

    for (int c = 0; c < tree.getNumChildren(); ++c)
    {
        auto child = tree.getChild (c);
        if (! child.hasType ("Stem"))
            continue;

        const int index = child.getProperty ("i", -1);
        if (index < 0 || index >= numStems)
            continue;

        auto& stem = stems[(size_t) index];
        stem.gain.store ((float) juce::jlimit (0.0, 1.5, readFinite (child, "gain", 1.0)));
        stem.pan.store ((float) juce::jlimit (-1.0, 1.0, readFinite (child, "pan", 0.0)));
        stem.mute.store ((bool) child.getProperty ("mute", false));
        stem.solo.store ((bool) child.getProperty ("solo", false));
        stem.locked.store ((bool) child.getProperty ("locked", false));
        stem.halftime.store ((bool) child.getProperty ("halftime", false));
        stem.pitch.store ((int) juce::jlimit (-12.0, 12.0, readFinite (child, "pitch", 0.0)));

        dvk::takes::applyEffectSwitches (stem, child.getProperty ("fx", {}).toString());
        dvk::takes::applyEffectAmounts (stem, child.getProperty ("fxAmt", {}).toString());
        dvk::takes::applyEqBands (stem, child.getProperty ("eq", {}).toString());
    }
}

//==============================================================================
void DravikAudioProcessor::conformTakeToSampleRate()
{
    takeJobs.post ([this]
    {
        const double target = sampleRate;
        const double from = takeAudioRate.load();
        if (! (target > 0.0) || ! (from > 0.0) || std::abs (from - target) < 1.0)
            return;

        // Held throughout, so that no generation installs new audio between the copy and
        // the exchange below.
        const juce::ScopedLock fence (generationFenceLock);

        juce::AudioBuffer<float> mix;
        std::array<juce::AudioBuffer<float>, numStems> sources, playbacks;
        copyTakeAudio (*this, true, mix, sources);

        int length = 0;
        dvk::audio::resampleBuffer (mix, from, target);
        length = mix.getNumSamples();

        for (size_t i = 0; i < (size_t) numStems; ++i)
        {
            dvk::audio::resampleBuffer (sources[i], from, target);
            playbacks[i].makeCopyOf (sources[i]);
            length = juce::jmax (length, sources[i].getNumSamples());
        }

        const double position = (double) playPosition.load() * target / from;

        {
            const juce::SpinLock::ScopedLockType sl (stemsLock);
            std::swap (fullMix, mix);
            for (size_t i = 0; i < (size_t) numStems; ++i)
            {
                std::swap (stems[i].source, sources[i]);
                std::swap (stems[i].playback, playbacks[i]);
                stemRenderInstalled[i] = ++stemRenderStarted[i];
            }

            takeLength.store (length);
            playPosition.store (length > 0 ? juce::jlimit (0, length - 1, (int) position) : 0);
        }

        takeAudioRate.store (target);

        for (int i = 0; i < numStems; ++i)
            if (stems[(size_t) i].hasContent.load() && changesSound (stems[(size_t) i]))
                renderStem (i);
    });
}
