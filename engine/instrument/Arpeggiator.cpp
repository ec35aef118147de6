/*
 * Turns held keys into a stepped sequence of single notes, block by block. process takes over new
 * settings if their lock is free, then walks the incoming messages: trackMessage updates the held
 * keys, rebuildPattern lays out the notes when something has changed, and runSteps writes note-ons
 * and note-offs up to the next message. setSettings and getSettings touch only the pending copy,
 * under the lock, while process works from its own active copy. Step and gate countdowns carry
 * over between blocks, and prepare sets the sample rate they are computed from.
 */
#include "engine/instrument/Arpeggiator.h"

#include "model/theory/Chords.h"
#include "platform/FileOps.h"

namespace dvk
{
namespace instruments
{
    const juce::StringArray& arpDirectionNames()
    {
        static const juce::StringArray names { "Up", "Down", "Up / Down", "Down / Up", "As Played", "Random" };
        return names;
    }

    // The order must match the cases of arpRateBeats, which takes an index into this list.
    const juce::StringArray& arpRateNames()
    {
        static const juce::StringArray names { "1/4", "1/8T", "1/8", "1/8.", "1/16", "1/16T", "1/32" };
        return names;
    }

    // Lengths are in quarter-note beats, so an eighth triplet is a third of one. An unknown index
    // counts as 1/16.
    double arpRateBeats (int rate) noexcept
    {
        switch (rate)
        {
            case 0:  return 1.0;
            case 1:  return 1.0 / 3.0;
            case 2:  return 0.5;
            case 3:  return 0.75;
            case 4:  return 0.25;
            case 5:  return 1.0 / 6.0;
            case 6:  return 0.125;
            default: return 0.25;
        }
    }
}

namespace
{
    // The values are positions in arpDirectionNames, so the two must change together.
    enum Direction { up = 0, down = 1, upDown = 2, downUp = 3, asPlayed = 4, randomOrder = 5 };

    // MIDI counts a note-on with velocity 0 as a note-off, so it is left out here and accepted by
    // isNoteOff. Masking the low four bits accepts messages on any channel.
    bool isNoteOn (const juce::uint8* d, int size) noexcept   { return size >= 3 && (d[0] & 0xf0) == 0x90 && d[2] > 0; }
    bool isNoteOff (const juce::uint8* d, int size) noexcept  { return size >= 3 && ((d[0] & 0xf0) == 0x80 || ((d[0] & 0xf0) == 0x90 && d[2] == 0)); }
    bool isAllNotesOff (const juce::uint8* d, int size) noexcept { return size >= 2 && (d[0] & 0xf0) == 0xb0 && d[1] == 123; }

    // Notes go out on channel 1 whatever channel the keys came in on. A note-on's velocity is kept
    // at 1 or more, since 0 would turn it into a note-off.
    void addNote (juce::MidiBuffer& buffer, bool on, int note, int velocity, int position)
    {
        const juce::uint8 bytes[3] = { (juce::uint8) (on ? 0x90 : 0x80), (juce::uint8) (note & 0x7f),
                                       (juce::uint8) (on ? juce::jlimit (1, 127, velocity) : 0) };
        buffer.addEvent (bytes, 3, position);
    }
}

//==============================================================================
Arpeggiator::Arpeggiator()
{
    pattern.fill (-1);
    // Reserves room before processing starts. process swaps this buffer with the caller's at its
    // end, so the storage behind it changes hands between blocks.
    generated.ensureSize (4096);
}

// Forgets the held keys and the sounding note without writing a note-off, as there is no MIDI
// buffer here to write it to. The pattern stays empty until the next rebuild.
void Arpeggiator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    clearHeld();
    pattern.fill (-1);
    patternLength = 0;
    patternIndex = 0;
    repeatCount = 0;
    gateRemaining = 0;
    samplesToNextStep = 0;
    soundingNote = -1;
    generated.ensureSize (4096);
}

