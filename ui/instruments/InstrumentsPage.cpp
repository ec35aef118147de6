/*
 * Builds and drives the page where two sound layers, a shared effect chain and an arpeggiator are
 * edited. The processor holds the real settings and the controls are a view of them: push methods
 * carry user edits out, and sync methods copy settings back in without notifying, so the two do
 * not trigger each other. refresh() is written to run repeatedly: it compares the processor with
 * what was last shown, updates what differs and feeds on-screen keys to the layers. The
 * constructor's order matters, as controls need their ranges and items before the first sync.
 */
#include "ui/instruments/InstrumentsPage.h"
#include "ui/instruments/ProKeyboard.h"
#include "ui/instruments/SpectrumAnalyser.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/shell/theme/Theme.h"

namespace dvk
{
    namespace
    {
        // References, so the palette is read when a colour is used and not while statics are
        // initialised, when it may not be ready yet.
        const juce::Colour& lit = theme::palette::accent;
        const juce::Colour& onLit = theme::palette::onAccent;
        const juce::Colour& unlitText = theme::palette::mutedText;

        void setFlat (juce::Component& c)
        {
            c.getProperties().set ("flat", true);
        }

        void setUnlitColours (juce::TextButton& b)
        {
            b.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
            b.setColour (juce::TextButton::textColourOffId, unlitText);
        }
    }

    InstrumentsPage::InstrumentsPage (DravikAudioProcessor& p)
        : processor (p)
    {
        setOpaque (true);   // the backdrop covers the whole page

        presetList = std::make_unique<PresetList>();

        setUpBrowser();
        setUpFrameButtons();

        // "Preset FX" belongs to the FX tab, so it starts hidden.
        setFlat (presetFxButton);
        setUnlitColours (presetFxButton);
        setToggleLook (presetFxButton, processor.presetFxOn.load());
        presetFxButton.setTooltip ("Load each preset with the reverb and delay it was designed with. "
                                   "Turn off to keep your own chain while you audition sounds.");
        presetFxButton.onClick = [this]
        {
            const bool on = ! processor.presetFxOn.load();
            processor.presetFxOn.store (on);
            setToggleLook (presetFxButton, on);
        };
        addChildComponent (presetFxButton);

        setUnlitColours (layerOnButton);
        layerOnButton.setTooltip ("Switch this layer on or off");
        layerOnButton.onClick = [this] { toggleSelectedLayer(); };
        addAndMakeVisible (layerOnButton);

        setUpSoundTab();
        setUpFxTab();

        // The keyboard shares keyboardState with refresh(), which collects its key presses.
        // isNoteSounding asks the processor instead, which is why refresh() has to repaint the
        // keyboard when the held keys change.
        keyboard = std::make_unique<ProKeyboard> (keyboardState);
        keyboard->isNoteSounding = [this] (int note) { return processor.isNoteHeld (note); };
        addAndMakeVisible (*keyboard);

        analyser = std::make_unique<SpectrumAnalyser> ([this] (float* destination, int count)
        {
            return pullAnalyserSamples (destination, count);
        });
        // The rate is 0 until the processor has been prepared for playback; the analyser then
        // keeps the rate it was built with.
        if (processor.getSampleRate() > 0.0)
            analyser->sampleRate = processor.getSampleRate();
        addAndMakeVisible (*analyser);

        installButton.setColour (juce::TextButton::buttonColourId, lit);
        installButton.setColour (juce::TextButton::textColourOffId, onLit);
        installButton.setTooltip ("Copy a folder of instrument categories into ZOLVA's library");
        installButton.onClick = [this] { chooseLibraryFolder(); };
        addChildComponent (installButton);

        syncFromProcessor();

        setUpArpTab();
        syncArpControls();

        // showTab() calls resized(), so it comes after the keyboard, the analyser and the arp
        // controls have been created.
        showTab (Tab::sound);
        selectedLayer = Layer::a;
        syncFromProcessor();

        presetList->currentKey = processor.getLayerPresetName (Layer::a);
        presetList->repaint();
        repaint();

        rebuildPresetList();
    }

    InstrumentsPage::~InstrumentsPage()
    {
        // The viewport and the list are separate members; detaching first means the viewport holds
        // no pointer to its content while the members are destroyed.
        presetViewport.setViewedComponent (nullptr, false);
    }

