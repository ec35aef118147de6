#pragma once

namespace dvk
{
    /** The stems' pan law: pan (limited to -1..1; a value that is not a finite number
        counts as centre) maps to an angle of (pan + 1) x pi / 4, and the gains are
        cos and sin of it times 1.4142, so centre gives about 0.99999 on each side and a
        hard pan 1.4142 on one side. */
    void equalPowerPan (float pan, float& leftGain, float& rightGain) noexcept;
}
