/*
 * Checks the strip as a view over shared processor state: atomics go in, refreshControls mirrors
 * them into buttons, sliders, meter and dimming, and clicks or drags write back. Tests that store
 * a value directly must call refreshControls before looking at the strip, while actions made
 * through the strip are often checked at once to prove that they update it themselves. Render
 * counts tell cheap changes such as volume from those that render the stem again. Painting is
 * checked by sampling pixels from an off-screen image, mostly with a colour tolerance because text
 * is antialiased.
 */
#include "StripTestSupport.h"

#include "model/options/Options.h"

#include <cmath>

using namespace dvk::test;
using namespace dvk::test::strip;

namespace
{
    // Goes through CharPointer_UTF8 because juce::String takes a plain char literal to be ASCII
    // and would not decode these bytes.
    const juce::String play  (juce::CharPointer_UTF8 ("\xe2\x96\xb6"));
    const juce::String stop  (juce::CharPointer_UTF8 ("\xe2\x96\xa0"));
    const juce::String redo  (juce::CharPointer_UTF8 ("\xe2\x86\xbb"));

    // The strip shows a lit switch by recolouring the button's off-state colours, so fill and ink
    // read those ids and not the toggle state.
    juce::uint32 fill (juce::TextButton& b)  { return b.findColour (juce::TextButton::buttonColourId).getARGB(); }
    juce::uint32 ink (juce::TextButton& b)   { return b.findColour (juce::TextButton::textColourOffId).getARGB(); }
}

//==============================================================================
TEST (StemStrip, ButtonsCarryTheirTextsColoursAndTooltips)
{
    StripRig r;
    auto& s = r.s();

    // A null tooltip skips the comparison in the loop. It is used for FX, whose long text is
    // checked by its opening and a few effect names further down.
    struct Row { juce::TextButton& button; const char* text; juce::uint32 colour; const char* tooltip; };
    const Row rows[] = {
        { s.getPreviewButton(),    "\xe2\x96\xb6", 0xff34e49f, "Preview this stem on its own (loops just this part)." },
        { s.getSoloButton(),       "S", 0xff8fa29a, "" },
        { s.getMuteButton(),       "M", 0xff8fa29a, "" },
        { s.getLockButton(),       "L", 0xff8fa29a, "" },
        { s.getRegenerateButton(), "\xe2\x86\xbb", 0xff34e49f, "Regenerate just this stem - everything else stays." },
        { s.getFxButton(),         "FX", 0xff8fa29a, nullptr },
        { s.getPianoRollButton(),  "\xe2\x99\xab", 0xff8fa29a,
          "Piano roll: view + edit this stem's MIDI notes (drag to move, edge to resize, double-click to add/delete)." },
        { s.getInstrumentButton(), "INST", 0xff8fa29a, "Host a VST3 / AU instrument played by this stem's MIDI." },
        { s.getHalfTimeButton(),   "\xc2\xbd\xc3\x97", 0xff8fa29a,
          "Half-Time: play this stem at half speed (pitch preserved), still in sync with the others." },
        { s.getExportButton(),     "Export", 0xff6ef2b4, "Export this stem to a file (WAV audio or MIDI notes)." },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        EXPECT_EQ (row.button.getButtonText(), juce::String (juce::CharPointer_UTF8 (row.text)));
        EXPECT_EQ (fill (row.button), 0xff151c21u);
        EXPECT_EQ (ink (row.button), row.colour);
        EXPECT_TRUE (row.button.isVisible());
        if (row.tooltip != nullptr)
        {
            EXPECT_EQ (row.button.getTooltip(), juce::String (juce::CharPointer_UTF8 (row.tooltip)));
        }
    }

    EXPECT_TRUE (s.getFxButton().getTooltip().startsWith ("Insert FX: Reverb, Delay, Tempo Delay, Compression, Reverse, "
                                                          "Filter, Vinyl, Autopan, Flanger, Lo-Fi, Remove Bleed"));
    for (auto* name : { "Phaser", "Chorus", "De-esser", "EQ" })
        EXPECT_TRUE (s.getFxButton().getTooltip().contains (name)) << name;

    EXPECT_EQ (s.getWavChip().label, "WAV");
    EXPECT_EQ (s.getMidiChip().label, "MIDI");
}