    //==============================================================================
    void InstrumentsPage::setToggleLook (juce::TextButton& button, bool on)
    {
        // The on state is shown by colours alone and JUCE's own toggle state is not touched, so
        // textColourOffId serves both states.
        button.setColour (juce::TextButton::buttonColourId, on ? lit : juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::textColourOffId, on ? onLit : unlitText);
        button.repaint();
    }

    void InstrumentsPage::setUpFrameButtons()
    {
        struct Row { juce::TextButton& button; const char* tooltip; std::function<void()> click; };

        const Row rows[] {
            { layerAButton, "Layer A - the preset you pick loads here", [this] { selectLayer (Layer::a); } },
            { layerBButton, "Layer B - a second preset that plays the same keys", [this] { selectLayer (Layer::b); } },
            { soundTabButton, "The selected layer's envelope and voicing", [this] { showTab (Tab::sound); } },
            { fxTabButton, "The effect chain both layers run through", [this] { showTab (Tab::effects); } },
            { arpTabButton, "Turn held notes - or a named chord - into a pattern", [this] { showTab (Tab::arpeggiator); } },
        };

        for (const auto& row : rows)
        {
            setFlat (row.button);
            setUnlitColours (row.button);
            row.button.setTooltip (row.tooltip);
            row.button.onClick = row.click;
            addAndMakeVisible (row.button);
        }
    }

    void InstrumentsPage::setUpRotary (juce::Slider& slider, double minimum, double maximum, double interval,
                                       const juce::String& tooltip)
    {
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Has to happen before a value is set, since the slider clamps to its range. An interval
        // of 0 lets it move continuously.
        slider.setRange (minimum, maximum, interval);
        slider.setTooltip (tooltip);
    }

    //==============================================================================
    juce::Array<juce::Slider*> InstrumentsPage::getSoundSliders()
    {
        // These point to members of the page, which keeps ownership. sliderValueChanged() uses the
        // list to tell a layer knob from an effect knob, so a new sound knob must be added here or
        // its moves are taken for effect edits.
        return { &attackSlider, &decaySlider, &sustainSlider, &releaseSlider, &glideSlider, &levelSlider,
                 &transposeSlider };
    }

    juce::Array<juce::Slider*> InstrumentsPage::getFxSliders()
    {
        return { &analogAmountSlider, &wobbleSlider, &driveSlider, &noiseSlider, &ageSlider,
                 &feedbackSlider, &delayMixSlider, &delayToneSlider,
                 &roomSizeSlider, &reverbMixSlider, &preDelaySlider };
    }

    juce::Array<juce::Component*> InstrumentsPage::getSoundControls()
    {
        juce::Array<juce::Component*> controls;
        for (auto* s : getSoundSliders())
            controls.add (s);
        controls.addArray (juce::Array<juce::Component*> { &polyButton, &monoButton, &legatoButton });
        return controls;
    }

    juce::Array<juce::Component*> InstrumentsPage::getFxControls()
    {
        // showTab() shows and hides what the three control lists return; a visible control missing
        // from its list would stay on screen in every tab.
        juce::Array<juce::Component*> controls { &presetFxButton, &analogButton, &delayButton, &reverbButton,
                                                 &pingPongButton, &reverbRoomBox, &delaySyncBox };
        for (auto* s : getFxSliders())
            controls.add (s);
        return controls;
    }

    juce::Array<juce::Component*> InstrumentsPage::getArpControls()
    {
        return { &arpOnButton, &latchButton, &followKeyButton, &heldNotesButton, &chordButton,
                 &arpDirectionBox, &arpRateBox, &chordRootBox, &chordQualityBox,
                 &octavesSlider, &repeatsSlider, &gateSlider, &swingSlider };
    }

    //==============================================================================
    void InstrumentsPage::showTab (int tab)
    {
        currentTab = tab;

        setToggleLook (soundTabButton, tab == Tab::sound);
        setToggleLook (fxTabButton, tab == Tab::effects);
        setToggleLook (arpTabButton, tab == Tab::arpeggiator);

        for (auto* c : getArpControls())
            c->setVisible (tab == Tab::arpeggiator);
        for (auto* c : getSoundControls())
            c->setVisible (tab == Tab::sound);
        for (auto* c : getFxControls())
            c->setVisible (tab == Tab::effects);

        // The chain may have changed elsewhere (a restored state) since the controls last read it.
        if (tab == Tab::effects)
            syncFxControls();

        resized();
        repaint();
    }

