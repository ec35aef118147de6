// The preset browser: filters, chips, rows and their star zone, loading into a layer,
// favourites on disk, and installing a library folder.
#include "InstrumentsTestSupport.h"

using namespace dvk::test;

namespace
{
    // Tests the preset browser from the library on disk through the filtered rows to the layer
    // that gets loaded. Search text, category and the favourites switch together decide the page's
    // filteredPresets, and clicks, stars and loading all address a preset by its row in that list,
    // so a row number is good just for the current filter. Mouse events are built by hand and
    // passed straight to the list, while the search field, buttons and installer need the message
    // loop to run. The last test starts without a library and installs one from a folder.
    juce::MouseEvent mouseAt (juce::Component& c, int x, int y)
    {
        const juce::Point<float> p ((float) x, (float) y);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, p, now, 1, false);
    }

    class PresetBrowserTest : public InstrumentsPageTest
    {
    protected:
        void SetUp() override
        {
            // The library has to be on disk before the page is made, since the tests expect its
            // rows right away without asking for a rescan.
            writeStandardLibrary();
            makePage();
        }

        /** The names of the listed rows, joined by commas. */
        juce::String shownNames() const
        {
            juce::StringArray names;
            for (const auto& p : page->filteredPresets)
                names.add (p.name);
            return names.joinIntoString (",");
        }

        /** Types into the search field; the field reports its change through the message loop. */
        void search (const juce::String& text)
        {
            page->searchEditor.setText (text, juce::sendNotification);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        }

        // Looks in the filtered rows, not in the whole library, so the same row can give another
        // key once the filter changes.
        juce::String keyOfRow (int row) const { return page->filteredPresets.getReference (row).getFavouriteKey(); }

        void click (int x, int y)
        {
            auto& list = *page->presetList;
            // Calling mouseDown() directly skips JUCE's hit test, so a test can also click below
            // the last row or on a list one pixel high.
            list.mouseDown (mouseAt (list, x, y));
        }
    };
}

TEST_F (PresetBrowserTest, FiltersBySearchCategoryAndFavourites)
{
    ASSERT_EQ (shownNames(), "Grand Piano,Soft Keys,Warm Air,Glass Bell");

    struct Case { const char* search; const char* category; const char* expected; int rows; };
    // Each search text differs from the one before it. A TextEditor reports nothing when it is
    // given the text it already holds, and the category set by hand would then not be applied.
    const Case cases[] {
        { "   ",     "",     "Grand Piano,Soft Keys,Warm Air,Glass Bell", 4 },   // spaces filter nothing
        { "KEYS",    "",     "Grand Piano,Soft Keys", 2 },                       // matches the category, any case
        { " warm ",  "",     "Warm Air", 1 },
        { "bell",    "Pads", "", 0 },
        { "",        "Pads", "Warm Air", 1 },
        { "nothing", "",     "", 0 },
    };

    for (const auto& c : cases)
    {
        page->categoryFilter = c.category;
        search (c.search);
        EXPECT_EQ (shownNames(), c.expected) << c.search << " / " << c.category;
        // Rows are 34 pixels high, so four rows make 136. An empty list keeps a height of 1, never
        // 0.
        EXPECT_EQ (page->presetList->getHeight(), juce::jmax (1, 34 * c.rows));
    }

    // A filter that matches nothing: a 1-pixel list on which clicks do nothing.
    click (20, 0);
    EXPECT_TRUE (processor->getLayerPresetName (0).isEmpty());

    page->categoryFilter = {};
    search ({});

    // Favourites only, and removing a star makes the row go at once.
    processor->presetLibrary.setFavourite ("Pads/Warm Air", true);
    page->favouritesButton.triggerClick();
    // The mark was set in the library directly, without telling the page. Turning the filter on
    // must therefore read the library's current favourites.
    pumpUntil ([this] { return page->favouritesOnly; }, 2000);
    EXPECT_EQ (page->favouritesButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff6ef2b4u);
    EXPECT_EQ (shownNames(), "Warm Air");

    page->toggleFavouriteAt (0);
    EXPECT_TRUE (page->filteredPresets.isEmpty());
    EXPECT_FALSE (processor->presetLibrary.favourites.contains ("Pads/Warm Air"));
}

