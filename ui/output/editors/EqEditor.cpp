/*
 * Draws one stem's EQ response and lets the mouse move its bands. The band values live in the
 * processor and are read afresh through getBand by painting, hit testing and the timer, so the
 * editor keeps only the dragged band and a copy of what it last painted. A drag runs from
 * mouseDown, which picks the band, through mouseDrag, which stores values directly, to mouseUp,
 * which commits them. The frequency and gain mappings come in inverse pairs over getPlotArea, so
 * handles, curve and mouse agree at any size.
 */
#include "ui/output/editors/EqEditor.h"

#include <array>

#include "processor/DravikAudioProcessor.h"
#include "model/options/Options.h"
#include "ui/shell/theme/Theme.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace dvk
{
namespace
{
    constexpr int eqEffect = dvk::fx::eq;
    // The plot keeps 14 px free at the left, right and bottom, and 54 px at the top for the title
    // and buttons. getPlotArea takes off the sums, 28 and 68.
    constexpr float plotLeft = 14.0f;
    constexpr float plotTop = 54.0f;
    constexpr float handleReach = 22.0f;

    /** Q of each band: low shelf, two peaks, high shelf. */
    constexpr float bandQ[StemState::numEqBands] = { 0.7f, 1.0f, 1.0f, 0.7f };

    juce::String getStemDisplayName (int stem)
    {
        const auto names = dvk::getStemNames();
        // An index outside the list of names gets a neutral title instead of reading past its end.
        return juce::isPositiveAndBelow (stem, names.size()) ? names[stem] : juce::String ("Stem");
    }
}

//==============================================================================
EqEditor::EqEditor (DravikAudioProcessor& p, int stemIndex)
    : processor (p), stem (stemIndex)
{
    // JUCE flips the toggle before it calls onClick, so the handler below reads the new state. The
    // processor is held by reference and has to outlive this editor.
    eqOnButton.setClickingTogglesState (true);
    eqOnButton.setToggleState (isEqOn(), juce::dontSendNotification);
    styleEqOnButton (eqOnButton.getToggleState());
    eqOnButton.onClick = [this]
    {
        if (isValidStem())
            processor.setStemFxOn (stem, eqEffect, eqOnButton.getToggleState());
        else
            eqOnButton.setToggleState (false, juce::dontSendNotification);

        styleEqOnButton (eqOnButton.getToggleState());
        repaint();
    };

    flattenButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff151c21));
    flattenButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff8fa29a));
    flattenButton.onClick = [this] { flatten(); };

    addAndMakeVisible (eqOnButton);
    addAndMakeVisible (flattenButton);

    // Polls 20 times a second, started last so that the buttons are already set up.
    startTimer (50);
}

EqEditor::~EqEditor()
{
    // Stopped while the buttons and band copies that the callback uses still exist.
    stopTimer();
}

//==============================================================================
bool EqEditor::isValidStem() const noexcept
{
    return stem >= 0 && stem < DravikAudioProcessor::numStems;
}

bool EqEditor::isEqOn() const
{
    // The index is checked first, so the processor is not asked about a stem that does not exist.
    return isValidStem() && processor.isStemFxOn (stem, eqEffect);
}

void EqEditor::getBand (int band, float& frequencyHz, float& gainDb) const
{
    // An invalid stem reads the bands of a reset stem.
    processor.getStemEqBand (stem, band, frequencyHz, gainDb);
}

double EqEditor::getCurveSampleRate() const
{
    const double rate = processor.getSampleRate();
    return rate > 0.0 ? rate : 44100.0;
}

juce::Rectangle<float> EqEditor::getPlotArea() const
{
    // Never negative: a component smaller than its margins gives an empty plot, which the inverse
    // mappings test for before they divide.
    return { plotLeft, plotTop, (float) juce::jmax (getWidth() - 28, 0), (float) juce::jmax (getHeight() - 68, 0) };
}

