#pragma once

#include <juce_core/juce_core.h>

namespace dvk::backend
{
    /** A job id made safe to stand as one segment of a URL path: every byte outside the
        unreserved characters (A-Z a-z 0-9 - . _ ~) is percent-encoded, so an id can
        neither add a path, a query nor a fragment. Empty (refused) for an empty id, for
        "." and "..", and for an id longer than 256 characters. */
    juce::String makeJobPathSegment (const juce::String& jobId);
}