    // Copies the selected layer, the effects and the button states into the controls. Nothing
    // notifies, because a knob reporting back halfway would push the knobs not yet updated over
    // the settings being shown.
    void InstrumentsPage::syncFromProcessor()
    {
        const auto layer = processor.layers[(size_t) juce::jlimit (0, 1, selectedLayer)].getSettings();
        attackSlider.setValue (layer.attack, juce::dontSendNotification);
        decaySlider.setValue (layer.decay, juce::dontSendNotification);
        sustainSlider.setValue (layer.sustain, juce::dontSendNotification);
        releaseSlider.setValue (layer.release, juce::dontSendNotification);
        glideSlider.setValue (layer.glide, juce::dontSendNotification);
        levelSlider.setValue (layer.level, juce::dontSendNotification);
        transposeSlider.setValue ((double) layer.transpose, juce::dontSendNotification);

        syncFxControls();

        syncVoiceModeButtons();
        syncLayerButtons();
        syncFxButtons();
    }

    void InstrumentsPage::syncFxControls()
    {
        const auto fx = processor.instrumentFx.getSettings();
        analogAmountSlider.setValue (fx.analogAmount, juce::dontSendNotification);
        wobbleSlider.setValue (fx.wobble, juce::dontSendNotification);
        driveSlider.setValue (fx.drive, juce::dontSendNotification);
        noiseSlider.setValue (fx.noise, juce::dontSendNotification);
        ageSlider.setValue (fx.hfLoss, juce::dontSendNotification);
        feedbackSlider.setValue (fx.feedback, juce::dontSendNotification);
        delayMixSlider.setValue (fx.delayMix, juce::dontSendNotification);
        delayToneSlider.setValue (fx.delayTone, juce::dontSendNotification);
        roomSizeSlider.setValue (fx.size, juce::dontSendNotification);
        reverbMixSlider.setValue (fx.reverbMix, juce::dontSendNotification);
        preDelaySlider.setValue (fx.predelay, juce::dontSendNotification);

        // An index without an item leaves the box without a selection.
        auto selectIndex = [] (juce::ComboBox& box, int index)
        {
            if (index >= 0 && index < box.getNumItems())
                box.setSelectedItemIndex (index, juce::dontSendNotification);
            else
                box.setSelectedId (0, juce::dontSendNotification);
        };
        selectIndex (reverbRoomBox, fx.room);
        selectIndex (delaySyncBox, fx.sync);
    }

    // Called for sliders that have the page as their listener. The arp knobs use onValueChange
    // instead, so a slider that is not a sound knob here is an effect knob.
    void InstrumentsPage::sliderValueChanged (juce::Slider* slider)
    {
        if (getSoundSliders().contains (slider))
            pushLayerSettings();
        else
            pushFxSettings();

        repaint();
    }

    int InstrumentsPage::pullAnalyserSamples (float* destination, int count) const
    {
        return processor.readAnalyserSamples (destination, count);
    }

    bool InstrumentsPage::hasLibrary() const
    {
        return processor.presetLibrary.hasLibraryFolder && ! processor.presetLibrary.presets.isEmpty();
    }

    // Starts the countdown afresh, measured in calls of refresh() and not in time; a new text
    // replaces the old one and gets the full duration.
    void InstrumentsPage::showStatus (const juce::String& text)
    {
        statusText = text;
        statusTicks = statusDuration;
        repaint();
    }

