/*
 * Turns a study into a list of English problem lines and leaves the study as it was. Identity and
 * bar count are checked for each study. A record pending verification must then be empty of music
 * and leaves early, while other statuses go on to tempo, key, the provenance their status calls
 * for, and a walk over the chords. That walk tests each chord and adds up the lengths, and the sum
 * is finally compared with the span that metre and bar count give.
 */
#include "model/dna/Validation.h"
#include "model/theory/Chords.h"
#include "model/theory/Keys.h"

#include <cmath>

namespace dvk::dna
{
    namespace
    {
        juce::String quoted (const juce::String& text)
        {
            return "\"" + text + "\"";
        }
    }

    juce::StringArray validateStudy (const Study& study)
    {
        juce::StringArray lines;
        const juce::String prefix = study.id.isEmpty() ? juce::String ("<no id>") : study.id;

        auto add = [&] (const juce::String& message) { lines.add (prefix + message); };

        // Added without the prefix, since there is no id to show; further lines for such a study
        // begin with "<no id>".
        if (study.id.isEmpty())
            lines.add ("a study has no id");

        if (study.title.isEmpty())
            add (": no title");

        if (study.bars < 1 || study.bars > 64)
            add (": bars out of range");

        // The early return keeps the rules for playable studies, such as the BPM range, from
        // reporting fields that a pending record must leave empty.
        if (study.status == Study::pendingVerification)
        {
            if (! study.chords.empty())  add (": pending_verification but carries chord data");
            if (study.bpm > 0)           add (": pending_verification but carries a BPM");
            if (study.key.isNotEmpty())  add (": pending_verification but carries a key");
            return lines;
        }

        if (study.bpm < 40 || study.bpm > 220)
            add (": BPM " + juce::String (study.bpm) + " out of range");

        theory::Key key;

        if (! theory::parseKey (study.key, key))
            add (": key " + quoted (study.key) + " is unparseable");

        if (study.chords.empty())
            add (": playable but has no chords");

        if (study.status == Study::verified)
        {
            if (study.sourceReference.isEmpty())  add (": verified but no sourceReference");
            if (study.reviewedBy.isEmpty())       add (": verified but no reviewedBy");
        }

        if (study.status == Study::analysed)
        {
            if (study.sourceReference.isEmpty())  add (": analysed but does not say what was measured");
            if (study.reviewedBy.isNotEmpty())    add (": analysed but claims a human reviewer");
        }

        const double numerator = study.timeSignatureNumerator > 0 ? (double) study.timeSignatureNumerator : 4.0;
        const double denominator = study.timeSignatureDenominator > 0 ? (double) study.timeSignatureDenominator : 4.0;
        // Fewer than 2 bars count as one, so the expected span stays positive for a zero or
        // negative bar count. 6/8 over 8 bars gives 6 * 4 / 8 * 8 = 24 beats; an unset metre
        // counts as 4/4 and gives 32.
        const double barCount = study.bars < 2 ? 1.0 : (double) study.bars;
        const double expected = numerator * 4.0 / denominator * barCount;

        double covered = 0.0;

        // The comparisons are written so that a non-finite number fails its check.
        for (const auto& chord : study.chords)
        {
            const auto chordPrefix = ": chord " + quoted (chord.symbol);

            if (! theory::parseChord (chord.symbol).valid)
                add (chordPrefix + " does not parse");

            if (! (chord.lengthBeats > 0.0))
                add (chordPrefix + " has no length");

            if (! (chord.startBeats >= -0.000000001))
                add (chordPrefix + " starts before bar 1");

            if (! (chord.startBeats + chord.lengthBeats <= expected + 0.000001))
                add (chordPrefix + " runs past bar " + juce::String (study.bars));

            if (chord.velocity < 1 || chord.velocity > 127)
                add (chordPrefix + " velocity out of MIDI range");

            if (! (chord.gateBeats >= 0.0))
                add (chordPrefix + " has a negative gate");

            covered += chord.lengthBeats;
        }

        // Seven 4-beat chords in eight bars of 4/4 report 28.00 of 32.00 beats.
        if (! (std::abs (covered - expected) <= 0.000001))
            add (": chords cover " + juce::String (covered, 2) + " of " + juce::String (expected, 2) + " beats");

        return lines;
    }
}
