/*
 * Drives the Output page through its controls and mouse handlers and checks the widgets together
 * with the processor state behind them. Takes have a constant level, so a rendered or exported
 * sample can be compared with one number. State written straight to the processor reaches the
 * widgets through refresh(). Button clicks arrive through the message loop, so the tests pump it,
 * while exports and chip mixes run on a pool that has to finish before their files are read.
 */
#include <gtest/gtest.h>

#include "ui/output/page/PageRig.h"
#include "ui/output/strip/StemStrip.h"
#include "platform/Paths.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
    using dvk::test::output::PageRig;
    using dvk::test::output::mouseEvent;
    using dvk::test::pumpUntil;

    // Both texts begin with bytes outside ASCII, so they go through fromUTF8; juce::String's plain
    // char constructor expects ASCII.
    const juce::String playText = juce::String::fromUTF8 ("\xe2\x96\xb6  Play");
    const juce::String stopText = juce::String::fromUTF8 ("\xe2\x96\xa0  Stop");

    // The five take controls and the stem strips, the group that is shown and hidden with the
    // take. The pointers are borrowed from the page and are valid only while it lives. The remix
    // controls follow other rules and are left out.
    std::vector<juce::Component*> takeControls (dvk::OutputPage& page)
    {
        std::vector<juce::Component*> list { &page.playButton, &page.muteButton, &page.volumeSlider,
                                             &page.exportButton, &page.fullWavChip };
        for (auto* strip : page.stemStrips)
            list.push_back (strip);
        return list;
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // release() hands the stream over to the reader, and the true flag has it deleted when the
        // content does not open as WAV. The returned buffer then stays at 0 samples, which a
        // length check catches.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> out;
        if (reader != nullptr)
        {
            out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&out, 0, out.getNumSamples(), 0, true, true);
        }
        return out;
    }

    int countFiles (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFiles);
    }
}

