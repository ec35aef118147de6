// The Instruments page as a whole: construction on an empty or a filled library, the
// layout's worked geometry, tab switching, and what refresh polls (the automatic first
// load, the on-screen keyboard's notes, held keys, the status line).
#include "InstrumentsTestSupport.h"
#include "ui/instruments/ProKeyboard.h"
#include "ui/instruments/SpectrumAnalyser.h"
#include "support/GlyphRecorder.h"
#include "support/RepaintRecorder.h"

using namespace dvk::test;

namespace
{
    class InstrumentsPageLibraryTest : public InstrumentsPageTest
    {
    protected:
        void SetUp() override
        {
            writeStandardLibrary();
            processor = std::make_unique<DravikAudioProcessor>();
        }
    };
}

TEST_F (InstrumentsPageTest, EmptyLibraryShowsOnlyTheInstallCard)
{
    makePage (1232, 700);
    ASSERT_FALSE (page->hasLibrary());

    EXPECT_TRUE (page->installButton.isVisible());
    EXPECT_EQ (page->installButton.getButtonText(), "Install library");

    // Right column x 316, width 892; the card is 520 wide, centred, 170 high, centred below the bar.
    EXPECT_EQ (page->installButton.getBounds(), juce::Rectangle<int> (534, 406, 170, 34));
    EXPECT_TRUE (page->keyboard->getBounds().isEmpty());
    EXPECT_TRUE (page->analyser->getBounds().isEmpty());
    EXPECT_TRUE (page->attackSlider.getBounds().isEmpty());
    EXPECT_TRUE (page->categoryChips.isEmpty());

    // The tab buttons still switch tabs, but nothing of a tab is laid out.
    page->fxTabButton.triggerClick();
    pumpUntil ([this] { return page->currentTab == 1; }, 2000);
    EXPECT_EQ (page->currentTab, 1);
    EXPECT_TRUE (page->analogButton.isVisible());
    EXPECT_TRUE (page->analogButton.getBounds().isEmpty());

    // A page too small for its regions lays out without negative sizes.
    page->setSize (10, 10);
    page->setSize (0, 0);
    for (auto* child : page->getChildren())
        EXPECT_GE (child->getWidth(), 0);
}

TEST_F (InstrumentsPageLibraryTest, LayoutFollowsTheWorkedGeometry)
{
    makePage (1232, 700);
    ASSERT_TRUE (page->hasLibrary());
    EXPECT_FALSE (page->installButton.isVisible());

    // Left column: inner area x 40, y 32, width 244.
    EXPECT_EQ (page->searchEditor.getBounds(), juce::Rectangle<int> (40, 54, 208, 28));
    EXPECT_EQ (page->favouritesButton.getBounds(), juce::Rectangle<int> (252, 54, 32, 28));

    // Chips Keys, Pads, Bells flow on one row from the inner left edge.
    ASSERT_EQ (page->categoryChips.size(), 3);
    EXPECT_EQ (page->categoryChips[0]->getBounds(), juce::Rectangle<int> (40, 90, 52, 24));
    EXPECT_EQ (page->categoryChips[1]->getBounds(), juce::Rectangle<int> (96, 90, 52, 24));
    EXPECT_EQ (page->categoryChips[2]->getBounds(), juce::Rectangle<int> (152, 90, 55, 24));
    EXPECT_EQ (page->presetViewport.getBounds(), juce::Rectangle<int> (40, 122, 244, 700 - 32 - 122));
    EXPECT_EQ (page->presetList->getWidth(), 234);

    // Top bar: the tab group is the bar's right 358 pixels, 30 high, centred in 58.
    const int groupX = 316 + 892 - 358;
    EXPECT_EQ (page->layerAButton.getBounds(), juce::Rectangle<int> (groupX + 20, 30, 38, 30));
    EXPECT_EQ (page->layerOnButton.getBounds(), juce::Rectangle<int> (groupX + 104, 30, 52, 30));
    EXPECT_EQ (page->arpTabButton.getBounds(), juce::Rectangle<int> (groupX + 292, 30, 66, 30));

    // Sound tab: panel inner area x 332, y 84, 860 x 126; knobs in 7 columns of 108.
    EXPECT_EQ (page->attackSlider.getBounds(), juce::Rectangle<int> (338, 86, 96, 109));
    EXPECT_EQ (page->transposeSlider.getBounds(), juce::Rectangle<int> (332 + 6 * 108 + 6, 86, 96, 109));
    EXPECT_EQ (page->polyButton.getBounds(), juce::Rectangle<int> (1088, 95, 104, 28));
    EXPECT_EQ (page->monoButton.getBounds(), juce::Rectangle<int> (1088, 127, 104, 28));
    EXPECT_EQ (page->legatoButton.getBounds(), juce::Rectangle<int> (1088, 159, 104, 26));

    // Strip 26, spectrum card, 16 gap, keyboard at most 124 at full width.
    const int rest = 700 - 16 - 58 - 146 - 26 - 16;            // below the strip, above the bottom margin
    const int card = juce::jmin (rest, juce::jmax (80, rest - 140));
    EXPECT_EQ (page->analyser->getBounds(), juce::Rectangle<int> (332, 246 + 10 + 18, 860, card - 20 - 18));
    // The keyboard stops 14 px short of the work area's foot, where the status line is drawn.
    const int keyboardTop = 246 + card + 16;
    const int workBottom = 700 - 16;
    EXPECT_EQ (page->keyboard->getBounds(), juce::Rectangle<int> (316, keyboardTop, 892, juce::jmin (124, workBottom - keyboardTop - 14)));
    EXPECT_LE (page->keyboard->getBottom(), workBottom - 18 + 8);    // the status row's top
}

