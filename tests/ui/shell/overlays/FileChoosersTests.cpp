// Where the window's file dialogs start: the folder the command names when it exists, else
// the home folder, always with the proposed file name; never the program's working folder.
#include <gtest/gtest.h>

#include "support/TempHome.h"
#include "ui/shell/overlays/FileChoosers.h"

TEST (FileDialogStart, AMissingFolderFallsBackToHomeAndKeepsTheName)
{
    dvk::test::TempHome home;
    const auto documents = home.getHome().getChildFile ("Documents");
    const auto missing = home.getHome().getChildFile ("Music");
    ASSERT_TRUE (documents.createDirectory());

    struct Case { juce::File folder; const char* name; juce::File expected; };
    const Case cases[] = {
        { documents,    "My ZOLVA Project.zolva", documents.getChildFile ("My ZOLVA Project.zolva") },
        { missing,      "Bass.wav",               home.getHome().getChildFile ("Bass.wav") },
        { juce::File(), "Bass.wav",               home.getHome().getChildFile ("Bass.wav") },
        { documents,    "",                       documents },
        { missing,      "",                       home.getHome() },
    };

    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    for (const auto& c : cases)
    {
        const auto start = dvk::startLocation (c.folder, c.name);
        EXPECT_EQ (start, c.expected) << c.folder.getFullPathName() << " " << c.name;
        if (workingFolder != home.getHome())
        {
            EXPECT_FALSE (start.isAChildOf (workingFolder) && ! start.isAChildOf (home.getHome()));
        }
    }
}