//==============================================================================
float EqEditor::frequencyToX (float frequencyHz) const
{
    const float width = getPlotArea().getWidth();
    // The range of 20 Hz to 20 kHz is a factor of 1000, so 200 Hz lies a third of the way: x = 114
    // in a plot 300 px wide. The result is not limited, so a frequency outside the range lands
    // outside the plot.
    return plotLeft + width * (float) (std::log (frequencyHz / 20.0) / std::log (1000.0));
}

float EqEditor::xToFrequency (float x) const
{
    const float width = getPlotArea().getWidth();
    // Points beyond the sides count as the nearest edge, and a plot without width gives 20 Hz.
    const float t = width > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - plotLeft) / width) : 0.0f;
    return (float) (20.0 * std::pow (1000.0, (double) t));
}

float EqEditor::gainToY (float gainDb) const
{
    const float height = getPlotArea().getHeight();
    // Y grows downwards, so +15 dB is the top edge and -15 dB the bottom. With a height of 300, 0
    // dB lies at 54 + 300 - 150 = 204.
    return plotTop + height - height * (gainDb + 15.0f) / 30.0f;
}

float EqEditor::yToGain (float y) const
{
    const float height = getPlotArea().getHeight();
    // Limited like the frequency; a plot without height gives -15 dB.
    const float t = height > 0.0f ? juce::jlimit (0.0f, 1.0f, (plotTop + height - y) / height) : 0.0f;
    return t * 30.0f - 15.0f;
}

double EqEditor::getResponseDb (double frequencyHz) const
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    const double rate = getCurveSampleRate();
    // The filter maths is only defined up to the Nyquist frequency.
    const double nyquistLimit = rate * 0.4999;
    const double f = juce::jlimit (1.0, nyquistLimit, frequencyHz);

    double magnitude = 1.0;

    for (int b = 0; b < StemState::numEqBands; ++b)
    {
        float bandFrequency = 0.0f, gainDb = 0.0f;
        getBand (b, bandFrequency, gainDb);

        // A band within 0.05 dB of flat hardly changes the product, so it is left out, as is one
        // with values that are not finite, which would spoil the whole sum.
        if (! std::isfinite (gainDb) || ! std::isfinite (bandFrequency) || std::abs (gainDb) < 0.05f)
            continue;

        // Decibels to a linear factor: +6 dB gives 10^0.3, about 2. At -100 dB or below the factor
        // is 0, and the whole response is reported as the -100 dB floor.
        const float gainFactor = gainDb <= -100.0f ? 0.0f : std::pow (10.0f, gainDb * 0.05f);
        if (gainFactor <= 0.0f)
            return -100.0;

        const double centre = juce::jlimit (1.0, nyquistLimit, (double) bandFrequency);

        Coefficients::Ptr coefficients;
        if (b == 0)
            coefficients = Coefficients::makeLowShelf (rate, (float) centre, bandQ[b], gainFactor);
        else if (b == StemState::numEqBands - 1)
            coefficients = Coefficients::makeHighShelf (rate, (float) centre, bandQ[b], gainFactor);
        else
            coefficients = Coefficients::makePeakFilter (rate, (float) centre, bandQ[b], gainFactor);

        // The bands act in series, so their linear gains multiply: two that each give a factor of
        // 2 at this frequency make 4, about 12 dB.
        magnitude *= coefficients->getMagnitudeForFrequency (f, rate);
    }

    // The negated comparison also catches NaN, so log10 below only gets a positive, finite value.
    if (! (magnitude > 0.0) || ! std::isfinite (magnitude))
        return -100.0;

    return juce::jmax (-100.0, 20.0 * std::log10 (magnitude));
}

//==============================================================================
int EqEditor::findBandAt (juce::Point<float> position) const
{
    int best = -1;
    // Starting from the reach lets the one strict comparison below enforce both the distance limit
    // and the preference for the lower band on a tie.
    float bestDistance = handleReach;

    for (int b = 0; b < StemState::numEqBands; ++b)
    {
        float frequency = 0.0f, gain = 0.0f;
        getBand (b, frequency, gain);

        const float distance = position.getDistanceFrom ({ frequencyToX (frequency), gainToY (gain) });
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = b;
        }
    }

    return best;
}

