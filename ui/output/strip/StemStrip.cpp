/*
 * Builds one stem's mixer row, lays it out, paints it and carries user input to the processor.
 * Clicks and knob moves change the stem's record there, and refreshControls() reads that record
 * back into the buttons, knobs, status text and meter. Values read back are set without
 * notification, so a refresh does not look like an edit. Pitch is the exception to instant
 * storing: it is held back until the gesture ends, and both the refresh and the change handler
 * check for that. The layout step stores the meter and label areas that painting later draws into.
 */
#include "ui/output/strip/StemStrip.h"
#include "ui/shell/theme/CallOut.h"

#include "ui/output/strip/FxPanel.h"
#include "ui/output/strip/PluginHostWindow.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include "model/options/Options.h"
#include "processor/DravikAudioProcessor.h"

#include <cmath>

namespace dvk
{
namespace
{
    constexpr juce::uint32 surfaceArgb   = 0xff151c21;
    constexpr juce::uint32 mutedArgb     = 0xff8fa29a;
    constexpr juce::uint32 brightArgb    = 0xff34e49f;
    constexpr juce::uint32 accentArgb    = 0xff12b981;
    constexpr juce::uint32 lightArgb     = 0xff6ef2b4;
    constexpr juce::uint32 dangerArgb    = 0xffe2584c;
    constexpr juce::uint32 onAccentArgb  = 0xff04120c;

