/*
 * Builds the list of playable presets from a folder tree with one subfolder per category, reading
 * a root note and a readable name out of each audio file's name. rescan drives this: it takes the
 * sorted files of a category, cleans each name, picks the text to show and makes the name unique,
 * because category and name together form the key under which favourites are stored. Favourites
 * are merged in last, from a text file that setFavourite rewrites whole, so rescan must have
 * loaded them before the first setFavourite. installFromFolder copies files into the same layout
 * but leaves the list alone until the next rescan.
 */
#include "engine/instrument/InstrumentLibrary.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <algorithm>

namespace dvk
{
namespace
{
    const char* const presetExtensions = "wav;aif;aiff;flac";

    // Cuts at the last dot only, so "Pad v1.2.wav" gives "Pad v1.2".
    juce::String withoutExtension (const juce::String& fileName)
    {
        return fileName.upToLastOccurrenceOf (".", false, false).trim();
    }

    // Looks at the end of the text only, so "Pad 1060" passes with "060". The length test keeps
    // the loop from starting at a negative index.
    bool lastThreeAreDigits (const juce::String& text)
    {
        const int n = text.length();
        if (n < 3)
            return false;

        for (int i = n - 3; i < n; ++i)
            if (! juce::CharacterFunctions::isDigit (text[i]))
                return false;

        return true;
    }

    // An empty text passes, which isKeyToken relies on to accept a bare letter such as "C".
    bool isAllDigits (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (! juce::CharacterFunctions::isDigit (*p))
                return false;
        return true;
    }

    /** 1 to 3 characters: a letter A-G, an optional '#' or 'b', then nothing or digits. */
    bool isKeyToken (const juce::String& word)
    {
        const int n = word.length();
        if (n < 1 || n > 3)
            return false;

        const auto upper = word.toUpperCase();
        const auto first = upper[0];
        if (first < 'A' || first > 'G')
            return false;

        // The word is in upper case by now, so a flat sign shows up as 'B': "Bb3" becomes "BB3",
        // the second B is skipped and "3" passes as digits. "Bad" fails, because "AD" is left
        // over.
        int next = 1;
        if (next < n && (upper[next] == '#' || upper[next] == 'B'))
            ++next;

        return isAllDigits (upper.substring (next));
    }

    juce::StringArray splitWords (const juce::String& text)
    {
        juce::StringArray words;
        words.addTokens (text, " ", "");
        // Runs backwards because remove shifts the later words down. Runs of spaces would
        // otherwise leave empty words that upset the tests on the last word.
        for (int i = words.size(); --i >= 0;)
            if (words[i].trim().isEmpty())
                words.remove (i);
        return words;
    }

    bool isAllLower (const juce::String& word)  { return word == word.toLowerCase(); }
    bool isAllUpper (const juce::String& word)  { return word == word.toUpperCase(); }

    // Listed abbreviations become upper case, words in a single case get one leading capital, and
    // mixed-case words stay as they are: "warm PAD ep McFly" gives "Warm Pad EP McFly".
    juce::String capitaliseWords (const juce::String& text)
    {
        static const juce::StringArray upperWords { "EP", "EDM", "XL", "DJ", "FX", "TV", "UK", "US", "LA", "NY",
                                                    "II", "III", "IV", "VI", "VII", "X", "XI", "XII", "MPC", "RNB", "LP" };
        juce::StringArray out;

        for (auto word : splitWords (text))
        {
            bool special = false;
            for (auto& u : upperWords)
                if (word.equalsIgnoreCase (u))
                    special = true;

            if (special)
                out.add (word.toUpperCase());
            else if (isAllLower (word) || isAllUpper (word))
                out.add (word.substring (0, 1).toUpperCase() + word.substring (1).toLowerCase());
            else
                out.add (word);
        }

        return out.joinIntoString (" ");
    }

    // Puts a space only where an upper-case letter directly follows a lower-case one: "WarmPad"
    // becomes "Warm Pad", while "EPStage" stays whole.
    juce::String spaceCamelCase (const juce::String& text)
    {
        juce::String out;
        juce::juce_wchar previous = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (juce::CharacterFunctions::isUpperCase (c) && juce::CharacterFunctions::isLowerCase (previous))
                out << ' ';
            out << juce::String::charToString (c);
            previous = c;
        }

