// What the window's 33 ms poll repaints: nothing at all on a page where nothing moves, and
// only the moving parts while a take, a held key or a progression plays; a backdrop image
// is never rendered again while the window keeps its size.
#include <gtest/gtest.h>

#include "support/EditorRig.h"

using dvk::test::EditorRig;
using Scene = EditorRig::Scene;

namespace
{
    const char* nameOf (Scene s)
    {
        switch (s)
        {
            case Scene::signIn:              return "sign-in panel";
            case Scene::build:               return "Build";
            case Scene::outputStopped:       return "Output, stopped";
            case Scene::outputPlaying:       return "Output, playing";
            case Scene::samplesWithPack:     return "Samples with a pack";
            case Scene::instrumentsHeldNote: return "Instruments, a key held";
            case Scene::chordDnaPlaying:     return "Chord DNA, playing";
        }
        return "";
    }
}

TEST (WindowRepaint, AnIdlePageRepaintsNothingOverAHundredTicks)
{
    for (auto scene : { Scene::signIn, Scene::build, Scene::outputStopped, Scene::samplesWithPack })
    {
        SCOPED_TRACE (nameOf (scene));
        EditorRig rig (scene);
        if (scene == Scene::samplesWithPack)
        {
            ASSERT_TRUE (rig.processor.packReady.load());
        }

        juce::int64 area = 0;
        for (int i = 0; i < 100; ++i)
            area += rig.tick().area;
        EXPECT_EQ (area, 0);
    }
}

TEST (WindowRepaint, WhileSomethingPlaysOnlyTheMovingPartsRepaint)
{
    const juce::int64 window = 1280 * 800;

    for (auto scene : { Scene::outputPlaying, Scene::instrumentsHeldNote, Scene::chordDnaPlaying })
    {
        SCOPED_TRACE (nameOf (scene));
        EditorRig rig (scene);

        // The playheads and meters are small strips; the analyser's curve moves over all of it.
        juce::int64 moving = window / 20;
        if (scene == Scene::instrumentsHeldNote)
            moving += rig.editor->instrumentsPage.analyser->getWidth() * (juce::int64) rig.editor->instrumentsPage.analyser->getHeight();

        juce::int64 area = 0, largest = 0;
        for (int i = 0; i < 100; ++i)
        {
            rig.runAudio();
            const auto tick = rig.tick();
            EXPECT_EQ (tick.backdropRenders, 0);
            area += tick.area;
            largest = juce::jmax (largest, tick.area);
        }

        EXPECT_GT (area, 0);                     // it does move
        EXPECT_LT (largest, moving);
    }
}

TEST (WindowRepaint, BackdropsAreNotRenderedAgainWhileTheSizeStays)
{
    EditorRig rig (Scene::outputStopped);

    // Every page and the sign-in panel painted whole, twice over, at one size.
    const int pages[] = { 0, 1, 2, 3, 4, 0 };
    for (int round = 0; round < 2; ++round)
    {
        const int before = dvk::theme::getBackdropRenderCount();
        for (int page : pages)
        {
            rig.editor->showPage (page);
            rig.editor->repaint();
            rig.recorder->paintDirty();
        }
        rig.processor.authState.store (0);
        rig.tick();
        rig.editor->repaint();
        rig.recorder->paintDirty();
        rig.processor.authState.store (3);
        rig.tick();

        if (round == 1)
        {
            EXPECT_EQ (dvk::theme::getBackdropRenderCount(), before);
        }
    }

    // A new size renders the backdrops anew once, then no more.
    rig.editor->setSize (1400, 900);
    rig.editor->repaint();
    rig.recorder->paintDirty();
    const int afterResize = dvk::theme::getBackdropRenderCount();
    for (int i = 0; i < 3; ++i)
    {
        rig.editor->repaint();
        rig.recorder->paintDirty();
    }
    EXPECT_EQ (dvk::theme::getBackdropRenderCount(), afterResize);
}
