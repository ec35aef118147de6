#include "server/compose/SongRenderer.h"
#include "server/compose/Loudness.h"
#include "server/compose/Room.h"
#include "server/compose/StemCrew.h"
#include "server/compose/StereoWavFile.h"
#include "model/options/Options.h"


#include <cmath>
#include <cstring>

namespace dvk::server::compose
{
namespace
{
    constexpr int chunkSamples = 16384;

    // How far under the target loudness a limited mix may land before its stems are raised
    // and limited again, how many times that is done at most, and the most one raise adds.
    constexpr double loudnessTolerance = 0.2;   // LU
    constexpr int maxLoudnessRaises = 3;
    constexpr double maxLoudnessRaiseDb = 6.0;

    /** Writes numSamples of the sum of the six stereo stems into the stereo buffer at offset:
        each sample is added up in the order of the stems, in one pass over them. */
    void sumStems (const juce::AudioBuffer<float>& stems, int start, int numSamples, juce::AudioBuffer<float>& into, int offset)
    {
        static_assert (numStems == 6);
        for (int c = 0; c < 2; ++c)
        {
            const float* const __restrict s0 = stems.getReadPointer (c, start);
            const float* const __restrict s1 = stems.getReadPointer (2 + c, start);
            const float* const __restrict s2 = stems.getReadPointer (4 + c, start);
            const float* const __restrict s3 = stems.getReadPointer (6 + c, start);
            const float* const __restrict s4 = stems.getReadPointer (8 + c, start);
            const float* const __restrict s5 = stems.getReadPointer (10 + c, start);
            float* const __restrict out = into.getWritePointer (c, offset);
            for (int i = 0; i < numSamples; ++i)
                out[i] = (((((0.0f + s0[i]) + s1[i]) + s2[i]) + s3[i]) + s4[i]) + s5[i];
        }
    }

    /** Gives every stem the gain of each sample and writes their sum, as sumStems does, in
        one pass: four samples at a time, each lane the same operations as one sample alone. */
    void applyGainsAndSum (juce::AudioBuffer<float>& stems, const float* gains, int numSamples, juce::AudioBuffer<float>& into)
    {
        typedef float Floats __attribute__ ((vector_size (16)));
        auto load = [] (const float* p) { Floats v; std::memcpy (&v, p, sizeof (v)); return v; };
        auto store = [] (float* p, Floats v) { std::memcpy (p, &v, sizeof (v)); };
        for (int c = 0; c < 2; ++c)
        {
            float* s[numStems];
            for (int k = 0; k < numStems; ++k)
                s[k] = stems.getWritePointer (k * 2 + c);
            float* const out = into.getWritePointer (c);
            int i = 0;
            for (; i + 4 <= numSamples; i += 4)
            {
                const Floats g = load (gains + i);
                Floats total {};
                for (int k = 0; k < numStems; ++k)
                {
                    const Floats v = load (s[k] + i) * g;
                    store (s[k] + i, v);
                    total += v;
                }
                store (out + i, total);
            }
            for (; i < numSamples; ++i)
            {
                float total = 0.0f;
                for (int k = 0; k < numStems; ++k)
                {
                    s[k][i] *= gains[i];
                    total += s[k][i];
                }
                out[i] = total;
            }
        }
    }

    /** Where one stem at the mix's gain would still go over full scale (the others cancel it
        in the mix), the gain there is lowered for every stem alike: a stem's file cannot hold
        more, and the mix must stay the sum of the stems as written. */
    void keepStemsInRange (const juce::AudioBuffer<float>& stems, const std::array<bool, numStems>& silent, float* gains, int n)
    {
        const float highestGain = juce::FloatVectorOperations::findMaximum (gains, n);
        for (int ch = 0; ch < numStems * 2; ++ch)
        {
            if (silent[(size_t) (ch / 2)])
                continue;
            const auto* x = stems.getReadPointer (ch);
            const auto range = juce::FloatVectorOperations::findMinAndMax (x, n);
            if (std::max (-range.getStart(), range.getEnd()) * highestGain <= 1.0f)
                continue;
            for (int i = 0; i < n; ++i)
                if (const float peak = std::abs (x[i]) * gains[i]; peak > 1.0f)
                    gains[i] /= peak;
        }
    }

    struct Event
    {
        juce::int64 time;
        bool on;
        int pitch;
        float velocity;
        juce::String syllable;
    };

    struct TimedNote
    {
        juce::int64 start, end;
        int pitch, velocity;
        juce::String syllable;
    };

    juce::int64 toSample (double beat, double samplesPerBeat)   { return (juce::int64) std::llround (beat * samplesPerBeat); }