TEST_F (PresetBrowserTest, ChipsSelectAndClearTheCategory)
{
    ASSERT_EQ (page->categoryChips.size(), 3);
    auto* pads = page->categoryChips[1];
    ASSERT_EQ (pads->getButtonText(), "Pads");
    EXPECT_FALSE (pads->getProperties()["flat"]);

    pads->triggerClick();
    pumpUntil ([this] { return page->categoryFilter == "Pads"; }, 2000);
    EXPECT_EQ (shownNames(), "Warm Air");
    EXPECT_EQ (pads->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_EQ (pads->findColour (juce::TextButton::textColourOffId).getARGB(), 0xff04120cu);
    EXPECT_EQ (page->categoryChips[0]->findColour (juce::TextButton::buttonColourId).getAlpha(), 0);

    // Choosing the category that is already selected clears it, so all four presets return and the
    // chip loses its highlight.
    page->selectCategory ("Pads");
    EXPECT_TRUE (page->categoryFilter.isEmpty());
    EXPECT_EQ (page->filteredPresets.size(), 4);
    EXPECT_EQ (pads->findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8fa29au);
}

TEST_F (PresetBrowserTest, RowClicksLoadAndTheStarZoneTogglesTheFavourite)
{
    const int w = page->presetList->getWidth();
    // With a width of 234 the star box covers x 192 to 219. The cases sit on both sides of each
    // edge: 191 and 220 load the preset, 192 and 219 toggle the star.
    ASSERT_EQ (w, 234);

    struct Case { int x; bool favourite; };
    const Case cases[] {
        // The zone is the drawn star box [w - 42, w - 14).
        { w - 43, false },
        { w - 42, true },
        { w - 35, true },
        { w - 15, true },
        { w - 14, false },
        { 20,     false },
    };

    for (const auto& c : cases)
    {
        // Emptied before each click, so a key found afterwards can come just from that click.
        processor->layerPresetKeys[0] = {};
        // The mark carries over from case to case, so the test compares before and after instead
        // of expecting a fixed value.
        const bool wasFavourite = processor->presetLibrary.favourites.contains (keyOfRow (1));

        click (c.x, 34 + 17);     // row 1

        const bool nowFavourite = processor->presetLibrary.favourites.contains (keyOfRow (1));
        EXPECT_EQ (nowFavourite != wasFavourite, c.favourite) << c.x;
        // One click does one thing: a click on the star must not load the preset, and a click
        // beside it must not change the mark.
        EXPECT_EQ (processor->layerPresetKeys[0] == keyOfRow (1), ! c.favourite) << c.x;
    }

    // The favourites file holds the marks.
    processor->presetLibrary.setFavourite (keyOfRow (1), false);
    click (w - 20, 34 * 2 + 5);
    const auto file = dvk::instruments::getFavouritesFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("Pads/Warm Air"));
    EXPECT_TRUE (page->filteredPresets.getReference (2).isFavourite);

    // Rows past the end do nothing.
    processor->layerPresetKeys[0] = {};
    // Four rows end at y 136, so y 138 works out as row 4, one past the last. The page's own
    // methods get row numbers that are too high as well and must ignore them.
    click (20, 34 * 4 + 2);
    page->loadPresetAt (4);
    page->toggleFavouriteAt (9);
    EXPECT_TRUE (processor->layerPresetKeys[0].isEmpty());
}

TEST_F (PresetBrowserTest, LoadingIntoASwitchedOffLayerSwitchesOnlyThatLayerOn)
{
    page->selectLayer (1);
    ASSERT_FALSE (processor->layerOn[1].load());
    // Layer A is switched off too, so that loading into B can be seen to leave A's switch alone.
    processor->setLayerEnabled (0, false);

    page->loadPresetAt (3);
    EXPECT_TRUE (processor->layerOn[1].load());
    EXPECT_FALSE (processor->layerOn[0].load());
    EXPECT_EQ (page->layerOnButton.getButtonText(), "ON");
    EXPECT_EQ (processor->getLayerPresetName (1), keyOfRow (3));
    EXPECT_EQ (page->presetList->currentKey, keyOfRow (3));
    // The key is there at once, but the sound itself arrives later, hence the wait. No filter is
    // set, so row 3 and entry 3 of the library are the same preset.
    EXPECT_TRUE (waitForLayerLoad (1, processor->presetLibrary.presets.getReference (3).displayName));
}

