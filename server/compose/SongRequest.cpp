/*
 * Turns the JSON body of a compose request into a SongRequest, and back. parseSongRequest resets
 * the request, picks one of two paths by the body's mode and checks the song's length at the end
 * of both. The guided path reads the settings one by one and stops at the first error; the prompt
 * path finds genre, moods, tempo, key, band and form by looking for words in free text. Choices
 * are held as indices into the name lists of dvk::options and dvk::drums, so the numbers written
 * in this code must agree with the order of those lists. toJson writes a request from either path
 * in the guided form.
 */
#include "server/compose/SongRequest.h"
#include "model/options/Drums.h"
#include "model/options/Options.h"
#include "model/theory/Notes.h"

#include <cmath>

namespace dvk::server::compose
{
namespace
{
    // What goes past these three limits, where they are applied, is dropped quietly and the
    // request still goes through. Too many sections or too long a text make the request fail with
    // a message instead.
    constexpr int maxGrooves = 32;
    constexpr int maxSoundsPerList = 16;
    constexpr int maxNameLength = 200;

    // The position of a name in the list, or -1. Only the name asked for is trimmed, not the
    // entries of the list.
    int indexIgnoringCase (const juce::StringArray& names, const juce::String& name)
    {
        auto trimmed = name.trim();
        for (int i = 0; i < names.size(); ++i)
            if (names[i].equalsIgnoreCase (trimmed))
                return i;
        return -1;
    }

    // Sets the flag of each known name in a JSON list. The flags are cleared first, so a missing
    // member, or one that is not a list, leaves them all off; unknown names are passed over
    // without an error. The check against N keeps a name list longer than the array from writing
    // past its end.
    template <size_t N>
    void readFlags (const juce::var& body, const char* member, const juce::StringArray& names,
                    std::array<bool, N>& flags)
    {
        flags.fill (false);
        if (auto* list = body.getProperty (member, {}).getArray())
            for (auto& entry : *list)
                if (entry.isString())
                    if (auto i = indexIgnoringCase (names, entry.toString()); i >= 0 && i < (int) N)
                        flags[(size_t) i] = true;
    }

    /** A whole number from a JSON number; false for text, booleans, fractions and non-finite values. */
    bool readWholeNumber (const juce::var& value, double& number)
    {
        if (! (value.isInt() || value.isInt64() || value.isDouble()) || value.isBool())
            return false;
        number = (double) value;
        // The tolerance lets a value through that is whole but for rounding, such as
        // 119.9999999999, while 120.5 is refused.
        return std::isfinite (number) && std::abs (number - std::round (number)) < 1.0e-9;
    }

    /** The embedded variant of a drum name of a category: its named sound, or the numbered
        form "Kick 6"; -1 for a name the server does not have (a user's own sample). */
    int findDrumVariant (int category, const juce::String& name)
    {
        // The named sounds are tried first, so a sound whose own name looks like the numbered form
        // still gets its own index.
        auto named = dvk::drums::getBuiltInSoundNames (category);
        if (auto i = indexIgnoringCase (named, name); i >= 0)
            return i;

        auto categoryName = dvk::drums::getCategoryNames()[category];
        auto trimmed = name.trim();
        if (trimmed.startsWithIgnoreCase (categoryName + " "))
        {
            // The name counts from 1 and the variant from 0: "Kick 6" gives 5, and a number of 0
            // falls through to -1. At most four digits are taken, so the conversion to int cannot
            // overflow.
            auto number = trimmed.substring (categoryName.length() + 1).trim();
            if (number.isNotEmpty() && number.length() <= 4 && number.containsOnly ("0123456789"))
                if (auto n = number.getIntValue(); n >= 1)
                    return n - 1;
        }
        return -1;
    }

    // Reads an optional text member. A missing member, or a JSON null, which JUCE also holds as
    // void, succeeds with empty text; only a value of another type fails. A caller that needs the
    // text must test for empty itself, as parseSongRequest does with the prompt.
    bool readText (const juce::var& body, const char* member, juce::String& text, juce::String& error,
                   const juce::String& label)
    {
        auto value = body.getProperty (member, {});
        if (value.isVoid() || value.isUndefined())
        {
            text.clear();
            return true;
        }
        if (! value.isString())
        {
            error = "The " + label + " (\"" + juce::String (member) + "\") must be text.";
            return false;
        }
        text = value.toString();
        return true;
    }

