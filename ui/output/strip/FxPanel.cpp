/*
 * Builds the effects panel of one stem: a row per effect with an on/off button and, where the
 * effect has one, an amount knob or the button that opens the EQ editor. The processor holds the
 * state; the panel reads it when it is built and writes every click and knob movement back. A knob
 * drag runs through three callbacks, which note the amount at the start, pass on values during the
 * movement and report at the end whether anything changed.
 */
#include "ui/output/strip/FxPanel.h"

#include "processor/DravikAudioProcessor.h"
#include "processor/StemState.h"
#include "ui/shell/theme/Theme.h"

namespace dvk
{
namespace
{
    constexpr int numEffects = fx::numEffects;
    constexpr int margin = 8;
    constexpr int rowHeight = 34;
    constexpr int rowGap = 6;
    constexpr int amountWidth = 34;
    constexpr int editWidth = 46;
    constexpr int innerGap = 6;

    // Reverse gets a bare toggle that fills its row, and EQ has its edit button where the knob
    // would be.
    bool hasAmountControl (int id) noexcept { return id != fx::reverse && id != fx::eq; }
}

const juce::StringArray& FxPanel::getEffectNames()
{
    // Indexed by effect id, so the order must follow the fx ids. A name inserted in the middle
    // would relabel all effects after it.
    static const juce::StringArray names { "Reverb", "Delay", "Compression", "Reverse", "Filter", "Vinyl",
                                           "Autopan", "Phaser", "Chorus", "De-esser", "Remove Bleed", "EQ",
                                           "Flanger", "Lo-Fi", "Tempo Delay" };
    return names;
}

double FxPanel::getDoubleClickAmount (int effectId)
{
    return (effectId == fx::compression || effectId == fx::filter) ? 0.5 : 0.4;
}

FxPanel::FxPanel (DravikAudioProcessor& p, int stem)
    : processor (p), stemIndex (stem)
{
    // Shown in a call-out box on the desktop, outside the editor's component tree.
    setLookAndFeel (&theme::globalTheme);

    for (int id = 0; id < numEffects; ++id)
    {
        // One toggle is added per id, in order, which makes the position in toggles equal to the
        // effect id. toggleEffect() and resized() rely on that.
        auto* toggle = toggles.add (new juce::TextButton (getEffectNames()[id]));
        setToggleLook (*toggle, processor.isStemFxOn (stemIndex, id));
        toggle->onClick = [this, id] { toggleEffect (id); };
        addAndMakeVisible (toggle);

        if (hasAmountControl (id))
        {
            auto* slider = amountSliders.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag,
                                                                juce::Slider::NoTextBox));
            slider->setRange (0.0, 1.0, 0.01);
            // Without dontSendNotification the slider would notify asynchronously, after
            // onValueChange is set below, and building the panel would write the amounts back to
            // the processor.
            slider->setValue (processor.getStemFxAmount (stemIndex, id), juce::dontSendNotification);
            slider->setDoubleClickReturnValue (true, getDoubleClickAmount (id));
            slider->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff12b981));
            slider->setTooltip ("Amount");
            slider->onValueChange = [this, id] { amountChanging (id); };
            slider->onDragStart = [this, id]
            {
                amountAtGestureStart[(size_t) id] = processor.getStemFxAmount (stemIndex, id);
            };
            slider->onDragEnd = [this, id] { amountChanged (id); };
            // amountSliders skips effects without a knob, so its positions are not effect ids.
            // This table is the way from an id to its slider.
            sliderForEffect[(size_t) id] = slider;
            addAndMakeVisible (slider);
        }
        else if (id == fx::eq)
        {
            editButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff151c21));
            editButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff34e49f));
            editButton.setTooltip ("Open the 4-band EQ curve editor");
            // onEq is tested first because calling an empty std::function throws.
            editButton.onClick = [this] { if (onEq) onEq(); };
            addAndMakeVisible (editButton);
            hasEditButton = true;
        }
    }

    // Comes last because it calls resized() straight away, and that needs the toggles of all
    // effects to exist.
    setSize (panelWidth, panelHeight);
}

