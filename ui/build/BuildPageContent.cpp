/*
 * Builds, lays out and paints the scrolling form that edits the processor's specification. The
 * constructor fills the controls from the specification and then hooks up callbacks, which write a
 * choice back and call notifyChange() so that the page can refresh its brief. layoutSections()
 * places the controls for the current compose mode and records cards, headings and texts; paint()
 * draws from those records, so a change of mode or size shows correctly only after a layout pass.
 * The form sets its own height at the end of that pass, from its width, the mode and the chips.
 */
#include "ui/build/BuildPageContent.h"
#include "ui/build/BuildPageContentParts.h"

#include "model/options/CustomDrums.h"
#include "model/options/CustomGrooves.h"
#include "model/options/Drums.h"
#include "model/options/Options.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/build/DrumSampleImport.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <algorithm>

namespace dvk
{
using namespace buildform;

namespace
{
    // The constructor makes one button for each entry and layoutSections() allows 30 px for each
    // button, so the card grows with this list.
    const char* const examplePrompts[] = {
        "Dark trap beat, 140 BPM, detuned 808s, sparse piano, lots of space",
        "Warm neo-soul groove with Rhodes, brushed drums and a lazy bassline",
        "Cinematic gospel build: organ, choir pads, a key change into the last chorus",
        "90s boom-bap with a dusty sample loop, vinyl noise and hard snares"
    };

