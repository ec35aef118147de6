// A take in the hosted ZOLVA.vst3: the saved state names the take, the bundle restores it
// from the take store, and the host's transport neither starts nor moves it (only the
// plug-in's own Play does). A take id that is not of the take-id form never reaches disk.
#include <gtest/gtest.h>

#include "HostedZolva.h"
#include "processor/takes/TakeStore.h"
#include "support/Signals.h"
#include "support/TempHome.h"
#include "support/Waits.h"

#include <cmath>

using namespace dvk::test::hosted;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    /** A host transport that says it is playing at 120 bpm and moves on with every block. */
    class PlayingTransport final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (samples);
            info.setTimeInSeconds ((double) samples / rate);
            info.setPpqPosition ((double) samples / rate * 2.0);
            return info;
        }

        juce::int64 samples = 0;
    };

    /** A loud instrumental of a few seconds, written to the take store as a finished take. */
    juce::String writeLoudTake()
    {
        return dvk::test::hosted::writeInstrumentalTake (dvk::test::signals::sine (330.0, (int) (3.0 * rate), rate, 2, 0.5f), rate);
    }

    bool setTakeIdThroughState (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        return editHostedState (instance, [&] (juce::ValueTree& tree)
        {
            tree.setProperty ("takeId", id, nullptr);
            return true;
        });
    }

    juce::String savedTakeId (juce::AudioPluginInstance& instance)
    {
        return readHostedState (instance).tree.getProperty ("takeId").toString();
    }

    /** The loudest sample of seconds of blocks rendered with the transport running. */
    float renderUnderTransport (juce::AudioPluginInstance& p, PlayingTransport& transport, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        float loudest = 0.0f;
        for (int k = 0; k < (int) (seconds * rate / block); ++k)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            transport.samples += block;
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, block));
            EXPECT_TRUE (allClean (buffer));
        }
        return loudest;
    }
}

TEST (HostedTake, ARestoredTakeWaitsForThePluginsOwnPlayWhileTheHostTransportRuns)
{
    dvk::test::TempHome home;
    const auto id = writeLoudTake();
    ASSERT_TRUE (dvk::takes::isTakeComplete (id));

    HostedZolva host (rate, block);
    ASSERT_NE (host.instance, nullptr) << host.loadError;
    auto& p = *host.instance;
    PlayingTransport transport;
    p.setPlayHead (&transport);
    p.prepareToPlay (rate, block);

    ASSERT_TRUE (setTakeIdThroughState (p, id));

    // The restore runs in the background; the state names the take from then on.
    bool named = false;
    for (int attempt = 0; attempt < 200 && ! named; ++attempt)
    {
        juce::Thread::sleep (20);
        named = savedTakeId (p) == id;
    }
    EXPECT_TRUE (named);

    // The instrumental is in place, but the host's transport is not the take's Play.
    EXPECT_EQ (renderUnderTransport (p, transport, 4.0), 0.0f);

    // The state survives into a fresh instance unchanged.
    HostedZolva second (rate, block);
    ASSERT_NE (second.instance, nullptr) << second.loadError;
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    second.instance->setStateInformation (blob.getData(), (int) blob.getSize());
    second.instance->prepareToPlay (rate, block);
    EXPECT_EQ (savedTakeId (*second.instance), id);

    p.releaseResources();
    second.instance->releaseResources();
}

TEST (HostedTake, IdsNotOfTheTakeFormAreDroppedFromTheState)
{
    dvk::test::TempHome home;
    const auto inside = writeLoudTake();
    ASSERT_TRUE (dvk::takes::isTakeComplete (inside));

    HostedZolva host (rate, block);
    ASSERT_NE (host.instance, nullptr) << host.loadError;
    auto& p = *host.instance;
    p.prepareToPlay (rate, block);

    for (const juce::String& bad : { juce::String ("../") + inside, juce::String ("/tmp"), inside + "/..", juce::String ("take 1") })
    {
        SCOPED_TRACE (bad.toStdString());
        ASSERT_TRUE (setTakeIdThroughState (p, bad));
        // The plug-in applies a state set from a thread not its own on its message thread;
        // until then the host reads back what it set.
        EXPECT_TRUE (dvk::test::waitUntil ([&] { return savedTakeId (p).isEmpty(); }, 10000));
    }

    p.releaseResources();
}
