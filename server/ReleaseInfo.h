#pragma once

#include <juce_core/juce_core.h>

namespace dvk::server
{
    /** release.json in the data folder: the latest released version the service offers. */
    juce::File getReleaseFile (const juce::File& dataFolder);

    /** The version reply: "version", "notes" and the download links "linux", "url" and
        "win" as release.json gives them (strings only); without the file, the service's own
        version with empty notes and no link. False when the file exists but is not a JSON
        object with a "version" text. */
    bool readReleaseInfo (const juce::File& dataFolder, juce::var& reply);
}