    const char* const promptHint = "Describe the track you want. The feel, the instruments, the reference, "
                                   "the tempo. Anything you would say to another producer.";
}

//==============================================================================
BuildPage::Content::Content (DravikAudioProcessor& p)
    : processor (p)
{
    setOpaque (true);   // the backdrop covers the whole form

    auto s = spec();

    // 1. Plain texts and styles.
    tempoSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The slider shows no number of its own because tempoReadout displays the tempo and can change
    // it too.
    tempoSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    clearButton.setButtonText ("Clear");
    autoButton.setButtonText ("Auto");
    guidedTab.setButtonText ("Human Guided");
    promptTab.setButtonText ("Prompt");
    arrangementStrip.setTooltip ("The order of sections. Click a block to remove it.");

    // 2. Key.
    {
        const auto keys = options::getKeyNames();
        // A combo box uses id 0 for "nothing selected", so ids start at 1: root 9 has id 10, and
        // the callback subtracts the 1 again.
        for (int i = 0; i < keys.size(); ++i)
            keyBox.addItem (keys[i], i + 1);
        keyBox.setSelectedId (s->root + 1, juce::dontSendNotification);
        keyBox.onChange = [this]
        {
            spec()->root = keyBox.getSelectedId() - 1;
            notifyChange();
        };
        addAndMakeVisible (keyBox);
    }

    // 3. Tempo slider.
    tempoSlider.setRange (40.0, 220.0, 1.0);
    // The range has to be set first, since a slider clamps its value to the range it has at that
    // moment and the default range ends at 10.
    tempoSlider.setValue ((double) s->bpm, juce::dontSendNotification);
    tempoSlider.onValueChange = [this]
    {
        spec()->bpm = (int) tempoSlider.getValue();
        tempoReadout.setBpm (juce::jlimit (40, 220, spec()->bpm));
        tempoReadout.repaint();
        notifyChange();
    };
    addAndMakeVisible (tempoSlider);

    // 4. Tempo readout.
    tempoReadout.setBpm (s->bpm);
    tempoReadout.onChange = [this] (int bpm)
    {
        // The slider follows silently. With a notification its onValueChange would write the tempo
        // and set the readout again, and the page would be notified twice for one edit.
        spec()->bpm = bpm;
        tempoSlider.setValue ((double) bpm, juce::dontSendNotification);
        notifyChange();
    };
    addAndMakeVisible (tempoReadout);

    // 5. Mode tabs.
    {
        juce::TextButton* tabs[] = { &guidedTab, &promptTab };
        // The position in tabs is the mode number passed to setComposeMode(): 0 for Human Guided,
        // 1 for Prompt.
        for (int i = 0; i < 2; ++i)
        {
            tabs[i]->getProperties().set ("flat", true);
            tabs[i]->getProperties().set ("tab", true);
            tabs[i]->onClick = [this, i] { setComposeMode (i); };
            addAndMakeVisible (*tabs[i]);
        }
        guidedTab.setTooltip ("Build the track from ingredients: key, drums, instruments, mood, arrangement.");
        promptTab.setTooltip ("Describe the track in your own words and let ZOLVA interpret it.");
    }

    // 6. Prompt editor.
    promptEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    promptEditor.setText (s->prompt, false);
    // Setting textColourId affects text inserted later, so text already in the editor is
    // recoloured separately. The lyrics editor below does the same.
    promptEditor.applyColourToAllText (juce::Colours::white);
    promptEditor.setHint (promptHint, dimText.withAlpha (0.75f));
    promptEditor.onTextChange = [this]
    {
        spec()->prompt = promptEditor.getText();
        refreshPromptCounter();
        notifyChange();
    };
    // addChildComponent() adds the editor without showing it, so it does not appear among the
    // guided controls. The prompt counter and the example buttons are added the same way.
    addChildComponent (promptEditor);

    // 7. Prompt counter.
    promptCounter.setJustificationType (juce::Justification::centredRight);
    promptCounter.setFont (theme::displayFont (10.5f, juce::Font::plain));
    promptCounter.setColour (juce::Label::textColourId, dimText);
    addChildComponent (promptCounter);

    // 8. Example prompts.
    for (int i = 0; i < (int) std::size (examplePrompts); ++i)
    {
        // The array owns the button, and the form owns the array, so the captured this stays valid
        // for as long as the button can be clicked.
        auto* b = exampleButtons.add (new juce::TextButton (examplePrompts[i]));
        b->getProperties().set ("flat", true);
        b->setColour (juce::TextButton::buttonColourId, transparent);
        b->setColour (juce::TextButton::textColourOffId, mutedText);
        b->onClick = [this, i] { useExamplePrompt (i); };
        addChildComponent (*b);
    }

    // 9.
    refreshPromptCounter();

    // 10. Lyrics editor.
    lyricsEditor.setMultiLine (true, true);
    lyricsEditor.setReturnKeyStartsNewLine (true);
    lyricsEditor.setFont (theme::displayFont (14.0f, juce::Font::plain));
    lyricsEditor.setColour (juce::TextEditor::backgroundColourId, surface);
    lyricsEditor.setColour (juce::TextEditor::textColourId, mainText);
    lyricsEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff232e35));
    lyricsEditor.setColour (juce::TextEditor::focusedOutlineColourId, accent);
    lyricsEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x4c12b981));
    lyricsEditor.setColour (juce::TextEditor::highlightedTextColourId, mainText);
    lyricsEditor.setColour (juce::CaretComponent::caretColourId, accent);
    lyricsEditor.setText (s->lyrics, false);
    lyricsEditor.applyColourToAllText (mainText);
    lyricsEditor.setTextToShowWhenEmpty ("Optional - write or paste lyrics to generate a vocal take. "
                                         "Leave empty for an instrumental.", dimText);
    lyricsEditor.onTextChange = [this]
    {
        spec()->lyrics = lyricsEditor.getText();
        refreshLyricsCounter();
        notifyChange();
    };
    addAndMakeVisible (lyricsEditor);

    // 11. Lyrics counter.
    lyricsCounter.setJustificationType (juce::Justification::centredRight);
    lyricsCounter.setFont (theme::displayFont (10.5f, juce::Font::plain));
    lyricsCounter.setColour (juce::Label::textColourId, dimText);
    addAndMakeVisible (lyricsCounter);
    refreshLyricsCounter();

    // 12. Lead-vocal label.
    leadVocalLabel.setText ("Lead vocalist", juce::dontSendNotification);
    leadVocalLabel.setFont (theme::displayFont (10.5f, juce::Font::plain));
    leadVocalLabel.setColour (juce::Label::textColourId, dimText);
    addAndMakeVisible (leadVocalLabel);

    // 13. Voice chips.
    {
        const char* names[] = { "Any", "Male", "Female" };
        for (int i = 0; i < 3; ++i)
        {
            auto* b = voiceChips.add (new juce::TextButton (names[i]));
            b->onClick = [this, i] { setVoice (i); };
            addAndMakeVisible (*b);
        }
    }

    // 14. Voice chips coloured, tabs marked, the mode's visibility applied.
    refreshVoiceChips();

    // 15. Scale chips.
    {
        const auto scales = options::getScaleNames();
        for (int i = 0; i < scales.size(); ++i)
        {
            auto* b = scaleChips.add (new juce::TextButton (scales[i]));
            // The chip index is the scale index. A stored scale outside the list simply leaves all
            // chips off.
            BuildPage::setChipOn (*b, i == s->scale);
            b->onClick = [this, i] { selectScale (i); };
            addAndMakeVisible (*b);
        }
    }

    // 16. Drums.
    {
        const auto categories = drums::getCategoryNames();
        for (int c = 0; c < DravikSpec::numDrumCategories; ++c)
        {
            const auto names = makeDrumOptions (c, s->builtInDrumCounts[(size_t) c]);

            // The picker works on its own copy of the selection. What normaliseSelection() changes
            // there goes into the specification only when onChange runs. Capturing the picker is
            // sound because the callback is stored in the picker itself and cannot outlive it.
            auto* picker = drumPickers.add (new MultiPicker());
            picker->options = names;
            picker->title = categories[c];
            picker->selected = s->drums[(size_t) c];
            picker->normaliseSelection();
            picker->repaint();
            picker->onChange = [this, c, picker] { spec()->drums[(size_t) c] = picker->selected; notifyChange(); };
            addAndMakeVisible (*picker);

            // One audition button is added per picker, so the same index finds both;
            // layoutSections() relies on this to put them side by side.
            auto* audition = auditionButtons.add (new juce::TextButton (juce::String::charToString ((juce::juce_wchar) 0x25b6)));
            audition->setColour (juce::TextButton::buttonColourId, surface);
            audition->setColour (juce::TextButton::textColourOffId, accentBright);
            audition->setTooltip ("Audition the first selected sound");
            audition->onClick = [this, c] { auditionDrum (c); };
            addAndMakeVisible (*audition);
        }
    }

    // 17. "＋ Samples".
    addSamplesButton.setButtonText (fullwidthPlus() + " Samples");
    addSamplesButton.setColour (juce::TextButton::buttonColourId, cardColour);
    addSamplesButton.setColour (juce::TextButton::textColourOffId, accentBright);
    addSamplesButton.setTooltip ("Add your own drum samples - pick a folder or drag .wav files onto the Drums card; "
                                 "their names become options and the audition plays the file.");
    addSamplesButton.onClick = [this] { showSamplesMenu(); };
    addAndMakeVisible (addSamplesButton);

    // 18. "ⓘ".
    drumsInfoButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0x24d8));
    drumsInfoButton.setColour (juce::TextButton::buttonColourId, transparent);
    drumsInfoButton.setColour (juce::TextButton::textColourOffId, dimText);
    drumsInfoButton.setColour (juce::ComboBox::outlineColourId, transparent);
    drumsInfoButton.setTooltip ("How drum selections affect the AI generation");
    drumsInfoButton.onClick = [this] { showDrumsInfo(); };
    addAndMakeVisible (drumsInfoButton);

    // 19. Instruments.
    {
        const auto families = options::getInstrumentFamilyNames();
        for (int f = 0; f < DravikSpec::numInstrumentFamilies; ++f)
        {
            // Chips and pickers share the family index, which the layout uses to pair them.
            auto* chip = familyChips.add (new juce::TextButton (families[f]));
            BuildPage::setChipOn (*chip, s->instOn[(size_t) f]);
            chip->onClick = [this, f] { toggleFamily (f); };
            addAndMakeVisible (*chip);

            auto* picker = familyPickers.add (new MultiPicker());
            picker->options = options::getInstrumentSoundNames (f);
            picker->title = families[f];
            picker->selected = s->instSel[(size_t) f];
            picker->normaliseSelection();
            picker->repaint();
            // A family that is off keeps its stored sounds, so they are still there when it is
            // switched on again. Until then its picker is disabled and mouse clicks pass through
            // it to the form.
            picker->enabled = s->instOn[(size_t) f];
            picker->setInterceptsMouseClicks (s->instOn[(size_t) f], false);
            picker->repaint();
            picker->onChange = [this, f, picker] { spec()->instSel[(size_t) f] = picker->selected; notifyChange(); };
            addAndMakeVisible (*picker);
        }
    }

    // 20. Genres.
    rebuildGroovePills();

    // 21-23. Mood, melody and harmony chips.
    {
        // Makes one chip for each name, each bound to the flag at the same index. A list with more
        // names than flags is tolerated: with 12 names and 10 flags, chips 10 and 11 are drawn as
        // off and a click on them returns before touching memory past the array. The callback
        // keeps the raw flag pointer and therefore needs storage that does not move while the form
        // exists.
        auto addFlagChips = [this] (juce::OwnedArray<juce::TextButton>& chips, const juce::StringArray& names,
                                    bool* flags, int numFlags)
        {
            for (int i = 0; i < names.size(); ++i)
            {
                auto* b = chips.add (new juce::TextButton (names[i]));
                const bool on = i < numFlags && flags[i];
                BuildPage::setChipOn (*b, on);
                b->onClick = [this, b, flags, i, numFlags]
                {
                    if (i >= numFlags)
                        return;
                    flags[i] = ! flags[i];
                    BuildPage::setChipOn (*b, flags[i]);
                    notifyChange();
                };
                addAndMakeVisible (*b);
            }
        };
        // The flags live in the processor's specification, which outlives the form.
        addFlagChips (moodChips, options::getMoodNames(), s->mood.data(), (int) s->mood.size());
        addFlagChips (melodyChips, options::getMelodyIdeaNames(), s->melody.data(), (int) s->melody.size());
        addFlagChips (harmonyChips, options::getHarmonyStyleNames(), s->harmony.data(), (int) s->harmony.size());
    }

    // 24. Section buttons.
    {
        const auto sections = options::getArrangementSectionNames();
        for (int i = 0; i < sections.size(); ++i)
        {
            auto* b = sectionButtons.add (new juce::TextButton ("+ " + sections[i]));
            b->setColour (juce::TextButton::buttonColourId, transparent);
            b->setColour (juce::TextButton::textColourOffId, mutedText);
            b->onClick = [this, i] { appendSection (i); };
            addAndMakeVisible (*b);
        }
    }

    // 25. Clear and Auto.
    clearButton.setColour (juce::TextButton::buttonColourId, transparent);
    clearButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe2584c));
    clearButton.onClick = [this] { clearArrangement(); };
    autoButton.setColour (juce::TextButton::buttonColourId, transparent);
    autoButton.setColour (juce::TextButton::textColourOffId, accentBright);
    autoButton.onClick = [this] { autoArrangement(); };
    addAndMakeVisible (clearButton);
    addAndMakeVisible (autoButton);

    // 26. Arrangement strip.
    arrangementStrip.onRemove = [this] (int index) { removeArrangementEntry (index); };
    addAndMakeVisible (arrangementStrip);
    refreshArrangement();

    // 27. Dice.
    {
        const char* tips[] = { "Randomize drum sounds", "Randomize the instrument palette", "Randomize groove",
                               "Randomize mood", "Randomize melody techniques", "Randomize harmony" };
        const std::function<void()> actions[] = {
            [this] { randomizeDrums(); },  [this] { randomizeInstruments(); }, [this] { randomizeChoice(); },
            [this] { randomizeMoods(); },  [this] { randomizeMelody(); },      [this] { randomizeHarmony(); }
        };
        // Tips and actions are matched to the dice by position, so a new die needs an entry at the
        // same place in both tables; dice must not hold more than the six entries they have. The
        // layout picks dice by named index such as drumsDice, which has to follow this order too.
        for (size_t i = 0; i < dice.size(); ++i)
        {
            dice[i].setTooltip (tips[i]);
            dice[i].onClick = actions[i];
            addAndMakeVisible (dice[i]);
        }
    }

    // Controls made after the mode was applied follow it too: in Prompt mode the guided
    // controls must not show before a guided layout places them.
    if (s->composeMode == DravikSpec::ComposeMode::freePrompt)
        setGuidedControlsVisible (false);
}

