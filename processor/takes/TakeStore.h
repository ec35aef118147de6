#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvk::takes
{
    /** The folder "takes" under the application-data folder. Forms the path only. */
    juce::File getTakesFolder();

    /** True for text of the take-id form YYYYMMDD-HHMMSS-NNNNN (21 characters, digits
        and two dashes). Only such ids ever name a folder: anything else ("../x", an
        empty text, a path) is refused by every function below. */
    bool isValidTakeId (const juce::String& takeId);

    /** The take's folder below the takes folder; an empty File for an id that is not a
        valid take id. */
    juce::File getTakeFolder (const juce::String& takeId);

    /** take.xml in the take folder; an empty File for an invalid id. */
    juce::File getTakeXmlFile (const juce::String& takeId);

    /** master.flac for a negative stem index, else "stem<index>.flac", in the take folder;
        an empty File for an invalid id. */
    juce::File getTakeAudioFile (const juce::String& takeId, int stemIndex);

    /** A valid id whose take.xml and master.flac both exist as files. */
    bool isTakeComplete (const juce::String& takeId);

    /** The id text for a moment (local time) and a number 0..65535:
        "%Y%m%d-%H%M%S-" followed by the number padded to five digits. */
    juce::String formatTakeId (juce::Time localTime, int number);

    /** A new take id: the current local time and a random number. Never an id this
        process has already handed out, nor one whose folder already exists. */
    juce::String createTakeId();

    /** Writes the whole buffer as a 24-bit FLAC file without metadata. The data goes to a
        temporary file beside the target that then replaces it, so an older file is only
        replaced by a complete one; the samples are scaled by gain on the way. False (touching nothing) for an empty buffer, a rate
        that is not positive or an empty file path; false when the file cannot be written. */
    bool writeFlac (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                    float gain = 1.0f);

    /** Reads a whole FLAC file (its first two channels at most) and its sample rate. On
        failure (missing file, not FLAC, no samples) buffer and rate keep their values. */
    bool readFlac (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);

    /** True when a's take.xml was modified later than b's (a missing file counts as 0). */
    bool isNewerTake (const juce::File& a, const juce::File& b);

    /** Deletes the take folders beyond the limits: of the folders sorted newest first, the
        first four stay while their running total stays within 1.5 GiB (the newest always
        stays), and the current take always stays and counts toward the total. */
    void pruneTakes (const juce::String& currentTakeId);

    /** The size limit of pruning, in bytes. */
    constexpr juce::int64 pruneSizeLimit = (juce::int64) 1610612736;

    /** How many of the newest take folders pruning keeps at most (besides the current one). */
    constexpr int pruneCountLimit = 4;
}
