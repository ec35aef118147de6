#include "ui/build/DrumSampleImport.h"

#include "model/options/CustomDrums.h"

#include <array>

namespace dvk::drums
{
namespace
{
    bool containsAny (const juce::String& name, std::initializer_list<const char*> words)
    {
        for (auto* w : words)
            if (name.contains (w))
                return true;
        return false;
    }

    bool hasPath (int category, const juce::String& path)
    {
        for (const auto& drum : getCustomDrums().getDrums (category))
            if (drum.path == path)
                return true;
        return false;
    }
}

int partForFileName (const juce::String& n)
{
    if (containsAny (n, { "openhat", "open hat", "open_hat" })
        || (n.contains ("open") && containsAny (n, { "hat", "hh" })))
        return 3;
    if (containsAny (n, { "808", "sub bass" }))                       return 4;
    if (containsAny (n, { "kick", "bassdrum", "bass drum", "bd" }))   return 0;
    if (containsAny (n, { "snare", "snr", "sd" }))                    return 1;
    if (containsAny (n, { "clap", "clp" }))                           return 5;
    if (n.contains ("crash"))                                         return 7;
    if (containsAny (n, { "ride", "rim", "cross", "stick" }))         return 8;
    if (containsAny (n, { "hat", "hihat", "hi-hat", "hi hat", "hh" })) return 2;
    return 6;
}

juce::String getSampleDisplayName (const juce::File& file)
{
    const auto name = file.getFileName();
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

const char* getSampleFilePatterns()
{
    return "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";
}

bool isSampleFile (const juce::File& file)
{
    return file.hasFileExtension ("wav;aif;aiff;flac;mp3;ogg");
}

bool addSampleFile (const juce::File& file)
{
    const auto name = getSampleDisplayName (file);
    const int category = partForFileName (name.toLowerCase());
    const auto path = file.getFullPathName();

    // The list file is one line per sample with TAB-separated fields: a path with a TAB or
    // a line break would be written as a path that names no file, and a sample without a
    // name (".wav") would be dropped when read back, shifting every later index.
    if (path.containsAnyOf ("\t\r\n") || name.trim().isEmpty())
        return false;

    if (hasPath (category, path))
        return false;

    return getCustomDrums().add (category, { name, path });
}

int importSampleFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return 0;

    int added = 0;
    // The search's own wildcard match is case-sensitive on this system; the extension test
    // below is not, so "KICK.WAV" is found as well.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (isSampleFile (entry.getFile()) && addSampleFile (entry.getFile()))
            ++added;

    if (added > 0)
        saveCustomDrums();

    return added;
}

int countSampleFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return 0;

    int found = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (isSampleFile (entry.getFile()))
            ++found;
    return found;
}

bool saveCustomDrums()
{
    return getCustomDrums().save();
}

juce::String getCustomDrumPath (int category, int index)
{
    if (category < 0 || category >= numCategories)
        return {};

    const auto drums = getCustomDrums().getDrums (category);
    if (! juce::isPositiveAndBelow (index, (int) drums.size()))
        return {};

    return drums[(size_t) index].path;
}

} // namespace dvk::drums
