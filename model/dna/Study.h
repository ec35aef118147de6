#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace dvk::dna
{
    /** One chord of a study. */
    struct ChordEvent
    {
        double startBeats = 0.0;    // start in beats (quarter notes) from the start of the study
        double lengthBeats = 4.0;   // length in beats
        juce::String symbol;        // chord symbol, read by dvk::theory::parseChord
        int velocity = 96;          // MIDI velocity; validation expects 1..127
        int inversion = 0;          // added to the player's own inversion setting
        double gateBeats = 0.0;     // sounding length; 0 sounds for the whole length
    };

    /** One record of the Chord DNA library: a reference waiting for a transcription, a
        supplied or original progression study, or a user's variation. A plain value type. */
    struct Study
    {
        enum Status : int
        {
            pendingVerification = 0,
            analysed = 1,
            verified = 2,
            original = 3
        };

        enum HarmonicShape : int
        {
            unknown = 0,
            progression = 1,
            vamp = 2,
            singleChord = 3,
            riffOrSample = 4
        };

        juce::String id;
        juce::String title;
        juce::String artist;
        juce::String genre;
        juce::String category;
        juce::String mood;
        juce::String complexity;
        juce::String subtitle;
        int bpm = 0;                          // 0 means unknown
        juce::String key;                     // as dvk::theory::parseKey reads it; empty means unknown
        int timeSignatureNumerator = 0;       // 0 means unset
        int timeSignatureDenominator = 0;     // 0 means unset
        int bars = 8;
        Status status = pendingVerification;  // may hold any integer read from elsewhere
        HarmonicShape harmonicShape = unknown;
        juce::String sourceReference;
        juce::String reviewedBy;
        float confidence = 0.0f;              // 0 means not stated
        std::vector<ChordEvent> chords;       // in the order the builders laid them out
        juce::StringArray educationalNotes;
        juce::StringArray tags;

        /** "4/4" when the numerator is above 0, else "--". */
        juce::String getTimeSignatureText() const;

        /** "92 BPM" when bpm is above 0, else "BPM --". */
        juce::String getTempoText() const;

        /** Index of the first chord sounding at the beat (with a tolerance of 0.000001 beats
            at both edges), or -1. */
        int getChordIndexAt (double beat) const;

        /** The study's JSON object. */
        juce::var toVar() const;

        /** Reads a JSON object into `target`. Returns false, leaving `target` untouched, when
            the value is not an object; returns false, leaving `target` reset to an empty
            study, when the object's "id" is empty or missing. Wrong member types never fail. */
        static bool fromVar (const juce::var& value, Study& target);
    };

    /** The JSON name of a status: 1 "analysed", 2 "verified", 3 "original", any other value
        "pending_verification". */
    juce::String getStatusName (int status);

    /** The JSON name of a harmonic shape: 1 "progression", 2 "vamp", 3 "single_chord",
        4 "riff_or_sample", any other value "unknown". */
    juce::String getHarmonicShapeName (int shape);

    /** Playable: status is not pending verification, at least one chord, bpm above 0 and a
        key text. */
    bool isPlayable (const Study& study);

    /** Ordering for the catalogue: a before b exactly when a is playable and b is not. */
    bool isPlayableBefore (const Study& a, const Study& b);
}
