/*
 * Connects the sound, space and link controls to the processor, and builds one button for each
 * note of the focused chord. Choices travel from the menus into the processor's settings, while
 * the sync methods carry the processor's state back to the controls without sending notifications.
 * The sound menu mixes two kinds of entry, told apart by their id range. The note buttons depend
 * on the current schedule and focused chord, so they have to be rebuilt when either changes.
 */
#include "ui/chorddna/ChordDnaPage.h"

#include "processor/DravikAudioProcessor.h"
#include "model/theory/Notes.h"

namespace dvk
{
namespace
{
    /** The sound menu's items: the preview synth's tones from the first id on, the presets
        from the other. */
    constexpr int firstToneItemId = 1, firstPresetItemId = 1000;

    // Falls back to the plain name when there is no display name. The result can still be empty,
    // and rebuildSoundList then adds no item.
    juce::String getPresetText (const InstrumentLibrary::Preset& preset)
    {
        return preset.displayName.isNotEmpty() ? preset.displayName : preset.name;
    }
}

void ChordDnaPage::rebuildSoundList()
{
    // Read before the clear, which would lose the selection.
    const int remembered = soundBox.getSelectedId();
    soundBox.clear (juce::dontSendNotification);

    soundBox.addSectionHeading ("Synth");
    soundBox.addItemList ({ "Grand Piano", "Electric Piano", "Warm Keys", "Soft Pad" }, firstToneItemId);

    const auto& presets = processor.presetLibrary.presets;
    juce::String previousCategory;

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto& preset = presets[i];

        // A heading is written wherever the category differs from the previous preset's, so each
        // category gets a single heading only if its presets are adjacent in the library.
        if (i == 0 || preset.category != previousCategory)
            if (preset.category.isNotEmpty())
                soundBox.addSectionHeading (preset.category);

        previousCategory = preset.category;

        const auto text = getPresetText (preset);
        // The id comes from the library index, not the menu position, so skipped presets shift
        // nothing: index 5 is always 1005, and soundChosen subtracts 1000 to get it back.
        if (text.isNotEmpty())
            soundBox.addItem (text, firstPresetItemId + i);
    }

    if (remembered >= 1 && soundBox.indexOfItemId (remembered) >= 0)
        soundBox.setSelectedId (remembered, juce::dontSendNotification);
    else
        syncSoundChoice();
}

// Makes the menu show what the processor uses: the preset whose "category/name" equals the stored
// key, or the synth tone when the chord voice is off or no preset matches.
void ChordDnaPage::syncSoundChoice()
{
    if (processor.chordVoiceEnabled.load())
    {
        const auto key = processor.getChordVoicePreset();
        const auto& presets = processor.presetLibrary.presets;

        for (int i = 0; i < (int) presets.size(); ++i)
        {
            if (presets[i].category + "/" + presets[i].name == key)
            {
                soundBox.setSelectedId (firstPresetItemId + i, juce::dontSendNotification);
                return;
            }
        }
    }

    // The clamp keeps the id among the four synth items, whatever number is stored.
    soundBox.setSelectedId (juce::jlimit (0, 3, processor.previewSynth.tone.load()) + firstToneItemId, juce::dontSendNotification);
}

void ChordDnaPage::syncLinkButton()
{
    linkButton.setColour (juce::TextButton::textColourOffId,
                          juce::Colour (processor.chordVoiceFollowsLayer.load() ? 0xff0eac79 : 0xff98a39f));
    linkButton.repaint();
}

void ChordDnaPage::soundChosen()
{
    const int id = soundBox.getSelectedId();
    const auto& presets = processor.presetLibrary.presets;

    if (id < firstPresetItemId)
    {
        // The empty preset key goes with choosing a synth tone. With nothing selected the id is 0,
        // and the jmax below turns the resulting -1 into tone 0.
        processor.setChordVoicePreset ({});
        processor.previewSynth.tone.store (juce::jmax (id - firstToneItemId, 0));
        return;
    }

    const int index = id - firstPresetItemId;
    if (index < (int) presets.size())
    {
        const auto preset = presets[index];
        processor.setChordVoicePreset (preset.getFavouriteKey());
        showStatus ("Loading " + getPresetText (preset) + "...");
    }
}

void ChordDnaPage::spaceChosen()
{
    const int id = spaceBox.getSelectedId();
    const int level = juce::jlimit (0, 3, id - 1);

    if (level != processor.spaceFx.level.load())
    {
        // The level is stored before the flag is raised, so code that sees the flag finds the new
        // level already there.
        processor.spaceFx.level.store (level);
        processor.spaceFx.paramsChanged.store (true);
    }

    using Level = dna::SpaceFx::Level;
    // The message depends on the chosen item alone, so picking the current level again still shows
    // it.
    switch (id - 1)
    {
        case Level::room: showStatus ("A small room with a short, dark echo."); break;
        case Level::plate: showStatus ("A bright plate with an eighth-note echo."); break;
        case Level::hall: showStatus ("A long hall with a quarter-note echo."); break;
        default:
            if (id - 1 <= Level::dry)
                showStatus ("No room. The raw instrument.");
            else
                showStatus ({});
            break;
    }
}

void ChordDnaPage::toggleLink()
{
    processor.setChordVoiceFollowsLayer (! processor.chordVoiceFollowsLayer.load());
    // Both controls are read back from the processor after the switch instead of being assumed.
    syncSoundChoice();
    syncLinkButton();
}

void ChordDnaPage::rebuildNoteButtons()
{
    // The old buttons go first, since their handlers hold note positions from the chord shown
    // before.
    noteButtons.clear();

    const int focused = getFocusedChordIndex();
    const auto current = processor.chordSchedule;

    if (current != nullptr && focused >= 0 && focused < (int) current->chords.size())
    {
        theory::Key studyKey;
        // Stays false when the key cannot be parsed, so studyKey is read only after a successful
        // parse.
        const bool flats = theory::parseKey (processor.currentStudy.key, studyKey) && studyKey.minor;
        const auto& notes = current->chords[(size_t) focused].notes;

        for (int i = 0; i < notes.size(); ++i)
        {
            const int note = notes[i];
            // Note 60 gives pitch class 0 and 60 / 12 - 1 = 4, so the button reads "C4".
            auto* button = noteButtons.add (new juce::TextButton (theory::getPitchClassName (note % 12, flats)
                                                                  + juce::String (note / 12 - 1)));
            button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
            button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff0f3f1));
            button->getProperties().set ("boxy", true);
            button->setTooltip ("Hear this note on its own");
            // The note's position is fixed when the button is made, but the focused chord is
            // looked up at the moment of the click.
            button->onClick = [this, i] { processor.auditionChordNote (i, getFocusedChordIndex()); };
            addAndMakeVisible (button);
        }
    }

    // Runs even when no buttons were made, so the layout also adapts to an empty row.
    resized();
}
} // namespace dvk
