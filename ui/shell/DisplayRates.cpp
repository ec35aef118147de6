/*
 * Rewrites the refresh rates that JUCE holds for its displays, since windows time their frames by
 * them. setDisplaysIdle flips a shared flag and puts saved rates back, then leaves the slowing and
 * saving to assumeUsualRefreshRates, which also has to be repeated from the poll because JUCE may
 * read the displays afresh. Saved rates are matched to displays by index.
 */
#include "ui/shell/DisplayRates.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace dvk
{
    namespace
    {
        juce::Array<juce::Displays::Display>& desktopDisplays()
        {
            // JUCE hands its displays out as const, so the cast is what lets the rates be changed
            // in place.
            return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays;
        }

        bool displaysIdle = false;

        // What each display reported before the rates were slowed, given back afterwards.
        std::vector<std::optional<double>>& ratesBeforeIdle()
        {
            static std::vector<std::optional<double>> rates;
            return rates;
        }

        bool isIdleRate (const std::optional<double>& rate)
        {
            // A slowed display is recognised by its value alone.
            return rate.has_value() && juce::approximatelyEqual (*rate, idleRefreshRateHz);
        }
    }

bool assumeUsualRefreshRates()
{
    auto& displays = desktopDisplays();
    bool changed = false;

    for (int i = 0; i < displays.size(); ++i)
    {
        auto& display = displays.getReference (i);

        if (displaysIdle)
        {
            // The framework may have read the displays again since they were slowed.
            if (! isIdleRate (display.verticalFrequencyHz))
            {
                auto& before = ratesBeforeIdle();
                if ((size_t) i >= before.size())
                    before.resize ((size_t) i + 1);
                before[(size_t) i] = display.verticalFrequencyHz;
                display.verticalFrequencyHz = idleRefreshRateHz;
                changed = true;
            }
        }
        else if (juce::roundToInt (display.verticalFrequencyHz.value_or (0.0)) <= 0)
        {
            display.verticalFrequencyHz = usualRefreshRateHz;
            changed = true;
        }
    }

    return changed;
}

void setDisplaysIdle (bool idle)
{
    if (idle == displaysIdle)
        return;

    auto& displays = desktopDisplays();
    auto& before = ratesBeforeIdle();

    if (! idle)
    {
        for (int i = 0; i < displays.size(); ++i)
        {
            auto& rate = displays.getReference (i).verticalFrequencyHz;
            // A display whose rate is no longer the idle one was read again, so its fresh value
            // stays. One with no saved rate becomes empty and gets the usual rate below.
            if (isIdleRate (rate))
                rate = (size_t) i < before.size() ? before[(size_t) i] : std::nullopt;
        }
    }

    // The flag has to change before the call below, which chooses between slowing and filling in
    // by it.
    before.clear();
    displaysIdle = idle;
    assumeUsualRefreshRates();
}

bool areDisplaysIdle()
{
    return displaysIdle;
}
}
