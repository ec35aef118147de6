/*
 * Redirects the process's home and XDG folders to a throwaway directory and puts them back
 * afterwards. The constructor records the old environment before it overwrites anything, and the
 * destructor replays that record and then deletes the folder. The environment belongs to the whole
 * process, so two overlapping TempHome objects must end in reverse order of creation.
 */
#include "support/TempHome.h"

#include <cstdlib>

namespace dvk::test
{
namespace
{
    const char* const variables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR" };

    juce::File makeUniqueTempFolder (const juce::String& prefix)
    {
        auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
        for (;;)
        {
            // A name already taken or a failed creation leads to another random name.
            auto f = base.getChildFile (prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            if (! f.exists() && f.createDirectory())
                return f;
        }
    }
}

TempHome::TempHome()
{
    home = makeUniqueTempFolder ("zolva-home-");

    for (auto* name : variables)
    {
        // Variables that did not exist are listed apart, because the destructor has to remove them
        // again; setting them to an empty text would not restore the earlier state.
        if (auto* old = std::getenv (name))
            saved.emplace_back (name, juce::String::fromUTF8 (old));
        else
            unset.emplace_back (name);
    }

    // Only this folder is created up front. The config, cache and data paths are merely named, and
    // writeAppDataFile makes the parents it needs.
    auto runtime = home.getChildFile ("run");
    runtime.createDirectory();
    runtime.setExecutePermission (true);

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
}

TempHome::~TempHome()
{
    for (auto& [name, value] : saved)
        ::setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
    for (auto& name : unset)
        ::unsetenv (name.toRawUTF8());

    home.deleteRecursively();
}

juce::File TempHome::getAppData() const
{
    return home.getChildFile (".config/Ostrelle/ZOLVA");
}

juce::File TempHome::writeAppDataFile (const juce::String& relativePath, const juce::String& text) const
{
    auto f = getAppData().getChildFile (relativePath);
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text, false, false, nullptr);
    return f;
}

juce::File getFixture (const juce::String& relativePath)
{
    return juce::File (ZOLVA_TEST_FIXTURES).getChildFile (relativePath);
}

TempFolder::TempFolder()  : folder (makeUniqueTempFolder ("zolva-test-")) {}
TempFolder::~TempFolder() { folder.deleteRecursively(); }
}
