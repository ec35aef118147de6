/*
 * Exercises the study list: which studies it shows and in what order, how the filter menus are
 * filled, and how highlight, loaded study and playback stay in step. Tests that need known
 * contents replace the catalogue with six small studies and rebuild the menus and the list from
 * them. Clicks and typed searches reach the page through the message loop, so they are followed by
 * a short pump, while menu choices are delivered synchronously. The loaded study lives in the
 * processor and the highlight in the list box, so both are checked after a rebuild.
 */
#include "PageRig.h"

#include "model/dna/builtin/BuiltInStudies.h"
#include "model/dna/moves/VariationMoves.h"

namespace dvk::test::chorddna
{
namespace
{
    /** A small catalogue in place of the built-in one, with the filter menus rebuilt from it. */
    void installTable (PageRig& rig)
    {
        auto& catalogue = rig.p().catalogue;
        const auto categories = dna::getCategoryNames();

        // The only study in the first category, and it is pending. That makes the category
        // disappear from the menu when the playable switch goes on.
        auto pending = makeStudy ("a", "Pending One", false, 0, {});
        pending.category = categories[0];

        // A tempo of 79 is the upper edge of the 60-79 range. The genre carries the search word
        // that the title lacks.
        auto bee = makeStudy ("b", "Bee", true, 79, "A minor");
        bee.genre = "Gospel Soul";
        bee.category = categories[1];
        bee.mood = "Warm";

        // 160 is the lowest tempo of the 160+ range, and the tag is the one place where "night"
        // occurs among the fields set here.
        auto cee = makeStudy ("c", "Cee", true, 160, "C major");
        cee.category = categories[1];
        cee.mood = "Bright";
        cee.tags.add ("night");

        auto dee = makeStudy ("d", "Dee", false, 0, {});
        dee.category = categories[1];

        auto eee = makeStudy ("e", "Eee gospel", true, 0, "D minor");   // no tempo: not playable
        eee.status = dna::Study::verified;

        // The lower edge of the 60-79 range, with no category, genre or mood set.
        auto eff = makeStudy ("f", "Eff", true, 60, "A minor");

        catalogue.studies = { pending, bee, cee, dee, eee, eff };
        catalogue.favourites.clear();
        // The last id belongs to no study, so the recent list has to skip it.
        catalogue.recent = { "c", "a", "zzz" };

        // The switch is set before the menus are built because the category menu depends on it.
        rig.page->playableOnly = false;
        rig.page->buildFilterMenus();
        rig.page->rebuildList();
    }

    // Items are found by their text, since ids and positions can change when a menu is rebuilt.
    // The synchronous notification runs the page's handler before this returns, so no pump is
    // needed.
    void choose (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            if (box.getItemText (i) == text)
            {
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                return;
            }
        }
        ADD_FAILURE() << "no item " << text;
    }
}

TEST (ChordDnaStudyList, FiltersAndOrdersTheCatalogue)
{
    PageRig rig;
    installTable (rig);
    auto& page = *rig.page;

    // Playable studies first, catalogue order inside each group.
    EXPECT_EQ (visibleIds (page), juce::StringArray ({ "b", "c", "f", "a", "d", "e" }));

    rig.click (page.playableButton);
    EXPECT_TRUE (page.playableOnly);
    EXPECT_EQ (visibleIds (page), juce::StringArray ({ "b", "c", "f" }));
    EXPECT_EQ (page.playableButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff0eac79u);
    rig.click (page.playableButton);

    struct Case { const char* bpm; juce::StringArray ids; };
    // Both edges of 60-79 are inside the range. The studies without a tempo, "a", "d" and "e",
    // match no range, and a range without studies gives an empty list.
    for (const auto& c : { Case { "60-79", { "b", "f" } }, Case { "160+", { "c" } }, Case { "80-99", {} } })
    {
        choose (page.bpmBox, c.bpm);
        EXPECT_EQ (visibleIds (page), c.ids) << c.bpm;
    }
    choose (page.bpmBox, "Any BPM");

    choose (page.keyFilterBox, "A minor");
    EXPECT_EQ (visibleIds (page), juce::StringArray ({ "b", "f" }));
    choose (page.keyFilterBox, "Any key");

    choose (page.moodBox, "Bright");
    EXPECT_EQ (visibleIds (page), juce::StringArray ({ "c" }));
    choose (page.moodBox, "Any mood");

    // The search ignores case and surrounding spaces. It finds "b" by its genre and "e" by its
    // title.
    page.searchBox.setText ("  GOSPEL  ", true);
    pumpFor (20);
    EXPECT_EQ (visibleIds (page), juce::StringArray ({ "b", "e" }));
    page.searchBox.setText ("night", true);   // tags are searched too
    pumpFor (20);
    EXPECT_EQ (visibleIds (page), juce::StringArray ({ "c" }));
    page.searchBox.setText ({}, true);
    pumpFor (10);
    pumpFor (20);

    rig.click (page.recentButton);
    EXPECT_EQ (visibleIds (page), juce::StringArray ({ "c", "a" }));
    rig.click (page.recentButton);

    // "d" is pending, so this also shows that the favourites filter does not imply the playable
    // one.
    rig.p().catalogue.favourites = { "d" };
    rig.click (page.favouritesOnlyButton);
    EXPECT_EQ (visibleIds (page), juce::StringArray ({ "d" }));
    EXPECT_TRUE (page.favouritesOnlyButton.getToggleState());
    EXPECT_EQ (page.favouritesOnlyButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff0eac79u);
}

