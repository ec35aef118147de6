/*
 * Plays a schedule of chord notes in time, sending them to a MIDI buffer when the caller passes
 * one and to the preview synth otherwise. The control methods change atomics and leave requests,
 * and renderBlock picks these up once per block, so playback state such as the sounding keys is
 * changed there. Each block is turned into a span of beats, the events in that span are given
 * sample offsets and sorted, and the synth renders the audio between them. Events that don't fit
 * into one block wait in a carry list for the next. A replaced schedule is kept until enough
 * blocks have passed and is freed by collectRetired, so prepare must come before rendering and
 * collectRetired must be called from time to time.
 */
#include "engine/chord/ChordPlayer.h"
#include "engine/chord/PreviewSynth.h"

#include <cmath>

namespace dvk::dna
{
    namespace
    {
        // Kinds must stay at 0 or above, because takeCarriedEvents marks an event it has used up
        // with -1.
        constexpr int kindNoteOn = 0;
        constexpr int kindNoteOff = 1;
        // A click carries its accent in the note field: 1 on the first beat of a bar, 0 elsewhere.
        constexpr int kindClick = 2;
        constexpr int kindLoopEnd = 3;     // every key still sounding stops here
    }

    ChordPlayer::ChordPlayer() = default;

    ChordPlayer::~ChordPlayer()
    {
        current.store (nullptr);
    }

    //==============================================================================
    void ChordPlayer::setSchedule (std::unique_ptr<ChordSchedule> schedule)
    {
        // A null schedule means the same as clearing, which also stops playback; a real one leaves
        // the playing flag as it is.
        if (schedule == nullptr)
        {
            clearSchedule();
            return;
        }

        {
            // The old schedule is parked, not freed, since a running renderBlock may still read it
            // through the raw pointer. renderBlock itself never takes this lock.
            const juce::ScopedLock sl (retiredLock);
            if (owned != nullptr)
                retired.push_back (std::move (owned));
            owned = std::move (schedule);
            current.store (owned.get());
        }

        // Counting restarts with each swap, so everything retired so far waits for the full number
        // of blocks again.
        blocksSinceSwap.store (0);
        position.store (0.0);
        currentChord.store (-1);
        allNotesOffRequested.store (true);
    }

    void ChordPlayer::clearSchedule()
    {
        // The pointer is withdrawn first, so blocks that start from here on no longer pick up the
        // schedule being retired.
        current.store (nullptr);

        {
            const juce::ScopedLock sl (retiredLock);
            if (owned != nullptr)
                retired.push_back (std::move (owned));
        }

        blocksSinceSwap.store (0);
        playing.store (false);
        allNotesOffRequested.store (true);
        currentChord.store (-1);
    }

    void ChordPlayer::collectRetired()
    {
        // Only rendered blocks advance this count. While no audio runs, retired schedules stay in
        // memory.
        if (blocksSinceSwap.load() < retireAfterBlocks)
            return;

        // The list is swapped out under the lock and destroyed when the method returns, so the
        // lock isn't held while the schedules are freed.
        std::vector<std::unique_ptr<ChordSchedule>> toFree;
        {
            const juce::ScopedLock sl (retiredLock);
            toFree.swap (retired);
        }
    }

    int ChordPlayer::getNumRetiredSchedules() const
    {
        const juce::ScopedLock sl (retiredLock);
        return (int) retired.size();
    }

    void ChordPlayer::play()
    {
        if (current.load() == nullptr)
            return;

        // lastClickBeat belongs to the rendering side, so it is reset by request. Without this,
        // restarting on the beat clicked last would give no click.
        resetClickBeat.store (true);
        playing.store (true);
    }

    void ChordPlayer::stop()
    {
        playing.store (false);
        allNotesOffRequested.store (true);
        position.store (0.0);
        currentChord.store (-1);
    }

