// The Build form's Arrangement card: the section order.
#include "ui/build/BuildPageContent.h"
#include "ui/build/BuildPageContentParts.h"

#include "model/options/Options.h"
#include "processor/DravikAudioProcessor.h"

namespace dvk
{
using namespace buildform;

// Edits the ordered list of section indices in the specification, where a section may appear more
// than once. Each command changes the list through spec(), rebuilds the strip's names from it,
// then notifies the page, so the strip is already up to date when the page hears of the edit.
void BuildPage::Content::appendSection (int sectionIndex)
{
    spec()->arrangement.push_back (sectionIndex);
    refreshArrangement();
    notifyChange();
}

void BuildPage::Content::clearArrangement()
{
    spec()->arrangement.clear();
    refreshArrangement();
    notifyChange();
}

void BuildPage::Content::autoArrangement()
{
    spec()->arrangement = { 0, 1, 2, 1, 3, 2, 4 };
    refreshArrangement();
    notifyChange();
}

void BuildPage::Content::removeArrangementEntry (int index)
{
    // The named edit keeps the range check and the erase under one lock. An index outside the list
    // returns without a refresh or notification.
    auto edit = spec();
    auto& arrangement = edit->arrangement;
    if (index < 0 || index >= (int) arrangement.size())
        return;
    arrangement.erase (arrangement.begin() + index);
    refreshArrangement();
    notifyChange();
}

void BuildPage::Content::refreshArrangement()
{
    // Indices without a name are left out of the strip but stay in the specification.
    const auto names = options::getArrangementSectionNames();
    juce::StringArray shown;
    for (int index : spec()->arrangement)
        if (index >= 0 && index < names.size())
            shown.add (names[index]);
    arrangementStrip.setSections (shown);
}
} // namespace dvk
