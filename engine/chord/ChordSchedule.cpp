/*
 * Turns a study into timed note events and turns those events into a MIDI file. Building first
 * transposes and voices each chord, then gives every voiced note a note-on and a note-off in
 * beats, and finally sorts the whole list. The humanising randomness is seeded from the study id
 * and the settings, so a rebuild repeats the same notes. Each step reads what the previous one
 * left: the last voicing steers the next chord, and events point at chord rows by index. The MIDI
 * export reads the finished schedule and changes nothing in it.
 */
#include "engine/chord/ChordSchedule.h"
#include "engine/chord/ChordPlayer.h"
#include "engine/analysis/MidiFileExport.h"

#include "model/dna/Study.h"
#include "model/theory/Chords.h"
#include "model/theory/Keys.h"
#include "model/theory/Notes.h"
#include "model/theory/Voicing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace dvk
{
    int ChordSchedule::findSegmentAt (double beat) const noexcept
    {
        for (size_t i = 0; i < chords.size(); ++i)
        {
            const auto& c = chords[i];
            // Both edges shift by the same 1e-9, so a beat that rounding left at 3.9999999999
            // already finds the chord starting at 4, not the one ending there.
            if (c.start - 1e-9 <= beat && beat < c.start + c.length - 1e-9)
                return (int) i;
        }
        return -1;
    }
}

namespace dvk::dna
{
    namespace
    {
        /** Rounds to the nearest integer, ties to even; values that are not finite go to the
            nearer end of the range. */
        int roundToEven (float x) noexcept
        {
            // A NaN passes through jlimit unchanged, and converting it to int is undefined.
            if (std::isnan (x))
                return 0;
            // The limits keep the conversion within int. In the default rounding mode 2.5 gives 2
            // and 3.5 gives 4.
            return (int) std::nearbyint (juce::jlimit (-1.0e6f, 1.0e6f, x));
        }

        /** x x 1000 in single precision, truncated toward zero. */
        juce::int64 thousandths (float x) noexcept
        {
            const float scaled = x * 1000.0f;
            if (! std::isfinite (scaled))
                return 0;
            return (juce::int64) juce::jlimit (-1.0e15f, 1.0e15f, scaled);
        }

        // Mixes the study id and the settings into one number, so changing a setting usually
        // changes the humanising too. A transpose of 1 adds 7919 and a humanize of 0.5 adds 97 x
        // 500 = 48500. Altering a factor changes how every humanised study plays.
        juce::int64 makeSeed (const Study& study, const PlayerSettings& s) noexcept
        {
            // The three integer products wrap in 32 bits, the rest is a 64-bit sum.
            const auto product32 = [] (int factor, int value)
            {
                // Unsigned multiplication wraps where signed overflow would be undefined; the cast
                // back restores the sign, so -1 still gives -7919.
                return (juce::int64) (int32_t) ((uint32_t) factor * (uint32_t) value);
            };

            return (juce::int64) study.id.hashCode()
                 + product32 (7919, s.transpose)
                 + product32 (104729, s.octave)
                 + product32 (1543, s.inversion)
                 + 31 * thousandths (s.spread)
                 + 389 * thousandths (s.velocity)
                 + 97 * thousandths (s.humanize)
                 + 193 * thousandths (s.swing)
                 + (s.voiceLeading ? 1 : 0);
        }

