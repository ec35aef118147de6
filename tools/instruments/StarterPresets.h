#pragma once

// The starter instrument library: which presets there are, in which category, at which root
// note, and how each is made.

#include <vector>

namespace dvk::gen
{
    /** How a preset's sound is made (each has its own renderer in Instruments.cpp). */
    enum class Family
    {
        hammeredString,     // piano: stretched partials, struck by a felt hammer
        drawbarOrgan,       // additive drawbars, percussion, rotary wobble
        tineFm,             // electric piano: two-operator FM body and a tine ding
        analogPad,          // detuned band-limited saws or pulses, slow filter
        pluckedString,      // waveguide string with pick position and optional body
        synthPluck,         // saws through a fast-closing low-pass
        modalBar,           // struck bar or bowl: inharmonic decaying modes
        fmBell,             // two-operator FM at a non-integer ratio
        monoLead,           // saws, squares or sines with delayed vibrato
        polySynth,          // saw/pulse poly voice with a filter envelope
        bowedEnsemble,      // several bowed voices with their own vibrato, body resonances
        brassSection,       // saw through a low-pass that opens with the level, lip bend
        breathyFlute,       // few harmonics with breath noise and chiff
        reedWind            // clarinet (odd harmonics) or oboe (formants)
    };

    struct StarterPreset
    {
        const char* category;
        const char* name;
        int rootNote;
        Family family;
        double seconds;     // length of the recording
        bool stereo;
        double tone;        // family-specific brightness, 0..1
        double spread;      // family-specific detune or width, 0..1
        int variant;        // family-specific choice
        const char* character;  // what the sound is expected to show (read by the tests)
    };

    /** Every preset of the library, grouped by category in the library's order. */
    const std::vector<StarterPreset>& starterPresets();
}
