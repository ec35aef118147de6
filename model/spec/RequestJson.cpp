/*
 * Turns the specification's indices and switches into a score, a one-line summary and a JSON
 * request body. toRequestJson ties them together: in free-prompt mode it sends just the texts,
 * otherwise it includes the results of getHumanInputScore and describe along with the names behind
 * the selections. The helpers at the top count or name the switched-on flags of a fixed-size
 * array, so the array's own size sets the loop bound.
 */
#include "model/spec/DravikSpec.h"
#include "model/options/Drums.h"
#include "model/options/Options.h"

#include <algorithm>
#include <cmath>

namespace
{
    template <size_t N>
    int countOn (const std::array<bool, N>& flags)
    {
        return (int) std::count (flags.begin(), flags.end(), true);
    }

    // Flag k and name k must belong together, so the catalogue has to keep the order of the flags.
    // The result is in catalogue order, not in the order the user switched things on.
    template <size_t N>
    juce::StringArray namesOn (const std::array<bool, N>& flags, const juce::StringArray& names)
    {
        juce::StringArray result;
        for (size_t k = 0; k < N; ++k)
            if (flags[k])
                result.add (names[(int) k]);
        return result;
    }

    // Compares as size_t before narrowing, so a huge count is cut to the cap instead of wrapping
    // to a negative int.
    int capped (size_t count, int cap)
    {
        return (int) std::min (count, (size_t) cap);
    }

    // One weighted term in single precision. The product goes through a volatile so the
    // compiler cannot fuse it with the following addition: the score must round exactly
    // as a float product followed by a float sum.
    float addTerm (float sum, float weight, int count)
    {
        volatile float product = weight * (float) count;
        volatile float result = sum + product;
        return result;
    }

    juce::var toVarArray (const juce::StringArray& names)
    {
        juce::Array<juce::var> items;
        for (auto& name : names)
            items.add (name);
        return items;
    }
}

int DravikSpec::getHumanInputScore() const
{
    size_t changedDrums = 0, extraDrums = 0;
    for (auto& list : drums)
    {
        // A category counts as changed with two or more sounds, or with a single one other than
        // index 0. The default {0} and an empty list add nothing; {0, 4} adds one changed category
        // and one extra sound.
        if (list.size() >= 2 || (list.size() == 1 && list[0] > 0))
            ++changedDrums;
        if (list.size() > 1)
            extraDrums += list.size() - 1;
    }

    size_t familiesOn = 0, extraSounds = 0;
    for (size_t f = 0; f < (size_t) numInstrumentFamilies; ++f)
    {
        // A family that is switched off may still hold a selection, which must not earn points.
        if (! instOn[f])
            continue;
        ++familiesOn;
        if (instSel[f].size() > 1)
            extraSounds += instSel[f].size() - 1;
    }

    // The default build scores 26 + 3 x 2.2 + 2 x 2.6 + 2.4 + 2.0 + 7 x 1.4 = 52. The caps stop
    // one long list from outweighing the other choices.
    float sum = 26.0f;
    sum = addTerm (sum, 1.6f, capped (changedDrums, 9));
    sum = addTerm (sum, 0.5f, capped (extraDrums, 8));
    sum = addTerm (sum, 2.2f, capped (familiesOn, 6));
    sum = addTerm (sum, 0.5f, capped (extraSounds, 8));
    sum = addTerm (sum, 2.6f, capped ((size_t) countOn (melody), 8));
    sum = addTerm (sum, 2.4f, capped ((size_t) countOn (harmony), 5));
    sum = addTerm (sum, 2.0f, capped ((size_t) countOn (mood), 3));
    sum = addTerm (sum, 1.4f, capped (arrangement.size(), 8));

    // Nearest integer with halves to the even neighbour (the default rounding mode).
    auto rounded = (int) std::nearbyint (sum);
    // With nothing chosen the sum stays at 26 and is lifted to 40; with every cap reached it would
    // be about 111.6 and is held at 96.
    return juce::jlimit (40, 96, rounded);
}