TEST (ChordDnaStudyList, CategoryMenuFollowsThePlayableSwitch)
{
    PageRig rig;
    installTable (rig);
    auto& page = *rig.page;
    const auto categories = dna::getCategoryNames();

    auto menuTexts = [&page]
    {
        juce::StringArray texts;
        for (int i = 0; i < page.categoryBox.getNumItems(); ++i)
            texts.add (page.categoryBox.getItemText (i));
        return texts;
    };

    // Only categories that hold a listed study appear. Any further category names have no study in
    // this table.
    EXPECT_EQ (menuTexts(), juce::StringArray ("All categories", categories[0], categories[1]));
    choose (page.categoryBox, categories[0]);
    EXPECT_EQ (visibleIds (page), juce::StringArray ({ "a" }));

    rig.click (page.playableButton);   // the pending-only category vanishes
    EXPECT_EQ (menuTexts(), juce::StringArray ("All categories", categories[1]));
    // Id 1 is "All categories". With the chosen category gone the selection falls back to it, and
    // the list shows every playable study instead of staying empty.
    EXPECT_EQ (page.categoryBox.getSelectedId(), 1);
    EXPECT_EQ (visibleIds (page), juce::StringArray ({ "b", "c", "f" }));

    // Turning the switch off brings the first category back, which moves this one from the second
    // to the third place in the menu. The selection has to follow the name, not the position.
    choose (page.categoryBox, categories[1]);
    rig.click (page.playableButton);
    EXPECT_EQ (page.categoryBox.getText(), categories[1]);   // a category that stays stays selected
}

TEST (ChordDnaStudyList, SelectionFollowsTheStudyAcrossRebuilds)
{
    PageRig rig;
    installTable (rig);
    auto& page = *rig.page;

    // The first call sets the highlight in the list box and the second loads the study through the
    // page.
    page.studyList.selectRow (1);   // "c"
    page.selectRow (1);
    EXPECT_EQ (rig.p().currentStudy.id, "c");

    // The recent filter moves "c" from row 1 to row 0. A highlight kept by row number would now
    // sit on "a".
    rig.click (page.recentButton);   // "c" is now row 0
    EXPECT_EQ (page.studyList.getSelectedRow(), 0);
    EXPECT_EQ (rig.p().currentStudy.id, "c");

    page.listBoxItemClicked (99, mouseEvent (page.studyList));   // past the end: ignored
    EXPECT_EQ (rig.p().currentStudy.id, "c");
}

TEST (ChordDnaStudyList, DoubleClickPlaysAPlayableStudy)
{
    PageRig rig;
    auto& page = *rig.page;
    // Uses the built-in catalogue. Row 1 has to be playable or the double click would have nothing
    // to play.
    ASSERT_TRUE (dna::isPlayable (page.visibleStudies.getReference (1)));

    page.listBoxItemDoubleClicked (1, mouseEvent (page.studyList, 2));
    EXPECT_EQ (rig.p().currentStudy.id, page.visibleStudies.getReference (1).id);
    EXPECT_TRUE (rig.p().chordPlayer.playing.load());
    // The play button shows the pause symbol while the player runs.
    EXPECT_EQ (page.playButton.getButtonText(), utf8 ("❚❚"));
    EXPECT_TRUE (page.statusText.isEmpty());

    // Clicking the current study again stops it and keeps the voicing.
    auto voicing = rig.p().chordVoicing;
    voicing.transpose = 2;
    rig.p().setChordVoicing (voicing);
    page.listBoxItemClicked (1, mouseEvent (page.studyList));
    EXPECT_FALSE (rig.p().chordPlayer.playing.load());
    EXPECT_EQ (rig.p().chordVoicing.transpose, 2);
}

