/*
 * Builds whole studies from plain values. One builder makes an empty reference record. The other
 * two make playable studies, and the supplied one runs the original one first and then overwrites
 * its provenance. Chords are laid end to end, so a chord's start is the sum of the lengths before
 * it. The style labels come from getArtistLabels, which is defined beside the built-in table.
 */
#include "model/dna/builtin/BuiltInStudies.h"

#include <cmath>

namespace dvk::dna
{
    namespace
    {
        // Needed for literals with bytes above 0x7F, because the plain const char* constructor of
        // juce::String expects ASCII.
        juce::String fromUtf8 (const char* text)
        {
            return juce::String (juce::CharPointer_UTF8 (text));
        }
    }

    juce::String getSuppliedProgressionParagraph()
    {
        return "Chord progression supplied by the producer. ZOLVA did not transcribe or measure it: the key is "
               "analysed from the chords as given, and the tempo is a suggested playback tempo, not the tempo of "
               "any recording. The title is the producer's name for the progression.";
    }

    Study makeReferenceStudy (const juce::String& id,
                              const juce::String& title,
                              const juce::String& artist,
                              const juce::String& genre,
                              const juce::String& category)
    {
        // Tempo, key and chords keep their empty defaults, as validateStudy demands of a pending
        // record.
        Study study;
        study.id = id;
        study.title = title;
        study.artist = artist;
        study.genre = genre;
        study.category = category;
        study.bars = 8;
        study.status = Study::pendingVerification;
        study.harmonicShape = Study::unknown;
        study.subtitle = "Awaiting a reviewed transcription";
        study.tags.add ("reference");
        return study;
    }

    Study makeOriginalStudy (const juce::String& id,
                             const juce::String& titleStem,
                             const juce::String& subtitle,
                             const juce::String& category,
                             const juce::String& genre,
                             const juce::String& mood,
                             const juce::String& complexity,
                             int bpm,
                             const juce::String& key,
                             int harmonicShape,
                             const std::vector<ChordStep>& steps,
                             const juce::StringArray& lessons,
                             const juce::StringArray& tags)
    {
        Study study;
        study.id = id;
        study.title = titleStem + " Type";
        study.subtitle = subtitle;
        study.category = category;

        study.artist = "ZOLVA Original Study";
        // An exact match credits the study to its style label. A category such as "Trap &
        // Cinematic" is no label and keeps the default set above.
        for (const auto& label : getArtistLabels())
        {
            if (label == category)   // whole text, letter case counting
            {
                study.artist = category;
                break;
            }
        }

        study.genre = genre;
        study.mood = mood;
        study.complexity = complexity;
        study.bpm = bpm;
        study.key = key;
        study.timeSignatureNumerator = 4;
        study.timeSignatureDenominator = 4;
        study.bars = 8;
        study.status = Study::original;
        // The enum's underlying type is int, so any int can be held; getHarmonicShapeName reports
        // values outside 1 to 4 as "unknown".
        study.harmonicShape = static_cast<Study::HarmonicShape> (harmonicShape);
        study.sourceReference = "Written for ZOLVA - an original exercise, not a transcription";
        study.reviewedBy = "ZOLVA";

        // Running start in beats: lengths 8, 4, 4 give starts 0, 8, 12.
        double position = 0.0;
        study.chords.reserve (steps.size());
        for (const auto& step : steps)
        {
            ChordEvent chord;
            chord.startBeats = position;
            chord.lengthBeats = step.lengthBeats;
            chord.symbol = step.symbol;
            chord.inversion = 0;
            chord.gateBeats = step.gateBeats;
            // A step at beat 6 leaves a remainder of 2 and gets 84; one at beat 8 leaves 0 and
            // gets 102. The tolerance allows for a tiny excess in the running sum.
            if (step.velocity > 0)
                chord.velocity = step.velocity;
            else
                chord.velocity = std::fmod (position, 4.0) < 0.000001 ? 102 : 84;
            study.chords.push_back (chord);
            position += step.lengthBeats;
        }

        study.educationalNotes.addArray (lessons);
        study.tags.addArray (tags);
        return study;
    }

    Study makeSuppliedStudy (const juce::String& id,
                             const juce::String& titleStem,
                             const juce::String& subtitle,
                             const juce::String& category,
                             const juce::String& genre,
                             const juce::String& mood,
                             const juce::String& complexity,
                             int bpm,
                             const juce::String& key,
                             int harmonicShape,
                             const std::vector<ChordStep>& steps,
                             const juce::StringArray& lessons,
                             const juce::StringArray& tags)
    {
        // Has to run first, because it fills sourceReference and reviewedBy with the texts for
        // original exercises that the next lines replace. The status stays Study::original.
        auto study = makeOriginalStudy (id, titleStem, subtitle, category, genre, mood, complexity, bpm, key,
                                        harmonicShape, steps, lessons, tags);
        study.sourceReference = getSuppliedProgressionParagraph();
        study.reviewedBy = "Supplied by the producer";
        // \xc2\xb7 is the middle dot in UTF-8; the space after it ends the hex escape.
        study.subtitle += fromUtf8 (" \xc2\xb7 supplied progression");
        return study;
    }
}