TEST (StemStrip, RotaryControlsHaveTheirRangesAndResetValues)
{
    StripRig r;
    // The step of 1.0 keeps pitch to whole semitones, matching the integer stored in the stem. The
    // reset value is where a double-click returns the knob.
    struct Row { juce::Slider& slider; double lo, hi, step, reset; juce::uint32 fill; };
    const Row rows[] = {
        { r.s().getVolumeSlider(), 0.0, 1.5, 0.01, 1.0, 0xff12b981 },
        { r.s().getPanSlider(),   -1.0, 1.0, 0.01, 0.0, 0xff12b981 },
        { r.s().getPitchSlider(), -12.0, 12.0, 1.0, 0.0, 0xff6ef2b4 },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (row.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_DOUBLE_EQ (row.slider.getMinimum(), row.lo);
        EXPECT_DOUBLE_EQ (row.slider.getMaximum(), row.hi);
        EXPECT_DOUBLE_EQ (row.slider.getInterval(), row.step);
        EXPECT_TRUE (row.slider.isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (row.slider.getDoubleClickReturnValue(), row.reset);
        EXPECT_EQ (row.slider.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), row.fill);
    }
    EXPECT_EQ (r.s().getPitchSlider().getTooltip(),
               "Pitch: transpose this stem in semitones. Length stays fixed, so it stays in sync.");
}

TEST (StemStrip, ConstructionShowsTheProcessorsValues)
{
    // Uses the bare render rig, because the values have to be in the processor before the strip is
    // constructed. No refreshControls follows, so the constructor alone must pick them up.
    render::RenderRig rig;
    auto& st = rig.p().stems[3];
    st.gain.store (0.7f);
    st.pan.store (-0.4f);
    st.pitch.store (-3);

    dvk::StemStrip strip (rig.p(), 3);
    // A tolerance is needed because 0.7f widened to double is not exactly 0.7.
    EXPECT_NEAR (strip.getVolumeSlider().getValue(), 0.7, 1e-6);
    EXPECT_NEAR (strip.getPanSlider().getValue(), -0.4, 1e-6);
    EXPECT_DOUBLE_EQ (strip.getPitchSlider().getValue(), -3.0);
    EXPECT_EQ (st.gain.load(), 0.7f);   // mirroring writes nothing back
}

//==============================================================================
TEST (StemStrip, SwitchesAreLitFromTheProcessor)
{
    StripRig r;
    auto& st = r.p().stems[0];

    // Holds references to the atomics, so a flag can be changed without going through the strip,
    // as a restored session or another view might do.
    struct Row { std::atomic<bool>& flag; juce::TextButton& button; juce::uint32 on; };
    const Row rows[] = {
        { st.solo,     r.s().getSoloButton(),     0xff6ef2b4 },
        { st.mute,     r.s().getMuteButton(),     0xffe2584c },
        { st.locked,   r.s().getLockButton(),     0xff12b981 },
        { st.halftime, r.s().getHalfTimeButton(), 0xff12b981 },
    };

    for (const auto& row : rows)
    {
        row.flag.store (true);
        r.s().refreshControls();
        EXPECT_EQ (fill (row.button), row.on);
        EXPECT_EQ (ink (row.button), 0xff04120c);

        row.flag.store (false);
        r.s().refreshControls();
        EXPECT_EQ (fill (row.button), 0xff151c21u);
        EXPECT_EQ (ink (row.button), 0xff8fa29au);
    }

    // regeneratingStem holds a stem index. This strip is stem 0, so 0 shows the waiting text,
    // while 1 belongs to another stem and must leave this button alone.
    r.p().regeneratingStem.store (0);
    r.s().refreshControls();
    EXPECT_EQ (r.s().getRegenerateButton().getButtonText(), "...");
    r.p().regeneratingStem.store (1);
    r.s().refreshControls();
    EXPECT_EQ (r.s().getRegenerateButton().getButtonText(), redo);

    // One active effect is enough to highlight the FX button. The flag is stored directly, so no
    // render is asked for.
    st.effectFlag (dvk::fx::vinyl).store (true);
    r.s().refreshControls();
    EXPECT_EQ (ink (r.s().getFxButton()), 0xff34e49fu);
    st.effectFlag (dvk::fx::vinyl).store (false);
    r.s().refreshControls();
    EXPECT_EQ (ink (r.s().getFxButton()), 0xff8fa29au);
}

// A periodic refresh can land in the middle of a drag. If it copied the stored pitch back, the
// knob would jump to 0 under the user's hand.
TEST (StemStrip, MirroringLeavesAPitchGestureAlone)
{
    StripRig r;
    r.installStemLevels ({ 0.1f });
    auto& pitch = r.s().getPitchSlider();
    const auto centre = pitch.getLocalBounds().getCentre().toFloat();

    pitch.mouseDown (mouseAt (pitch, centre, centre));
    pitch.mouseDrag (mouseAt (pitch, centre.translated (0, -40), centre));
    const double during = pitch.getValue();
    ASSERT_GT (during, 0.0);

    // Changed during the drag to prove that the refresh really ran and skipped just the pitch
    // knob, not the whole strip.
    r.p().stems[0].gain.store (0.3f);
    r.s().refreshControls();
    EXPECT_DOUBLE_EQ (pitch.getValue(), during);                 // not overwritten by the stored 0
    EXPECT_NEAR (r.s().getVolumeSlider().getValue(), 0.3, 1e-6); // the others follow

    pitch.mouseUp (mouseAt (pitch, centre.translated (0, -40), centre));
    // The release is what commits the value: until then the stem still held 0. The cast is exact
    // because the knob moves in whole steps.
    EXPECT_EQ (r.p().stems[0].pitch.load(), (int) during);
}

//==============================================================================
TEST (StemStrip, PreviewPlaysOneStemAloneAndMovesBetweenStrips)
{
    StripRig r (2);
    // A second strip on the same processor. The two share soloStem, a single index, so starting
    // one preview necessarily replaces the other.
    dvk::StemStrip other (r.p(), 4);
    r.installStemLevels ({ 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f });
    r.p().setTakePlaying (true);
    r.p().playPosition.store (1000);

    r.s().getPreviewButton().triggerClick();
    // triggerClick only posts a message, so the loop has to run before its effect can be seen.
    // Direct calls such as togglePreview need no such wait.
    pumpFor (50);
    EXPECT_EQ (r.p().soloStem.load(), 2);
    r.s().refreshControls();
    EXPECT_EQ (r.s().getPreviewButton().getButtonText(), stop);
    EXPECT_EQ (ink (r.s().getPreviewButton()), 0xff12b981u);

    r.s().togglePreview();
    // -1 means that no stem is being previewed. Ending the preview leaves the take playing, so the
    // user drops back into the full mix.
    EXPECT_EQ (r.p().soloStem.load(), -1);
    EXPECT_TRUE (r.p().takePlaying.load());
    r.s().refreshControls();
    EXPECT_EQ (r.s().getPreviewButton().getButtonText(), play);
    EXPECT_EQ (ink (r.s().getPreviewButton()), 0xff34e49fu);

    r.s().togglePreview();
    other.togglePreview();
    EXPECT_EQ (r.p().soloStem.load(), 4);
    // Both strips are refreshed, since the one that lost the preview was not told and learns it
    // from soloStem.
    r.s().refreshControls();
    other.refreshControls();
    EXPECT_EQ (r.s().getPreviewButton().getButtonText(), play);
    EXPECT_EQ (other.getPreviewButton().getButtonText(), stop);
}

TEST (StemStrip, PreviewStartsAStoppedTakeWhereItStands)
{
    StripRig r (1);
    r.installStemLevels ({ 0.1f, 0.2f });
    r.p().playPosition.store (1234);

    r.s().togglePreview();
    EXPECT_TRUE (r.p().takePlaying.load());
    EXPECT_EQ (r.p().soloStem.load(), 1);
    // Previewing must not rewind. No block is rendered in between, so the stored position has to
    // match exactly.
    EXPECT_EQ (r.p().playPosition.load(), 1234);
}

TEST (StemStrip, WithoutATakeTheStripIsPlainAndPreviewDoesNothing)
{
    StripRig r;
    // An empty processor is a different state from a stem without audio: dimming is kept for the
    // latter, and a strip with no take looks normal.
    r.s().refreshControls();
    EXPECT_FALSE (r.s().isDimmed());
    EXPECT_FLOAT_EQ (r.s().getAlpha(), 1.0f);

    r.s().togglePreview();
    EXPECT_FALSE (r.p().takePlaying.load());
    EXPECT_EQ (r.p().soloStem.load(), -1);

    // A level left over in the atomic must not light the meter while nothing is playing.
    r.p().stems[0].meter.store (0.9f);
    r.s().refreshControls();
    EXPECT_FLOAT_EQ (r.s().getMeterLevel(), 0.0f);
}

TEST (StemStrip, SoloAndMuteEndThePreviewButLockDoesNot)
{
    // Functions are used instead of references because each case builds a new rig, and the button
    // and flag have to be looked up in that one.
    struct Case { const char* name; std::function<juce::TextButton& (dvk::StemStrip&)> button;
                  std::function<bool (DravikAudioProcessor&)> flag; bool endsPreview; };
    const Case cases[] = {
        { "S", [] (dvk::StemStrip& s) -> juce::TextButton& { return s.getSoloButton(); },
               [] (DravikAudioProcessor& p) { return p.stems[0].solo.load(); }, true },
        { "M", [] (dvk::StemStrip& s) -> juce::TextButton& { return s.getMuteButton(); },
               [] (DravikAudioProcessor& p) { return p.stems[0].mute.load(); }, true },
        { "L", [] (dvk::StemStrip& s) -> juce::TextButton& { return s.getLockButton(); },
               [] (DravikAudioProcessor& p) { return p.stems[0].locked.load(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StripRig r;
        r.installStemLevels ({ 0.1f, 0.1f });
        r.s().togglePreview();
        ASSERT_EQ (r.p().soloStem.load(), 0);

        c.button (r.s()).triggerClick();
        pumpFor (50);
        EXPECT_TRUE (c.flag (r.p()));
        // Solo and mute change what is heard, so they take over from the preview and reset it to
        // -1. Lock has no bearing on listening and leaves stem 0 previewed.
        EXPECT_EQ (r.p().soloStem.load(), c.endsPreview ? -1 : 0);
        EXPECT_NE (fill (c.button (r.s())), 0xff151c21u);   // lit at once

        c.button (r.s()).triggerClick();
        pumpFor (50);
        EXPECT_FALSE (c.flag (r.p()));
    }
}

TEST (StemStrip, SoloOutranksMuteInWhatIsHeard)
{
    StripRig drums (0);
    dvk::StemStrip bass (drums.p(), 1);
    // The levels are chosen so that sums identify the stems: 0.7 is all three, 0.5 lacks the bass
    // and 0.3 is drums plus bass.
    drums.installStemLevels ({ 0.1f, 0.2f, 0.4f });
    auto& p = drums.p();
    p.setTakePlaying (true);

    // The stems are constant signals, so one sample from inside the block gives the sum of what is
    // audible.
    auto level = [&]
    {
        const auto out = drums.rig.render (512, 512);
        return out.getSample (0, 256);
    };

    bass.muteClicked();
    EXPECT_NEAR (level(), 0.1f + 0.4f, 1e-4);   // no solo: bass is silent

    // The bass stays muted from the step above. Soloing it as well is what shows that solo wins
    // over mute on the same stem.
    drums.s().soloClicked();
    bass.soloClicked();
    EXPECT_NEAR (level(), 0.1f + 0.2f, 1e-4);   // soloed drums and bass, bass's mute ignored
}

TEST (StemStrip, VolumeAndPanWriteTheStemWithoutRendering)
{
    StripRig r;
    r.installStemLevels ({ 0.1f });
    const auto before = r.renders (0);

    // sendNotificationSync runs the slider's callback before setValue returns, so the stem can be
    // checked on the next lines.
    r.s().getVolumeSlider().setValue (0.55, juce::sendNotificationSync);
    r.s().getPanSlider().setValue (-0.25, juce::sendNotificationSync);
    EXPECT_NEAR (r.p().stems[0].gain.load(), 0.55f, 1e-6);
    EXPECT_NEAR (r.p().stems[0].pan.load(), -0.25f, 1e-6);
    // Gain and pan do not touch the rendered stem buffer, so moving these knobs must not cost a
    // render.
    EXPECT_EQ (r.renders (0), before);
}

//==============================================================================
TEST (StemStrip, PitchDragRendersOnceAtTheEndWhileTheCaptionCounts)
{
    StripRig r;
    r.installStemLevels ({ 0.1f });
    auto& pitch = r.s().getPitchSlider();
    const auto before = r.renders (0);
    // Sampling the brightest pixel in this area gives the caption's text colour, since the card
    // behind it is dark.
    const auto captionArea = r.s().getPitchLabelArea();

    auto captionColour = [&] { return brightestPixel (r.paintStrip(), captionArea); };
    EXPECT_TRUE (colourNear (captionColour(), 0xff8fa29a, 40));   // "PITCH"

    std::vector<int> seen;
    // The offsets are pixels upwards, giving a value of 1 after the first and 5 after the last.
    // The lambda checks during the drag that the knob moves while the stem's pitch and render
    // count stay put, so the drag does not queue a render for each semitone.
    dragUp (pitch, { 11, 22, 33, 44, 53 }, [&]
    {
        seen.push_back ((int) pitch.getValue());
        EXPECT_EQ (r.renders (0), before);
        EXPECT_EQ (r.p().stems[0].pitch.load(), 0);
    });

    ASSERT_EQ (seen.back(), 5);
    EXPECT_EQ (seen.front(), 1);
    EXPECT_EQ (r.p().stems[0].pitch.load(), 5);
    EXPECT_EQ (r.renders (0), before + 1);
    EXPECT_TRUE (colourNear (captionColour(), 0xff6ef2b4, 40));   // "+5 st"

    // A double-click is a finished change of its own, so it commits 0 and adds exactly one more
    // render, making two in all.
    doubleClick (pitch);
    EXPECT_DOUBLE_EQ (pitch.getValue(), 0.0);
    EXPECT_EQ (r.p().stems[0].pitch.load(), 0);
    EXPECT_EQ (r.renders (0), before + 2);
    EXPECT_TRUE (colourNear (captionColour(), 0xff8fa29a, 40));
}

TEST (StemStrip, PitchCaptionTexts)
{
    // The caption follows the control's value: "PITCH" at 0, otherwise signed with " st".
    StripRig r;
    const auto area = r.s().getPitchLabelArea();

    struct Row { int pitch; const char* text; juce::uint32 colour; };
    for (const auto& row : { Row { 0, "PITCH", 0xff8fa29a }, Row { 5, "+5 st", 0xff6ef2b4 },
                             Row { -7, "-7 st", 0xff6ef2b4 }, Row { 12, "+12 st", 0xff6ef2b4 } })
    {
        SCOPED_TRACE (row.text);
        // dontSendNotification keeps the stem's own pitch at 0, so a caption read from the
        // processor instead of the knob would fail.
        r.s().getPitchSlider().setValue (row.pitch, juce::dontSendNotification);
        const auto actual = r.paintStrip();

        // Draws just the expected text with the same font and area. Its alpha then serves as a
        // mask that says where glyphs belong in the real painting.
        const auto reference = paintInto (r.s().getWidth(), r.s().getHeight(), [&] (juce::Graphics& g)
        {
            g.setFont (dvk::theme::monoLabelFont (10.5f));
            g.setColour (juce::Colours::white);
            g.drawText (row.text, area, juce::Justification::centred, false);
        });

        // Alpha above 220 counts as the body of a glyph and 0 as background. Values between are
        // antialiased edges, whose colour is a blend, and are skipped.
        int solid = 0, solidMatched = 0, empty = 0, emptyMatched = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = reference.getPixelAt (x, y).getAlpha();
                const auto pixel = actual.getPixelAt (x, y);
                if (a > 220)
                {
                    ++solid;
                    solidMatched += colourNear (pixel, row.colour, 56) ? 1 : 0;
                }
                else if (a == 0)
                {
                    ++empty;
                    emptyMatched += pixel.getPerceivedBrightness() < 0.3f ? 1 : 0;
                }
            }

        // Without this guard an empty mask would pass the ratio below as 0 >= 0.
        ASSERT_GT (solid, 5);
        // At least three quarters of the glyph pixels must match, for example 30 out of 40, and 98
        // percent of the background must be dark. Multiplying both sides avoids integer division.
        EXPECT_GE (solidMatched * 4, solid * 3);
        EXPECT_GE (emptyMatched * 100, empty * 98);
    }
}

TEST (StemStrip, HalfTimeTogglesAndRenders)
{
    StripRig r;
    r.installStemLevels ({ 0.1f });
    const auto before = r.renders (0);

    r.s().getHalfTimeButton().triggerClick();
    pumpFor (50);
    EXPECT_TRUE (r.p().isStemHalftime (0));
    EXPECT_EQ (r.renders (0), before + 1);
    // No refreshControls comes before this, so the click itself has to light the button. The same
    // goes for putting it out after toggleHalfTime.
    EXPECT_EQ (fill (r.s().getHalfTimeButton()), 0xff12b981u);

    r.s().toggleHalfTime();
    EXPECT_FALSE (r.p().isStemHalftime (0));
    EXPECT_EQ (fill (r.s().getHalfTimeButton()), 0xff151c21u);
}

TEST (StemStrip, ShowsARenderUnderWayInPlaceOfItsMeter)
{
    StripRig r (1);
    r.installStemLevels ({ 0.1f, 0.2f }, 48000 * 20);
    // Storing the flags directly requests no render. They only make the one started by setStemFxOn
    // longer, so that with twenty seconds of audio it should still be running when the strip is
    // refreshed.
    for (int id : { dvk::fx::chorus, dvk::fx::phaser, dvk::fx::flanger })
        r.p().stems[1].effectFlag (id).store (true);

    r.p().setStemFxOn (1, dvk::fx::reverb, true);
    r.s().refreshControls();
    EXPECT_EQ (r.s().getBusyText(), "RENDERING...");

    // The busy text is not cleared by the wait: the strip drops it on the refresh that follows.
    ASSERT_TRUE (r.p().waitForStemRenders (60000));
    r.s().refreshControls();
    EXPECT_EQ (r.s().getBusyText(), "");
}

TEST (StemStrip, RegenerateIsRefusedDuringAGenerationOrBeforeTheStems)
{
    // Stages 1 to 3 are refused even though stems are ready. The last case has stage 4 but no
    // stems, so it isolates the second condition.
    struct Case { const char* name; int stage; bool stemsReady; };
    for (const auto& c : { Case { "preparing", 1, true }, Case { "composing", 2, true }, Case { "separating", 3, true },
                           Case { "no stems yet", 4, false } })
    {
        SCOPED_TRACE (c.name);
        StripRig r (1);
        r.installStemLevels ({ 0.1f, 0.2f });
        // Stored after the stems are installed, so that the case's values are the ones in force
        // when regenerateStem runs.
        r.p().stemsReady.store (c.stemsReady);
        r.p().generationStage.store (c.stage);
        // Taken once the stage is set, as the baseline for showing that a refused request leaves
        // the status text alone too.
        const auto status = r.p().getStatusText();

        r.s().regenerateStem();
        EXPECT_EQ (r.p().regeneratingStem.load(), -1);
        EXPECT_EQ (r.p().generationStage.load(), c.stage);
        EXPECT_EQ (r.p().getStatusText(), status);
        r.s().refreshControls();
        EXPECT_EQ (r.s().getRegenerateButton().getButtonText(), redo);
    }
}

//==============================================================================
TEST (StemStrip, SeparationDimsEveryStripUntilItsAudioArrives)
{
    render::RenderRig rig;
    auto& p = rig.p();
    // Six strips on one processor, since separation concerns the whole take and has to dim them
    // together.
    std::vector<std::unique_ptr<dvk::StemStrip>> strips;
    for (int i = 0; i < 6; ++i)
    {
        strips.push_back (std::make_unique<dvk::StemStrip> (p, i));
        strips.back()->setSize (stripWidth, stripHeight);
    }

    // Installs a mix but no stems, so there is a take to play while no strip has audio of its own
    // yet.
    rig.installMix (render::constant (0.2f, 48000, 2));
    p.separating.store (true);

    for (auto& s : strips)
    {
        s->refreshControls();
        EXPECT_TRUE (s->isDimmed());
        EXPECT_NEAR (s->getAlpha(), 0.5f, 0.01f);
    }

    auto stateTextColour = [] (dvk::StemStrip& s)
    {
        // Calling paint directly leaves out child components and the component's alpha, so the
        // text is sampled at its full colour although the strip is at half opacity.
        auto img = paintInto (s.getWidth(), s.getHeight(), [&] (juce::Graphics& g) { s.paint (g); });
        const auto m = s.getMeterArea();
        // A small band at the left end of the meter, where the state text is drawn in place of the
        // segments. It starts one pixel higher because the text is slightly taller.
        return brightestPixel (img, { m.getX(), m.getY() - 1, 70, 13 });
    };
    EXPECT_TRUE (colourNear (stateTextColour (*strips[0]), 0xff8fa29a, 60));   // "SEPARATING..."

    // The stems arrive: Guitar has no audio.
    p.separating.store (false);
    std::vector<juce::AudioBuffer<float>> audio;
    // An empty buffer stands for a stem that separation found nothing in. That strip alone has to
    // stay dimmed.
    for (int i = 0; i < 6; ++i)
        audio.push_back (i == 3 ? juce::AudioBuffer<float>() : render::constant (0.1f, 48000, 2));
    rig.installStems (audio, 48000);

    for (int i = 0; i < 6; ++i)
    {
        strips[(size_t) i]->refreshControls();
        EXPECT_EQ (strips[(size_t) i]->isDimmed(), i == 3) << i;
        EXPECT_NEAR (strips[(size_t) i]->getAlpha(), i == 3 ? 0.5f : 1.0f, 0.01f) << i;
    }

    const auto red = stateTextColour (*strips[3]);   // "NO CONTENT"
    // Tests that red clearly dominates, by more than 80 over green, which tolerates antialiasing
    // better than an exact colour would.
    EXPECT_GT (red.getRed(), red.getGreen() + 80);
}

TEST (StemStrip, DimmedStripHasNoMeterAndAGreyBar)
{
    StripRig r;
    // The silent stem sits beside one with sound, so the take itself is valid and playing. The
    // full meter value stored below must still be ignored for this strip.
    r.installStemLevels ({ 0.0f, 0.1f });
    r.p().setTakePlaying (true);
    r.p().stems[0].meter.store (1.0f);
    r.s().refreshControls();
    ASSERT_TRUE (r.s().isDimmed());
    EXPECT_FLOAT_EQ (r.s().getMeterLevel(), 0.0f);

    const auto img = r.paintStrip();
    // x 2 at mid-height falls inside the coloured bar on the left edge, which turns grey when
    // dimmed.
    EXPECT_EQ (img.getPixelAt (2, r.s().getHeight() / 2).getARGB(), 0xff232e35u);
    const auto m = r.s().getMeterArea();
    EXPECT_FALSE (anyPixelNear (img, m, 0xff12b981, 20));
}

//==============================================================================
TEST (StemStrip, MeterLightsSegmentsByTheSquareRootOfTheLevel)
{
    // The count is the square root of the level times 12. A level of 0.25 gives 0.5 x 12 = 6, and
    // 0.01 gives 1.2, shown as 1. Anything above full scale, such as 2.5, stops at 12.
    struct Row { float level; int lit; };
    for (const auto& row : { Row { 1.0f, 12 }, Row { 0.25f, 6 }, Row { 0.0f, 0 }, Row { 2.5f, 12 }, Row { 0.01f, 1 } })
        EXPECT_EQ (dvk::StemStrip::getLitSegmentCount (row.level), row.lit) << row.level;

    StripRig r;
    r.installStemLevels ({ 0.1f });
    r.p().takePlaying.store (true);
    r.p().stems[0].meter.store (1.0f);
    r.s().refreshControls();
    // The meter rises at once: a single refresh takes it from 0 to the full level.
    ASSERT_FLOAT_EQ (r.s().getMeterLevel(), 1.0f);

    const auto m = r.s().getMeterArea();
    ASSERT_EQ (m, juce::Rectangle<int> (16, 64 / 2 + 11, 106, 12));
    // Twelve segments share the width left by eleven gaps of 2 pixels: 106 - 22 = 84, so each is 7
    // wide.
    const float w = (106.0f - 22.0f) / 12.0f;
    // Reads the pixel at the centre of segment i. Segments repeat every 9 pixels, so for i = 1 the
    // offset is 9 + 3.5, cut to 12.
    auto segment = [&] (const juce::Image& img, int i)
    {
        return img.getPixelAt (m.getX() + (int) std::floor ((float) i * (w + 2.0f) + w / 2.0f), m.getCentreY()).getARGB();
    };

    auto img = r.paintStrip();
    // Colour depends on position and not on level: segments 0 to 6 are green, 7 to 9 lighter and
    // the last two red.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (segment (img, i), i <= 6 ? 0xff12b981u : (i <= 9 ? 0xff6ef2b4u : 0xffe2584cu)) << i;

    r.p().stems[0].meter.store (0.25f);
    r.s().refreshControls();                 // falls: 1.0 x 0.8
    EXPECT_FLOAT_EQ (r.s().getMeterLevel(), 0.8f);
    // Stopping does not blank the meter. It keeps falling by the same factor per refresh, here 0.8
    // x 0.8 = 0.64.
    r.p().takePlaying.store (false);
    r.s().refreshControls();
    EXPECT_FLOAT_EQ (r.s().getMeterLevel(), 0.64f);

    r.p().takePlaying.store (true);
    for (int i = 0; i < 3; ++i)
        r.s().refreshControls();             // 0.64 x 0.8^3 is still above 0.25
    EXPECT_NEAR (r.s().getMeterLevel(), 0.32768f, 1e-5);
    // The next steps would be 0.262 and then 0.210. The second is under the stored 0.25, so the
    // level rests on 0.25, and a further refresh leaves it there.
    r.s().refreshControls();
    r.s().refreshControls();
    r.s().refreshControls();                 // below 0.25 now: takes the target again
    EXPECT_FLOAT_EQ (r.s().getMeterLevel(), 0.25f);
    img = r.paintStrip();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (segment (img, i), i < 6 ? 0xff12b981u : 0xff151c21u) << i;
}

//==============================================================================
TEST (StemStrip, LayoutFollowsTheColumns)
{
    // 64 is a height at which the knobs shrink to fit, and 120 one at which they reach their limit
    // of 50.
    for (int h : { 64, 120 })
    {
        SCOPED_TRACE (h);
        StripRig r (0, 1100, h);
        auto& s = r.s();
        const int by = (h - 34) / 2;
        // c is the height of knob, gap and caption together: side + 3 + 16. At height 64 that is
        // 30 + 19 = 49 with top at 7, and at 120 it is 50 + 19 = 69 with top at 25.
        const int c = std::min (h - 15, 69);
        const int side = std::min (h - 34, 50);
        const int top = (h - c) / 2;

        EXPECT_EQ (s.getMeterArea(), juce::Rectangle<int> (16, h / 2 + 11, 106, 12));
        EXPECT_EQ (s.getPreviewButton().getBounds(), juce::Rectangle<int> (141, (h - 38) / 2, 38, 38));
        EXPECT_EQ (s.getSoloButton().getBounds(), juce::Rectangle<int> (189, by, 33, 34));
        EXPECT_EQ (s.getMuteButton().getBounds(), juce::Rectangle<int> (227, by, 33, 34));
        EXPECT_EQ (s.getLockButton().getBounds(), juce::Rectangle<int> (265, by, 33, 34));
        // Knobs are centred in columns 55 wide. With a side of 30 the inset is 25 / 2 = 12, so the
        // volume knob starts at x 322.
        EXPECT_EQ (s.getVolumeSlider().getBounds(), juce::Rectangle<int> (310 + (55 - side) / 2, top, side, side));
        EXPECT_EQ (s.getPanSlider().getBounds(), juce::Rectangle<int> (370 + (55 - side) / 2, top, side, side));
        EXPECT_EQ (s.getPitchSlider().getBounds(), juce::Rectangle<int> (430 + (55 - side) / 2, top, side, side));
        EXPECT_EQ (s.getVolumeLabelArea(), juce::Rectangle<int> (310, top + side + 3, 55, 16));
        EXPECT_EQ (s.getPanLabelArea(), juce::Rectangle<int> (370, top + side + 3, 55, 16));
        EXPECT_EQ (s.getPitchLabelArea(), juce::Rectangle<int> (430, top + side + 3, 55, 16));
        EXPECT_EQ (s.getRegenerateButton().getBounds(), juce::Rectangle<int> (496, by, 32, 34));
        EXPECT_EQ (s.getFxButton().getBounds(), juce::Rectangle<int> (533, by, 37, 34));
        EXPECT_EQ (s.getHalfTimeButton().getBounds(), juce::Rectangle<int> (574, by, 31, 34));
        EXPECT_EQ (s.getPianoRollButton().getBounds(), juce::Rectangle<int> (609, by, 31, 34));
        EXPECT_EQ (s.getInstrumentButton().getBounds(), juce::Rectangle<int> (644, by, 44, 34));
        // The last three are placed from the right edge: 1100 - 16 - 54 = 1030 for MIDI, then
        // 5-pixel gaps lead to 971 for WAV and 910 for Export. A wider strip therefore grows
        // between INST and Export.
        EXPECT_EQ (s.getMidiChip().getBounds(), juce::Rectangle<int> (1030, by, 54, 34));
        EXPECT_EQ (s.getWavChip().getBounds(), juce::Rectangle<int> (971, by, 54, 34));
        EXPECT_EQ (s.getExportButton().getBounds(), juce::Rectangle<int> (910, by, 56, 34));
    }
}

TEST (StemStrip, NarrowStripKeepsEveryControlsSize)
{
    // Controls keep their size even when the strip has no room for them. What gives way is the
    // layout areas, which may shrink to nothing but must not go negative.
    for (int w : { 200, 20, 0 })
    {
        SCOPED_TRACE (w);
        StripRig r (0, w, 64);
        auto& s = r.s();
        EXPECT_EQ (s.getPreviewButton().getWidth(), 38);
        EXPECT_EQ (s.getInstrumentButton().getBounds().getWidth(), 44);
        EXPECT_EQ (s.getExportButton().getWidth(), 56);
        EXPECT_EQ (s.getMidiChip().getWidth(), 54);
        // 30 is the knob side that follows from the height of 64, so width has no say in it.
        EXPECT_EQ (s.getPitchSlider().getWidth(), 30);
        EXPECT_GE (s.getMeterArea().getWidth(), 0);
        EXPECT_GE (s.getPitchLabelArea().getWidth(), 0);
        r.paintStrip();   // paints without fault
    }

    StripRig r (0, 200, 64);
    EXPECT_EQ (r.s().getMeterArea().getWidth(), 106);
    // The solo column is cut to nothing after the preview; the button stays centred on it.
    EXPECT_EQ (r.s().getSoloButton().getBounds(), juce::Rectangle<int> (184 - 16, 15, 33, 34));
}

//==============================================================================
TEST (StemStrip, PaintsTheCardTitleAndName)
{
    StripRig r (2);
    r.installStemLevels ({ 0.1f, 0.1f, 0.1f });
    r.s().refreshControls();
    const int h = r.s().getHeight();
    auto img = r.paintStrip();

    // Only rough channel limits are checked for the bar, enough to tell the active green from the
    // grey of a dimmed strip.
    const auto bar = img.getPixelAt (2, h / 2);
    EXPECT_GT (bar.getGreen(), 150);
    EXPECT_LT (bar.getRed(), 40);
    EXPECT_EQ (img.getPixelAt (2, 10).getGreen() < 120, true);   // the bar starts at y 14

    // The brightest pixel in the band is taken as the text colour. The looser tolerance for the
    // smaller title line below allows for thin strokes that seldom reach full colour.
    const auto name = brightestPixel (img, { 18, h / 2 - 17, 150, 26 });
    EXPECT_TRUE (colourNear (name, 0xffe6efea, 24));
    EXPECT_TRUE (colourNear (brightestPixel (img, { 18, h / 2 - 30, 60, 13 }), 0xff5c6d66, 30));   // "STEM 3"

    r.s().getPitchSlider().setValue (0, juce::dontSendNotification);
    EXPECT_TRUE (colourNear (brightestPixel (img, r.s().getVolumeLabelArea()), 0xff8fa29a, 40));   // "VOL"
    EXPECT_TRUE (colourNear (brightestPixel (img, r.s().getPanLabelArea()), 0xff8fa29a, 40));      // "PAN"
}