TEST (ChordDnaStudyList, RowsOfStudiesWithoutTranscriptionAreDimmed)
{
    PageRig rig;
    installTable (rig);
    auto& page = *rig.page;

    auto paintRow = [&page] (int row, bool selected)
    {
        // A software image starts out transparent and its pixels can be read back directly, so a
        // row that paints nothing stays blank.
        juce::Image image (juce::Image::ARGB, 300, 56, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        page.paintListBoxItem (row, g, 300, 56, selected);
        return image;
    };

    const auto playable = paintRow (0, false);    // "b"
    const auto pending = paintRow (3, false);     // "a"
    // This point lies near the top of the row, clear of the text, and gives the plain background
    // colour.
    EXPECT_EQ (playable.getPixelAt (150, 4).getARGB(), 0xff161a1bu);

    // The facts line: bright accent for a playable study, amber otherwise.
    auto strongest = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Finds the pixel farthest from the row background. Smoothed text blends into the
        // background at its edges, so the farthest pixel comes closest to the real text colour.
        // Starting at -1 makes the first pixel count even if it equals the background.
        juce::Colour best;
        int bestDistance = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const int d = colourDistance (c, juce::Colour (0xff161a1b));
                if (d > bestDistance) { bestDistance = d; best = c; }
            }
        return best;
    };
    const auto brightFacts = strongest (playable, { 13, 39, 200, 12 });
    const auto amberFacts = strongest (pending, { 13, 39, 200, 12 });
    // Comparing channels instead of exact colours keeps the check independent of how the glyphs
    // are smoothed.
    EXPECT_GT (brightFacts.getGreen(), brightFacts.getRed());
    EXPECT_GT (amberFacts.getRed(), amberFacts.getBlue());

    const auto selected = paintRow (0, true);
    EXPECT_NE (selected.getPixelAt (150, 4).getARGB(), 0xff161a1bu);
    // Row 42 is past the six studies, and painting it must neither read outside the list nor draw
    // anything.
    EXPECT_TRUE (isBlank (paintRow (42, false)));
}
} // namespace dvk::test::chorddna

namespace dvk::test::chorddna
{
TEST (ChordDnaStudyList, TheHighlightedRowIsAlwaysTheLoadedStudy)
{
    PageRig rig;
    installTable (rig);
    auto& page = *rig.page;

    rig.selectStudy ("f");
    ASSERT_EQ (rig.p().currentStudy.id, "f");

    // A selected row of -1 means no highlight and is turned into an empty id, so both cases
    // compare as strings.
    auto highlighted = [&] { const int row = page.studyList.getSelectedRow();
                             return row >= 0 ? page.visibleStudies.getReference (row).id : juce::String(); };

    // Each filter step keeps the loaded study highlighted, whatever row it lands on, and
    // highlights nothing while it is filtered out; nothing is loaded by the highlight.
    struct Step { const char* search; const char* highlighted; };
    // "ee" occurs in the titles Bee, Cee, Dee and Eee gospel but not in Eff, so "f" drops out and
    // must come back highlighted when the search is cleared. "ef" and "f" keep it in the list,
    // "bee" hides it again.
    const Step steps[] = { { "ee", "" }, { "", "f" }, { "ef", "f" }, { "bee", "" }, { "f", "f" } };
    for (const auto& s : steps)
    {
        // The text change is announced through the message loop, so the list follows during the
        // pump.
        page.searchBox.setText (s.search, true);
        pumpFor (10);
        EXPECT_EQ (highlighted(), s.highlighted) << "search \"" << s.search << "\"";
        EXPECT_EQ (rig.p().currentStudy.id, "f") << s.search;
    }

    // A variation counts as its study.
    page.searchBox.setText ({}, true);
    // The variation is applied on the processor, so the page is told to rebuild. The highlight
    // then has to find the row of the study that the variation came from.
    ASSERT_TRUE (rig.p().applyVariation (dna::darker));
    page.rebuildList();
    EXPECT_EQ (highlighted(), "f");
}
}
