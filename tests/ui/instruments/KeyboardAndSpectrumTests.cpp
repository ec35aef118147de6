// The on-screen keyboard's set-up and drawing, and the spectrum analyser's levels,
// smoothing, repaint allowance and plot.
#include "InstrumentsTestSupport.h"
#include "support/GlyphRecorder.h"
#include "support/RepaintRecorder.h"

#include <cmath>
#include <thread>
#include <type_traits>
#include <vector>

using namespace dvk::test;
using dvk::ProKeyboard;
using dvk::SpectrumAnalyser;

// Drives the on-screen keyboard and the spectrum analyser, mostly as bare components, and checks
// them by the pixels, repaint areas and note events they give back. Keyboard tests change a
// MidiKeyboardState or send pointer events through a real window, then look at the drawn keys, the
// recorded dirty area or a log of the notes sent. Analyser tests fill a TestSource, call tick() by
// hand and follow the samples into levels, curve and repaint requests. Levels, quiet ticks and the
// recorder's canvas carry over between ticks, so the steps within those tests depend on their
// order.
TEST (ProKeyboard, IsSetUpWithThePagesRangeAndLabels)
{
    juce::MidiKeyboardState state;
    ProKeyboard keyboard (state);
    keyboard.setSize (600, 124);

    EXPECT_EQ (keyboard.getRangeStart(), 12);
    EXPECT_EQ (keyboard.getRangeEnd(), 108);
    EXPECT_EQ (keyboard.getLowestVisibleKey(), 35);
    EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), 23.0f);
    EXPECT_EQ (keyboard.findColour (juce::MidiKeyboardComponent::whiteNoteColourId).getARGB(), 0xff151b20u);
    EXPECT_TRUE (keyboard.findColour (juce::MidiKeyboardComponent::shadowColourId).isTransparent());

    struct Case { int note; const char* label; };
    // The octave number is note / 12 - 1, so 60 gives 5 - 1 = 4 and 0 gives -1. Note 0 lies below
    // the keyboard's own range of 12 to 108, which shows that the label function does not depend
    // on that range. Notes other than C give an empty string.
    for (const auto& c : { Case { 60, "C4" }, Case { 12, "C0" }, Case { 108, "C8" }, Case { 61, "" }, Case { 0, "C-1" } })
        EXPECT_EQ (ProKeyboard::getCLabel (c.note), c.label) << c.note;
}

TEST (ProKeyboard, LightsKeysThatSoundOrAreHeld)
{
    juce::MidiKeyboardState state;
    ProKeyboard keyboard (state);
    keyboard.setSize (600, 124);
    // Two independent paths light a key: this callback for notes that sound, and the shared state
    // for notes that are held. Notes 60 and 61 use the first and note 64 the second, so losing
    // either path fails its own expectation.
    keyboard.isNoteSounding = [] (int note) { return note == 60 || note == 61; };
    state.noteOn (1, 64, 1.0f);

    const auto image = renderComponent (keyboard);

    // Samples the key's centre column at a fraction of its height, measured from the top. White
    // keys are read at 0.8, towards the front edge, and black keys at the middle of their own
    // shorter rectangle.
    auto middle = [&] (int note, float down)
    {
        const auto r = keyboard.getRectangleForKey (note);
        return image.getPixelAt ((int) r.getCentreX(), (int) (r.getY() + r.getHeight() * down));
    };

    // White keys: lit ones are accent green, unlit ones near white; E is held on screen.
    const auto litWhite = middle (60, 0.8f), heldWhite = middle (64, 0.8f), plainWhite = middle (62, 0.8f);
    // The channel values are 8 bits wide but the addition is done in int, so red + 60 cannot wrap
    // round. The margin tells a clearly green key from a grey or white one without fixing the
    // exact shade of the drawing.
    EXPECT_GT (litWhite.getGreen(), litWhite.getRed() + 60);
    EXPECT_GT (heldWhite.getGreen(), heldWhite.getRed() + 60);
    EXPECT_GT (plainWhite.getRed(), 200);
    EXPECT_GT (plainWhite.getBlue(), 200);

    // Black keys: a lit one is green, an unlit one dark.
    const auto litBlack = middle (61, 0.5f), plainBlack = middle (63, 0.5f);
    EXPECT_GT (litBlack.getGreen(), litBlack.getRed() + 60);
    EXPECT_LT (plainBlack.getPerceivedBrightness(), 0.3f);

    // The strip over the top edge.
    EXPECT_LE (colourDistance (image.getPixelAt (300, 0), juce::Colour (0xff2b3038)), 10);
}

