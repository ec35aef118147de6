#pragma once

#include <juce_core/juce_core.h>

namespace dvk::test
{
    /** Points HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR at
        a fresh temporary folder for the life of the object, so that every file the program
        keeps lands there; the old values come back and the folder is deleted afterwards. */
    class TempHome
    {
    public:
        TempHome();
        ~TempHome();

        juce::File getHome() const                 { return home; }
        juce::File getAppData() const;             // .config/Ostrelle/ZOLVA
        juce::File writeAppDataFile (const juce::String& relativePath, const juce::String& text) const;

    private:
        juce::File home;
        std::vector<std::pair<juce::String, juce::String>> saved;
        std::vector<juce::String> unset;

        JUCE_DECLARE_NON_COPYABLE (TempHome)
    };

    /** A file of tests/fixtures. */
    juce::File getFixture (const juce::String& relativePath);

    /** A fresh temporary folder, deleted with the object. */
    class TempFolder
    {
    public:
        TempFolder();
        ~TempFolder();
        juce::File getFolder() const { return folder; }
        juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

    private:
        juce::File folder;
        JUCE_DECLARE_NON_COPYABLE (TempFolder)
    };
}
