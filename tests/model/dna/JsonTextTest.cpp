/*
 * Checks the guarded JSON parser that study files pass through, first on ordinary and broken text,
 * then on nesting depth, and last with random text that is handed on to the study reader. A
 * refused text must fail and leave the output void, so no earlier value can be mistaken for a
 * result.
 */
#include "model/dna/JsonText.h"
#include "model/dna/Study.h"
#include "model/dna/Validation.h"

#include <gtest/gtest.h>

using dvk::dna::maxJsonNesting;
using dvk::dna::parseJsonText;
using dvk::dna::Study;

TEST (JsonText, ParsesOrdinaryTextLikeTheFramework)
{
    juce::var v;
    ASSERT_TRUE (parseJsonText ("[{\"id\": \"a\"}, {\"id\": \"b\", \"tags\": [\"x\"]}]", v).wasOk());
    ASSERT_TRUE (v.isArray());
    EXPECT_EQ (v[1]["tags"][0].toString(), "x");

    EXPECT_TRUE (parseJsonText ("{}", v).wasOk());
    EXPECT_TRUE (v.isObject());

    // Like the framework, empty text is no error but gives no value.
    v = 1;
    EXPECT_TRUE (parseJsonText ("  ", v).wasOk());
    EXPECT_TRUE (v.isVoid());

    for (const char* bad : { "5", "\"text\"", "{", "[1,", "{\"id\": }", "nul" })
    {
        // The old value is set again for each text, so a void result proves that the failed parse
        // cleared it. Bare numbers and strings are refused as well: the top level must be an
        // object or an array.
        v = 1;
        EXPECT_TRUE (parseJsonText (bad, v).failed()) << bad;
        EXPECT_TRUE (v.isVoid()) << bad;
    }
}

TEST (JsonText, RefusesDeepNestingBeforeParsing)
{
    const auto nested = [] (int depth, const char* open, const char* close)
    {
        return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
    };

    juce::var v;
    EXPECT_TRUE (parseJsonText (nested (maxJsonNesting, "[", "]"), v).wasOk());
    // One level beyond the limit fails. Far deeper text must be refused by the same check, since a
    // recursive parser would run out of stack on it.
    EXPECT_TRUE (parseJsonText (nested (maxJsonNesting + 1, "[", "]"), v).failed());
    EXPECT_TRUE (v.isVoid());
    EXPECT_TRUE (parseJsonText (nested (1000000, "[", "]"), v).failed());
    EXPECT_TRUE (parseJsonText (juce::String::repeatedString ("{\"a\":", 500000), v).failed());   // unterminated too

    // Brackets inside strings (with escaped quotes) do not count.
    const auto inString = "[\"" + juce::String::repeatedString ("[{", 1000) + "\\\"'\", '" + juce::String::repeatedString ("[", 1000) + "']";
    // The array holds a double-quoted string with an escaped quote and an apostrophe, then a
    // single-quoted one. Losing track of either quote would count their thousands of brackets as
    // nesting.
    ASSERT_TRUE (parseJsonText (inString, v).wasOk());
    EXPECT_EQ (v.size(), 2);
}

TEST (JsonText, RandomDocumentsNeverBreakTheStudyReader)
{
    // Fragments of study files, thrown together: the reader either refuses or yields a study
    // that validation can check.
    static const char* const fragments[] =
    {
        "{", "}", "[", "]", ",", ":", "\"id\"", "\"x\"", "\"chords\"", "\"symbol\"", "\"C/E\"", "\"startBeats\"",
        "\"lengthBeats\"", "\"velocity\"", "\"bars\"", "\"bpm\"", "\"timeSignature\"", "\"6/8\"", "\"status\"",
        "\"verified\"", "\"tags\"", "null", "true", "false", "0", "-1", "1e999", "-1e999", "99999999999999999999",
        "2147483648", "-2147483649", "0.5", "\"\\u00e9\"", "\"\\\"\"", " ", "\"key\"", "\"A minor\"",
    };

    // The fixed seed makes each run try the same texts, so a failure can be repeated.
    juce::Random random (77);

    for (int i = 0; i < 20000; ++i)
    {
        juce::String text ("{\"id\": \"r\", ");
        const int count = random.nextInt (40);

        for (int k = 0; k < count; ++k)
            text << fragments[random.nextInt ((int) std::size (fragments))];

        juce::var v;

        if (parseJsonText (text, v).failed())
            continue;

        Study s;

        if (Study::fromVar (v, s))
        {
            (void) dvk::dna::validateStudy (s);
            (void) juce::JSON::toString (s.toVar());
            // Whatever number stood in the text, a study that was read has at least one bar.
            EXPECT_GE (s.bars, 1);
        }
    }
}
