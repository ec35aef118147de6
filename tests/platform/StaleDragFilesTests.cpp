// The drag-out folder is cleared of the program's own files older than a day, never of the
// file a drag is using, nor of anything else kept there.
#include <gtest/gtest.h>

#include "platform/StaleDragFiles.h"
#include "support/TempHome.h"

TEST (StaleDragFiles, RemovesOnlyOurFilesOlderThanTheCutoffAndNeverTheOneInUse)
{
    dvk::test::TempFolder folder;
    // Ages and cutoff are measured from this one reading, so the half hour that puts the 24.5-hour
    // file past the cutoff, and the hour that keeps the 23-hour one, do not depend on how long the
    // test takes.
    const auto now = juce::Time::getCurrentTime();
    const auto cutoff = now - juce::RelativeTime::days (1.0);

    struct Entry { const char* name; double ageHours; bool isFolder; bool inUse; bool goes; };
    const Entry entries[] = {
        { "ZOLVA-Drums-120bpm-Am.wav", 49.0, false, false, true },
        { "ZOLVA-ChordDNA-Take-86bpm.mid", 24.5, false, false, true },
        { "ZOLVA-Bass-120bpm-Am.wav", 23.0, false, false, false },     // younger than a day
        { "ZOLVA-Vocals-120bpm-Am.wav", 72.0, false, true, false },    // the drag under way
        { "mix.wav", 72.0, false, false, false },                       // not ours
        { "zolva-lower.wav", 72.0, false, false, false },               // names are exact
        { "ZOLVA-folder", 72.0, true, false, false },
    };

    juce::File inUse;
    for (const auto& e : entries)
    {
        const auto f = folder.getChildFile (e.name);
        ASSERT_TRUE (e.isFolder ? f.createDirectory().wasOk() : f.replaceWithText ("x"));
        // The age has to be set after the content, since writing the file stamps it with the
        // present time.
        ASSERT_TRUE (f.setLastModificationTime (now - juce::RelativeTime::hours (e.ageHours)));
        if (e.inUse)
            inUse = f;
    }

    // The result counts the files removed, here the 49-hour and the 24.5-hour rows.
    EXPECT_EQ (dvk::platform::removeStaleDragFiles (folder.getFolder(), cutoff, inUse), 2);
    for (const auto& e : entries)
        EXPECT_EQ (folder.getChildFile (e.name).exists(), ! e.goes) << e.name;

    // An unset folder and one that does not exist both give a count of zero.
    EXPECT_EQ (dvk::platform::removeStaleDragFiles (juce::File(), cutoff), 0);
    EXPECT_EQ (dvk::platform::removeStaleDragFiles (folder.getChildFile ("missing"), cutoff), 0);
}

TEST (StaleDragFiles, TheFirstCallOfAProcessClearsTheDragOutFolderOnce)
{
    dvk::test::TempHome home;   // the drag-out folder is $XDG_RUNTIME_DIR/ZOLVA
    const auto folder = home.getHome().getChildFile ("run/ZOLVA");
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::days (3.0);

    auto writeOld = [&] (const char* name)
    {
        const auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("x");
        f.setLastModificationTime (old);
        return f;
    };

    // Both files are three days old with the same prefix, so only being passed to the call keeps
    // the second.
    const auto stale = writeOld ("ZOLVA-Old.wav");
    const auto current = writeOld ("ZOLVA-Current.wav");
    dvk::platform::removeStaleDragFilesOnce (current);
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (current.exists());

    // As old as the file removed above and not passed as in use, this one survives because the
    // second call clears nothing. An earlier call elsewhere in the same process would use up the
    // single clearing and leave the stale file in place.
    const auto later = writeOld ("ZOLVA-Later.wav");
    dvk::platform::removeStaleDragFilesOnce();
    EXPECT_TRUE (later.exists());
}
