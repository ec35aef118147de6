/*
 * Fills the filter menus, turns their choices into the list of visible studies, and handles
 * drawing, clicking and loading of the rows. A change in a menu runs rebuildList, which filters
 * the catalogue into visibleStudies, and the list box callbacks then read rows from that array.
 * Clicking a row goes the other way: it loads the study in the processor and then brings the
 * timeline, controls, note buttons and any open lesson into line. Menu items are identified by ids
 * starting at 1, where 1 means no filtering.
 */
#include "ui/chorddna/ChordDnaPage.h"

#include "processor/DravikAudioProcessor.h"
#include "model/dna/builtin/BuiltInStudies.h"
#include "ui/shell/theme/Theme.h"

#include <algorithm>

namespace dvk
{
namespace
{
    /** Each filter menu starts with its "any" item; the values it offers follow it. */
    constexpr int anyItemId = 1, firstValueId = 2;

    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    /** Distinct non-empty values, compared exactly, sorted by code point. */
    juce::StringArray distinctSorted (const std::vector<dna::Study>& studies,
                                      juce::String dna::Study::* field)
    {
        // The member pointer lets one routine serve any string field of a study; the key and mood
        // menus both use it.
        juce::StringArray values;
        for (const auto& study : studies)
        {
            const auto& value = study.*field;
            if (value.isNotEmpty())
                values.addIfNotAlreadyThere (value, false);
        }

        std::sort (values.begin(), values.end(),
                   [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
        return values;
    }

    // Both ends are inclusive. While set is false the numbers mean nothing and no tempo filtering
    // takes place.
    struct BpmRange
    {
        int low = 0, high = 0;   // high 0: no upper end
        bool set = false;
    };

    // The ids are the positions of the labels that buildFilterMenus adds to bpmBox, counted from
    // 1: "60-79" is the second label, so it has id 2. Reordering or inserting labels there means
    // changing these cases too. The "any" item and an empty selection fall to the default.
    BpmRange getBpmRange (int id)
    {
        switch (id)
        {
            case 2:  return { 60, 79, true };
            case 3:  return { 80, 99, true };
            case 4:  return { 100, 129, true };
            case 5:  return { 130, 159, true };
            case 6:  return { 160, 0, true };
            default: return {};
        }
    }

    // An empty result stands for "do not filter", which covers both the "any" item and a box with
    // nothing selected (id 0).
    juce::String filterValue (const juce::ComboBox& box)
    {
        return box.getSelectedId() >= firstValueId ? box.getText() : juce::String();
    }
}

//==============================================================================
void ChordDnaPage::buildFilterMenus()
{
    const auto& catalogue = processor.catalogue;

    rebuildCategoryMenu();

    artistBox.clear (juce::dontSendNotification);
    artistBox.addItem ("All artists", anyItemId);
    {
        const auto labels = dna::getArtistLabels();
        const auto artists = catalogue.getDistinctArtists();
        int nextId = firstValueId;

        // These are positions in the label list counted from 1, and their order here is the menu
        // order, so the third label comes after the ninth. Position 2 is not offered.
        for (int position : { 1, 4, 5, 6, 7, 8, 9, 3, 10, 11, 12 })
        {
            const auto& label = labels[position - 1];
            // Labels with no artist in the catalogue are left out and use up no id, so the ids
            // stay consecutive.
            if (label.isNotEmpty() && artists.contains (label))
                artistBox.addItem (label, nextId++);
        }
    }

    keyFilterBox.clear (juce::dontSendNotification);
    keyFilterBox.addItem ("Any key", anyItemId);
    {
        int nextId = firstValueId;
        for (const auto& key : distinctSorted (catalogue.studies, &dna::Study::key))
            keyFilterBox.addItem (key, nextId++);
    }

    bpmBox.clear (juce::dontSendNotification);
    // The order of these labels fixes the ids that getBpmRange switches on.
    bpmBox.addItemList ({ "Any BPM", "60-79", "80-99", "100-129", "130-159", "160+" }, anyItemId);

    moodBox.clear (juce::dontSendNotification);
    moodBox.addItem ("Any mood", anyItemId);
    {
        int nextId = firstValueId;
        for (const auto& mood : distinctSorted (catalogue.studies, &dna::Study::mood))
            moodBox.addItem (mood, nextId++);
    }

    levelBox.clear (juce::dontSendNotification);
    levelBox.addItemList ({ "Any level", "Simple", "Intermediate", "Advanced" }, anyItemId);

    // Resetting the boxes sends no notification, so filling the menus does not refresh the list by
    // itself; only later changes by the user reach rebuildList through these handlers.
    for (auto* box : { &categoryBox, &artistBox, &keyFilterBox, &bpmBox, &moodBox, &levelBox })
    {
        box->setSelectedId (anyItemId, juce::dontSendNotification);
        box->onChange = [this] { rebuildList(); };
    }
}

void ChordDnaPage::rebuildCategoryMenu()
{
    // The choice is remembered as text and read before the clear. Ids cannot serve, because they
    // shift when a category drops out: with ids 2, 3 and 4 in use, losing the second category
    // turns the third one's id from 4 into 3.
    const auto remembered = categoryBox.getText();

    categoryBox.clear (juce::dontSendNotification);
    categoryBox.addItem ("All categories", anyItemId);

    auto candidates = dna::getCategoryNames();
    candidates.addArray (dna::getArtistLabels());

    int nextId = firstValueId;
    int selectedId = anyItemId;

    for (const auto& candidate : candidates)
    {
        int count = 0;
        // Counts what the category would show under the current playableOnly setting, so with that
        // setting on, a category without playable studies disappears from the menu.
        for (const auto& study : processor.catalogue.studies)
            if (study.category == candidate && (! playableOnly || dna::isPlayable (study)))
                ++count;

        if (count == 0)
            continue;

        // A name may occur among both the categories and the artist labels; the second test keeps
        // the selection on its first item. If the remembered name is gone, selectedId stays on
        // "All categories".
        if (candidate == remembered && selectedId == anyItemId)
            selectedId = nextId;

        categoryBox.addItem (candidate, nextId++);
    }

    categoryBox.setSelectedId (selectedId, juce::dontSendNotification);
}

void ChordDnaPage::rebuildList()
{
    // The highlighted row is always the study that is loaded and heard (a variation counts
    // as its original), never whatever study now sits at the old row number.
    const auto loadedId = processor.isVariation ? processor.originalStudy.id : processor.currentStudy.id;

    const auto searchText = searchBox.getText().trim().toLowerCase();
    const auto category = filterValue (categoryBox);
    const auto artist = filterValue (artistBox);
    const auto key = filterValue (keyFilterBox);
    const auto mood = filterValue (moodBox);
    const auto level = filterValue (levelBox);
    const auto bpmRange = getBpmRange (bpmBox.getSelectedId());

    const auto& catalogue = processor.catalogue;
    // Studies that pass every active filter are copied here in catalogue order; the final order is
    // decided further down.
    std::vector<dna::Study> kept;

    for (const auto& study : catalogue.studies)
    {
        if (category.isNotEmpty() && study.category != category)   continue;
        if (artist.isNotEmpty() && study.artist != artist)         continue;
        if (mood.isNotEmpty() && study.mood != mood)               continue;
        if (level.isNotEmpty() && study.complexity != level)       continue;
        if (favouritesOnly && ! catalogue.isFavourite (study.id))  continue;
        if (playableOnly && ! dna::isPlayable (study))             continue;
        if (recentOnly && ! catalogue.recent.contains (study.id))  continue;
        if (key.isNotEmpty() && (study.key.isEmpty() || study.key != key)) continue;

        if (bpmRange.set)
        {
            // A study with no usable tempo is dropped as soon as a range is chosen. "100-129"
            // keeps both 100 and 129, while "160+" has a high of 0 and so skips the upper test.
            if (study.bpm < 1 || study.bpm < bpmRange.low)                continue;
            if (bpmRange.high > 0 && study.bpm > bpmRange.high)           continue;
        }

        if (searchText.isNotEmpty())
        {
            // The fields are joined into one lower-case text and searched for the whole phrase, so
            // a phrase may run from the end of the title into the artist.
            const auto haystack = (study.title + " " + study.artist + " " + study.genre + " "
                                   + study.subtitle + " " + study.tags.joinIntoString (" ")).toLowerCase();
            if (! haystack.contains (searchText))
                continue;
        }

        kept.push_back (study);
    }

    visibleStudies.clearQuick();

    // Recent studies follow the order of the recent list, not of the catalogue, hence the outer
    // loop over its ids.
    if (recentOnly)
    {
        for (const auto& id : catalogue.recent)
            for (const auto& study : kept)
                if (study.id == id)
                    visibleStudies.add (study);
    }
    else
    {
        // Playable studies move to the front. The stable sort keeps catalogue order within each of
        // the two groups.
        std::stable_sort (kept.begin(), kept.end(), [] (const dna::Study& a, const dna::Study& b)
                          { return dna::isPlayable (a) && ! dna::isPlayable (b); });
        for (const auto& study : kept)
            visibleStudies.add (study);
    }

    // The list box must learn the new row count before a row is selected, since it checks a
    // selection against the count it last read.
    studyList.updateContent();

    int loadedRow = -1;
    for (int row = 0; row < visibleStudies.size() && loadedId.isNotEmpty(); ++row)
        if (visibleStudies.getReference (row).id == loadedId)
            loadedRow = row;

    // This is the list box's own selectRow, which moves the highlight; the page's method of the
    // same name is the one that loads a study.
    if (loadedRow >= 0)
        studyList.selectRow (loadedRow);
    else
        studyList.deselectAllRows();

    favouritesOnlyButton.setToggleState (favouritesOnly, juce::dontSendNotification);
    favouritesOnlyButton.setColour (juce::TextButton::textColourOffId,
                                    juce::Colour (favouritesOnly ? 0xff0eac79 : 0xff98a39f));
    recentButton.setColour (juce::TextButton::textColourOffId,
                            juce::Colour (recentOnly ? 0xff0eac79 : 0xfff0f3f1));
    playableButton.setColour (juce::TextButton::textColourOffId,
                              juce::Colour (playableOnly ? 0xff0eac79 : 0xfff0f3f1));
    repaint();
}

// Loads the study in a row and refreshes what depends on it. The processor must switch first,
// because the later steps read its current study and schedule.
void ChordDnaPage::selectRow (int row)
{
    if (row < 0 || row >= visibleStudies.size())
        return;

    // A copy, so the title and the playable test below stay valid even if visibleStudies is
    // rebuilt while the study loads.
    const auto study = visibleStudies[row];
    processor.selectStudy (study.id);

    // The old index pointed into the previous study's chords, so it is cleared before anything is
    // rebuilt from the new schedule.
    timeline.selectedIndex = -1;
    timeline.repaint();
    chordRoll.repaint();

    syncSchedule();
    syncControls();
    rebuildNoteButtons();

    if (dna::isPlayable (study))
        showStatus ({});
    else
        showStatus (study.title + " has no reviewed transcription yet - nothing is guessed, so nothing plays.");

    // Rebuilds the lesson for the new study, or closes the overlay if that study has no schedule.
    if (learnOpen)
        showLearnOverlay (true);

    resized();
    repaint();
}

//==============================================================================
int ChordDnaPage::getNumRows()
{
    return visibleStudies.size();
}

void ChordDnaPage::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    selectRow (row);
}

void ChordDnaPage::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // The row is loaded first because the test and the playback below use the processor's current
    // schedule.
    selectRow (row);