// Waits for the lock by spinning: one try, 20 more, then tries with a yield of the time slice
// between them. process doesn't call this but makes a single attempt of its own, so the audio
// thread never waits here.
void Arpeggiator::acquireSettingsLock() const noexcept
{
    int expected = 0;
    if (settingsLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
        return;

    for (int i = 0; i < 20; ++i)
    {
        // A failed exchange overwrites expected with the value it found, so it must be set back to
        // 0 before each try.
        expected = 0;
        if (settingsLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return;
    }

    for (;;)
    {
        expected = 0;
        if (settingsLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return;
        platform::yieldTimeSlice();
    }
}

void Arpeggiator::releaseSettingsLock() const noexcept
{
    // The release order pairs with the acquire in the exchanges that take the lock, so the next
    // holder sees what was written under it.
    settingsLock.exchange (0, std::memory_order_release);
}

void Arpeggiator::setSettings (const ArpSettings& newSettings)
{
    // Parsed here so that the audio thread never parses (or allocates for) a chord symbol.
    ChordShape shape;
    const auto parsed = theory::parseChord (newSettings.chordSymbol);
    // An invalid symbol leaves the shape invalid, and rebuildPattern then yields no notes in chord
    // mode.
    if (parsed.valid)
    {
        shape.valid = true;
        shape.root = parsed.root;
        for (auto interval : parsed.intervals)
        {
            if (shape.numIntervals >= (int) shape.intervals.size())
                break;
            shape.intervals[(size_t) shape.numIntervals++] = interval;
        }
    }

    acquireSettingsLock();

    // Only settings that change the pattern's notes or order ask for a rebuild; runSteps reads the
    // rest as it goes. The flag is set but not cleared here, so a change survives further calls
    // until process picks it up.
    if (newSettings.chordSymbol != pendingSettings.chordSymbol
        || newSettings.chordMode != pendingSettings.chordMode
        || newSettings.octaves != pendingSettings.octaves
        || newSettings.mode != pendingSettings.mode
        || newSettings.followKey != pendingSettings.followKey)
        pendingPatternChange = true;

    pendingSettings = newSettings;
    pendingChord = shape;

    releaseSettingsLock();
}

ArpSettings Arpeggiator::getSettings() const
{
    acquireSettingsLock();
    auto copy = pendingSettings;
    releaseSettingsLock();
    return copy;
}

// Call only with the settings lock held. The symbol in activeSettings is not kept up to date; the
// chord to play is in activeChord.
void Arpeggiator::copyActiveSettings() noexcept
{
    // Field by field: the chord symbol's text stays behind, so no string is copied or
    // released on the audio thread.
    activeSettings.enabled = pendingSettings.enabled;
    activeSettings.mode = pendingSettings.mode;
    activeSettings.rate = pendingSettings.rate;
    activeSettings.octaves = pendingSettings.octaves;
    activeSettings.repeats = pendingSettings.repeats;
    activeSettings.gate = pendingSettings.gate;
    activeSettings.swing = pendingSettings.swing;
    activeSettings.latch = pendingSettings.latch;
    activeSettings.velocity = pendingSettings.velocity;
    activeSettings.chordMode = pendingSettings.chordMode;
    activeSettings.followKey = pendingSettings.followKey;
    activeChord = pendingChord;

    if (pendingPatternChange)
    {
        patternDirty = true;
        pendingPatternChange = false;
    }
}

// A stamp of 0 means the key is not held, and heldCount is the number of non-zero stamps; the two
// must change together.
void Arpeggiator::clearHeld() noexcept
{
    heldStamp.fill (0);
    heldCount = 0;
}

void Arpeggiator::trackHeldKeys (const juce::MidiBuffer& midi, juce::MidiBuffer* passThrough) noexcept
{
    for (const auto meta : midi)
        trackMessage (meta.data, meta.numBytes, meta.samplePosition, passThrough);
}

void Arpeggiator::trackMessage (const juce::uint8* d, int size, int position, juce::MidiBuffer* passThrough) noexcept
{
    const bool latch = activeSettings.latch;

    if (isAllNotesOff (d, size))
    {
        clearHeld();
        patternDirty = true;
    }
    else if (isNoteOn (d, size))
    {
        const int key = d[1];
        lastVelocity = juce::jmin ((int) d[2], 127);

        // A second note-on for a held key is ignored apart from its velocity, so the key is
        // counted once and keeps its place in the played order.
        if (key < 128 && heldStamp[(size_t) key] == 0)
        {
            if (latch && heldCount == 0)
                heldStamp.fill (0);

            heldStamp[(size_t) key] = ++stampCounter;
            // The first key after none were held restarts the phrase: with samplesToNextStep at 0
            // the first step falls on the key's own sample, and stepCount at 0 restarts the
            // swing's alternation.
            const bool restart = heldCount == 0;
            ++heldCount;
            patternDirty = true;

            if (restart)
            {
                patternIndex = 0;
                repeatCount = 0;
                stepCount = 0;
                samplesToNextStep = 0;
            }
        }
    }
    else if (isNoteOff (d, size))
    {
        const int key = d[1];
        // With latch on, note-offs change nothing and the keys add up. Keys kept that way also
        // outlast the latch being turned off, until a note-off for them or an all-notes-off
        // arrives.
        if (! latch && key < 128 && heldStamp[(size_t) key] != 0)
        {
            heldStamp[(size_t) key] = 0;
            --heldCount;
            patternDirty = true;
        }
    }
    else if (passThrough != nullptr)
    {
        passThrough->addEvent (d, size, position);
    }
}

// Works in three stages: collect up to 16 base notes, repeat them by octave, then write them out
// in the direction's order.
void Arpeggiator::rebuildPattern() noexcept
{
    patternLength = 0;

    std::array<int, 16> base {};
    int numBase = 0;
    const auto& s = activeSettings;

    if (s.chordMode)
    {
        if (heldCount > 0 && activeChord.valid)
        {
            int low = -1;
            for (int k = 0; k < 128 && low < 0; ++k)
                if (heldStamp[(size_t) k] != 0)
                    low = k;

            if (low >= 0)
            {
                // The chord is placed in the lowest key's octave. With key 64 and intervals 0, 4
                // and 7, root 0 gives 60, 64 and 67; following the key makes the root 4 and gives
                // 64, 68 and 71.
                const int root = s.followKey ? low % 12 : activeChord.root;
                for (int i = 0; i < activeChord.numIntervals && numBase < 16; ++i)
                    base[(size_t) numBase++] = juce::jlimit (0, 127, (low / 12) * 12 + root + activeChord.intervals[(size_t) i]);
            }
        }
    }
    else
    {
        // Scanning upwards leaves the notes sorted by pitch. With more than 16 keys held, the
        // highest are left out, in played order too.
        for (int k = 0; k < 128 && numBase < 16; ++k)
            if (heldStamp[(size_t) k] != 0)
                base[(size_t) numBase++] = k;

        if (s.mode == asPlayed)
        {
            // An insertion sort by stamp puts the notes in the order they were pressed: 67, 60, 64
            // pressed in turn come out that way, not as 60, 64, 67.
            for (int i = 1; i < numBase; ++i)
            {
                const int note = base[(size_t) i];
                int j = i - 1;
                while (j >= 0 && heldStamp[(size_t) base[(size_t) j]] > heldStamp[(size_t) note])
                {
                    base[(size_t) j + 1] = base[(size_t) j];
                    --j;
                }
                base[(size_t) j + 1] = note;
            }
        }
    }

    // Notes above 127 are skipped rather than folded down. Base 60 and 64 over two octaves gives
    // 60, 64, 72, 76.
    std::array<int, maxPatternLength> expanded {};
    int k = 0;
    const int octaves = juce::jlimit (1, 4, s.octaves);
    for (int o = 0; o < octaves && k < maxPatternLength; ++o)
        for (int i = 0; i < numBase && k < maxPatternLength; ++i)
            if (base[(size_t) i] + 12 * o <= 127)
                expanded[(size_t) k++] = base[(size_t) i] + 12 * o;

    auto append = [this] (int note)
    {
        if (patternLength < maxPatternLength)
            pattern[(size_t) patternLength++] = note;
    };

    switch (s.mode)
    {
        case down:
            for (int i = k - 1; i >= 0; --i) append (expanded[(size_t) i]);
            break;
        case upDown:
            for (int i = 0; i < k; ++i) append (expanded[(size_t) i]);
            // The way back leaves out both end notes, so neither sounds twice at a turn or when
            // the pattern loops: 60, 64, 72, 76 is followed by 72, 64.
            for (int i = k - 2; i >= 1; --i) append (expanded[(size_t) i]);
            break;
        case downUp:
            for (int i = k - 1; i >= 0; --i) append (expanded[(size_t) i]);
            for (int i = 1; i <= k - 2; ++i) append (expanded[(size_t) i]);
            break;
        // Up, as played and random share this order; random picks its slots in runSteps.
        default:
            for (int i = 0; i < k; ++i) append (expanded[(size_t) i]);
            break;
    }

    // The position survives a change of keys, so the phrase carries on, and goes back to the start
    // only when the new pattern is too short for it.
    if (patternIndex >= patternLength)
    {
        patternIndex = 0;
        repeatCount = 0;
    }
}

void Arpeggiator::runSteps (int from, int n, double step) noexcept
{
    // Steps for the n samples from sample from of the block, with no key change among them.
    const auto& s = activeSettings;
    // The position within the span. samplesToNextStep and gateRemaining both count from here.
    int g = 0;

    if (patternLength == 0)
    {
        if (soundingNote >= 0)
        {
            addNote (generated, false, soundingNote, 0, from);
            soundingNote = -1;
        }
        patternIndex = 0;
        repeatCount = 0;
        // With nothing to play the countdown stays at 0, so the first step of the next pattern
        // comes without delay.
        samplesToNextStep = 0;
        return;
    }

    const int repeats = juce::jlimit (1, 4, s.repeats);
    const float gate = juce::jlimit (0.05f, 1.0f, s.gate);
    const float swing = juce::jlimit (0.0f, 0.75f, s.swing);
    const int lastSample = juce::jmax (0, n - 1);

    // A note-off or step due exactly at the span's end belongs to what follows, so the
    // timing is the same however the block is cut.
    while (g < n)
    {
        if (soundingNote >= 0 && gateRemaining < n - g)
        {
            addNote (generated, false, soundingNote, 0, from + juce::jlimit (0, lastSample, g + juce::jmax (gateRemaining, 0)));
            soundingNote = -1;
        }

        if (samplesToNextStep >= n - g)
            break;

        g += samplesToNextStep;
        const int at = from + juce::jlimit (0, lastSample, g);

        // A note whose gate has not run out is ended before the next one starts, so one note
        // sounds at a time.
        if (soundingNote >= 0)
        {
            addNote (generated, false, soundingNote, 0, at);
            soundingNote = -1;
        }

        int slot = patternIndex;
        // Random order draws a slot at each step, so the repeat count has no hold on the drawn
        // note.
        if (s.mode == randomOrder)
            slot = random.nextInt (patternLength);
        slot = juce::jlimit (0, patternLength - 1, slot);
        const int note = pattern[(size_t) slot];

        // With repeats at 2 the slots run 0, 0, 1, 1 and so on.
        if (++repeatCount >= repeats)
        {
            repeatCount = 0;
            if (++patternIndex >= patternLength)
                patternIndex = 0;
        }

        if (note >= 0)
        {
            const int velocity = s.velocity > 0 ? s.velocity : lastVelocity;
            addNote (generated, true, note, velocity, at);
            soundingNote = note & 0x7f;
            // The gate is a share of the plain step, without swing: 0.5 of 5512.5 samples gives
            // 2756.
            gateRemaining = (int) (gate * step);
        }

        // Swing lengthens the wait after odd-counted steps by up to 37.5 percent. With a step of
        // 5512.5 and swing 0.5 the waits alternate between 5512 and 6890 samples.
        const double interval = (stepCount % 2 == 1) ? (1.0 + swing * 0.5) * step : step;
        samplesToNextStep = (int) interval;
        ++stepCount;
    }

    // Carries the countdowns into the next span. The loop stops only when the next step lies at or
    // past the span's end, so neither count drops below 0 here.
    const int remaining = n - g;
    if (remaining > 0)
    {
        samplesToNextStep = juce::jmax (0, samplesToNextStep - remaining);
        if (soundingNote >= 0)
            gateRemaining -= remaining;
    }
}

//==============================================================================
void Arpeggiator::process (juce::MidiBuffer& midi, int n, double bpm)
{
    {
        int expected = 0;
        // One attempt only: if another thread holds the lock, this block runs on the previous
        // settings and the next block tries again.
        if (settingsLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
        {
            copyActiveSettings();
            releaseSettingsLock();
        }
    }

    const auto& s = activeSettings;

    // While disabled, the messages stay in the caller's buffer, yet the keys are still tracked, so
    // enabling the arpeggiator with keys down starts from those keys.
    if (! s.enabled)
    {
        // The held keys are tracked from the host's messages only; the note-off that ends
        // the last step is added afterwards.
        trackHeldKeys (midi, nullptr);
        if (soundingNote >= 0)
        {
            addNote (midi, false, soundingNote, 0, 0);
            soundingNote = -1;
        }
        return;
    }

    generated.clear();

    n = juce::jmax (0, n);
    // A tempo of 10 or less, or one that is not a number, counts as 120.
    const double tempo = bpm > 10.0 ? bpm : 120.0;
    // At 120 bpm and 44100 Hz a 1/16 step is 5512.5 samples. The floor of 16 makes each step move
    // forward, which the loop in runSteps needs in order to end.
    const double step = juce::jmax (16.0, instruments::arpRateBeats (s.rate) * 60.0 / tempo * sampleRate);

    // The block is cut at every message's sample: a key takes effect where it is pressed or
    // released, so the steps are the same whatever the host's block size.
    auto next = midi.cbegin();
    int done = 0;

    for (;;)
    {
        // In a block of 512 with one message at sample 100, steps run for samples 0 to 99, the
        // message is tracked, then steps run for the remaining 412.
        int cut = n;

        for (; next != midi.cend(); ++next)
        {
            const auto meta = *next;
            const int at = juce::jlimit (0, juce::jmax (0, n - 1), meta.samplePosition);

            if (at > done)
            {
                cut = at;
                break;
            }

            trackMessage (meta.data, meta.numBytes, at, &generated);
        }

        // By now the messages due at this sample are all tracked, so a chord pressed at once costs
        // one rebuild.
        if (patternDirty)
        {
            rebuildPattern();
            patternDirty = false;
        }

        runSteps (done, cut - done, step);
        done = cut;

        // Testing at the end lets a block of 0 samples still track its messages, whose positions
        // are clamped to 0.
        if (done >= n)
            break;
    }

    // The caller gets the generated notes plus the messages passed through; the incoming note and
    // all-notes-off messages are dropped.
    midi.swapWith (generated);
}
}
