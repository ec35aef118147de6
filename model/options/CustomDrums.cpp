/*
 * Holds the user's own drum sounds in memory, one list per category, and mirrors them to a
 * TAB-separated text file. The constructor fills the lists through parse, add and remove change
 * the lists alone, and save turns a snapshot back into text through format. One lock guards the
 * lists and a second one covers a whole save, so readers are not held up while the file is being
 * written. The functions at the end reach the single shared store.
 */
#include "model/options/CustomDrums.h"
#include "platform/TextFile.h"
#include "platform/StateRead.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

namespace dvk::drums
{
namespace
{
    bool isCategory (int c) noexcept        { return c >= 0 && c < numCategories; }

    bool hasSeparator (const juce::String& s)
    {
        return s.containsAnyOf ("\t\r\n");
    }

    // TAB separates the columns and CR / LF the lines, so neither may appear in a name.
    juce::String cleanName (const juce::String& name)
    {
        return name.replaceCharacters ("\t\r\n", "   ");
    }

    // Splits at every TAB; adjacent TABs give empty tokens, no quoting.
    juce::StringArray splitAtTabs (const juce::String& line)
    {
        // The text after the last TAB is added even when empty: "1", TAB, "A", TAB gives "1", "A"
        // and "", so a line with an empty path still has three columns.
        juce::StringArray tokens;
        int start = 0;

        for (;;)
        {
            auto tab = line.indexOfChar (start, '\t');
            if (tab < 0)
            {
                tokens.add (line.substring (start));
                return tokens;
            }
            tokens.add (line.substring (start, tab));
            start = tab + 1;
        }
    }
}

CustomDrumStore::CustomDrumStore (const juce::File& f)  : file (f)
{
    juce::String text;
    if (platform::readTextFile (file, text))
        lists = parse (text);
}

CustomDrumLists CustomDrumStore::parse (const juce::String& fileText)
{
    CustomDrumLists result;

    for (auto& line : platform::splitLines (fileText))
    {
        auto tokens = splitAtTabs (line);
        if (tokens.size() < 3)
            continue;

        auto category = state::parseLeadingInt (tokens[0]);
        // The category is checked before it becomes an array subscript, because std::array's
        // operator[] does no check of its own.
        if (! isCategory (category) || tokens[1].isEmpty())
            continue;

        result[(size_t) category].push_back ({ tokens[1], tokens[2] });
    }

    return result;
}

juce::String CustomDrumStore::format (const CustomDrumLists& all)
{
    juce::StringArray lines;

    // Drums are written grouped by category, so lines that were mixed in a hand-edited file come
    // back sorted, with the order inside each category kept. The path is cleaned too: add refuses
    // such paths, but format is public and static and can be given any lists.
    for (int c = 0; c < numCategories; ++c)
        for (auto& drum : all[(size_t) c])
            lines.add (juce::String (c) + "\t" + cleanName (drum.name) + "\t" + cleanName (drum.path));

    return platform::joinLinesCrLf (lines);
}

CustomDrumLists CustomDrumStore::getAll() const
{
    // The return value is copied before sl is destroyed, so the caller gets one consistent state
    // of all categories.
    const juce::ScopedLock sl (lock);
    return lists;
}

std::vector<CustomDrum> CustomDrumStore::getDrums (int category) const
{
    if (! isCategory (category))
        return {};

    const juce::ScopedLock sl (lock);
    return lists[(size_t) category];
}

juce::StringArray CustomDrumStore::getNames (int category) const
{
    juce::StringArray names;
    // Takes no lock of its own: the loop runs over the copy that getDrums returns, which also
    // handles a bad category.
    for (auto& drum : getDrums (category))
        names.add (drum.name);
    return names;
}

int CustomDrumStore::getNumDrums (int category) const
{
    if (! isCategory (category))
        return 0;

    const juce::ScopedLock sl (lock);
    return (int) lists[(size_t) category].size();
}

bool CustomDrumStore::add (int category, const CustomDrum& drum)
{
    auto name = cleanName (drum.name);
    // The name is tested after cleaning. The path is refused instead of cleaned, since a changed
    // path would point to a different file.
    if (! isCategory (category) || name.isEmpty() || hasSeparator (drum.path))
        return false;

    const juce::ScopedLock sl (lock);
    lists[(size_t) category].push_back ({ name, drum.path });
    return true;
}

bool CustomDrumStore::remove (int category, int index)
{
    if (! isCategory (category))
        return false;

    const juce::ScopedLock sl (lock);
    auto& list = lists[(size_t) category];
    // Tested under the same lock as the erase, so the list cannot shrink in between. Later entries
    // move down by one, which matters to a DravikSpec, as it stores a custom drum by its position.
    if (index < 0 || index >= (int) list.size())
        return false;

    list.erase (list.begin() + index);
    return true;
}

bool CustomDrumStore::save() const
{
    // Saves run one at a time, so the file always ends up holding the latest snapshot.
    const juce::ScopedLock sl (saveLock);

    if (file == juce::File())
        return false;

    // getAll holds the list lock just while copying. The order is saveLock first, then lock; code
    // that took them the other way round could deadlock.
    return platform::writeTextReplacing (file, format (getAll()));
}

juce::File getCustomDrumsFile()
{
    return platform::getAppDataFile ("custom_drums.txt");
}

CustomDrumStore& getCustomDrums()
{
    static CustomDrumStore store (getCustomDrumsFile());
    return store;
}

juce::StringArray getCustomDrumNames (int category)
{
    return getCustomDrums().getNames (category);
}
}