        return out;
    }

    // Searches subfolders too and skips names that start with a dot. Symbolic links are followed,
    // but not round in cycles.
    juce::Array<juce::File> findPresetFiles (const juce::File& folder)
    {
        juce::Array<juce::File> found;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                      juce::File::FollowSymlinks::noCycles))
        {
            const auto file = entry.getFile();
            if (file.hasFileExtension (presetExtensions) && ! file.getFileName().startsWith ("."))
                found.add (file);
        }

        // The directory order is not fixed, and rescan numbers equal names in the order it meets
        // them, so the files are sorted. The case-sensitive second comparison settles paths that
        // differ only in case.
        std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
        {
            const int c = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
            return c != 0 ? c < 0 : a.getFullPathName() < b.getFullPathName();
        });

        return found;
    }
}

//==============================================================================
juce::String InstrumentLibrary::Preset::getFavouriteKey() const
{
    // Built from name, not displayName, so a change to the shown text leaves stored favourites
    // matching.
    return category + "/" + name;
}

// A three-digit ending from 000 to 127 is taken as the MIDI note, so "Pad 048.wav" gives 48.
// Otherwise the text after the last "key " is matched against the note names, giving 60 to 71:
// "Warm Key F#.wav" gives 66. Without a match the result is 60.
int InstrumentLibrary::rootNoteFromFileName (const juce::String& fileName)
{
    const auto base = withoutExtension (fileName);

    if (lastThreeAreDigits (base))
    {
        const int value = base.getLastCharacters (3).getIntValue();
        if (value <= 127)
            return value;
    }

    const int keyPos = base.toLowerCase().lastIndexOf ("key ");
    if (keyPos >= 0)
    {
        static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        const auto text = base.substring (keyPos + 4).trim().toUpperCase();

        for (int i = 0; i < 12; ++i)
        {
            const juce::String name (names[i]);
            // The name must be the whole text or be followed by a space, otherwise "C" would
            // already match "C#".
            if (text == name || text.startsWith (name + " "))
                return 60 + i;
        }
    }

    return 60;
}

// Strips the note number, category prefixes and key from a file name. "Pads - Warm Glass Key C
// 060.wav" loses "060", then "Pads - ", then "C" and "Key", and ends as "Warm Glass". "Key C
// 060.wav" has nothing left and returns the fallback, which rescan sets to the category.
juce::String InstrumentLibrary::makeDisplayName (const juce::String& fileName, const juce::String& fallback)
{
    auto base = withoutExtension (fileName);

    if (lastThreeAreDigits (base))
        base = base.dropLastCharacters (3).trim();

    static const char* const prefixes[] = { "Pad", "Pads", "Key", "Keys", "Bell", "Bells", "Pluck", "Plucks", "Lead",
                                            "Leads", "Synth", "String", "Strings", "Brass", "Horn", "Flute", "Guitar",
                                            "Guitars", "Organ", "Poly", "Vox", "Misc", "Organic", "Synth Guitar",
                                            "World", "Harp" };
    // The last separator is an en dash between spaces, given as UTF-8 bytes and therefore built
    // with fromUTF8.
    const juce::String separators[] = { " - ", "-", juce::String::fromUTF8 (" \xe2\x80\x93 ") };

    for (auto* word : prefixes)
    {
        for (auto& separator : separators)
        {
            const auto prefix = juce::String (word) + separator;
            // The length test keeps a name that is nothing but a prefix.
            if (base.startsWithIgnoreCase (prefix) && base.length() > prefix.length())
            {
                base = base.substring (prefix.length()).trim();
                // Leaves the separator loop only, so prefixes later in the table can still be
                // stripped: "Lead - Synth - Rise" loses both. In "Synth - Lead - Rise" the entry
                // for "Lead" has already passed, and "Lead - Rise" remains.
                break;
            }
        }
    }

    auto words = splitWords (base);

    // The size test keeps a name that is a single key-like word, such as "A3". The loop goes on
    // only after removing a "key" and note pair; a lone note is removed once.
    while (words.size() > 1 && isKeyToken (words[words.size() - 1]))
    {
        words.remove (words.size() - 1);

        if (words[words.size() - 1].equalsIgnoreCase ("key"))
            words.remove (words.size() - 1);
        else
            break;
    }

    // Catches a second note left by the loop, but only one with an accidental or digits: "Glass A3
    // C" becomes "Glass", while "Plan B C" keeps its "B".
    if (words.size() > 1 && isKeyToken (words[words.size() - 1]) && words[words.size() - 1].length() > 1)
        words.remove (words.size() - 1);

    // The split comes before capitaliseWords, which leaves mixed-case words alone: "DarkPAD" must
    // first become "Dark PAD" to end as "Dark Pad".
    auto joined = spaceCamelCase (words.joinIntoString (" ")).trim().replace ("  ", " ");
    auto result = capitaliseWords (joined);

    return result.isEmpty() ? fallback : result;
}

