/*
 * Builds studies with known contents for the catalogue tests and reads a file back as text.
 * makeOriginal supplies the full playable record, and makeReviewed starts from it and overrides
 * the status and credits, so a change to the original's chords or metre reaches both.
 * makeFullTable joins three originals with a block of references, which carry no chords.
 */
#include "TestLibrary.h"

#include "model/dna/builtin/BuiltInStudies.h"

namespace dvk::test
{
    dna::Study makeReference (const juce::String& id, const juce::String& category)
    {
        dna::Study s;
        s.id = id;
        s.title = "Title of " + id;
        s.artist = "Artist of " + id;
        s.genre = "Hip-Hop";
        s.category = category;
        s.subtitle = "Awaiting a reviewed transcription";
        s.tags.add ("reference");
        return s;
    }

    dna::Study makeOriginal (const juce::String& id, const juce::String& key, int bpm)
    {
        dna::Study s;
        s.id = id;
        s.title = "Study " + id;
        s.artist = "Style Type";
        s.category = "Style Type";
        s.genre = "Soul";
        s.mood = "Tender";
        s.complexity = "Simple";
        s.subtitle = "four chords, two bars each";
        s.bpm = bpm;
        s.key = key;
        s.timeSignatureNumerator = 4;
        s.timeSignatureDenominator = 4;
        s.status = dna::Study::original;
        s.harmonicShape = dna::Study::progression;
        s.sourceReference = "Written for the tests";
        s.reviewedBy = "Tests";

        const char* symbols[] = { "Fmaj7", "Gadd9", "Am7", "Cmaj7" };

        // Starts step by eight beats, the length of each chord: 0, 8, 16 and 24, ending at beat
        // 32. In 4/4 that is eight bars, and bars itself is left at Study's default.
        for (int i = 0; i < 4; ++i)
            s.chords.push_back ({ i * 8.0, 8.0, symbols[i], 102, 0, 0.0 });

        s.educationalNotes.add ("Four chords, two bars each.");
        s.tags.addArray ({ "style type", "style study", "supplied", "modal" });
        return s;
    }

    dna::Study makeReviewed (const juce::String& id)
    {
        auto s = makeOriginal (id, "C minor", 84);
        s.status = dna::Study::verified;
        s.artist = "Reviewer's idea of the artist";
        s.category = "Reviewer's category";
        s.sourceReference = "Transcribed from the record";
        s.reviewedBy = "A. Reviewer";
        s.confidence = 0.5f;
        return s;
    }

    std::vector<dna::Study> makeFullTable()
    {
        std::vector<dna::Study> table { makeOriginal ("ab_first"), makeOriginal ("ab_second", "Eb major", 120),
                                        makeOriginal ("cd_third", "F# minor", 70) };
        // Only the third original gets another mood and artist; the first two share both.
        table[2].mood = "Hypnotic";
        table[2].artist = "Other Type";

        const auto categories = dna::getCategoryNames();

        // The category index is part of the id, so ref_c0_0 and ref_c1_0 stay distinct although
        // the inner count restarts.
        for (int c = 0; c < categories.size(); ++c)
            for (int i = 0; i < 20; ++i)
                table.push_back (makeReference ("ref_c" + juce::String (c) + "_" + juce::String (i), categories[c]));

        return table;
    }

    juce::String readBytes (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        // The size is passed because the block has no terminating zero. A file that cannot be
        // opened leaves the block empty and gives an empty string.
        return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
    }
}
