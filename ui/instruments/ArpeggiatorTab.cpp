// The ARP tab of the Instruments page: the arpeggiator's settings.
#include "ui/instruments/InstrumentsPage.h"
#include "processor/DravikAudioProcessor.h"
#include "model/theory/Chords.h"
#include "model/theory/Notes.h"

namespace dvk
{
    namespace
    {
        // numQualities must equal the length of getChordQualityNames(), since it bounds both the
        // clamp in pushArpSettings() and the search in syncArpControls(). A seventeenth name added
        // without raising it would appear in the box but be stored as the sixteenth.
        constexpr int numRoots = 12, numQualities = 16;

        // Turns a list index into the text that follows the root in a chord symbol. A major triad
        // has no suffix: with root C, index 3 gives "C" and index 0 gives "Cm7".
        juce::String qualitySuffix (int index)
        {
            const auto name = InstrumentsPage::getChordQualityNames()[index];
            return name == "major" ? juce::String() : name;
        }
    }

    const juce::StringArray& InstrumentsPage::getChordQualityNames()
    {
        static const juce::StringArray names { "m7", "maj7", "m", "major", "7", "m9", "maj9", "9",
                                               "sus4", "sus2", "6", "m6", "11", "13", "dim7", "m7b5" };
        return names;
    }

    // Lets refresh() tell whether the arpeggiator changed since it last looked. Gate and swing are
    // floats, so they match within 0.0001, well under the 0.01 step of their knobs; the other
    // fields must be equal. A field that is not compared here can change without the tab following
    // it.
    bool InstrumentsPage::sameArpSettings (const ArpSettings& a, const ArpSettings& b)
    {
        return a.enabled == b.enabled && a.mode == b.mode && a.rate == b.rate && a.octaves == b.octaves
            && a.repeats == b.repeats && std::abs (a.gate - b.gate) < 1.0e-4f && std::abs (a.swing - b.swing) < 1.0e-4f
            && a.latch == b.latch && a.velocity == b.velocity && a.chordMode == b.chordMode
            && a.chordSymbol == b.chordSymbol && a.followKey == b.followKey;
    }

