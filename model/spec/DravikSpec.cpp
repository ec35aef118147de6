/*
 * Holds the choices of a song blueprint as numbers, flags and text, gives them their defaults,
 * turns them into names and carries them to and from a ValueTree. The name getters look the stored
 * indices up in the option lists and the custom stores at the time of the call, so the same
 * blueprint can give other names after a custom entry is removed. toValueTree and fromValueTree
 * must agree on the keys and on the text form of lists and flags.
 */
#include "model/spec/DravikSpec.h"
#include "model/spec/IntList.h"
#include "model/spec/SpecKeys.h"
#include "platform/StateRead.h"
#include "model/options/CustomDrums.h"
#include "model/options/Drums.h"
#include "model/options/Options.h"

namespace keys = dvk::specKeys;

namespace
{
    // Intro, Verse, Hook, Verse, Bridge, Hook, Outro. Used for a new specification and again by
    // fromValueTree when no section could be read.
    const std::vector<int> defaultArrangement { 0, 1, 2, 1, 3, 2, 4 };

    //==============================================================================
    // Property reading. Saved states carry typed values, project files carry text; text is
    // read with the clamping C rule so a hostile number cannot overflow. A property that is
    // there but holds no finite number reads as 0.

    int readInt (const juce::ValueTree& tree, const juce::Identifier& key)
    {
        return dvk::state::readInt (tree, key, 0);
    }

    std::vector<int> readList (const juce::ValueTree& tree, const juce::Identifier& key)
    {
        return dvk::parseIntList (dvk::state::readText (tree, key), { 0 });
    }

    //==============================================================================
    // Flag sets as base-2 digit text: bit k is flag k, most significant bit first.

    template <size_t N>
    juce::String flagsToBinary (const std::array<bool, N>& flags)
    {
        juce::String text;
        bool started = false;

        // k is compared before it is decremented, so the body sees N - 1 down to 0 and the loop
        // ends properly although size_t has no negative values.
        for (size_t k = N; k-- > 0;)
        {
            if (flags[k])
                started = true;
            // Leading zeros are left out: flags 0 and 2 give "101", whatever N is.
            if (started)
                text << (flags[k] ? "1" : "0");
        }

        // With no flag set the text is "0" and not empty.
        return started ? text : juce::String ("0");
    }

    template <size_t N>
    void binaryToFlags (const juce::String& text, std::array<bool, N>& flags)
    {
        // Unsigned, so digits beyond 64 bits fall off the top instead of overflowing;
        // only the low N bits matter.
        juce::uint64 bits = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '0' || *p == '1')
                bits = (bits << 1) | (juce::uint64) (*p - '0');

        // Every flag is overwritten: "101" makes bits 5, which sets flags 0 and 2 and clears the
        // rest, and empty text clears them all. N must not exceed 64, or the shift would be
        // undefined.
        for (size_t k = 0; k < N; ++k)
            flags[k] = ((bits >> k) & 1) != 0;
    }

}

//==============================================================================
DravikSpec::DravikSpec()
    : grooves { 0 },
      arrangement (defaultArrangement)
{
    resetSelections();
}

// Resets the drum and instrument selections and the three flag sets; tempo, key, genres,
// arrangement and texts keep their values.
void DravikSpec::resetSelections()
{
    // Each list starts with one entry, index 0, so the first sound of each category and family is
    // selected, also for families that are switched off.
    for (auto& list : drums)    list = { 0 };
    for (auto& list : instSel)  list = { 0 };

    instOn.fill (false);
    using Family = dvk::options::InstrumentFamily;
    instOn[Family::piano] = instOn[Family::bass] = instOn[Family::pads] = true;

    melody.fill (false);
    melody[0] = melody[15] = true;

    harmony.fill (false);
    harmony[0] = true;

    mood.fill (false);
    mood[0] = true;
}

bool DravikSpec::operator== (const DravikSpec& o) const
{
    // A new field has to be added here as well as in toValueTree and fromValueTree. Lists compare
    // in order, so genres 1, 2 and 2, 1 count as different.
    return bpm == o.bpm && root == o.root && scale == o.scale && grooves == o.grooves
        && drums == o.drums && instOn == o.instOn && instSel == o.instSel
        && builtInDrumCounts == o.builtInDrumCounts && melody == o.melody
        && harmony == o.harmony && mood == o.mood && composeMode == o.composeMode
        && prompt == o.prompt && lyrics == o.lyrics && voiceGender == o.voiceGender
        && arrangement == o.arrangement;
}

//==============================================================================
int DravikSpec::getBuiltInDrumCount (int category) const
{
    // From the embedded kit, never from what a page last wrote: the same specification
    // names the same drums whatever the window did.
    return juce::jmax (dvk::drums::getBuiltInSoundNames (category).size(), dvk::drums::getEmbeddedSampleCount (category));
}

juce::StringArray DravikSpec::getSelectedGrooveNames() const
{
    auto genres = dvk::options::getAllGenres();
    juce::StringArray names;

    // An index outside the list is dropped, not clamped, because a custom genre may have been
    // removed since it was chosen.
    for (auto index : grooves)
        if (index >= 0 && index < genres.size())
            names.add (genres[index]);

    // When nothing valid is left, the first genre stands in, so callers get at least one name.
    if (names.isEmpty() && ! genres.isEmpty())
        names.add (genres[0]);

    return names;
}