    // The symbols are given as UTF-8 bytes and wrapped in CharPointer_UTF8, because a juce::String
    // made from a plain char pointer expects ASCII.
    const juce::String playSymbol()   { return juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb6")); }
    const juce::String stopSymbol()   { return juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xa0")); }
    const juce::String redoSymbol()   { return juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xbb")); }

    // Sets only the off-state colours. The strip shows a switch as on by recolouring the button,
    // not through the button's own toggle state.
    void setButtonLook (juce::TextButton& b, juce::uint32 fill, juce::uint32 text)
    {
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (fill));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
    }

    void setSwitchLook (juce::TextButton& b, bool on, juce::uint32 onFill)
    {
        if (on)
            setButtonLook (b, onFill, onAccentArgb);
        else
            setButtonLook (b, surfaceArgb, mutedArgb);
    }

    /** A column cut from the left of what remains: its nominal width or what is left. */
    juce::Rectangle<int> cutLeft (int& x, int& remaining, int width, int height)
    {
        // Once the space runs out the columns shrink to nothing instead of going negative: with 20
        // left, a 33 wide column gets 20, and the ones after it get 0 at the same x.
        const int w = juce::jmin (width, juce::jmax (0, remaining));
        juce::Rectangle<int> column (x, 0, w, height);
        x += w;
        remaining -= w;
        return column;
    }

    // The mirror of cutLeft: the edge moves left first and then serves as the column's x. With
    // right at 862 and a width of 54, the column starts at 808 and the next one ends there.
    juce::Rectangle<int> cutRight (int& right, int& remaining, int width, int height)
    {
        const int w = juce::jmin (width, juce::jmax (0, remaining));
        right -= w;
        remaining -= w;
        return { right, 0, w, height };
    }

    /** A control of its own size centred horizontally on its column at the given top. */
    juce::Rectangle<int> centredOn (juce::Rectangle<int> column, int width, int height, int y)
    {
        // The control keeps its size even if the column is narrower, and then overhangs both sides
        // equally: 34 wide on a column of 20 at x 100 starts at 93.
        return { column.getX() + (column.getWidth() - width) / 2, y, width, height };
    }
}

//==============================================================================
StemStrip::StemStrip (DravikAudioProcessor& p, int stem)
    : processor (p), stemIndex (stem),
      wavFile (
          p.pool, [&p, stem] { return p.getStemAudioExportStamp (stem); },
          [&p, stem] { return p.exportStemAudioFile (stem); })
{
    struct ButtonSetup
    {
        juce::TextButton& button;
        juce::uint32 textColour;
        juce::String tooltip;
        std::function<void()> onClick;
    };

    // The table lives only as long as the constructor. The loop below copies each callback into
    // its button, so nothing refers to the table afterwards.
    const ButtonSetup buttons[] = {
        { previewButton,    brightArgb, "Preview this stem on its own (loops just this part).", [this] { togglePreview(); } },
        { soloButton,       mutedArgb,  {}, [this] { soloClicked(); } },
        { muteButton,       mutedArgb,  {}, [this] { muteClicked(); } },
        { lockButton,       mutedArgb,  {}, [this] { lockClicked(); } },
        { regenerateButton, brightArgb, "Regenerate just this stem - everything else stays.", [this] { regenerateStem(); } },
        { fxButton,         mutedArgb,  getFxTooltip(), [this] { showFxPanel(); } },
        { pianoRollButton,  mutedArgb,  "Piano roll: view + edit this stem's MIDI notes (drag to move, edge to resize, "
                                        "double-click to add/delete).", [this] { openPianoRollWindow(); } },
        { instrumentButton, mutedArgb,  {}, [this] { showInstrumentMenu(); } },
        { halfTimeButton,   mutedArgb,  "Half-Time: play this stem at half speed (pitch preserved), still in sync with the others.",
                                        [this] { toggleHalfTime(); } },
        { exportButton,     lightArgb,  "Export this stem to a file (WAV audio or MIDI notes).", [this] { showExportMenu(); } },
    };

    for (const auto& b : buttons)
    {
        setButtonLook (b.button, surfaceArgb, b.textColour);
        // Solo, mute, lock and the instrument button come without a text here. The instrument's
        // tooltip depends on what is hosted and is set by refreshControls().
        if (b.tooltip.isNotEmpty())
            b.button.setTooltip (b.tooltip);
        b.button.onClick = b.onClick;
        addAndMakeVisible (b.button);
    }

    struct SliderSetup
    {
        juce::Slider& slider;
        double minimum, maximum, step, doubleClickValue;
        juce::uint32 fill;
    };

    // Minimum, maximum, step and double-click value. Pitch moves in whole semitones, so the casts
    // of its value to int elsewhere lose nothing.
    const SliderSetup sliders[] = {
        { volumeSlider, 0.0, 1.5, 0.01, 1.0, accentArgb },
        { panSlider,   -1.0, 1.0, 0.01, 0.0, accentArgb },
        { pitchSlider, -12.0, 12.0, 1.0, 0.0, lightArgb },
    };

    for (const auto& s : sliders)
    {
        s.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // The range has to be in place before a value is set, because a slider clamps a new value
        // to the range it has at that moment.
        s.slider.setRange (s.minimum, s.maximum, s.step);
        s.slider.setDoubleClickReturnValue (true, s.doubleClickValue);
        s.slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (s.fill));
        addAndMakeVisible (s.slider);
    }

    // The stored values go in before the change callbacks are attached, so opening a strip writes
    // nothing back to the processor. With an index out of range the knobs keep their defaults.
    if (isValidStem())
    {
        const auto& state = processor.stems[(size_t) stemIndex];
        volumeSlider.setValue (state.gain.load(), juce::dontSendNotification);
        panSlider.setValue (state.pan.load(), juce::dontSendNotification);
        pitchSlider.setValue (state.pitch.load(), juce::dontSendNotification);
    }

    pitchSlider.setTooltip ("Pitch: transpose this stem in semitones. Length stays fixed, so it stays in sync.");
    volumeSlider.onValueChange = [this] { volumeChanged(); };
    panSlider.onValueChange = [this] { panChanged(); };
    pitchSlider.onValueChange = [this] { pitchChanged(); };
    // Start and end of the gesture bracket the time in which pitchChanged() must not touch the
    // stem and refreshControls() must not move the knob.
    pitchSlider.onDragStart = [this] { pitchGesture = true; };
    pitchSlider.onDragEnd = [this] { pitchDragEnded(); };

    wavChip.label = "WAV";
    wavChip.fileProvider = [this] { return wavFile.take(); };
    wavChip.isReady = [this] { return wavFile.isReady(); };   // written on the pool
    midiChip.label = "MIDI";
    midiChip.fileProvider = [this] { return processor.exportStemMidiFile (stemIndex); };
    midiChip.isReady = [this] { return processor.prepareStemMidiClip (stemIndex); };   // transcribed on the pool
    addAndMakeVisible (wavChip);
    addAndMakeVisible (midiChip);

    processor.stemInstrumentListeners.add (this);
    // Comes last because it replaces the neutral looks given above with those the stem's state
    // calls for, such as a lit mute switch.
    refreshControls();
}

StemStrip::~StemStrip()
{
    // The strip leaves the listener list before anything is taken down, so a change of instrument
    // cannot call into a strip that is half gone.
    processor.stemInstrumentListeners.remove (this);

    // The chooser first, then the windows (their contents hold the processor), then the
    // children, as the members are declared.
    fileChooser.reset();

    // The FX call-out floats on its own and its panel holds the processor: it is closed with
    // the strip, at once, so that nothing can reach the panel any more. The framework frees
    // it on its next turn of the message loop.
    if (auto* box = fxBox.getComponent())
    {
        // fxBox turns null by itself when the box is deleted, so a call-out the user has already
        // dismissed is skipped here.
        box->setVisible (false);
        box->exitModalState (0);
    }

    eqWindow.reset();
    pianoRollWindow.reset();
    closeInstrumentWindow();
}

//==============================================================================
bool StemStrip::isValidStem() const noexcept
{
    // Accepts 0 up to numStems - 1. Code here that indexes processor.stems directly checks this
    // first; the actions that pass the index to a processor method do not.
    return juce::isPositiveAndBelow (stemIndex, DravikAudioProcessor::numStems);
}

juce::String StemStrip::getStemName() const
{
    return getStemNames()[stemIndex];
}

juce::String StemStrip::getFxTooltip()
{
    // Names 15 effects, as many as FxPanel's per-effect arrays hold. The text is fixed, so a
    // change to the set of effects has to be repeated here.
    return "Insert FX: Reverb, Delay, Tempo Delay, Compression, Reverse, Filter, Vinyl, Autopan, Flanger, Lo-Fi, "
           "Remove Bleed, Phaser, Chorus, De-esser and EQ.";
}

bool StemStrip::isPitchDragging() const
{
    // Either sign is enough: the flag covers the span between drag start and drag end, the mouse
    // state covers a button that is held on the knob outside that span.
    return pitchGesture || pitchSlider.isMouseButtonDown();
}

int StemStrip::getLitSegmentCount (float level)
{
    // NaN and infinity count as silence, and the clamp keeps negative values away from the square
    // root. The root lifts quiet levels: 0.01 lights 1 segment, 0.25 lights 6, and 1.0 or more
    // lights all 12.
    const float clamped = juce::jlimit (0.0f, 1.0f, std::isfinite (level) ? level : 0.0f);
    return juce::roundToInt (std::sqrt (clamped) * 12.0f);
}

//==============================================================================
void StemStrip::refreshControls()
{
    if (! isValidStem())
        return;

    const auto& state = processor.stems[(size_t) stemIndex];
    // Read once, so that the preview button and the meter below work from the same answer within
    // one refresh.
    const bool playing = processor.takePlaying.load();

    // 1. Preview
    if (playing && processor.soloStem.load() == stemIndex)
    {
        // Playback alone is not enough for the stop symbol; soloStem must also name this stem.
        // While the whole take or another stem's preview plays, the button still offers play.
        previewButton.setButtonText (stopSymbol());
        previewButton.setColour (juce::TextButton::textColourOffId, juce::Colour (accentArgb));
    }
    else
    {
        previewButton.setButtonText (playSymbol());
        previewButton.setColour (juce::TextButton::textColourOffId, juce::Colour (brightArgb));
    }

    // 2. Switches
    setSwitchLook (soloButton, state.solo.load(), lightArgb);
    setSwitchLook (muteButton, state.mute.load(), dangerArgb);
    setSwitchLook (lockButton, state.locked.load(), accentArgb);

    // 3. Rotary controls (a pitch drag in progress is left alone)
    volumeSlider.setValue (state.gain.load(), juce::dontSendNotification);
    panSlider.setValue (state.pan.load(), juce::dontSendNotification);
    // The stem keeps its old pitch until the drag ends, so without this check a refresh in the
    // middle of a drag would pull the knob back. Volume and pan need no check, as they are stored
    // on every change.
    if (! isPitchDragging())
        pitchSlider.setValue (state.pitch.load(), juce::dontSendNotification);

    // 4. Regenerate
    regenerateButton.setButtonText (processor.regeneratingStem.load() == stemIndex ? juce::String ("...") : redoSymbol());

    // 5. Effects
    fxButton.setColour (juce::TextButton::textColourOffId,
                        juce::Colour (processor.anyStemFxOn (stemIndex) ? brightArgb : mutedArgb));

    // 6. Half-time
    setSwitchLook (halfTimeButton, state.halftime.load(), accentArgb);

    // 7. Instrument
    if (processor.hasStemInstrument (stemIndex))
    {
        instrumentButton.setColour (juce::TextButton::textColourOffId, juce::Colour (brightArgb));
        instrumentButton.setTooltip (processor.getStemInstrumentName (stemIndex)
                                     + (processor.isStemInstrumentLayered (stemIndex) ? "  (Layer)" : "  (Replace)"));
    }
    else
    {
        instrumentButton.setColour (juce::TextButton::textColourOffId, juce::Colour (mutedArgb));
        instrumentButton.setTooltip ("Host a VST3 / AU instrument played by this stem's MIDI.");
    }

    // 8. Dimmed: a take without audio for this stem
    const bool nowDimmed = processor.hasTake.load() && ! state.hasContent.load();
    // With no take at all this is false, so the strip stays at full strength; only a take that
    // lacks this stem dims it.
    if (nowDimmed != dimmed)
    {
        dimmed = nowDimmed;
        setAlpha (dimmed ? 0.5f : 1.0f);
        repaint();
    }

    // 9. Work under way on the stem's audio: an import's share read, or a render
    const float importShare = processor.getStemImportProgress (stemIndex);
    // A negative share means no import is running. An import takes precedence over a render, and a
    // share of 0.43 reads "IMPORTING 43%".
    const juce::String nowBusy = importShare >= 0.0f ? "IMPORTING " + juce::String (juce::roundToInt (importShare * 100.0f)) + "%"
                               : processor.isStemRendering (stemIndex) ? juce::String ("RENDERING...") : juce::String();
    if (nowBusy != busyText)
    {
        busyText = nowBusy;
        // The text is drawn from one pixel above the meter area and is 13 high against the meter's
        // 12, so the repainted area is widened vertically to leave no remains of the old text.
        repaint (meterArea.expanded (0, 1));
    }

    // 10. Meter
    const float target = (playing && ! dimmed) ? state.meter.load() : 0.0f;
    // The meter jumps up at once and falls by a fifth per refresh, so its fall speed depends on
    // how often the owner calls this. From 1.0 it goes to 0.8 and 0.64, which lights 12, 11 and 10
    // segments. When playback stops the target is 0 and the bar runs out the same way.
    if (target > meterLevel)
        meterLevel = target;
    else
        meterLevel *= 0.8f;

    // The meter is painted again only when it lights another number of segments.
    const int lit = getLitSegmentCount (meterLevel);
    if (lit != shownLitSegments)
    {
        shownLitSegments = lit;
        repaint (meterArea);
    }
}

//==============================================================================
void StemStrip::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    int x = 16;
    int remaining = juce::jmax (0, w - 32);
    const int buttonY = (h - 34) / 2;