    // Reads the lyrics and the voice, for both modes. A voice text other than "male" or "female",
    // in any case, becomes empty rather than an error.
    bool readVoice (const juce::var& body, SongRequest& request, juce::String& error)
    {
        if (! readText (body, "lyrics", request.lyrics, error, "lyrics"))
            return false;
        if (request.lyrics.length() > maxLyricsCharacters)
        {
            error = "The lyrics are too long (" + juce::String (request.lyrics.length())
                  + " characters); at most " + juce::String (maxLyricsCharacters) + " are allowed.";
            return false;
        }

        juce::String gender;
        if (! readText (body, "voiceGender", gender, error, "voice"))
            return false;
        gender = gender.trim().toLowerCase();
        request.voiceGender = (gender == "male" || gender == "female") ? gender : juce::String();
        return true;
    }

    // Fills the arrangement with section indices in playing order. Unlike an unknown instrument
    // family or mood, an unknown section fails the request, and the list may then be partly
    // filled.
    bool readArrangement (const juce::var& body, SongRequest& request, juce::String& error)
    {
        request.arrangement.clear();
        auto value = body.getProperty ("arrangement", {});

        if (! value.isVoid() && ! value.isUndefined())
        {
            auto* list = value.getArray();
            if (list == nullptr)
            {
                error = "The arrangement must be a list of sections.";
                return false;
            }
            if (list->size() > maxSections)
            {
                error = "The arrangement has " + juce::String (list->size()) + " sections; at most "
                      + juce::String (maxSections) + " are allowed.";
                return false;
            }

            auto names = dvk::options::getArrangementSectionNames();
            for (auto& entry : *list)
            {
                auto i = entry.isString() ? indexIgnoringCase (names, entry.toString()) : -1;
                if (i < 0)
                {
                    error = "The arrangement holds an unknown section \"" + entry.toString().substring (0, 40)
                          + "\"; use " + names.joinIntoString (", ") + ".";
                    return false;
                }
                request.arrangement.push_back (i);
            }
        }

        // Covers a missing member and an empty list alike, so the arrangement holds at least one
        // section on success. By getSectionBars this form has 4 + 8 + 8 + 8 + 4 + 8 + 4 = 44 bars,
        // which is 88 seconds at 120 BPM.
        if (request.arrangement.empty())
            request.arrangement = { 0, 1, 2, 1, 3, 2, 4 };
        return true;
    }