BuildPage::Content::~Content() = default;

// The callbacks call this when they run instead of holding on to the handle the constructor used.
DravikAudioProcessor::SpecEdit BuildPage::Content::spec()   { return processor.editSpec(); }

// The page sets onChange only after the form has been constructed, so a call during construction
// does nothing. The page then refreshes its brief itself.
void BuildPage::Content::notifyChange()
{
    if (onChange != nullptr)
        onChange();
}

// Changes what the picker shows. Storing the same selection in the specification and notifying the
// page are left to the caller.
void BuildPage::Content::setPickerSelection (MultiPicker& picker, const std::vector<int>& selection)
{
    picker.selected = selection;
    picker.normaliseSelection();
    picker.repaint();
}

//==============================================================================
// Random choices of the whole form

std::vector<int> BuildPage::Content::randomSubset (int n, int k)
{
    // Gives k distinct indices below n in ascending order, but at least one and at most n. Draws
    // already in the list are thrown away: n = 5, k = 3 with draws 4, 1, 4, 0 gives {0, 1, 4}. The
    // loop can end because the target never exceeds the number of distinct values. With n = 0 the
    // result is {0}, so a caller with an empty option list must not use it as a valid index.
    const int m = juce::jmax (n, 1);
    const int target = k >= 1 ? juce::jmin (m, k) : 1;
    auto& random = juce::Random::getSystemRandom();
    std::vector<int> list;
    while ((int) list.size() < target)
    {
        const int r = random.nextInt (m);
        if (! listContains (list, r))
            list.push_back (r);
    }
    std::sort (list.begin(), list.end());
    return list;
}