TEST_F (InstrumentsPageLibraryTest, ShowTabShowsExactlyTheTabsControls)
{
    makePage();

    struct Case { juce::TextButton* tab; int index; juce::Component* shown; juce::Component* hidden1; juce::Component* hidden2; };
    const Case cases[] {
        { &page->fxTabButton,    1, &page->delaySyncBox,    &page->attackSlider,   &page->arpDirectionBox },
        { &page->arpTabButton,   2, &page->arpDirectionBox, &page->presetFxButton, &page->legatoButton },
        { &page->soundTabButton, 0, &page->legatoButton,    &page->pingPongButton, &page->swingSlider },
    };

    for (const auto& c : cases)
    {
        c.tab->triggerClick();
        pumpUntil ([&] { return page->currentTab == c.index; }, 2000);
        ASSERT_EQ (page->currentTab, c.index);
        EXPECT_TRUE (c.shown->isVisible());
        EXPECT_FALSE (c.shown->getBounds().isEmpty());
        EXPECT_FALSE (c.hidden1->isVisible());
        EXPECT_FALSE (c.hidden2->isVisible());
        EXPECT_EQ (c.tab->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
        EXPECT_EQ (c.tab->findColour (juce::TextButton::textColourOffId).getARGB(), 0xff04120cu);
    }

    EXPECT_EQ (page->fxTabButton.findColour (juce::TextButton::buttonColourId).getAlpha(), 0);
    EXPECT_EQ (page->fxTabButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8fa29au);
    EXPECT_TRUE (page->layerAButton.getProperties()["flat"]);
    EXPECT_FALSE (page->layerOnButton.getProperties()["flat"]);
}

TEST_F (InstrumentsPageLibraryTest, FirstRefreshLoadsTheFirstRowIntoLayerAOnce)
{
    makePage();
    ASSERT_EQ (page->filteredPresets.size(), 4);
    EXPECT_TRUE (processor->getLayerPresetName (0).isEmpty());
    EXPECT_EQ (page->lastVoiceCount, -1);

    page->refresh();
    const auto firstKey = page->filteredPresets.getReference (0).getFavouriteKey();
    EXPECT_TRUE (page->autoLoadDone);
    EXPECT_EQ (processor->getLayerPresetName (0), firstKey);
    EXPECT_EQ (page->presetList->currentKey, firstKey);
    EXPECT_EQ (page->lastVoiceCount, 0);    // the first refresh always takes the count
    ASSERT_TRUE (waitForLayerLoad (0, processor->presetLibrary.presets.getReference (0).displayName));

    // The user picks another preset; later refreshes never load the first row again.
    page->loadPresetAt (2);
    for (int i = 0; i < 5; ++i)
        page->refresh();
    EXPECT_EQ (processor->getLayerPresetName (0), page->filteredPresets.getReference (2).getFavouriteKey());
}

TEST_F (InstrumentsPageLibraryTest, ARestoredLayerPresetIsKeptAndHighlighted)
{
    const auto key = processor->presetLibrary.presets.getReference (2).getFavouriteKey();
    processor->setLayerPreset (key, 0);

    makePage();
    EXPECT_EQ (page->presetList->currentKey, key);
    page->refresh();
    EXPECT_EQ (processor->getLayerPresetName (0), key);
    EXPECT_FALSE (page->autoLoadDone);
}

TEST_F (InstrumentsPageLibraryTest, KeyboardNotesReachOnlyTheEnabledLayers)
{
    makePage();
    ASSERT_TRUE (processor->layerOn[0].load());
    ASSERT_FALSE (processor->layerOn[1].load());

    // The arpeggiator does not stand between the on-screen keys and the layers.
    auto arp = processor->arpeggiator.getSettings();
    arp.enabled = true;
    processor->arpeggiator.setSettings (arp);

    page->keyboardState.noteOn (1, 60, 0.8f);
    page->keyboardState.noteOn (1, 64, 0.5f);
    page->refresh();
    EXPECT_TRUE (processor->layers[0].isKeyDown (60));
    EXPECT_TRUE (processor->layers[0].isKeyDown (64));
    EXPECT_FALSE (processor->layers[1].isKeyDown (60));

    // Held keys of enabled layers make the hash: h = h * 31 + (k + 1).
    EXPECT_EQ (page->lastHeldKeyHash, (juce::int64) (61 * 31 + 65));

    page->keyboardState.noteOff (1, 60, 0.0f);
    page->refresh();
    EXPECT_FALSE (processor->layers[0].isKeyDown (60));
    EXPECT_EQ (page->lastHeldKeyHash, 65);

    // Both layers on: both get the notes.
    processor->setLayerEnabled (1, true);
    page->keyboardState.noteOn (1, 72, 1.0f);
    page->refresh();
    EXPECT_TRUE (processor->layers[0].isKeyDown (72));
    EXPECT_TRUE (processor->layers[1].isKeyDown (72));
}

TEST_F (InstrumentsPageLibraryTest, KeysOfASwitchedOffLayerDoNotCountAsHeld)
{
    makePage();
    processor->layers[1].noteOn (50, 1.0f);          // layer B is off
    processor->layers[0].noteOn (10, 1.0f);          // below the keyboard's range
    page->refresh();
    EXPECT_EQ (page->lastHeldKeyHash, 0);
    EXPECT_FALSE (page->keyboard->isNoteSounding (50));

    processor->setLayerEnabled (1, true);
    processor->layers[1].noteOn (50, 1.0f);
    page->refresh();
    EXPECT_EQ (page->lastHeldKeyHash, 51);
    EXPECT_TRUE (page->keyboard->isNoteSounding (50));
}

TEST_F (InstrumentsPageTest, StatusLineLastsFor240Refreshes)
{
    makePage();
    TempFolder empty;
    page->installLibraryFromFolder (empty.getFolder());
    ASSERT_TRUE (pumpUntil ([&] { return ! page->isInstalling(); }, 10000));
    EXPECT_EQ (page->statusText, "No category folders found there.");

    for (int i = 0; i < 239; ++i)
        page->refresh();
    EXPECT_EQ (page->statusText, "No category folders found there.");

    page->refresh();
    EXPECT_TRUE (page->statusText.isEmpty());
    EXPECT_EQ (page->statusTicks, 0);
}

TEST_F (InstrumentsPageLibraryTest, PaintsBothViewsAndTheStatusLine)
{
    makePage (1232, 700);
    page->showStatus ("Installed 3 instrument samples");

    for (int tab : { 0, 1, 2 })
    {
        page->showTab (tab);
        const auto image = renderComponent (*page);

        // The status line sits right-aligned in (24, H - 26, W - 48, 18), in the accent.
        EXPECT_TRUE (anyPixelNear (image, { 900, 674, 308, 18 }, juce::Colour (0xff12b981), 40)) << tab;
    }
}

TEST_F (InstrumentsPageLibraryTest, PresetNameIsDimWhileTheLayerIsOff)
{
    makePage (1232, 700);
    page->refresh();
    ASSERT_TRUE (waitForLayerLoad (0, processor->presetLibrary.presets.getReference (0).displayName));

    // The line is rightW - 300 wide; its left part stays clear of the tab group.
    const juce::Rectangle<int> nameLine (316, 34, 300, 22);
    auto brightest = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Colour best;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = image.getPixelAt (x, y);
        return best;
    };

    EXPECT_LE (colourDistance (brightest (renderComponent (*page), nameLine), juce::Colour (0xffe6efea)), 24);

    page->layerOnButton.triggerClick();
    pumpUntil ([this] { return ! processor->layerOn[0].load(); }, 2000);
    EXPECT_FALSE (processor->layerOn[0].load());
    EXPECT_EQ (page->layerOnButton.getButtonText(), "OFF");
    EXPECT_LE (colourDistance (brightest (renderComponent (*page), nameLine), juce::Colour (0xff5c6d66)), 24);
}

