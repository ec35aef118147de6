/*
 * Checks the update banner's buttons, layout and painting, then the file chooser factory through
 * the dialog it opens. The banner tests share a fixture holding one 600 x 44 banner; they set its
 * message or size, then read bounds or render a new image. The factory test works from outside: it
 * launches the chooser, searches the desktop for the built-in dialog, and asks the browser inside
 * which files its filter accepts. That browser belongs to the dialog, so it can be used only until
 * the chooser is reset.
 */
#include <gtest/gtest.h>

#include "ui/shell/overlays/FileChoosers.h"
#include "ui/shell/overlays/UpdateBanner.h"
#include "ui/shell/theme/Theme.h"
#include "support/TempHome.h"
#include "OverlayTestSupport.h"
#include "support/TestDisplay.h"

using dvk::UpdateBanner;
using dvk::test::anyPixel;
using dvk::test::colourDistance;
using dvk::test::renderOver;

namespace
{
    // The theme is declared first so that it outlives the banner, and TearDown detaches it before
    // either is destroyed.
    class UpdateBannerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            banner.setLookAndFeel (&theme);
            banner.setSize (600, 44);
        }

        void TearDown() override { banner.setLookAndFeel (nullptr); }

        dvk::Theme theme;
        UpdateBanner banner;
    };
}

TEST_F (UpdateBannerTest, HasItsTwoButtonsWithTheirTextsAndTooltip)
{
    EXPECT_EQ (banner.updateButton.getButtonText(), "Update");
    // The label is not ASCII, so its bytes have to be passed explicitly as UTF-8.
    EXPECT_EQ (banner.dismissButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x95")));
    EXPECT_EQ (banner.dismissButton.getTooltip(), "Dismiss - don't remind me about this version");
    EXPECT_TRUE (banner.updateButton.isVisible());
    EXPECT_TRUE (banner.dismissButton.isVisible());

    // Both keep the look-and-feel's own button colours.
    EXPECT_FALSE (banner.updateButton.isColourSpecified (juce::TextButton::buttonColourId));
    EXPECT_FALSE (banner.dismissButton.isColourSpecified (juce::TextButton::buttonColourId));
    EXPECT_TRUE (banner.message.isEmpty());
}

TEST_F (UpdateBannerTest, EachButtonCallsItsOwnCallback)
{
    // Without targets a click does nothing.
    banner.updateButton.triggerClick();
    banner.dismissButton.triggerClick();
    // Both clicks are only queued until messages run. They must be delivered while the callbacks
    // are still empty, or they would be counted below.
    dvk::test::pumpFor (50);

    int updates = 0, dismissals = 0;
    banner.onUpdate = [&] { ++updates; };
    banner.onDismiss = [&] { ++dismissals; };

    dvk::test::clickAndWait (banner.updateButton, [&] { return updates > 0; });
    EXPECT_EQ (updates, 1);
    // The other counter is checked after each click, which would reveal callbacks that are swapped
    // or shared.
    EXPECT_EQ (dismissals, 0);

    dvk::test::clickAndWait (banner.dismissButton, [&] { return dismissals > 0; });
    EXPECT_EQ (updates, 1);
    EXPECT_EQ (dismissals, 1);
}

TEST_F (UpdateBannerTest, ButtonsAreCutFromTheRightAndTheMessageKeepsClearOfThem)
{
    // From the right: a 10 px margin, 30 px for dismiss, an 8 px gap and 94 px for update, so at
    // width 600 they start at 560 and 458. The message runs from 16 to 24 px before the update
    // button, 458 - 24 - 16 = 418 wide. At 182 that leaves 40 - 24 - 16 = 0. Narrower still, the
    // buttons shrink against a left margin of 10: at 150 the update button keeps 102 - 10 = 92.
    struct Case { int w, h; juce::Rectangle<int> dismiss, update, messageArea; };
    const Case cases[] = {
        { 600, 44, { 560, 7, 30, 30 }, { 458, 7, 94, 30 }, { 16, 0, 418, 44 } },
        { 182, 44, { 142, 7, 30, 30 }, { 40, 7, 94, 30 },  { 16, 0, 0, 44 } },
        { 150, 44, { 110, 7, 30, 30 }, { 10, 7, 92, 30 },  { 16, 0, 0, 44 } },    // no room for the message
        { 30, 44,  { 10, 7, 10, 30 },  { 10, 7, 0, 30 },   { 16, 0, 0, 44 } },
        { 10, 10,  { 10, 7, 0, 0 },    { 10, 7, 0, 0 },    { 16, 0, 0, 10 } },
    };
    for (const auto& c : cases)
    {
        banner.setSize (c.w, c.h);
        EXPECT_EQ (banner.dismissButton.getBounds(), c.dismiss) << c.w;
        EXPECT_EQ (banner.updateButton.getBounds(), c.update) << c.w;
        EXPECT_EQ (banner.getMessageArea(), c.messageArea) << c.w;
        // Empty parts have no meaningful order: at width 150 the empty message area ends at 16, to
        // the right of the update button's start at 10.
        if (c.update.getWidth() > 0 && c.messageArea.getWidth() > 0)
        {
            EXPECT_LT (c.messageArea.getRight(), c.update.getX()) << c.w;
        }
    }
}

TEST_F (UpdateBannerTest, PaintsTheStripTheBorderAndTheMessage)
{
    auto image = renderOver (banner, juce::Colours::black);
    // Column 6 lies inside the left border but before the message area, which starts at 16, so it
    // shows the bare strip.
    EXPECT_LE (colourDistance (image.getPixelAt (6, 22), juce::Colour (0xff151c21)), 2);     // strip
    EXPECT_LE (colourDistance (image.getPixelAt (0, 22), juce::Colour (0xff6ef2b4)), 12);    // border
    EXPECT_LE (colourDistance (image.getPixelAt (300, 0), juce::Colour (0xff6ef2b4)), 12);

    auto isText = [] (juce::Colour c) { return colourDistance (c, juce::Colour (0xffe6efea)) < 50; };
    // With no message there must be no text-coloured pixel; otherwise the check after setting one
    // would prove nothing.
    EXPECT_FALSE (anyPixel (image, banner.getMessageArea(), isText));

    banner.message = "ZOLVA 0.16.0 is available  -  Faster stems";
    image = renderOver (banner, juce::Colours::black);
    EXPECT_TRUE (anyPixel (image, banner.getMessageArea(), isText));
}

TEST_F (UpdateBannerTest, LongMessageIsCutBeforeTheButtons)
{
    banner.message = "ZOLVA 0.16.0 is available  -  " + juce::String::repeatedString ("Better drums, better bass. ", 20);
    banner.updateButton.setVisible (false);   // look at the message alone
    banner.dismissButton.setVisible (false);
    auto image = renderOver (banner, juce::Colours::black);

    // The tolerance is wider than in the test above, so that faint glyph edges count too when
    // looking for text that spilled over.
    auto isText = [] (juce::Colour c) { return colourDistance (c, juce::Colour (0xffe6efea)) < 80; };
    const auto area = banner.getMessageArea();
    EXPECT_TRUE (anyPixel (image, area, isText));
    // At width 600 this covers columns 434 to 596 and rows 2 to 41: everything right of the
    // message area except the outermost pixels, where the border is.
    EXPECT_FALSE (anyPixel (image, { area.getRight(), 2, banner.getWidth() - area.getRight() - 3, 40 }, isText));

    // A banner narrower than 182 px draws no message at all.
    banner.setSize (170, 44);
    // At 170 the update button would start at 170 - 10 - 30 - 8 - 94 = 28, and 28 - 24 = 4 lies
    // left of the message's start at 16. The buttons are still hidden, so nearly the whole banner
    // can be searched.
    image = renderOver (banner, juce::Colours::black);
    EXPECT_FALSE (anyPixel (image, { 2, 2, 166, 40 }, isText));
}

//==============================================================================
namespace
{
    // The built-in dialog is a top-level component, so it is listed by the desktop and has no
    // parent to search from. A null result is also used to prove that the dialog has closed.
    juce::FileChooserDialogBox* findDialog()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                return box;
        return nullptr;
    }

    // Searches depth first, starting with the component itself, and returns null when no browser
    // lies below it.
    juce::FileBrowserComponent* findBrowser (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
            return b;
        for (auto* child : c.getChildren())
            if (auto* b = findBrowser (*child))
                return b;
        return nullptr;
    }

    /** Opens the chooser as the pages do (asynchronously) and finds the browser it shows. */
    juce::FileBrowserComponent* openBrowser (juce::FileChooser& chooser)
    {
        // The call returns at once with the dialog already on the desktop, so no messages need to
        // be pumped before searching. The result callback is empty because no file is ever picked.
        chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [] (const juce::FileChooser&) {});
        auto* box = findDialog();
        return box != nullptr ? findBrowser (*box) : nullptr;
    }
}

