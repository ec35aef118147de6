/*
 * Checks the undo history of the specification, a list of saved states with the oldest first.
 * Recording skips a state equal to the newest entry, and undo first records the current state,
 * then drops the newest entry and restores the one before it. The last test covers data outside
 * the saved form, which undo must leave alone.
 */
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"

using dvk::test::TempHome;

namespace
{
    int historyBpm (const DravikAudioProcessor& p, size_t index)
    {
        return (int) p.specHistory[index].getProperty ("bpm");
    }
}

TEST (SpecHistory, EquivalentStatesAreRecordedOnce)
{
    TempHome home;
    DravikAudioProcessor p;

    p.pushSpecHistory();
    p.pushSpecHistory();
    ASSERT_EQ (p.specHistory.size(), 1u);

    // builtInDrumCounts is not part of the saved form, so it is no change either.
    p.spec.builtInDrumCounts[0] = 64;
    p.pushSpecHistory();
    EXPECT_EQ (p.specHistory.size(), 1u);

    p.spec.lyrics = "one line";
    p.pushSpecHistory();
    EXPECT_EQ (p.specHistory.size(), 2u);

    // Going back to an older state is a change again.
    p.spec.lyrics = {};
    p.pushSpecHistory();
    // Only the newest entry is compared. This state equals the first entry but not the second, so
    // it is added as a third.
    EXPECT_EQ (p.specHistory.size(), 3u);
}

TEST (SpecHistory, KeepsTheNewestSixtyEntries)
{
    TempHome home;
    DravikAudioProcessor p;

    // Records 61 states, 100 to 160, one more than the limit. The oldest goes, leaving 101 at
    // index 0 and 160 at index 59.
    for (int bpm = 100; bpm < 161; ++bpm)
    {
        p.spec.bpm = bpm;
        p.pushSpecHistory();
    }

    ASSERT_EQ (p.specHistory.size(), 60u);
    EXPECT_EQ (historyBpm (p, 0), 101);
    EXPECT_EQ (historyBpm (p, 59), 160);
}

TEST (SpecHistory, UndoNeedsTwoRecordedStates)
{
    TempHome home;
    DravikAudioProcessor p;

    // Nothing recorded: undo records the current state and still has nowhere to go.
    p.spec.bpm = 111;
    EXPECT_FALSE (p.undo());
    EXPECT_EQ (p.spec.bpm, 111);
    ASSERT_EQ (p.specHistory.size(), 1u);

    // The current state equals the single entry, so nothing is added and a repeated undo can't
    // make the history grow.
    EXPECT_FALSE (p.undo());
    EXPECT_EQ (p.spec.bpm, 111);
    EXPECT_EQ (p.specHistory.size(), 1u);
}

TEST (SpecHistory, UndoStepsBackAndRebuildsTheAnalysis)
{
    TempHome home;
    DravikAudioProcessor p;

    p.spec.bpm = 90;
    p.pushSpecHistory();
    p.spec.bpm = 170;
    p.spec.scale = 4;
    p.pushSpecHistory();
    p.rebuildProducerAnalysis();

    // The history holds 90 and 170; dropping 170 leaves 90, which is restored and stays recorded.
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.spec.bpm, 90);
    EXPECT_EQ (p.spec.scale, 1);
    ASSERT_EQ (p.specHistory.size(), 1u);
    EXPECT_EQ (historyBpm (p, 0), 90);
    EXPECT_EQ (p.getProducerAnalysis(), dvk::makeProducerAnalysis (p.spec));
    EXPECT_EQ (p.getProducerAnalysis().bpm, 90);
}

TEST (SpecHistory, UndoRecordsAnUnsavedEditBeforeSteppingBack)
{
    TempHome home;
    DravikAudioProcessor p;

    p.spec.bpm = 80;
    p.pushSpecHistory();

    // Edited but never recorded: the edit is kept in the history, then undone.
    p.spec.bpm = 81;
    p.spec.prompt = "late edit";
    // Undo first extends the history from 80 to 80, 81, then drops 81, so one entry remains.
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.spec.bpm, 80);
    EXPECT_TRUE (p.spec.prompt.isEmpty());
    EXPECT_EQ (p.specHistory.size(), 1u);
}

TEST (SpecHistory, UndoKeepsTheCountsTheBuildPageWrote)
{
    TempHome home;
    DravikAudioProcessor p;

    p.pushSpecHistory();
    p.spec.bpm = 99;
    p.pushSpecHistory();
    // Set after both states were recorded. The saved form lacks these counts, so restoring it must
    // carry them over, not reset them.
    p.spec.builtInDrumCounts = { 64, 40, 30, 20, 10, 5, 5, 5, 5 };

    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.spec.bpm, 145);
    EXPECT_EQ (p.spec.builtInDrumCounts[0], 64);
}