    // Reads the guided settings and returns at the first error, with the request filled only up to
    // there. Tempo, key and scale are required. Grooves, drums and arrangement have defaults;
    // instruments, melody, harmony and mood are simply off when not given.
    bool readGuided (const juce::var& body, SongRequest& request, juce::String& error)
    {
        auto bpmValue = body.getProperty ("bpm", {});
        double bpm = 0.0;
        if (bpmValue.isVoid() || bpmValue.isUndefined())
        {
            error = "The blueprint has no tempo (\"bpm\").";
            return false;
        }
        if (! readWholeNumber (bpmValue, bpm) || bpm < minBpm || bpm > maxBpm)
        {
            error = "The tempo must be a whole number of BPM from " + juce::String (minBpm) + " to "
                  + juce::String (maxBpm) + ".";
            return false;
        }
        // Rounded rather than cut, because readWholeNumber accepts values a hair under a whole
        // number: 119.9999999999 must become 120, not 119.
        request.bpm = (int) std::round (bpm);

        auto keyValue = body.getProperty ("key", {});
        auto keyText = keyValue.isString() ? keyValue.toString().trim() : juce::String();
        auto keyIndex = indexIgnoringCase (dvk::options::getKeyNames(), keyText);
        // A two-letter name that the key list lacks can still be a note: "Eb" has 'b' in second
        // place and goes to parseNoteName. Both lookups end up in request.root, so the key list
        // must run in semitones from C, the numbering in which interpretPrompt uses 9 for A.
        if (keyIndex < 0 && keyText.length() == 2 && (keyText[1] == 'b' || keyText[1] == '#'))
            keyIndex = dvk::theory::parseNoteName (keyText);
        if (keyIndex < 0)
        {
            error = keyValue.isVoid() ? juce::String ("The blueprint has no key (\"key\").")
                                      : "Unknown key \"" + keyValue.toString().substring (0, 20)
                                            + "\"; use a key from C to B (C, C#, D ... B).";
            return false;
        }
        request.root = keyIndex;

        auto scaleValue = body.getProperty ("scale", {});
        auto scaleNames = dvk::options::getScaleNames();
        auto scaleIndex = scaleValue.isString() ? indexIgnoringCase (scaleNames, scaleValue.toString()) : -1;
        if (scaleIndex < 0)
        {
            error = scaleValue.isVoid() ? juce::String ("The blueprint has no scale (\"scale\").")
                                        : "Unknown scale \"" + scaleValue.toString().substring (0, 40)
                                              + "\"; use one of " + scaleNames.joinIntoString (", ") + ".";
            return false;
        }
        // Not final for index 8: at the end, once the moods are known, it is replaced by 4 with
        // Bright, Happy or Uplifting, and by 0 otherwise.
        request.scale = scaleIndex;

        request.grooves.clear();
        if (auto* list = body.getProperty ("grooves", {}).getArray())
            for (auto& entry : *list)
                if (entry.isString() && entry.toString().trim().isNotEmpty() && request.grooves.size() < maxGrooves)
                    request.grooves.add (entry.toString().trim().substring (0, maxNameLength));
        // Without a usable list the single "groove" is taken, and failing that the first built-in
        // genre. So grooves has at least one entry from here on, which toJson reads as grooves[0].
        if (request.grooves.isEmpty())
        {
            auto single = body.getProperty ("groove", {});
            request.grooves.add (single.isString() && single.toString().trim().isNotEmpty()
                                     ? single.toString().trim().substring (0, maxNameLength)
                                     : dvk::options::getBuiltInGenres()[0]);
        }

        // Drums: every category plays its first sound unless the blueprint says otherwise.
        auto drums = body.getProperty ("drums", {});
        auto categories = dvk::drums::getCategoryNames();
        for (int c = 0; c < numDrumCategories; ++c)
        {
            auto& variants = request.drums[(size_t) c];
            // This default stays when "drums" is not an object or the category's value is not
            // text. Any text replaces it, even an empty one, so "" leaves the category with no
            // sound.
            variants = { 0 };
            if (! drums.isObject())
                continue;
            auto value = drums.getProperty (juce::Identifier (categories[c]), {});
            if (! value.isString())
                continue;

            variants.clear();
            juce::StringArray names;
            names.addTokens (value.toString(), ",", {});
            names.trim();
            names.removeEmptyStrings();
            for (auto& name : names)
            {
                // The limit counts the variants kept, not the names read, so duplicates do not use
                // it up.
                if ((int) variants.size() >= maxSoundsPerList)
                    break;
                auto variant = findDrumVariant (c, name);
                if (variant < 0)
                {
                    // An unknown name is replaced by the first sound and counted. If "Kick 6" is
                    // known and "Mine" is not, "Kick 6, Mine, Kick 6" gives the variants 5 and 0
                    // and one replacement; the second "Kick 6" is already in the list.
                    ++request.replacedDrumSounds;
                    variant = 0;
                }
                if (std::find (variants.begin(), variants.end(), variant) == variants.end())
                    variants.push_back (variant);
            }
        }

        for (auto& s : request.sounds)
            s.clear();
        auto families = dvk::options::getInstrumentFamilyNames();
        // An entry with an unknown family is skipped without an error, and a second entry for the
        // same family replaces the first.
        if (auto* list = body.getProperty ("instruments", {}).getArray())
        {
            for (auto& entry : *list)
            {
                auto familyValue = entry.getProperty ("family", {});
                auto f = familyValue.isString() ? indexIgnoringCase (families, familyValue.toString()) : -1;
                if (f < 0)
                    continue;

                juce::StringArray names;
                // "sounds" wins whenever it is a list, even an empty one; the comma-separated
                // "sound" is read only when it is not.
                if (auto* sounds = entry.getProperty ("sounds", {}).getArray())
                {
                    for (auto& s : *sounds)
                        if (s.isString())
                            names.add (s.toString().trim().substring (0, maxNameLength));
                }
                else if (auto sound = entry.getProperty ("sound", {}); sound.isString())
                {
                    names.addTokens (sound.toString(), ",", {});
                    names.trim();
                }
                names.removeEmptyStrings();
                // Naming a family is enough to switch it on: without a usable sound name it gets
                // its first built-in one.
                if (names.isEmpty())
                    names.add (dvk::options::getInstrumentSoundNames (f)[0]);
                while (names.size() > maxSoundsPerList)
                    names.remove (names.size() - 1);
                request.sounds[(size_t) f] = names;
            }
        }

        readFlags (body, "melody", dvk::options::getMelodyIdeaNames(), request.melody);
        readFlags (body, "harmony", dvk::options::getHarmonyStyleNames(), request.harmony);
        // The moods must be read before the scale is settled below, because that choice asks
        // hasMood.
        readFlags (body, "mood", dvk::options::getMoodNames(), request.mood);

        if (! readArrangement (body, request, error))
            return false;

        // Custom has no fixed notes: minor for the dark moods, else major.
        if (request.scale == 8)
            request.scale = (request.hasMood ("Bright") || request.hasMood ("Happy") || request.hasMood ("Uplifting")) ? 4 : 0;
        return true;
    }

