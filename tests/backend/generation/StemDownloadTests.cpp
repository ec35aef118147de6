/*
 * Follows stem audio from a link in a reply to the buffer it ends up in: the link is filtered, the
 * file decoded and resampled, and an acoustic guitar part merged into the guitar. The
 * AudioDownload tests call the free functions directly on data in memory. The StemDownloads tests
 * mostly go through BackendClient, with StemsJob tying it to a scripted server whose status reply
 * each test chooses. Stems are addressed by slot: 0 drums, 1 bass, 3 guitar, 4 melodic and 5
 * vocals.
 */
#include <gtest/gtest.h>

#include "backend/AudioDownload.h"
#include "backend/BackendClient.h"
#include "support/GenerationServer.h"
#include "support/SignedInHome.h"
#include "../RecordingOwner.h"

#include <cmath>

using namespace dvk::test;

namespace
{
    // The size is passed along, so zero bytes inside the string are copied too; the block of 3000
    // zeros below depends on it.
    juce::MemoryBlock blockOf (const std::string& bytes)   { return juce::MemoryBlock (bytes.data(), bytes.size()); }

    /** A client signed in to the server with its stems job answered by the reply. */
    struct StemsJob
    {
        // Only the GET that polls the job is scripted here. The lambda takes its own copy of the
        // reply because it runs long after the constructor argument is gone.
        explicit StemsJob (const std::string& stemsDone)
        {
            pointAt (home, server.getBaseAddress());
            server.setRoute ("GET /api/stems/", [stemsDone] (const ScriptedServer::Request&, int)
            {
                return ScriptedServer::makeReply (200, stemsDone);
            });
            useShortPolls (client);
        }

        /** Runs the stems step as a job of this server does. */
        bool run (std::array<juce::AudioBuffer<float>, 6>& stems, int index)
        {
            // requestStems is entered directly, without the earlier steps of a job, so the server
            // address is filled in by hand first.
            client.jobBaseAddress = server.getBaseAddress();
            return client.requestStems (stems, index);
        }

        // The order of these members matters: client holds a reference to owner, so owner has to
        // be built first. Destruction runs backwards, so the client goes while the server, the
        // home and its owner still exist.
        TempHome home;
        GenerationServer server;
        RecordingOwner owner;
        BackendClient client { owner };
    };
}

TEST (AudioDownload, OnlyWebLinksAreFollowed)
{
    // Besides foreign schemes, a bare path such as "/audio/mix.wav" is refused: a link has to be
    // absolute.
    for (auto* link : { "file:///etc/hostname", "data:audio/wav;base64,AAAA", "ftp://example.com/a.wav", "/audio/mix.wav",
                        "javascript:alert(1)", "" })
        EXPECT_FALSE (dvk::backend::isAllowedAudioLink (link)) << link;

    // The scheme is matched without regard to case.
    for (auto* link : { "http://127.0.0.1:8787/audio/a.wav", "https://cdn.example.com/a.wav", "HTTP://example.com/x" })
        EXPECT_TRUE (dvk::backend::isAllowedAudioLink (link)) << link;
}

TEST (AudioDownload, DecodingRefusesWhatIsNoWholeAudioFile)
{
    auto audio = sine (440.0, 1000, 48000.0, 2, 0.3f, 1.0);
    auto wav = makeWavBytes (audio, 48000.0, 16);

    // The odd shape of 1 channel by 7 samples is a marker: if a failed decode touched the buffer,
    // the length check after the three refusals would show it.
    juce::AudioBuffer<float> out (1, 7);
    double rate = 0.0;
    // The header still promises 1000 samples, but the last 10 bytes are gone, so a cut-off
    // download must not pass as a shorter file.
    EXPECT_FALSE (dvk::backend::decodeAudio (blockOf (wav.substr (0, wav.size() - 10)), out, rate));
    EXPECT_FALSE (dvk::backend::decodeAudio (blockOf (std::string (3000, '\0')), out, rate));
    EXPECT_FALSE (dvk::backend::decodeAudio (juce::MemoryBlock(), out, rate));
    EXPECT_EQ (out.getNumSamples(), 7);   // left as it was

    EXPECT_TRUE (dvk::backend::decodeAudio (blockOf (wav), out, rate));
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (out.getNumChannels(), 2);
    EXPECT_EQ (out.getNumSamples(), 1000);
    // One step of 16-bit audio is about 0.00003, so the tolerance leaves room for rounding but not
    // for a wrong sample or channel.
    EXPECT_NEAR (out.getSample (1, 500), audio.getSample (1, 500), 1.0e-4f);

    // A file of many channels gives its first two.
    auto six = sine (440.0, 100, 48000.0, 6, 0.3f, 1.0);
    EXPECT_TRUE (dvk::backend::decodeAudio (blockOf (makeWavBytes (six, 48000.0)), out, rate));
    EXPECT_EQ (out.getNumChannels(), 2);
}

