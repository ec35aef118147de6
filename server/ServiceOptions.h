#pragma once

#include <juce_core/juce_core.h>

namespace dvk::server
{
    inline constexpr int defaultPort = 8787;

    /** Request bodies larger than this are refused with 413. */
    inline constexpr size_t maxBodyBytes = 1024 * 1024;

    /** How the service runs: it always listens on the loopback address only. */
    struct ServiceOptions
    {
        juce::String host { "127.0.0.1" };
        int port = defaultPort;          // 0 picks a free port
        juce::File dataFolder;           // accounts, release information, composed audio
        int lateNotePolls = 0;           // finished stems polls that carry no "notes" yet
        juce::int64 tokenLifetimeSeconds = 30 * 24 * 60 * 60;   // a sign-in unused this long ends
    };

    /** Ostrelle/ZOLVA/backend below $XDG_DATA_HOME (or ~/.local/share). */
    juce::File getDefaultDataFolder();

    enum class CommandLineAction { run, showHelp, fail };

    /** Reads --port N, --data-dir PATH, --late-notes N, --token-lifetime SECONDS (also in
        the --name=value form) and --help.
        Fills in the default data folder when none is given. On a fault returns fail
        with the reason in error. */
    CommandLineAction parseCommandLine (const juce::StringArray& args, ServiceOptions& options,
                                        juce::String& error);

    juce::String getUsageText();
}