    // Finds a word that has no letter or digit on either side: "bass" is not found in "bassline",
    // but is in "bass-heavy". After a hit inside a longer word the search goes on one character
    // later, so "bassline and bass" still matches. Case counts, so callers pass lower-case text
    // and words, except where a capital is the point.
    bool containsWord (const juce::String& text, const juce::String& word)
    {
        for (int at = text.indexOf (word); at >= 0; at = text.indexOf (at + 1, word))
        {
            juce::juce_wchar before = at == 0 ? ' ' : text[at - 1];
            juce::juce_wchar after = at + word.length() >= text.length() ? ' ' : text[at + word.length()];
            if (! juce::CharacterFunctions::isLetterOrDigit (before) && ! juce::CharacterFunctions::isLetterOrDigit (after))
                return true;
        }
        return false;
    }

    // The search words of one genre, separated by '|', with its index in getBuiltInGenres() and
    // the tempo it gets when the prompt names none.
    struct GenreWords { int genre; const char* words; int bpm; };

    const std::vector<GenreWords>& getGenreWords()
    {
        // The order of the entries decides, since interpretPrompt takes the first one that matches
        // wherever its word stands in the prompt. Neo soul must come before soul, or "neo soul"
        // would be read as soul; "jazz house" gives house because jazz is last.
        static const std::vector<GenreWords> table {
            { 0,  "g-funk|gfunk|g funk|west coast|westcoast", 92 }, { 1, "trap", 140 }, { 2, "boom bap|boombap|boom-bap", 90 },
            { 3,  "afrobeats|afrobeat|afro", 104 }, { 4, "r&b|rnb", 80 }, { 24, "neo soul|neo-soul", 78 },
            { 5,  "soul|motown", 96 }, { 6, "house|deep house", 124 }, { 7, "drill", 142 },
            { 8,  "synthwave|retrowave|80s", 108 }, { 9, "lo-fi|lofi|lo fi", 82 }, { 10, "reggaeton|dembow", 96 },
            { 11, "pop", 112 }, { 12, "acoustic|folk", 96 }, { 13, "orchestral|cinematic|film|score", 88 },
            { 14, "drum and bass|drum & bass|drum n bass|dnb|d&b", 172 }, { 15, "jungle", 168 },
            { 16, "techno", 128 }, { 17, "new west", 100 }, { 18, "dubstep", 140 },
            { 19, "uk garage|garage|ukg|2-step", 132 }, { 20, "breakbeat|breaks", 130 },
            { 21, "edm|festival|big room", 128 }, { 22, "rock", 120 }, { 23, "country", 100 }, { 25, "jazz|swing", 110 },
        };
        return table;
    }
}

// The name must match its list entry exactly, case included. A name that is not in the list gives
// false, so a misspelled name in a call goes unnoticed. The two lookups below work the same way.
bool SongRequest::hasMood (const char* name) const
{
    auto i = dvk::options::getMoodNames().indexOf (name);
    return i >= 0 && mood[(size_t) i];
}

bool SongRequest::hasHarmony (const char* name) const
{
    auto i = dvk::options::getHarmonyStyleNames().indexOf (name);
    return i >= 0 && harmony[(size_t) i];
}

bool SongRequest::hasMelodyIdea (const char* name) const
{
    auto i = dvk::options::getMelodyIdeaNames().indexOf (name);
    return i >= 0 && melody[(size_t) i];
}

// The length in bars of a section index, 0 Intro to 4 Outro. An index outside that range is
// clamped to the nearer end.
int getSectionBars (int section)
{
    static const int bars[] = { 4, 8, 8, 4, 4 };
    return bars[juce::jlimit (0, 4, section)];
}

// Counts four beats to a bar: 24 bars at 96 BPM last 24 * 4 * 60 / 96 = 60 seconds. A tempo below
// 1 is taken as 1, so the division cannot be by zero.
double getSongSeconds (const SongRequest& request)
{
    int bars = 0;
    for (auto s : request.arrangement)
        bars += getSectionBars (s);
    return bars * 4.0 * 60.0 / juce::jmax (1, request.bpm);
}

// The index follows the order of getStemNames(), the same order in which the renderer pairs names
// with score.stems; -1 for an unknown name.
int findStemIndex (const juce::String& name)
{
    auto names = dvk::getStemNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase (name.trim()))
            return i;
    return -1;
}

