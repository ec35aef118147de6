/*
 * Counts sign-in attempts by account and by peer address and turns the counts into waits.
 * beginAttempt charges an admitted attempt to both as a failure; recordSuccess must follow a good
 * one, while a failed one needs no further call. One mutex guards both maps and the cleanup time;
 * fail and forgetOld do not take it themselves and rely on beginAttempt holding it.
 */
#include "server/LoginThrottle.h"

#include <algorithm>

namespace dvk::server
{
namespace
{
    /** An address's failures are forgotten after this much quiet, an account's too
        (a success forgets them at once). */
    constexpr juce::int64 forgetAfterMs = 60 * 60 * 1000;

    /** Records are swept at most this often. */
    constexpr juce::int64 cleanupIntervalMs = 60 * 1000;
}

juce::int64 LoginThrottle::beginAttempt (const juce::String& accountKey, const std::string& peer, juce::int64 nowMs)
{
    const std::lock_guard<std::mutex> guard (lock);
    forgetOld (nowMs);

    const auto account = accountKey.toStdString();
    juce::int64 wait = 0;
    if (auto a = accounts.find (account); a != accounts.end())
        wait = std::max (wait, a->second.allowedFrom - nowMs);
    if (auto p = peers.find (peer); p != peers.end())
        wait = std::max (wait, p->second.allowedFrom - nowMs);

    // The longer of the two waits decides. A refused attempt is not charged, so retrying early
    // does not lengthen the wait.
    if (wait <= 0)
    {
        fail (accounts, account, nowMs);
        fail (peers, peer, nowMs);
    }
    return std::max<juce::int64> (0, wait);
}

void LoginThrottle::fail (std::map<std::string, Record>& records, const std::string& key, juce::int64 nowMs)
{
    auto& record = records[key];
    record.failures = std::min (record.failures + 1, 64);
    record.lastFailure = nowMs;

    const int over = record.failures - freeFailures;
    if (over > 0)
    {
        // The sixth failure gives over = 1 and 1000 << 0, one second; the tenth gives 16 seconds;
        // the sixteenth would give 1024 seconds and is cut to 900. From 20 on the shift is
        // skipped, so it cannot overflow.
        const auto wait = over >= 20 ? longestWaitMs : std::min (longestWaitMs, firstWaitMs << (over - 1));
        record.allowedFrom = nowMs + wait;
    }
}

void LoginThrottle::recordSuccess (const juce::String& accountKey, const std::string& peer)
{
    const std::lock_guard<std::mutex> guard (lock);
    accounts.erase (accountKey.toStdString());
    // The address gets back only the one failure this attempt was charged, so signing in to one
    // account does not wipe out its failures on others. Going from 6 to 5 also lifts its wait.
    if (auto p = peers.find (peer); p != peers.end() && p->second.failures > 0)
        if (--p->second.failures <= freeFailures)
            p->second.allowedFrom = 0;
}

void LoginThrottle::forgetOld (juce::int64 nowMs)
{
    if (nowMs - lastCleanup < cleanupIntervalMs)
        return;
    lastCleanup = nowMs;

    for (auto* records : { &accounts, &peers })
        for (auto it = records->begin(); it != records->end();)
        {
            // A record goes only when its wait is over and it has been quiet for more than an
            // hour.
            if (it->second.allowedFrom <= nowMs && nowMs - it->second.lastFailure > forgetAfterMs)
                it = records->erase (it);
            else
                ++it;
        }
}

juce::String LoginThrottle::getWaitText (juce::int64 waitMs)
{
    // Rounds up, so that nobody is told to return too early: 1001 ms gives 2 seconds.
    const auto seconds = std::max<juce::int64> (1, (waitMs + 999) / 1000);
    return "Too many failed sign-ins. Please wait " + juce::String (seconds)
         + (seconds == 1 ? " second" : " seconds") + " and try again.";
}
}