TEST (ProKeyboard, PageLightsNothingForASwitchedOffLayer)
{
    TempHome home;
    DravikAudioProcessor processor;
    dvk::InstrumentsPage page (processor);

    // The note goes straight to the layer, past any on/off check in the processor, so the layer
    // really holds it. The page's callback therefore has to look at the layer's switch as well as
    // its notes.
    processor.layers[1].noteOn (60, 1.0f);      // layer B is off
    EXPECT_FALSE (page.keyboard->isNoteSounding (60));
    processor.layers[0].noteOn (60, 1.0f);
    EXPECT_TRUE (page.keyboard->isNoteSounding (60));
    // The callback must also answer for numbers outside the MIDI range of 0 to 127. Note 60 still
    // sounds here, so the two false answers do not come from an idle processor.
    EXPECT_FALSE (page.keyboard->isNoteSounding (200));
    EXPECT_FALSE (page.keyboard->isNoteSounding (-1));
}

namespace
{
    /** A source that serves a buffer the test fills. */
    struct TestSource
    {
        std::vector<float> samples = std::vector<float> (SpectrumAnalyser::fftSize, 0.0f);
        // Works as a switch rather than a count: a value of zero or less is returned as it stands,
        // while any positive value lets read() serve the samples.
        int answer = SpectrumAnalyser::fftSize;

        int read (float* destination, int count)
        {
            // The answer takes precedence over the argument checks. With answer -3 a null
            // destination still gives -3; with a positive answer, a null destination or a count of
            // zero or less gives 0 and nothing is written.
            if (destination == nullptr || count <= 0 || answer <= 0)
                return answer <= 0 ? answer : 0;
            const int n = juce::jmin (count, (int) samples.size());
            std::copy (samples.begin(), samples.begin() + n, destination);
            return n;
        }

        // Overwrites the whole buffer, so amplitude 0 gives silence. The rate cancels out of the
        // phase, leaving bin * i / fftSize turns, so the buffer holds exactly `bin` whole periods
        // and the peak falls on the centre of that bin.
        void sineAtBin (int bin, float amplitude, double rate)
        {
            const double f = bin * rate / SpectrumAnalyser::fftSize;
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * f * (double) i / rate);
        }
    };
}

TEST (SpectrumAnalyser, LevelAndFrequencyMapping)
{
    struct LevelCase { float magnitude; float level; };
    // The level is 1 + dB / 90, held within 0 and 1: -45 dB gives 0.5 and -90 dB gives 0.
    // Magnitude 2 is about +6 dB and is capped at 1. Zero and negative magnitudes have no
    // logarithm and must come out as 0, not as NaN or minus infinity.
    const LevelCase levels[] {
        { 1.0f, 1.0f }, { 2.0f, 1.0f },                               // 0 dB and above
        { std::pow (10.0f, -45.0f / 20.0f), 0.5f },
        { std::pow (10.0f, -90.0f / 20.0f), 0.0f }, { 1.0e-7f, 0.0f }, { 0.0f, 0.0f }, { -1.0f, 0.0f },
    };
    for (const auto& c : levels)
        EXPECT_NEAR (SpectrumAnalyser::magnitudeToLevel (c.magnitude), c.level, 1e-4f) << c.magnitude;

    struct XCase { float frequency; float plotWidth; float x; };
    // The axis is logarithmic over the three decades from 20 Hz to 20 kHz, starting 8 pixels in.
    // For 200 Hz that is one decade of three: 8 + 300 / 3 = 108. Frequencies beyond either end are
    // held at that end.
    const XCase xs[] {
        { 20.0f, 300.0f, 8.0f }, { 5.0f, 300.0f, 8.0f }, { 20000.0f, 300.0f, 308.0f }, { 40000.0f, 300.0f, 308.0f },
        { 200.0f, 300.0f, 108.0f }, { 1000.0f, 0.0f, 8.0f },          // no plot: every line at 8
    };
    for (const auto& c : xs)
        EXPECT_NEAR (SpectrumAnalyser::frequencyToX (c.frequency, c.plotWidth), c.x, 1e-3f) << c.frequency;
}

