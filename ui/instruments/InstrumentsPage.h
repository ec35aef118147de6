#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/instrument/Arpeggiator.h"
#include "engine/instrument/InstrumentLibrary.h"
#include "engine/instrument/SamplerLayer.h"

#include <array>
#include <functional>
#include <memory>

class DravikAudioProcessor;

namespace dvk
{
    class ProKeyboard;
    class SpectrumAnalyser;

    /** The Instruments page: the preset browser on the left; on the right the layer
        selector (A, B, ON), the Sound, FX and ARP tabs, a summary strip, the spectrum view
        and the on-screen keyboard. An empty instrument library shows an install card in
        place of the panel, strip, spectrum and keyboard.

        The page owns no sound: every control writes into the processor or its engine
        members, and the editor's timer calls refresh, which polls for what changed.
        Message thread only. */
    class InstrumentsPage : public juce::Component,
                            public juce::Slider::Listener
    {
    public:
        /** The scrolling preset rows of the browser (34 pixels each, a favourite star at
            the right of every row). */
        class PresetList : public juce::Component
        {
        public:
            static constexpr int rowHeight = 34;

            PresetList() = default;
            ~PresetList() override = default;

            void mouseMove (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseDown (const juce::MouseEvent&) override;
            void paint (juce::Graphics&) override;

            int getNumRows() const noexcept;

            /** The favourite star of a row: where it is drawn is where a click toggles it. */
            juce::Rectangle<int> getStarBox (int row) const noexcept
            {
                return { getWidth() - 42, row * rowHeight, 28, rowHeight };
            }

            std::function<void (int)> onRowClicked;
            std::function<void (int)> onFavouriteClicked;
            const juce::Array<InstrumentLibrary::Preset>* presets = nullptr;
            juce::String currentKey;
            int hoverRow = -1;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetList)
        };

        explicit InstrumentsPage (DravikAudioProcessor& processor);
        ~InstrumentsPage() override;

        /** Called by the editor on a switch to this page and on each tick while it shows. */
        void refresh();

        void resized() override;
        void paint (juce::Graphics&) override;

        /** The tabs of the panel. */
        struct Tab
        {
            static constexpr int sound = 0, effects = 1, arpeggiator = 2;
        };

        /** The two sampler layers, A and B. */
        struct Layer
        {
            static constexpr int a = 0, b = 1;
        };

        /** Shows one of the tabs (Tab). */
        void showTab (int tab);

        /** Copies the selected layer's and the effect chain's settings into the controls,
            without notification, and relights the toggles. */
        void syncFromProcessor();

        /** The shared on/off look of every toggle of the page. */
        static void setToggleLook (juce::TextButton& button, bool on);

        void sliderValueChanged (juce::Slider*) override;

        // Preset browser
        void rebuildPresetList();
        void loadPresetAt (int row);

        /** What a click on a preset row does, into the given layer: the preset loads, the
            layer is switched on, and the row is highlighted when that layer is shown. */
        void loadPresetInto (int row, int layer);
        void toggleFavouriteAt (int row);
        void selectCategory (const juce::String& category);
        void rebuildCategoryChips();
        void chooseLibraryFolder();
        void installLibraryFrom (const juce::FileChooser& chooser);

        /** Installs a chosen folder and reports the result in the status line; a path that
            is not an existing folder changes nothing. */
        /** Copies the category folders of a folder into the library on the pool, showing
            "Installing…" meanwhile; the list follows when the copy is done. */
        void installLibraryFromFolder (const juce::File& folder);
        void finishInstall (int installed);
        bool isInstalling() const noexcept { return installing; }

        /** Shows a message in the status line for 240 refresh calls. */
        void showStatus (const juce::String& text);

        /** True when the library folder exists and holds at least one preset. */
        bool hasLibrary() const;

        // Layers and Sound tab
        void selectLayer (int layer);
        void syncLayerButtons();
        void syncVoiceModeButtons();
        void pushLayerSettings();
        void toggleSelectedLayer();
        void setVoiceMode (bool mono);
        void toggleLegato();

        // Effects tab
        void pushFxSettings();

        /** The FX sliders and boxes from the chain's settings, without notification. */
        void syncFxControls();
        void syncFxButtons();

        // Arpeggiator tab
        void pushArpSettings();
        void syncArpControls();

        /** The spectrum view's sample source: the newest output samples of the processor. */
        int pullAnalyserSamples (float* destination, int count) const;

        /** The summary strip's texts for the current tab. */
        juce::String getEnvelopeSummary() const;
        juce::String getEffectSummary() const;
        juce::String getArpSummary() const;

        /** The delay divisions and room types the FX tab offers, by index. */
        static const juce::StringArray& getDelayDivisionNames();
        static const juce::StringArray& getRoomNames();

        /** The chord qualities the ARP tab offers ("major" stands for the bare root). */
        static const juce::StringArray& getChordQualityNames();

        /** Two arpeggiator records equal for the page (gate and swing within a tolerance). */
        static bool sameArpSettings (const ArpSettings& a, const ArpSettings& b);
        static bool sameLayerSettings (const SamplerLayer::Settings& a, const SamplerLayer::Settings& b);

        //==============================================================================
        juce::TextButton presetFxButton { "Preset FX" };
        juce::TextButton arpTabButton { "ARP" };
        juce::TextButton arpOnButton { "On" }, latchButton { "Latch" }, followKeyButton { "Follow Key" },
                         heldNotesButton { "Held Notes" }, chordButton { "Chord" };
        juce::ComboBox arpDirectionBox, arpRateBox, chordRootBox, chordQualityBox;
        juce::Slider octavesSlider, repeatsSlider, gateSlider, swingSlider;
        ArpSettings lastArpSettings;
        SamplerLayer::Settings lastLayerSettings;

        DravikAudioProcessor& processor;

        juce::TextButton favouritesButton { juce::CharPointer_UTF8 ("\xe2\x98\x85") };
        juce::TextEditor searchEditor;
        juce::OwnedArray<juce::TextButton> categoryChips;
        std::unique_ptr<PresetList> presetList;
        juce::Viewport presetViewport;
        juce::String categoryFilter;
        bool favouritesOnly = false;

        juce::TextButton layerAButton { "A" }, layerBButton { "B" };
        juce::TextButton layerOnButton { "ON" };
        juce::TextButton soundTabButton { "Sound" }, fxTabButton { "FX" };
        int selectedLayer = Layer::a;
        int currentTab = Tab::sound;

        juce::Slider attackSlider, decaySlider, sustainSlider, releaseSlider, glideSlider, levelSlider,
                     transposeSlider;
        juce::TextButton polyButton { "Poly" }, monoButton { "Mono" }, legatoButton { "Legato" };

        juce::TextButton analogButton { "Analog" }, delayButton { "Delay" }, reverbButton { "Reverb" };
        juce::Slider analogAmountSlider, wobbleSlider, driveSlider, noiseSlider, ageSlider,
                     feedbackSlider, delayMixSlider, delayToneSlider,
                     roomSizeSlider, reverbMixSlider, preDelaySlider;
        juce::ComboBox reverbRoomBox, delaySyncBox;
        juce::TextButton pingPongButton { "Ping-Pong" };

        juce::MidiKeyboardState keyboardState;
        std::unique_ptr<ProKeyboard> keyboard;
        std::unique_ptr<SpectrumAnalyser> analyser;

        juce::TextButton installButton { "Install library" };
        std::unique_ptr<juce::FileChooser> fileChooser;
        juce::Array<InstrumentLibrary::Preset> filteredPresets;

        juce::String statusText;
        int statusTicks = 0;
        int lastVoiceCount = -1;
        juce::int64 lastHeldKeyHash = 0;
        bool autoLoadDone = false;
        bool installing = false;
        juce::String shownPresetKey, shownPresetName;
        std::array<juce::String, 2> soundingPresetNames;   // what each layer had loaded at the last refresh

        static constexpr int statusDuration = 240;

    private:
        void setUpBrowser();
        void setUpFrameButtons();
        void setUpSoundTab();
        void setUpFxTab();
        void setUpArpTab();
        void setUpRotary (juce::Slider& slider, double minimum, double maximum, double interval,
                          const juce::String& tooltip);

        juce::Array<juce::Slider*> getSoundSliders();
        juce::Array<juce::Slider*> getFxSliders();
        juce::Array<juce::Component*> getSoundControls();
        juce::Array<juce::Component*> getFxControls();
        juce::Array<juce::Component*> getArpControls();

        void layoutSoundTab (juce::Rectangle<int> inner);
        void layoutFxTab (juce::Rectangle<int> inner);
        void layoutArpTab (juce::Rectangle<int> inner);
        void paintTopBar (juce::Graphics&);
        void paintInstallCard (juce::Graphics&);
        void paintSoundCaptions (juce::Graphics&);
        void paintFxCaptions (juce::Graphics&);
        void paintArpCaptions (juce::Graphics&);
        void paintSummaryStrip (juce::Graphics&);
        void paintStatusLine (juce::Graphics&);

        // Rectangles of the last layout, for painting.
        juce::Rectangle<int> leftColumn, leftInner, rightColumn, topBar, panelArea, stripArea,
                             spectrumCard, installCard;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentsPage)
    };
}
