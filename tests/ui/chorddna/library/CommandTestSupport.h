/*
 * Gives the command tests a known catalogue on a real processor and a readable form of a popup
 * menu. A test builds studies, hands them to the fixture, which swaps them into the catalogue
 * before preparing the processor, and then runs commands on that processor. Menus are flattened
 * into plain rows, headers and separators included, so a row's index counts those too.
 */
#pragma once

#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace dvk::test
{
    /** A valid original study in C major, 4 bars of 4/4 with one chord per bar. */
    inline dna::Study makeDnaStudy (const juce::String& id, const juce::String& title, int bpm = 90,
                                    const juce::String& key = "C major",
                                    dna::Study::Status status = dna::Study::original)
    {
        dna::Study s;
        s.id = id;
        s.title = title;
        s.key = key;
        s.bpm = bpm;
        s.timeSignatureNumerator = 4;
        s.timeSignatureDenominator = 4;
        s.bars = 4;
        s.status = status;
        s.harmonicShape = dna::Study::progression;

        if (status == dna::Study::analysed)
            s.sourceReference = "measured from the recording";

        const char* symbols[] = { "C", "Am", "F", "G" };
        /* The chords start at beats 0, 4, 8 and 12 and end at 16, exactly the 4 bars of 4 beats
           set above. */
        for (int i = 0; i < 4; ++i)
        {
            dna::ChordEvent e;
            e.symbol = symbols[i];
            e.startBeats = 4.0 * i;
            e.lengthBeats = 4.0;
            s.chords.push_back (e);
        }
        return s;
    }

    /** A processor, in a temporary home, whose catalogue holds the given studies only. */
    struct DnaProcessorFixture
    {
        explicit DnaProcessorFixture (std::vector<dna::Study> studies)
        {
            p.catalogue.studies = std::move (studies);
            p.prepareToPlay (48000.0, 512);
        }

        juce::File chordFolder() const { return getChordDnaFolder(); }

        /* Must stay declared before the processor: it is then built first and destroyed last, so
           the processor lives wholly within the temporary home. */
        TempHome home;
        DravikAudioProcessor p;
    };

    struct MenuEntry
    {
        int id;
        juce::String text;
        bool enabled, header, separator;
    };

    inline std::vector<MenuEntry> listMenu (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            entries.push_back ({ item.itemID, item.text, item.isEnabled, item.isSectionHeader, item.isSeparator });
            EXPECT_FALSE (item.isTicked) << item.text;
        }
        return entries;
    }
}
