/*
 * Edits a song request from a free-text instruction and words a reply that says what happened. The
 * text is lowercased and split into tokens, and one pass from left to right tests each token, with
 * its neighbours, against a chain of branches where the first match wins. A branch changes the
 * song in place, records a phrase for the reply and marks the tokens it consumed. A last pass
 * gathers the unmarked words that are not filler, and the result then goes to a second function
 * that builds the sentence.
 */
#include "server/compose/Remix.h"
#include "model/options/Options.h"
#include "model/theory/Notes.h"

#include <cmath>

namespace dvk::server::compose
{
namespace
{
    /** Stem index of a word that names a part, or -1. */
    int stemOfWord (const juce::String& w)
    {
        // The row number is the stem index, used for stemLevels and the stem names alike, so rows
        // must stay in stem order.
        static const char* const words[numStems] = {
            "drums|drum|beat|beats|percussion|hats|kick|snare",
            "bass|808|808s|bassline|sub",
            "piano|keys|organ|rhodes",
            "guitar|guitars",
            "melody|melodic|lead|leads|synth|synths|strings|pads|pad|choir|bells|bell|brass|flute|horns",
            "vocals|vocal|voice|voices|singing|singer|lyrics",
        };
        for (int s = 0; s < numStems; ++s)
        {
            // Whole words are compared, case included, which is why callers pass lowercase text.
            // An empty word, as the last token has for its next one, matches no row and gives -1.
            juce::StringArray list;
            list.addTokens (words[s], "|", {});
            if (list.contains (w))
                return s;
        }
        return -1;
    }

    /** Family index of a word for "add ..." / "with ...", or -1. */
    int familyOfWord (const juce::String& w)
    {
        // These numbers must agree with the cases in choosePatch. They differ from stem indices:
        // "organ" is family 10 here but belongs to stem 2.
        struct Entry { const char* words; int family; };
        static const Entry entries[] = {
            { "piano|keys|rhodes", 0 }, { "guitar|guitars", 1 }, { "bass|bassline", 2 }, { "strings|violins|cello", 3 },
            { "pad|pads", 4 }, { "choir", 5 }, { "lead|synth|synths", 6 }, { "bell|bells", 7 },
            { "brass|horns|trumpet|sax", 8 }, { "flute|flutes", 9 }, { "organ", 10 },
        };
        for (auto& e : entries)
        {
            juce::StringArray list;
            list.addTokens (e.words, "|", {});
            if (list.contains (w))
                return e.family;
        }
        return -1;
    }

