// The take's Play in the hosted ZOLVA.vst3, pressed as a user presses it: the bundle keeps
// its own copy of the framework, so the test cannot reach its buttons and clicks the
// plug-in's window with real X pointer events instead, while a host audio thread renders.
#include <gtest/gtest.h>

#include "HostedZolva.h"
#include "backend/Session.h"
#include "backend/SessionFile.h"
#include "platform/Paths.h"
#include "processor/takes/TakeStore.h"
#include "support/TempHome.h"

#include <atomic>
#include <cmath>
#include <functional>

#include <dlfcn.h>

using namespace dvk::test::hosted;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    // Where the window's controls sit, from the editor's top-left corner: the middle of
    // the BUILD and OUTPUT tabs, the middle of the take's Play button and a point of its
    // face clear of its text.
    const juce::Point<int> buildTab { 304 + 52, 23 + 13 };
    const juce::Point<int> outputTab { 408 + 52, 23 + 13 };
    const juce::Point<int> playButton { 768 + 45, 72 + 45 + 17 };
    const juce::Point<int> playButtonFace { 768 + 10, 72 + 45 + 8 };

    /** A user's hand and eyes on the X display: the pointer driven through the XTEST
        extension, and the colour the screen shows at a point. */
    class ScreenUser
    {
    public:
        ScreenUser()
        {
            x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
            xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
            if (x11 == nullptr || xtst == nullptr)
                return;

            bind (x11, "XOpenDisplay", openDisplay);
            bind (x11, "XCloseDisplay", closeDisplay);
            bind (x11, "XSync", sync);
            bind (x11, "XDefaultScreen", defaultScreen);
            bind (x11, "XDefaultDepth", defaultDepth);
            bind (x11, "XDefaultRootWindow", defaultRoot);
            bind (x11, "XGetImage", getImage);
            bind (x11, "XGetPixel", getPixel);
            bind (x11, "XDestroyImage", destroyImage);
            bind (xtst, "XTestFakeMotionEvent", motion);
            bind (xtst, "XTestFakeButtonEvent", button);
            if (bound)
                display = openDisplay (nullptr);
        }

        ~ScreenUser()
        {
            // The pointer is left in the screen's far corner (the server clamps it there),
            // away from where windows open.
            if (display != nullptr)
            {
                moveTo ({ 100000, 100000 });
                closeDisplay (display);
            }
            if (xtst != nullptr)
                dlclose (xtst);
            if (x11 != nullptr)
                dlclose (x11);
        }

        bool isReady() const { return display != nullptr; }

        /** Bits per pixel of the screen's default visual; the framework draws windows only
            on 16, 24 or 32. */
        int getDepth() const { return defaultDepth (display, defaultScreen (display)); }

        void moveTo (juce::Point<int> p)  { motion (display, -1, p.x, p.y, 0); sync (display, 0); }
        void press()                      { button (display, 1, 1, 0); sync (display, 0); }
        void release()                    { button (display, 1, 0, 0); sync (display, 0); }

        juce::Colour colourAt (juce::Point<int> p) const
        {
            constexpr unsigned long allPlanes = ~0ul;
            constexpr int zPixmap = 2;
            auto* image = getImage (display, defaultRoot (display), p.x, p.y, 1, 1, allPlanes, zPixmap);
            if (image == nullptr)
                return {};
            const auto pixel = getPixel (image, 0, 0);
            destroyImage (image);
            return juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel);
        }

    private:
        template <typename Function>
        void bind (void* library, const char* name, Function& f)
        {
            f = reinterpret_cast<Function> (dlsym (library, name));
            bound = bound && f != nullptr;
        }

        void* x11 = nullptr;
        void* xtst = nullptr;
        void* display = nullptr;
        bool bound = true;
        void* (*openDisplay) (const char*) = nullptr;
        int (*closeDisplay) (void*) = nullptr;
        int (*sync) (void*, int) = nullptr;
        int (*defaultScreen) (void*) = nullptr;
        int (*defaultDepth) (void*, int) = nullptr;
        unsigned long (*defaultRoot) (void*) = nullptr;
        void* (*getImage) (void*, unsigned long, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
        unsigned long (*getPixel) (void*, int, int) = nullptr;
        int (*destroyImage) (void*) = nullptr;
        int (*motion) (void*, int, int, int, unsigned long) = nullptr;
        int (*button) (void*, unsigned int, int, unsigned long) = nullptr;
    };

    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** A click with the message loop running between the events, as between a user's. */
    void clickAt (ScreenUser& user, juce::Point<int> where)
    {
        user.moveTo (where);
        pump (150);
        user.press();
        pump (100);
        user.release();
        pump (250);
    }

    /** The host's audio thread: renders blocks at the pace of a real device and keeps
        everything that came out, in memory taken before it starts. */
    class HostAudio final : public juce::Thread
    {
    public:
        HostAudio (juce::AudioPluginInstance& p, double seconds)
            : juce::Thread ("host audio"), plugin (p), recorded (2, (int) (seconds * rate))
        {
            recorded.clear();
        }

        ~HostAudio() override { stopThread (4000); }

        void run() override
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            const double start = juce::Time::getMillisecondCounterHiRes();
            int blocks = 0;

            while (! threadShouldExit())
            {
                buffer.clear();
                plugin.processBlock (buffer, midi);
                if (! allClean (buffer))
                    unclean.store (true);

                const int at = written.load();
                if (at + block <= recorded.getNumSamples())
                {
                    for (int c = 0; c < 2; ++c)
                        recorded.copyFrom (c, at, buffer, c, 0, block);
                    written.store (at + block);
                }

                ++blocks;
                const double due = start + blocks * 1000.0 * block / rate;
                const double remaining = due - juce::Time::getMillisecondCounterHiRes();
                if (remaining > 1.0)
                    wait ((int) remaining);
            }
        }

        /** The first recorded sample at or after from that is not silent, or -1. */
        int firstSoundFrom (int from) const
        {
            const int end = written.load();
            for (int i = juce::jmax (0, from); i < end; ++i)
                if (recorded.getSample (0, i) != 0.0f || recorded.getSample (1, i) != 0.0f)
                    return i;
            return -1;
        }

        juce::AudioPluginInstance& plugin;
        juce::AudioBuffer<float> recorded;
        std::atomic<int> written { 0 };
        std::atomic<bool> unclean { false };
    };

    /** Pumps the message loop until the audio thread has recorded up to sample, or gives up. */
    bool pumpUntilRecorded (const HostAudio& audio, int sample, int timeoutMs)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (audio.written.load() < sample)
        {
            if (juce::Time::getMillisecondCounter() > until)
                return false;
            pump (50);
        }
        return true;
    }

    /** Pumps until the audio thread has recorded sound after from; its first sample or -1. */
    int pumpUntilSound (const HostAudio& audio, int from, int timeoutMs)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            const int found = audio.firstSoundFrom (from);
            if (found >= 0 || juce::Time::getMillisecondCounter() > until)
                return found;
            pump (50);
        }
    }

    /** A loud steady sine of a little over three seconds, written to the take store as a
        finished take. Its length is not a whole number of cycles, so where it loops the
        wave jumps: output that follows the take across that seam has looped. */
    juce::AudioBuffer<float> makeInstrumental()
    {
        const int n = (int) (3.0 * rate) + 123;
        juce::AudioBuffer<float> mix (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                mix.setSample (c, i, (c == 0 ? 0.5f : 0.4f)
                                     * (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * i / rate + 0.9));
        return mix;
    }

    /** A saved session, so the window opens signed in; its account check goes to an
        address that refuses at once rather than to the network. */
    bool writeSignedInSession()
    {
        dvk::session::Session s;
        s.signedIn = true;
        s.token = "hosted-play-token";
        s.email = "player@example.com";
        return dvk::session::saveSession (s)
            && dvk::platform::getAppDataFile ("backend.txt").replaceWithText ("http://127.0.0.1:9\n");
    }

    /** The largest difference between the recording from start on and the take looped
        from its beginning, over count samples. */
    float differenceFromLoopedTake (const juce::AudioBuffer<float>& recorded, int start, int count,
                                    const juce::AudioBuffer<float>& take)
    {
        const int L = take.getNumSamples();
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < count; ++k)
                worst = juce::jmax (worst, std::abs (recorded.getSample (c, start + k) - take.getSample (c, k % L)));
        return worst;
    }

    /** The green of the active tab and of the take's Play button. */
    bool isAccentGreen (juce::Colour c)
    {
        return c.getGreen() >= 150 && c.getRed() < 100 && c.getBlue() >= 90 && c.getBlue() < 200;
    }

    /** Pumps the message loop until the screen at p shows what is wanted, or gives up. */
    bool pumpUntilScreen (const ScreenUser& user, juce::Point<int> p, const std::function<bool (juce::Colour)>& wanted, int timeoutMs)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! wanted (user.colourAt (p)))
        {
            if (juce::Time::getMillisecondCounter() > until)
                return false;
            pump (50);
        }
        return true;
    }

    bool isSilent (const juce::AudioBuffer<float>& b, int from, int to)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = from; i < to; ++i)
                if (b.getSample (c, i) != 0.0f)
                    return false;
        return true;
    }
}