TEST_F (InstrumentsPageTest, ControlsCarryTheirTextsAndTooltips)
{
    makePage();

    struct Case { juce::SettableTooltipClient* control; const char* tooltip; };
    const Case cases[] {
        { &page->layerAButton,    "Layer A - the preset you pick loads here" },
        { &page->layerBButton,    "Layer B - a second preset that plays the same keys" },
        { &page->layerOnButton,   "Switch this layer on or off" },
        { &page->soundTabButton,  "The selected layer's envelope and voicing" },
        { &page->fxTabButton,     "The effect chain both layers run through" },
        { &page->arpTabButton,    "Turn held notes - or a named chord - into a pattern" },
        { &page->favouritesButton, "Show only favourites" },
        { &page->installButton,   "Copy a folder of instrument categories into ZOLVA's library" },
        { &page->presetFxButton,  "Load each preset with the reverb and delay it was designed with. Turn off to keep your own chain while you audition sounds." },
        { &page->transposeSlider, "Transpose this layer in semitones - drop a pad an octave under a piano" },
        { &page->glideSlider,     "Glide - portamento time between notes (Mono)" },
        { &page->monoButton,      "Monophonic - one note at a time, with a held-note stack" },
        { &page->legatoButton,    "Legato - in Mono, overlapping notes glide instead of retriggering" },
        { &page->analogButton,    "Analog colouring - tape wobble, drive, age and noise" },
        { &page->delaySyncBox,    "Delay division, synced to the host tempo" },
        { &page->reverbButton,    "Convolution reverb - generated rooms, no samples" },
        { &page->preDelaySlider,  "Pre-delay - the gap before the room answers" },
        { &page->arpRateBox,      "One step, as a division of the bar. Follows the host tempo." },
        { &page->chordButton,     "Arpeggiate a named chord - press any one key to trigger it" },
        { &page->followKeyButton, "Transpose the chord so the key you press becomes its root" },
        { &page->swingSlider,     "Pushes every second step later" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.control->getTooltip(), c.tooltip);

    EXPECT_EQ (page->favouritesButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")));
    EXPECT_EQ (page->searchEditor.getTextToShowWhenEmpty(), "Search presets");
    EXPECT_EQ (page->pingPongButton.getButtonText(), "Ping-Pong");
    EXPECT_EQ (page->heldNotesButton.getButtonText(), "Held Notes");
    EXPECT_EQ (page->arpDirectionBox.getItemText (2), "Up / Down");
    EXPECT_EQ (page->reverbRoomBox.getItemText (4), "Cathedral");
}

TEST_F (InstrumentsPageTest, ChipsWrapAtTheRightEdgeOfTheColumn)
{
    for (const auto* category : { "Keys", "EP", "Pads", "Plucks", "Bells" })
        writePreset (category, juce::String (category) + " One.wav");
    makePage (1232, 700);

    // Keys, EP and Pads are 52 wide, Plucks 62; Bells (55) would pass x 284 and wraps.
    ASSERT_EQ (page->categoryChips.size(), 5);
    EXPECT_EQ (page->categoryChips[3]->getBounds(), juce::Rectangle<int> (208, 90, 62, 24));
    EXPECT_EQ (page->categoryChips[4]->getBounds(), juce::Rectangle<int> (40, 120, 55, 24));
    EXPECT_EQ (page->presetViewport.getY(), 90 + 30 + 32);
}

TEST_F (InstrumentsPageTest, ThePresetLoadedAfterInstallingALibrarySoundsInLayerA)
{
    // A library folder outside the program, as the user picks it in the dialog.
    TempFolder picked;
    writeSinePreset (picked.getChildFile ("Keys").getChildFile ("Grand Piano.wav"));
    writeSinePreset (picked.getChildFile ("Pads").getChildFile ("Warm Air.wav"), 220.0);

    processor = std::make_unique<DravikAudioProcessor>();
    processor->prepareToPlay (48000.0, 512);
    makePage();
    page->selectLayer (1);                   // layer B is shown
    page->refresh();
    ASSERT_FALSE (page->hasLibrary());

    page->installLibraryFromFolder (picked.getFolder());
    EXPECT_TRUE (page->isInstalling());
    ASSERT_TRUE (pumpUntil ([&] { return ! page->isInstalling(); }, 10000));
    ASSERT_TRUE (page->hasLibrary());

    // The key goes down at once, before the background load has brought the sample.
    page->refresh();
    page->keyboardState.noteOn (1, 60, 1.0f);
    page->refresh();

    const auto firstKey = page->filteredPresets.getReference (0).getFavouriteKey();
    EXPECT_EQ (processor->getLayerPresetName (0), firstKey);
    EXPECT_TRUE (processor->getLayerPresetName (1).isEmpty());
    EXPECT_TRUE (processor->layerOn[0].load());
    EXPECT_NE (page->presetList->currentKey, firstKey);     // layer B's list shows B's preset

    ASSERT_TRUE (waitForLayerLoad (0, page->filteredPresets.getReference (0).displayName));
    page->refresh();

    // The held key sounds: the layer renders a voice and the output is not silent.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        block.clear();
        processor->processBlock (block, midi);
        peak = juce::jmax (peak, block.getMagnitude (0, 0, 512));
    }
    EXPECT_GT (processor->layers[0].getNumActiveVoices(), 0);
    EXPECT_GT (peak, 0.001f);
}


TEST_F (InstrumentsPageLibraryTest, TheTopBarShowsThePresetsNameOnceItsBackgroundLoadEnds)
{
    makePage (1232, 700);
    page->setVisible (true);
    auto& recorder = dvk::test::RepaintRecorder::attach (*page);
    page->refresh();                          // the first row starts loading into layer A
    const auto name = page->filteredPresets.getReference (0).displayName;
    auto drawText = [this]
    {
        return dvk::test::recordText (page->getWidth(), page->getHeight(), [this] (juce::Graphics& g) { page->paint (g); });
    };

    // A load quick enough to end within that first refresh already brought the name there;
    // otherwise only the name is new once it ends, and the bar under "Layer A" is painted
    // again with it.
    const bool shownAtOnce = page->shownPresetName == name;
    recorder.takeDirty();
    ASSERT_TRUE (waitForLayerLoad (0, name));
    page->refresh();
    const auto dirty = recorder.takeDirty();
    if (! shownAtOnce)
    {
        EXPECT_TRUE (dirty.containsRectangle ({ 332, 34, 300, 22 })) << dirty.getBounds().toString();
    }

    const auto drawn = drawText();
    EXPECT_TRUE (dvk::test::drewWhole (drawn, name));
    EXPECT_FALSE (drawn.contains ("Nopresetloaded"));
}

TEST_F (InstrumentsPageLibraryTest, SoundKnobsFollowSettingsChangedElsewhere)
{
    // A host restoring its state changes the layer behind the page: the knobs follow, so
    // that the next knob move does not write the old values back.
    makePage();
    page->refresh();

    auto s = processor->layers[0].getSettings();
    s.attack = 0.5f;
    s.release = 1.25f;
    s.transpose = 7;
    processor->layers[0].setSettings (s);
    page->refresh();
    EXPECT_FLOAT_EQ ((float) page->attackSlider.getValue(), 0.5f);
    EXPECT_FLOAT_EQ ((float) page->releaseSlider.getValue(), 1.25f);
    EXPECT_EQ (juce::roundToInt (page->transposeSlider.getValue()), 7);

    page->levelSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->layers[0].getSettings().attack, 0.5f);
    EXPECT_FLOAT_EQ (processor->layers[0].getSettings().level, 0.5f);
}