    // Each call uses up space from the left, so the order of the calls is the order on screen.
    // Calls whose result is dropped are the gaps.
    auto column = [&] (int width) { return cutLeft (x, remaining, width, h); };

    const auto header = column (118);
    // Leaves 12 pixels of the header column free on the right: at full width the meter is 106
    // wide.
    meterArea = { 16, h / 2 + 11, juce::jmax (0, header.getWidth() - 12), 12 };
    column (6);

    previewButton.setBounds (centredOn (column (40), 38, 38, (h - 38) / 2));
    column (9);
    soloButton.setBounds (centredOn (column (33), 33, 34, buttonY));
    column (5);
    muteButton.setBounds (centredOn (column (33), 33, 34, buttonY));
    column (5);
    lockButton.setBounds (centredOn (column (33), 33, 34, buttonY));
    column (12);

    const int rotaryHeight = juce::jmin (h - 15, 69);
    const int rotaryTop = (h - rotaryHeight) / 2;
    // In a low strip the knob gives up height and the label keeps its 16 pixels: at h 84 the block
    // is 69 high with a 50 pixel knob, at h 70 it is 55 with a 36 pixel knob. Below 34 the knob
    // has no size left.
    const int side = juce::jmax (0, juce::jmin (h - 34, 50));

    auto placeRotary = [&] (juce::Slider& slider, juce::Rectangle<int>& labelArea)
    {
        const auto col = column (55);
        slider.setBounds (centredOn (col, side, side, rotaryTop));
        // The label is painted by paint() and is not a component, so its area has to be remembered
        // here.
        labelArea = { col.getX(), rotaryTop + side + 3, col.getWidth(), juce::jmax (0, rotaryHeight - side - 3) };
    };