TEST (SpectrumAnalyser, FullScaleSineReachesTheTopAndSilenceDecays)
{
    TestSource source;
    // The lambda holds a reference to the source, which is declared first and so outlives the
    // analyser. Later changes to the samples are seen by the next tick without setting anything
    // again.
    SpectrumAnalyser analyser ([&] (float* d, int n) { return source.read (d, n); });
    analyser.setSize (300, 100);
    // The sine below and the x position further down are both worked out for 44100 Hz, so a
    // different default would make the rest of the test meaningless.
    ASSERT_DOUBLE_EQ (analyser.sampleRate, 44100.0);

    source.sineAtBin (100, 1.0f, 44100.0);
    analyser.tick();
    // A single tick takes the level to the top, so a rise is not smoothed; the factor tested below
    // applies to falling levels. Bin 400 has to stay under 0.3, which is 63 dB below full scale.
    EXPECT_NEAR (analyser.getLevels()[100], 1.0f, 0.01f);
    EXPECT_LT (analyser.getLevels()[400], 0.3f);
    EXPECT_EQ (analyser.quietTicks, 4);

    // The curve rises near the top of the plot at the sine's frequency (a column covers
    // about 2.4 bins there, and the neighbouring bins lie 6 dB lower), and lies on the
    // bottom line far from it.
    const auto image = renderComponent (analyser);
    // Bin 100 is 100 * 44100 / 2048, about 2153 Hz. The plot is 284 wide, the view's 300 less 8 at
    // each side, which puts the sine at x of about 200. The search box is 7 pixels wide and covers
    // y 6 to 15.
    const float x = SpectrumAnalyser::frequencyToX (100.0f * 44100.0f / 2048.0f, 284.0f);
    EXPECT_TRUE (anyPixelNear (image, { (int) x - 3, 6, 7, 10 }, juce::Colour (0xff12b981), 40));
    EXPECT_FALSE (anyPixelNear (image, { 20, 6, 20, 60 }, juce::Colour (0xff12b981), 40));

    // Silence: each level falls by the factor 0.82 per tick.
    std::fill (source.samples.begin(), source.samples.end(), 0.0f);
    // From a level near 1 the three ticks give about 0.82, 0.67 and 0.55. The comparison uses the
    // level measured before each tick, so the small error in the starting level does not build up.
    float previous = analyser.getLevels()[100];
    for (int tick = 0; tick < 3; ++tick)
    {
        analyser.tick();
        EXPECT_NEAR (analyser.getLevels()[100], 0.82f * previous, 1e-5f);
        previous = analyser.getLevels()[100];
    }

    // After the last tick with a level above 0.002 the view repaints four more times, then stops.
    auto loudest = [&] { return *std::max_element (analyser.getLevels().begin(), analyser.getLevels().end()); };
    int ticks = 0;
    // From 1.0 it takes 32 ticks to get below 0.002, since 0.82 to the power 31 is about 0.0021,
    // and three have already run. The cap of 200 keeps a level that never falls from hanging the
    // test; ticks then ends at 201 and the assertion after the loop fails.
    while (loudest() > 0.002f && ticks++ < 200)
    {
        analyser.tick();
        if (loudest() > 0.002f)
        {
            EXPECT_EQ (analyser.quietTicks, 4);
        }
    }
    ASSERT_LT (ticks, 200);
    EXPECT_EQ (analyser.quietTicks, 3);         // the first quiet tick has repainted once

    // Three of the allowed repaints are left at this point, so of the ten ticks the first three
    // ask for a repaint and the other seven ask for nothing.
    const int requests = analyser.getRepaintRequests();
    for (int i = 0; i < 10; ++i)
        analyser.tick();
    EXPECT_EQ (analyser.getRepaintRequests() - requests, 3);
    EXPECT_EQ (analyser.quietTicks, 0);
}

