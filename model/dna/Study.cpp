#include "model/dna/Study.h"

#include <cmath>
#include <limits>

namespace dvk::dna
{
    namespace
    {
        bool isMissing (const juce::var& v)
        {
            return v.isVoid() || v.isUndefined();
        }

        // The framework would turn an object into a text made from its address (so the same
        // file would read as a different study each time) and an array into "[Array]":
        // neither is a text, so both read as the empty text.
        juce::String readText (const juce::var& v)
        {
            if (isMissing (v) || v.isObject() || v.isArray())
                return {};

            return v.toString();
        }

        int saturateToInt (double value)
        {
            if (! std::isfinite (value))
                return 0;

            if (value >= (double) std::numeric_limits<int>::max())
                return std::numeric_limits<int>::max();

            if (value <= (double) std::numeric_limits<int>::min())
                return std::numeric_limits<int>::min();

            return (int) value;   // fractions cut off
        }

        int saturateToInt (juce::int64 value)
        {
            return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                       (juce::int64) std::numeric_limits<int>::max(), value);
        }

        // The leading integer of a text: leading white space, then an optional sign, then
        // digits up to the first non-digit; no digits gives 0. Saturates instead of wrapping.
        int readLeadingInt (const juce::String& text, bool allowPlusSign)
        {
            auto p = text.getCharPointer().findEndOfWhitespace();
            bool negative = false;

            if (*p == '-')
            {
                negative = true;
                ++p;
            }
            else if (allowPlusSign && *p == '+')
            {
                ++p;
            }

            juce::int64 value = 0;

            for (;;)
            {
                const auto c = *p;

                if (c < '0' || c > '9')
                    break;

                value = juce::jmin (value * 10 + (juce::int64) (c - '0'), (juce::int64) 1 << 40);
                ++p;
            }

            return saturateToInt (negative ? -value : value);
        }

        // Number conversions as the framework makes them, except that numbers beyond the
        // 32-bit range saturate and non-finite numbers read as 0.
        int readInt (const juce::var& v, int missing)
        {
            if (isMissing (v))   return missing;
            if (v.isInt())       return (int) v;
            if (v.isInt64())     return saturateToInt ((juce::int64) v);
            if (v.isDouble())    return saturateToInt ((double) v);
            if (v.isBool())      return (bool) v ? 1 : 0;
            if (v.isString())    return readLeadingInt (v.toString(), false);
            return 0;
        }

        double readDouble (const juce::var& v, double missing)
        {
            if (isMissing (v))
                return missing;

            double value = 0.0;

            if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
                value = (double) v;
            else if (v.isString())
                value = v.toString().getDoubleValue();

            return std::isfinite (value) ? value : 0.0;
        }

        void readTextList (const juce::var& v, juce::StringArray& list)
        {
            if (const auto* items = v.getArray())
                for (const auto& item : *items)
                    list.add (readText (item));   // empty texts included
        }

        juce::var textOrNull (const juce::String& text)
        {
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
            juce::var result (obj);

            obj->setProperty ("symbol", chord.symbol);
            obj->setProperty ("startBeats", chord.startBeats);
            obj->setProperty ("lengthBeats", chord.lengthBeats);
            obj->setProperty ("velocity", chord.velocity);
            obj->setProperty ("inversion", chord.inversion);
            obj->setProperty ("gateBeats", chord.gateBeats);
            return result;
        }

        Study::Status readStatus (const juce::String& name)
        {
            if (name == "analysed")  return Study::analysed;
            if (name == "verified")  return Study::verified;
            if (name == "original")  return Study::original;
            return Study::pendingVerification;
        }