    /** A track's notes in samples, sorted, with overlapping notes of one pitch cut. */
    std::vector<TimedNote> timeTrack (const Track& track, double samplesPerBeat, juce::int64 songLength)
    {
        std::vector<TimedNote> notes;
        notes.reserve (track.notes.size());
        for (auto& n : track.notes)
        {
            auto start = toSample (n.beat, samplesPerBeat);
            auto end = std::min (songLength, toSample (n.beat + n.length, samplesPerBeat));
            if (start < 0 || start >= songLength || end <= start || n.pitch < 0 || n.pitch > 127)
                continue;
            notes.push_back ({ start, end, n.pitch, juce::jlimit (1, 127, n.velocity), n.syllable });
        }
        std::stable_sort (notes.begin(), notes.end(), [] (const TimedNote& a, const TimedNote& b) { return a.start < b.start; });

        std::array<int, 128> lastOfPitch;
        lastOfPitch.fill (-1);
        for (int i = 0; i < (int) notes.size(); ++i)
        {
            auto& n = notes[(size_t) i];
            if (auto previous = lastOfPitch[(size_t) n.pitch]; previous >= 0)
            {
                auto& p = notes[(size_t) previous];
                if (p.end > n.start)
                    p.end = n.start;
            }
            lastOfPitch[(size_t) n.pitch] = i;
        }
        notes.erase (std::remove_if (notes.begin(), notes.end(), [] (const TimedNote& n) { return n.end <= n.start; }), notes.end());
        return notes;
    }

    juce::int64 getSongLength (const Score& score, double rate)
    {
        return (juce::int64) std::llround (score.plan.totalBars * 4.0 * rate * 60.0 / score.plan.bpm);
    }

    /** One stem while it renders: its instruments and their events in time order. */
    struct StemPlayer
    {
        Room room;

        struct TrackPlayer
        {
            std::unique_ptr<Instrument> instrument;
            std::vector<Event> events;
            size_t next = 0;
        };
        std::vector<TrackPlayer> tracks;

