#include "model/spec/DravikSpec.h"
#include "model/spec/IntList.h"
#include "model/options/CustomDrums.h"
#include "model/options/Drums.h"
#include "model/options/Options.h"

#include <climits>
#include <cmath>

namespace
{
    const std::vector<int> defaultArrangement { 0, 1, 2, 1, 3, 2, 4 };

    //==============================================================================
    // Property reading. Saved states carry typed values, project files carry text; text is
    // read with the clamping C rule so a hostile number cannot overflow.

    int clampToInt (double d) noexcept
    {
        if (! std::isfinite (d))
            return 0;
        if (d >= (double) INT_MAX)  return INT_MAX;
        if (d <= (double) INT_MIN)  return INT_MIN;
        return (int) d;
    }

    int readInt (const juce::var& v)
    {
        if (v.isString())
            return dvk::parseLeadingInt (v.toString());
        if (v.isInt64())
            return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, (juce::int64) v);
        if (v.isDouble())
            return clampToInt ((double) v);
        if (v.isInt() || v.isBool())
            return (int) v;
        return 0;
    }

    juce::String readText (const juce::ValueTree& tree, const juce::Identifier& name)
    {
        return tree.hasProperty (name) ? tree[name].toString() : juce::String();
    }

    std::vector<int> readList (const juce::ValueTree& tree, const juce::Identifier& name)
    {
        auto text = tree.hasProperty (name) ? tree[name].toString() : juce::String ("0");
        return dvk::parseIntList (text, { 0 });
    }

    //==============================================================================
    // Flag sets as base-2 digit text: bit k is flag k, most significant bit first.

    template <size_t N>
    juce::String flagsToBinary (const std::array<bool, N>& flags)
    {
        juce::String text;
        bool started = false;

        for (size_t k = N; k-- > 0;)
        {
            if (flags[k])
                started = true;
            if (started)
                text << (flags[k] ? "1" : "0");
        }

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

        for (size_t k = 0; k < N; ++k)
            flags[k] = ((bits >> k) & 1) != 0;
    }

    juce::Identifier indexed (const char* prefix, int index)
    {
        return juce::Identifier (juce::String (prefix) + juce::String (index));
    }
}

//==============================================================================
DravikSpec::DravikSpec()
    : grooves { 0 },
      arrangement (defaultArrangement)
{
    resetSelections();
}

void DravikSpec::resetSelections()
{
    for (auto& list : drums)    list = { 0 };
    for (auto& list : instSel)  list = { 0 };

    instOn.fill (false);
    instOn[0] = instOn[2] = instOn[4] = true;

    melody.fill (false);
    melody[0] = melody[15] = true;

    harmony.fill (false);
    harmony[0] = true;

    mood.fill (false);
    mood[0] = true;
}

bool DravikSpec::operator== (const DravikSpec& o) const
{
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
    if (category >= 0 && category < numDrumCategories && builtInDrumCounts[(size_t) category] > 0)
        return builtInDrumCounts[(size_t) category];

    return dvk::drums::getBuiltInSoundNames (category).size();
}

juce::StringArray DravikSpec::getSelectedGrooveNames() const
{
    auto genres = dvk::options::getAllGenres();
    juce::StringArray names;

    for (auto index : grooves)
        if (index >= 0 && index < genres.size())
            names.add (genres[index]);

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
    auto custom = dvk::drums::getCustomDrumNames (category);

    for (auto index : drums[(size_t) category])
    {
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

    for (auto index : instSel[(size_t) family])
        names.add (sounds[juce::jlimit (0, sounds.size() - 1, index)]);

    return names;
}

//==============================================================================
juce::ValueTree DravikSpec::toValueTree() const
{
    juce::ValueTree tree ("DravikSpec");

    tree.setProperty ("bpm", bpm, nullptr);
    tree.setProperty ("root", root, nullptr);
    tree.setProperty ("scale", scale, nullptr);
    tree.setProperty ("groove", dvk::joinInts (grooves), nullptr);

    for (int c = 0; c < numDrumCategories; ++c)
        tree.setProperty (indexed ("drum", c), dvk::joinInts (drums[(size_t) c]), nullptr);

    for (int f = 0; f < numInstrumentFamilies; ++f)
    {
        tree.setProperty (indexed ("instOn", f), instOn[(size_t) f], nullptr);
        tree.setProperty (indexed ("instSel", f), dvk::joinInts (instSel[(size_t) f]), nullptr);
    }

    tree.setProperty ("melody", flagsToBinary (melody), nullptr);
    tree.setProperty ("harmony", flagsToBinary (harmony), nullptr);
    tree.setProperty ("mood", flagsToBinary (mood), nullptr);
    tree.setProperty ("arrangement", dvk::joinInts (arrangement), nullptr);
    tree.setProperty ("lyrics", lyrics, nullptr);
    tree.setProperty ("composeMode", composeMode, nullptr);
    tree.setProperty ("prompt", prompt, nullptr);
    tree.setProperty ("voiceGender", voiceGender, nullptr);

    return tree;
}

void DravikSpec::fromValueTree (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType ("DravikSpec"))
        return;

    if (tree.hasProperty ("bpm"))    bpm   = readInt (tree["bpm"]);
    if (tree.hasProperty ("root"))   root  = readInt (tree["root"]);
    if (tree.hasProperty ("scale"))  scale = readInt (tree["scale"]);

    grooves = readList (tree, "groove");
    lyrics = readText (tree, "lyrics");
    composeMode = tree.hasProperty ("composeMode") ? juce::jlimit (0, 1, readInt (tree["composeMode"])) : 0;
    prompt = readText (tree, "prompt");
    voiceGender = readText (tree, "voiceGender");

    for (int c = 0; c < numDrumCategories; ++c)
        drums[(size_t) c] = readList (tree, indexed ("drum", c));

    DravikSpec defaults;

    for (int f = 0; f < numInstrumentFamilies; ++f)
    {
        auto on = indexed ("instOn", f);
        if (tree.hasProperty (on))
            instOn[(size_t) f] = dvk::readSwitch (tree[on], defaults.instOn[(size_t) f]);

        instSel[(size_t) f] = readList (tree, indexed ("instSel", f));
    }

    binaryToFlags (readText (tree, "melody"), melody);
    binaryToFlags (readText (tree, "harmony"), harmony);
    binaryToFlags (readText (tree, "mood"), mood);

    // Sections keep their order and repeats; only empty tokens are dropped.
    arrangement.clear();
    juce::StringArray tokens;
    tokens.addTokens (readText (tree, "arrangement"), ",", {});
    for (auto& token : tokens)
        if (token.isNotEmpty())
            arrangement.push_back (dvk::parseLeadingInt (token));

    if (arrangement.empty())
        arrangement = defaultArrangement;
}
