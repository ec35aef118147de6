#pragma once

#include "server/compose/Instruments.h"
#include "server/compose/SongRequest.h"

namespace dvk::server::compose
{
    /** The sound of an instrument family's sound name (its words: "Rhodes", "Sub", "Pizzicato"
        ...), made darker or brighter by the request's brightness. */
    Patch choosePatch (int family, const juce::String& sound, const SongRequest& request);
}
