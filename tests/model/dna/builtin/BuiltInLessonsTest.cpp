/*
 * Holds the prose of the built-in lessons to what explainChord returns. Paragraphs are cut into
 * sentences and then words, splitNumeral picks out the words that read as Roman numerals, and
 * keysOf gathers the keys those numerals may be meant in. Matching runs both ways: a written
 * numeral has to name a chord, and a chord's degree has to be written somewhere. A separate test
 * follows "Compare X under Y" sentences to the studies they point at.
 */
#include "model/dna/builtin/BuiltInStudies.h"
#include "model/dna/Explanation.h"
#include "model/theory/Chords.h"
#include "model/theory/Keys.h"

#include <gtest/gtest.h>

#include <set>

using namespace dvk::dna;
using dvk::theory::Key;

// The lessons read every progression with Roman numerals. These tests hold them to the theory
// functions: every numeral a lesson writes must be the numeral that explainChord gives one of the
// study's chords (in the study's key, or in another key the same sentence names with "in"), and
// every chord's numeral must appear somewhere in its lessons.

namespace
{
    /** The suffix explainChord shows after a numeral, for every quality of the table. */
    const std::set<juce::String>& getShownSuffixes()
    {
        static const auto suffixes = []
        {
            std::set<juce::String> result { "" };
            for (const auto& quality : dvk::theory::getChordQualities())
            {
                const auto& s = quality.suffix;
                // "maj" has to be tested before "m", because "maj7" also starts with "m" and would
                // be cut to "aj7". Minor suffixes lose their "m" since lower case already shows
                // the quality: "m7" is stored as "7", and "m" alone adds nothing because the empty
                // suffix is already in the set.
                if (s.startsWith ("maj"))
                    result.insert (s == "maj" ? juce::String() : s);
                else if (s.startsWith ("m") && s.length() > 1)
                    result.insert (s.substring (1));
                else if (s != "m")
                    result.insert (s);
            }
            return result;
        }();
        return suffixes;
    }

    /** Splits a numeral such as "bVImaj7" into its degree ("bVI") and shown suffix ("maj7");
        false when the word is not a numeral. */
    bool splitNumeral (const juce::String& word, juce::String& degree)
    {
        static const juce::StringArray upper { "VII", "VI", "V", "IV", "III", "II", "I" };
        int start = (word.startsWithChar ('b') || word.startsWithChar ('#')) ? 1 : 0;
        const auto body = word.substring (start);

        // A form counts only if the rest of the word is a known suffix, which keeps ordinary words
        // out: "in" starts with "i", but "n" is no suffix. A lone capital "I" does pass and is
        // read as the tonic.
        for (const auto& roman : upper)
            for (const auto& form : { roman, roman.toLowerCase() })
                if (body.startsWith (form) && getShownSuffixes().count (body.substring (form.length())) > 0)
                {
                    // The accidental goes back in front, so "bVImaj7" gives "bVI". The output is
                    // written only on success; after a false return it still holds its old value.
                    degree = word.substring (0, start) + form;
                    return true;
                }
        return false;
    }

    // An empty result marks a word that is no numeral. It can't match a lesson word by accident,
    // because splitWords drops empty words.
    juce::String degreeOf (const juce::String& numeral)
    {
        juce::String degree;
        return splitNumeral (numeral, degree) ? degree : juce::String();
    }

    juce::StringArray splitSentences (const juce::String& paragraph)
    {
        juce::StringArray sentences;
        juce::String current;
        for (int i = 0; i < paragraph.length(); ++i)
        {
            const auto c = paragraph[i];
            current << juce::String::charToString (c);
            // A stop ends a sentence only before a space or at the end of the paragraph, so the
            // point in "4.5" doesn't split.
            const bool end = (c == '.' || c == '?' || c == '!') && (i + 1 == paragraph.length() || paragraph[i + 1] == ' ');
            if (end)
            {
                sentences.add (current.trim());
                current.clear();
            }
        }
        if (current.trim().isNotEmpty())
            sentences.add (current.trim());
        return sentences;
    }

    juce::StringArray splitWords (const juce::String& sentence)
    {
        juce::StringArray words;
        // Hyphens and slashes separate words too, so "IV-V-vi-I" gives four numerals. Dropping the
        // empty tokens left by ", " keeps neighbouring words adjacent, which keysOf relies on.
        words.addTokens (sentence, " ,.;:()-\"'?!/", "");
        words.removeEmptyStrings();
        return words;
    }

    /** The keys a sentence reads its numerals in: the study's key, and any key that follows
        the word "in" ("read as IV-V-vi-I in C major"). */
    std::vector<Key> keysOf (const juce::StringArray& words, const Key& studyKey)
    {
        // The study's own key has to stay at index 0: the numeral test treats that index as the
        // key whose degrees count towards coverage.
        std::vector<Key> keys { studyKey };
        for (int i = 0; i + 2 < words.size(); ++i)
        {
            if (words[i] != "in" || (words[i + 2] != "major" && words[i + 2] != "minor"))
                continue;
            Key key;
            // The length limit admits tonics such as "C" or "Bb" and skips phrases such as "in
            // natural minor" before they reach the parser.
            if (words[i + 1].length() <= 2 && dvk::theory::parseKey (words[i + 1] + " " + words[i + 2], key))
                keys.push_back (key);
        }
        return keys;
    }
}

