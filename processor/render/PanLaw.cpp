#include "processor/render/PanLaw.h"

#include <algorithm>
#include <cmath>

namespace dvk
{
    void equalPowerPan (float pan, float& leftGain, float& rightGain) noexcept
    {
        if (! std::isfinite (pan))
            pan = 0.0f;

        pan = std::clamp (pan, -1.0f, 1.0f);

        // Single-precision pi and the rounded constant are part of the law: the offline
        // mix uses the same numbers, so exports and playback agree.
        const float angle = (pan + 1.0f) * 0.25f * 3.1415927f;
        leftGain  = std::cos (angle) * 1.4142f;
        rightGain = std::sin (angle) * 1.4142f;
    }
}
