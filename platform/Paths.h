#pragma once

#include <juce_core/juce_core.h>

namespace dvk::platform
{
    /** The user's application-data folder ($XDG_CONFIG_HOME or ~/.config). */
    juce::File getUserApplicationDataRoot();

    /** The program's own folder, Ostrelle/ZOLVA below the application-data folder.
        Forms the path only; an empty File when the base folder is unknown. */
    juce::File getAppDataFolder();

    /** A file below the program's folder, e.g. getAppDataFile ("plugins.xml"). */
    juce::File getAppDataFile (const juce::String& relativePath);

    /** Creates the program's folder (mode 0700 for folders we make) and returns it;
        an empty File when it cannot be made. Never falls back to the current directory. */
    juce::File ensureAppDataFolder();

    /** Creates a folder and any missing parents, each new one with mode 0700. */
    bool createPrivateFolder (const juce::File& folder);

    /** The private per-user folder that files dragged or exported out of the program are
        written to first: $XDG_RUNTIME_DIR/ZOLVA when that variable names a folder owned by
        this user, else ~/.cache/ZOLVA. Created on demand with mode 0700; an empty File
        when it cannot be made. */
    juce::File getDragOutFolder();

    juce::File getDocumentsFolder();
    juce::File getMusicFolder();
    juce::File getDesktopFolder();
}