    // Moves the position without changing whether it plays. Values that are not finite go to 0,
    // and the upper limit stays just below the loop end: a loop of 16 beats allows at most 15.999.
    // Without a schedule the range is that of a 32 beat loop.
    void ChordPlayer::seek (double beats)
    {
        const auto* schedule = current.load();
        const double loopLength = schedule != nullptr ? schedule->loopBeats : 32.0;
        const double upper = juce::jmax (loopLength - 0.001, 0.001);
        position.store (std::isfinite (beats) ? juce::jlimit (0.0, upper, beats) : 0.0);
        // Notes started at the old place would miss their note-offs after the jump, so the next
        // block ends them.
        allNotesOffRequested.store (true);
    }

    double ChordPlayer::getTempo() const noexcept
    {
        // The host tempo counts only when sync is on and a value above 10 has arrived; until then
        // the player's own tempo applies.
        const double host = hostBpm.load();
        if (hostSync.load() && host > 10.0)
            return host;
        return bpm.load();
    }

    // Waits until the audition slots are free: one try, then twenty quick ones, then tries with a
    // yield between them. It can block, so it suits the control side; renderBlock tries once and
    // moves on. Whoever takes the lock must store 0 to release it.
    void ChordPlayer::takeAuditionLock() noexcept
    {
        int expected = 0;
        if (auditionLock.compare_exchange_strong (expected, 1))
            return;

        for (int i = 0; i < 20; ++i)
        {
            // A failed exchange writes the value it found into expected, so it has to be set back
            // to 0 before each try.
            expected = 0;
            if (auditionLock.compare_exchange_strong (expected, 1))
                return;
        }

        for (;;)
        {
            expected = 0;
            if (auditionLock.compare_exchange_strong (expected, 1))
                return;
            juce::Thread::yield();
        }
    }

    void ChordPlayer::auditionNotes (const juce::Array<int>& notes, int velocity, double seconds)
    {
        takeAuditionLock();

        // An empty list silences the audition: renderBlock ends the notes of slots whose count is
        // 0.
        if (notes.isEmpty())
        {
            for (auto& slot : auditionSlots)
                slot.samplesLeft = 0;
        }
        else
        {
            // An audition lasts at least 0.05 s, which is 2205 samples at 44100 Hz. The length is
            // capped as a double before the cast, as converting a value too large for an int is
            // undefined.
            const double length = juce::jmax (std::isfinite (seconds) ? seconds : 0.0, 0.05) * sampleRate;
            const int duration = (int) juce::jmin (length, (double) std::numeric_limits<int>::max());

            // Notes beyond maxAuditionNotes are ignored, and slots without a note are emptied so
            // that nothing of the previous audition goes on.
            for (int i = 0; i < maxAuditionNotes; ++i)
            {
                auto& slot = auditionSlots[(size_t) i];
                if (i < notes.size())
                {
                    slot.note = juce::jlimit (0, 127, notes[i]);
                    slot.samplesLeft = duration;
                }
                else
                {
                    slot.samplesLeft = 0;
                }
            }
        }

        // A value above 0 also tells renderBlock that a new audition is waiting, hence the lower
        // limit of 1. It is stored before the lock is released, so slots and velocity are seen
        // together.
        auditionVelocity.store (juce::jlimit (1, 127, velocity));
        auditionLock.store (0);
    }

    //==============================================================================
    void ChordPlayer::prepare (double rate, int block)
    {
        sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : 44100.0;
        blockSize = juce::jmax (16, block);
        sounding.fill (false);
        numCarried = 0;
        for (auto& note : auditionPlaying)
            note = -1;
        // No beat has this number, so the first beat played gets its click, beat 0 included.
        lastClickBeat = -1;
    }

