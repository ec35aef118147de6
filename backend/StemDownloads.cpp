// The stems step of a job: the separation request, its poll, the parallel downloads of
// the stems (with the acoustic-guitar part merged into the Guitar stem), and the audio
// download with its decoding and resampling to the processor's rate.

#include "backend/BackendClient.h"
#include "backend/AudioDownload.h"
#include "backend/BackendRequests.h"
#include "model/options/Options.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
    // The position in this table is the stem's index: stems[0] is filled from the "drums" link and
    // stems[5] from "vocals". Reordering the names would put audio into the wrong buffers.
    const char* const stemKeys[] = { "drums", "bass", "piano", "guitar", "melodic", "vocals" };
    constexpr int guitarStem = dvk::StemIndex::guitar;
}

// Runs one separation job from the request to filled buffers. A negative index fetches every stem,
// otherwise just the one at that index. A partly failed set still counts as success: one stem with
// audio is enough for true.
bool BackendClient::requestStems (std::array<juce::AudioBuffer<float>, numStems>& stems, int index)
{
    auto* request = new juce::DynamicObject();
    request->setProperty ("audioUrl", audioUrl);
    if (index >= 0)
        request->setProperty ("stem", index < numStems ? juce::String (stemKeys[index]) : juce::String());

    const int bpm = (int) blueprint.getProperty ("bpm", 0);
    if (bpm >= 1)
        request->setProperty ("bpm", bpm);

    auto reply = postJson (jobBaseAddress + "/api/stems", juce::var (request));
    if (threadShouldExit())
        return false;

    const auto jobId = dvk::backend::isJsonObject (reply) ? reply.getProperty ("jobId", {}).toString()
                                                          : juce::String();
    if (jobId.isEmpty())
        return false;

    stemsJobId = jobId;

    bool failed = false;
    auto result = pollJob (jobBaseAddress + "/api/stems/", jobId, failed, false);
    if (failed || threadShouldExit())
        return false;

    owner.setStemsNote (result.getProperty ("stemsNote", {}).toString());

    auto stemsObject = result.getProperty ("stems", {});
    if (! dvk::backend::isJsonObject (stemsObject))
        return false;

    // Several download threads may count up at the same moment, hence the atomic.
    std::atomic<int> arrived { 0 };
    juce::AudioBuffer<float> extraGuitar;
    std::vector<std::thread> downloads;

    auto launch = [&downloads] (std::function<void()> job)
    {
        try
        {
            downloads.emplace_back (job);
        }
        catch (const std::system_error&)
        {
            job();   // no thread to spare: this one downloads it
        }
    };

    for (int i = 0; i < numStems; ++i)
    {
        if (index >= 0 && i != index)
            continue;

        const auto link = stemsObject.getProperty (stemKeys[i], {}).toString();
        if (link.isEmpty())
            continue;

        // Each job writes to a buffer of its own in a fixed-size array, so the downloads need no
        // lock.
        auto* target = &stems[(size_t) i];
        launch ([this, link, target, &arrived]
        {
            if (downloadAudio (link, *target))
                ++arrived;
        });
    }

    // The acoustic part gets a separate buffer because the guitar download may be writing its stem
    // at the same time. It is not counted here; mergeExtraGuitar decides whether it supplies a
    // stem.
    if (index < 0 || index == guitarStem)
    {
        const auto link = stemsObject.getProperty ("guitar_acoustic", {}).toString();
        if (link.isNotEmpty())
            launch ([this, link, &extraGuitar] { downloadAudio (link, extraGuitar); });
    }

    // The jobs refer to locals of this function and the code below reads their buffers, so all
    // threads must end first. Destroying a thread that is still joinable would also terminate the
    // program.
    for (auto& t : downloads)
        t.join();

    if (mergeExtraGuitar (stems[(size_t) guitarStem], extraGuitar))
        ++arrived;

    // The notes must lie within the take: the instrumental, or the longest stem.
    for (auto& stem : stems)
        if (const auto rate = owner.getCurrentRate(); rate > 0.0)
            takeSeconds = juce::jmax (takeSeconds, stem.getNumSamples() / rate);
    parseStemNotes (result.getProperty ("notes", {}), stemNotes, index, takeSeconds);

    return arrived.load() >= 1;
}

// Returns true only when the guitar stem was empty and the acoustic part took its place. After a
// mix it returns false, because the guitar's own download is already in the caller's count.
bool BackendClient::mergeExtraGuitar (juce::AudioBuffer<float>& guitar, const juce::AudioBuffer<float>& extra)
{
    if (extra.getNumSamples() < 1 || extra.getNumChannels() < 1)
        return false;

    if (guitar.getNumSamples() < 1)
    {
        guitar.makeCopyOf (extra);
        return true;
    }

    // The larger shape wins: a mono guitar of 1000 samples and a stereo part of 1200 give two
    // channels of 1200.
    const int channels = juce::jmax (guitar.getNumChannels(), extra.getNumChannels());
    const int length = juce::jmax (guitar.getNumSamples(), extra.getNumSamples());

    if (channels != guitar.getNumChannels() || length != guitar.getNumSamples())
    {
        // A mono guitar that grows to stereo plays on both sides: its one channel is
        // copied into every new channel before the acoustic part is added.
        juce::AudioBuffer<float> grown (channels, length);
        // A new AudioBuffer holds undefined samples, so the stretch beyond the old guitar's end
        // must be silenced before the part is added to it.
        grown.clear();
        for (int c = 0; c < channels; ++c)
            grown.copyFrom (c, 0, guitar, juce::jmin (c, guitar.getNumChannels() - 1), 0, guitar.getNumSamples());
        std::swap (guitar, grown);
    }

    for (int c = 0; c < channels; ++c)
        guitar.addFrom (c, 0, extra, juce::jmin (c, extra.getNumChannels() - 1), 0, extra.getNumSamples(), 1.0f);

    return false;
}

bool BackendClient::downloadAudio (const juce::String& url, juce::AudioBuffer<float>& out)
{
    double deliveredRate = 0.0;
    return downloadAudio (url, out, deliveredRate);
}

// Sets deliveredRate only once decoding has succeeded. The processor's rate is read once, so the
// rate reported is the rate resampled to.
bool BackendClient::downloadAudio (const juce::String& url, juce::AudioBuffer<float>& out, double& deliveredRate)
{
    juce::MemoryBlock data;
    if (! dvk::backend::fetchAudioFile (url, this, downloadTimeoutMs, data))
        return false;

    if (threadShouldExit())
        return false;

    double fileRate = 0.0;
    if (! dvk::backend::decodeAudio (data, out, fileRate))
        return false;

    deliveredRate = owner.getCurrentRate();
    dvk::backend::resampleToHostRate (out, fileRate, deliveredRate);
    return true;
}

// Converts audio downloaded earlier when the processor's rate has changed since, for example from
// 44100 to 48000. The caller passes the deliveredRate that downloadAudio reported.
void BackendClient::conformToProcessorRate (juce::AudioBuffer<float>& audio, double deliveredRate) const
{
    dvk::backend::resampleToHostRate (audio, deliveredRate, owner.getCurrentRate());
}
