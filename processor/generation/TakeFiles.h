#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "processor/StemState.h"

#include <array>
#include <memory>

namespace dvk::takes
{
    /** One take as a save job writes it: built once on the calling thread, never changed
        afterwards. Copies share the audio, which goes with the last copy. */
    struct Take
    {
        juce::String id;
        double sampleRate = 0.0;
        juce::ValueTree tree;
        std::shared_ptr<const juce::AudioBuffer<float>> fullMix;
        std::shared_ptr<const std::array<juce::AudioBuffer<float>, 6>> stems;
        bool includeStems = false;
    };

    /** Writes a take into its folder: master.flac once (a later save of the same take
        leaves it), the stem files that hold audio when the stems are included, then
        take.xml through a temporary file that replaces it, and prunes the take store. */
    void writeTakeFiles (const Take& take);

    /** The three texts of a stem's settings in take.xml. */
    juce::String encodeEffectSwitches (const StemState& stem);     // "fx": fifteen 0/1
    juce::String encodeEffectAmounts (const StemState& stem);      // "fxAmt": "0.400," x 15
    juce::String encodeEqBands (const StemState& stem);            // "eq": "90.0:0.00," x 4

    /** Applies the three texts to a stem as take.xml gives them: a switch for every
        character, an amount for every non-empty item, a band for every item of two
        parts. Values that are not finite numbers are refused, the others clamped to the
        ranges of the stem controls. */
    void applyEffectSwitches (StemState& stem, const juce::String& text);
    void applyEffectAmounts (StemState& stem, const juce::String& text);
    void applyEqBands (StemState& stem, const juce::String& text);
}