void EqEditor::flatten()
{
    // Only the last band passes true as the final argument, so the earlier writes do not each ask
    // for a re-render.
    for (int b = 0; b < StemState::numEqBands; ++b)
        processor.setStemEqBand (stem, b, StemState::defaultEqFrequencies[(size_t) b], 0.0f,
                                 b == StemState::numEqBands - 1);
    repaint();
}

void EqEditor::styleEqOnButton (bool on)
{
    eqOnButton.setColour (juce::TextButton::buttonColourId, juce::Colour (on ? 0xff11b07a : 0xff151c21));
    const juce::Colour textColour (on ? 0xff04120c : 0xff8fa29a);
    eqOnButton.setColour (juce::TextButton::textColourOffId, textColour);
    // A toggled button paints with its on colours: light green with dark text.
    eqOnButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff10ae79));
    eqOnButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff04120c));
}

//==============================================================================
void EqEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! isEqOn())
        return;

    // This is -1 for a click away from the handles, which makes mouseDrag and mouseUp do nothing.
    dragBand = findBandAt (e.position);
    repaint();
}

void EqEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0 || ! isValidStem())
        return;

    // Stored live so that the curve follows the mouse; the stem is re-rendered on release.
    auto& band = processor.stems[(size_t) stem].eqBands[(size_t) dragBand];
    // The grab offset is not kept, so the handle's centre jumps to the pointer on the first move.
    band.frequency.store (juce::jlimit (20.0f, 20000.0f, xToFrequency (e.position.x)));
    band.gainDb.store (juce::jlimit (-15.0f, 15.0f, yToGain (e.position.y)));
    repaint();
}

void EqEditor::mouseUp (const juce::MouseEvent&)
{
    if (dragBand < 0)
        return;

    float frequency = 0.0f, gain = 0.0f;
    getBand (dragBand, frequency, gain);
    // The drag is ended before the processor is called, so whatever that call sets off finds no
    // drag in progress.
    const int band = dragBand;
    dragBand = -1;
    processor.setStemEqBand (stem, band, frequency, gain, true);
    repaint();
}

void EqEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int band = findBandAt (e.position);
    if (band >= 0)
    {
        float frequency = 0.0f, gain = 0.0f;
        getBand (band, frequency, gain);
        processor.setStemEqBand (stem, band, frequency, 0.0f, true);
    }
    repaint();
}

