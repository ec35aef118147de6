// The Build form's mode tabs and its Describe It card: the prompt, its counter and the example
// prompts.
#include "ui/build/BuildPageContent.h"
#include "ui/build/BuildPageContentParts.h"

#include "processor/DravikAudioProcessor.h"

namespace dvk
{
using namespace buildform;

// Picking the tab that is already active returns early, so it neither redoes the layout nor
// reports a change. The mode is stored first because refreshModeTabs() reads it back from the
// spec.
void BuildPage::Content::setComposeMode (int mode)
{
    if (spec()->composeMode == mode)
        return;
    spec()->composeMode = mode;
    refreshModeTabs();
    resized();
    repaint();
    notifyChange();
}

// Fills the prompt with the label of an example button; a null button is ignored.
void BuildPage::Content::useExamplePrompt (int exampleIndex)
{
    if (auto* b = exampleButtons[exampleIndex])
    {
        // The false keeps setText() from sending its own change message, so the handler is called
        // by hand below and runs exactly once.
        promptEditor.setText (b->getButtonText(), false);
        if (promptEditor.onTextChange != nullptr)
            promptEditor.onTextChange();
        // JUCE expects a component to be on screen before it takes the keyboard focus.
        if (promptEditor.isShowing())
            promptEditor.grabKeyboardFocus();
    }
}

void BuildPage::Content::refreshModeTabs()
{
    const bool prompt = spec()->composeMode == DravikSpec::ComposeMode::freePrompt;
    guidedTab.getProperties().set ("tabActive", ! prompt);
    promptTab.getProperties().set ("tabActive", prompt);
    guidedTab.setColour (juce::TextButton::textColourOffId, juce::Colour (prompt ? 0xff8fa29a : 0xff04120c));
    promptTab.setColour (juce::TextButton::textColourOffId, juce::Colour (prompt ? 0xff04120c : 0xff8fa29a));
    setGuidedControlsVisible (! prompt);
    guidedTab.repaint();
    promptTab.repaint();
}

// The two halves are complementary: what the guided mode shows, the prompt mode hides. Only
// visibility changes here, so setComposeMode() follows up with resized().
void BuildPage::Content::setGuidedControlsVisible (bool guided)
{
    juce::Component* singles[] = { &keyBox, &tempoSlider, &tempoReadout, &addSamplesButton, &drumsInfoButton,
                                   &clearButton, &autoButton };
    for (auto* c : singles)
        c->setVisible (guided);

    for (auto* group : { &scaleChips, &auditionButtons, &familyChips, &groovePills, &moodChips,
                         &melodyChips, &harmonyChips, &sectionButtons })
        for (auto* b : *group)
            b->setVisible (guided);

    for (auto* group : { &drumPickers, &familyPickers })
        for (auto* picker : *group)
            picker->setVisible (guided);

    for (auto& d : dice)
        d.setVisible (guided);

    promptEditor.setVisible (! guided);
    promptCounter.setVisible (! guided);
    for (auto* b : exampleButtons)
        b->setVisible (! guided);
}

void BuildPage::Content::refreshPromptCounter()
{
    // Counts the trimmed text, so a prompt of spaces alone reads as empty and "  lofi " counts 4
    // characters.
    const int n = promptEditor.getText().trim().length();
    promptCounter.setText (n == 0 ? juce::String ("Nothing to compose from yet")
                                  : countText (n, " character", " characters"),
                           juce::dontSendNotification);
    promptCounter.setColour (juce::Label::textColourId, juce::Colour (n > 0 ? 0xff8fa29a : 0xff5c6d66));
}
} // namespace dvk
