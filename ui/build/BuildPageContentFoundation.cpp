// The Build form's Foundation card: key, tempo and scale.
#include "ui/build/BuildPageContent.h"
#include "ui/build/BuildPageContentParts.h"

#include "processor/DravikAudioProcessor.h"

namespace dvk
{
using namespace buildform;

void BuildPage::Content::selectScale (int index)
{
    spec()->scale = index;
    refreshScaleChips();
    notifyChange();
}

void BuildPage::Content::refreshScaleChips()
{
    for (int i = 0; i < scaleChips.size(); ++i)
        BuildPage::setChipOn (*scaleChips[i], i == spec()->scale);
}
} // namespace dvk