    //==============================================================================
    void InstrumentsPage::refresh()
    {
        // 1. The ARP tab follows changes made elsewhere.
        if (currentTab == Tab::arpeggiator)
        {
            const auto now = processor.arpeggiator.getSettings();
            if (! sameArpSettings (now, lastArpSettings))
            {
                // A change made with the page's own controls also arrives here, since pushing does
                // not update lastArpSettings; that costs one extra sync, which ends in the same
                // values.
                lastArpSettings = now;
                syncArpControls();
            }
        }

        // 1b. The Sound knobs follow changes made elsewhere (a host restoring its state), so
        //     that the next knob move does not write the old values back.
        {
            const auto now = processor.layers[(size_t) juce::jlimit (0, 1, selectedLayer)].getSettings();
            if (! sameLayerSettings (now, lastLayerSettings))
            {
                lastLayerSettings = now;
                // A held knob may itself be the cause of the change, and setting it from here
                // would pull it against the mouse, so the sync is skipped while one is down.
                bool dragging = false;
                for (auto* knob : getSoundSliders())
                    dragging = dragging || knob->isMouseButtonDown();
                if (! dragging)
                    syncFromProcessor();
            }
        }

        // 2. The first listed preset is loaded once when layer A has none, exactly as a
        //    click on its row with layer A shown would load it.
        if (! autoLoadDone && processor.getLayerPresetName (Layer::a).isEmpty() && ! filteredPresets.isEmpty())
        {
            // Set before the call, so a load that fails is not repeated on each refresh.
            autoLoadDone = true;
            loadPresetInto (0, 0);
        }

        // 3. Notes of the on-screen keyboard go straight to the enabled layers, in order.
        juce::MidiBuffer notes;
        // Moves the events queued by the on-screen keyboard into the empty buffer. The range of 1
        // << 20 samples only gives them room in order; their positions are not used below.
        keyboardState.processNextMidiBuffer (notes, 0, 1 << 20, true);

        for (const auto metadata : notes)
        {
            const auto message = metadata.getMessage();
            // MIDI treats a note-on with velocity 0 as a release, so it goes to noteOff().
            const bool on = message.isNoteOn() && message.getVelocity() > 0;
            const bool off = message.isNoteOff() || (message.isNoteOn() && message.getVelocity() == 0);

            if (! on && ! off)
                continue;

            for (size_t layer = 0; layer < processor.layers.size(); ++layer)
            {
                if (! processor.layerOn[layer].load())
                    continue;

                if (on)
                    processor.layers[layer].noteOn (message.getNoteNumber(), (float) message.getVelocity() / 127.0f);
                else
                    processor.layers[layer].noteOff (message.getNoteNumber());
            }
        }

        // 3b. A layer cannot play before its first sample has arrived from the background
        //     load, and the arrival lets go of every key. The keys still held on screen then
        //     start sounding.
        for (size_t layer = 0; layer < processor.layers.size(); ++layer)
        {
            auto& sampler = processor.layers[layer];
            const auto name = sampler.getPresetName();
            if (name == soundingPresetNames[layer])
                continue;

            // Only the step from no name to a name replays keys: "" to "Keys" does, while "Keys"
            // to "Strings" just records the new name. The name is stored before the checks so that
            // each arrival is handled once.
            const bool firstSample = soundingPresetNames[layer].isEmpty();
            soundingPresetNames[layer] = name;
            if (! firstSample || name.isEmpty() || ! processor.layerOn[layer].load())
                continue;

            // The mask 0xffff asks for all 16 channels. The keyboard state does not remember how
            // hard a key was struck, so the notes start at full velocity.
            for (int k = ProKeyboard::lowestNote; k <= ProKeyboard::highestNote; ++k)
                if (keyboardState.isNoteOnForChannels (0xffff, k))
                    sampler.noteOn (k, 1.0f);
        }

        // 4. Sounding voices.
        const int voices = processor.layers[Layer::a].getNumActiveVoices() + processor.layers[Layer::b].getNumActiveVoices();
        if (voices != lastVoiceCount)
        {
            lastVoiceCount = voices;
            repaint();
        }

        // 5. Keys held on enabled layers light the keyboard.
        juce::uint64 hash = 0;
        // Each held key is folded in as k + 1 in ascending order, so the same set of keys gives
        // the same value and no keys give 0. Keys 60 and 64 give 61, then 61 * 31 + 65 = 1956.
        // Comparing one number avoids keeping a copy of the held keys.
        for (int k = ProKeyboard::lowestNote; k <= ProKeyboard::highestNote; ++k)
            if (processor.isNoteHeld (k))
                hash = hash * 31u + (juce::uint64) (k + 1);

        if ((juce::int64) hash != lastHeldKeyHash)
        {
            lastHeldKeyHash = (juce::int64) hash;
            keyboard->repaint();
        }

        // 6. The selected layer's preset, and the name the top bar shows once it has loaded.
        const auto key = processor.getLayerPresetName (selectedLayer);
        // Two names are followed because samples arrive from a background load: key is what the
        // processor records for the layer, loadedName what the sampler itself reports, and they
        // can change on different refreshes.
        const auto loadedName = processor.layers[(size_t) juce::jlimit (0, 1, selectedLayer)].getPresetName();
        if (key != shownPresetKey || loadedName != shownPresetName)
        {
            shownPresetKey = key;
            shownPresetName = loadedName;
            presetList->currentKey = key;
            presetList->repaint();
            repaint();
        }

        // 7. The status line expires.
        if (statusTicks > 0 && --statusTicks == 0)
        {
            // Reached once, on the call that brings the counter to 0; after that the first test
            // keeps it from going negative.
            statusText.clear();
            repaint();
        }
    }
}