        /** Stable: a before b when its beat is lower by more than 1e-9; at one beat (within
            1e-9) a note-off comes before a note-on; otherwise the build order stays. */
        void sortEvents (std::vector<ChordSchedule::NoteEvent>& events)
        {
            const auto before = [] (const ChordSchedule::NoteEvent& a, const ChordSchedule::NoteEvent& b)
            {
                if (a.beat < b.beat - 1e-9)
                    return true;
                // The reverse test is needed before the note-off rule, or a later note-off would
                // move ahead of an earlier note-on.
                if (b.beat < a.beat - 1e-9)
                    return false;
                return ! a.noteOn && b.noteOn;
            };

            // Insertion sort: stable, and well-behaved with a comparison that has a tolerance.
            for (size_t i = 1; i < events.size(); ++i)
            {
                auto e = events[i];
                size_t j = i;
                // Stops at the first event that e does not precede, so ties keep their order. A
                // note-off at beat 4 still passes a note-on at beat 4, which lets a repeated note
                // end before it is struck again.
                while (j > 0 && before (e, events[j - 1]))
                {
                    events[j] = events[j - 1];
                    --j;
                }
                events[j] = e;
            }
        }
    }

    std::unique_ptr<ChordSchedule> ChordPlayer::buildSchedule (const Study& study, const PlayerSettings& voicing)
    {
        if (! isPlayable (study))
            return {};

        auto schedule = std::make_unique<ChordSchedule>();

        const int num = study.timeSignatureNumerator > 0 ? study.timeSignatureNumerator : 4;
        const int den = study.timeSignatureDenominator > 0 ? study.timeSignatureDenominator : 4;
        schedule->numerator = num;
        schedule->denominator = den;
        // Beats are quarter notes whatever the denominator: 6/8 gives 6 x 4 / 8 = 3 beats per bar.
        schedule->beatsPerBar = num * 4.0 / den;
        schedule->loopBeats = num * 4.0 / den * juce::jmax (study.bars, 1);
        schedule->bars = study.bars;
        schedule->bpm = study.bpm;
        schedule->studyId = study.id;
        schedule->title = study.title;
        schedule->key = study.key;

        const double loopBeats = schedule->loopBeats;
        // Octave 2 centres the voicing on 81; octave 3 would give 93 and is held at 84.
        const int centre = juce::jlimit (36, 84, 57 + 12 * voicing.octave);
        const int shift = 12 * voicing.octave + voicing.transpose;

        // A transposed chord is spelled by the signature of the key it lands in; one left
        // in place keeps the study's own spelling.
        theory::Key key;
        bool preferFlats = false;
        if (theory::parseKey (study.key, key))
            preferFlats = theory::prefersFlats ({ theory::wrapPitchClass (key.tonic + shift), key.minor });

        juce::Random random;
        random.setSeed (makeSeed (study, voicing));

        const bool humanise = voicing.humanize > 0.001f;
        const bool swing = voicing.swing > 0.001f;
        std::vector<int> previous;

        for (const auto& source : study.chords)
        {
            auto chord = theory::parseChord (source.symbol);
            if (! chord.valid)
                continue;

            // The second modulo brings negative results back into 0..11: root 2 shifted by -5
            // gives -3, then 9.
            chord.root = ((chord.root + shift) % 12 + 12) % 12;
            // A negative bass must stay negative, as wrapping would turn -1 into pitch class 11.
            if (chord.bass >= 0)
                chord.bass = ((chord.bass + shift) % 12 + 12) % 12;

            const auto notes = theory::voiceChord (chord, centre, voicing.inversion + source.inversion, voicing.spread,
                                                   voicing.voiceLeading && ! previous.empty() ? &previous : nullptr);
            // A skipped chord leaves no row and does not replace the previous voicing, so row
            // numbers can differ from positions in the study.
            if (notes.empty())
                continue;

            previous = notes;

            const int rowIndex = (int) schedule->chords.size();
            ChordSchedule::Chord row;
            row.start = source.startBeats;
            row.length = source.lengthBeats;
            row.symbol = theory::getChordSymbolAsWritten (chord, preferFlats);
            for (auto n : notes)
                row.notes.add (n);
            row.velocity = juce::jlimit (1, 127, roundToEven ((float) source.velocity * voicing.velocity));
            schedule->chords.push_back (row);

            const double start = source.startBeats;
            double onset = start;
            // Only onsets halfway between beats are delayed: with swing 0.5, beat 2.5 becomes
            // 2.58. The row's start and the note's end stay put.
            if (swing && std::abs (start - std::floor (start) - 0.5) < 1e-6)
                onset = start + voicing.swing * 0.16;

            // A gate counts only when it is above 0 and shorter than the chord; otherwise the
            // notes last the full length.
            double length = (source.gateBeats > 0.0 && source.gateBeats < source.lengthBeats) ? source.gateBeats
                                                                                              : source.lengthBeats;
            length = juce::jmin (length, loopBeats - start);
            const double end = start + length;

            for (size_t i = 0; i < notes.size(); ++i)
            {
                const int note = juce::jlimit (0, 127, notes[i]);
                int velocity = row.velocity;
                double t = onset;

                if (humanise)
                {
                    // Each note draws twice, timing first and then velocity. Adding, removing or
                    // reordering draws changes every later note for the same seed.
                    const double d = random.nextDouble();
                    // At humanize 1 the shift runs from about 0.019 beats early to 0.036 late, so
                    // notes lean late.
                    t = (d - 0.35) * voicing.humanize * 0.055 + onset;
                    const int j = random.nextInt (19) - 9;
                    velocity += roundToEven ((float) j * voicing.humanize);
                    // The last note of the voicing is the top one, and it gets up to 4 extra
                    // velocity at humanize 1 to bring it out.
                    if (i == notes.size() - 1)
                        velocity += roundToEven (voicing.humanize * 4.0f);
                }

                const double onBeat = t < 0.0 ? 0.0 : juce::jmin (t, loopBeats - 0.0001);
                // Keeps every note-off after its note-on. A note from beat 2 to 2.02 that was
                // moved to 2.03 ends at 2.0301, while one ending with a 32-beat loop is released
                // at 31.99999, inside the loop.
                const double offBeat = onBeat + 0.0001 > end ? onBeat + 0.0001
                                                             : juce::jmin (end, loopBeats - 0.00001);

                schedule->events.push_back ({ onBeat, note, juce::jlimit (1, 127, velocity), true, rowIndex });
                schedule->events.push_back ({ offBeat, note, 0, false, rowIndex });
            }
        }

        // Notes were added in on/off pairs, so the list is out of time order until this sort.
        sortEvents (schedule->events);
        return schedule;
    }

