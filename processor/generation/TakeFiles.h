#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "processor/StemState.h"
#include "processor/takes/SharedAudio.h"

#include <array>
#include <memory>

namespace dvk::takes
{
    /** One take as a save job writes it: built once on the calling thread, never changed
        afterwards. It holds handles on the installed audio and clips, no copies. */
    struct Take
    {
        juce::String id;
        double sampleRate = 0.0;
        juce::ValueTree tree;
        SharedAudio fullMix;
        std::array<SharedAudio, 6> stems;
        std::array<SharedClip, 6> clips;
        bool includeStems = false;
    };

    /** Writes a take into its folder: master.flac once (a later save of the same take
        leaves it), the stem files that hold audio when the stems are included, then
        take.xml through a temporary file that replaces it, and prunes the take store.
        A 24-bit file holds nothing beyond full scale, and conditioning can lift a stem a
        little above it: such audio is written scaled down (piece by piece, the installed
        buffer untouched) and its peak noted in take.xml ("mixPeak", a stem's "peak"),
        to be multiplied back when the take is read. A stem's clip goes into its "notes". */
    void writeTakeFiles (const Take& take);

    /** A clip as take.xml keeps it: each short message as hex bytes and its time in
        seconds, written so that it reads back as the very same number
        ("903c64@0.5 803c00@1"). decodeClip skips items it cannot read and gives
        the events with their note-offs matched. */
    juce::String encodeClip (const juce::MidiMessageSequence& clip);
    juce::MidiMessageSequence decodeClip (const juce::String& text);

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
