/*
 * Settles what surrounds the user's choice in a file dialog: where it starts, which files it
 * offers and what name a save target ends up with. The functions keep no state, and
 * makeFileChooser() only builds the chooser; launching it is left to the caller.
 */
#include "ui/shell/overlays/FileChoosers.h"

namespace dvk
{
juce::File startLocation (const juce::File& folder, const juce::String& fileName)
{
    const auto base = folder != juce::File() && folder.isDirectory()
                          ? folder
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return fileName.isEmpty() ? base : base.getChildFile (fileName);
}

juce::File withExtensionAppended (const juce::File& chosen, const juce::String& extension)
{
    // Both "wav" and ".wav" become ".wav", the form getFileExtension() returns, so the comparison
    // below works for either.
    const auto dotted = extension.startsWithChar ('.') ? extension : "." + extension;
    // An empty File, which a cancelled dialog yields, is passed through so that callers can still
    // recognise it; appending would turn it into a name.
    if (chosen == juce::File() || chosen.getFileExtension().equalsIgnoreCase (dotted))
        return chosen;
    return chosen.getSiblingFile (chosen.getFileName() + dotted);
}

std::unique_ptr<juce::FileChooser> makeFileChooser (const juce::String& title,
                                                    const juce::File& initialFileOrDirectory,
                                                    const juce::String& filePatterns)
{
    const auto patterns = filePatterns.trim().isEmpty() ? juce::String ("*") : filePatterns;
    return std::make_unique<juce::FileChooser> (title, initialFileOrDirectory, patterns,
                                                true,      // the system's dialog where there is one
                                                false,     // packages are files
                                                nullptr);  // no parent component
}
}