TEST_F (PresetBrowserTest, RowsPaintTheCurrentPresetAndTheStars)
{
    page->loadPresetAt (0);
    processor->presetLibrary.setFavourite (keyOfRow (1), true);
    // The mark was set in the library without the page knowing. The rows carry their own
    // isFavourite, so they have to be built again before the star can be painted.
    page->rebuildPresetList();

    auto& list = *page->presetList;
    const auto image = renderComponent (list, juce::Colour (0xff11171b));
    const int w = list.getWidth();

    // Current row: the accent bar at x 3..6 and the tinted body.
    EXPECT_LE (colourDistance (image.getPixelAt (4, 17), juce::Colour (0xff12b981)), 4);
    // Compares the same spot in row 0 and in row 1, which is not the current one, so the tint is
    // checked without fixing its exact colour.
    EXPECT_GT (image.getPixelAt (100, 4).getGreen(), image.getPixelAt (100, 34 + 4).getGreen());

    // Row 1 is a favourite: a light star; row 2 is not.
    EXPECT_TRUE (anyPixelNear (image, { w - 42, 34, 28, 34 }, juce::Colour (0xff6ef2b4), 30));
    EXPECT_FALSE (anyPixelNear (image, { w - 42, 68, 28, 34 }, juce::Colour (0xff6ef2b4), 30));

    // Hovering a row paints its body.
    list.mouseMove (mouseAt (list, 50, 34 * 2 + 10));
    EXPECT_EQ (list.hoverRow, 2);
    // y 306 would be row 9, past the four rows, so hovering has to fall back to -1.
    list.mouseMove (mouseAt (list, 50, 34 * 9));
    EXPECT_EQ (list.hoverRow, -1);
}

TEST_F (InstrumentsPageTest, InstallingAFolderBringsTheLibraryView)
{
    makePage();
    ASSERT_FALSE (page->hasLibrary());
    ASSERT_TRUE (page->installButton.isVisible());

    // Not a folder (also what a cancelled chooser gives): nothing happens.
    page->installLibraryFromFolder (juce::File());
    page->installLibraryFromFolder (home.getHome().getChildFile ("missing"));
    EXPECT_TRUE (page->statusText.isEmpty());

    TempFolder source;
    writeSinePreset (source.getChildFile ("Keys/Felt Piano.wav"));
    writeSinePreset (source.getChildFile ("Keys/nested/Upright.wav"));
    // Three files go in but two are counted: the one under Misc is left out. The file in the
    // nested folder still belongs to Keys, the top folder it lies in.
    writeSinePreset (source.getChildFile ("Misc/Ignored.wav"));

    page->installLibraryFromFolder (source.getFolder());
    EXPECT_EQ (page->statusText, juce::String (juce::CharPointer_UTF8 ("Installing\xe2\x80\xa6")));
    // The install ends through the message loop, so the test pumps it until the page reports that
    // it is done. The status text was already set before installLibraryFromFolder() returned.
    ASSERT_TRUE (pumpUntil ([&] { return ! page->isInstalling(); }, 10000));
    EXPECT_EQ (page->statusText, "Installed 2 instrument samples");
    EXPECT_EQ (page->statusTicks, 240);
    EXPECT_TRUE (page->hasLibrary());
    EXPECT_FALSE (page->installButton.isVisible());
    ASSERT_EQ (page->categoryChips.size(), 1);
    EXPECT_EQ (page->categoryChips[0]->getButtonText(), "Keys");
    EXPECT_EQ (page->filteredPresets.size(), 2);
    EXPECT_FALSE (page->keyboard->getBounds().isEmpty());

    // The next refresh loads the first row, since layer A has none.
    page->refresh();
    EXPECT_EQ (processor->getLayerPresetName (0), page->filteredPresets.getReference (0).getFavouriteKey());

    // Installing the same files again counts them as present.
    page->installLibraryFromFolder (source.getFolder());
    ASSERT_TRUE (pumpUntil ([&] { return ! page->isInstalling(); }, 10000));
    EXPECT_EQ (page->statusText, "Installed 2 instrument samples");
}
