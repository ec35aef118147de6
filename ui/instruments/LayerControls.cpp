// The layer selector (A, B, ON) and the Sound tab of the Instruments page.
#include "ui/instruments/InstrumentsPage.h"
#include "processor/DravikAudioProcessor.h"

namespace dvk
{
    void InstrumentsPage::setUpSoundTab()
    {
        struct Knob { juce::Slider& slider; double minimum, maximum, interval, skew; const char* tooltip; };

        // A skew below 1 gives the low values more of the knob's travel: with 0.35 the middle of
        // the attack knob is about 0.55 s, not 2 s. An interval of 0 means continuous; transpose
        // moves in whole semitones.
        const Knob knobs[] {
            { attackSlider,    0.001, 4.0, 0.0, 0.35, "Attack - how long the sound takes to reach full level" },
            { decaySlider,     0.005, 6.0, 0.0, 0.4,  "Decay - the fall from the attack peak down to the sustain level" },
            { sustainSlider,   0.0,   1.0, 0.0, 1.0,  "Sustain - the level a held note settles at" },
            { releaseSlider,   0.005, 8.0, 0.0, 0.4,  "Release - the tail after you let go" },
            { glideSlider,     0.0,   1.5, 0.0, 0.45, "Glide - portamento time between notes (Mono)" },
            { levelSlider,     0.0,   1.5, 0.0, 1.0,  "This layer's level in the blend" },
            { transposeSlider, -24.0, 24.0, 1.0, 1.0, "Transpose this layer in semitones - drop a pad an octave under a piano" },
        };

        for (const auto& knob : knobs)
        {
            setUpRotary (knob.slider, knob.minimum, knob.maximum, knob.interval, knob.tooltip);
            if (knob.skew != 1.0)
                knob.slider.setSkewFactor (knob.skew);
            // Listening starts after the range and skew are set, so those steps cannot reach
            // sliderValueChanged through this registration.
            knob.slider.addListener (this);
            addAndMakeVisible (knob.slider);
        }

        struct Mode { juce::TextButton& button; const char* tooltip; std::function<void()> click; };

        const Mode modes[] {
            { polyButton,   "Polyphonic - up to 16 notes at once",                                [this] { setVoiceMode (false); } },
            { monoButton,   "Monophonic - one note at a time, with a held-note stack",            [this] { setVoiceMode (true); } },
            { legatoButton, "Legato - in Mono, overlapping notes glide instead of retriggering",  [this] { toggleLegato(); } },
        };

        for (const auto& mode : modes)
        {
            // All three start unlit; syncVoiceModeButtons lights them from the layer's real
            // settings.
            setToggleLook (mode.button, false);
            mode.button.setTooltip (mode.tooltip);
            mode.button.onClick = mode.click;
            addAndMakeVisible (mode.button);
        }
    }

    void InstrumentsPage::selectLayer (int layer)
    {
        // Has to be stored first, because syncFromProcessor reads the selected layer. The sliders
        // must show the new layer before one is moved, or pushLayerSettings would write the old
        // layer's values into it.
        selectedLayer = juce::jlimit (0, 1, layer);
        syncFromProcessor();

        presetList->currentKey = processor.getLayerPresetName (selectedLayer);
        presetList->repaint();
        repaint();
    }

    void InstrumentsPage::syncLayerButtons()
    {
        const bool on = processor.layerOn[(size_t) juce::jlimit (0, 1, selectedLayer)].load();

        // A and B show which layer is being edited, not which one sounds; a selected layer can be
        // switched off, and only the ON button tells.
        setToggleLook (layerAButton, selectedLayer == Layer::a);
        setToggleLook (layerBButton, selectedLayer == Layer::b);
        setToggleLook (layerOnButton, on);

        const juce::String text (on ? "ON" : "OFF");
        if (layerOnButton.getButtonText() != text)
        {
            layerOnButton.setButtonText (text);
            layerOnButton.repaint();
        }

        repaint();
    }