FxPanel::~FxPanel()
{
    // JUCE expects a component to let go of a custom look-and-feel before either of them is
    // destroyed.
    setLookAndFeel (nullptr);
}

juce::Slider* FxPanel::getAmountSlider (int effectId) const
{
    return juce::isPositiveAndBelow (effectId, numEffects) ? sliderForEffect[(size_t) effectId] : nullptr;
}

void FxPanel::setToggleLook (juce::TextButton& toggle, bool on)
{
    const juce::Colour fill (on ? 0xff10ae79 : 0xff151c21);
    const juce::Colour text (on ? 0xff04120c : 0xff8fa29a);
    toggle.setColour (juce::TextButton::buttonColourId, fill);
    toggle.setColour (juce::TextButton::textColourOffId, text);
    toggle.setColour (juce::TextButton::textColourOnId, text);
}

void FxPanel::toggleEffect (int effectId)
{
    if (! juce::isPositiveAndBelow (effectId, numEffects))
        return;

    // The new state is derived from the processor and not from the button, whose own toggle state
    // is not used. The button is then only recoloured to match.
    const bool on = ! processor.isStemFxOn (stemIndex, effectId);
    processor.setStemFxOn (stemIndex, effectId, on);
    setToggleLook (*toggles[effectId], on);
}

void FxPanel::amountChanging (int effectId)
{
    // The last argument is false for the values in between; amountChanged() decides on it once,
    // when the drag ends.
    if (auto* slider = getAmountSlider (effectId))
        processor.setStemFxAmount (stemIndex, effectId, (float) juce::jlimit (0.0, 1.0, slider->getValue()), false);
}

void FxPanel::amountChanged (int effectId)
{
    if (auto* slider = getAmountSlider (effectId))
    {
        const auto amount = (float) juce::jlimit (0.0, 1.0, slider->getValue());
        // Compares with the amount noted at the start of the drag, not with the last value sent:
        // going from 0.40 to 0.60 and back to 0.40 counts as no change.
        const bool changed = amount != amountAtGestureStart[(size_t) effectId];
        processor.setStemFxAmount (stemIndex, effectId, amount, changed);
    }
}

void FxPanel::resized()
{
    const int width = getWidth();
    const int right = width - margin;
    const int rowWidth = juce::jmax (0, width - 2 * margin);
    int y = margin;
    int remaining = juce::jmax (0, getHeight() - 2 * margin);

    for (int id = 0; id < numEffects; ++id)
    {
        // Rows use up the remaining height from the top, and those that no longer fit shrink to
        // nothing. A height of 100 leaves 84: two full rows with their gaps take 80, the third
        // gets 4 and the rest get 0.
        const int h = juce::jmin (remaining, rowHeight);
        remaining -= h;
        int toggleRight = right;
        int left = rowWidth;

        if (auto* slider = sliderForEffect[(size_t) id])
        {
            // The control sits at the right edge and the toggle gets the rest. At a width of 240
            // the knob spans 198 to 232 and the toggle 8 to 192, with the gap of 6 between them.
            const int w = juce::jmin (amountWidth, left);
            slider->setBounds (right - w, y, w, h);
            left -= w;
            const int gap = juce::jmin (innerGap, left);
            left -= gap;
            toggleRight = right - w - gap;
        }
        else if (id == fx::eq && hasEditButton)
        {
            const int w = juce::jmin (editWidth, left);
            editButton.setBounds (right - w, y, w, h);
            left -= w;
            const int gap = juce::jmin (innerGap, left);
            left -= gap;
            toggleRight = right - w - gap;
        }

        toggles[id]->setBounds (margin, y, juce::jmax (0, toggleRight - margin), h);

        y += h;
        const int gap = juce::jmin (remaining, rowGap);
        remaining -= gap;
        y += gap;
    }
}

void FxPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff11171b));
}
}
