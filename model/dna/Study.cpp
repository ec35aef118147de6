/*
 * Converts a study to and from a juce::var tree and answers small questions about it: whether it
 * can be played, which chord sounds at a beat, how its tempo and meter read as text. Saving and
 * loading share the property names in studyKeys, and the status and shape names written by the
 * name functions are the ones the readers compare against. Loading is lenient: a value that is not
 * an object or has no id fails, while other gaps are filled with fallbacks.
 */
#include "model/dna/Study.h"
#include "model/dna/StudyKeys.h"
#include "platform/StateRead.h"

#include <cmath>

namespace dvk::dna
{
    namespace keys = studyKeys;

    namespace
    {
        bool isMissing (const juce::var& v)
        {
            // A JSON null parses to a void var, and an absent property also comes back void, so
            // both count as missing.
            return v.isVoid() || v.isUndefined();
        }

        // A missing number reads as the value-when-missing; a number that is there but
        // damaged (not finite, or not a number at all) reads as 0. Text holding an integer
        // reads by its leading digits, numbers beyond the 32-bit range saturate.
        int readInt (const juce::var& v, int missing)
        {
            return isMissing (v) ? missing : state::readInt (v, 0);
        }

        double readDouble (const juce::var& v, double missing)
        {
            return isMissing (v) ? missing : state::readDouble (v, 0.0);
        }

        void readTextList (const juce::var& v, juce::StringArray& list)
        {
            // Only appends, and leaves the list as it is when the value is not an array.
            if (const auto* items = v.getArray())
                for (const auto& item : *items)
                    list.add (state::readText (item));   // empty texts included
        }

        juce::var textOrNull (const juce::String& text)
        {
            // A void var is written as null in JSON, which keeps an unset text apart from a real
            // one.
            return text.isEmpty() ? juce::var() : juce::var (text);
        }

        juce::var toArray (const juce::StringArray& texts)
        {
            juce::Array<juce::var> items;

            for (const auto& t : texts)
                items.add (t);

            return items;
        }

        juce::var chordToVar (const ChordEvent& chord)
        {
            auto* obj = new juce::DynamicObject();
            // The var takes shared ownership of the new object at once, so it is released with the
            // last var that refers to it.
            juce::var result (obj);

            obj->setProperty (keys::symbol, chord.symbol);
            obj->setProperty (keys::startBeats, chord.startBeats);
            obj->setProperty (keys::lengthBeats, chord.lengthBeats);
            obj->setProperty (keys::velocity, chord.velocity);
            obj->setProperty (keys::inversion, chord.inversion);
            obj->setProperty (keys::gateBeats, chord.gateBeats);
            return result;
        }

        Study::Status readStatus (const juce::String& name)
        {
            // The match is exact, including case. An unknown or empty name ends up as pending,
            // which isPlayable refuses, so a study does not become playable through a misspelt
            // status.
            if (name == "analysed")  return Study::analysed;
            if (name == "verified")  return Study::verified;
            if (name == "original")  return Study::original;
            return Study::pendingVerification;
        }

        Study::HarmonicShape readShape (const juce::String& name)
        {
            // These names have to stay the same as those in getHarmonicShapeName, or a saved shape
            // loads as unknown.
            if (name == "progression")     return Study::progression;
            if (name == "vamp")            return Study::vamp;
            if (name == "single_chord")    return Study::singleChord;
            if (name == "riff_or_sample")  return Study::riffOrSample;
            return Study::unknown;
        }
    }

    juce::String getStatusName (int status)
    {
        // Takes a plain int, so a value outside the enum also gets the pending name.
        switch (status)
        {
            case Study::analysed:  return "analysed";
            case Study::verified:  return "verified";
            case Study::original:  return "original";
            default:               return "pending_verification";
        }
    }

    juce::String getHarmonicShapeName (int shape)
    {
        switch (shape)
        {
            case Study::progression:   return "progression";
            case Study::vamp:          return "vamp";
            case Study::singleChord:   return "single_chord";
            case Study::riffOrSample:  return "riff_or_sample";
            default:                   return "unknown";
        }
    }

    bool isPlayable (const Study& study)
    {
        return study.status != Study::pendingVerification
            && ! study.chords.empty()
            && study.bpm > 0
            && study.key.isNotEmpty();
    }

    bool isPlayableBefore (const Study& a, const Study& b)
    {
        // Two playable or two unplayable studies count as equal, which gives the strict ordering
        // std::sort needs. Keeping their previous order within each group takes a stable sort.
        return isPlayable (a) && ! isPlayable (b);
    }

    juce::String Study::getTimeSignatureText() const
    {
        if (timeSignatureNumerator > 0)
            return juce::String (timeSignatureNumerator) + "/" + juce::String (timeSignatureDenominator);

        return "--";
    }

    juce::String Study::getTempoText() const
    {
        return bpm > 0 ? juce::String (bpm) + " BPM" : juce::String ("BPM --");
    }

    int Study::getChordIndexAt (double beat) const
    {
        // Both ends of a chord's range move earlier by the tolerance, so adjoining chords hand
        // over without gap or overlap. With chords at 0..4 and 4..8, beat 3.9999995 already
        // belongs to the second, which absorbs rounding in the beat position.
        constexpr double tolerance = 0.000001;

        // The list need not be sorted. Where chords overlap the first in the list wins, and a beat
        // in a gap gives -1.
        for (size_t i = 0; i < chords.size(); ++i)
        {
            const auto& c = chords[i];

            if (c.startBeats - tolerance <= beat && beat < c.startBeats + c.lengthBeats - tolerance)
                return (int) i;
        }

        return -1;
    }