//==============================================================================
TEST (OutputPage, BuildsItsControls)
{
    PageRig r;
    auto& page = *r.page;

    EXPECT_EQ (page.playButton.getButtonText(), playText);
    EXPECT_EQ (page.muteButton.getButtonText(), "M");
    EXPECT_EQ (page.exportButton.getButtonText(), "Export");
    EXPECT_EQ (page.exportButton.getTooltip(), "Export the full instrumental to a WAV file.");
    EXPECT_EQ (page.fullWavChip.label, "FULL WAV");
    EXPECT_EQ (page.remixButton.getButtonText(), "Remix");

    // ASSERT ends the test here on a wrong count, before the loop could index past the array. A
    // strip's place in the array is also its stem index.
    ASSERT_EQ (page.stemStrips.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (page.stemStrips[i]->getStemIndex(), i);

    EXPECT_EQ (page.volumeSlider.getMinimum(), 0.0);
    EXPECT_EQ (page.volumeSlider.getMaximum(), 1.5);
    EXPECT_DOUBLE_EQ (page.volumeSlider.getInterval(), 0.01);
    EXPECT_EQ (page.volumeSlider.getTextBoxPosition(), juce::Slider::NoTextBox);

    EXPECT_EQ (page.playButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_EQ (page.exportButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff6ef2b4u);

    // Z-order: take controls, then the strips, then the remix controls (added hidden).
    EXPECT_EQ (page.getIndexOfChildComponent (&page.playButton), 0);
    EXPECT_EQ (page.getIndexOfChildComponent (&page.fullWavChip), 4);
    // Five take controls fill indices 0 to 4 and six strips fill 5 to 10, so the editor follows at
    // 11.
    EXPECT_EQ (page.getIndexOfChildComponent (page.stemStrips[0]), 5);
    EXPECT_EQ (page.getIndexOfChildComponent (&page.remixEditor), 11);
    EXPECT_EQ (page.getIndexOfChildComponent (page.remixChips[8]), 21);
    EXPECT_FALSE (page.remixEditor.isVisible());
}

TEST (OutputPage, TakeControlsFollowTheTakeFlag)
{
    PageRig r;      // no take: the first layout hides what starts visible
    for (auto* c : takeControls (*r.page))
        EXPECT_FALSE (c->isVisible());

    r.installConstantMix (0.25f);
    for (auto* c : takeControls (*r.page))
        EXPECT_TRUE (c->isVisible());

    // The flag is just a processor value; refresh() carries it over to the widgets.
    r.p().hasTake.store (false);
    r.page->refresh();
    for (auto* c : takeControls (*r.page))
        EXPECT_FALSE (c->isVisible());
}

TEST (OutputPage, LaysOutTheRegionsAndControls)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> track, play, mute, volume, chip, exportButton, timeline, analysis, separation, strip0;
        int stripStep;
    };

    // At 1200 x 800 the strips fill y = 122 to 784: six of 102 px with five 10 px gaps make 662.
    // At 384 x 400 there are 262 px, but six strips of 64 px need 434, so the stack is centred on
    // that space and starts 86 px above it, at y = 36. The chip and the export button are both
    // centred on x = 342, the right end of the inner width.
    const Case cases[] = {
        { 1200, 800, { 24, 16, 1152, 92 }, { 688, 45, 90, 34 }, { 786, 47, 34, 30 }, { 828, 50, 150, 24 },
          { 988, 47, 86, 30 }, { 1080, 47, 66, 30 }, { 42, 84, 1116, 14 }, { 920, 122, 256, 336 },
          { 920, 472, 256, 312 }, { 24, 122, 880, 102 }, 112 },
        // Narrow: the controls use the whole inner width; the chip's slot is empty, so the
        // chip is centred on it, and the export button likewise. Strips stay 64 px high.
        { 384, 400, { 24, 16, 336, 92 }, { 42, 45, 90, 34 }, { 140, 47, 34, 30 }, { 182, 50, 150, 24 },
        // Short: the remix panel takes its height first and the analysis card gives way.
          { 299, 47, 86, 30 }, { 309, 47, 66, 30 }, { 42, 84, 300, 14 }, { 104, 122, 256, 0 },
          { 104, 136, 256, 248 }, { 24, 122 + (262 - 434) / 2, 64, 64 }, 74 },
    };

    for (const auto& c : cases)
    {
        PageRig r (c.w, c.h);
        auto& page = *r.page;
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));

        EXPECT_EQ (page.trackArea, c.track);
        EXPECT_EQ (page.playButton.getBounds(), c.play);
        EXPECT_EQ (page.muteButton.getBounds(), c.mute);
        EXPECT_EQ (page.volumeSlider.getBounds(), c.volume);
        EXPECT_EQ (page.fullWavChip.getBounds(), c.chip);
        EXPECT_EQ (page.exportButton.getBounds(), c.exportButton);
        EXPECT_EQ (page.timelineArea, c.timeline);
        EXPECT_EQ (page.analysisArea, c.analysis);
        EXPECT_EQ (page.separationArea, c.separation);
        // The remix and separation panels share one rectangle, so their contents must not be shown
        // together.
        EXPECT_EQ (page.remixArea, c.separation);

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (page.stemStrips[i]->getBounds(), c.strip0.translated (0, i * c.stripStep)) << i;
    }
}

//==============================================================================
TEST (OutputPage, PlayButtonPlaysAndStopsTheTake)
{
    PageRig r;
    r.installConstantMix (0.25f);
    auto& page = *r.page;

    dvk::test::clickAndWait (page.playButton, [&] { return r.p().takePlaying.load(); });
    ASSERT_TRUE (r.p().takePlaying.load());
    EXPECT_EQ (page.playButton.getButtonText(), stopText);

    // Eight blocks are rendered and the level is read in the last one, which starts at sample
    // 3584, so a level change just after the click stays out of the check. All 4096 samples lie
    // inside the 48000-sample take.
    const auto out = r.rig.render (512 * 8, 512);
    const int tail = 512 * 7;
    EXPECT_NEAR (out.getSample (0, tail + 100), 0.25f, 1.0e-4f);
    EXPECT_NEAR (out.getSample (1, tail + 100), 0.25f, 1.0e-4f);
    EXPECT_GT (r.p().playPosition.load(), 0);

    dvk::test::clickAndWait (page.playButton, [&] { return ! r.p().takePlaying.load(); });
    EXPECT_FALSE (r.p().takePlaying.load());
    EXPECT_EQ (page.playButton.getButtonText(), playText);

    const auto after = r.rig.render (512 * 8, 512);
    EXPECT_LT (after.getMagnitude (512 * 7, 512), 1.0e-6f);
}