    void ChordPlayer::startNote (PreviewSynth& synth, juce::MidiBuffer* midiOut, int note, int velocity, int sample) noexcept
    {
        // In MIDI a note-on with velocity 0 means note-off, so the velocity never falls below 1.
        velocity = juce::jlimit (1, 127, velocity);
        // A note goes to one destination only. The synth call takes no sample position; it relies
        // on renderBlock having rendered exactly up to the event.
        if (midiOut != nullptr)
            midiOut->addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), sample);
        else
            synth.noteOn (note, (float) velocity / 127.0f);
    }

    void ChordPlayer::stopNote (PreviewSynth& synth, juce::MidiBuffer* midiOut, int note, int sample) noexcept
    {
        if (midiOut != nullptr)
            midiOut->addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), sample);
        else
            synth.releaseNote (note);
    }

    // Ends the keys marked by schedule events. Audition notes are tracked separately in
    // auditionPlaying and are not touched here.
    void ChordPlayer::stopAllSounding (PreviewSynth& synth, juce::MidiBuffer* midiOut, int sample) noexcept
    {
        for (int key = 0; key < 128; ++key)
        {
            if (sounding[(size_t) key])
            {
                sounding[(size_t) key] = false;
                stopNote (synth, midiOut, key, sample);
            }
        }
    }

    void ChordPlayer::addEvent (int offset, int note, int velocity, int kind) noexcept
    {
        const BlockEvent e { offset, note, velocity, kind };

        // When the block is full the event is put off to the next block, not lost at once.
        if (numBlockEvents >= maxBlockEvents)
            carryEvent (e);
        else
            blockEvents[(size_t) numBlockEvents++] = e;
    }

    void ChordPlayer::carryEvent (const BlockEvent& e) noexcept
    {
        if (numCarried < maxCarriedEvents)
        {
            carried[(size_t) numCarried++] = e;
            return;
        }

        // Full: a note-off still finds room in place of the latest note-on waiting, which
        // then never starts; anything else beyond this is dropped.
        if (e.kind != kindNoteOff)
            return;

        for (int i = numCarried; --i >= 0;)
        {
            if (carried[(size_t) i].kind == kindNoteOn)
            {
                // The later events move down one place and the note-off goes to the end, which
                // keeps the waiting order. With on 60, off 60, on 64 waiting, a new off 64 leaves
                // on 60, off 60, off 64.
                std::move (carried.begin() + i + 1, carried.begin() + numCarried, carried.begin() + i);
                carried[(size_t) numCarried - 1] = e;
                return;
            }
        }
    }

    void ChordPlayer::takeCarriedEvents() noexcept
    {
        // Up to a block's worth of the waiting events go to sample 0: first the note-offs that
        // end notes already sounding (those without a note-on of their key waiting before
        // them), then the rest in their order, so a note that starts here still ends.
        if (numCarried == 0)
            return;

        // With off 60, on 60, off 60 waiting, the first note-off is marked early because it ends a
        // key already sounding. The last one belongs to the waiting note-on and must stay behind
        // it.
        std::array<bool, 128> onWaiting {};
        std::array<bool, maxCarriedEvents> early {};

        for (int i = 0; i < numCarried; ++i)
        {
            const auto& e = carried[(size_t) i];
            const bool key = e.note >= 0 && e.note < 128;
            if (e.kind == kindNoteOn && key)
                onWaiting[(size_t) e.note] = true;
            else if (e.kind == kindNoteOff && (! key || ! onWaiting[(size_t) e.note]))
                early[(size_t) i] = true;
        }

        int kept = 0;

        // The first pass takes the early note-offs, the second the rest. What finds no room keeps
        // its kind and waits for another block.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int i = 0; i < numCarried; ++i)
            {
                auto& e = carried[(size_t) i];
                if (e.kind < 0 || early[(size_t) i] != (pass == 0))
                    continue;

                if (numBlockEvents < maxBlockEvents)
                {
                    blockEvents[(size_t) numBlockEvents++] = { 0, e.note, e.velocity, e.kind };
                    e.kind = -1;
                }
            }
        }

        // Closes the gaps in place. The write index never passes the read index, so the order
        // survives.
        for (int i = 0; i < numCarried; ++i)
            if (carried[(size_t) i].kind >= 0)
                carried[(size_t) kept++] = carried[(size_t) i];

        numCarried = kept;
    }

    // Adds the events from beat from up to, but not including, beat to. Both edges are moved by
    // the same 1e-9, so an event at 0.5 falls only into the second of the blocks 0 to 0.5 and 0.5
    // to 1. beatShift places events after a loop wrap on the block's unwrapped time line.
    void ChordPlayer::collectEvents (const ChordSchedule& schedule, double from, double to, double t, double b,
                                     int n, double beatShift) noexcept
    {
        const auto& events = schedule.events;

        // The first event whose beat is not below from - 1e-9 (the events are sorted by beat).
        size_t lo = 0, hi = events.size();
        while (lo < hi)
        {
            const size_t mid = (lo + hi) / 2;
            if (events[mid].beat < from - 1e-9)
                lo = mid + 1;
            else
                hi = mid;
        }

        for (size_t i = lo; i < events.size(); ++i)
        {
            const auto& e = events[i];
            if (e.beat >= to - 1e-9)
                break;

            addEvent (offsetOf (e.beat + beatShift, t, b, n), e.note, e.velocity, e.noteOn ? kindNoteOn : kindNoteOff);
        }
    }

    // Converts a beat into a sample of a block that starts at beat t and spans b beats. At 120 bpm
    // and 48000 Hz, 512 samples span about 0.02133 beats, so an event 0.01 beats after t lands on
    // sample 240.
    int ChordPlayer::offsetOf (double beat, double t, double b, int n) noexcept
    {
        // At tempo 0 the block spans no beats; all its events go to sample 0 and the division is
        // avoided.
        if (! (b > 1e-12))
            return 0;

        // The same 1e-9 beat tolerance as the event collection, so an event lands on the same
        // sample whatever the block size.
        const double offset = (beat - t + 1e-9) / b * n;
        // The inner limit runs on the double, so the cast always gets a value that fits an int.
        // The outer one keeps the event inside the block.
        return juce::jlimit (0, n - 1, (int) juce::jlimit (-1.0, (double) n, offset));
    }

    // Sorts by sample offset and must stay stable: events on one sample keep the order in which
    // they were added, such as carried events before new ones and the loop end before the notes of
    // the next pass.
    void ChordPlayer::sortBlockEvents() noexcept
    {
        const int count = numBlockEvents;

        if (count <= 32)
        {
            for (int i = 1; i < count; ++i)
            {
                const auto e = blockEvents[(size_t) i];
                int j = i;
                // The strict comparison leaves equal offsets in their order.
                while (j > 0 && blockEvents[(size_t) j - 1].sampleOffset > e.sampleOffset)
                {
                    blockEvents[(size_t) j] = blockEvents[(size_t) j - 1];
                    --j;
                }
                blockEvents[(size_t) j] = e;
            }
            return;
        }

        // Bottom-up merge sort through the scratch array; stable.
        auto* source = blockEvents.data();
        auto* target = sortScratch.data();

        for (int width = 1; width < count; width *= 2)
        {
            for (int left = 0; left < count; left += 2 * width)
            {
                // The last run may be short or have no partner; the limits then make the merge a
                // plain copy.
                const int middle = juce::jmin (left + width, count);
                const int right = juce::jmin (left + 2 * width, count);
                int i = left, j = middle, k = left;

                // On a tie the left run goes first, which keeps the sort stable.
                while (i < middle && j < right)
                    target[k++] = source[j].sampleOffset < source[i].sampleOffset ? source[j++] : source[i++];
                while (i < middle)
                    target[k++] = source[i++];
                while (j < right)
                    target[k++] = source[j++];
            }
            std::swap (source, target);
        }

        // After an odd number of passes the result lies in the scratch array. 100 events take
        // seven passes and are copied back; 40 take six and are already in place.
        if (source != blockEvents.data())
            std::copy (source, source + count, blockEvents.data());
    }

    //==============================================================================
    void ChordPlayer::renderBlock (juce::AudioBuffer<float>& bus, PreviewSynth& synth, double hostBpmNow,
                                   double hostPpq, bool hostPlaying, juce::MidiBuffer* midiOut)
    {
        const int n = bus.getNumSamples();
        if (n < 1)
            return;

        // Read once, so the whole block works with one schedule even if another is set meanwhile.
        const auto* schedule = current.load();
        synth.handleReleaseRequest();

        if (resetClickBeat.exchange (false))
            lastClickBeat = -1;

        // 1. Block count and host tempo.
        blocksSinceSwap.fetch_add (1);
        // An unusable host tempo leaves the last good one in force.
        if (hostBpmNow > 10.0 && std::isfinite (hostBpmNow))
            hostBpm.store (hostBpmNow);

        // 2. Pending all-notes-off.
        if (allNotesOffRequested.exchange (false))
        {
            stopAllSounding (synth, midiOut, 0);
            // Waiting events belong to the playback that just ended; a note-on among them would
            // otherwise sound after the stop.
            numCarried = 0;
        }

        // 3. Auditions.
        int unlocked = 0;
        // The audio side doesn't wait for the lock. If it is taken, auditions are left as they are
        // for this block and handled in a later one.
        if (auditionLock.compare_exchange_strong (unlocked, 1))
        {
            // Taking the value also clears it, so each audition starts once.
            const int v = auditionVelocity.exchange (0);

            if (v > 0)
            {
                // A new audition replaces the previous one: its notes still sounding stop first.
                for (auto& note : auditionPlaying)
                {
                    if (note >= 0)
                        stopNote (synth, midiOut, note, 0);
                    note = -1;
                }

                for (size_t i = 0; i < auditionSlots.size(); ++i)
                {
                    const auto& slot = auditionSlots[i];
                    if (slot.samplesLeft > 0 && slot.note >= 0)
                    {
                        startNote (synth, midiOut, slot.note, juce::jmin (v, 127), 0);
                        auditionPlaying[i] = slot.note;
                    }
                }
            }

            for (size_t i = 0; i < auditionSlots.size(); ++i)
            {
                auto& slot = auditionSlots[i];
                // Time is counted in whole blocks, so audition notes start and end at sample 0 of
                // a block.
                if (slot.samplesLeft > 0)
                    slot.samplesLeft -= n;

                // A slot that ran out, or was emptied by an empty audition, ends its note.
                if (slot.samplesLeft <= 0)
                {
                    if (auditionPlaying[i] >= 0)
                        stopNote (synth, midiOut, auditionPlaying[i], 0);
                    auditionPlaying[i] = -1;
                    slot.note = -1;
                }
            }

            auditionLock.store (0);
        }

        // 4. Nothing to play: tails and clicks only.
        if (schedule == nullptr || ! playing.load())
        {
            // Auditions were handled above, so they sound even while playback is stopped. The
            // position stays where it is.
            numCarried = 0;
            synth.renderNextBlock (bus, 0, n);
            return;
        }

        // 5. Where this block lies in beats.
        double tempo = getTempo();
        // Written as a negation so that NaN is caught too. Tempo 0 makes the block span no beats,
        // and the position stands still.
        if (! (tempo > 0.0) || ! std::isfinite (tempo))
            tempo = 0.0;

        const double loopLength = juce::jmax (schedule->loopBeats, 0.001);
        // The value as read is kept for the exchange at the end, which must compare against it and
        // not against the corrected t.
        const double positionAtStart = position.load();
        double t = positionAtStart;
        if (! (t >= 0.0) || ! std::isfinite (t))
            t = 0.0;
        else if (t >= loopLength + 1e-9)
            t = std::fmod (t, loopLength);

        const double b = tempo * n / 60.0 / sampleRate;

        // 6. Follow the host when it has moved away.
        if (hostSync.load() && hostPlaying && hostPpq >= 0.0 && std::isfinite (hostPpq))
        {
            // The host position is folded into the loop: 37 beats in a loop of 16 give 5.
            const double h = std::fmod (hostPpq, loopLength);
            // Small differences are tolerated so that they don't cut notes. For a block of 0.02133
            // beats the limit is about 0.093 beats.
            if (std::abs (h - t) > 2.0 * b + 0.05)
            {
                // The jump skips the note-offs of the old place, so its keys are ended here and
                // its waiting events dropped.
                stopAllSounding (synth, midiOut, 0);
                numCarried = 0;
                lastClickBeat = -1;
                t = h;
            }
        }

        // 8. Collect the block's events, after those left over from the block before.
        numBlockEvents = 0;
        // Carried events enter first, so the stable sort puts them ahead of new ones on sample 0.
        takeCarriedEvents();
        const double end = t + b;
        double newPosition = end;
        bool ended = false;

        // The loop end belongs to this block by the same rule as an event on that beat.
        if (loopLength >= end - 1e-9)
        {
            collectEvents (*schedule, t, end, t, b, n, 0.0);
        }
        else
        {
            collectEvents (*schedule, t, loopLength, t, b, n, 0.0);
            // Added after the notes before the loop end and before those of the next pass, so a
            // key held over the end stops before it can start again.
            addEvent (offsetOf (loopLength, t, b, n), 0, 0, kindLoopEnd);

            if (loop.load())
            {
                // With a loop of 16, a block from 15.99 to 16.0113 takes beats 15.99 to 16, then 0
                // to 0.0113 shifted by 16, and playback goes on at 0.0113.
                collectEvents (*schedule, 0.0, end - loopLength, t, b, n, loopLength);
                // Beat numbers start over with the next pass, so a number already clicked counts
                // as new again.
                lastClickBeat = -1;
                newPosition = end - loopLength;
                if (newPosition >= loopLength)
                    newPosition = std::fmod (newPosition, loopLength);
            }
            else
            {
                newPosition = 0.0;
                ended = true;
            }
        }

        // 9. Metronome.
        if (metronome.load() && ! ended && b > 0.0)
        {
            const int barLength = juce::jmax ((int) std::round (schedule->beatsPerBar), 1);

            // Runs over the whole beats inside the block, with the same tolerance as the events: a
            // block starting at 3.99 looks first at beat 4.
            for (double k = std::ceil (t - 1e-9); k < end - 1e-9; k += 1.0)
            {
                const int beat = (int) k;
                // Keeps a beat from clicking twice when a block begins again on it.
                if (beat != lastClickBeat)
                {
                    lastClickBeat = beat;
                    addEvent (offsetOf (k, t, b, n), beat % barLength == 0 ? 1 : 0, 0, kindClick);
                }
            }
        }

        // 10. In sample order, keeping the order within one sample.
        sortBlockEvents();

        // 11. Render between the events.
        int f = 0;
        for (int i = 0; i < numBlockEvents; ++i)
        {
            const auto& e = blockEvents[(size_t) i];
            const int s = juce::jlimit (0, n, e.sampleOffset);

            if (s > f)
            {
                // Audio up to the event is rendered before the event takes effect, which gives it
                // its exact sample.
                synth.renderNextBlock (bus, f, s - f);
                f = s;
            }

            switch (e.kind)
            {
                case kindNoteOn:
                    if (e.note >= 0 && e.note < 128)
                    {
                        sounding[(size_t) e.note] = true;
                        startNote (synth, midiOut, e.note, e.velocity, s);
                    }
                    break;
                case kindNoteOff:
                    if (e.note >= 0 && e.note < 128)
                    {
                        sounding[(size_t) e.note] = false;
                        stopNote (synth, midiOut, e.note, s);
                    }
                    break;
                case kindClick:
                    // Clicks go to the synth even when the notes go to a MIDI buffer.
                    synth.triggerClick (e.note == 1);
                    break;
                default:
                    // Only the loop end arrives here.
                    stopAllSounding (synth, midiOut, s);
                    break;
            }
        }

        if (f < n)
            synth.renderNextBlock (bus, f, n - f);

        // 12. The new position, unless the message thread moved it during this block.
        double expected = positionAtStart;
        // If a block that began at beat 4 is still rendering when seek stores 8, the exchange
        // fails and 8 stays. The chord and playing state are then left alone as well.
        if (position.compare_exchange_strong (expected, newPosition))
        {
            if (ended)
            {
                currentChord.store (-1);
                playing.store (false);
                // Playback ended without a loop; the next block clears any key still marked and
                // any event still waiting.
                allNotesOffRequested.store (true);
            }
            else
            {
                currentChord.store (schedule->findSegmentAt (newPosition));
            }
        }
    }
}