    juce::MidiFile ChordPlayer::writeMidiFile (const ChordSchedule& schedule)
    {
        constexpr double ticksPerBeat = 960.0;

        juce::MidiMessageSequence track;
        // The tempo event holds 24 bits: below 4 BPM the slowest tempo it can express is written.
        const int b = schedule.bpm < 2 ? 1 : schedule.bpm;
        // Tempo is stored as microseconds per quarter note: 90 BPM gives 666666.
        track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::jmin (60000000 / b, 0xffffff)), 0.0);
        track.addEvent (analysis::timeSignatureEvent (schedule.numerator, schedule.denominator), 0.0);
        track.addEvent (juce::MidiMessage::textMetaEvent (3, schedule.title.isNotEmpty() ? schedule.title
                                                                                           : juce::String ("ZOLVA Chord DNA")), 0.0);

        double lastTick = 0.0;
        for (const auto& e : schedule.events)
        {
            const double tick = e.beat * ticksPerBeat;
            const int note = juce::jlimit (0, 127, e.note);
            if (e.noteOn)
                track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) juce::jlimit (0, 127, e.velocity)), tick);
            else
                track.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), tick);
            lastTick = juce::jmax (lastTick, tick);
        }

        // The end of the track comes last even when a note-off lands on the loop end itself.
        track.addEvent (juce::MidiMessage::endOfTrack(), juce::jmax (schedule.loopBeats * ticksPerBeat, lastTick));
        // Pairs note-ons with their note-offs, so it has to follow the last added event.
        track.updateMatchedPairs();

        juce::MidiFile file;
        // Must equal ticksPerBeat, or every event would land at the wrong time.
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        return file;
    }
}