juce::StringArray DravikSpec::getSelectedDrumNames (int category) const
{
    juce::StringArray names;
    if (category < 0 || category >= numDrumCategories)
        return names;

    auto builtIn = getBuiltInDrumCount (category);
    // One copy serves the whole loop, so the size test and the access below agree even if another
    // thread edits the store meanwhile.
    auto custom = dvk::drums::getCustomDrumNames (category);

    for (auto index : drums[(size_t) category])
    {
        // Built-in sounds come first and custom drums follow. With 6 built-in and 2 custom drums,
        // index 5 is built-in, 6 is custom 0, and 8 is past both and gets a numbered name such as
        // "Kick 9". The subtraction is 64-bit, so an extreme negative index cannot overflow.
        auto customIndex = (juce::int64) index - builtIn;

        if (customIndex < 0 || customIndex >= custom.size())
            names.add (dvk::drums::getSoundName (category, index));
        else
            names.add (custom[(int) customIndex]);
    }

    return names;
}

juce::StringArray DravikSpec::getSelectedInstrumentNames (int family) const
{
    juce::StringArray names;
    if (family < 0 || family >= numInstrumentFamilies)
        return names;

    auto sounds = dvk::options::getInstrumentSoundNames (family);

    // Clamped, so each stored entry gives a name: for the flute's 15 sounds, index 40 gives
    // "Breathy Flute" and -1 gives "Woodwind".
    for (auto index : instSel[(size_t) family])
        names.add (sounds[juce::jlimit (0, sounds.size() - 1, index)]);

    return names;
}

//==============================================================================
juce::ValueTree DravikSpec::toValueTree() const
{
    juce::ValueTree tree (keys::tree);

    // The nullptr means that no UndoManager records the change. Plain values keep their type here,
    // while lists and flag sets become text.
    tree.setProperty (keys::bpm, bpm, nullptr);
    tree.setProperty (keys::root, root, nullptr);
    tree.setProperty (keys::scale, scale, nullptr);
    tree.setProperty (keys::groove, dvk::joinInts (grooves), nullptr);

    for (int c = 0; c < numDrumCategories; ++c)
        tree.setProperty (keys::drum (c), dvk::joinInts (drums[(size_t) c]), nullptr);

    for (int f = 0; f < numInstrumentFamilies; ++f)
    {
        tree.setProperty (keys::instOn (f), instOn[(size_t) f], nullptr);
        tree.setProperty (keys::instSel (f), dvk::joinInts (instSel[(size_t) f]), nullptr);
    }

    tree.setProperty (keys::melody, flagsToBinary (melody), nullptr);
    tree.setProperty (keys::harmony, flagsToBinary (harmony), nullptr);
    tree.setProperty (keys::mood, flagsToBinary (mood), nullptr);
    tree.setProperty (keys::arrangement, dvk::joinInts (arrangement), nullptr);
    tree.setProperty (keys::lyrics, lyrics, nullptr);
    tree.setProperty (keys::composeMode, composeMode, nullptr);
    tree.setProperty (keys::prompt, prompt, nullptr);
    tree.setProperty (keys::voiceGender, voiceGender, nullptr);

    return tree;
}

void DravikSpec::fromValueTree (const juce::ValueTree& tree)
{
    // A tree of another type changes nothing, so the current choices survive a wrong input.
    if (! tree.isValid() || ! tree.hasType (keys::tree))
        return;

    // These three keep their present value when the property is missing. The lists, texts and flag
    // sets below are assigned whether or not the property is there.
    if (tree.hasProperty (keys::bpm))    bpm   = readInt (tree, keys::bpm);
    if (tree.hasProperty (keys::root))   root  = readInt (tree, keys::root);
    if (tree.hasProperty (keys::scale))  scale = readInt (tree, keys::scale);

    grooves = readList (tree, keys::groove);
    lyrics = dvk::state::readText (tree, keys::lyrics);
    composeMode = dvk::state::readInt (tree, keys::composeMode, ComposeMode::guided, ComposeMode::guided, ComposeMode::freePrompt);
    prompt = dvk::state::readText (tree, keys::prompt);
    voiceGender = dvk::state::readText (tree, keys::voiceGender);

    for (int c = 0; c < numDrumCategories; ++c)
        drums[(size_t) c] = readList (tree, keys::drum (c));

    // A fresh specification supplies the fallback for a switch that is present but cannot be read:
    // on for piano, bass and pads, off for the others. A missing switch keeps its present value.
    DravikSpec defaults;

    for (int f = 0; f < numInstrumentFamilies; ++f)
    {
        if (tree.hasProperty (keys::instOn (f)))
            instOn[(size_t) f] = dvk::state::readSwitch (tree, keys::instOn (f), defaults.instOn[(size_t) f]);

        instSel[(size_t) f] = readList (tree, keys::instSel (f));
    }

    binaryToFlags (dvk::state::readText (tree, keys::melody), melody);
    binaryToFlags (dvk::state::readText (tree, keys::harmony), harmony);
    binaryToFlags (dvk::state::readText (tree, keys::mood), mood);

    // Sections keep their order and repeats; only empty tokens are dropped.
    arrangement.clear();
    juce::StringArray tokens;
    tokens.addTokens (dvk::state::readText (tree, keys::arrangement), ",", {});
    // "0,,2" gives sections 0 and 2. The numbers are kept as read, without a range check, so code
    // that uses one as an index has to check it first.
    for (auto& token : tokens)
        if (token.isNotEmpty())
            arrangement.push_back (dvk::state::parseLeadingInt (token));

    // Ensures that the arrangement holds at least one section after loading.
    if (arrangement.empty())
        arrangement = defaultArrangement;
}
