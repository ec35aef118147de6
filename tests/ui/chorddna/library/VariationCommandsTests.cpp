// The "Make it yours" commands: the move menu, moves that never stack, going back, and
// saving named variations.
#include "ui/chorddna/library/VariationCommands.h"
#include "CommandTestSupport.h"

#include "model/dna/moves/VariationMoves.h"

#include <gtest/gtest.h>

using namespace dvk;
using dvk::test::DnaProcessorFixture;
using dvk::test::makeDnaStudy;

namespace
{
    // Returns the chord symbols in playing order, so two studies can be compared by progression
    // alone, whatever their ids and titles are.
    juce::StringArray symbolsOf (const dna::Study& s)
    {
        juce::StringArray out;
        for (const auto& c : s.chords)
            out.add (c.symbol);
        return out;
    }
}

TEST (VariationMenu, ListsTheTenMovesThenBackAndSave)
{
    // Both states are run because just one entry, the way back to the original, depends on whether
    // a variation is showing.
    for (bool showing : { false, true })
    {
        const auto entries = dvk::test::listMenu (dna::variations::buildMenu (showing, nullptr));
        // Fourteen is one header, ten moves, one separator and two commands. The assert stops the
        // test before the indexing below could run past the end.
        ASSERT_EQ (entries.size(), 14u);
        EXPECT_TRUE (entries[0].header);
        EXPECT_EQ (entries[0].text, "Make it yours");

        const juce::StringArray moves { "Darker", "More Soulful", "More Gospel", "More Jazzy", "More Emotional",
                                        "Simpler", "More Complex", "Add Passing Chords", "Change Voicing", "Change Rhythm" };
        for (int i = 0; i < 10; ++i)
        {
            // The header takes index 0, so move i sits at entry i + 1 and carries the same number
            // as its id: "Darker" is entry 1 with id 1, "Change Rhythm" is entry 10 with id 10.
            EXPECT_EQ (entries[(size_t) i + 1].id, i + 1);
            EXPECT_EQ (entries[(size_t) i + 1].text, moves[i]);
            EXPECT_TRUE (entries[(size_t) i + 1].enabled);
        }

        EXPECT_TRUE (entries[11].separator);
        // The two commands have ids of 100 and up, well clear of the move ids 1 to 10.
        EXPECT_EQ (entries[12].id, 100);
        EXPECT_EQ (entries[12].text, "Back to the original study");
        EXPECT_EQ (entries[12].enabled, showing);
        EXPECT_EQ (entries[13].id, 101);
        EXPECT_EQ (entries[13].text, "Save this as my variation");
        EXPECT_TRUE (entries[13].enabled);
    }
}

TEST (VariationMoves, StartFromTheOriginalEveryTime)
{
    DnaProcessorFixture f ({ makeDnaStudy ("own_one", "Own One") });
    auto& p = f.p;
    p.selectStudy ("own_one");
    // This is a copy taken before any move, because each move replaces the processor's current
    // study.
    const auto original = p.currentStudy;

    EXPECT_EQ (dna::variations::applyMove (p, dna::darker),
               "Darker: " + dna::getMoveExplanation (dna::darker));
    EXPECT_TRUE (p.isVariation);

    // This move is applied while the Darker variation is still showing, which is the case where
    // moves could stack.
    EXPECT_EQ (dna::variations::applyMove (p, dna::simpler),
               "Simpler: " + dna::getMoveExplanation (dna::simpler));
    // The expected chords come from the untouched copy, so a Simpler built on top of Darker would
    // fail here. The title likewise names one move, not "Own One - Darker - Simpler".
    EXPECT_EQ (symbolsOf (p.currentStudy), symbolsOf (dna::applyMove (original, dna::simpler)));
    EXPECT_EQ (p.currentStudy.title, "Own One - Simpler");

    EXPECT_EQ (dna::variations::showOriginal (p), "Showing the original study");
    EXPECT_FALSE (p.isVariation);
    EXPECT_EQ (symbolsOf (p.currentStudy), symbolsOf (original));

    // Going back with nothing to go back to changes nothing and still says so.
    EXPECT_EQ (dna::variations::showOriginal (p), "Showing the original study");
    EXPECT_EQ (p.currentStudy.id, "own_one");
}

TEST (VariationSave, StoresUnderTheTypedOrTheCurrentTitle)
{
    DnaProcessorFixture f ({ makeDnaStudy ("own_one", "Own One") });
    auto& p = f.p;
    p.selectStudy ("own_one");
    p.applyVariation (dna::moreJazzy);

    // The flag starts as the opposite of the expected result, so the call itself has to set it.
    bool saved = false;
    // A name of nothing but spaces counts as empty and falls back to the title of the current
    // study.
    EXPECT_EQ (dna::variations::saveNamed (p, "   ", saved), "Saved \"Own One - More Jazzy\" to your library");
    EXPECT_TRUE (saved);
    // Spaces around a typed name are trimmed before it is stored and before it is quoted in the
    // message.
    EXPECT_EQ (dna::variations::saveNamed (p, "  Late Shift ", saved), "Saved \"Late Shift\" to your library");

    // Two saves from a study that is not a user variation make two entries.
    ASSERT_EQ (p.catalogue.variations.size(), 2u);
    EXPECT_NE (p.catalogue.variations[0].id, p.catalogue.variations[1].id);
    EXPECT_EQ (p.catalogue.variations[1].title, "Late Shift");
    EXPECT_EQ (p.currentStudy.title, "Own One - More Jazzy");   // what plays is unchanged
}

TEST (VariationSave, FailsWithNothingPlayable)
{
    auto unplayable = makeDnaStudy ("ref_gap", "Reference", 0, "", dna::Study::pendingVerification);
    // With no chords left there is nothing to play, and saving must refuse the study even though a
    // name is given.
    unplayable.chords.clear();
    DnaProcessorFixture f ({ unplayable });
    f.p.selectStudy ("ref_gap");

    // This starts as true, so a failed save has to clear it rather than leave it alone.
    bool saved = true;
    EXPECT_EQ (dna::variations::saveNamed (f.p, "Mine", saved), "Could not save that variation");
    EXPECT_FALSE (saved);
    EXPECT_TRUE (f.p.catalogue.variations.empty());
}

TEST (VariationSave, TheDialogOffersTheTitleAndTwoButtons)
{
    auto dialog = dna::variations::createSaveDialog ("Own One", nullptr);
    EXPECT_EQ (dialog->getName(), "Save variation");
    ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
    EXPECT_EQ (dna::variations::getDialogName (*dialog), "Own One");
    EXPECT_EQ (dialog->getNumButtons(), 2);

    // A window without a "name" editor must give an empty string, so the lookup has to cope with a
    // missing editor.
    juce::AlertWindow bare ("x", "y", juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (dna::variations::getDialogName (bare), "");
}