    placeRotary (volumeSlider, volumeLabelArea);
    column (5);
    placeRotary (panSlider, panLabelArea);
    column (5);
    placeRotary (pitchSlider, pitchLabelArea);
    column (11);

    regenerateButton.setBounds (centredOn (column (33), 32, 34, buttonY));
    column (4);
    fxButton.setBounds (centredOn (column (37), 37, 34, buttonY));
    column (4);
    halfTimeButton.setBounds (centredOn (column (31), 31, 34, buttonY));
    column (4);
    pianoRollButton.setBounds (centredOn (column (31), 31, 34, buttonY));
    column (4);
    instrumentButton.setBounds (centredOn (column (44), 44, 34, buttonY));

    // What remains is taken from the right end.
    int right = juce::jmax (x, w - 16);
    // Placed from the outside in: MIDI chip, WAV chip, then Export. At 878 wide everything just
    // fits, with 672 for the left part, 174 for this one and 32 of margins. In a narrower strip
    // Export's column is the first to lose width.
    midiChip.setBounds (centredOn (cutRight (right, remaining, 54, h), 54, 34, buttonY));
    cutRight (right, remaining, 5, h);
    wavChip.setBounds (centredOn (cutRight (right, remaining, 54, h), 54, 34, buttonY));
    cutRight (right, remaining, 5, h);
    exportButton.setBounds (centredOn (cutRight (right, remaining, 56, h), 56, 34, buttonY));
}

//==============================================================================
void StemStrip::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    theme::drawRaisedCard (g, getLocalBounds().toFloat(), 10.0f, juce::Colour (0xff11171b));