    void InstrumentsPage::toggleSelectedLayer()
    {
        const auto layer = (size_t) juce::jlimit (0, 1, selectedLayer);
        processor.setLayerEnabled (selectedLayer, ! processor.layerOn[layer].load());
        // The button is redrawn from the processor's own flag and not from the requested value, so
        // it shows what really took effect.
        syncLayerButtons();
    }

    bool InstrumentsPage::sameLayerSettings (const SamplerLayer::Settings& a, const SamplerLayer::Settings& b)
    {
        // Exact comparison, so the smallest change in a value counts as different. A setting
        // missing from this list could change without being noticed here.
        return a.attack == b.attack && a.decay == b.decay && a.sustain == b.sustain && a.release == b.release
            && a.mono == b.mono && a.legato == b.legato && a.glide == b.glide && a.level == b.level
            && a.bendRange == b.bendRange && a.transpose == b.transpose;
    }

    void InstrumentsPage::pushLayerSettings()
    {
        auto& layer = processor.layers[(size_t) juce::jlimit (0, 1, selectedLayer)];
        // Starts from the layer's current settings so that mono, legato and bendRange, which have
        // no slider here, survive the write. All seven slider values are written even if only one
        // moved.
        auto s = layer.getSettings();

        s.attack = (float) attackSlider.getValue();
        s.decay = (float) decaySlider.getValue();
        s.sustain = (float) sustainSlider.getValue();
        s.release = (float) releaseSlider.getValue();
        s.glide = (float) glideSlider.getValue();
        s.level = (float) levelSlider.getValue();
        s.transpose = juce::roundToInt (transposeSlider.getValue());

        layer.setSettings (s);
    }

    void InstrumentsPage::setVoiceMode (bool mono)
    {
        auto& layer = processor.layers[(size_t) juce::jlimit (0, 1, selectedLayer)];
        auto s = layer.getSettings();
        // Only the mode changes; legato is kept, so going to Poly and back to Mono restores it.
        s.mono = mono;
        layer.setSettings (s);
        syncVoiceModeButtons();
    }

    void InstrumentsPage::toggleLegato()
    {
        auto& layer = processor.layers[(size_t) juce::jlimit (0, 1, selectedLayer)];
        auto s = layer.getSettings();
        // Flips the value held by the layer, not the look of the button, so the two cannot drift
        // apart.
        s.legato = ! s.legato;
        layer.setSettings (s);
        syncVoiceModeButtons();
    }

    void InstrumentsPage::syncVoiceModeButtons()
    {
        const auto s = processor.layers[(size_t) juce::jlimit (0, 1, selectedLayer)].getSettings();

        setToggleLook (polyButton, ! s.mono);
        setToggleLook (monoButton, s.mono);
        setToggleLook (legatoButton, s.legato);
        // Legato stays lit in Poly if it is set, but cannot be clicked until Mono is chosen.
        legatoButton.setEnabled (s.mono);

        repaint();
    }

    juce::String InstrumentsPage::getEnvelopeSummary() const
    {
        const auto s = processor.layers[(size_t) juce::jlimit (0, 1, selectedLayer)].getSettings();

        // Attack gets three decimals because its knob goes down to 0.001 s, which two would show
        // as 0.00. Sustain is a percentage: 0.7 reads "S 70%".
        auto text = "A " + juce::String (s.attack, 3) + "s   D " + juce::String (s.decay, 2)
                  + "s   S " + juce::String (juce::roundToInt (s.sustain * 100.0f))
                  + "%   R " + juce::String (s.release, 2) + "s   GLIDE " + juce::String (s.glide, 2) + "s";

        // Left out at zero. A plus sign is added by hand, as negative numbers bring their own: 12
        // reads "+12 st", -12 reads "-12 st".
        if (s.transpose != 0)
            text << "   " << (s.transpose > 0 ? "+" : "") << juce::String (s.transpose) << " st";

        return text;
    }
}