void BuildPage::Content::randomizeAll()
{
    auto& random = juce::Random::getSystemRandom();
    auto s = spec();
    // nextInt (91) gives 0 to 90, hence 80 to 170 BPM. For the key and the scale, nextInt() needs
    // a bound above zero, so neither name list may be empty.
    s->bpm = 80 + random.nextInt (91);
    s->root = random.nextInt (options::getKeyNames().size());
    s->scale = random.nextInt (options::getScaleNames().size());

    // The controls are updated without notifications, so tempo, key and scale reach the page as
    // one change instead of three.
    keyBox.setSelectedId (s->root + 1, juce::dontSendNotification);
    tempoSlider.setValue ((double) s->bpm, juce::dontSendNotification);
    tempoReadout.setBpm (juce::jlimit (40, 220, s->bpm));
    tempoReadout.repaint();
    refreshScaleChips();
    notifyChange();

    randomizeDrums();
    randomizeInstruments();
    randomizeChoice();
    randomizeMoods();
    randomizeMelody();
    randomizeHarmony();
}

//==============================================================================
// Layout

int BuildPage::Content::chipWidth (const juce::String& text)
{
    // Derived from the character count, not from the font, so that measuring and placing agree
    // exactly. "Female" gets 26 + 45 = 71 px; "Any" would get 48 and is raised to the minimum of
    // 56.
    return juce::jmax (56, 26 + (int) (7.6f * (float) text.length()));
}