    // A name that is not in the mood list changes nothing; without the check, index -1 would
    // become a huge array index.
    void setMood (SongRequest& song, const char* name, bool on)
    {
        auto i = dvk::options::getMoodNames().indexOf (name);
        if (i >= 0)
            song.mood[(size_t) i] = on;
    }
}

// Changes build on each other in the order of the words: from 100 BPM, "faster 120 bpm" ends at
// 120, but "120 bpm faster" ends at 132.
RemixResult applyRemix (SongRequest& song, const juce::String& instruction)
{
    RemixResult result;
    juce::StringArray tokens;
    // Hyphens, apostrophes and # are not separators, so "half-time", "it's" and "f#" stay whole
    // for the tests below.
    tokens.addTokens (instruction.toLowerCase().substring (0, 2000), " \t\r\n,.;:!?\"()", {});
    // A comma followed by a space yields an empty token, which would otherwise hide the real
    // neighbour from the tests on previous and next.
    tokens.removeEmptyStrings();
    while (tokens.size() > 200)
        tokens.remove (tokens.size() - 1);
    // One flag per token, sized after the list has been trimmed so that both share their indices.
    std::vector<bool> used ((size_t) tokens.size(), false);

    // Consulted only in the last pass. It holds the verbs of the branches too, so a verb that
    // found no target is not reported as unknown.
    static const juce::StringArray filler { "a", "an", "the", "it", "its", "it's", "make", "and", "please", "bit", "little",
        "lot", "song", "track", "tune", "some", "to", "of", "up", "down", "much", "very", "really", "sound", "sounds",
        "feel", "vibe", "give", "me", "i", "want", "like", "can", "you", "more", "less", "add", "with", "without", "no",
        "remove", "mute", "drop", "lose", "kill", "plus", "in", "key", "bit", "also", "just", "everything", "all", "way",
        "be", "should", "could", "is", "are", "on", "so", "too", "extra", "turn", "boost", "louder", "quieter", "softer",
        "lower", "higher", "tempo", "bpm", "time", "speed", "go", "take", "out", "put", "kind", "slightly", "even", "now" };

    // Ignores an index outside the list, so branches can mark a neighbour without checking that it
    // exists.
    auto mark = [&] (int i) { if (i >= 0 && i < tokens.size()) used[(size_t) i] = true; };
    const int originalBpm = song.bpm;
    auto stemNames = dvk::getStemNames();

    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto w = tokens[i];
        // The word a verb applies to, past articles: "remove the drums".
        int nextIndex = i + 1;
        // Stops at the last token, so the index stays valid when the text ends in an article. For
        // "remove all the drums" it moves from 1 to 3.
        while (nextIndex < tokens.size() - 1 && (tokens[nextIndex] == "the" || tokens[nextIndex] == "some"
                                                 || tokens[nextIndex] == "any" || tokens[nextIndex] == "all"))
            ++nextIndex;
        const auto next = nextIndex < tokens.size() ? tokens[nextIndex] : juce::String();
        const auto previous = i > 0 ? tokens[i - 1] : juce::String();

        // Tempo.
        if (w == "faster" || w == "quicker" || w == "uptempo" || w == "up-tempo" || (w == "speed" && next == "up"))
        {
            // From 100 BPM this gives 110, or 120 after "much", which must be the word directly
            // before.
            song.bpm = juce::jlimit (minBpm, maxBpm, (int) std::round (song.bpm * (previous == "much" ? 1.2 : 1.1)));
            mark (i); mark (i + (w == "speed" ? 1 : 0));
        }
        else if (w == "slower" || (w == "slow" && next == "down") || w == "slow")
        {
            song.bpm = juce::jlimit (minBpm, maxBpm, (int) std::round (song.bpm * (previous == "much" ? 0.8 : 0.9)));
            mark (i); if (next == "down") mark (i + 1);
        }
        else if ((w == "half" && (next == "time" || next == "tempo")) || w == "half-time" || w == "halftime")
        {
            // Integer division drops the half, so 85 becomes 42 before the clamp is applied.
            song.bpm = juce::jlimit (minBpm, maxBpm, song.bpm / 2);
            mark (i); if (w == "half") mark (i + 1);
        }
        else if ((w == "double" && (next == "time" || next == "tempo")) || w == "double-time")
        {
            song.bpm = juce::jlimit (minBpm, maxBpm, song.bpm * 2);
            mark (i); if (w == "double") mark (i + 1);
        }
        else if ((w.endsWith ("bpm") && w.length() > 3 && w.dropLastCharacters (3).containsOnly ("0123456789"))
                 || (next == "bpm" && w.containsOnly ("0123456789") && w.isNotEmpty()))
        {
            auto number = w.endsWith ("bpm") ? w.dropLastCharacters (3) : w;
            // A longer number leaves the tempo alone. The token has still taken this branch, so no
            // later one tries it.
            if (number.length() <= 3)
            {
                song.bpm = juce::jlimit (minBpm, maxBpm, number.getIntValue());
                mark (i); if (next == "bpm") mark (i + 1);
            }
        }
        // Colour.
        else if (w == "darker" || w == "dark" || w == "moodier" || w == "gloomier")
        {
            // The clamp means opposite words need not cancel: from 0, "darker" twice gives -0.7
            // and then -1, and one "brighter" after that gives -0.3.
            song.brightness = juce::jlimit (-1.0f, 1.0f, song.brightness - 0.7f);
            setMood (song, "Dark", true); setMood (song, "Bright", false); setMood (song, "Happy", false);
            // Scales 3 and 4 give way to 0, the value "minor" sets below; other scales stay. Order
            // counts: "c major, darker" ends on 0, "darker, c major" on 4.
            if (song.scale == 4 || song.scale == 3)
                song.scale = 0;
            result.changes.add ("darker");
            mark (i);
        }
        else if (w == "brighter" || w == "bright" || w == "happier" || w == "sunnier" || w == "lighter")
        {
            song.brightness = juce::jlimit (-1.0f, 1.0f, song.brightness + 0.7f);
            setMood (song, "Bright", true); setMood (song, "Dark", false);
            if (w == "happier") { setMood (song, "Happy", true); setMood (song, "Sad", false); }
            result.changes.add (w == "happier" ? "happier" : "brighter");
            mark (i);
        }
        // Key and scale.
        else if (w == "major" || w == "minor")
        {
            int root = song.root;
            // Without a note name of one or two characters directly before, the song keeps its
            // root and only the scale changes.
            if (auto pc = dvk::theory::parseNoteName (previous); pc >= 0 && previous.length() <= 2)
            {
                root = pc;
                // A note such as "c" is not filler, so it would be listed as not understood if
                // left unmarked.
                mark (i - 1);
            }
            song.root = root;
            song.scale = w == "major" ? 4 : 0;
            result.changes.add ("in " + dvk::options::getKeyNames()[root] + " " + w);
            mark (i);
        }
        // Stems: take out, more, less.
        else if ((w == "no" || w == "without" || w == "remove" || w == "mute" || w == "drop" || w == "lose" || w == "kill")
                 && stemOfWord (next) >= 0)
        {
            const int s = stemOfWord (next);
            song.stemLevels[(size_t) s] = 0.0f;
            result.changes.add ("no " + stemNames[s].toLowerCase());
            // Marks the verb, the skipped articles and the part name together.
            for (int k = i; k <= nextIndex; ++k) mark (k);
        }
        else if ((w == "more" || w == "louder" || w == "boost" || w == "bigger") && stemOfWord (next) >= 0)
        {
            const int s = stemOfWord (next);
            // The floor of 0.5 lets a muted stem come back: 0 becomes 0.75. A level of 1 becomes
            // 1.5, and the next step, 2.25, is held at 2.
            song.stemLevels[(size_t) s] = std::min (2.0f, std::max (0.5f, song.stemLevels[(size_t) s]) * 1.5f);
            result.changes.add ("more " + stemNames[s].toLowerCase());
            for (int k = i; k <= nextIndex; ++k) mark (k);
        }
        else if ((w == "less" || w == "quieter" || w == "softer" || w == "lower") && stemOfWord (next) >= 0)
        {
            const int s = stemOfWord (next);
            // Purely a factor, so repeats give 0.6, then 0.36, and a muted stem stays at 0.
            song.stemLevels[(size_t) s] *= 0.6f;
            result.changes.add ("less " + stemNames[s].toLowerCase());
            for (int k = i; k <= nextIndex; ++k) mark (k);
        }
        else if ((w == "add" || w == "with" || w == "plus") && familyOfWord (next) >= 0)
        {
            const int f = familyOfWord (next);
            // Sounds already chosen for the family are kept; only an empty choice gets the
            // family's first sound name.
            if (song.sounds[(size_t) f].isEmpty())
                song.sounds[(size_t) f] = { dvk::options::getInstrumentSoundNames (f)[0] };
            result.changes.add ("with " + dvk::options::getInstrumentFamilyNames()[f].toLowerCase());
            for (int k = i; k <= nextIndex; ++k) mark (k);
        }
        else
        {
            // Moods by name.
            static const char* const moodWords[][2] = {
                { "sad", "Sad" }, { "sadder", "Sad" }, { "happy", "Happy" }, { "aggressive", "Aggressive" }, { "harder", "Aggressive" },
                { "chill", "Chill" }, { "chiller", "Chill" }, { "calmer", "Chill" }, { "dreamy", "Dreamy" }, { "dreamier", "Dreamy" },
                { "epic", "Epic" }, { "nostalgic", "Nostalgic" }, { "uplifting", "Uplifting" }, { "tense", "Tense" },
                { "romantic", "Romantic" }, { "vintage", "Vintage" },
            };
            for (auto& m : moodWords)
                if (w == m[0])
                {
                    setMood (song, m[1], true);
                    // Moods otherwise add up; sadness is the one in this table that clears
                    // another.
                    if (juce::String (m[1]) == "Sad") setMood (song, "Happy", false);
                    result.changes.add (juce::String (m[1]).toLowerCase());
                    mark (i);
                }

            // A genre by name: "make it house".
            if (! used[(size_t) i])
                for (auto& genre : dvk::options::getBuiltInGenres())
                    if (genre.equalsIgnoreCase (w) || (genre.containsChar (' ') == false && genre.toLowerCase() == w))
                    {
                        // Goes in front of the grooves already there, so the genre named last
                        // comes first. The check on used keeps a word that was already consumed,
                        // as a part name or a mood, from also counting as a genre.
                        song.grooves.insert (0, genre);
                        result.changes.add (genre);
                        mark (i);
                        break;
                    }
        }
    }

