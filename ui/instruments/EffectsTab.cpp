// The FX tab of the Instruments page: the effect chain both layers run through.
#include "ui/instruments/InstrumentsPage.h"
#include "processor/DravikAudioProcessor.h"

namespace dvk
{
    // The position of a name is what pushFxSettings() stores in Settings::sync, so reordering the
    // list changes what a stored setting shows. T marks a triplet and the dot a dotted note.
    const juce::StringArray& InstrumentsPage::getDelayDivisionNames()
    {
        static const juce::StringArray names { "1/16", "1/8T", "1/8", "1/8.", "1/4", "1/4.", "1/2" };
        return names;
    }

    // Indexed by Settings::room in the same way.
    const juce::StringArray& InstrumentsPage::getRoomNames()
    {
        static const juce::StringArray names { "Room", "Chamber", "Hall", "Plate", "Cathedral" };
        return names;
    }

    void InstrumentsPage::setUpFxTab()
    {
        // The field is a pointer to member: it names the bool of the settings that a button flips,
        // so one handler body serves all four. For the delay button, s.*field is s.delayOn.
        struct Toggle { juce::TextButton& button; const char* tooltip; bool InstrumentFx::Settings::* field; };

        const Toggle toggles[] {
            { analogButton,   "Analog colouring - tape wobble, drive, age and noise",  &InstrumentFx::Settings::analogOn },
            { delayButton,    "Tempo-synced delay - follows the host's BPM",           &InstrumentFx::Settings::delayOn },
            { pingPongButton, "Ping-Pong - repeats alternate across the stereo image", &InstrumentFx::Settings::pingPong },
            { reverbButton,   "Convolution reverb - generated rooms, no samples",      &InstrumentFx::Settings::reverbOn },
        };

        for (const auto& toggle : toggles)
        {
            setToggleLook (toggle.button, false);
            toggle.button.setTooltip (toggle.tooltip);
            // The pointer is copied into the handler, since the toggle rows exist only while this
            // method runs.
            const auto field = toggle.field;
            toggle.button.onClick = [this, field]
            {
                // Starting from the current settings keeps the knob values and the other switches.
                auto s = processor.instrumentFx.getSettings();
                s.*field = ! (s.*field);
                processor.instrumentFx.setSettings (s);
                syncFxButtons();
            };
            addAndMakeVisible (toggle.button);
        }

        // No starting values are given: the constructor calls syncFromProcessor() after this
        // method, which fills in these knobs and both boxes. Ranges and items must exist by then,
        // because a Slider clamps its value to its range and a ComboBox can only select an item it
        // has.
        struct Knob { juce::Slider& slider; double maximum; const char* tooltip; };

        const Knob knobs[] {
            { analogAmountSlider, 1.0,   "Amount - scales the whole analog stage" },
            { wobbleSlider,       1.0,   "Wobble - tape wow and flutter (pitch drift)" },
            { driveSlider,        1.0,   "Drive - saturation" },
            { noiseSlider,        1.0,   "Noise - hiss and sparse vinyl crackle" },
            { ageSlider,          1.0,   "Age - magnetic high-frequency loss" },
            { feedbackSlider,     0.95,  "Feedback - how many repeats" },
            { delayMixSlider,     1.0,   "Delay mix" },
            { delayToneSlider,    1.0,   "Tone - dark to bright repeats" },
            { roomSizeSlider,     1.0,   "Size - scales the room" },
            { reverbMixSlider,    1.0,   "Reverb mix" },
            { preDelaySlider,     120.0, "Pre-delay - the gap before the room answers" },
        };

        for (const auto& knob : knobs)
        {
            setUpRotary (knob.slider, 0.0, knob.maximum, 0.0, knob.tooltip);
            // The page itself is the listener: sliderValueChanged() passes these on to
            // pushFxSettings(), as none of them is in getSoundSliders().
            knob.slider.addListener (this);
            addAndMakeVisible (knob.slider);
        }

        delaySyncBox.addItemList (getDelayDivisionNames(), 1);
        delaySyncBox.setTooltip ("Delay division, synced to the host tempo");
        delaySyncBox.onChange = [this] { pushFxSettings(); };
        addAndMakeVisible (delaySyncBox);

        reverbRoomBox.addItemList (getRoomNames(), 1);
        reverbRoomBox.setTooltip ("Room character");
        reverbRoomBox.onChange = [this] { pushFxSettings(); };
        addAndMakeVisible (reverbRoomBox);
    }

    // Writes all eleven knobs and both boxes even when only one moved, so the controls have to
    // show the current settings before the user touches one. The on/off flags come from the copy
    // read first and stay as they are.
    void InstrumentsPage::pushFxSettings()
    {
        auto s = processor.instrumentFx.getSettings();

        s.analogAmount = (float) analogAmountSlider.getValue();
        s.wobble = (float) wobbleSlider.getValue();
        s.drive = (float) driveSlider.getValue();
        s.noise = (float) noiseSlider.getValue();
        s.hfLoss = (float) ageSlider.getValue();
        s.feedback = (float) feedbackSlider.getValue();
        s.delayMix = (float) delayMixSlider.getValue();
        s.delayTone = (float) delayToneSlider.getValue();
        s.size = (float) roomSizeSlider.getValue();
        s.reverbMix = (float) reverbMixSlider.getValue();
        s.predelay = (float) preDelaySlider.getValue();

        // The index is -1 when syncFxControls() found no item for the stored value; skipping the
        // assignment then keeps that value.
        if (reverbRoomBox.getSelectedItemIndex() >= 0)
            s.room = reverbRoomBox.getSelectedItemIndex();
        if (delaySyncBox.getSelectedItemIndex() >= 0)
            s.sync = delaySyncBox.getSelectedItemIndex();

        processor.instrumentFx.setSettings (s);
    }

    void InstrumentsPage::syncFxButtons()
    {
        const auto s = processor.instrumentFx.getSettings();

        setToggleLook (analogButton, s.analogOn);
        setToggleLook (delayButton, s.delayOn);
        setToggleLook (pingPongButton, s.pingPong);
        setToggleLook (reverbButton, s.reverbOn);

        repaint();
    }

    juce::String InstrumentsPage::getEffectSummary() const
    {
        const auto s = processor.instrumentFx.getSettings();

        // An amount of 0.35 reads "ANALOG 35%".
        const juce::String analog = s.analogOn ? "ANALOG " + juce::String (juce::roundToInt (s.analogAmount * 100.0f)) + "%"
                                               : juce::String ("ANALOG OFF");
        // StringArray returns an empty string for an index out of range, so an unknown division or
        // room leaves just the word.
        const juce::String delay = s.delayOn ? "DELAY " + getDelayDivisionNames()[s.sync] : juce::String ("DELAY OFF");
        const juce::String reverb = s.reverbOn ? "REVERB " + getRoomNames()[s.room] : juce::String ("REVERB OFF");

        return analog + "   " + delay + "   " + reverb;
    }
}
