#include "processor/DravikAudioProcessor.h"

namespace
{
    constexpr int maxSpecHistory = 60;
}

void DravikAudioProcessor::pushSpecHistory()
{
    auto snapshot = spec.toValueTree();
    if (! specHistory.empty() && specHistory.back().isEquivalentTo (snapshot))
        return;

    specHistory.push_back (std::move (snapshot));
    while ((int) specHistory.size() > maxSpecHistory)
        specHistory.erase (specHistory.begin());
}