    // Tempo is reported once, as the net change: "faster slower" takes 100 to 110 and then 99, and
    // reads "1 BPM slower (99 BPM)". A change the limits cancel is not mentioned.
    if (song.bpm != originalBpm)
    {
        auto delta = song.bpm - originalBpm;
        result.changes.insert (0, juce::String (std::abs (delta)) + " BPM " + (delta > 0 ? "faster" : "slower")
                                      + " (" + juce::String (song.bpm) + " BPM)");
    }

    // Must run after the main pass, since a later word can still mark an earlier one, as "major"
    // does with its note. Bare numbers and lone dashes are passed over.
    for (int i = 0; i < tokens.size(); ++i)
        if (! used[(size_t) i] && ! filler.contains (tokens[i]) && ! tokens[i].containsOnly ("0123456789-'"))
            result.unknown.addIfNotAlreadyThere (tokens[i]);
    return result;
}

// For "faster, darker" at 100 BPM the reply is "Remixed: 10 BPM faster (110 BPM), darker."
juce::String describeRemix (const RemixResult& remix)
{
    juce::String text;
    if (remix.changes.isEmpty())
        text = "Remixed with a new take of every part, since no instruction word changed the song";
    else
        text = "Remixed: " + remix.changes.joinIntoString (", ");

    if (! remix.unknown.isEmpty())
    {
        juce::StringArray quoted;
        // The user's own words are repeated in the reply, so each is cut to 30 characters and the
        // loop below keeps just the first eight.
        for (auto& w : remix.unknown)
            quoted.add ("\"" + w.substring (0, 30) + "\"");
        while (quoted.size() > 8)
            quoted.remove (quoted.size() - 1);
        text << "; these words were not understood and changed nothing: " << quoted.joinIntoString (", ");
    }
    // The pieces above carry no full stop, so this one closes the sentence with or without the
    // list of unknown words.
    return text + ".";
}
}