        Study::HarmonicShape readShape (const juce::String& name)
        {
            if (name == "progression")     return Study::progression;
            if (name == "vamp")            return Study::vamp;
            if (name == "single_chord")    return Study::singleChord;
            if (name == "riff_or_sample")  return Study::riffOrSample;
            return Study::unknown;
        }
    }

    juce::String getStatusName (int status)
    {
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
        constexpr double tolerance = 0.000001;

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

        obj->setProperty ("id", id);
        obj->setProperty ("title", title);
        obj->setProperty ("artist", artist);
        obj->setProperty ("genre", genre);
        obj->setProperty ("category", category);
        obj->setProperty ("mood", textOrNull (mood));
        obj->setProperty ("complexity", textOrNull (complexity));
        obj->setProperty ("subtitle", textOrNull (subtitle));
        obj->setProperty ("bpm", bpm > 0 ? juce::var (bpm) : juce::var());
        obj->setProperty ("key", textOrNull (key));
        obj->setProperty ("timeSignature", timeSignatureNumerator > 0 ? juce::var (getTimeSignatureText()) : juce::var());
        obj->setProperty ("bars", bars);
        obj->setProperty ("status", getStatusName (status));
        obj->setProperty ("harmonicShape", getHarmonicShapeName (harmonicShape));
        obj->setProperty ("sourceReference", textOrNull (sourceReference));
        obj->setProperty ("reviewedBy", textOrNull (reviewedBy));
        obj->setProperty ("confidence", confidence > 0.0f ? juce::var ((double) confidence) : juce::var());

        juce::Array<juce::var> chordArray;

        for (const auto& c : chords)
            chordArray.add (chordToVar (c));

        obj->setProperty ("chords", chordArray);
        obj->setProperty ("educationalNotes", toArray (educationalNotes));
        obj->setProperty ("tags", toArray (tags));
        return result;
    }

    bool Study::fromVar (const juce::var& value, Study& target)
    {
        const auto* obj = value.getDynamicObject();

        if (obj == nullptr)
            return false;

        target = Study();

        auto get = [obj] (const char* name) { return obj->getProperty (name); };

        const auto readId = readText (get ("id"));

        if (readId.isEmpty())
            return false;

        target.id = readId;
        target.title = readText (get ("title"));
        target.artist = readText (get ("artist"));
        target.genre = readText (get ("genre"));
        target.category = readText (get ("category"));
        target.mood = readText (get ("mood"));
        target.complexity = readText (get ("complexity"));
        target.subtitle = readText (get ("subtitle"));
        target.key = readText (get ("key"));
        target.sourceReference = readText (get ("sourceReference"));
        target.reviewedBy = readText (get ("reviewedBy"));

        target.bpm = readInt (get ("bpm"), 0);
        target.bars = juce::jmax (1, readInt (get ("bars"), 8));
        target.status = readStatus (readText (get ("status")));
        target.harmonicShape = readShape (readText (get ("harmonicShape")));
        target.confidence = (float) readDouble (get ("confidence"), 0.0);

        if (! std::isfinite (target.confidence))   // a double beyond the float range
            target.confidence = 0.0f;

        const auto timeSignature = readText (get ("timeSignature"));

        if (timeSignature.containsChar ('/'))
        {
            target.timeSignatureNumerator = readLeadingInt (timeSignature.upToFirstOccurrenceOf ("/", false, false), true);
            target.timeSignatureDenominator = readLeadingInt (timeSignature.fromFirstOccurrenceOf ("/", false, false), true);
        }

        if (const auto* chordArray = get ("chords").getArray())
        {
            for (const auto& element : *chordArray)
            {
                const auto* c = element.getDynamicObject();

                if (c == nullptr)
                    continue;

                ChordEvent chord;
                chord.symbol = readText (c->getProperty ("symbol"));

                if (chord.symbol.isEmpty())
                    continue;

                chord.startBeats = readDouble (c->getProperty ("startBeats"), 0.0);
                chord.lengthBeats = readDouble (c->getProperty ("lengthBeats"), 4.0);
                chord.velocity = readInt (c->getProperty ("velocity"), 96);
                chord.inversion = readInt (c->getProperty ("inversion"), 0);
                chord.gateBeats = readDouble (c->getProperty ("gateBeats"), 0.0);
                target.chords.push_back (std::move (chord));
            }
        }

        readTextList (get ("educationalNotes"), target.educationalNotes);
        readTextList (get ("tags"), target.tags);

        return true;
    }
}