TEST (OutputPage, PlayWithoutTakeAudioKeepsPlayText)
{
    PageRig r;
    r.installConstantMix (0.25f);
    r.p().takeLength.store (0);

    // Nothing is expected to change, so there is no condition to wait for. The fixed 100 ms gives
    // the asynchronous click time to be handled before the state is read.
    r.page->playButton.triggerClick();
    dvk::test::pumpFor (100);
    EXPECT_FALSE (r.p().takePlaying.load());
    EXPECT_EQ (r.page->playButton.getButtonText(), playText);
}

TEST (OutputPage, AStemPreviewReadsPlayAndPlayStopsIt)
{
    PageRig r;
    r.installConstantMix (0.25f);
    // A playing take with a soloed stem counts as a stem preview, so the button reads Play
    // although takePlaying is true. Clicking it still stops playback and puts soloStem back to -1,
    // meaning no stem.
    r.p().takePlaying.store (true);
    r.p().soloStem.store (2);
    r.page->refresh();
    EXPECT_EQ (r.page->playButton.getButtonText(), playText);

    dvk::test::clickAndWait (r.page->playButton, [&] { return ! r.p().takePlaying.load(); });
    EXPECT_FALSE (r.p().takePlaying.load());
    EXPECT_EQ (r.p().soloStem.load(), -1);
}

TEST (OutputPage, MuteSilencesTakePlaybackAndLightsTheButton)
{
    PageRig r;
    r.installConstantMix (0.25f);
    auto& mute = r.page->muteButton;
    r.p().setTakePlaying (true);

    dvk::test::clickAndWait (mute, [&] { return r.p().masterMuted.load(); });
    ASSERT_TRUE (r.p().masterMuted.load());
    EXPECT_EQ (mute.findColour (juce::TextButton::buttonColourId).getARGB(), 0xffe2584cu);
    EXPECT_EQ (mute.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff04120cu);

    // Playback was started first, so the silence has to come from the mute and not from a stopped
    // take.
    const auto muted = r.rig.render (512 * 8, 512);
    EXPECT_LT (muted.getMagnitude (512 * 7, 512), 1.0e-6f);

    dvk::test::clickAndWait (mute, [&] { return ! r.p().masterMuted.load(); });
    EXPECT_EQ (mute.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff151c21u);
    EXPECT_EQ (mute.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8fa29au);
}

TEST (OutputPage, VolumeSliderMirrorsAndWritesTheMasterGain)
{
    PageRig r;
    r.installConstantMix (0.25f);
    auto& slider = r.page->volumeSlider;

    // The synchronous notification runs the slider's callback before setValue returns, so the gain
    // can be read at once without pumping messages.
    slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (r.p().masterGain.load(), 0.5f);

    r.p().masterGain.store (1.25f);
    r.page->refresh();
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.25);

    // Double-click (and Alt-click) go back to unity.
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 1.0);
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDoubleClick (mouseEvent (slider, centre, centre, 2));
    EXPECT_FLOAT_EQ (r.p().masterGain.load(), 1.0f);
}