    // The bar at the left edge turns from green to grey with the dimmed state, in step with the
    // stem name's colour below.
    g.setColour (juce::Colour (dimmed ? 0xff232e35 : 0xe612b981));
    g.fillRoundedRectangle (0.0f, 14.0f, (float) juce::jmin (w, 4), (float) juce::jmax (0, h - 28), 2.0f);

    const int textWidth = juce::jmax (0, juce::jmin (w - 36, 150));

    g.setFont (theme::monoLabelFont (8.5f));
    g.setColour (juce::Colour (0xff5c6d66));
    g.drawText ("STEM " + juce::String (stemIndex + 1), juce::Rectangle<int> (18, h / 2 - 30, textWidth, 13),
                juce::Justification::topLeft, false);

    g.setFont (theme::displayFont (17.0f, juce::Font::bold));
    g.setColour (juce::Colour (dimmed ? mutedArgb : 0xffe6efea));
    g.drawText (getStemName(), juce::Rectangle<int> (18, h / 2 - 17, textWidth, 26), juce::Justification::topLeft, false);

    if (dimmed)
    {
        // Missing audio is shown in muted grey while a separation is running and in the danger
        // colour otherwise. This branch comes before the busy text, so a dimmed strip does not
        // show import or render progress.
        const bool separating = processor.separating.load();
        g.setFont (theme::monoLabelFont (8.5f));
        g.setColour (juce::Colour (separating ? mutedArgb : dangerArgb));
        g.drawText (separating ? "SEPARATING..." : "NO CONTENT",
                    juce::Rectangle<int> (meterArea.getX(), meterArea.getY() - 1, meterArea.getWidth(), 13),
                    juce::Justification::centredLeft, false);
    }
    else if (busyText.isNotEmpty())
    {
        g.setFont (theme::monoLabelFont (8.5f));
        g.setColour (juce::Colour (lightArgb));
        g.drawText (busyText, juce::Rectangle<int> (meterArea.getX(), meterArea.getY() - 1, meterArea.getWidth(), 13),
                    juce::Justification::centredLeft, false);
    }
    else if (meterArea.getWidth() > 0 && meterArea.getHeight() > 0)
    {
        // Uses the same function as refreshControls(), which decides there whether a repaint is
        // needed; the two must stay in agreement or the bar would show an old count.
        const int lit = getLitSegmentCount (meterLevel);
        // The 22 is the eleven gaps of 2 pixels between twelve segments. A meter 106 wide gives
        // segments of 7 pixels, one every 9.
        const float segmentWidth = (float) (meterArea.getWidth() - 22) / 12.0f;

        for (int i = 0; i < 12; ++i)
        {
            juce::uint32 colour = surfaceArgb;
            // The first seven segments are green, the next three light green and the last two red.
            // Red first appears at 11 lit segments, a level of about 0.77.
            if (i < lit)
                colour = i <= 6 ? accentArgb : (i <= 9 ? lightArgb : dangerArgb);

            g.setColour (juce::Colour (colour));
            // In an area narrower than the 22 pixels of gaps the segment width is negative, and
            // the limit turns that into nothing drawn.
            g.fillRoundedRectangle ((float) meterArea.getX() + (float) i * (segmentWidth + 2.0f), (float) meterArea.getY(),
                                    juce::jmax (0.0f, segmentWidth), (float) meterArea.getHeight(), 1.0f);
        }
    }