int BuildPage::Content::flowChips (const juce::OwnedArray<juce::TextButton>& chips, juce::Rectangle<int> area)
{
    if (chips.isEmpty())
        return 28;
    int x = area.getX(), y = area.getY();
    for (auto* chip : chips)
    {
        const int cw = chipWidth (chip->getButtonText());
        // A chip whose right edge would pass the area starts a new row, 36 px further down: 28 for
        // the chip and 8 for the gap. Three chips of 71 px in a width of 200 need 229 for the
        // third, so it wraps and the result is 36 + 28 = 64. The height of the area is not
        // consulted.
        if (x + cw > area.getRight())
        {
            y += 36;
            x = area.getX();
        }
        chip->setBounds (x, y, cw, 28);
        x += cw + 8;
    }
    return y - area.getY() + 28;
}

// The same walk as flowChips() without moving anything, needed because a card's height must be
// known before its chips can be placed. Chip width, gaps and the wrap test must stay identical in
// both, or chips would run out of their card.
int BuildPage::Content::measureChips (const juce::OwnedArray<juce::TextButton>& chips, int width)
{
    if (chips.isEmpty())
        return 28;
    int x = 0, y = 0;
    for (auto* chip : chips)
    {
        const int cw = chipWidth (chip->getButtonText());
        if (x + cw > width)
        {
            y += 36;
            x = 0;
        }
        x += cw + 8;
    }
    return y + 28;
}

juce::Rectangle<int> BuildPage::Content::addSection (juce::Rectangle<int> card, const juce::String& title,
                                                     const juce::String& description, int reserve)
{
    // Recorded for paint(), which draws the card; no component is created for it. The heading and
    // the description below are recorded in the same way.
    cards.push_back (card);
    juce::Rectangle<int> inner (card.getX() + 18, card.getY() + 16,
                                juce::jmax (0, card.getWidth() - 36), juce::jmax (0, card.getHeight() - 32));
    // The reserve is the strip at the right that the card's buttons occupy, so the heading and
    // description end before them.
    const int textW = juce::jmax (0, inner.getWidth() - reserve);

    const auto heading = takeTop (inner, 14);
    headings.push_back ({ title, { heading.getX(), heading.getY(), textW, heading.getHeight() } });

    if (description.isNotEmpty())
    {
        const auto line = takeTop (inner, 16);
        texts.push_back ({ description, { line.getX(), line.getY(), textW, line.getHeight() },
                           theme::displayFont (11.5f, juce::Font::plain), dimText, juce::Justification::centredLeft });
    }
    // With a description, the content starts 16 + 14 + 16 + 10 = 56 px below the card's top, and
    // 16 px stay free at the bottom. The card heights in layoutSections() count on these 72 px.
    takeTop (inner, 10);
    return inner;
}

int BuildPage::Content::placeCardButtons (juce::Rectangle<int> card, const std::vector<juce::Component*>& buttons,
                                          juce::Component* extraButton, int extraWidth)
{
    // Buttons go from right to left in steps of 32 px, then the optional wide button follows. The
    // result is the width used, which callers pass to addSection() as its reserve: one die gives
    // 32, and the Drums card with its 104 px button gives 32 + 104 + 8 = 144.
    const int right = card.getRight() - 18;
    const int y = card.getY() + 13;
    for (size_t i = 0; i < buttons.size(); ++i)
        place (*buttons[i], card.getRight() - 42 - 32 * (int) i, y, 24, 24);

    int e = right - 32 * (int) buttons.size();
    if (extraButton != nullptr && extraWidth > 0)
    {
        place (*extraButton, e - extraWidth, y, extraWidth, 24);
        e -= extraWidth + 8;
    }
    return right - e;
}

void BuildPage::Content::resized()
{
    layoutSections();
}

