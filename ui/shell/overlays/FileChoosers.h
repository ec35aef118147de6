#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace dvk
{
    /** Every file dialog of the window: a chooser with the title, starting file or folder and
        wildcard patterns (e.g. "*.json"), using the system's own dialog when one is present
        and no parent component. Empty or blank patterns offer all files ("*"). The caller
        keeps the chooser alive while its asynchronous dialog is open. */
    /** Where a dialog starts: fileName inside folder (the folder itself for an empty name).
        When the folder does not exist (a fresh account may have no ~/Documents or ~/Music),
        the home folder stands in and the proposed name is kept, so no dialog ever opens in
        the program's working folder or without its name. */
    juce::File startLocation (const juce::File& folder, const juce::String& fileName = {});

    /** A chosen save target with the extension of its type ("wav", "mid", "zolva"): the file
        itself when it already ends in that extension (in any letter case), else the name with
        the extension appended. Another extension is never replaced ("take.v2" becomes
        "take.v2.wav"). */
    juce::File withExtensionAppended (const juce::File& chosen, const juce::String& extension);

    std::unique_ptr<juce::FileChooser> makeFileChooser (const juce::String& title,
                                                        const juce::File& initialFileOrDirectory,
                                                        const juce::String& filePatterns);
}
