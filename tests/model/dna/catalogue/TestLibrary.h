#pragma once

#include "model/dna/catalogue/Catalogue.h"

namespace dvk::test
{
    /** A catalogue whose built-in studies are a small table made by the test. */
    class TestCatalogue : public dna::Catalogue
    {
    public:
        TestCatalogue() = default;
        explicit TestCatalogue (std::vector<dna::Study> table) : builtIns (std::move (table)) {}

        void buildBuiltInStudies() override   { studies = builtIns; }

        std::vector<dna::Study> builtIns;
    };

    /** A reference record awaiting its transcription. */
    dna::Study makeReference (const juce::String& id, const juce::String& category);

    /** A valid, playable original study: 4/4, 8 bars, four chords of 8 beats. */
    dna::Study makeOriginal (const juce::String& id, const juce::String& key = "A minor", int bpm = 90);

    /** A reviewed transcription of a reference record, ready to import. */
    dna::Study makeReviewed (const juce::String& id);

    /** A table of the catalogue's shape: three supplied progressions, then 100 reference
        records, 20 in each category. */
    std::vector<dna::Study> makeFullTable();

    /** The exact bytes of a file, as text. */
    juce::String readBytes (const juce::File& file);
}
