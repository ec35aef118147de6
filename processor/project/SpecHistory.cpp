/*
 * Records the specification as a list of snapshots, newest last; undo drops the newest and
 * restores the one before it.
 */
#include "processor/DravikAudioProcessor.h"
#include "platform/MessageThreadCheck.h"

namespace
{
    constexpr int maxSpecHistory = 60;
}

void DravikAudioProcessor::pushSpecHistory()
{
    DVK_ASSERT_MESSAGE_THREAD;

    auto snapshot = spec.toValueTree();
    // An unchanged specification adds no entry, so repeated calls create no empty undo steps.
    if (! specHistory.empty() && specHistory.back().isEquivalentTo (snapshot))
        return;

    specHistory.push_back (std::move (snapshot));
    while ((int) specHistory.size() > maxSpecHistory)
        specHistory.erase (specHistory.begin());
}

bool DravikAudioProcessor::undo()
{
    DVK_ASSERT_MESSAGE_THREAD;

    // Edits made since the last record must not be lost by stepping back.
    pushSpecHistory();

    // A lone entry is the current state, with nothing earlier to restore.
    if (specHistory.size() < 2)
        return false;

    specHistory.pop_back();
    editSpec()->fromValueTree (specHistory.back());
    rebuildProducerAnalysis();
    return true;
}