//==============================================================================
TEST (OutputPage, SeeksOnTheTimelineStrip)
{
    constexpr int L = 100000;
    PageRig r;
    r.installConstantMix (0.25f, L);
    auto& page = *r.page;
    const auto strip = page.timelineArea;     // (42, 84, 1116, 14)
    const int x0 = strip.getX(), y0 = strip.getY(), w = strip.getWidth();

    struct Case { int x, y; int expected; };
    // The press zone extends 9 rows above and below the strip but not sideways: rows 75 to 106
    // seek, 74 and 107 do not. The position is the column offset over the width, times the length,
    // truncated: 1115 / 1116 of 100000 gives 99910 and 279 / 1116 gives 25000. An expected value
    // of -1 means that the position must stay as it was.
    const Case presses[] = {
        { x0, y0 + 7, 0 },
        { x0 + w - 1, y0 + 7, (int) ((double) L * (double) ((float) (w - 1) / (float) w)) },
        { x0 + w / 2, y0 - 9, L / 2 },                  // 9 px above still seeks
        { x0 + w / 4, y0 + 14 + 8, (int) ((double) L * (double) ((float) (w / 4) / (float) w)) },
        { x0 + 10, y0 - 10, -1 },                       // 10 px above does not
        { x0 + 10, y0 + 14 + 9, -1 },                   // nor 9 px below the strip's last row
        { x0 - 1, y0 + 7, -1 },
        { x0 + w, y0 + 7, -1 },
    };

    for (const auto& c : presses)
    {
        // 12345 is none of the expected positions, so an ignored press can be told from a seek to
        // 0.
        r.p().playPosition.store (12345);
        const juce::Point<float> at ((float) c.x, (float) c.y);
        page.mouseDown (mouseEvent (page, at, at));
        EXPECT_EQ (r.p().playPosition.load(), c.expected < 0 ? 12345 : c.expected) << c.x << ", " << c.y;
    }

    EXPECT_FALSE (r.p().takePlaying.load());    // seeking never starts playback
}

TEST (OutputPage, DragsSeekOnlyWhenTheyBeganOnTheStrip)
{
    constexpr int L = 100000;
    PageRig r;
    r.installConstantMix (0.25f, L);
    auto& page = *r.page;
    const auto strip = page.timelineArea;
    const juce::Point<float> onStrip ((float) strip.getX() + 20.0f, (float) strip.getCentreY());

    // No mouseDown comes first: the page decides by the down position that the drag event carries.
    // The pointer is 200 px past the right end and well below the strip, yet the drag still seeks
    // and the result is held to the last sample, 99999.
    page.mouseDrag (mouseEvent (page, { (float) strip.getRight() + 200.0f, 300.0f }, onStrip));
    EXPECT_EQ (r.p().playPosition.load(), L - 1);

    r.p().playPosition.store (777);
    const juce::Point<float> offStrip ((float) strip.getX() + 20.0f, (float) strip.getY() - 30.0f);
    page.mouseDrag (mouseEvent (page, onStrip, offStrip));
    EXPECT_EQ (r.p().playPosition.load(), 777);

    // Without a take nothing seeks.
    r.p().hasTake.store (false);
    // No refresh follows the change of the flag, so the handlers must respect the processor's
    // value as it is now.
    page.mouseDown (mouseEvent (page, onStrip, onStrip));
    page.mouseDrag (mouseEvent (page, onStrip, onStrip));
    EXPECT_EQ (r.p().playPosition.load(), 777);
}

