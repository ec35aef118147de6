#include "processor/DravikAudioProcessor.h"
#include "backend/BackendClient.h"
#include "platform/MessageThreadCheck.h"

namespace
{
    /** Stops whatever the worker still delivers for the old take: a stem separation after
        the instrumental arrived, or notes still being polled. Without this the old stems
        or notes would land in the new project. */
    void stopLateDeliveries (DravikAudioProcessor& p)
    {
        if (p.backend == nullptr)
            return;

        if (p.backend->isThreadRunning() || p.separating.load())
        {
            // Fences every handler the worker may still reach before it sees the stop.
            p.cancelRequested.store (true);
            p.backend->cancel();
            p.separating.store (false);
        }

        // The worker has stopped, so nothing else starts a poller now.
        p.backend->stopNotePoll (4000);
    }
}

void DravikAudioProcessor::resetProject()
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (isGenerating())
        return;

    stopLateDeliveries (*this);

    pushSpecHistory();

    setTakePlaying (false);

    for (int i = 0; i < numStems; ++i)
        unloadStemInstrument (i);

    // The audio is swapped out under the lock and freed after it.
    takeAudio.clear();

    for (size_t i = 0; i < (size_t) numStems; ++i)
    {
        stems[i].reset();
        stemInstrumentLayered[i].store (false);
    }

    setTakeId ({});
    hasTake.store (false);
    stemsReady.store (false);
    regeneratingStem.store (-1);

    *editSpec() = DravikSpec();
    setTakeTempoAndKey ({});
    pushSpecHistory();

    {
        const juce::ScopedLock sl (statusLock);
        producerAnalysis = dvk::ProducerAnalysis();
    }

    generationStage.store (GenerationStage::idle);
    setStatusText ("Build your song, then press Compose.");
}

bool DravikAudioProcessor::loadProject (const juce::File& file)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    // An invalid tree also for a well-formed file whose root is not a build
    // specification: that is not a project, and loading it must not report success.
    auto tree = DravikSpec::readProjectTree (file);
    if (! tree.isValid())
        return false;

    pushSpecHistory();
    editSpec()->fromValueTree (tree);
    rebuildProducerAnalysis();
    pushSpecHistory();
    return true;
}

bool DravikAudioProcessor::saveProject (const juce::File& file) const
{
    DVK_ASSERT_MESSAGE_THREAD;

    return spec.writeProjectFile (file);
}