    juce::var Study::toVar() const
    {
        auto* obj = new juce::DynamicObject();
        juce::var result (obj);

        obj->setProperty (keys::id, id);
        obj->setProperty (keys::title, title);
        obj->setProperty (keys::artist, artist);
        obj->setProperty (keys::genre, genre);
        obj->setProperty (keys::category, category);
        obj->setProperty (keys::mood, textOrNull (mood));
        obj->setProperty (keys::complexity, textOrNull (complexity));
        obj->setProperty (keys::subtitle, textOrNull (subtitle));
        // An unset tempo goes out as null rather than 0, and fromVar turns that null back into 0.
        obj->setProperty (keys::bpm, bpm > 0 ? juce::var (bpm) : juce::var());
        obj->setProperty (keys::key, textOrNull (key));
        // Tested here because getTimeSignatureText gives "--" for an unset meter, a display text
        // that does not belong in saved data.
        obj->setProperty (keys::timeSignature, timeSignatureNumerator > 0 ? juce::var (getTimeSignatureText()) : juce::var());
        obj->setProperty (keys::bars, bars);
        obj->setProperty (keys::status, getStatusName (status));
        obj->setProperty (keys::harmonicShape, getHarmonicShapeName (harmonicShape));
        obj->setProperty (keys::sourceReference, textOrNull (sourceReference));
        obj->setProperty (keys::reviewedBy, textOrNull (reviewedBy));
        obj->setProperty (keys::confidence, confidence > 0.0f ? juce::var ((double) confidence) : juce::var());

        juce::Array<juce::var> chordArray;

        for (const auto& c : chords)
            chordArray.add (chordToVar (c));

        obj->setProperty (keys::chords, chordArray);
        obj->setProperty (keys::educationalNotes, toArray (educationalNotes));
        obj->setProperty (keys::tags, toArray (tags));
        return result;
    }

    bool Study::fromVar (const juce::var& value, Study& target)
    {
        const auto* obj = value.getDynamicObject();

        if (obj == nullptr)
            return false;

        // From here on the target's old content is gone, so a missing id returns false with a
        // default study in it. A value that is not an object returns earlier and leaves the target
        // untouched.
        target = Study();

        auto get = [obj] (const juce::Identifier& key) { return obj->getProperty (key); };

        const auto readId = state::readText (get (keys::id));

        if (readId.isEmpty())
            return false;

        target.id = readId;
        target.title = state::readText (get (keys::title));
        target.artist = state::readText (get (keys::artist));
        target.genre = state::readText (get (keys::genre));
        target.category = state::readText (get (keys::category));
        target.mood = state::readText (get (keys::mood));
        target.complexity = state::readText (get (keys::complexity));
        target.subtitle = state::readText (get (keys::subtitle));
        target.key = state::readText (get (keys::key));
        target.sourceReference = state::readText (get (keys::sourceReference));
        target.reviewedBy = state::readText (get (keys::reviewedBy));

        target.bpm = readInt (get (keys::bpm), 0);
        // A missing count becomes 8, while 0, a negative or a damaged number becomes 1, so a
        // loaded study has at least one bar.
        target.bars = juce::jmax (1, readInt (get (keys::bars), 8));
        target.status = readStatus (state::readText (get (keys::status)));
        target.harmonicShape = readShape (state::readText (get (keys::harmonicShape)));
        target.confidence = (float) readDouble (get (keys::confidence), 0.0);

        if (! std::isfinite (target.confidence))   // a double beyond the float range
            target.confidence = 0.0f;

        const auto timeSignature = state::readText (get (keys::timeSignature));

        // "6/8" splits into 6 and 8. Text without a slash leaves the meter at the defaults of a
        // new Study.
        if (timeSignature.containsChar ('/'))
        {
            target.timeSignatureNumerator = state::parseLeadingInt (timeSignature.upToFirstOccurrenceOf ("/", false, false));
            target.timeSignatureDenominator = state::parseLeadingInt (timeSignature.fromFirstOccurrenceOf ("/", false, false));
        }

        // The var returned by get is a temporary, but the array it points to is shared with the
        // object's own property, so the pointer stays valid for the whole loop.
        if (const auto* chordArray = get (keys::chords).getArray())
        {
            for (const auto& element : *chordArray)
            {
                const auto* c = element.getDynamicObject();

                if (c == nullptr)
                    continue;

                ChordEvent chord;
                chord.symbol = state::readText (c->getProperty (keys::symbol));

                // Entries that are not objects or have no symbol are skipped one by one, so a
                // chord's index here can differ from its place in the source array.
                if (chord.symbol.isEmpty())
                    continue;

                chord.startBeats = readDouble (c->getProperty (keys::startBeats), 0.0);
                // Only a missing length becomes 4 beats; a damaged one reads as 0, and
                // getChordIndexAt then never finds that chord, since its range is empty.
                chord.lengthBeats = readDouble (c->getProperty (keys::lengthBeats), 4.0);
                chord.velocity = readInt (c->getProperty (keys::velocity), 96);
                chord.inversion = readInt (c->getProperty (keys::inversion), 0);
                chord.gateBeats = readDouble (c->getProperty (keys::gateBeats), 0.0);
                target.chords.push_back (std::move (chord));
            }
        }

        // Because readTextList appends, these calls rely on the target having been reset above;
        // otherwise loading twice into one study would double its notes and tags.
        readTextList (get (keys::educationalNotes), target.educationalNotes);
        readTextList (get (keys::tags), target.tags);

        return true;
    }
}