// Uses the member names that readGuided and readVoice read, so the result can be parsed again. A
// prompt request goes out as the settings found in it, without the prompt text. Indices are
// written as names, so they must lie within their lists.
juce::var SongRequest::toJson() const
{
    auto* o = new juce::DynamicObject();
    // The var holds a counted reference from here on, so the object is freed with the last var
    // that refers to it.
    juce::var json (o);
    o->setProperty ("mode", "humanGuided");
    o->setProperty ("bpm", bpm);
    o->setProperty ("key", dvk::options::getKeyNames()[root]);
    o->setProperty ("scale", dvk::options::getScaleNames()[scale]);
    o->setProperty ("groove", grooves[0]);

    juce::Array<juce::var> grooveList;
    for (auto& g : grooves)
        grooveList.add (g);
    o->setProperty ("grooves", grooveList);

    auto* drumObject = new juce::DynamicObject();
    auto categories = dvk::drums::getCategoryNames();
    for (int c = 0; c < numDrumCategories; ++c)
    {
        juce::StringArray names;
        for (auto v : drums[(size_t) c])
            names.add (dvk::drums::getSoundName (c, v));
        // A category without variants is written as empty text, which readGuided takes as no
        // sound; leaving the member out would bring its first sound back.
        drumObject->setProperty (juce::Identifier (categories[c]), names.joinIntoString (", "));
    }
    o->setProperty ("drums", juce::var (drumObject));

    juce::Array<juce::var> instruments;
    auto families = dvk::options::getInstrumentFamilyNames();
    for (int f = 0; f < numFamilies; ++f)
    {
        if (! isFamilyOn (f))
            continue;
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("family", families[f]);
        entry->setProperty ("sound", sounds[(size_t) f].joinIntoString (", "));
        juce::Array<juce::var> list;
        for (auto& s : sounds[(size_t) f])
            list.add (s);
        // This list is what readGuided prefers. It keeps a name that contains a comma whole, while
        // "sound" would be split there.
        entry->setProperty ("sounds", list);
        instruments.add (juce::var (entry));
    }
    o->setProperty ("instruments", instruments);

    // Names come out in the order of the name list, whatever order the request gave them in.
    auto flagList = [] (const juce::StringArray& names, const auto& flags)
    {
        juce::Array<juce::var> list;
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i])
                list.add (names[(int) i]);
        return list;
    };
    o->setProperty ("melody", flagList (dvk::options::getMelodyIdeaNames(), melody));
    o->setProperty ("harmony", flagList (dvk::options::getHarmonyStyleNames(), harmony));
    o->setProperty ("mood", flagList (dvk::options::getMoodNames(), mood));

    juce::Array<juce::var> sections;
    for (auto s : arrangement)
        sections.add (dvk::options::getArrangementSectionNames()[s]);
    o->setProperty ("arrangement", sections);
    o->setProperty ("lyrics", lyrics);
    if (lyrics.isNotEmpty() && voiceGender.isNotEmpty())
        o->setProperty ("voiceGender", voiceGender);
    return json;
}

