#pragma once

#include <juce_core/juce_core.h>

namespace dvk
{
    /** Passes reads through to another stream and keeps count of what they really delivered:
        the bytes read so far, and (while `watching`) whether a read came up short. Audio readers
        fill missing data with silence, so this is how a caller tells the end of the data apart
        from a quiet passage. */
    class WatchedInputStream final : public juce::InputStream
    {
    public:
        explicit WatchedInputStream (std::unique_ptr<juce::InputStream> source) : input (std::move (source)) {}

        juce::int64 getTotalLength() override            { return input->getTotalLength(); }
        bool isExhausted() override                      { return input->isExhausted(); }
        juce::int64 getPosition() override               { return input->getPosition(); }
        bool setPosition (juce::int64 position) override { return input->setPosition (position); }

        int read (void* destination, int maxBytes) override
        {
            const int got = input->read (destination, maxBytes);
            if (got > 0)
                delivered += got;
            if (watching && got < maxBytes)
                cameUpShort = true;
            return got;
        }

        juce::int64 delivered = 0;   // bytes handed out so far
        bool watching = false;       // set while a short read means the data ran out
        bool cameUpShort = false;

    private:
        std::unique_ptr<juce::InputStream> input;
    };
}