// Drops a short lead-in that repeats the start of the category: "Str - Warm Section" in "Strings"
// becomes "Warm Section". If nothing follows the separator, the preset name is returned unchanged.
juce::String InstrumentLibrary::deriveDisplayName (const juce::String& presetName, const juce::String& category)
{
    auto out = presetName.trim();

    for (auto* separator : { " - ", "- ", " -", "-" })
    {
        const int pos = out.indexOf (separator);
        // Position 0 is ruled out because the text before it would be empty, and every category
        // starts with an empty text.
        if (pos >= 1 && pos <= 8)
        {
            const auto before = out.substring (0, pos).trim();
            if (category.startsWithIgnoreCase (before) || before.equalsIgnoreCase ("MISC"))
            {
                out = out.substring (pos + (int) std::strlen (separator)).trim();
                break;
            }
        }
    }

    // Names of up to three characters, such as "MPC", keep their capitals. Only a space starts a
    // new word here, so "HI-FI KEYS" becomes "Hi-fi Keys".
    if (out.length() >= 4 && out == out.toUpperCase())
    {
        juce::String titled;
        bool startOfWord = true;
        for (auto p = out.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            titled << juce::String::charToString (startOfWord ? juce::CharacterFunctions::toUpperCase (c)
                                                              : juce::CharacterFunctions::toLowerCase (c));
            startOfWord = (c == ' ');
        }
        out = titled;
    }

    return out.isEmpty() ? presetName : out;
}

//==============================================================================
void InstrumentLibrary::rescan()
{
    // Ends the life of the old entries, so a pointer from findPreset must not be kept across a
    // rescan.
    presets.clearQuick();

    const auto root = instruments::getInstrumentsFolder();
    if (root == juce::File() || ! root.isDirectory())
    {
        hasLibraryFolder = false;
        return;
    }

    hasLibraryFolder = true;
    juce::StringArray keysSeen;
    const auto& renames = instruments::presetRenameTable();

    for (auto& category : instruments::categoryNames())
    {
        const auto folder = root.getChildFile (category);
        if (! folder.isDirectory())
            continue;

        for (auto& file : findPresetFiles (folder))
        {
            Preset preset;
            preset.category = category;
            preset.file = file;
            preset.isFavourite = false;
            preset.rootNote = rootNoteFromFileName (file.getFileName());

            const auto name = makeDisplayName (file.getFileName(), category);

            juce::String display;
            for (auto& row : renames)
            {
                // Rows are matched on the cleaned name before numbering, with case significant for
                // the name but not for the category. The first match wins.
                if (row.category.equalsIgnoreCase (category) && row.presetName.trim() == name.trim())
                {
                    display = row.displayName;
                    break;
                }
            }
            preset.displayName = display.isNotEmpty() ? display : deriveDisplayName (name, category);

            preset.name = name;
            // "Warm Glass 048.wav" and "Warm Glass 060.wav" both clean to "Warm Glass", so the
            // second is named "Warm Glass 2". Keys stay unique, while both entries show the same
            // displayName.
            for (int n = 2; keysSeen.contains (preset.getFavouriteKey()); ++n)
                preset.name = name + " " + juce::String (n);

            keysSeen.add (preset.getFavouriteKey());
            presets.add (preset);
        }
    }

    // Comes after the loop because favourites are matched by the final, numbered keys.
    loadFavourites();

    for (auto& preset : presets)
        preset.isFavourite = favourites.contains (preset.getFavouriteKey());
}