// On false, error holds the message and the request may be half filled, so it must not be used.
// The reset at the start keeps an earlier request from showing through, for instance in
// replacedDrumSounds, which readGuided only adds to.
bool parseSongRequest (const juce::var& body, SongRequest& request, juce::String& error)
{
    request = SongRequest();

    if (! body.isObject() || body.isArray())
    {
        error = "The blueprint must be a JSON object.";
        return false;
    }

    auto mode = body.getProperty ("mode", {});
    if (! mode.isVoid() && ! mode.isString())
    {
        error = "The compose mode (\"mode\") must be text.";
        return false;
    }

    // A missing mode gives empty text here and so takes the guided path. The comparison is
    // case-sensitive: "Prompt" is refused as unknown.
    auto modeText = mode.toString();
    if (modeText == "prompt")
    {
        request.promptMode = true;
        if (! readText (body, "prompt", request.prompt, error, "prompt") || ! readVoice (body, request, error))
            return false;
        // Trimmed before both checks, so a prompt of spaces alone counts as empty and outer spaces
        // do not count towards the limit.
        request.prompt = request.prompt.trim();
        if (request.prompt.isEmpty())
        {
            error = "Please describe the song you want in the prompt.";
            return false;
        }
        if (request.prompt.length() > maxPromptCharacters)
        {
            error = "The prompt is too long (" + juce::String (request.prompt.length()) + " characters); at most "
                  + juce::String (maxPromptCharacters) + " are allowed.";
            return false;
        }
        interpretPrompt (request);
    }
    else if (modeText.isEmpty() || modeText == "humanGuided")
    {
        if (! readGuided (body, request, error) || ! readVoice (body, request, error))
            return false;
    }
    else
    {
        error = "Unknown compose mode \"" + modeText.substring (0, 40) + "\"; use \"humanGuided\" or \"prompt\".";
        return false;
    }

    // Needs the tempo and the arrangement, so it comes after either path has filled them. A song
    // of exactly the limit is allowed.
    auto seconds = getSongSeconds (request);
    if (seconds > maxSongSeconds)
    {
        // 605.4 seconds are shown as "10:05": 10 whole minutes, and 605 % 60 = 5 padded to two
        // digits.
        auto minutes = (int) (seconds / 60.0);
        error = "This song would last " + juce::String (minutes) + ":" + juce::String ((int) seconds % 60).paddedLeft ('0', 2)
              + " minutes; the longest is " + juce::String ((int) (maxSongSeconds / 60)) + " minutes. "
              + "Use fewer sections or a faster tempo.";
        return false;
    }
    return true;
}