TEST (HostedPlay, ClickingThePluginsPlayPlaysTheTakeLoopedAndStopSilencesIt)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScreenUser user;
    ASSERT_TRUE (user.isReady()) << "no XTEST on the display";
    if (user.getDepth() < 16)
        GTEST_SKIP() << "windows need a display of 16 bits or more (xvfb-run -s \"-screen 0 1600x1200x24\")";

    dvk::test::TempHome home;
    const auto take = makeInstrumental();
    const auto id = writeInstrumentalTake (take, rate);
    ASSERT_TRUE (dvk::takes::isTakeComplete (id));
    ASSERT_TRUE (writeSignedInSession());

    HostedZolva host (rate, block);
    ASSERT_NE (host.instance, nullptr) << host.loadError;
    auto& p = *host.instance;
    p.prepareToPlay (rate, block);

    ASSERT_TRUE (editHostedState (p, [&] (juce::ValueTree& tree)
    {
        tree.setProperty ("takeId", id, nullptr);
        return true;
    }));
    bool restored = false;
    for (int attempt = 0; attempt < 500 && ! restored; ++attempt)
    {
        juce::Thread::sleep (20);
        restored = readHostedState (p).tree.getProperty ("takeId").toString() == id;
    }
    ASSERT_TRUE (restored);

    HostAudio audio (p, 60.0);
    audio.startThread (juce::Thread::Priority::high);

    // The host's window: the editor with no title bar, in the screen's bottom-right corner
    // when the screen is large enough (away from the windows other tests open at the top
    // left or in the middle), else placed so that the controls are on the screen.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<juce::DocumentWindow> ("ZOLVA", juce::Colours::black, 0, true);
    window->setUsingNativeTitleBar (false);
    window->setTitleBarHeight (0);
    window->setContentNonOwned (editor.get(), true);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() >= 2 * 1280 && screen.getHeight() >= 2 * 800)
        window->setTopLeftPosition (screen.getRight() - 1280, screen.getBottom() - 800);
    else
        window->setTopLeftPosition (juce::jmin (0, screen.getRight() - playButton.x - 60), 0);
    window->setVisible (true);
    window->toFront (false);
    pump (200);

    ASSERT_EQ (editor->getWidth(), 1280);
    ASSERT_EQ (editor->getHeight(), 800);
    const auto origin = editor->getScreenPosition();
    ASSERT_TRUE (screen.contains (origin + outputTab) && screen.contains (origin + playButton))
        << "the controls are off the test screen " << screen.toString();

    // The restored take opens the Output page: its Play button shows.
    ASSERT_TRUE (pumpUntilScreen (user, origin + playButtonFace, isAccentGreen, 20000))
        << "the plug-in's window never showed the Play button";

    // The user goes to BUILD and back to OUTPUT through the tabs.
    clickAt (user, origin + buildTab);
    ASSERT_TRUE (pumpUntilScreen (user, origin + playButtonFace, [] (juce::Colour c) { return ! isAccentGreen (c); }, 5000))
        << "clicking BUILD left the Output page showing";
    clickAt (user, origin + outputTab);
    ASSERT_TRUE (pumpUntilScreen (user, origin + playButtonFace, isAccentGreen, 5000))
        << "clicking OUTPUT did not bring the Play button back";

    // Nothing has sounded before Play.
    const int clicked = audio.written.load();
    EXPECT_TRUE (isSilent (audio.recorded, 0, clicked));

    clickAt (user, origin + playButton);
    const int start = pumpUntilSound (audio, clicked, 5000);
    ASSERT_GE (start, 0) << "no sound after clicking Play on the Output page";
    EXPECT_TRUE (isSilent (audio.recorded, 0, start));

    // Four seconds from the press: the instrumental as written, at its own level, and
    // from its beginning again once it has run out.
    const int heard = (int) (4.0 * rate);
    ASSERT_TRUE (pumpUntilRecorded (audio, start + heard, 20000));
    EXPECT_LT (differenceFromLoopedTake (audio.recorded, start, heard, take), 1.0e-4f);
    EXPECT_NEAR (audio.recorded.getMagnitude (0, start, heard), 0.5f, 0.01f);
    EXPECT_NEAR (audio.recorded.getMagnitude (1, start, heard), 0.4f, 0.01f);

    // The same button is Stop now: after it the output is silent.
    clickAt (user, origin + playButton);
    const int stopped = audio.written.load();
    ASSERT_TRUE (pumpUntilRecorded (audio, stopped + (int) rate, 10000));
    EXPECT_TRUE (isSilent (audio.recorded, stopped, stopped + (int) rate));

    // Play again, then the host closes the window while its audio thread keeps rendering.
    clickAt (user, origin + playButton);
    EXPECT_GE (pumpUntilSound (audio, stopped + (int) rate, 5000), 0) << "no sound after clicking Play a second time";

    window->clearContentComponent();
    editor.reset();
    window.reset();
    const int closed = audio.written.load();
    ASSERT_TRUE (pumpUntilRecorded (audio, closed + (int) (0.5 * rate), 10000));

    audio.stopThread (4000);
    EXPECT_FALSE (audio.unclean.load());
    p.releaseResources();
}