TEST (SpectrumAnalyser, ATickRepaintsThePlotFromTheCurveDownAndLeavesTheWholeViewRight)
{
    TestSource source;
    SpectrumAnalyser analyser ([&] (float* d, int n) { return source.read (d, n); });
    analyser.setSize (300, 100);
    // JUCE drops repaint() calls on an invisible component, so without this the recorder would
    // have nothing to record.
    analyser.setVisible (true);
    auto& recorder = dvk::test::RepaintRecorder::attach (analyser);
    // Brings the canvas up to date with a first full paint. The comparisons below rely on it,
    // because later steps paint just the dirty area over what the canvas already holds.
    recorder.paintDirty();

    const auto& plot = analyser.getPlot();
    EXPECT_TRUE (plot.isOpaque());     // what lies under the rounded panel is not painted again

    struct Step { const char* what; float amplitude; int highestRepaintedY; };
    // The order matters, as each step starts from the levels the previous one left. Amplitude
    // 0.003 is about -50 dB, a level near 0.44, so its repaint has no reason to reach above y 30.
    // The silent step needs the loud one before it: the curve drops, but the repaint must still
    // start at the old peak.
    const Step steps[] = {
        { "a quiet sine",       0.003f, 30 },   // its curve peaks about half-way up
        { "a full-scale sine",  1.0f,   6 },
        { "silence, falling",   0.0f,   6 },    // the old, higher curve is wiped
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        source.sineAtBin (100, step.amplitude, 44100.0);
        analyser.tick();

        // Taking the dirty area also empties the record, which is why the same area is marked
        // again before paintDirty() below.
        const auto dirty = recorder.takeDirty().getBounds();
        EXPECT_TRUE (plot.getBounds().contains (dirty));
        EXPECT_GE (dirty.getY(), step.highestRepaintedY);
        // The loud and the silent step must reach up to y 12 or higher, or the top of the new or
        // the old curve would be left out. The quiet step has just the other limit, that it does
        // not repaint too far up.
        if (step.amplitude > 0.5f || step.amplitude == 0.0f)
        {
            EXPECT_LE (dirty.getY(), 12);
        }

        // Painting just that area gives what a full paint gives.
        analyser.repaint (dirty);
        recorder.paintDirty();
        const auto whole = renderComponent (analyser, juce::Colours::transparentBlack);
        // Differences are counted and checked once, because an expectation on each of the 30000
        // pixels could flood the log.
        int differing = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                differing += recorder.getCanvas().getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

TEST (SpectrumAnalyser, AnEmptySourceChangesNothing)
{
    TestSource source;
    source.sineAtBin (50, 0.5f, 44100.0);
    SpectrumAnalyser analyser ([&] (float* d, int n) { return source.read (d, n); });
    // One good tick first gives the analyser levels above zero. If an empty read were treated as
    // silence, they would fall by the factor 0.82 and the comparison below would show it.
    analyser.tick();
    const auto levels = analyser.getLevels();
    const int requests = analyser.getRepaintRequests();

    for (int answer : { 0, -3 })
    {
        source.answer = answer;
        analyser.tick();
        EXPECT_EQ (analyser.getLevels(), levels);
        EXPECT_EQ (analyser.getRepaintRequests(), requests);
    }

    // Calling an empty std::function throws, so tick() has to test for a missing source before it
    // reads.
    SpectrumAnalyser noSource ({});
    noSource.tick();
    EXPECT_EQ (noSource.getRepaintRequests(), 0);

    // Tiny components paint without a curve or grid and without harm.
    for (auto size : { juce::Point<int> (16, 100), juce::Point<int> (300, 14), juce::Point<int> (0, 0) })
    {
        // A width of 16 is used up by the 8-pixel margins at the two sides, which leaves a plot of
        // width 0; the last size leaves no area at all.
        analyser.setSize (size.x, size.y);
        renderComponent (analyser);
    }
}

TEST_F (InstrumentsPageTest, AnalyserReadsTheProcessorsOutputRing)
{
    makePage();
    // A processor that has not been prepared may report a rate of 0, and the analyser then has to
    // keep 44100 rather than map its bins with zero.
    EXPECT_DOUBLE_EQ (page->analyser->sampleRate, processor->getSampleRate() > 0.0 ? processor->getSampleRate() : 44100.0);

    juce::AudioBuffer<float> block (2, 512);
    // Both channels carry the same ramp, so taking one channel or the mean of the two gives sample
    // i its own index as value. A plain sum would show up as twice the index.
    for (int i = 0; i < 512; ++i)
    {
        block.setSample (0, i, (float) i);
        block.setSample (1, i, (float) i);
    }
    processor->pushAnalyserSamples (block);

    float out[4] = {};
    // Asking for 4 of the 512 samples must give the newest four, oldest first: 508 to 511. A null
    // destination or a count of 0 reads nothing and returns 0.
    EXPECT_EQ (page->pullAnalyserSamples (out, 4), 4);
    EXPECT_FLOAT_EQ (out[0], 508.0f);
    EXPECT_FLOAT_EQ (out[3], 511.0f);
    EXPECT_EQ (page->pullAnalyserSamples (nullptr, 4), 0);
    EXPECT_EQ (page->pullAnalyserSamples (out, 0), 0);
}

TEST (ProKeyboard, TheLeftmostCShowsWholeWithItsLabel)
{
    juce::MidiKeyboardState state;
    ProKeyboard keyboard (state);

    for (int width : { 600, 892, 1200 })
    {
        SCOPED_TRACE (width);
        keyboard.setSize (width, 110);

        // Every C that shows at all stands clear of the scroll-down button.
        int leftmostC = -1;
        // Stepping by 12 visits the Cs as long as lowestNote is itself a C, and goes from left to
        // right, so the first one accepted is the leftmost.
        for (int note = ProKeyboard::lowestNote; note <= ProKeyboard::highestNote; note += 12)
        {
            const auto key = keyboard.getRectangleForKey (note);
            // Skips keys wholly behind the scroll button or past the right edge. A key that is
            // partly covered passes this filter and then fails the expectation below, which is the
            // case the test looks for.
            if (key.getRight() <= (float) ProKeyboard::scrollButtonWidth || key.getX() >= (float) width)
                continue;
            EXPECT_GE (key.getX(), (float) ProKeyboard::scrollButtonWidth) << note;
            if (leftmostC < 0)
                leftmostC = note;
        }
        ASSERT_GE (leftmostC, 0);

        juce::String drawn;
        // The label has to be the first text drawn, so a clipped label from a C further left, or
        // any other text before it, fails the check.
        dvk::test::recordGlyphs (keyboard, &drawn);
        EXPECT_TRUE (drawn.startsWith (ProKeyboard::getCLabel (leftmostC))) << drawn;
    }
}

namespace
{
    /** What the keyboard sent into its state, as "+60" and "-60", with each note-on's velocity. */
    struct StateLog : juce::MidiKeyboardState::Listener
    {
        // Note-ons and note-offs share one list, so the tests can check their order and not just
        // their number.
        juce::StringArray events;
        std::vector<float> velocities;

        void handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity) override
        {
            events.add ("+" + juce::String (note));
            velocities.push_back (velocity);
        }

        void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override
        {
            events.add ("-" + juce::String (note));
        }
    };
}

TEST (ProKeyboard, ThePointerPlaysTheKeyUnderItAndLetsGoOnRelease)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";

    juce::MidiKeyboardState state;
    ProKeyboard keyboard (state);
    keyboard.setSize (600, 124);
    // Puts the keyboard in its own window to give it a peer. Events then take JUCE's usual route
    // from the peer to the component, instead of calling the mouse handlers directly.
    keyboard.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    keyboard.setTopLeftPosition (0, 0);
    keyboard.setVisible (true);
    auto* peer = keyboard.getPeer();
    ASSERT_NE (peer, nullptr);

    StateLog log;
    state.addListener (&log);

    const auto at = [&] (int note, float down) {
        const auto r = keyboard.getRectangleForKey (note);
        return juce::Point<float> (r.getCentreX(), r.getY() + r.getHeight() * down);
    };

    auto time = juce::Time::currentTimeMillis();
    // JUCE works out presses, drags and releases by comparing the button state with that of the
    // event before. A step therefore needs just a position and whether the button is down. The
    // time moves on by 20 ms per event, so no two share a timestamp.
    const auto send = [&] (juce::Point<float> position, bool buttonDown) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                buttonDown ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += 20);
    };

    struct Step
    {
        juce::Point<float> position;
        bool down;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        const char* sent;
    };
    const juce::Point<float> overScrollButton { 5.0f, 60.0f };
    // The positions are worked out here, once, with the keyboard at its first scroll position. In
    // the drag across two keys the first note has to end before the second begins.
    const Case cases[] = {
        { "a click on a white key", { { at (60, 0.8f), true }, { at (60, 0.8f), false } }, "+60 -60" },
        { "a click on a black key", { { at (61, 0.4f), true }, { at (61, 0.4f), false } }, "+61 -61" },
        { "a drag across two keys", { { at (60, 0.8f), true }, { at (62, 0.8f), true }, { at (62, 0.8f), false } }, "+60 -60 +62 -62" },
        { "a drag off the keys", { { at (64, 0.8f), true }, { { 300.0f, 400.0f }, true }, { { 300.0f, 400.0f }, false } }, "+64 -64" },
        { "a hover plays nothing", { { at (60, 0.8f), false }, { at (62, 0.8f), false } }, "" },
        { "the scroll button", { { overScrollButton, true }, { overScrollButton, false } }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log.events.clear();
        for (const auto& step : c.steps)
            send (step.position, step.down);
        // Leaves the keyboard with the button up, so the next case starts with no key under the
        // pointer.
        send ({ 300.0f, 400.0f }, false);   // away
        // A press on the scroll button can move the keys, while the positions in the cases stay
        // fixed, so the view is put back each time.
        keyboard.setLowestVisibleKey (ProKeyboard::firstVisibleNote);

        EXPECT_EQ (log.events.joinIntoString (" "), c.sent);
        // The log shows what was sent; this also makes sure that no note is left held on channel
        // 1.
        for (int note = 0; note < 128; ++note)
            EXPECT_FALSE (state.isNoteOn (1, note)) << note;
    }

    // The nearer the key's front edge, the harder the note.
    log.velocities.clear();
    for (const float down : { 0.2f, 0.9f })
    {
        send (at (60, down), true);
        send (at (60, down), false);
    }
    ASSERT_EQ (log.velocities.size(), 2u);
    EXPECT_LT (log.velocities[0], log.velocities[1]);

    // The log is declared after the state and so is destroyed before it. Without this the state
    // would be left with a pointer to a dead listener.
    state.removeListener (&log);
    keyboard.removeFromDesktop();
}