    void InstrumentsPage::setUpArpTab()
    {
        // Pairs a button with the edit its click makes to a copy of the settings. The first three
        // rows flip a flag; the last two set chordMode to a fixed value, so they act as a pair and
        // clicking the lit one changes nothing.
        struct Toggle { juce::TextButton& button; const char* tooltip; std::function<void (ArpSettings&)> change; };

        const Toggle toggles[] {
            { arpOnButton,     "Turn the arpeggiator on",                                    [] (ArpSettings& s) { s.enabled = ! s.enabled; } },
            { latchButton,     "Keep the pattern running after you let go of the keys",      [] (ArpSettings& s) { s.latch = ! s.latch; } },
            { followKeyButton, "Transpose the chord so the key you press becomes its root",  [] (ArpSettings& s) { s.followKey = ! s.followKey; } },
            { heldNotesButton, "Arpeggiate the notes you are holding",                       [] (ArpSettings& s) { s.chordMode = false; } },
            { chordButton,     "Arpeggiate a named chord - press any one key to trigger it", [] (ArpSettings& s) { s.chordMode = true; } },
        };

        for (const auto& toggle : toggles)
        {
            toggle.button.getProperties().set ("flat", true);
            setToggleLook (toggle.button, false);
            toggle.button.setTooltip (toggle.tooltip);
            // Copied, because the toggles array is gone once this method returns and the click
            // handler outlives it.
            auto change = toggle.change;
            toggle.button.onClick = [this, change]
            {
                auto s = processor.arpeggiator.getSettings();
                change (s);
                processor.arpeggiator.setSettings (s);
                syncArpControls();
            };
            addAndMakeVisible (toggle.button);
        }

        juce::StringArray roots;
        for (int pc = 0; pc < numRoots; ++pc)
            roots.add (theory::getPitchClassName (pc, false));

        // Items get ids from 1, as a ComboBox uses 0 for no selection, so an id is the stored
        // index plus 1: startId 5 selects rate index 4.
        struct Box { juce::ComboBox& box; juce::StringArray items; int startId; const char* tooltip; };

        const Box boxes[] {
            { arpDirectionBox, instruments::arpDirectionNames(), 1, "The order the notes are played in" },
            { arpRateBox,      instruments::arpRateNames(),      5, "One step, as a division of the bar. Follows the host tempo." },
            { chordRootBox,    roots,                            2, "The chord's root" },
            { chordQualityBox, getChordQualityNames(),           1, "The chord's quality" },
        };

        for (const auto& b : boxes)
        {
            b.box.addItemList (b.items, 1);
            // Starting values are set silently, so they do not overwrite the arpeggiator's
            // settings; the constructor calls syncArpControls() next.
            b.box.setSelectedId (b.startId, juce::dontSendNotification);
            b.box.setTooltip (b.tooltip);
            b.box.onChange = [this] { pushArpSettings(); };
            addAndMakeVisible (b.box);
        }

        struct Knob { juce::Slider& slider; double minimum, maximum, interval, start; const char* tooltip; };

        const Knob knobs[] {
            { octavesSlider, 1.0,  4.0,  1.0,  1.0, "How many octaves the figure climbs" },
            { repeatsSlider, 1.0,  4.0,  1.0,  1.0, "How many times each step repeats before moving on" },
            { gateSlider,    0.05, 1.0,  0.01, 0.6, "How much of each step the note sounds for" },
            { swingSlider,   0.0,  0.75, 0.01, 0.0, "Pushes every second step later" },
        };

        for (const auto& knob : knobs)
        {
            setUpRotary (knob.slider, knob.minimum, knob.maximum, knob.interval, knob.tooltip);
            knob.slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff12b981));
            knob.slider.setValue (knob.start, juce::dontSendNotification);
            knob.slider.onValueChange = [this] { pushArpSettings(); };
            addAndMakeVisible (knob.slider);
        }
    }

    // Writes the boxes and knobs into the arpeggiator. It starts from the current settings because
    // enabled, latch, followKey and chordMode belong to the buttons and must survive. The closing
    // sync does not notify, so it cannot call back into this method.
    void InstrumentsPage::pushArpSettings()
    {
        auto s = processor.arpeggiator.getSettings();

        // A box without a selection has id 0, which gives -1, and the clamp turns that into 0.
        s.mode = juce::jlimit (0, 5, arpDirectionBox.getSelectedId() - 1);
        s.rate = juce::jlimit (0, 6, arpRateBox.getSelectedId() - 1);
        s.octaves = (int) octavesSlider.getValue();
        s.repeats = (int) repeatsSlider.getValue();
        s.gate = (float) gateSlider.getValue();
        s.swing = (float) swingSlider.getValue();

        const int root = juce::jlimit (0, numRoots - 1, chordRootBox.getSelectedId() - 1);
        const int quality = juce::jlimit (0, numQualities - 1, chordQualityBox.getSelectedId() - 1);
        // Root id 10 and quality id 1 become pitch class 9 and index 0, hence "Am7".
        s.chordSymbol = theory::getPitchClassName (root, false) + qualitySuffix (quality);

        processor.arpeggiator.setSettings (s);
        syncArpControls();
    }

    void InstrumentsPage::syncArpControls()
    {
        const auto s = processor.arpeggiator.getSettings();

        arpDirectionBox.setSelectedId (s.mode + 1, juce::dontSendNotification);
        arpRateBox.setSelectedId (s.rate + 1, juce::dontSendNotification);
        octavesSlider.setValue (s.octaves, juce::dontSendNotification);
        repeatsSlider.setValue (s.repeats, juce::dontSendNotification);
        gateSlider.setValue (s.gate, juce::dontSendNotification);
        swingSlider.setValue (s.swing, juce::dontSendNotification);

        // The symbol is split back into root and suffix for the two boxes; one that does not parse
        // leaves both as they were. "A" has an empty suffix, which matches "major" at index 3, so
        // the quality box gets id 4.
        const auto chord = theory::parseChord (s.chordSymbol);
        if (chord.valid)
        {
            chordRootBox.setSelectedId (chord.root + 1, juce::dontSendNotification);

            for (int q = 0; q < numQualities; ++q)
                if (qualitySuffix (q) == chord.suffix)
                {
                    chordQualityBox.setSelectedId (q + 1, juce::dontSendNotification);
                    break;
                }
        }

        setToggleLook (arpOnButton, s.enabled);
        setToggleLook (latchButton, s.latch);
        setToggleLook (followKeyButton, s.followKey);
        setToggleLook (heldNotesButton, ! s.chordMode);
        setToggleLook (chordButton, s.chordMode);

        chordRootBox.setEnabled (s.chordMode);
        chordQualityBox.setEnabled (s.chordMode);
        followKeyButton.setEnabled (s.chordMode);

        repaint();
    }

    // Builds the text from the arpeggiator's settings and not from the controls, so it does not
    // depend on a sync. A repeat count of 1 and an unlatched pattern are left out; 3 repeats add
    // ", x3".
    juce::String InstrumentsPage::getArpSummary() const
    {
        const auto s = processor.arpeggiator.getSettings();

        auto text = (s.chordMode ? s.chordSymbol : juce::String ("Held notes"))
                  + "  -  " + instruments::arpDirectionNames()[s.mode]
                  + ", " + instruments::arpRateNames()[s.rate]
                  + ", " + juce::String (s.octaves) + (s.octaves == 1 ? " octave" : " octaves");

        if (s.repeats > 1)
            text << ", x" << juce::String (s.repeats);
        if (s.latch)
            text << ", latched";

        return text;
    }
}
