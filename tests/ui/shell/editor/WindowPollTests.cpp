// The window's poll of the processor: on the desktop it is paced by the window's own frames
// (timed as a plain monitor's where the display reports no refresh rate), without a window
// its stand-in timer keeps it going; the tooltip window, which watches the pointer, lives
// only while the pointer is over the window; only the focused field keeps a blinking caret;
// the frames slow down while nobody is at the window and speed up the moment someone is.
#include <gtest/gtest.h>

#include "support/EditorRig.h"
#include "support/ImageChecks.h"
#include "ui/shell/DisplayRates.h"
#include "ui/shell/FocusedCarets.h"
#include "ui/shell/IdleFrames.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using dvk::test::EditorRig;

namespace
{
    juce::Displays& desktopDisplays()
    {
        return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    }

    bool hasDisplay()
    {
        return ! desktopDisplays().displays.isEmpty();
    }
}

TEST (WindowPoll, ADisplayWithoutARefreshRateIsTakenAsAPlainMonitor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";

    auto& first = desktopDisplays().displays.getReference (0);
    const auto reportedByTheDisplay = first.verticalFrequencyHz;

    struct Case { const char* what; std::optional<double> reported; double taken; };
    const Case cases[] = {
        { "no rate",      std::nullopt, dvk::usualRefreshRateHz },
        { "a zero rate",  0.0,          dvk::usualRefreshRateHz },
        { "a real rate",  75.0,         75.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        first.verticalFrequencyHz = c.reported;
        dvk::assumeUsualRefreshRates();
        ASSERT_TRUE (first.verticalFrequencyHz.has_value());
        EXPECT_DOUBLE_EQ (*first.verticalFrequencyHz, c.taken);
        EXPECT_FALSE (dvk::assumeUsualRefreshRates());   // nothing left to change
    }

    first.verticalFrequencyHz = reportedByTheDisplay;
}

TEST (WindowPoll, OnTheDesktopTheWindowsFramesPaceThePollAndWithoutAWindowItsTimerDoes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";

    for (const bool onDesktop : { true, false })
    {
        SCOPED_TRACE (onDesktop ? "on the desktop" : "no window");
        EditorRig rig { EditorRig::Scene::build };
        auto& editor = *rig.editor;
        if (onDesktop)
        {
            editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor.setTopLeftPosition (0, 0);
        }

        // A notice of the processor reaches the window by the poll alone.
        rig.processor.noticeText = "polled";
        EXPECT_TRUE (dvk::test::pumpUntil ([&] { return editor.getNoticeText() == "polled"; }));
        EXPECT_TRUE (dvk::test::pumpUntil ([&] { return editor.isPollFollowingFrames() == onDesktop; }, 2000));

        if (onDesktop)
            editor.removeFromDesktop();
    }
}

TEST (WindowPoll, TheTooltipWindowLivesWhileThePointerIsOverTheWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";

    EditorRig rig { EditorRig::Scene::build };
    auto& editor = *rig.editor;
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setTopLeftPosition (0, 0);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    auto time = juce::Time::currentTimeMillis();
    const auto moveTo = [&] (juce::Point<int> at)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 40);
        editor.timerCallback();
    };

    EXPECT_FALSE (editor.hasTooltipWindow());

    const auto overTab = editor.getLocalPoint (&editor.samplesTab, editor.samplesTab.getLocalBounds().getCentre());
    for (int round = 0; round < 2; ++round)
    {
        moveTo (overTab);
        EXPECT_TRUE (editor.hasTooltipWindow());
        moveTo (overTab + juce::Point<int> (30, 0));     // still over the window
        EXPECT_TRUE (editor.hasTooltipWindow());
        moveTo ({ -40, 300 });                          // the pointer has left
        EXPECT_FALSE (editor.hasTooltipWindow());
    }

    editor.removeFromDesktop();
}