//==============================================================================
TEST (OutputPage, ExportWritesTheChosenFileWithWavExtension)
{
    PageRig r;
    r.installConstantMix (0.25f, 4800);
    r.p().masterMuted.store (true);        // neither mute nor volume applies to an export
    // If the export applied this gain, the 0.25 checked below would come out as 0.05.
    r.p().masterGain.store (0.2f);

    const auto dragOut = dvk::platform::getDragOutFolder();
    // Files already in the folder are counted first, so they do not disturb the comparison at the
    // end.
    const int before = countFiles (dragOut);
    dvk::test::TempFolder target;

    struct Case { const char* chosen; const char* written; };
    // ".wav" is added unless the name already ends in it, in either case; another extension is
    // kept and extended, not replaced. mix.wav and MIX.WAV count as two files below, which relies
    // on a case-sensitive file system.
    const Case cases[] = { { "mix", "mix.wav" }, { "MIX.WAV", "MIX.WAV" }, { "take.mp3", "take.mp3.wav" } };

    for (const auto& c : cases)
    {
        r.page->exportInstrumentalTo (target.getFolder().getChildFile (c.chosen));
        ASSERT_TRUE (r.rig.finishPoolWork());   // mixed and written on the pool
        const auto written = target.getFolder().getChildFile (c.written);
        ASSERT_TRUE (written.existsAsFile()) << c.written;

        const auto audio = readWav (written);
        ASSERT_EQ (audio.getNumSamples(), 4800);
        EXPECT_NEAR (audio.getSample (0, 2000), 0.25f, 1.0e-4f);
    }

    EXPECT_EQ (countFiles (target.getFolder()), 3);
    EXPECT_EQ (countFiles (dragOut), before);        // the temporary mixes are gone

    r.page->exportInstrumentalTo (juce::File());     // cancelled
    ASSERT_TRUE (r.rig.finishPoolWork());
    EXPECT_EQ (countFiles (target.getFolder()), 3);
}

TEST (OutputPage, ExportWithoutAudioWritesNothing)
{
    PageRig r;
    r.installConstantMix (0.25f);
    // hasTake stays set. The zero length alone makes the export fail, which shows up as a notice
    // and leaves no file behind.
    r.p().takeLength.store (0);

    dvk::test::TempFolder target;
    r.page->exportInstrumentalTo (target.getFolder().getChildFile ("mix.wav"));
    ASSERT_TRUE (r.rig.finishPoolWork());
    EXPECT_EQ (countFiles (target.getFolder()), 0);
    EXPECT_EQ (r.p().noticeText, "Couldn't export the full instrumental.");
}

TEST (OutputPage, EveryDragOfTheFullWavChipRendersANewFile)
{
    PageRig r;
    r.installConstantMix (0.25f, 4800);
    r.p().masterMuted.store (true);

    // Each drag waits for its own mix, written on the pool from the press on.
    auto& chip = r.page->fullWavChip;
    // Polling isReady() also starts a mix when there is none, and fileProvider() hands over the
    // finished file, so the next drag needs a new one. If no mix is ready within 30 seconds the
    // result is an empty File, and the existence checks below fail.
    const auto drag = [&chip] {
        return dvk::test::pumpUntil ([&chip] { return chip.isReady(); }, 30000) ? chip.fileProvider() : juce::File();
    };

    const auto first = drag();
    const auto second = drag();
    ASSERT_TRUE (first.existsAsFile());
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.isAChildOf (dvk::platform::getDragOutFolder()));
    EXPECT_NEAR (readWav (first).getSample (1, 100), 0.25f, 1.0e-4f);

    // A mix written before the take changed is not offered; the next one is of the new take.
    ASSERT_TRUE (dvk::test::pumpUntil ([&chip] { return chip.isReady(); }, 30000));
    r.installConstantMix (0.5f, 4800);
    EXPECT_EQ (chip.fileProvider(), juce::File());
    EXPECT_NEAR (readWav (drag()).getSample (1, 100), 0.5f, 1.0e-4f);
}

// Work already started must not depend on the page. The take is 960000 samples long to keep the
// pool busy while the page goes away; the export must still reach its full length, the chip's
// temporary mix must be removed, and no notice may appear.
TEST (OutputPage, APageDestroyedWhileItsMixesAreWrittenLeavesOnlyTheChosenFile)
{
    PageRig r;
    r.installConstantMix (0.25f, 48000 * 20);
    dvk::test::TempFolder target;

    r.page->fullWavChip.isReady();   // a press on the chip
    r.page->exportInstrumentalTo (target.getFolder().getChildFile ("mix"));
    r.page.reset();

    ASSERT_TRUE (r.rig.finishPoolWork());
    EXPECT_EQ (readWav (target.getFolder().getChildFile ("mix.wav")).getNumSamples(), 48000 * 20);
    EXPECT_EQ (countFiles (dvk::platform::getDragOutFolder()), 0);
    EXPECT_TRUE (r.p().noticeText.isEmpty());
}
