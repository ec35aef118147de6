#include "model/options/CustomGrooves.h"
#include "platform/TextFile.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <unordered_set>

namespace dvk::options
{
namespace
{
    // A name must stay on its own line, so line breaks become blanks when a name enters
    // the store or the file; TABs too, as in the drum file, where they separate columns.
    juce::String withoutLineBreaks (const juce::String& name)
    {
        return name.replaceCharacters ("\t\r\n", "   ");
    }
}

CustomGrooveStore::CustomGrooveStore (const juce::File& f)  : file (f)
{
    juce::String text;
    if (platform::readTextFile (file, text))
        names = parse (text);
}

juce::StringArray CustomGrooveStore::parse (const juce::String& fileText)
{
    juce::StringArray result;
    std::unordered_set<juce::String> folded;   // the names kept, lower-cased

    for (auto& line : platform::splitLines (fileText))
    {
        auto name = line.trim();
        if (name.isNotEmpty() && folded.insert (name.toLowerCase()).second)
            result.add (name);
    }

    return result;
}

juce::String CustomGrooveStore::format (const juce::StringArray& list)
{
    juce::StringArray lines;
    for (auto& name : list)
        lines.add (withoutLineBreaks (name));
    return platform::joinLinesCrLf (lines);
}

juce::StringArray CustomGrooveStore::getNames() const
{
    const juce::ScopedLock sl (lock);
    return names;
}

int CustomGrooveStore::size() const
{
    const juce::ScopedLock sl (lock);
    return names.size();
}

bool CustomGrooveStore::contains (const juce::String& name) const
{
    auto wanted = withoutLineBreaks (name).trim();
    const juce::ScopedLock sl (lock);
    return names.contains (wanted, true);
}

bool CustomGrooveStore::add (const juce::String& name)
{
    auto clean = withoutLineBreaks (name).trim();
    if (clean.isEmpty())
        return false;

    const juce::ScopedLock sl (lock);
    if (names.contains (clean, true))
        return false;

    names.add (clean);
    return true;
}

bool CustomGrooveStore::remove (const juce::String& name)
{
    auto wanted = withoutLineBreaks (name).trim();
    const juce::ScopedLock sl (lock);
    auto index = names.indexOf (wanted, true);
    if (index < 0)
        return false;

    names.remove (index);
    return true;
}

bool CustomGrooveStore::save() const
{
    // Saves run one at a time, so the file always ends up holding the latest snapshot.
    const juce::ScopedLock sl (saveLock);

    if (file == juce::File())
        return false;

    return platform::writeTextReplacing (file, format (getNames()));
}

juce::File getCustomGroovesFile()
{
    return platform::getAppDataFile ("custom_grooves.txt");
}

CustomGrooveStore& getCustomGrooves()
{
    static CustomGrooveStore store (getCustomGroovesFile());
    return store;
}
}