// Fills the musical settings from the words of request.prompt. It cannot fail, as each setting has
// a default: "A song about rain" gives pop at 112 BPM in C major. The order matters: the genre
// comes first because tempo, mode and band build on it, and the moods come before the key because
// the choice of minor asks hasMood. Lyrics and voice are left alone.
void interpretPrompt (SongRequest& request)
{
    auto text = " " + request.prompt.toLowerCase() + " ";

    // Genre and its tempo. The genre's name is then taken out of the text, so that the
    // words of "drum and bass" or "boom bap" are not read again as instruments or moods.
    int genre = 11, tempo = 112;
    for (auto& g : getGenreWords())
    {
        juce::StringArray words;
        words.addTokens (g.words, "|", {});
        juce::String found;
        // The longest matching word is kept so that the whole name is removed: for "deep house",
        // taking "house" would leave "deep" behind.
        for (auto& w : words)
            if (containsWord (text, w) && w.length() > found.length())
                found = w;
        if (found.isNotEmpty())
        {
            genre = g.genre;
            tempo = g.bpm;
            text = text.replace (found, " ");
            break;
        }
    }
    request.grooves = { dvk::options::getBuiltInGenres()[genre] };

    // Moods and their synonyms.
    struct MoodWords { int mood; const char* words; };
    // The numbers are positions in getMoodNames(), by which hasMood finds the flags again. Several
    // moods can be set by one prompt.
    static const MoodWords moods[] = {
        { 0, "dark|darker|evil|sinister|gloomy|moody" }, { 1, "bright|brighter|sunny|shiny" },
        { 2, "sad|melancholic|melancholy|heartbreak|lonely|blue" }, { 3, "happy|joyful|cheerful|fun" },
        { 4, "aggressive|angry|hard|heavy|intense|energetic" }, { 5, "chill|chilled|relaxed|calm|mellow|laid back|laid-back" },
        { 6, "dreamy|dream|ethereal|ambient|floating" }, { 7, "epic|huge|massive|anthem|anthemic" },
        { 8, "nostalgic|nostalgia|memories" }, { 9, "uplifting|hopeful|inspiring|euphoric" },
        { 10, "tense|tension|suspense|suspenseful|anxious" }, { 11, "romantic|love|sensual|sexy" },
        { 12, "vintage|old school|old-school|retro|classic" },
    };
    request.mood.fill (false);
    for (auto& m : moods)
    {
        juce::StringArray words;
        words.addTokens (m.words, "|", {});
        for (auto& w : words)
            if (containsWord (text, w))
                request.mood[(size_t) m.mood] = true;
    }

    // Tempo: a number before "bpm", else the genre's tempo moved by the words.
    request.bpm = tempo;
    juce::StringArray tokens;
    tokens.addTokens (text, " ,.;:!?()", {});
    tokens.removeEmptyStrings();
    bool tempoGiven = false;
    for (int i = 0; i < tokens.size(); ++i)
    {
        auto t = tokens[i];
        juce::String number;
        // Understands both "92bpm" and "92 bpm". The first number of at most three digits wins,
        // and one out of range is moved to the nearer limit instead of being refused as in
        // readGuided.
        if (t.endsWith ("bpm") && t.length() > 3)
            number = t.dropLastCharacters (3);
        else if (i + 1 < tokens.size() && tokens[i + 1] == "bpm")
            number = t;
        if (number.isNotEmpty() && number.containsOnly ("0123456789") && number.length() <= 3)
        {
            request.bpm = juce::jlimit (minBpm, maxBpm, number.getIntValue());
            tempoGiven = true;
            break;
        }
    }
    if (! tempoGiven)
    {
        // From pop's 112 BPM, "slow" gives 89.6, rounded to 90, and "fast" gives 128.8, rounded to
        // 129. Slow words win if both kinds occur, and neither counts once a tempo was given.
        if (containsWord (text, "slow") || containsWord (text, "slower") || containsWord (text, "ballad"))
            request.bpm = juce::jlimit (minBpm, maxBpm, (int) std::round (request.bpm * 0.8));
        else if (containsWord (text, "fast") || containsWord (text, "faster") || containsWord (text, "upbeat"))
            request.bpm = juce::jlimit (minBpm, maxBpm, (int) std::round (request.bpm * 1.15));
    }

    // Key: "in A minor", "D major", "F#m", "key of C".
    bool minor = ! (request.hasMood ("Happy") || request.hasMood ("Bright") || request.hasMood ("Uplifting")
                    || genre == 11 || genre == 12 || genre == 23 || genre == 22);
    int root = 9;   // A
    bool keyGiven = false;
    for (int i = 0; i < tokens.size() && ! keyGiven; ++i)
    {
        auto t = tokens[i];
        auto next = i + 1 < tokens.size() ? tokens[i + 1] : juce::String();
        auto previous = i > 0 ? tokens[i - 1] : juce::String();
        auto pc = dvk::theory::parseNoteName (t);
        if (pc < 0)
            continue;

        // Splits a token into note and mode: "f#m" becomes "f#" and "m", "bb" is all note. An
        // ordinary word that starts with a note letter leaves a rest that matches no mode below
        // and is passed over.
        auto base = t.substring (0, (t.length() > 1 && (t[1] == '#' || t[1] == 'b')) ? 2 : 1);
        auto rest = t.substring (base.length());
        bool modeWordNext = next == "minor" || next == "major" || next == "min" || next == "maj";
        // A bare key name is its major key ("in the key of Eb"); a lone "a" only names a
        // key with its mode ("in a minor") or written as a capital ("in A"), else it is
        // the article.
        const auto original = " " + request.prompt + " ";
        const bool article = t == "a" && ! modeWordNext && ! containsWord (original, "in A") && ! containsWord (original, "of A");
        // The article test looks at the whole prompt, so in "a song in A" the first "a" passes it
        // as well. It is held back here because neither "in" nor "of" comes before it; the last
        // one follows "in" and sets the root.
        if (rest.isEmpty() && ! article && (modeWordNext || previous == "in" || previous == "of"))
        {
            root = pc;
            minor = modeWordNext && next.startsWith ("min");
            keyGiven = true;
        }
        else if (rest == "m" || rest == "min" || rest == "minor")
        {
            root = pc;
            minor = true;
            keyGiven = true;
        }
        else if (rest == "maj" || rest == "major")
        {
            root = pc;
            minor = false;
            keyGiven = true;
        }
    }
    if (! keyGiven && containsWord (text, "major"))
        minor = false;
    else if (! keyGiven && containsWord (text, "minor"))
        minor = true;
    // Without a key the song is in A minor or C major, which share the same notes.
    if (! keyGiven && ! minor)
        root = 0;

    request.root = root;
    request.scale = minor ? 0 : 4;

    // Instruments named in the prompt, else what the genre usually has.
    struct FamilyWords { int family; const char* words; };
    static const FamilyWords families[] = {
        { 0, "piano|keys|rhodes|keyboard" }, { 1, "guitar|guitars" }, { 2, "bass|bassline|808" },
        { 3, "strings|violin|violins|cello|orchestra" }, { 4, "pad|pads|synth pad" }, { 5, "choir|voices|vox" },
        { 6, "lead|synth|synths|synthesizer" }, { 7, "bell|bells|music box|kalimba|marimba|vibraphone" },
        { 8, "brass|horns|horn|trumpet|sax|saxophone" }, { 9, "flute|flutes|woodwind" }, { 10, "organ" },
    };
    // The genre's band, with every instrument the prompt names added to it.
    for (auto& s : request.sounds)
        s.clear();
    // The default band, replaced below for some groups of genres. Each family in it gets its first
    // built-in sound.
    std::vector<int> band { 0, 2, 4 };
    if (genre == 12 || genre == 22 || genre == 23)      band = { 1, 2, 0 };
    else if (genre == 13)                               band = { 3, 8, 0 };
    else if (genre == 25 || genre == 24 || genre == 5)  band = { 0, 2, 8 };
    else if (genre == 6 || genre == 16 || genre == 21 || genre == 8) band = { 6, 2, 4 };
    for (auto f : band)
        request.sounds[(size_t) f] = { dvk::options::getInstrumentSoundNames (f)[0] };
    for (auto& f : families)
    {
        juce::StringArray words;
        words.addTokens (f.words, "|", {});
        for (auto& w : words)
            if (containsWord (text, w) && request.sounds[(size_t) f.family].isEmpty())
                request.sounds[(size_t) f.family] = { dvk::options::getInstrumentSoundNames (f.family)[0] };
    }
    // Must come after the loops above, since it replaces the first bass sound they may have set.
    // "808s" is tested on its own because containsWord does not find "808" in it.
    if (genre == 1 || genre == 7 || containsWord (text, "808") || containsWord (text, "808s"))
        request.sounds[2] = { "808 Bass" };

    for (auto& d : request.drums)
        d = { 0 };
    // For acoustic and orchestral these categories are left without a sound; the others keep their
    // first one.
    if (genre == 12 || genre == 13)
        for (int c : { 2, 3, 4, 5, 6, 8 })
            request.drums[(size_t) c].clear();

    request.melody.fill (false);
    request.melody[0] = true;                            // Repeating Motif
    request.melody[15] = true;                           // Human Velocity
    request.harmony.fill (false);
    request.harmony[minor ? 0 : 1] = true;               // Minor or Major 7ths
    request.harmony[5] = true;                           // Smooth Voice Leading

    // The forms have 24, 60 and 44 bars by getSectionBars, about 51, 129 and 94 seconds at 112
    // BPM. "short" wins if both words occur.
    if (containsWord (text, "short"))
        request.arrangement = { 0, 1, 2, 4 };
    else if (containsWord (text, "long"))
        request.arrangement = { 0, 1, 2, 1, 2, 3, 2, 2, 4 };
    else
        request.arrangement = { 0, 1, 2, 1, 3, 2, 4 };
}
}
