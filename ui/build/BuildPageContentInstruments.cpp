// The Build form's Instruments card: families switched on and off, random palettes.
#include "ui/build/BuildPageContent.h"
#include "ui/build/BuildPageContentParts.h"

#include "processor/DravikAudioProcessor.h"

namespace dvk
{
using namespace buildform;

// Updates the picker alone, not the spec. Switched off, it lets clicks pass through but keeps its
// selection for when the family returns.
void BuildPage::Content::setFamilyActive (int family, bool on)
{
    if (auto* picker = familyPickers[family])
    {
        picker->enabled = on;
        picker->setInterceptsMouseClicks (on, false);
        picker->repaint();
    }
}

void BuildPage::Content::toggleFamily (int family)
{
    if (family < 0 || family >= DravikSpec::numInstrumentFamilies)
        return;
    auto edit = spec();
    // A reference into the spec: flipping it changes the stored choice, and the chip and picker
    // then follow the same value.
    auto& on = edit->instOn[(size_t) family];
    on = ! on;
    if (auto* chip = familyChips[family])
        BuildPage::setChipOn (*chip, on);
    setFamilyActive (family, on);
    notifyChange();
}

void BuildPage::Content::randomizeInstruments()
{
    auto& random = juce::Random::getSystemRandom();
    auto s = spec();
    bool anyOn = false;
    for (int f = 0; f < DravikSpec::numInstrumentFamilies && f < familyPickers.size(); ++f)
    {
        // Each family has a 45 percent chance of being on. One or two sounds are drawn even for
        // those left off, so switching one on later shows a fresh palette.
        const bool on = random.nextFloat() < 0.45f;
        anyOn = anyOn || on;
        s->instOn[(size_t) f] = on;
        const int k = 1 + random.nextInt (2);
        s->instSel[(size_t) f] = randomSubset (familyPickers[f]->options.size(), k);
        if (auto* chip = familyChips[f])
            BuildPage::setChipOn (*chip, on);
        setPickerSelection (*familyPickers[f], s->instSel[(size_t) f]);
        setFamilyActive (f, on);
    }

    // If every draw came out off, families 0 and 2 are switched on with the selections already
    // drawn for them.
    if (! anyOn)
    {
        for (int f : { 0, 2 })
        {
            s->instOn[(size_t) f] = true;
            if (auto* chip = familyChips[f])
                BuildPage::setChipOn (*chip, true);
            setFamilyActive (f, true);
        }
    }
    notifyChange();
}
} // namespace dvk
