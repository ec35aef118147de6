/*
 * Keeps effect ids within range for a stem's switches and amounts, and puts a stem back to its
 * defaults. An id is tested before it indexes a table, so a bad one reads as off or 0 and a write
 * to it leaves the tables alone. Each value is its own atomic, so another thread can see a reset
 * half done.
 */
#include "processor/StemState.h"

namespace dvk
{
namespace fx
{
    bool hasAmount (int id) noexcept
    {
        return id >= 0 && id < numEffects && id != reverse && id != eq;
    }

    float getDefaultAmount (int id) noexcept
    {
        switch (id)
        {
            case reverb: case delay: case vinyl: case tempoDelay: return 0.4f;
            case reverse: case eq: return 0.0f;
            // Covers the remaining effects and bad ids alike: chorus gives 0.5, while -1 or 15
            // fails hasAmount and gives 0.
            default: return hasAmount (id) ? 0.5f : 0.0f;
        }
    }
}

StemState::StemState()
{
    for (auto& e : effects)
        e.store (false);
    setDefaultAmounts();
}

void StemState::setDefaultAmounts() noexcept
{
    for (int id = 0; id < fx::numEffects; ++id)
        amounts[(size_t) id].store (fx::getDefaultAmount (id));
}

bool StemState::isEffectOn (int id) const noexcept
{
    return id >= 0 && id < fx::numEffects && effects[(size_t) id].load();
}

std::atomic<bool>& StemState::effectFlag (int id) noexcept
{
    if (id >= 0 && id < fx::numEffects)
        return effects[(size_t) id];

    // An id outside the table writes into a flag nobody reads.
    invalidFlag.store (false);
    return invalidFlag;
}

float StemState::getEffectAmount (int id) const noexcept
{
    return fx::hasAmount (id) ? amounts[(size_t) id].load() : 0.0f;
}

void StemState::setEffectAmount (int id, float amount) noexcept
{
    if (fx::hasAmount (id))
        amounts[(size_t) id].store (amount);
}

bool StemState::anyEffectOn() const noexcept
{
    for (auto& e : effects)
        if (e.load())
            return true;
    return false;
}

void StemState::reset()
{
    gain.store (1.0f);
    pan.store (0.0f);
    mute.store (false);
    solo.store (false);
    locked.store (false);
    meter.store (0.0f);
    hasContent.store (false);
    halftime.store (false);
    pitch.store (0);

    for (auto& e : effects)
        e.store (false);
    setDefaultAmounts();

    // The constructor leaves the bands alone, so they hold EqBand's 1000 Hz until something such
    // as this loop spreads them.
    for (size_t b = 0; b < eqBands.size(); ++b)
    {
        eqBands[b].frequency.store (defaultEqFrequencies[b]);
        eqBands[b].gainDb.store (0.0f);
    }
}
}