juce::String DravikSpec::describe() const
{
    juce::StringArray parts;

    parts.add (getSelectedGrooveNames().joinIntoString (", "));
    parts.add (dvk::options::getKeyNames()[root] + " " + dvk::options::getScaleNames()[scale]);
    parts.add (juce::String (bpm) + " BPM");

    auto moods = namesOn (mood, dvk::options::getMoodNames());
    // The optional parts are added only when they have content, so the joined line never shows two
    // separators in a row.
    if (! moods.isEmpty())
        parts.add (moods.joinIntoString (", ") + " mood");

    juce::StringArray sounds;
    for (int f = 0; f < numInstrumentFamilies; ++f)
        if (instOn[(size_t) f])
            sounds.addArray (getSelectedInstrumentNames (f));
    if (! sounds.isEmpty())
        parts.add (sounds.joinIntoString (", "));

    auto ideas = namesOn (melody, dvk::options::getMelodyIdeaNames());
    // Melody ideas and harmony styles share one part of the line, ideas first.
    ideas.addArray (namesOn (harmony, dvk::options::getHarmonyStyleNames()));
    if (! ideas.isEmpty())
        parts.add (ideas.joinIntoString (", "));

    return parts.joinIntoString (" - ");
}

juce::var DravikSpec::toRequestJson() const
{
    // The var takes a counted reference at once and so owns the object on both return paths; body
    // is only a plain pointer for filling it in.
    auto* body = new juce::DynamicObject();
    juce::var result (body);

    // This mode sends voiceGender even when it is empty, unlike the guided body below.
    if (composeMode == ComposeMode::freePrompt)
    {
        body->setProperty ("mode", "prompt");
        body->setProperty ("prompt", prompt.trim());
        body->setProperty ("lyrics", lyrics);
        body->setProperty ("voiceGender", voiceGender);
        return result;
    }

    auto grooveNames = getSelectedGrooveNames();

    body->setProperty ("mode", "humanGuided");
    body->setProperty ("bpm", bpm);
    body->setProperty ("key", dvk::options::getKeyNames()[root]);
    body->setProperty ("scale", dvk::options::getScaleNames()[scale]);
    // Index 0 exists because getSelectedGrooveNames falls back to the first genre. "groove"
    // carries that first name alone, "grooves" the full list.
    body->setProperty ("groove", grooveNames[0]);
    body->setProperty ("grooves", toVarArray (grooveNames));
    body->setProperty ("style", describe());
    body->setProperty ("humanInput", getHumanInputScore());

    auto* drumObject = new juce::DynamicObject();
    auto categories = dvk::drums::getCategoryNames();
    // Each category gets a member, its sounds joined into one text rather than an array.
    for (int c = 0; c < numDrumCategories; ++c)
        drumObject->setProperty (categories[c], getSelectedDrumNames (c).joinIntoString (", "));
    body->setProperty ("drums", juce::var (drumObject));

    juce::Array<juce::var> instruments;
    auto families = dvk::options::getInstrumentFamilyNames();
    for (int f = 0; f < numInstrumentFamilies; ++f)
    {
        if (! instOn[(size_t) f])
            continue;

        auto names = getSelectedInstrumentNames (f);
        auto* item = new juce::DynamicObject();
        item->setProperty ("family", families[f]);
        item->setProperty ("sound", names.joinIntoString (", "));
        item->setProperty ("sounds", toVarArray (names));
        instruments.add (juce::var (item));
    }
    body->setProperty ("instruments", instruments);

    body->setProperty ("melody", toVarArray (namesOn (melody, dvk::options::getMelodyIdeaNames())));
    body->setProperty ("harmony", toVarArray (namesOn (harmony, dvk::options::getHarmonyStyleNames())));
    body->setProperty ("mood", toVarArray (namesOn (mood, dvk::options::getMoodNames())));

    juce::StringArray sections;
    auto sectionNames = dvk::options::getArrangementSectionNames();
    // Entries outside the section catalogue are dropped; the order and repeats of the others stay,
    // since they are the song's form.
    for (auto index : arrangement)
        if (index >= 0 && index < sectionNames.size())
            sections.add (sectionNames[index]);
    body->setProperty ("arrangement", toVarArray (sections));

    body->setProperty ("lyrics", lyrics);
    // The voice goes along only with lyrics, and Auto, the empty text, is expressed by leaving the
    // member out.
    if (lyrics.isNotEmpty() && voiceGender.isNotEmpty())
        body->setProperty ("voiceGender", voiceGender);
    body->setProperty ("version", "0.1.0");

    return result;
}