// Returns how many files are in place, counting those already there as well as new copies; failed
// copies are left out. Files from subfolders of a category land directly in the category's folder.
int InstrumentLibrary::installFromFolder (const juce::File& source)
{
    if (! source.isDirectory())
        return 0;

    const auto root = instruments::getInstrumentsFolder();
    if (root == juce::File() || ! platform::createPrivateFolder (root))
        return 0;

    int count = 0;

    for (auto& category : instruments::categoryNames())
    {
        const auto sourceFolder = source.getChildFile (category);
        if (! sourceFolder.isDirectory())
            continue;

        const auto targetFolder = root.getChildFile (category);
        if (! platform::createPrivateFolder (targetFolder))
            continue;

        for (auto& file : findPresetFiles (sourceFolder))
        {
            const auto target = targetFolder.getChildFile (file.getFileName());

            // The first test covers installing from the library folder itself. An existing file of
            // equal size counts as installed; its contents are not compared.
            if (target == file || (target.existsAsFile() && target.getSize() == file.getSize()))
            {
                ++count;
                continue;
            }

            // The copy goes to a temporary file that then replaces the target, so the
            // user's file stays whole when the copy fails.
            if (platform::copyFileReplacing (file, target))
                ++count;
        }
    }

    return count;
}

const InstrumentLibrary::Preset* InstrumentLibrary::findPreset (const juce::String& key) const
{
    for (auto& preset : presets)
        if (preset.getFavouriteKey() == key)
            return &preset;

    return nullptr;
}

// The key need not belong to a listed preset, so a favourite whose file is absent stays in the
// list and in the saved file.
void InstrumentLibrary::setFavourite (const juce::String& key, bool on)
{
    if (on)
    {
        if (! favourites.contains (key))
            favourites.add (key);
    }
    else
    {
        favourites.removeString (key);
    }

    for (auto& preset : presets)
        if (preset.getFavouriteKey() == key)
            preset.isFavourite = on;

    saveFavourites();
}

void InstrumentLibrary::saveFavourites()
{
    const auto file = instruments::getFavouritesFile();
    if (file != juce::File())
        platform::writeTextReplacing (file, platform::joinLinesCrLf (favourites));
}

// Starts from an empty list, so a missing file means no favourites. Blank lines and repeats,
// compared without regard to case, are dropped.
void InstrumentLibrary::loadFavourites()
{
    favourites.clear();

    const auto file = instruments::getFavouritesFile();
    if (file == juce::File() || ! file.existsAsFile())
        return;

    for (auto line : platform::splitLines (file.loadFileAsString()))
    {
        line = line.trim();
        if (line.isNotEmpty() && ! favourites.contains (line, true))
            favourites.add (line);
    }
}

// Follows the order of categoryNames rather than of the presets, and the inner break adds a
// category once at most.
juce::StringArray InstrumentLibrary::getCategoriesInUse() const
{
    juce::StringArray inUse;

    for (auto& category : instruments::categoryNames())
    {
        for (auto& preset : presets)
        {
            if (preset.category == category)
            {
                inUse.add (category);
                break;
            }
        }
    }

    return inUse;
}

//==============================================================================
namespace instruments
{
    // These are the folder names on disk as well as the first part of each favourite key, so
    // changing one hides its folder and orphans its stored favourites.
    const juce::StringArray& categoryNames()
    {
        static const juce::StringArray names { "Keys", "EP", "Pads", "Plucks", "Bells", "Leads",
                                               "Synth", "Strings", "Brass", "Woodwinds", "Guitars", "World" };
        return names;
    }

    // Callers compare the result with an empty File and then do without the library.
    juce::File getInstrumentsFolder()
    {
        return platform::getAppDataFile ("Instruments");
    }

    juce::File getFavouritesFile()
    {
        return platform::getAppDataFile ("instrument_favourites.txt");
    }

    const std::vector<PresetRename>& presetRenameTable()
    {
        // Curated names ship with the preset library; none are known for the files users
        // bring themselves, whose names the cleaning rules derive.
        static const std::vector<PresetRename> table;
        return table;
    }
}
}