TEST (BuiltInLessons, NumeralReader)
{
    juce::String degree;
    EXPECT_TRUE (splitNumeral ("bVImaj7", degree));
    EXPECT_EQ (degree, "bVI");
    EXPECT_TRUE (splitNumeral ("ii7", degree));
    EXPECT_EQ (degree, "ii");
    EXPECT_TRUE (splitNumeral ("Vaug7", degree));
    EXPECT_EQ (degree, "V");
    EXPECT_TRUE (splitNumeral ("#IV", degree));
    // These begin with numeral letters or an accidental but leave a rest that is no suffix, such
    // as "v" plus "amp".
    for (const auto* word : { "in", "is", "it", "into", "vamp", "voice", "INTO", "VIVID", "bar", "Bb", "iv9x" })
        EXPECT_FALSE (splitNumeral (word, degree)) << word;

    EXPECT_EQ (splitSentences ("One two. Three, four: five. Six?"), juce::StringArray ({ "One two.", "Three, four: five.", "Six?" }));
}

TEST (BuiltInLessons, NumeralsNameTheStudysChords)
{
    const auto studies = builtin::makeBuiltInStudies();
    for (const auto& study : studies)
    {
        if (study.status == Study::pendingVerification)
            continue;

        Key studyKey;
        ASSERT_TRUE (dvk::theory::parseKey (study.key, studyKey)) << study.id;

        std::vector<dvk::theory::ParsedChord> chords;
        // Parsed chords keep the order of study.chords, so one index serves both lists in the
        // final loop.
        for (const auto& chord : study.chords)
            chords.push_back (dvk::theory::parseChord (chord.symbol));

        std::set<juce::String> written;   // degrees written in the study's own key
        for (const auto& paragraph : study.educationalNotes)
        {
            const auto sentences = splitSentences (paragraph);
            EXPECT_GE (sentences.size(), 2) << study.id << ": " << paragraph;
            EXPECT_LE (sentences.size(), 4) << study.id << ": " << paragraph;

            for (const auto& sentence : sentences)
            {
                const auto words = splitWords (sentence);
                const auto keys = keysOf (words, studyKey);

                for (const auto& word : words)
                {
                    juce::String degree;
                    if (! splitNumeral (word, degree))
                        continue;

                    bool named = false;
                    for (size_t k = 0; k < keys.size() && ! named; ++k)
                        for (const auto& chord : chords)
                        {
                            const auto numeral = explainChord (chord, keys[k], 0).numeral;
                            // Either the full numeral or its bare degree is accepted: a chord
                            // shown as "VImaj7" may be written "VImaj7" or "VI", but not "VI7".
                            if (numeral == word || degreeOf (numeral) == word)
                            {
                                named = true;
                                // A numeral matched only in another key is valid but doesn't count
                                // as covering the chord in the study's key.
                                if (k == 0)
                                    written.insert (degreeOf (numeral));
                                break;
                            }
                        }
                    EXPECT_TRUE (named) << study.id << ": \"" << word << "\" names no chord of the study in: " << sentence;
                }
            }
        }

        // The reverse check works on degrees, so "vi" in a lesson covers a chord shown as "vi7".
        for (size_t i = 0; i < chords.size(); ++i)
        {
            const auto numeral = explainChord (chords[i], studyKey, 0).numeral;
            EXPECT_EQ (written.count (degreeOf (numeral)), 1u)
                << study.id << ": the lessons never read " << study.chords[i].symbol << " as " << numeral;
        }
    }
}

TEST (BuiltInLessons, ComparisonsNameStudiesThatExist)
{
    // "Compare Cold Minor under this label" or "Compare Light Tonic under Velma Oaks Type".
    const auto studies = builtin::makeBuiltInStudies();
    const auto labels = getArtistLabels();
    int comparisons = 0;

    for (const auto& study : studies)
        for (const auto& paragraph : study.educationalNotes)
        {
            // Each pass continues after the previous "Compare ", so several comparisons in one
            // paragraph are followed. The loop ends when the search returns an empty string.
            for (auto rest = paragraph.fromFirstOccurrenceOf ("Compare ", false, false); rest.isNotEmpty();
                 rest = rest.fromFirstOccurrenceOf ("Compare ", false, false))
            {
                const auto stem = rest.upToFirstOccurrenceOf (" under ", false, false);
                const auto after = rest.fromFirstOccurrenceOf (" under ", false, false);
                juce::String label = after.startsWith ("this label") ? study.category : juce::String();
                for (const auto& candidate : labels)
                    if (after.startsWith (candidate))
                        label = candidate;
                ASSERT_TRUE (label.isNotEmpty()) << study.id << ": " << paragraph;

                bool exists = false;
                // A study can't satisfy a comparison with itself, and the lesson's short name must
                // equal the title without its " Type" ending.
                for (const auto& other : studies)
                    exists = exists || (other.id != study.id && other.category == label && other.title == stem + " Type");
                EXPECT_TRUE (exists) << study.id << ": no study " << stem << " under " << label;
                ++comparisons;
            }
        }
    // Without this the test would pass with nothing checked if the lessons stopped using the
    // "Compare " wording.
    EXPECT_GT (comparisons, 0);
}