TEST (FileChooserFactory, OffersTheGivenPatternOrAllFiles)
{
    // A platform dialog runs outside JUCE's component tree, where findDialog could not see it.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a desktop file dialog program is installed; this test inspects the built-in dialog";

    ASSERT_TRUE (dvk::test::internWindowManagerAtoms()) << "no display";

    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    const auto json = folder.getChildFile ("catalogue.json");
    const auto midi = folder.getChildFile ("study.mid");
    const auto text = folder.getChildFile ("notes.txt");
    for (auto& f : { json, midi, text })
        ASSERT_TRUE (f.replaceWithText ("x"));

    // A pattern of nothing but spaces and tabs counts as no pattern, just like an empty one, and
    // accepts all three files.
    struct Case { const char* patterns; bool json, midi, text; };
    const Case cases[] = {
        { "*.json", true,  false, false },
        { "*.mid",  false, true,  false },
        { "",       true,  true,  true },
        { "  \t ",  true,  true,  true },
    };

    for (const auto& c : cases)
    {
        auto chooser = dvk::makeFileChooser ("Export the catalogue", folder.getFolder(), c.patterns);
        ASSERT_NE (chooser, nullptr);
        auto* browser = openBrowser (*chooser);
        ASSERT_NE (browser, nullptr) << "patterns \"" << c.patterns << "\"";

        EXPECT_EQ (findDialog()->getName(), "Export the catalogue");
        EXPECT_EQ (browser->getRoot(), folder.getFolder());
        EXPECT_EQ (browser->isFileSuitable (json), c.json) << c.patterns;
        EXPECT_EQ (browser->isFileSuitable (midi), c.midi) << c.patterns;
        EXPECT_EQ (browser->isFileSuitable (text), c.text) << c.patterns;

        // From here on browser points into a destroyed dialog and must not be used.
        chooser.reset();   // closes the dialog; nothing is left on the desktop
        dvk::test::pumpFor (20);
        EXPECT_EQ (findDialog(), nullptr);
    }
}
