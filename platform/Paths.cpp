/*
 * Works out where the program keeps its private files and makes those folders with owner-only
 * modes. The path functions create nothing; ensureAppDataFolder and getDragOutFolder build on
 * them, create what is absent and return an empty File on failure, which callers must test for.
 * There are two private roots, and getPrivateRootOf decides which of them, if either, bounds a
 * change of mode.
 */
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace dvk::platform
{
namespace
{
    // Follows links, as stat does, so a link to the user's own folder counts. An unset variable
    // arrives as empty text and gives false, which sends getDragOutFolderPath to ~/.cache.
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
    // The framework always answers ~/.config here; the base-directory rules name the
    // variable first, and only an absolute path counts.
    auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (configHome.isNotEmpty() && juce::File::isAbsolutePath (configHome))
        return juce::File (configHome);

    return juce::File ("~/.config");
}

juce::File getAppDataFolder()
{
    auto root = getUserApplicationDataRoot();
    if (root.getFullPathName().isEmpty())
        return {};
    return root.getChildFile ("Ostrelle").getChildFile ("ZOLVA");
}

// Forms the path only, so call ensureAppDataFolder before writing. Pass a relative path:
// getChildFile takes an absolute one as it stands.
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
        return folder.isDirectory();   // a file, or a folder another thread made just now

    // Missing parents are made first, since mkdir makes one level. The parent != folder test ends
    // the recursion at the file system's root, which is its own parent.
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
    if (! createPrivateFolder (folder))
        return {};

    // createPrivateFolder leaves the mode of an existing folder alone, so it is set here on each
    // call.
    tightenPrivateFolders (folder);
    return folder;
}

juce::File getDragOutFolderPath()
{
    auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    auto base = isFolderOwnedByUser (runtime) ? juce::File (runtime) : juce::File ("~/.cache");
    return base.getChildFile ("ZOLVA");
}

juce::File getDragOutFolder()
{
    auto folder = getDragOutFolderPath();
    if (! createPrivateFolder (folder))
        return {};

    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    return folder;
}

juce::File getPrivateRootOf (const juce::File& file)
{
    for (auto root : { getAppDataFolder(), getDragOutFolderPath() })
        if (root != juce::File() && (file == root || file.isAChildOf (root)))
            return root;

    return {};
}

bool isPrivateLocation (const juce::File& file)
{
    return getPrivateRootOf (file) != juce::File();
}

void tightenPrivateFolders (const juce::File& folder)
{
    const auto root = getPrivateRootOf (folder);
    if (root == juce::File())
        return;

    // The root is no child of itself, so the loop stops there and the root is set after it. For
    // ZOLVA/a/b in the program's folder the order is b, a, ZOLVA, Ostrelle.
    for (auto f = folder; f.isAChildOf (root); f = f.getParentDirectory())
        ::chmod (f.getFullPathName().toRawUTF8(), 0700);

    ::chmod (root.getFullPathName().toRawUTF8(), 0700);

    // The maker's folder above the program's own is ours as well.
    if (root == getAppDataFolder())
        ::chmod (root.getParentDirectory().getFullPathName().toRawUTF8(), 0700);
}

bool makeFilePrivate (const juce::File& file)
{
    // 0600 has no execute bit, so a folder given this mode could no longer be entered.
    return ::chmod (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

juce::File getDocumentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
juce::File getMusicFolder()     { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }
juce::File getDesktopFolder()   { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); }
}