TEST (WindowPoll, OnlyTheFocusedFieldKeepsABlinkingCaret)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";

    EditorRig rig { EditorRig::Scene::signIn };
    auto& editor = *rig.editor;
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setTopLeftPosition (0, 0);
    ASSERT_TRUE (editor.authPanel.isVisible());

    using dvk::FocusedCarets;
    auto& email = editor.authPanel.emailEditor;
    auto& password = editor.authPanel.passwordEditor;
    EXPECT_EQ (FocusedCarets::countCarets (editor), 0);

    struct Case
    {
        const char* what;
        juce::TextEditor* focus;
        juce::TextEditor* withCaret;
    };
    const Case cases[] = {
        { "the e-mail field", &email, &email },
        { "the password field", &password, &password },
        { "the e-mail field again", &email, &email },
        { "the focus leaves the fields", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.focus != nullptr)
            c.focus->grabKeyboardFocus();
        else
            email.giveAwayKeyboardFocus();

        const auto caretsAsWanted = [&] {
            // Other tests' windows share the display and can take the focus from this one
            // meanwhile, which takes it from the field too: ask for it again, as a user
            // would click the field again.
            if (c.focus != nullptr && ! c.focus->hasKeyboardFocus (false))
                c.focus->grabKeyboardFocus();

            return FocusedCarets::countCarets (editor) == (c.withCaret != nullptr ? 1 : 0)
                && (c.withCaret == nullptr || FocusedCarets::countCarets (*c.withCaret) == 1);
        };
        EXPECT_TRUE (dvk::test::pumpUntil (caretsAsWanted));
    }

    // Typing still lands in the focused field.
    email.grabKeyboardFocus();
    email.insertTextAtCaret ("user@example.com");
    EXPECT_EQ (email.getText(), "user@example.com");

    editor.removeFromDesktop();
}

TEST (WindowPoll, WhileIdleEveryDisplayIsTakenAtTheIdleRateAndGetsItsOwnBackAfter)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";

    auto& first = desktopDisplays().displays.getReference (0);
    const auto reportedByTheDisplay = first.verticalFrequencyHz;

    struct Case
    {
        const char* what;
        std::optional<double> reported, readAgainWhileIdle;
        double after;
    };
    const Case cases[] = {
        { "no rate", std::nullopt, std::nullopt, dvk::usualRefreshRateHz },
        { "a real rate", 75.0, std::nullopt, 75.0 },
        { "read again while idle", 75.0, 60.0, 60.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        first.verticalFrequencyHz = c.reported;
        dvk::assumeUsualRefreshRates();

        dvk::setDisplaysIdle (true);
        EXPECT_DOUBLE_EQ (first.verticalFrequencyHz.value_or (0.0), dvk::idleRefreshRateHz);

        // The framework reads the displays again: the next poll slows the new rate too.
        if (c.readAgainWhileIdle.has_value())
        {
            first.verticalFrequencyHz = c.readAgainWhileIdle;
            EXPECT_TRUE (dvk::assumeUsualRefreshRates());
            EXPECT_DOUBLE_EQ (first.verticalFrequencyHz.value_or (0.0), dvk::idleRefreshRateHz);
        }

        dvk::setDisplaysIdle (false);
        EXPECT_DOUBLE_EQ (first.verticalFrequencyHz.value_or (0.0), c.after);
    }

    first.verticalFrequencyHz = reportedByTheDisplay;
    dvk::assumeUsualRefreshRates();
}

namespace
{
    /** The times of a window's frames, from the framework's own frame callback. */
    struct FrameTimes
    {
        explicit FrameTimes (juce::Component& window)
            : attachment (&window, [this] {
                  times.push_back (juce::Time::getMillisecondCounterHiRes());
                  slowedAll = slowedAll && dvk::IdleFrames::areFramesSlowed();
              })
        {
        }

