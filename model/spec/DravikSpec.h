#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "model/options/Options.h"

#include <array>
#include <vector>

/*  The song blueprint the user builds on the Build page. Every choice is an index into a
    catalogue of model/options (never a name); the request, the analysis and the pages
    turn the indices back into names.

    A plain value type: all fields public, copied and moved member by member. It has no
    lock of its own; whoever shares one record between threads guards it. */
struct DravikSpec
{
    static constexpr int numDrumCategories     = 9;
    static constexpr int numInstrumentFamilies = 11;
    static constexpr int numMelodyIdeas        = 16;
    static constexpr int numHarmonyStyles      = 8;
    static constexpr int numMoods              = 13;

    /** The values of composeMode: the guided blueprint or the user's own prompt. */
    struct ComposeMode
    {
        static constexpr int guided = 0, freePrompt = 1;
    };

    /** The defaults: 145 BPM, F Phrygian, the first genre, the first sound of every drum
        category and family, Piano, Bass and Pads on, ideas Repeating Motif and Human
        Velocity, Minor 7ths, Dark, guided mode and the arrangement Intro, Verse, Hook,
        Verse, Bridge, Hook, Outro. */
    DravikSpec();

    /** Every drum and sound list to {0}; Piano, Bass and Pads on; melody ideas 0 and 15,
        harmony style 0 and mood 0 alone. Leaves the other fields alone. */
    void resetSelections();

    int bpm = 145;
    int root = 5;                         // index into the key names
    int scale = dvk::options::Scale::phrygian;   // index into the scale names
    std::vector<int> grooves;             // indices into all genres (built-in, then custom)
    std::array<std::vector<int>, numDrumCategories> drums;     // built-in sounds, then custom drums
    std::array<bool, numInstrumentFamilies> instOn {};
    std::array<std::vector<int>, numInstrumentFamilies> instSel;
    /** Built-in sounds the Build page offers per drum category; 0 = not set. Never saved,
        and never read by the model (getBuiltInDrumCount counts the embedded kit). */
    std::array<int, numDrumCategories> builtInDrumCounts {};
    std::array<bool, numMelodyIdeas> melody {};
    std::array<bool, numHarmonyStyles> harmony {};
    std::array<bool, numMoods> mood {};
    int composeMode = ComposeMode::guided;
    juce::String prompt;
    juce::String lyrics;
    juce::String voiceGender;             // "" (Auto), "male" or "female"
    std::vector<int> arrangement;         // section indices in playing order, repeats allowed

    bool operator== (const DravikSpec& other) const;
    bool operator!= (const DravikSpec& other) const    { return ! operator== (other); }

    //==============================================================================
    /** Number of built-in sounds of a drum category: the embedded one-shots or the named
        sounds, whichever are more (the named sounds alone outside 0..8). Drum index
        i >= this is custom drum i - count. */
    int getBuiltInDrumCount (int category) const;

    /** Names of the selected genres; out-of-range entries are skipped, and when nothing
        is left the first genre alone. */
    juce::StringArray getSelectedGrooveNames() const;

    /** Names of the selected sounds of a drum category (empty outside 0..8); a custom
        index that no longer exists gets the numbered built-in name. */
    juce::StringArray getSelectedDrumNames (int category) const;

    /** Names of the selected sounds of a family, each index clamped into the family's
        list (empty outside 0..10). */
    juce::StringArray getSelectedInstrumentNames (int family) const;

    //==============================================================================
    /** How much the user specified beyond the defaults, 40..96. */
    int getHumanInputScore() const;

    /** The one-line style summary, e.g. "Trap - F Phrygian - 145 BPM - Dark mood - ...". */
    juce::String describe() const;

    /** The body of a generation request: a new DynamicObject whose members name every
        choice in words ("mode" "prompt" or "humanGuided"). */
    juce::var toRequestJson() const;

    //==============================================================================
    /** A new tree of type "DravikSpec" holding every saved field (not builtInDrumCounts). */
    juce::ValueTree toValueTree() const;

    /** Reads the saved fields back; does nothing when the tree is not a "DravikSpec".
        Missing properties follow fixed rules (bpm, root, scale and the family switches keep
        their values, lists fall back to {0}, flags clear, texts empty). */
    void fromValueTree (const juce::ValueTree& tree);

    //==============================================================================
    // Project files (.zolva): the value tree as an XML document, written in the
    // framework's default XML format (declaration, attributes wrapped past 60
    // characters, CR LF line ends).

    /** The whole project file's text. */
    juce::String toXmlText() const;

    /** Writes the project file through a temporary file that then replaces the target.
        Returns false when nothing could be written. */
    bool writeProjectFile (const juce::File& file) const;

    /** Parses project-file text into a tree of type "DravikSpec"; an invalid tree when the
        text is not well-formed XML or its root element is not "DravikSpec". */
    static juce::ValueTree parseProjectXml (const juce::String& xmlText);

    /** Reads a project file into a tree as parseProjectXml does; an invalid tree when the
        path is empty, missing, a folder or unreadable. Malformed UTF-8 is read leniently. */
    static juce::ValueTree readProjectTree (const juce::File& file);

    /** readProjectTree, then fromValueTree. Returns false, leaving the record unchanged,
        when the file could not be read as a "DravikSpec" project. */
    bool readProjectFile (const juce::File& file);
};