TEST (ProKeyboard, AChangeOfTheStateRepaintsItsKeyWithoutATimer)
{
    // is_base_of also finds private and indirect bases, so a timer that comes in through a parent
    // class fails the build as well.
    static_assert (! std::is_base_of_v<juce::Timer, ProKeyboard>, "an idle keyboard must not wake the program");

    juce::MidiKeyboardState state;
    ProKeyboard keyboard (state);
    keyboard.setSize (600, 124);
    keyboard.setVisible (true);
    auto& recorder = RepaintRecorder::attach (keyboard);
    // Throws away the repaints caused by sizing and showing the keyboard, so the next reading
    // holds just what the note caused.
    recorder.takeDirty();

    // On the message thread, only the key.
    state.noteOn (1, 64, 1.0f);
    // Key rectangles have float edges while dirty areas are whole pixels, so the expected area is
    // the key rounded outwards.
    const auto key = keyboard.getRectangleForKey (64).getSmallestIntegerContainer();
    EXPECT_EQ (recorder.takeDirty().getBounds(), key);
    state.noteOff (1, 64, 0.0f);
    EXPECT_EQ (recorder.takeDirty().getBounds(), key);

    // From another thread, the whole keyboard once the message loop runs.
    std::thread player ([&] { state.noteOn (1, 67, 1.0f); });
    // Joining first means the note is already in the state before the loop is pumped, so the wait
    // is for the repaint alone. Each poll empties the recorder, so the whole area has to arrive
    // within one poll.
    player.join();
    EXPECT_TRUE (dvk::test::pumpUntil ([&] { return recorder.takeDirty().getBounds() == keyboard.getLocalBounds(); }));
}