    g.setFont (theme::monoLabelFont (10.5f));
    g.setColour (juce::Colour (mutedArgb));
    g.drawText ("VOL", volumeLabelArea, juce::Justification::centred, false);
    g.drawText ("PAN", panLabelArea, juce::Justification::centred, false);

    // Reads the knob and not the stored pitch, so the label follows a drag before the stem has
    // been changed.
    const int pitch = (int) pitchSlider.getValue();
    if (pitch == 0)
    {
        g.drawText ("PITCH", pitchLabelArea, juce::Justification::centred, false);
    }
    else
    {
        g.setColour (juce::Colour (lightArgb));
        // Only the plus sign is added by hand, since a negative number brings its own minus: "+3
        // st", "-5 st".
        g.drawText ((pitch > 0 ? "+" : "") + juce::String (pitch) + " st", pitchLabelArea, juce::Justification::centred, false);
    }
}

//==============================================================================
void StemStrip::togglePreview()
{
    // Nothing is refreshed here; the button's symbol follows on the next refreshControls() call.
    processor.toggleSolo (stemIndex);
}

void StemStrip::soloClicked()
{
    if (! isValidStem())
        return;

    // -1 matches no stem, so changing a solo switch also ends the marking of a single previewed
    // stem, whichever strip it belongs to. It is cleared before the refresh below, which therefore
    // shows the play symbol at once.
    processor.soloStem.store (-1);
    auto& solo = processor.stems[(size_t) stemIndex].solo;
    solo.store (! solo.load());
    refreshControls();
}

void StemStrip::muteClicked()
{
    if (! isValidStem())
        return;

    // As with solo, a mute change drops the single-stem preview first.
    processor.soloStem.store (-1);
    auto& mute = processor.stems[(size_t) stemIndex].mute;
    mute.store (! mute.load());
    refreshControls();
}

void StemStrip::lockClicked()
{
    if (! isValidStem())
        return;

    // Locking leaves soloStem alone, so a running preview goes on.
    auto& locked = processor.stems[(size_t) stemIndex].locked;
    locked.store (! locked.load());
    refreshControls();
}

void StemStrip::volumeChanged()
{
    // Stored on every step of the drag. No repaint is requested, because the painted "VOL" label
    // does not show the value.
    if (isValidStem())
        processor.stems[(size_t) stemIndex].gain.store ((float) volumeSlider.getValue());
}

void StemStrip::panChanged()
{
    if (isValidStem())
        processor.stems[(size_t) stemIndex].pan.store ((float) panSlider.getValue());
}

void StemStrip::pitchChanged()
{
    // During a gesture only the label is updated; pitchDragEnded() hands over the final value. A
    // change that arrives outside a gesture is passed on at once.
    if (! isPitchDragging())
        processor.setStemPitch (stemIndex, (int) pitchSlider.getValue());

    repaint();
}

void StemStrip::pitchDragEnded()
{
    // Cleared first, so the refreshes that follow may set the knob from the stored pitch again.
    pitchGesture = false;

    // A click that did not move the control leaves the stem as it is (no re-render).
    const int value = (int) pitchSlider.getValue();
    // Dragging from 0 through 3 to 5 makes one call with 5. A drag that returns to its starting
    // value makes none.
    if (value != processor.getStemPitch (stemIndex))
        processor.setStemPitch (stemIndex, value);

    repaint();
}

void StemStrip::toggleHalfTime()
{
    // The new state is derived from the processor and not from the button's look, which may be one
    // refresh behind.
    processor.setStemHalftime (stemIndex, ! processor.isStemHalftime (stemIndex));
    refreshControls();
}

void StemStrip::regenerateStem()
{
    processor.regenerateStem (stemIndex);
}

//==============================================================================
void StemStrip::showFxPanel()
{
    auto panel = std::make_unique<FxPanel> (processor, stemIndex);
    juce::Component::SafePointer<StemStrip> safeThis (this);
    // The call-out is a component of its own and the panel keeps this callback, so it holds a safe
    // pointer that turns null when the strip is deleted, and the Edit button then does nothing.
    panel->onEq = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->openEqWindow();
    };

    // The panel is moved into the call-out. The strip keeps only a safe pointer to the box, which
    // the destructor uses to close it if it is still open.
    fxBox = &launchCallOut (std::move (panel), fxButton.getScreenBounds(), *this);
}
}
