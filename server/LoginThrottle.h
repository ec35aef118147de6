#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <string>

namespace dvk::server
{
    /** Slows down password guessing: after a few failed sign-ins of one account, or from
        one peer address, each further failure doubles the wait before the next attempt
        of that account or address is looked at (from one second up to a quarter of an
        hour). An attempt counts as a failure from its start, so that attempts running at
        the same time cannot slip past the count; a success takes it back and clears the
        account's count. An address's count fades once it has kept still long enough.
        Thread-safe. */
    class LoginThrottle
    {
    public:
        static constexpr int freeFailures = 5;
        static constexpr juce::int64 firstWaitMs = 1000;
        static constexpr juce::int64 longestWaitMs = 15 * 60 * 1000;

        /** 0 when the account may be tried from this address now (the attempt is counted
            as failed until recordSuccess), else the milliseconds to wait (nothing counted). */
        juce::int64 beginAttempt (const juce::String& accountKey, const std::string& peer, juce::int64 nowMs);

        /** The attempt succeeded: the account's failures are forgotten. */
        void recordSuccess (const juce::String& accountKey, const std::string& peer);

        /** The text of the refusal of an attempt that came too soon. */
        static juce::String getWaitText (juce::int64 waitMs);

    private:
        struct Record
        {
            int failures = 0;
            juce::int64 lastFailure = 0;
            juce::int64 allowedFrom = 0;
        };

        void fail (std::map<std::string, Record>& records, const std::string& key, juce::int64 nowMs);
        void forgetOld (juce::int64 nowMs);

        std::mutex lock;
        std::map<std::string, Record> accounts, peers;
        juce::int64 lastCleanup = 0;
    };
}
