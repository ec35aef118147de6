#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/spec/DravikSpec.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/build/BuildPage.h"
#include "ui/build/MultiPicker.h"
#include "ui/build/PromptEditor.h"
#include "ui/build/BuildWidgets.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class DravikAudioProcessor;

namespace dvk
{
/** The request form of the Build page: one tall column of cards inside the page's viewport,
    with a control for every ingredient of the blueprint. Every edit goes straight into the
    processor's DravikSpec; the form reads the specification only when it is built, so the
    page replaces the whole form whenever the specification was replaced from outside.

    Two modes, chosen by the tabs at the top: "Human Guided" (ingredients) and "Prompt" (one
    free description). Lyrics and the lead vocal are offered in both. Audio files and folders
    dropped on the form become the user's own drum samples. Message thread only. */
struct BuildPage::Content : public juce::Component,
                            public juce::FileDragAndDropTarget
{
    explicit Content (DravikAudioProcessor& processor);
    ~Content() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Places every child for the current mode and width, records the cards, headings and
        texts that paint draws, and sets the form's height. */
    void layoutSections();

    // Files dropped on the form become drum samples.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // Random choices (each ends by notifying the page).
    void randomizeDrums();
    void randomizeInstruments();
    void randomizeChoice();          // one genre
    void randomizeMoods();
    void randomizeMelody();
    void randomizeHarmony();
    /** Tempo, key and scale, then the six groups above in dice order. */
    void randomizeAll();

    /** n distinct indices below max (n, 1), sorted; k of them (at least 1, at most n). */
    static std::vector<int> randomSubset (int n, int k);

    //==============================================================================
    // Bringing controls into line with the specification or the shared lists.
    void refreshScaleChips();
    void refreshGroovePills();
    void rebuildGroovePills();
    void refreshDrumOptions();

    /** A drum part's choices: its built-in sounds (how many is written to builtInCount),
        then the user's own samples for it. */
    static juce::StringArray makeDrumOptions (int category, int& builtInCount);
    void refreshArrangement();
    void refreshModeTabs();
    void setGuidedControlsVisible (bool guided);
    void refreshVoiceChips();
    void refreshPromptCounter();
    void refreshLyricsCounter();

    //==============================================================================
    // Commands behind the controls.
    void setComposeMode (int mode);
    void setVoice (int chipIndex);
    void selectScale (int index);
    void toggleFamily (int family);
    void toggleGenre (int index);
    void appendSection (int sectionIndex);
    void clearArrangement();
    void autoArrangement();
    void removeArrangementEntry (int index);
    void useExamplePrompt (int exampleIndex);

    void auditionDrum (int category);
    void showSamplesMenu();
    void chooseDrumFolder (int menuResult);
    void onDrumFolderChosen (const juce::FileChooser& chooser);
    /** Imports a folder of drum samples and shows the result; nothing for a non-folder. */
    void importDrumFolder (const juce::File& folder);
    /** Forgets every drum sample of the user. */
    void removeAllDrumSamples();
    /** The text of the message shown after a folder import of n samples. */
    /** The message after a folder import: n samples added of found audio files there. */
    static juce::String describeFolderImport (int n, int found);

    void showGenreMenu (const juce::String& genreName);
    void removeCustomGenre (const juce::String& genreName);
    void showAddGenrePanel();
    void addCustomGenre (const juce::String& typedText);

    void showDrumsInfo();

    //==============================================================================
    // Layout helpers.
    /** Width of a chip for its text: the character count decides, not the font. */
    static int chipWidth (const juce::String& text);
    juce::Rectangle<int> addSection (juce::Rectangle<int> card, const juce::String& title,
                                     const juce::String& description, int reserve);
    int placeCardButtons (juce::Rectangle<int> card, const std::vector<juce::Component*>& buttons,
                          juce::Component* extraButton, int extraWidth);
    static int flowChips (const juce::OwnedArray<juce::TextButton>& chips, juce::Rectangle<int> area);
    static int measureChips (const juce::OwnedArray<juce::TextButton>& chips, int width);

    //==============================================================================
    struct TextItem
    {
        juce::String text;
        juce::Rectangle<int> area;
        juce::Font font;
        juce::Colour colour;
        juce::Justification justification { juce::Justification::centredLeft };
    };

    struct Heading
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    enum DiceIndex { drumsDice = 0, instrumentsDice, grooveDice, moodDice, melodyDice, harmonyDice };

    //==============================================================================
    DravikAudioProcessor& processor;
    std::function<void()> onChange;

    juce::ComboBox keyBox;
    juce::Slider tempoSlider;
    BpmReadout tempoReadout;
    juce::OwnedArray<juce::TextButton> scaleChips;
    juce::OwnedArray<MultiPicker> drumPickers;
    juce::OwnedArray<juce::TextButton> auditionButtons;
    juce::TextButton addSamplesButton;
    juce::TextButton drumsInfoButton;
    std::unique_ptr<juce::FileChooser> folderChooser;
    std::array<DiceButton, 6> dice;
    juce::OwnedArray<juce::TextButton> familyChips;
    juce::OwnedArray<MultiPicker> familyPickers;
    juce::OwnedArray<juce::TextButton> groovePills;   // the genre pills, then "＋ Genre"
    int genreCount = 0;
    juce::OwnedArray<juce::TextButton> moodChips, melodyChips, harmonyChips, sectionButtons;
    juce::TextButton clearButton, autoButton, guidedTab, promptTab;
    PromptEditor promptEditor;
    juce::Label promptCounter;
    juce::OwnedArray<juce::TextButton> exampleButtons;
    juce::TextEditor lyricsEditor;
    juce::Label lyricsCounter;
    juce::Label leadVocalLabel;
    juce::OwnedArray<juce::TextButton> voiceChips;

    // What the last layout recorded for paint.
    std::vector<TextItem> texts;
    juce::Rectangle<int> headerArea;
    std::vector<juce::Rectangle<int>> cards;
    std::vector<Heading> headings;
    juce::Rectangle<int> dropArea;
    bool dragOver = false;

    ArrangementStrip arrangementStrip;

private:
    void notifyChange();
    /** The processor's specification, edited under its lock while the result lives. */
    DravikAudioProcessor::SpecEdit spec();
    void setPickerSelection (MultiPicker& picker, const std::vector<int>& selection);
    void setFamilyActive (int family, bool on);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};
} // namespace dvk
