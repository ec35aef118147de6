#include "StarterPresets.h"

namespace dvk::gen
{
    // Characters, as the listing states them for the tests:
    //   struck     fast attack, decays on its own, partials stretched above the harmonics
    //   sustained  holds its level until the end of the recording
    //   tine       fast attack, a bright ding that dies long before the body
    //   slow       slow attack (pads and bowed sections)
    //   plucked    fast attack, harmonic partials, decays on its own
    //   bell       fast attack, decays on its own, strong partials far from any harmonic
    //   opens      the spectrum brightens as the level rises
    //   breathy    noise between the harmonics
    const std::vector<StarterPreset>& starterPresets()
    {
        using F = Family;
        static const std::vector<StarterPreset> presets {
            { "Keys", "Felt Upright",        60, F::hammeredString, 5.0, true,  0.25, 0.08, 0, "struck" },
            { "Keys", "Concert Grand",       48, F::hammeredString, 6.0, true,  0.60, 0.05, 1, "struck" },
            { "Keys", "Honky Saloon",        64, F::hammeredString, 4.5, true,  0.85, 1.00, 2, "struck" },
            { "Keys", "Sunday Organ",        57, F::drawbarOrgan,   4.5, true,  0.40, 0.30, 0, "sustained" },

            { "EP", "Velvet Tines",          60, F::tineFm,         4.5, false, 0.45, 0.00, 0, "tine" },
            { "EP", "Suitcase Tremolo",      57, F::tineFm,         4.5, true,  0.60, 0.00, 1, "tine" },
            { "EP", "Mellow Seventy",        52, F::tineFm,         4.5, false, 0.25, 0.00, 0, "tine" },

            { "Pads", "Slow Horizon",        48, F::analogPad,      7.0, true,  0.35, 0.50, 0, "slow" },
            { "Pads", "Amber Haze",          55, F::analogPad,      7.0, true,  0.55, 0.80, 1, "slow" },
            { "Pads", "Glacier Bloom",       60, F::analogPad,      7.0, true,  0.80, 0.40, 2, "slow" },

            { "Plucks", "Pizzicato Drop",    60, F::pluckedString,  2.5, false, 0.20, 0.25, 0, "plucked" },
            { "Plucks", "Harp Glint",        67, F::pluckedString,  4.0, false, 0.55, 0.30, 1, "plucked" },
            { "Plucks", "Sugar Pluck",       72, F::synthPluck,     2.5, false, 0.70, 0.30, 0, "plucked" },

            { "Bells", "Glass Chime",        84, F::modalBar,       5.0, false, 0.70, 0.00, 0, "bell" },
            { "Bells", "Temple Bowl",        60, F::modalBar,       7.0, false, 0.40, 0.00, 1, "bell" },
            { "Bells", "Winter Carillon",    72, F::fmBell,         5.0, false, 0.60, 0.00, 0, "bell" },

            { "Leads", "Solar Saw",          72, F::monoLead,       4.5, false, 0.70, 0.50, 0, "sustained" },
            { "Leads", "Hollow Square",      67, F::monoLead,       4.5, false, 0.50, 0.20, 1, "sustained" },
            { "Leads", "Silk Sine",          76, F::monoLead,       4.5, false, 0.20, 0.00, 2, "sustained" },

            { "Synth", "Eighties Poly",      60, F::polySynth,      4.5, true,  0.60, 0.60, 0, "sustained" },
            { "Synth", "Pulse Drifter",      55, F::polySynth,      4.5, true,  0.45, 0.40, 1, "sustained" },
            { "Synth", "Resonant Sweep",     48, F::polySynth,      4.5, false, 0.80, 0.20, 2, "sustained" },

            { "Strings", "Chamber Section",  55, F::bowedEnsemble,  7.0, true,  0.50, 0.50, 0, "slow" },
            { "Strings", "Silver Violins",   67, F::bowedEnsemble,  7.0, true,  0.75, 0.60, 1, "slow" },
            { "Strings", "Dark Cellos",      43, F::bowedEnsemble,  7.0, true,  0.25, 0.40, 2, "slow" },

            { "Brass", "Gold Trumpet",       67, F::brassSection,   4.5, false, 0.85, 0.00, 0, "opens" },
            { "Brass", "Mellow Horn Section",53, F::brassSection,   4.5, true,  0.45, 0.50, 1, "opens" },
            { "Brass", "Low Trombones",      48, F::brassSection,   4.5, true,  0.60, 0.40, 2, "opens" },

            { "Woodwinds", "Evening Flute",  72, F::breathyFlute,   4.5, false, 0.50, 0.00, 0, "breathy" },
            { "Woodwinds", "Wooden Clarinet",58, F::reedWind,       4.5, false, 0.50, 0.00, 0, "sustained" },
            { "Woodwinds", "Pastoral Oboe",  69, F::reedWind,       4.5, false, 0.70, 0.00, 1, "sustained" },

            { "Guitars", "Nylon Serenade",   52, F::pluckedString,  4.5, false, 0.30, 0.20, 2, "plucked" },
            { "Guitars", "Steel Campfire",   55, F::pluckedString,  4.5, false, 0.70, 0.15, 3, "plucked" },
            { "Guitars", "Clean Archtop",    50, F::pluckedString,  4.5, false, 0.50, 0.25, 4, "plucked" },

            { "World", "Sunset Kalimba",     72, F::modalBar,       3.5, false, 0.50, 0.00, 2, "bell" },
            { "World", "Koto Garden",        62, F::pluckedString,  3.5, false, 0.85, 0.10, 5, "plucked" },
            { "World", "Bamboo Pan Flute",   67, F::breathyFlute,   4.5, false, 0.35, 0.00, 1, "breathy" },
        };
        return presets;
    }
}
