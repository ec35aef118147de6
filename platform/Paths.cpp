#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace dvk::platform
{
namespace
{
    bool isFolderOwnedByUser (const juce::String& path)
    {
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return false;

        struct stat info {};
        if (::stat (path.toRawUTF8(), &info) != 0)
            return false;

        return S_ISDIR (info.st_mode) && info.st_uid == ::getuid();
    }
}

juce::File getUserApplicationDataRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File getAppDataFolder()
{
    auto root = getUserApplicationDataRoot();
    if (root.getFullPathName().isEmpty())
        return {};
    return root.getChildFile ("Ostrelle").getChildFile ("ZOLVA");
}

juce::File getAppDataFile (const juce::String& relativePath)
{
    auto folder = getAppDataFolder();
    if (folder == juce::File())
        return {};
    return folder.getChildFile (relativePath);
}

bool createPrivateFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;
    if (folder.isDirectory())
        return true;
    if (folder.exists())
        return false;

    auto parent = folder.getParentDirectory();
    if (parent != folder && ! parent.isDirectory() && ! createPrivateFolder (parent))
        return false;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0)
        return folder.isDirectory();   // another thread may have made it meanwhile
    return true;
}

juce::File ensureAppDataFolder()
{
    auto folder = getAppDataFolder();
    return createPrivateFolder (folder) ? folder : juce::File();
}

juce::File getDragOutFolder()
{
    juce::File base;
    auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (isFolderOwnedByUser (runtime))
        base = juce::File (runtime);
    else
        base = juce::File ("~/.cache");

    auto folder = base.getChildFile ("ZOLVA");
    if (! createPrivateFolder (folder))
        return {};

    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    return folder;
}

juce::File getDocumentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
juce::File getMusicFolder()     { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }
juce::File getDesktopFolder()   { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); }
}