    if (processor.chordSchedule != nullptr)
    {
        processor.startChordPlayback();
        syncTransportButtons();
    }
}

void ChordDnaPage::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // The list box can ask for rows past the end of the data, and getReference does not cope with
    // a bad index.
    if (row < 0 || row >= visibleStudies.size())
        return;

    const auto& study = visibleStudies.getReference (row);
    const bool playable = dna::isPlayable (study);
    const float w = (float) width, h = (float) height;

    const juce::Rectangle<float> card (3.0f, 2.0f, juce::jmax (w - 6.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));
    if (rowIsSelected)
    {
        g.setColour (juce::Colour (0x330eac79));
        g.fillRoundedRectangle (card, 8.0f);
        g.setColour (juce::Colour (0xb20eac79));
        g.drawRoundedRectangle ({ 3.5f, 2.5f, juce::jmax (w - 7.0f, 0.0f), juce::jmax (h - 5.0f, 0.0f) }, 8.0f, 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff161a1b));
        g.fillRoundedRectangle (card, 8.0f);
    }

    const bool hasCard = card.getWidth() > 0.0f && card.getHeight() > 0.0f;
    // The text area leaves 13 pixels at each side and 9 above and below. A row of 240 by 60 gives
    // 214 by 42: title 16, artist 14, and the remaining 12 for the facts.
    int tw = hasCard ? juce::jmax (0, width - 26) : 0;
    int th = hasCard ? juce::jmax (0, height - 18) : 0;
    const int tx = 13, ty = 9;

    if (processor.catalogue.isFavourite (study.id))
    {
        // The star takes its width from the right end of the text area, and tw shrinks by the same
        // amount so long titles are cut short before reaching it.
        const int starWidth = juce::jmin (tw, 16);
        g.setColour (juce::Colour (0xffd9a43c));
        g.setFont (theme::displayFont (12.0f));
        g.drawText (utf8 ("★"), tx + tw - starWidth, ty, starWidth, juce::jmin (th, 16),
                    juce::Justification::centredTop, true);
        tw -= starWidth;
    }

    int y = ty;
    // Height still free. Each line takes at most what is left, so in a low row the bottom lines
    // shrink to nothing instead of spilling over the card.
    int left = th;

    const int titleHeight = juce::jmin (left, 16);
    g.setFont (theme::displayFontBold (13.0f));
    g.setColour (juce::Colour (playable ? 0xfff0f3f1 : 0xff98a39f));
    g.drawText (study.title, tx, y, tw, titleHeight, juce::Justification::centredLeft, true);
    y += titleHeight;
    left -= titleHeight;

    const int artistHeight = juce::jmin (left, 14);
    g.setFont (theme::displayFont (11.0f));
    g.setColour (juce::Colour (playable ? 0xff98a39f : 0xff616b68));
    g.drawText (study.artist, tx, y, tw, artistHeight, juce::Justification::centredLeft, true);
    y += artistHeight;
    left -= artistHeight;

    const int factsHeight = juce::jmin (left, 14);
    juce::StringArray facts;
    facts.add (study.genre);
    facts.add (study.getTempoText());
    facts.add (study.key.isNotEmpty() ? study.key : juce::String ("Key --"));
    facts.add (playable ? juce::String (study.bars) + " bars" : juce::String ("awaiting review"));

    g.setFont (theme::monoFont (9.0f, juce::Font::bold));
    g.setColour (juce::Colour (playable ? 0xff4df0a9 : 0xd9d9a43c));
    g.drawText (facts.joinIntoString (utf8 ("  ·  ")), tx, y, tw, factsHeight, juce::Justification::centredLeft, true);
}
} // namespace dvk
