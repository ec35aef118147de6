// The Build form's Vocals and Lyrics card: the lyrics counter and the voice chips.
#include "ui/build/BuildPageContent.h"
#include "ui/build/BuildPageContentParts.h"

#include "processor/DravikAudioProcessor.h"

namespace dvk
{
using namespace buildform;

namespace
{
    /** The voice chips, in their order. */
    constexpr int autoVoiceChip = 0, maleVoiceChip = 1, femaleVoiceChip = 2;
}

void BuildPage::Content::setVoice (int chipIndex)
{
    spec()->voiceGender = chipIndex == maleVoiceChip ? "male" : (chipIndex == femaleVoiceChip ? "female" : "");
    refreshVoiceChips();
    notifyChange();
}

void BuildPage::Content::refreshVoiceChips()
{
    const auto& gender = spec()->voiceGender;
    const int selected = gender == "male" ? maleVoiceChip : (gender == "female" ? femaleVoiceChip : autoVoiceChip);
    for (int i = 0; i < voiceChips.size(); ++i)
        BuildPage::setChipOn (*voiceChips[i], i == selected);
    refreshModeTabs();
}

void BuildPage::Content::refreshLyricsCounter()
{
    lyricsCounter.setText (countText (lyricsEditor.getText().length(), " character", " characters"),
                           juce::dontSendNotification);
}
} // namespace dvk
