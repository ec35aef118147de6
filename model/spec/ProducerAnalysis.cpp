/*
 * Boils a build specification down to the values of a short summary. makeProducerAnalysis copies
 * some fields, looks others up in the catalogues and derives the rest by counting switches;
 * swingForGroove then works from the groove name already settled on. The equality operator lists
 * the fields by hand, so a field added to the struct must be added there too.
 */
#include "model/spec/ProducerAnalysis.h"
#include "model/options/Options.h"

#include <algorithm>

namespace dvk
{
namespace
{
    // Matches exact names, case included; a genre in none of the three lists gets 54.
    int swingForGroove (const juce::String& groove)
    {
        static const juce::StringArray loose   { "Westcoast G-Funk Hip-Hop", "Lo-Fi", "R&B", "Vintage Soul" };
        static const juce::StringArray bouncy  { "Boom Bap", "Afrobeats", "Reggaeton" };
        static const juce::StringArray straight { "Trap", "Drill", "House", "Synthwave", "Pop", "Acoustic", "Orchestral" };

        if (loose.contains (groove))     return 56;
        if (bouncy.contains (groove))    return 60;
        if (straight.contains (groove))  return 51;
        return 54;
    }
}

bool ProducerAnalysis::operator== (const ProducerAnalysis& o) const
{
    return bpm == o.bpm && key == o.key && scale == o.scale && groove == o.groove
        && mood == o.mood && chordType == o.chordType && humanInput == o.humanInput
        && swing == o.swing && energy == o.energy && complexity == o.complexity
        && promptMode == o.promptMode;
}

ProducerAnalysis makeProducerAnalysis (const DravikSpec& s)
{
    ProducerAnalysis a;

    a.promptMode = (s.composeMode == DravikSpec::ComposeMode::freePrompt);
    a.bpm = s.bpm;
    a.key = options::getKeyNames()[s.root];
    a.scale = options::getScaleNames()[s.scale];

    auto genres = options::getAllGenres();
    auto first = s.grooves.empty() ? 0 : s.grooves.front();
    // The clamp keeps an index past the end usable: with 14 genres, 20 reads the last one.
    a.groove = genres[juce::jlimit (0, genres.size() - 1, first)];

    a.humanInput = s.getHumanInputScore();

    // Stays when no style is on; otherwise the active style with the lowest index wins.
    a.chordType = "Triads";
    auto styles = options::getHarmonyStyleNames();
    for (size_t k = 0; k < s.harmony.size(); ++k)
    {
        if (s.harmony[k])
        {
            a.chordType = styles[(int) k];
            break;
        }
    }

    juce::StringArray moods;
    auto moodNames = options::getMoodNames();
    for (size_t k = 0; k < s.mood.size() && moods.size() < 2; ++k)
        if (s.mood[k])
            moods.add (moodNames[(int) k]);
    a.mood = moods.isEmpty() ? juce::String ("-") : moods.joinIntoString (", ");

    a.swing = swingForGroove (a.groove);

    // 64-bit, so an extreme tempo cannot overflow; the division truncates toward zero.
    auto familiesOn = (juce::int64) std::count (s.instOn.begin(), s.instOn.end(), true);
    // For the default build: 3 families give 9, 7 sections give 7, plus 30, plus 85 / 3 = 28, so
    // 74.
    auto energy = 3 * familiesOn + (juce::int64) s.arrangement.size() + 30
                + ((juce::int64) s.bpm - 60) / 3;
    a.energy = (int) juce::jlimit ((juce::int64) 30, (juce::int64) 96, energy);

    // The default build has two ideas and one style on, which makes 3 and so "Low".
    auto detail = std::count (s.melody.begin(), s.melody.end(), true)
                + std::count (s.harmony.begin(), s.harmony.end(), true);
    a.complexity = detail >= 8 ? "High" : (detail >= 4 ? "Medium" : "Low");

    return a;
}
}
