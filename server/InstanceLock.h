#pragma once

#include <juce_core/juce_core.h>

namespace dvk::server
{
    /** The claim of one running service on its data folder: an exclusive lock (flock) on
        a file in the folder, held until this object goes or the process ends. The file
        itself stays, so that no second process can lock a new file of the same name
        while the first still holds the old one. */
    class InstanceLock
    {
    public:
        InstanceLock() = default;
        ~InstanceLock();

        enum class Result { locked, inUse, failed };

        /** Takes the lock of the folder (which must exist); inUse when another process
            holds it. On failure error says why. */
        Result lock (const juce::File& folder, juce::String& error);

        bool isLocked() const noexcept   { return fd >= 0; }

        static juce::File getLockFile (const juce::File& folder);

    private:
        int fd = -1;

        JUCE_DECLARE_NON_COPYABLE (InstanceLock)
    };
}