void BuildPage::Content::layoutSections()
{
    // The helpers only append to these lists, so without clearing them each resize would leave the
    // previous pass's items to be painted as well.
    texts.clear();
    cards.clear();
    headings.clear();

    const int W = getWidth();
    const int w = W - 48;
    // Two cards with outer margins of 24 and a gap of 16 use up 64 px. At W = 1001 the left card
    // is 468 wide; the right one takes what remains, 469, so the odd pixel is not lost.
    const int half = (W - 64) / 2;
    const bool prompt = spec()->composeMode == DravikSpec::ComposeMode::freePrompt;
    const auto labelFont = theme::monoLabelFont (9.0f);

    auto addLabel = [this, &labelFont] (const juce::String& text, juce::Rectangle<int> area)
    {
        texts.push_back ({ text, area.withWidth (juce::jmax (0, area.getWidth())), labelFont, dimText,
                           juce::Justification::centredLeft });
    };

    // Tab header and mode hint.
    const int tabW = juce::jmin (juce::jmax (w / 6, 120), 180);
    const int headerW = 2 * tabW + 8;
    // Zero while the header fits. When it does not, the header moves left by half the shortage: w
    // = 240 gives tabs of 120, a header of 248 and a shift of -4.
    const int shift = (juce::jmin (w, headerW) - headerW) / 2;
    headerArea = { 24 + shift, 26, headerW, 34 };
    place (guidedTab, 28 + shift, 30, tabW, 26);
    place (promptTab, 28 + shift + tabW, 30, tabW, 26);

    // The hint starts 16 px after the header and uses the rest of the row, down to zero width in a
    // narrow form.
    const int rest = w - juce::jmin (w, headerW);
    texts.push_back ({ prompt ? "Describe the track and press Compose." : "Choose the ingredients and press Compose.",
                       { 2 * tabW + 48, 35, juce::jmax (0, rest - 16), 16 },
                       theme::displayFont (12.0f, juce::Font::plain), dimText, juce::Justification::centredLeft });

    // From here y is the top of the next card; each block advances it by its own height plus a 16
    // px gap.
    int y = 78;

    if (! prompt)
    {
        // Foundation.
        const int perRow = w > 820 ? 5 : 4;
        // Rounds up, so 13 chips at five per row need 3 rows. The height is the 72 px of frame
        // plus 50 above the first chip row and 36 per row, less the 8 px gap after the last one,
        // which makes 36 * rows + 114.
        const int rows = (scaleChips.size() + perRow - 1) / perRow;
        const int foundationH = 36 * rows + 114;
        {
            const auto I = addSection ({ 24, y, w, foundationH }, "Foundation", "Key, tempo and scale.", 0);
            addLabel ("KEY", { I.getX(), I.getY(), juce::jmin (I.getWidth(), 112), 12 });
            place (keyBox, I.getX(), I.getY() + 14, 104, 28);

            const int tempoX = I.getX() + 136;
            const int tempoRest = I.getWidth() - 136;
            const int readoutW = juce::jmin (tempoRest, 92);
            place (tempoReadout, I.getRight() - readoutW, I.getY() + 4, readoutW, 30);
            // The slider gets what the readout and a gap of up to 16 px leave over. At w = 952
            // that is 780 - 92 - 16 = 672.
            const int tempoW = tempoRest - readoutW - juce::jmin (tempoRest - readoutW, 16);
            addLabel ("TEMPO", { tempoX, I.getY(), tempoW, 12 });
            place (tempoSlider, tempoX, I.getY() + 14, tempoW, 22);

            // Subtracts the gaps between the chips: four of 8 px with five per row, and only three
            // with four per row, which is why 8 is added back. The condition must match the one
            // that chooses perRow.
            const int chipW = (I.getWidth() + (w <= 820 ? 8 : 0) - 32) / perRow;
            for (int i = 0; i < scaleChips.size(); ++i)
                place (*scaleChips[i], I.getX() + (i % perRow) * (chipW + 8), I.getY() + 50 + (i / perRow) * 36, chipW, 28);
        }
        y += foundationH + 16;

        // Drums.
        {
            const juce::Rectangle<int> card (24, y, w, 254);
            // Kept for the drop highlight in paint(). The Prompt layout does not update it, so
            // there it still holds the place from the last guided pass.
            dropArea = card;
            const int reserve = placeCardButtons (card, { &dice[drumsDice] }, &addSamplesButton, 104);
            const auto I = addSection (card, "Drums", "One sound per part - or drag your own .wav files onto this panel.", reserve);
            // A fixed place 46 px to the right of where the heading starts; a longer title than
            // "Drums" would need it moved.
            place (drumsInfoButton, 88, y + 14, 20, 20);

            const auto categories = drums::getCategoryNames();
            const int colW = (I.getWidth() - 32) / 3;
            for (int c = 0; c < drumPickers.size(); ++c)
            {
                const int x = I.getX() + (c % 3) * (colW + 16);
                // Three cells per row at a pitch of 66. The third row ends at 132 + 46 = 178 of
                // the 182 px inside the card, so the fixed height of 254 has room for nine
                // categories.
                const int cellY = I.getY() + (c / 3) * 66;
                addLabel (categories[c].toUpperCase(), { x, cellY, colW, 14 });
                const int a = juce::jmin (colW, 28);
                const int pickerW = colW - a - juce::jmin (colW - a, 4);
                place (*drumPickers[c], x, cellY + 18, pickerW, 28);
                if (auto* b = auditionButtons[c])
                    place (*b, x + colW - a, cellY + 18, a, 28);
            }
        }
        y += 270;

        // Instruments.
        {
            const int cols = w > 760 ? 3 : 2;
            // Both heights hold twelve families: four rows end at 142 of 144 px, or six rows at
            // 218 of 220. A thirteenth would start a row below the card's content, so both numbers
            // would have to grow.
            const int height = cols == 3 ? 216 : 292;
            const juce::Rectangle<int> card (24, y, w, height);
            const int reserve = placeCardButtons (card, { &dice[instrumentsDice] }, nullptr, 0);
            const auto I = addSection (card, "Instruments", "Switch a family on, then pick its exact palette.", reserve);

            const int colW = (I.getWidth() - 16 * (cols - 1)) / cols;
            const int chipW = juce::jmin (colW, 96);
            const int shiftX = (chipW - 96) / 2;
            const int gap = juce::jmin (colW - chipW, 8);
            // Chip, gap and picker share the column, each limited to what is left. A column of 294
            // gives 96 + 8 + 190.
            const int pickerW = colW - chipW - gap;
            for (int f = 0; f < familyChips.size(); ++f)
            {
                const int colX = I.getX() + (f % cols) * (colW + 16);
                const int rowY = I.getY() + (f / cols) * 38 + 2;
                place (*familyChips[f], colX + shiftX, rowY, 96, 26);
                if (auto* picker = familyPickers[f])
                    place (*picker, colX + chipW + gap, rowY, pickerW, 26);
            }
            y += height + 16;
        }

        // Two cards side by side, each a flow of chips with its dice; as tall as the taller one.
        auto chipCardPair = [&] (const juce::OwnedArray<juce::TextButton>& leftChips, int leftDice,
                                 const char* leftTitle, const char* leftHint,
                                 const juce::OwnedArray<juce::TextButton>& rightChips, int rightDice,
                                 const char* rightTitle, const char* rightHint)
        {
            // Both sides are measured first because the cards share one height. The 36 is the side
            // padding that addSection() takes off, and measuring at another width than the chips
            // later get could give a different number of rows.
            const int h = juce::jmax (measureChips (leftChips, half - 36), measureChips (rightChips, half - 36)) + 72;
            const juce::Rectangle<int> left (24, y, half, h);
            auto reserve = placeCardButtons (left, { &dice[(size_t) leftDice] }, nullptr, 0);
            flowChips (leftChips, addSection (left, leftTitle, leftHint, reserve));

            const juce::Rectangle<int> right (half + 40, y, W - 64 - half, h);
            reserve = placeCardButtons (right, { &dice[(size_t) rightDice] }, nullptr, 0);
            flowChips (rightChips, addSection (right, rightTitle, rightHint, reserve));
            y += h + 16;
        };

        chipCardPair (groovePills, grooveDice, "Groove", "One genre, or several to blend.",
                      melodyChips, melodyDice, "Melody Behavior", "Techniques the melody must use.");
        chipCardPair (moodChips, moodDice, "Mood", "The emotional tone.",
                      harmonyChips, harmonyDice, "Harmony", "The chord flavour.");

        // Arrangement.
        {
            const auto I = addSection ({ 24, y, w, 172 }, "Arrangement", "The section order the track follows.", 0);
            int x = I.getX();
            for (auto* b : sectionButtons)
            {
                // These buttons stay on one row and do not wrap, unlike the chips in the cards
                // above. Clear and Auto are placed from the right edge, 8 px apart.
                const int cw = chipWidth (b->getButtonText());
                place (*b, x, I.getY(), cw, 26);
                x += cw + 8;
            }
            place (clearButton, I.getRight() - 58, I.getY(), 58, 26);
            place (autoButton, I.getRight() - 124, I.getY(), 58, 26);
            place (arrangementStrip, I.getX(), I.getY() + 44, I.getWidth(), 56);
            y += 188;
        }
    }
    else
    {
        // Describe It.
        const int n = exampleButtons.size();
        // The 312 covers everything but the buttons, each of which takes 26 px and a 4 px gap.
        // With four examples the card is 432 high and 360 inside, exactly where the last button
        // ends.
        const int cardH = n * 30 + 312;
        auto I = addSection ({ 24, y, w, cardH }, "Describe It",
                             "One description, in your own words. ZOLVA works out the rest.", 0);
        const auto editorArea = takeTop (I, 190);
        place (promptEditor, editorArea.getX(), editorArea.getY(), editorArea.getWidth(), editorArea.getHeight());
        takeTop (I, 8);
        const auto counterArea = takeTop (I, 14);
        place (promptCounter, counterArea.getX(), counterArea.getY(), counterArea.getWidth(), counterArea.getHeight());
        takeTop (I, 16);
        addLabel ("START FROM", takeTop (I, 12));
        takeTop (I, 4);
        for (auto* b : exampleButtons)
        {
            const auto area = takeTop (I, 26);
            place (*b, area.getX(), area.getY(), area.getWidth(), area.getHeight());
            takeTop (I, 4);
        }
        y += cardH + 16;
    }

    // Vocals · Lyrics, in both modes.
    {
        const juce::Rectangle<int> card (24, y, w, 252);
        auto I = addSection (card, juce::String::fromUTF8 ("Vocals \xc2\xb7 Lyrics"),
                             "Optional. Lyrics turn the take vocal and add a Vocals stem on the Output page.", 0);
        lyricsCounter.setVisible (true);

        const auto editorArea = takeTop (I, 108);
        place (lyricsEditor, editorArea.getX(), editorArea.getY(), editorArea.getWidth(), editorArea.getHeight());
        takeTop (I, 4);
        const auto counterArea = takeTop (I, 14);
        place (lyricsCounter, counterArea.getX(), counterArea.getY(), counterArea.getWidth(), counterArea.getHeight());
        takeTop (I, 16);
        const auto labelArea = takeTop (I, 12);
        place (leadVocalLabel, labelArea.getX(), labelArea.getY(), labelArea.getWidth(), labelArea.getHeight());
        takeTop (I, 4);

        // The strips above use 158 of the 180 px inside the card, so 22 remain and the chips
        // become 20 high.
        const int remaining = I.getHeight();
        const int chipH = juce::jmax (0, remaining < 26 ? remaining - 2 : 24);
        const int chipY = I.getY() + 1;
        int x = I.getX();
        for (auto* b : voiceChips)
        {
            const int cw = juce::jmax (0, juce::jmin (chipWidth (b->getButtonText()), I.getRight() - x));
            place (*b, x, chipY, cw, chipH);
            x += cw + 8;
        }

        // Setting a new height calls resized() and runs this whole method again from inside
        // setSize(). That ends after one more pass, because the height does not depend on the
        // current height and the second pass finds it already right. The nested pass refills the
        // recorded lists, so this has to stay the last step and nothing may hold a reference into
        // them across it.
        const int height = card.getBottom() + 24;
        if (getHeight() != height)
            setSize (getWidth(), height);
    }
}

