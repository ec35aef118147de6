/*
 * Turns one parsed chord and a key into the short texts of a ChordExplanation. Root, tonic and
 * bass are reduced to pitch classes first, and the root's distance above the tonic then picks the
 * numeral, role and degree name from fixed tables. The chord's intervals are spelled one by one
 * and tested against the scale, and that test decides whether the relation reads as diatonic, as a
 * root outside the key or as a scale root with outside notes. Nothing is kept between calls.
 */
#include "model/dna/Explanation.h"
#include "model/theory/Notes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace dvk::dna
{
    namespace
    {
        // The index is the number of semitones above the tonic, which the caller has already
        // wrapped to 0..11. The minor table counts from the natural minor scale, so 3 semitones is
        // III in minor but bIII in major.
        const char* getNumeral (int degree, bool minor)
        {
            static const char* const major[12] = { "I", "bII", "II", "bIII", "III", "IV", "#IV", "V", "bVI", "VI", "bVII", "VII" };
            static const char* const minorKey[12] = { "I", "bII", "II", "III", "#III", "IV", "#IV", "V", "VI", "#VI", "VII", "#VII" };
            return minor ? minorKey[degree] : major[degree];
        }

        const char* getRole (int degree, bool minor)
        {
            static const char* const major[12] =
            {
                "tonic", "chromatic colour", "subdominant (supertonic)", "chromatic colour",
                "tonic (mediant)", "subdominant", "chromatic colour", "dominant",
                "chromatic colour", "tonic (relative minor)", "chromatic colour", "dominant (leading tone)"
            };

            static const char* const minorKey[12] =
            {
                "tonic", "chromatic colour", "subdominant (supertonic)", "tonic (relative major)",
                "chromatic colour", "subdominant", "chromatic colour", "dominant",
                "tonic colour / subdominant", "chromatic colour", "dominant (modal)", "chromatic colour"
            };

            return minor ? minorKey[degree] : major[degree];
        }

        const char* getDegreeName (int degree)
        {
            static const char* const names[12] = { "first", "flat second", "second", "third", "third", "fourth",
                                                    "sharp fourth", "fifth", "sixth", "sixth", "seventh", "seventh" };
            return names[degree];
        }

        bool isDominantSuffix (const juce::String& suffix)
        {
            // The whole suffix has to match, so "maj7" and "m7" do not count as dominant although
            // they end in 7.
            for (const auto* s : { "7", "9", "13", "7b9", "7#9", "7sus4", "9sus4", "7#11" })
                if (suffix == s)
                    return true;

            return false;
        }

        juce::String getSuffixAfterNumeral (const juce::String& suffix)
        {
            // "maj" has to be tested before "m", since it starts with the same letter and "maj7"
            // would otherwise shrink to "aj7". The "m" can go because explainChord shows minor by
            // lower case: "m7" on II gives "ii7".
            if (suffix.startsWith ("maj"))
                return suffix == "maj" ? juce::String() : suffix;

            if (suffix.startsWith ("m"))
                return suffix.substring (1);   // "m" alone adds nothing

            return suffix;
        }

        juce::String getOrdinal (int count)
        {
            // Widened before the sign is dropped, because the smallest int has no positive
            // counterpart in an int.
            const auto magnitude = std::llabs ((long long) count);
            const char* ending = "th";

            // 11, 12 and 13 keep "th" whatever their last digit, and so do 111 or 212, so the last
            // two digits are tested before the last one.
            if (magnitude % 100 < 11 || magnitude % 100 > 13)
            {
                switch (magnitude % 10)
                {
                    case 1: ending = "st"; break;
                    case 2: ending = "nd"; break;
                    case 3: ending = "rd"; break;
                    default: break;
                }
            }

            return juce::String (count) + ending;
        }

        juce::String getPosition (const theory::ParsedChord& chord, int root, int inversion)
        {
            // A slash bass that differs from the root takes precedence over the inversion count. A
            // negative bass, or one equal to the root, falls through to the inversion.
            if (chord.bass >= 0 && theory::wrapPitchClass (chord.bass) != root)
            {
                const int bass = theory::wrapPitchClass (chord.bass);
                juce::String word;

                // For C/E the bass is 4 and the root 0, so the distance 4 reads as "3rd". For C/F
                // the distance 5 has no word here and the bass note's own name is used.
                switch (theory::wrapPitchClass (bass - root))
                {
                    case 3: case 4:    word = "3rd"; break;
                    case 7:            word = "5th"; break;
                    case 10: case 11:  word = "7th"; break;
                    case 1: case 2:    word = "9th"; break;
                    default:           word = theory::getPitchClassName (bass, false); break;
                }

                return word + " in the bass (slash chord)";
            }

            if (inversion == 0)
                return "root position";

            return getOrdinal (inversion) + " inversion";
        }
    }

    ChordExplanation explainChord (const theory::ParsedChord& chord, const theory::Key& key, int inversion)
    {
        ChordExplanation result;

        if (! chord.valid)
            return result;

        const bool minor = key.minor;
        const int tonic = theory::wrapPitchClass (key.tonic);
        const int root = theory::wrapPitchClass (chord.root);
        const auto scale = theory::getScalePitchClasses (key);
        // The notes are spelled from the root as the symbol writes it, the rest by interval.
        const auto rootName = theory::getRootSpelling (chord, theory::prefersFlats (key));
        // With tonic A (9) and root D (2) the difference is -7, which wraps to 5, the index of IV.
        const int degree = theory::wrapPitchClass (root - tonic);
        const auto keyName = theory::getKeyName (key);

        auto inScale = [&scale] (int pc) { return std::find (scale.begin(), scale.end(), theory::wrapPitchClass (pc)) != scale.end(); };

        // Numeral.
        juce::String numeral (getNumeral (degree, minor));
        const auto& suffix = chord.suffix;
        const bool minorLike = suffix.startsWith ("m") && ! suffix.startsWith ("maj");
        const bool diminishedLike = suffix.startsWith ("dim") || suffix == "m7b5";

        // Lower case marks the minor third of these chords: "VI" becomes "vi" and "#IV" becomes
        // "#iv".
        if (minorLike || diminishedLike)
            numeral = numeral.toLowerCase();   // the accidental "b" or "#" is unaffected

        result.numeral = numeral + getSuffixAfterNumeral (suffix);

        // Quality.
        const auto* row = theory::findChordQuality (suffix);
        result.quality = row != nullptr ? row->description : juce::String ("chord");

        // Outside notes and spelled notes.
        juce::StringArray outside, spelled;

        // The spelling gets the interval as the chord holds it, while the scale test needs only
        // its pitch class. The spelled list keeps repeats in chord order; the outside list drops
        // them, so the relation names a note once.
        for (auto interval : chord.intervals)
        {
            const auto name = theory::spellInterval (rootName, root, interval);
            spelled.add (name);

            if (! inScale (root + theory::wrapPitchClass (interval)))
                outside.addIfNotAlreadyThere (name);
        }

        // Rests on chord.intervals alone; chord.bass does not enter into it.
        result.diatonic = outside.isEmpty();

        // Role.
        result.role = getRole (degree, minor);

        // Relation.
        if (result.diatonic)
        {
            result.relation = "diatonic to " + keyName;
        }
        else if (! inScale (root))
        {
            // Five semitones up is the same pitch class as a fifth down, where a dominant
            // resolves. In C major, F#7 has root 6 and target 11 (B), a scale note, so it is a
            // secondary dominant. Bb7 has root 10 and target 3 (Eb), outside the scale, and goes
            // on to the borrowed case.
            const int target = theory::wrapPitchClass (root + 5);

            if (isDominantSuffix (suffix) && inScale (target))
                result.relation = "secondary dominant, pulling to " + theory::getPitchClassName (target, minor);
            else if (degree == 3 || degree == 8 || degree == 10)
                result.relation = juce::String ("borrowed from the parallel ") + (minor ? "major" : "minor");
            else
                result.relation = "chromatic against " + keyName;
        }
        else
        {
            // The root is in the scale but another note is not, so the outside list cannot be
            // empty here. D7 in C major takes this branch, with F# as the outside note.
            result.relation = juce::String ("built on the ") + getDegreeName (degree) + " degree of " + keyName
                            + ", with " + outside.joinIntoString (" and ") + " from outside it";

            if (minor && degree == 7)
                result.relation << " - the raised third that turns v into V";
        }

        result.position = getPosition (chord, root, inversion);
        // The separator is given as UTF-8 bytes and wrapped accordingly, because the plain char
        // constructor of juce::String expects ASCII.
        result.notes = spelled.joinIntoString (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
        return result;
    }
}
