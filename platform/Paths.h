#pragma once

#include <juce_core/juce_core.h>

namespace dvk::platform
{
    /** The user's application-data folder: $XDG_CONFIG_HOME when it holds an absolute
        path, else ~/.config. */
    juce::File getUserApplicationDataRoot();

    /** The program's own folder, Ostrelle/ZOLVA below the application-data folder.
        Forms the path only; an empty File when the base folder is unknown. */
    juce::File getAppDataFolder();

    /** A file below the program's folder, e.g. getAppDataFile ("plugins.xml"). */
    juce::File getAppDataFile (const juce::String& relativePath);

    /** Creates the program's folder (mode 0700 for folders we make; an existing one and
        the maker's folder above it are set to 0700) and returns it;
        an empty File when it cannot be made. Never falls back to the current directory. */
    juce::File ensureAppDataFolder();

    /** Creates a folder and any missing parents, each new one with mode 0700. */
    bool createPrivateFolder (const juce::File& folder);

    /** The private per-user folder that files dragged or exported out of the program are
        written to first: $XDG_RUNTIME_DIR/ZOLVA when that variable names a folder owned by
        this user, else ~/.cache/ZOLVA. Created on demand with mode 0700; an empty File
        when it cannot be made. */
    juce::File getDragOutFolder();

    /** The drag-out folder's path, formed without creating anything. */
    juce::File getDragOutFolderPath();

    /** Everything the program keeps for the user lives below two private roots, the
        program's folder and the drag-out folder: files there are 0600, folders 0700.
        isPrivateLocation is true for a root and anything below one. */
    bool isPrivateLocation (const juce::File& file);

    /** Sets the folder and every folder above it up to its private root (and, for the
        program's folder, the maker's folder) to 0700; nothing outside the roots. */
    void tightenPrivateFolders (const juce::File& folder);

    /** Mode 0600 for a file; false when it could not be set. */
    bool makeFilePrivate (const juce::File& file);

    juce::File getDocumentsFolder();
    juce::File getMusicFolder();
    juce::File getDesktopFolder();
}