//==============================================================================
// Painting

void BuildPage::Content::paint (juce::Graphics& g)
{
    theme::drawBackdrop (g, getLocalBounds());

    if (headerArea.getWidth() > 0 && headerArea.getHeight() > 0)
        theme::drawPanel (g, headerArea.toFloat(), (float) headerArea.getHeight() * 0.5f);

    for (const auto& card : cards)
        theme::drawRaisedCard (g, card.toFloat(), 18.0f, cardColour);

    for (const auto& heading : headings)
        theme::drawSectionHeading (g, heading.text, heading.area);

    for (const auto& item : texts)
    {
        g.setColour (item.colour);
        g.setFont (item.font);
        g.drawText (item.text, item.area, item.justification, false);
    }

    // In Prompt mode the Drums card is not laid out: the whole visible form takes the drop.
    auto highlight = dropArea;
    if (spec()->composeMode == DravikSpec::ComposeMode::freePrompt)
    {
        highlight = getLocalBounds();
        // The view area is in the form's coordinates, so the frame and its centred text stay in
        // sight however far the form is scrolled.
        if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
            highlight = viewport->getViewArea().getIntersection (getLocalBounds());
    }

    // Painted by the form itself and therefore beneath its child components: the tint shows
    // between and around the controls, not over them.
    if (dragOver && highlight.getWidth() > 0 && highlight.getHeight() > 0)
    {
        g.setColour (juce::Colour (0x1a12b981));
        g.fillRoundedRectangle (highlight.toFloat(), 18.0f);
        g.setColour (accent);
        // Moved in by 1 px so that the 1.5 px stroke, which is centred on its path, stays inside
        // the highlighted area.
        g.drawRoundedRectangle (juce::Rectangle<float> ((float) highlight.getX() + 1.0f, (float) highlight.getY() + 1.0f,
                                                        (float) juce::jmax (0, highlight.getWidth() - 2),
                                                        (float) juce::jmax (0, highlight.getHeight() - 2)),
                                18.0f, 1.5f);
        g.setColour (mainText);
        g.setFont (theme::monoLabelFont (12.0f));
        g.drawText ("DROP SAMPLES TO ADD THEM", highlight, juce::Justification::centred, false);
    }
}
} // namespace dvk