        /** The median gap between the frames that come in the next ms, and whether the
            frames were slowed at every one of them. */
        std::pair<double, bool> medianGapOver (int ms)
        {
            times.clear();
            slowedAll = true;
            dvk::test::pumpFor (ms);
            std::vector<double> gaps;
            for (size_t i = 1; i < times.size(); ++i)
                gaps.push_back (times[i] - times[i - 1]);
            if (gaps.empty())
                return { 1.0e9, slowedAll };
            std::sort (gaps.begin(), gaps.end());
            return { gaps[gaps.size() / 2], slowedAll };
        }

        bool slowedAll = true;
        std::vector<double> times;
        juce::VBlankAttachment attachment;
    };
}

TEST (WindowPoll, AnIdleWindowSlowsItsFramesAndTheFullRateComesBackTheMomentSomethingHappens)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";

    auto rig = std::make_unique<EditorRig> (EditorRig::Scene::build);
    auto& editor = *rig->editor;
    editor.setCachedComponentImage (nullptr);   // its repaints reach the window, which paints them
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setTopLeftPosition (1400, 0);   // beside the windows other tests open at the origin
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    auto frames = std::make_unique<FrameTimes> (editor);

    auto time = juce::Time::currentTimeMillis();
    const auto moveTo = [&] (juce::Point<int> at) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 40);
    };
    const juce::Point<int> outside { -40, 300 };
    const auto overTab = editor.getLocalPoint (&editor.samplesTab, editor.samplesTab.getLocalBounds().getCentre());

    // Frames are 100 ms apart at the idle rate and 33 ms at the usual one; the bounds
    // between leave room for a loaded machine, whose late frames only widen the gaps.
    constexpr double slowGapMs = 70.0, fullGapMs = 60.0;
    const auto firstDisplayRate = [] {
        return juce::Desktop::getInstance().getDisplays().displays.getReference (0).verticalFrequencyHz.value_or (0.0);
    };
    const double fullRate = firstDisplayRate();

    // Other programs on the same display (the test command runs tests side by side) may
    // open windows over this one, whose exposed areas are painted again, or move the real
    // pointer over it, and so wake it: a measurement of the slowed frames counts only when
    // they stayed slowed all through it.
    const auto becomesIdle = [&] {
        double slowGap = 0.0;
        for (int attempt = 0; attempt < 5 && slowGap < slowGapMs; ++attempt)
        {
            moveTo (outside);
            ASSERT_TRUE (dvk::test::pumpUntil ([&] { return editor.isIdle() && dvk::IdleFrames::areFramesSlowed(); }));
            EXPECT_DOUBLE_EQ (firstDisplayRate(), dvk::idleRefreshRateHz);
            const auto [gap, slowedAll] = frames->medianGapOver (800);
            if (slowedAll)
                slowGap = gap;
        }
        EXPECT_GE (slowGap, slowGapMs);
    };

    struct Case
    {
        const char* what;
        std::function<void()> start, stop;
    };
    const Case cases[] = {
        { "the pointer enters", [&] { moveTo (overTab); }, [&] { moveTo (outside); } },
        { "a key", [&] { peer->handleKeyPress (juce::KeyPress ('x')); }, [] {} },
        { "playback", [&] { rig->processor.takePlaying.store (true); }, [&] { rig->processor.takePlaying.store (false); } },
        { "a repaint", [&] { editor.buildPage.repaint(); }, [] {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        becomesIdle();

        c.start();
        EXPECT_TRUE (dvk::test::pumpUntil ([&] { return ! dvk::IdleFrames::areFramesSlowed(); }, 1000));
        EXPECT_FALSE (editor.isIdle());
        EXPECT_DOUBLE_EQ (firstDisplayRate(), fullRate);
        EXPECT_LE (frames->medianGapOver (400).first, fullGapMs);
        c.stop();
    }

    // A window that goes gives the displays their rates back.
    becomesIdle();
    frames.reset();
    editor.removeFromDesktop();
    rig.reset();
    EXPECT_FALSE (dvk::IdleFrames::areFramesSlowed());
    EXPECT_DOUBLE_EQ (firstDisplayRate(), fullRate);
}