TEST (AudioDownload, ResamplingGivesTheLengthOfTheHostRate)
{
    struct Case { double from, to; int n, expected; };
    // The new length is n * to / from, rounded up: 1000 samples from 44100 to 48000 Hz are 1088.4,
    // so 1089. Rates less than 1 Hz apart, or an unknown source rate of 0, leave the audio as it
    // is.
    const Case cases[] = {
        { 44100.0, 48000.0, 44100, 48000 },
        { 44100.0, 48000.0, 1000, (int) std::ceil (1000.0 * 48000.0 / 44100.0) },
        { 48000.0, 44100.0, 48000, 44100 },
        { 48000.0, 48000.0, 500, 500 },
        { 44100.0, 44100.5, 500, 500 },   // less than 1 Hz apart
        { 0.0, 48000.0, 500, 500 },
    };

    for (auto& c : cases)
    {
        // A tone cannot be generated at a rate of 0, so 48000 stands in for it; the resampler is
        // still given the 0.
        auto audio = sine (440.0, c.n, c.from > 0.0 ? c.from : 48000.0, 2, 0.3f, 1.0);
        dvk::backend::resampleToHostRate (audio, c.from, c.to);
        EXPECT_EQ (audio.getNumSamples(), c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ (audio.getNumChannels(), 2);
    }

    // The tone keeps its pitch: one second of 440 Hz at 44.1 kHz is 880 zero crossings
    // in the 48000 samples it becomes.
    auto audio = sine (440.0, 44100, 44100.0, 1, 0.3f, 1.0);
    dvk::backend::resampleToHostRate (audio, 44100.0, 48000.0);
    int crossings = 0;
    // Zero counts as positive, so a sample exactly on the axis gives one crossing, not two.
    for (int i = 1; i < audio.getNumSamples(); ++i)
        crossings += (audio.getSample (0, i - 1) < 0.0f) != (audio.getSample (0, i) < 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings, 880, 2);
}

TEST (StemDownloads, OnlyLinkedStemsAreFetchedAndTheAcousticGuitarJoinsTheGuitar)
{
    // The files are served by this job's server; each case's stems reply links to them.
    StemsJob job ("{}");
    auto mono = sine (300.0, 2000, 48000.0, 1, 0.2f, 1.0);
    auto stereoLong = sine (500.0, 3000, 48000.0, 2, 0.1f, 1.0);
    job.server.setAudio ("mono.wav", makeWavBytes (mono, 48000.0));
    job.server.setAudio ("stereo.wav", makeWavBytes (stereoLong, 48000.0));

    // An index of -1 asks for all stems, 0 to 5 for a single one. guitarChannels of 0 means that
    // the shape of the guitar is not checked.
    struct Case
    {
        const char* what;
        std::string stems;
        int index;
        bool ok;
        int guitarChannels, guitarLength;
        std::vector<int> fetched;   // stems with audio afterwards
    };

    // Gives an absolute link already in JSON quotes, ready to be joined into a reply.
    auto link = [&] (const char* name) { return "\"" + job.server.link (std::string ("/audio/") + name) + "\""; };
    // The acoustic part counts only when the guitar is wanted, with index -1 or 3. The merged
    // guitar takes the larger channel count and the larger length: mono with 2000 samples and
    // stereo with 3000 make stereo with 3000. A step that ends without any audio reports failure.
    const Case cases[] = {
        { "some stems only", "{\"drums\": " + link ("drums.wav") + ", \"vocals\": " + link ("vocals.wav") + "}", -1, true,
          0, 0, { 0, 5 } },
        { "the acoustic part alone makes the guitar", "{\"guitar\": \"\", \"guitar_acoustic\": " + link ("mono.wav") + "}", -1,
          true, 1, 2000, { 3 } },
        { "a mono part into a stereo guitar goes into both channels",
          "{\"guitar\": " + link ("guitar.wav") + ", \"guitar_acoustic\": " + link ("mono.wav") + "}", -1, true,
          2, GenerationServer::length, { 3 } },
        { "a longer stereo part into a mono guitar", "{\"guitar\": " + link ("mono.wav") + ", \"guitar_acoustic\": "
          + link ("stereo.wav") + "}", 3, true, 2, 3000, { 3 } },
        { "a one-stem request for another stem ignores the acoustic part",
          "{\"bass\": " + link ("bass.wav") + ", \"guitar_acoustic\": " + link ("mono.wav") + "}", 1, true, 0, 0, { 1 } },
        { "a one-stem request downloads only its stem", "{\"drums\": " + link ("drums.wav") + ", \"bass\": " + link ("bass.wav") + "}",
          0, true, 0, 0, { 0 } },
        { "no stem arrived", "{\"drums\": " + link ("missing.wav") + "}", -1, false, 0, 0, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // This job's own server answers the status request, while the links inside lead back to
        // the server of the outer job, which therefore has to stay alive through the loop.
        StemsJob one (R"({"status": "done", "stems": )" + c.stems + "}");

        std::array<juce::AudioBuffer<float>, 6> stems;
        EXPECT_EQ (one.run (stems, c.index), c.ok);
        for (int i = 0; i < 6; ++i)
        {
            // Slots that are not listed must be empty, so a needless download fails the case just
            // as a missing one does.
            const bool expected = std::find (c.fetched.begin(), c.fetched.end(), i) != c.fetched.end();
            EXPECT_EQ (stems[(size_t) i].getNumSamples() > 0, expected) << i;
        }
        if (c.guitarChannels > 0)
        {
            EXPECT_EQ (stems[3].getNumChannels(), c.guitarChannels);
            EXPECT_EQ (stems[3].getNumSamples(), c.guitarLength);
        }
    }

    // The mono part is added into both channels of the stereo guitar.
    {
        StemsJob one (R"({"status": "done", "stems": {"guitar": ")" + job.server.link ("/audio/guitar.wav")
                      + R"(", "guitar_acoustic": ")" + job.server.link ("/audio/mono.wav") + "\"}}");
        std::array<juce::AudioBuffer<float>, 6> stems;
        ASSERT_TRUE (one.run (stems, -1));
        const auto& guitar = job.server.stems[3];
        // Sample 100 lies inside both files, so the sum is expected in both channels.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (stems[3].getSample (ch, 100), guitar.getSample (ch, 100) + mono.getSample (0, 100), 1.0e-4f);
        // The mono part ends at 2000, so at 2500 the guitar must be unchanged. This needs
        // GenerationServer::length to be above 2500.
        EXPECT_NEAR (stems[3].getSample (0, 2500), guitar.getSample (0, 2500), 1.0e-4f);
    }
}

TEST (StemDownloads, TheSeparationRequestNamesTheStemAndTempo)
{
    StemsJob job (R"({"status": "done", "stems": {}})");
    job.client.audioUrl = "http://127.0.0.1:1/audio/mix.wav";
    job.client.blueprint = juce::JSON::parse (R"({"bpm": 97})");

    std::array<juce::AudioBuffer<float>, 6> stems;
    // The finished job lists no stems, so the step fails, but the request has been sent by then
    // and can be examined.
    EXPECT_FALSE (job.run (stems, 4));
    auto body = juce::JSON::parse (juce::String (job.server.getRequests ("POST /api/stems")[0].body));
    // Slot 4 goes out as "melodic" and the tempo comes from the blueprint. Comparing the text also
    // fixes the order of the keys.
    EXPECT_EQ (juce::JSON::toString (body, true), R"({"audioUrl": "http://127.0.0.1:1/audio/mix.wav", "stem": "melodic", "bpm": 97})");
    // The id of the started job stays in the client after the step has failed.
    EXPECT_EQ (job.client.stemsJobId, "stems-1");
}

TEST (StemDownloads, TheAcousticPartIsAddedToEveryChannelOfTheGuitar)
{
    // Builds a buffer with one fixed value per channel, so that each merged sample can be worked
    // out by hand.
    auto constant = [] (std::initializer_list<float> channels, int length)
    {
        juce::AudioBuffer<float> b ((int) channels.size(), length);
        int c = 0;
        for (auto v : channels)
            juce::FloatVectorOperations::fill (b.getWritePointer (c++), v, length);
        return b;
    };

    // The guitar and the part, and what each channel holds afterwards inside the guitar's
    // length and after it.
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> guitar, part;
        // The expected return value: true when there was no guitar and the part became the stem
        // itself.
        bool ownStem;
        std::vector<float> inside, after;
    };
    // In the first case the mono guitar is spread to two channels before the part is added: 0.25 +
    // 0.1 = 0.35 and 0.25 + 0.2 = 0.45 up to sample 99. From 100 to 149 only the part's 0.1 and
    // 0.2 remain. An empty last list means that nothing follows the guitar's end.
    const Case cases[] = {
        { "a mono guitar and a longer stereo part", constant ({ 0.25f }, 100), constant ({ 0.1f, 0.2f }, 150), false,
          { 0.35f, 0.45f }, { 0.1f, 0.2f } },
        { "a stereo guitar and a mono part", constant ({ 0.25f, 0.5f }, 100), constant ({ 0.1f }, 100), false,
          { 0.35f, 0.6f }, {} },
        { "no guitar: the part is the stem", juce::AudioBuffer<float>(), constant ({ 0.1f, 0.2f }, 100), true,
          { 0.1f, 0.2f }, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The merge changes its first argument and the table is const, so it works on a copy.
        auto guitar = c.guitar;
        // An empty guitar counts as length 1, so the sample examined below is number 0; for 100
        // samples it is number 50.
        const int guitarLength = juce::jmax (1, c.guitar.getNumSamples());
        EXPECT_EQ (BackendClient::mergeExtraGuitar (guitar, c.part), c.ownStem);
        // Stops the test here on a mismatch, because the loop uses the channel number as an index
        // into the expected values.
        ASSERT_EQ (guitar.getNumChannels(), (int) c.inside.size());
        for (int ch = 0; ch < guitar.getNumChannels(); ++ch)
        {
            EXPECT_FLOAT_EQ (guitar.getSample (ch, guitarLength / 2), c.inside[(size_t) ch]) << "channel " << ch;
            if (! c.after.empty())
            {
                EXPECT_FLOAT_EQ (guitar.getSample (ch, guitar.getNumSamples() - 1), c.after[(size_t) ch]) << "channel " << ch;
            }
        }
    }
}
