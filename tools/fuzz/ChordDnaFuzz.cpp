// libFuzzer target for the chord-symbol and key parsers and the Chord DNA study reader.
// Build with clang: -fsanitize=fuzzer,address,undefined, linked against zolva_model.
// The first byte chooses what the rest of the input is fed to.

#include "model/dna/Explanation.h"
#include "model/dna/JsonText.h"
#include "model/dna/Study.h"
#include "model/dna/Validation.h"
#include "model/theory/Chords.h"
#include "model/theory/Keys.h"
#include "model/theory/Notes.h"
#include "model/theory/Voicing.h"

#include <cstddef>
#include <cstdint>

namespace
{
    void fuzzSymbols (const juce::String& text, std::uint8_t selector)
    {
        const auto chord = dvk::theory::parseChord (text);

        dvk::theory::Key key;
        const bool hasKey = dvk::theory::parseKey (text, key);
        (void) dvk::theory::parseNoteName (text);

        if (chord.valid)
        {
            const std::vector<int> previous { 60, 64, 67 };
            const int centre = (int) selector - 64;
            (void) dvk::theory::voiceChord (chord, centre, (int) (selector % 9) - 2, (float) (selector % 5) * 0.3f,
                                            selector % 2 == 0 ? &previous : nullptr);
            (void) dvk::theory::getChordDisplayName (dvk::theory::transposeChord (chord, (int) selector - 128), true);
            (void) dvk::dna::explainChord (chord, hasKey ? key : dvk::theory::Key {}, (int) selector - 128);
        }

        (void) dvk::theory::spellInterval (text, (int) selector, (int) selector - 100);
    }

    void fuzzStudyJson (const juce::String& text)
    {
        juce::var value;

        if (dvk::dna::parseJsonText (text, value).failed())
            return;

        auto read = [] (const juce::var& v)
        {
            dvk::dna::Study study;

            if (dvk::dna::Study::fromVar (v, study))
            {
                (void) dvk::dna::validateStudy (study);
                (void) dvk::dna::isPlayable (study);
                (void) study.getChordIndexAt (1.0);

                dvk::dna::Study again;
                (void) dvk::dna::Study::fromVar (study.toVar(), again);
            }
        };

        if (auto* items = value.getArray())
            for (const auto& item : *items)
                read (item);
        else
            read (value);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto selector = data[0];
    // Decoded as file text is: UTF-8, or UTF-16 with a byte-order mark.
    const auto text = juce::String::createStringFromData (data + 1, (int) (size - 1));

    if (selector & 1)
    {
        fuzzStudyJson (text);
    }
    else
    {
        // Symbols reach the parsers as decoded text (from JSON strings or the editor), never
        // as raw bytes: rebuild the text from its code points, as far as the first NUL.
        juce::String symbol;

        for (auto p = text.getCharPointer();;)
        {
            const auto c = p.getAndAdvance();

            if (c == 0)
                break;

            symbol += juce::String::charToString (c);
        }

        fuzzSymbols (symbol, selector);
    }

    return 0;
}
