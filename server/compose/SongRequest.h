#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace dvk::server::compose
{
    inline constexpr int numStems = 6;
    inline constexpr int numFamilies = 11;
    inline constexpr int numDrumCategories = 9;

    inline constexpr int minBpm = 40;
    inline constexpr int maxBpm = 220;
    inline constexpr int maxSections = 64;
    inline constexpr int maxLyricsCharacters = 20000;
    inline constexpr int maxPromptCharacters = 4000;
    inline constexpr double maxSongSeconds = 600.0;

    /** Everything the composer needs of a blueprint, checked and in indices: the guided
        fields of the request body (or what a prompt's words chose), plus the changes a remix
        instruction made. A plain value type. */
    struct SongRequest
    {
        bool promptMode = false;
        juce::String prompt;

        int bpm = 120;
        int root = 0;                 // key index 0..11
        int scale = 0;                // index into the scale names (8 Custom is resolved away)
        juce::StringArray grooves;    // genre names as sent (at least one)

        /** Embedded one-shot variants per drum category, in selection order; empty = the
            category is not played. */
        std::array<std::vector<int>, numDrumCategories> drums;

        /** Sound names per instrument family; a family is on when it has a sound. */
        std::array<juce::StringArray, numFamilies> sounds;

        std::array<bool, 16> melody {};
        std::array<bool, 8> harmony {};
        std::array<bool, 13> mood {};
        std::vector<int> arrangement;         // section indices 0..4

        juce::String lyrics;
        juce::String voiceGender;             // "", "male", "female"

        /** Level of each stem (1 = as composed, 0 = left out), set by remix words. */
        std::array<float, numStems> stemLevels { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
        float brightness = 0.0f;              // -1 darker .. +1 brighter, from remix words

        /** Drum sounds named in the request that the server does not have (the user's own
            samples): the built-in kit plays in their place. */
        int replacedDrumSounds = 0;

        bool isFamilyOn (int family) const    { return family >= 0 && family < numFamilies && ! sounds[(size_t) family].isEmpty(); }
        bool hasMood (const char* name) const;
        bool hasHarmony (const char* name) const;
        bool hasMelodyIdea (const char* name) const;

        /** The request as a stored JSON object (the form remixes and regenerations start from). */
        juce::var toJson() const;
    };

    /** Reads a compose body: guided ("humanGuided" or no "mode") or prompt mode. Returns
        false with a text a user can act on when a member is missing, of the wrong type or
        out of range. The optional "regenerateStem" and "seed" members are not read here. */
    bool parseSongRequest (const juce::var& body, SongRequest& request, juce::String& error);

    /** Fills the guided fields from the words of a prompt: genre, mood, tempo ("92 bpm",
        "slow", "fast"), key ("in A minor", "D major") and instrument words. */
    void interpretPrompt (SongRequest& request);

    /** The stem index of a display or lower-case stem name ("Bass", "bass"), or -1. */
    int findStemIndex (const juce::String& name);

    /** Length of the song in seconds, from its arrangement and tempo. */
    double getSongSeconds (const SongRequest& request);

    /** Bars of one section (0 Intro .. 4 Outro). */
    int getSectionBars (int section);
}