        void renderChunk (juce::int64 chunkStart, int numSamples, float* left, float* right)
        {
            juce::FloatVectorOperations::clear (left, numSamples);
            juce::FloatVectorOperations::clear (right, numSamples);
            const auto chunkEnd = chunkStart + numSamples;

            for (auto& t : tracks)
            {
                juce::int64 cursor = chunkStart;
                while (cursor < chunkEnd)
                {
                    while (t.next < t.events.size() && t.events[t.next].time <= cursor)
                    {
                        auto& e = t.events[t.next++];
                        if (e.on) t.instrument->noteOn (e.pitch, e.velocity, e.syllable);
                        else      t.instrument->noteOff (e.pitch);
                    }
                    const auto until = t.next < t.events.size() ? std::min (chunkEnd, t.events[t.next].time) : chunkEnd;
                    const int offset = (int) (cursor - chunkStart);
                    t.instrument->render (left + offset, right + offset, (int) (until - cursor));
                    cursor = until;
                }
            }

            if (room.isActive())
                room.process (left, right, numSamples);
        }
    };
}

juce::var makeNotesJson (const Score& score, double rate)
{
    const double samplesPerBeat = rate * 60.0 / score.plan.bpm;
    const auto length = getSongLength (score, rate);
    auto names = dvk::getStemNames();

    auto* object = new juce::DynamicObject();
    juce::var notes (object);
    for (int s = 0; s < numStems; ++s)
    {
        std::vector<TimedNote> all;
        for (auto& track : score.stems[(size_t) s])
        {
            auto timed = timeTrack (track, samplesPerBeat, length);
            all.insert (all.end(), timed.begin(), timed.end());
        }
        std::stable_sort (all.begin(), all.end(), [] (const TimedNote& a, const TimedNote& b) { return a.start < b.start; });

        juce::Array<juce::var> list;
        list.ensureStorageAllocated ((int) all.size());
        for (auto& n : all)
            list.add (juce::Array<juce::var> { (double) n.start / rate, (double) n.end / rate, n.pitch, n.velocity });
        object->setProperty (juce::Identifier (names[s].toLowerCase()), list);
    }
    return notes;
}

bool renderSong (const Score& score, double rate, std::optional<float> fixedGainDb, const juce::File& folder,
                 const std::atomic<bool>& abort, RenderedSong& result, juce::String& error)
{
    const double samplesPerBeat = rate * 60.0 / score.plan.bpm;
    const auto length = getSongLength (score, rate);
    auto names = dvk::getStemNames();

    if (length <= 0)
    {
        error = "The song has no bars.";
        return false;
    }
    if (! folder.createDirectory())
    {
        error = "The server could not create a folder for the audio.";
        return false;
    }

    // Players for every stem.
    std::array<StemPlayer, numStems> players;
    static const float roomSends[numStems] = { 0.05f, 0.0f, 0.2f, 0.15f, 0.25f, 0.12f };
    for (int s = 0; s < numStems; ++s)
    {
        if (! score.stems[(size_t) s].empty())
            players[(size_t) s].room.prepare (rate, roomSends[s]);
        for (auto& track : score.stems[(size_t) s])
        {
            StemPlayer::TrackPlayer player;
            player.instrument = Instrument::create (track.patch, rate);
            for (auto& n : timeTrack (track, samplesPerBeat, length))
            {
                player.events.push_back ({ n.start, true, n.pitch, (float) n.velocity / 127.0f, n.syllable });
                player.events.push_back ({ n.end, false, n.pitch, 0.0f, {} });
            }
            // At one instant note-offs come first, so a note ending where its successor starts frees its voice.
            std::stable_sort (player.events.begin(), player.events.end(), [] (const Event& a, const Event& b)
            {
                return a.time != b.time ? a.time < b.time : (! a.on && b.on);
            });
            players[(size_t) s].tracks.push_back (std::move (player));
        }
    }

    // First pass: the stems are rendered chunk by chunk into their files, with headroom,
    // while the loudness of their sum is measured. Second pass: each chunk of the stems is
    // read back, given the song's loudness gain and the true-peak limiter's gain, the same
    // for every stem, and written over itself; the mix is the sum of the stems so made.
    // Further passes raise a mix the limiter left short of the target (below).
    constexpr float headroom = 8.0f;
    auto failWriting = [&error]
    {
        error = "The server could not write the audio files.";
        return false;
    };
    auto stopped = [&abort, &error]
    {
        if (! abort.load())
            return false;
        error = "The job was stopped.";
        return true;
    };

    // A stem that plays nothing is silent from the start: it is neither rendered, read nor
    // written, and its file is all zeros at once.
    std::array<bool, numStems> silent {};
    std::array<StereoWavFile, numStems> stemFiles;
    for (int s = 0; s < numStems; ++s)
    {
        silent[(size_t) s] = score.stems[(size_t) s].empty();
        result.stemFiles[(size_t) s] = folder.getChildFile (names[s].toLowerCase() + ".wav");
        if (! stemFiles[(size_t) s].create (result.stemFiles[(size_t) s], rate, length)
             || (silent[(size_t) s] && ! stemFiles[(size_t) s].writeSilence()))
            return failWriting();
    }
    auto clearSilentStems = [&silent] (juce::AudioBuffer<float>& buffer)
    {
        for (int s = 0; s < numStems; ++s)
            if (silent[(size_t) s])
                for (int c = 0; c < 2; ++c)
                    buffer.clear (s * 2 + c, 0, buffer.getNumSamples());
    };

    juce::AudioBuffer<float> mixBuffer (2, chunkSamples * 2);
    LoudnessMeter meter (rate);
    {
        // The stems that play are rendered side by side, each chunk, on threads kept for the song.
        std::vector<int> playing;
        for (int s = 0; s < numStems; ++s)
            if (! silent[(size_t) s])
                playing.push_back (s);
        StemCrew crew ((int) playing.size());

        juce::AudioBuffer<float> rendered (numStems * 2, chunkSamples);
        clearSilentStems (rendered);
        for (juce::int64 position = 0; position < length; position += chunkSamples)
        {
            if (stopped())
                return false;

            const int n = (int) std::min ((juce::int64) chunkSamples, length - position);
            // The channel pointers are taken here: asking the buffer for them marks it, and the
            // stems' threads must not all do that at once.
            float* const* channels = rendered.getArrayOfWritePointers();
            std::atomic<bool> written { true };
            crew.run ((int) playing.size(), [&] (int job) {
                const int s = playing[(size_t) job];
                players[(size_t) s].renderChunk (position, n, channels[s * 2], channels[s * 2 + 1]);
                if (! stemFiles[(size_t) s].write (position, channels[s * 2], channels[s * 2 + 1], n, 1.0f / headroom))
                    written = false;
            });
            if (! written)
                return failWriting();

            if (! fixedGainDb)
            {
                sumStems (rendered, 0, n, mixBuffer, 0);
                meter.process (mixBuffer.getReadPointer (0), mixBuffer.getReadPointer (1), n);
            }
        }
    }

    const double loudness = meter.getIntegratedLoudness();
    result.gainDb = fixedGainDb ? *fixedGainDb
                                : (std::isfinite (loudness) ? (float) juce::jlimit (-40.0, 40.0, targetLoudness - loudness) : 0.0f);

    juce::AudioBuffer<float> current (numStems * 2, chunkSamples), next (numStems * 2, chunkSamples);
    clearSilentStems (current);
    clearSilentStems (next);
    auto readChunk = [&] (juce::AudioBuffer<float>& into, juce::int64 position, float gain) {
        const int n = (int) std::max ((juce::int64) 0, std::min ((juce::int64) chunkSamples, length - position));
        for (int s = 0; s < numStems && n > 0; ++s)
            if (! silent[(size_t) s] && ! stemFiles[(size_t) s].read (position, into.getWritePointer (s * 2), into.getWritePointer (s * 2 + 1), n, gain))
                return -1;
        return n;
    };

    result.mixFile = folder.getChildFile ("mix.wav");
    StereoWavFile mixFile;
    if (! mixFile.create (result.mixFile, rate, length))
        return failWriting();

    // One pass over the stems in place: each chunk is read with the gain, the true-peak
    // limiter's gain for the mix is applied to every stem alike, and the mix is written as
    // their sum. The loudness, when given, follows the limiter's gain.
    std::vector<float> gains ((size_t) chunkSamples);
    auto limitPass = [&] (float gain, GainedLoudness* limited) {
        TruePeakLimiter limiter (rate, juce::Decibels::decibelsToGain (truePeakCeilingDb));
        const int lookAhead = limiter.getLookAhead();
        int n = readChunk (current, 0, gain);
        for (juce::int64 position = 0; position < length; position += chunkSamples)
        {
            if (stopped())
                return false;
            const int following = readChunk (next, position + chunkSamples, gain);
            if (n < 0 || following < 0)
                return failWriting();

            // The limiter sees this chunk's mix and the start of the next one.
            const int ahead = std::min (following, lookAhead);
            sumStems (current, 0, n, mixBuffer, 0);
            sumStems (next, 0, ahead, mixBuffer, n);
            if (ahead < lookAhead)
                mixBuffer.clear (n + ahead, lookAhead - ahead);   // past the end of the song
            limiter.process (mixBuffer.getReadPointer (0), mixBuffer.getReadPointer (1), n, gains.data());
            if (limited != nullptr)
                limited->process (mixBuffer.getReadPointer (0), mixBuffer.getReadPointer (1), gains.data(), n);

            keepStemsInRange (current, silent, gains.data(), n);
            applyGainsAndSum (current, gains.data(), n, mixBuffer);
            for (int s = 0; s < numStems; ++s)
                if (! silent[(size_t) s] && ! stemFiles[(size_t) s].write (position, current.getReadPointer (s * 2), current.getReadPointer (s * 2 + 1), n, 1.0f))
                    return failWriting();
            if (! mixFile.write (position, mixBuffer.getReadPointer (0), mixBuffer.getReadPointer (1), n, 1.0f))
                return failWriting();

            std::swap (current, next);
            n = following;
        }
        return true;
    };

    // The limiter takes level where it holds peaks down, most in songs whose low end peaks
    // far over its loudness. So the loudness of the mix as limited is followed, and while it
    // falls short of the target the stems, as limited, are raised by what is missing and
    // limited again: still the same gain on every stem. A new take at a fixed gain keeps its
    // song's level.
    float passGain = headroom * juce::Decibels::decibelsToGain (result.gainDb, -200.0f);
    auto steps = meter.getStepEnergies();
    for (auto& e : steps)
        e *= juce::square ((double) juce::Decibels::decibelsToGain (result.gainDb, -200.0f));
    double previousLoudness = 0.0, previousStepDb = 0.0;
    for (int pass = 0;; ++pass)
    {
        GainedLoudness limited (std::move (steps), meter.getStepSamples());
        const bool measure = ! fixedGainDb && std::isfinite (loudness) && pass < maxLoudnessRaises;
        if (! limitPass (passGain, measure ? &limited : nullptr))
            return false;
        if (! measure)
            break;

        const double reached = limited.getIntegratedLoudness();
        if (! std::isfinite (reached) || reached >= targetLoudness - loudnessTolerance)
            break;
        // What is missing, over the share of the last raise that came through the limiter.
        double stepDb = targetLoudness - reached;
        if (pass > 0)
            stepDb /= juce::jlimit (0.2, 1.0, (reached - previousLoudness) / previousStepDb);
        stepDb = juce::jmin (stepDb, maxLoudnessRaiseDb);
        previousLoudness = reached;
        previousStepDb = stepDb;
        result.gainDb += (float) stepDb;
        passGain = juce::Decibels::decibelsToGain ((float) stepDb);
        steps = limited.getStepEnergies (passGain);
    }

    for (auto& f : stemFiles)
        if (! f.close())
            return failWriting();
    if (! mixFile.close())
        return failWriting();

    result.notes = makeNotesJson (score, rate);
    result.numSamples = length;
    result.seconds = (double) length / rate;
    return true;
}
}
