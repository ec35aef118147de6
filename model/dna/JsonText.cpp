/*
 * Parses JSON in two passes: a flat scan measures how deeply brackets nest, and only text within
 * the limit goes on to the recursive parser.
 */
#include "model/dna/JsonText.h"

namespace dvk::dna
{
    namespace
    {
        // The deepest nesting of '[' and '{' outside string literals (the framework's reader
        // accepts both double- and single-quoted strings, with backslash escapes).
        int measureNesting (const juce::String& text)
        {
            int depth = 0, deepest = 0;
            juce::juce_wchar quote = 0;
            bool escaped = false;

            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();

                // Brackets inside a string do not nest. The escape flag is tested first, so in
                // "a\"[" the inner quote does not end the string and the bracket stays uncounted.
                if (quote != 0)
                {
                    if (escaped)            escaped = false;
                    else if (c == '\\')     escaped = true;
                    else if (c == quote)    quote = 0;
                    continue;
                }

                switch (c)
                {
                    case '"': case '\'':   quote = c; break;
                    case '[': case '{':    deepest = juce::jmax (deepest, ++depth); break;
                    // Held at 0 so that stray closing brackets cannot offset later opening ones.
                    case ']': case '}':    depth = juce::jmax (0, depth - 1); break;
                    default: break;
                }

                if (deepest > maxJsonNesting)
                    break;
            }

            return deepest;
        }
    }

    juce::Result parseJsonText (const juce::String& text, juce::var& result)
    {
        // Cleared up front, so both failure paths leave it void.
        result = juce::var();

        if (measureNesting (text) > maxJsonNesting)
            return juce::Result::fail ("JSON nests deeper than " + juce::String (maxJsonNesting) + " levels");

        juce::var parsed;
        const auto outcome = juce::JSON::parse (text, parsed);

        if (outcome.wasOk())
            result = parsed;

        return outcome;
    }
}