//==============================================================================
void EqEditor::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const auto plot = getPlotArea();
    const float W = plot.getWidth(), H = plot.getHeight();
    const bool on = isEqOn();

    g.fillAll (juce::Colour (0xff070b0e));

    g.setColour (juce::Colour (0xff8fa29a));
    g.setFont (theme::monoLabelFont (11.0f));
    g.drawText (getStemDisplayName (stem).toUpperCase() + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  4-BAND EQ")),
                juce::Rectangle<int> (14, 12, juce::jmax (w - 200, 0), 20), juce::Justification::centredLeft, true);

    // Gain grid, every 5 dB, with 0 dB stronger.
    g.setColour (juce::Colour (0x59232e35));
    for (int gain = -15; gain <= 15; gain += 5)
    {
        const float thickness = gain == 0 ? 1.4f : 0.7f;
        g.fillRect (juce::Rectangle<float> (plotLeft, gainToY ((float) gain) - 0.5f, W, thickness));
    }

    // Frequency grid with its labels below the plot.
    static const int gridFrequencies[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };
    g.setFont (theme::monoLabelFont (8.5f));
    for (auto f : gridFrequencies)
    {
        const float x = frequencyToX ((float) f);
        g.setColour (juce::Colour (0x38232e35));
        g.fillRect (juce::Rectangle<float> (x - 0.4f, plotTop, 0.8f, H));

        const auto label = f < 1000 ? juce::String (f) : juce::String (f / 1000) + "k";
        g.setColour (juce::Colour (0xff5c6d66));
        // The labels start 2 px below the plot and are 12 px high, which fills the bottom margin
        // exactly.
        g.drawText (label, juce::Rectangle<int> ((int) x - 18, (int) H + 56, 36, 12), juce::Justification::centred, false);
    }

    // The combined response, every second pixel.
    juce::Path curve;
    int points = 0;
    // A plot 500 px wide gets 251 points, from x = 14 to 514. Each one evaluates all bands anew,
    // so the step also sets the cost of a paint.
    for (float x = plotLeft; x <= plotLeft + W; x += 2.0f)
    {
        // Overlapping bands can add up to more than 15 dB, so the curve is held at the plot's
        // edge.
        const double db = juce::jlimit (-15.0, 15.0, getResponseDb (xToFrequency (x)));
        const float y = gainToY ((float) db);
        if (points++ == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }

    if (points > 1)
    {
        g.setColour (on ? juce::Colour (0xff12b981).withAlpha (0.95f) : juce::Colour (0xff8fa29a).withAlpha (0.5f));
        g.strokePath (curve, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Handles.
    for (int b = 0; b < StemState::numEqBands; ++b)
    {
        float frequency = 0.0f, gain = 0.0f;
        getBand (b, frequency, gain);
        const float x = frequencyToX (frequency), y = gainToY (gain);
        const juce::Colour handleColour (b == dragBand ? 0xff6ef2b4 : 0xff34e49f);

        g.setColour (handleColour.withAlpha (on ? 0.3f : 0.15f));
        g.fillEllipse (x - 9.0f, y - 9.0f, 18.0f, 18.0f);
        g.setColour (handleColour.withAlpha (on ? 1.0f : 0.5f));
        g.fillEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f);

        g.setColour (juce::Colour (0xff04120c));
        g.drawText (juce::String (b + 1),
                    juce::Rectangle<int> (juce::roundToInt (x - 5.0f), juce::roundToInt (y - 6.0f), 10, 12),
                    juce::Justification::centred, false);
    }

    if (! on)
    {
        // Drawn last, this translucent layer dims the curve and handles but leaves them visible
        // under the hint.
        g.setColour (juce::Colour (0xb811171b));
        g.fillRect (plot);
        g.setColour (juce::Colour (0xff8fa29a));
        g.setFont (theme::displayFont (13.0f, juce::Font::bold));
        g.drawText ("Turn on EQ to shape the sound", plot, juce::Justification::centred, true);
    }
}

void EqEditor::resized()
{
    const int w = getWidth();
    eqOnButton.setBounds (w - 176, 10, 78, 24);
    flattenButton.setBounds (w - 92, 10, 78, 24);
}

void EqEditor::timerCallback()
{
    // The FX panel or a restore may change the EQ behind this editor's back: follow it.
    const bool on = isEqOn();
    if (on != eqOnButton.getToggleState())
    {
        // Sent without a notification, so that following a change made elsewhere does not write it
        // back to the processor.
        eqOnButton.setToggleState (on, juce::dontSendNotification);
        styleEqOnButton (on);
    }

    static_assert (2 * StemState::numEqBands == 8, "lastPaintedBands holds two values per band");
    std::array<float, 2 * StemState::numEqBands> bands {};
    // Band b fills slots 2b (frequency) and 2b + 1 (gain), so band 2 uses 4 and 5.
    for (int b = 0; b < StemState::numEqBands; ++b)
        getBand (b, bands[(size_t) (2 * b)], bands[(size_t) (2 * b + 1)]);

    if (on != lastPaintedOn || bands != lastPaintedBands || on)
    {
        lastPaintedOn = on;
        lastPaintedBands = bands;
        repaint();
    }
}
}
