/*
 * Checks a JUCE look-and-feel through its font helpers, its colour table and the pixels it draws.
 * The drawing tests build a Theme and a bare component, call a draw method inside test::render,
 * then either sample single pixels with colourNear or compare whole images with sameImages.
 * Expected pixel colours are interpolated between gradient ends at the sampled row, so they depend
 * on the theme's geometry: a changed inset, corner or thumb size means working out the numbers
 * here again. Text is compared between two renders made on the same machine, so those tests do not
 * depend on which fonts are installed.
 */
#include "ui/shell/theme/Theme.h"

#include "Render.h"

#include <gtest/gtest.h>

namespace dvk
{
namespace
{
    using test::colourNear;
    using test::render;

    // The test below uses this list to decide which branch applies on the current machine. It has
    // to name the same families as the theme's own search: if the theme found a family missing
    // here, the branch that expects an empty name would fail.
    const juce::StringArray displayCandidates { "Futura", "Futura PT", "Century Gothic",
                                                "Avenir Next", "Segoe UI", "Helvetica Neue" };
    const juce::StringArray monoCandidates { "Menlo", "SF Mono", "Consolas",
                                             "Cascadia Mono", "DejaVu Sans Mono", "Courier New" };

    //==============================================================================
    TEST (ThemeFonts, FamilyMatchingIsExactAndOrdered)
    {
        struct Case { juce::StringArray candidates, installed; juce::String expected; };
        // An empty expected name means no match. In the second row "Futura" is passed over because
        // the installed "futura" differs in case, and the search goes on to "Segoe UI" instead of
        // giving up. The last two rows cover an empty list on either side.
        const Case cases[] = {
            { { "Futura" }, { "futura", "FUTURA" }, "" },                      // case differs: no match
            { { "Futura", "Segoe UI" }, { "futura", "Segoe UI" }, "Segoe UI" },
            { { "Menlo", "Consolas" }, { "Consolas", "Menlo" }, "Menlo" },     // candidate order wins
            { { "Futura" }, { "Futura PT" }, "" },                              // no prefix matching
            { { "Futura" }, {}, "" },
            { {}, { "Futura" }, "" },
        };

        for (auto& c : cases)
            EXPECT_EQ (theme::firstInstalledFamily (c.candidates, c.installed), c.expected)
                << c.candidates.joinIntoString (",") << " in " << c.installed.joinIntoString (",");
    }

    TEST (ThemeFonts, FamiliesResolveAgainstInstalledTypefaces)
    {
        // The fonts of the machine running the test, so which of the checks below apply varies
        // from one machine to another.
        const auto installed = juce::Font::findAllTypefaceNames();

        // Display: this machine carries none of the display candidates; the family is then
        // empty and text falls back to the framework's default face.
        if (theme::firstInstalledFamily (displayCandidates, installed).isEmpty())
        {
            EXPECT_TRUE (theme::displayTypefaceName().isEmpty());
            EXPECT_EQ (theme::displayFont (13.0f).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        }
        else
        {
            // Which candidate won is left open here; the check is that displayFont uses the same
            // family that displayTypefaceName reports.
            EXPECT_EQ (theme::displayFont (13.0f).getTypefaceName(), theme::displayTypefaceName());
        }

        // These families come before DejaVu Sans Mono in the preference order. If one of them is
        // installed it wins, and the fixed name expected below would be wrong for that machine.
        const auto earlierMono = juce::StringArray { "Menlo", "SF Mono", "Consolas", "Cascadia Mono" };
        // The false argument keeps the lookup case-sensitive, in line with the exact matching of
        // firstInstalledFamily. GTEST_SKIP leaves the test at this point, after the display font
        // checks have already run.
        if (! installed.contains ("DejaVu Sans Mono", false)
            || theme::firstInstalledFamily (earlierMono, installed).isNotEmpty())
            GTEST_SKIP() << "DejaVu Sans Mono is not the first installed mono candidate here";

        EXPECT_EQ (theme::monoFont (12.0f).getTypefaceName(), "DejaVu Sans Mono");
        EXPECT_EQ (theme::monoLabelFont (9.0f).getTypefaceName(), "DejaVu Sans Mono");
    }

    TEST (ThemeFonts, HelpersSetHeightStyleAndKerning)
    {
        const auto display = theme::displayFont (14.0f);
        EXPECT_FLOAT_EQ (display.getHeight(), 14.0f);
        EXPECT_FALSE (display.isBold());
        EXPECT_FLOAT_EQ (display.getExtraKerningFactor(), 0.0f);

        const auto bold = theme::displayFontBold (22.0f);
        EXPECT_TRUE (bold.isBold());
        EXPECT_FLOAT_EQ (bold.getHeight(), 22.0f);
        // Bold may change the style but not the family, so headings and body text stay in one
        // typeface.
        EXPECT_EQ (bold.getTypefaceName(), display.getTypefaceName());

        const auto mono = theme::monoFont (10.5f, juce::Font::bold);
        EXPECT_TRUE (mono.isBold());
        EXPECT_FLOAT_EQ (mono.getHeight(), 10.5f);

        // No style flag is passed, unlike the monoFont call above: bold and the wider spacing are
        // built into this helper.
        const auto label = theme::monoLabelFont (9.0f);
        EXPECT_TRUE (label.isBold());
        EXPECT_FLOAT_EQ (label.getHeight(), 9.0f);
        // JUCE takes the kerning factor as a proportion of the font height, so at 9 px each letter
        // gets 0.14 * 9 = 1.26 px of extra space.
        EXPECT_FLOAT_EQ (label.getExtraKerningFactor(), 0.14f);
        EXPECT_EQ (label.getTypefaceName(), mono.getTypefaceName());
    }

    //==============================================================================
    TEST (ThemeColours, ConstructorSetsThePalette)
    {
        Theme theme;

        // Values are 0xAARRGGBB. The text editor's highlight is the accent 12b981 at alpha 0x38,
        // which is 56 of 255 or about 22 percent, so selected text shows through it. The slider's
        // text box outline has alpha 0 and is therefore invisible.
        const std::pair<int, juce::uint32> ids[] = {
            { juce::ResizableWindow::backgroundColourId, 0xff070b0e },
            { juce::Label::textColourId, 0xffe6efea },
            { juce::ComboBox::backgroundColourId, 0xff11171b },
            { juce::ComboBox::textColourId, 0xffe6efea },
            { juce::ComboBox::outlineColourId, 0xff232e35 },
            { juce::ComboBox::arrowColourId, 0xff8fa29a },
            { juce::PopupMenu::backgroundColourId, 0xff11171b },
            { juce::PopupMenu::textColourId, 0xffe6efea },
            { juce::PopupMenu::highlightedBackgroundColourId, 0xff12b981 },
            { juce::PopupMenu::highlightedTextColourId, 0xff04120c },
            { juce::Slider::textBoxTextColourId, 0xffe6efea },
            { juce::Slider::textBoxOutlineColourId, 0x00000000 },
            { juce::Slider::rotarySliderFillColourId, 0xff12b981 },
            { juce::Slider::thumbColourId, 0xfff2f7f4 },
            { juce::TextEditor::backgroundColourId, 0xff151c21 },
            { juce::TextEditor::textColourId, 0xffe6efea },
            { juce::TextEditor::outlineColourId, 0xff232e35 },
            { juce::TextEditor::focusedOutlineColourId, 0xff12b981 },
            { juce::TextEditor::highlightColourId, 0x3812b981 },
            { juce::TextEditor::highlightedTextColourId, 0xfff2f7f4 },
            { juce::CaretComponent::caretColourId, 0xff12b981 },
            { juce::ScrollBar::thumbColourId, 0xff1f282f },
            { juce::TooltipWindow::backgroundColourId, 0xfff2f7f4 },
            { juce::TooltipWindow::textColourId, 0xffe9edf3 },
            { juce::TooltipWindow::outlineColourId, 0xfff2f7f4 },
        };

        // The constructor alone must have set these, since nothing is called between it and the
        // lookup. The id is printed in hex on failure because the loop gives no other clue to the
        // row.
        for (auto& [id, argb] : ids)
            EXPECT_EQ (theme.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

        // Ids outside the table keep the base scheme's value.
        juce::LookAndFeel_V4 base;
        // Compared with a fresh LookAndFeel_V4 instead of literals, so the expectation follows
        // whatever the base scheme of the JUCE in use contains.
        EXPECT_EQ (theme.findColour (juce::TextButton::buttonColourId), base.findColour (juce::TextButton::buttonColourId));
        EXPECT_EQ (theme.findColour (juce::ListBox::backgroundColourId), base.findColour (juce::ListBox::backgroundColourId));
    }

    TEST (ThemeColours, PaletteValuesAndGlobalInstance)
    {
        EXPECT_EQ (theme::palette::background.getARGB(), 0xff070b0eu);
        EXPECT_EQ (theme::palette::accent.getARGB(), 0xff12b981u);
        EXPECT_EQ (theme::palette::chipOn.getARGB(), 0xff10ae79u);
        EXPECT_EQ (theme::palette::danger.getARGB(), 0xffe2584cu);
        // One id is enough to tell the shared instance from a plain base look-and-feel: the
        // highlight has to be the accent checked above.
        EXPECT_EQ (theme::globalTheme.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff12b981u);
    }

    //==============================================================================
    // A 120 x 32 pill drawn at (10, 5) of a larger image, so the shadows below it are visible.
    struct ButtonLook
    {
        const char* name;
        juce::uint32 colour;
        // The first three reach the theme as component properties, the last two as arguments of
        // the draw call.
        bool flat, tab, tabActive, highlighted, down;
        juce::uint32 centreTop, centreBottom; // gradient ends through the centre, 0 for a blank centre
        juce::uint32 shadow;                 // pixel just under the button, 0 for none
        bool outlined, topLine;
    };

    juce::Image renderButtonBackground (Theme& theme, const ButtonLook& look)
    {
        juce::TextButton button ("Go");
        button.setSize (120, 32);
        // drawButtonBackground receives just a colour and two state flags, so the kind of button
        // travels in the component's properties. A misspelt key would raise no error; the theme
        // would simply not see the setting.
        button.getProperties().set ("flat", look.flat);
        button.getProperties().set ("tab", look.tab);
        button.getProperties().set ("tabActive", look.tabActive);

        return render (140, 50, [&] (juce::Graphics& g)
        {
            // Leaves 10 px free on both sides, 5 above and 50 - 5 - 32 = 13 below, room for a
            // shadow that falls outside the button's own bounds.
            g.setOrigin (10, 5);
            // Hover and press are passed in directly, so no mouse events or visible window are
            // needed. The colour is also an argument here and is not set on the button.
            theme.drawButtonBackground (g, button, juce::Colour (look.colour), look.highlighted, look.down);
        });
    }

    // The rows also fix which rule wins. The opaque accent keeps the primary look even with "tab"
    // set, a tab is then drawn by its active and hover state, and a transparent colour gets the
    // default gradient.
    TEST (ThemeButtons, BackgroundFollowsColourAndProperties)
    {
        const juce::Colour ordinary (0xff151c21);
        // The accent at half alpha. It must be treated like any other colour, with a gradient 5
        // percent brighter to 5 percent darker and no shadow, which shows that alpha counts when
        // the primary button is recognised.
        const juce::Colour halfAccent (0x8012b981);

        // "flat" does not mean the same for each kind: a primary button loses just its shadow, a
        // coloured or transparent one loses the outline and the top line, and the active tab still
        // has its glow. For the hovered and pressed inactive tabs both gradient ends are equal, as
        // their fill is one translucent white.
        const ButtonLook looks[] = {
            { "primary",             0xff12b981, false, false, false, false, false, 0xff34e49f, 0xff12b981, 0x470a8560, true,  true },
            { "primary hovered",     0xff12b981, false, false, false, true,  false, 0xff3fe5a4, 0xff12b981, 0x470a8560, true,  true },
            { "primary pressed",     0xff12b981, false, false, false, false, true,  0xff0a8560, 0xff12b981, 0x470a8560, true,  true },
            { "primary flat",        0xff12b981, true,  false, false, false, false, 0xff34e49f, 0xff12b981, 0,          true,  true },
            { "primary tab",         0xff12b981, false, true,  false, false, false, 0xff34e49f, 0xff12b981, 0x470a8560, true,  true },
            { "accent, other alpha", 0x8012b981, false, false, false, false, false,
                halfAccent.brighter (0.05f).getARGB(), halfAccent.darker (0.05f).getARGB(), 0, true, true },
            { "coloured",            0xff151c21, false, false, false, false, false,
                ordinary.brighter (0.05f).getARGB(), ordinary.darker (0.05f).getARGB(), 0, true, true },
            { "coloured flat",       0xff151c21, true,  false, false, false, false,
                ordinary.brighter (0.05f).getARGB(), ordinary.darker (0.05f).getARGB(), 0, false, false },
            { "transparent",         0x00000000, false, false, false, false, false, 0xff1a2228, 0xff10161a, 0, true,  true },
            { "transparent hovered", 0x00000000, false, false, false, true,  false, 0xff1f282f, 0xff1a2228, 0, true,  true },
            { "transparent pressed", 0x00000000, false, false, false, false, true,  0xff0d1215, 0xff10161a, 0, true,  true },
            { "transparent flat",    0x00000000, true,  false, false, false, false, 0xff1a2228, 0xff10161a, 0, false, false },
            { "active tab",          0x00000000, true,  true,  true,  false, false, 0xff34e49f, 0xff12b981, 0x4c12b981, false, true },
            { "inactive tab hovered", 0x00000000, true, true,  false, true,  false, 0x0bffffff, 0x0bffffff, 0, false, false },
            { "inactive tab pressed", 0x00000000, true, true,  false, false, true,  0x12ffffff, 0x12ffffff, 0, false, false },
        };

        Theme theme;

        for (auto& look : looks)
        {
            SCOPED_TRACE (look.name);
            const auto image = renderButtonBackground (theme, look);
            // Takes coordinates relative to the button and adds the origin set in
            // renderButtonBackground; the two offsets must change together.
            auto at = [&] (int x, int y) { return image.getPixelAt (10 + x, 5 + y); };

            // The gradient runs over the half-pixel inset bounds (0.5 .. 31.5).
            const auto centre = juce::Colour (look.centreTop).interpolatedWith (juce::Colour (look.centreBottom), 16.0f / 31.0f);
            // Pixel row 16 has its centre at 16.5, which is 16 below the top of the bounds at 0.5,
            // hence 16/31 of the way down. For the primary button green runs from 228 to 185,
            // giving 228 - 43 * 0.516, about 206. The tolerance of 3 absorbs rounding in the
            // renderer.
            EXPECT_TRUE (colourNear (at (60, 16), centre.getARGB(), 3));

            // The button covers rows 0 to 31, so row 33 lies clear of its edge and holds shadow or
            // nothing. Without a shadow the pixel must be fully transparent, with no tolerance.
            if (look.shadow != 0)
                EXPECT_TRUE (colourNear (at (60, 33), look.shadow, 3));
            else
                EXPECT_EQ (at (60, 33).getAlpha(), 0);

            // The outline covers row 0 fully; without it that row is only the fill's half-covered edge.
            EXPECT_EQ (at (60, 0).getAlpha() > 160, look.outlined);

            // The top line brightens row 1 against the fill's gradient below it.
            EXPECT_EQ (at (60, 1).getGreen() > at (60, 2).getGreen() + 6, look.topLine);
        }
    }

    TEST (ThemeButtons, IdleInactiveTabDrawsNothing)
    {
        Theme theme;
        const ButtonLook idle { "inactive tab", 0x00000000, true, true, false, false, false, 0, 0, 0, false, false };
        // The blank check covers the margin around the button too, so a stray shadow or outline
        // would also fail.
        EXPECT_TRUE (test::isBlank (renderButtonBackground (theme, idle)));

        // Not even as a non-flat tab with a colour of its own.
        const ButtonLook coloured { "coloured inactive tab", 0xff151c21, false, true, false, false, false, 0, 0, 0, false, false };
        // The same colour without "tab" gives the "coloured" row of the table above, so here the
        // tab rule must win over the button's colour.
        EXPECT_TRUE (test::isBlank (renderButtonBackground (theme, coloured)));
    }

    TEST (ThemeButtons, BoxyButtonsUseCorner8)
    {
        Theme theme;
        juce::TextButton button;
        button.setSize (120, 32);

        // The pixel's centre is (3.5, 3.5) and the bounds start at 0.5. With a corner of 8 the
        // arc's centre is (8.5, 8.5), 7.1 away and so within the radius. With 15.5 it is (16, 16),
        // 17.7 away and so outside.
        auto cornerPixel = [&] (bool boxy)
        {
            // Set on each call, for true and for false, because both calls share one button and
            // the property would otherwise carry over.
            button.getProperties().set ("boxy", boxy);
            const auto image = render (120, 32, [&] (juce::Graphics& g)
            {
                theme.drawButtonBackground (g, button, juce::Colour (0xff151c21), false, false);
            });
            // Alpha is an 8-bit value that GoogleTest would print as a character; as an int a
            // failure shows a readable number.
            return (int) image.getPixelAt (3, 3).getAlpha();
        };

        // Pixel (3, 3) lies inside a corner of 8 but outside a pill's corner of 15.5.
        EXPECT_GT (cornerPixel (true), 200);
        EXPECT_LT (cornerPixel (false), 20);
    }

    //==============================================================================
    struct TextLook
    {
        const char* name;
        juce::uint32 buttonColour;
        // The toggled flag becomes the button's toggle state, which in JUCE normally selects the
        // "on" text colour.
        bool tab, tabActive, toggled;
        juce::uint32 expectedColour;
        juce::Font font;
        juce::String shownText;
    };

    TEST (ThemeButtons, TextFontCaseAndColour)
    {
        // These three fonts are built from the theme's own helpers, so the reference text follows
        // the installed families while size, weight and spacing stay fixed.
        const auto tabFont = theme::monoFont (10.5f, juce::Font::bold).withExtraKerningFactor (0.14f);
        const auto primaryFont = theme::monoFont (11.5f, juce::Font::bold).withExtraKerningFactor (0.14f);
        const auto plainFont = theme::displayFont (12.5f, juce::Font::bold);

        // Tabs and primary buttons show their text in capitals, the rest as written. The accent
        // row has alpha 0xfe, a single step below opaque, and already falls back to the plain
        // font: the match with the accent is exact.
        const TextLook looks[] = {
            { "active tab",          0x00000000, true,  true,  false, 0xff04120c, tabFont,     "MIX DOWN" },
            { "inactive tab",        0x00000000, true,  false, false, 0xff8fa29a, tabFont,     "MIX DOWN" },
            { "primary",             0xff12b981, false, false, false, 0xffe6efea, primaryFont, "MIX DOWN" },
            { "accent, other alpha", 0xfe12b981, false, false, false, 0xffe6efea, plainFont,   "Mix down" },
            { "ordinary",            0x00000000, false, false, false, 0xffe6efea, plainFont,   "Mix down" },
            { "ordinary toggled on", 0x00000000, false, false, true,  0xffe6efea, plainFont,   "Mix down" },
        };

        Theme theme;

        for (auto& look : looks)
        {
            SCOPED_TRACE (look.name);

            juce::TextButton button ("Mix down");
            button.setSize (140, 30);
            // drawButtonText takes no colour argument, so the colour that marks a primary button
            // has to be set on the component, unlike in the background tests.
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (look.buttonColour));
            button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe6efea));
            // Red appears in no expected colour. If the theme used the "on" text colour for the
            // toggled button, the images would differ clearly.
            button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffff0000));
            button.setToggleState (look.toggled, juce::dontSendNotification);
            button.getProperties().set ("tab", look.tab);
            button.getProperties().set ("tabActive", look.tabActive);

            // Both state flags are true in each row while the reference ignores them, so hover and
            // press must leave the text unchanged.
            const auto actual = render (140, 30, [&] (juce::Graphics& g) { theme.drawButtonText (g, button, true, true); });
            const auto expected = render (140, 30, [&] (juce::Graphics& g)
            {
                // The reference fills the whole button area with centred text and no ellipsis.
                // Colour, font, capitals and position are thus checked together, and a shift in
                // the theme's text area would fail as well.
                g.setColour (juce::Colour (look.expectedColour));
                g.setFont (look.font);
                g.drawText (look.shownText, 0, 0, 140, 30, juce::Justification::centred, false);
            });

            // Two empty images would count as equal, so this makes sure that something was drawn
            // before they are compared.
            EXPECT_FALSE (test::isBlank (actual));
            EXPECT_TRUE (test::sameImages (actual, expected));
        }
    }

    //==============================================================================
    TEST (ThemeLabels, EveryLabelUsesTheDisplayFont)
    {
        Theme theme;

        juce::Label big ("big", "Tempo"), small ("small", "Tempo");
        // Deliberately far from the expected font in size and style, so the theme has to override
        // it for the two renders to match.
        big.setFont (juce::Font (30.0f, juce::Font::italic));
        small.setFont (theme::displayFont (13.0f));

        for (auto* label : { &big, &small })
        {
            // Painting a label goes through its look-and-feel, so without this the default one
            // would draw it and the theme would not be tested.
            label->setLookAndFeel (&theme);
            label->setSize (120, 30);
        }

        EXPECT_EQ (theme.getLabelFont (big), theme::displayFont (13.0f));

        // Paints the label as a whole component without putting it on screen, so the label's own
        // paint code picks the font through the theme.
        const auto drawnBig = render (120, 30, [&] (juce::Graphics& g) { big.paintEntireComponent (g, false); });
        const auto drawnSmall = render (120, 30, [&] (juce::Graphics& g) { small.paintEntireComponent (g, false); });
        EXPECT_FALSE (test::isBlank (drawnBig));
        EXPECT_TRUE (test::sameImages (drawnBig, drawnSmall));

        // JUCE asserts in debug builds when a look-and-feel is destroyed while a component still
        // refers to it. Clearing the pointer keeps the test independent of the order in which the
        // locals are destroyed.
        big.setLookAndFeel (nullptr);
        small.setLookAndFeel (nullptr);
    }

    TEST (ThemeFonts, MenuAndComboFontsAndBorder)
    {
        Theme theme;
        juce::ComboBox box;
        EXPECT_EQ (theme.getPopupMenuFont(), theme::displayFont (13.0f));
        EXPECT_EQ (theme.getComboBoxFont (box), theme::displayFont (13.0f));
        EXPECT_EQ (theme.getPopupMenuBorderSize(), 6);
    }

    //==============================================================================
    TEST (ThemeSliders, HorizontalSliderTrackValueAndThumb)
    {
        Theme theme;
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);

        const auto image = render (200, 30, [&] (juce::Graphics& g)
        {
            // The area starts at y = 3 and is 24 high, which puts the centre line at 3 + 12 = 15.
            // The value sits at x = 100; the two zeros are the minimum and maximum positions,
            // which a single-value slider does not need.
            theme.drawLinearSlider (g, 0, 3, 200, 24, 100.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        });

        // cy = 15: track from 12 to 18, thumb 18 x 18 around (100, 15), its shadow 2 px lower.
        EXPECT_TRUE (colourNear (image.getPixelAt (100, 15), 0xff12b981, 0));          // thumb dot
        // Row 15 has its centre at 15.5, 3.5 below the track's top at 12, and the track is 6 high.
        // Green therefore comes to 228 - 43 * 0.583, about 203.
        const auto valueMid = juce::Colour (0xff34e49f).interpolatedWith (juce::Colour (0xff12b981), 3.5f / 6.0f);
        EXPECT_TRUE (colourNear (image.getPixelAt (40, 15), valueMid.getARGB(), 3));   // value part
        const auto trackMid = juce::Colour (0xff070b0e).interpolatedWith (juce::Colour (0xff10161a), 3.5f / 6.0f);
        EXPECT_TRUE (colourNear (image.getPixelAt (160, 15), trackMid.getARGB(), 2));  // track past the thumb
        // The thumb ends at y = 24 and its shadow, 2 px lower, at 26, so row 25 shows the shadow
        // by itself. Its alpha 0x29 is 41 of 255, about 16 percent black.
        EXPECT_TRUE (colourNear (image.getPixelAt (100, 25), 0x29000000, 3));          // thumb shadow
        // The thumb spans y = 6 to 24. Row 7 has its centre at 7.5, 1.5 into those 18 px, so the
        // colour is already slightly darker than white: red is about 235.
        const auto thumbTop = juce::Colours::white.interpolatedWith (juce::Colour (0xff10161a), 1.5f / 18.0f);
        EXPECT_TRUE (colourNear (image.getPixelAt (100, 7), thumbTop.getARGB(), 3));  // thumb, white at its top
        EXPECT_EQ (image.getPixelAt (40, 8).getAlpha(), 0);                            // nothing above the track
    }

    // LinearHorizontal is left out of the styles because the theme draws that one itself, as the
    // test above shows.
    TEST (ThemeSliders, OtherLinearStylesAreTheBaseClasses)
    {
        Theme theme;

        const juce::Slider::SliderStyle styles[] = { juce::Slider::LinearVertical, juce::Slider::TwoValueHorizontal,
                                                     juce::Slider::LinearBar, juce::Slider::ThreeValueVertical };

        for (auto style : styles)
        {
            SCOPED_TRACE ((int) style);
            juce::Slider slider (style, juce::Slider::NoTextBox);
            // The slider resolves its colours through its look-and-feel, so both renders below use
            // the theme's palette and can differ just in the drawing code.
            slider.setLookAndFeel (&theme);
            slider.setSize (60, 160);

            const auto ours = render (60, 160, [&] (juce::Graphics& g)
            {
                theme.drawLinearSlider (g, 4, 4, 52, 152, 60.0f, 40.0f, 120.0f, style, slider);
            });
            const auto base = render (60, 160, [&] (juce::Graphics& g)
            {
                // The qualified name bypasses the theme's override and runs the base class's code
                // on the same object, with the same colours and arguments.
                theme.juce::LookAndFeel_V4::drawLinearSlider (g, 4, 4, 52, 152, 60.0f, 40.0f, 120.0f, style, slider);
            });

            EXPECT_FALSE (test::isBlank (ours));
            EXPECT_TRUE (test::sameImages (ours, base));
            slider.setLookAndFeel (nullptr);
        }
    }

    TEST (ThemeSliders, RotarySliderPassesBipolarAndEnabled)
    {
        Theme theme;

        // The arc flag says whether a value arc is expected. A bipolar range measures it from the
        // middle and a unipolar one from the start, so the value 0 gives no arc in either.
        struct Case { double min, max, value; bool enabled; bool arc; };
        const Case cases[] = {
            { -1.0, 1.0, 0.0, true, false },   // bipolar at its middle: no value arc
            { -1.0, 1.0, 0.6, true, true },
            { 0.0, 1.0, 0.0, true, false },    // unipolar at its start: no value arc
            { 0.0, 1.0, 0.5, true, true },
            { 0.0, 1.0, 0.5, false, true },    // disabled keeps a (desaturated) arc
        };

        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.min) + ".." + juce::String (c.max) + " @ " + juce::String (c.value));

            juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            slider.setRange (c.min, c.max);
            slider.setValue (c.value, juce::dontSendNotification);
            slider.setEnabled (c.enabled);
            // Overrides the theme's green fill so that the arc can be told from the rest of the
            // knob by colour alone.
            slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);

            // The theme receives a proportion, not the value: 0.6 in the range -1 to 1 becomes
            // 0.8. On its own that cannot tell a bipolar slider from a unipolar one; the
            // difference must come from the slider passed along.
            const float position = (float) slider.valueToProportionOfLength (c.value);
            const auto image = render (104, 104, [&] (juce::Graphics& g)
            {
                theme.drawRotarySlider (g, 0, 0, 104, 104, position, -2.4f, 2.4f, slider);
            });

            // How far red stands out above green and blue anywhere: only the value arc is red.
            int redExcess = 0;
            for (int y = 0; y < 104; ++y)
                for (int x = 0; x < 104; ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    // Nearly transparent pixels are left out: colours are stored multiplied by
                    // alpha in 8 bits, so reading them back at low alpha can exaggerate the
                    // difference between channels.
                    if (p.getAlpha() > 40)
                        redExcess = juce::jmax (redExcess, (int) p.getRed() - juce::jmax ((int) p.getGreen(), (int) p.getBlue()));
                }

            // The three outcomes have separate ranges: up to 8 for no arc, 9 to 59 for a disabled
            // one and above 150 for an enabled one. A disabled arc drawn in full colour therefore
            // fails, and so does a missing one.
            if (! c.arc)
                EXPECT_LE (redExcess, 8);
            else if (c.enabled)
                EXPECT_GT (redExcess, 150);
            else
                EXPECT_TRUE (redExcess > 8 && redExcess < 60) << redExcess; // desaturated, translucent

            // Pointer: grey when disabled, near white otherwise (centre (52, 52), pointing at valueAngle).
            const float angle = -2.4f + position * 4.8f;
            const float k2 = 0.88f * 0.635f * 50.0f;
            // Angle 0 points straight up and grows clockwise, so x uses the sine and y subtracts
            // the cosine. The radius is 0.66 * 27.94, about 18.4: at position 0.5 the sample is
            // (52, 33), at position 0.8 the angle is 1.44 and the sample is (70, 49).
            const auto tip = image.getPixelAt ((int) std::floor (52.0f + 0.66f * k2 * std::sin (angle)),
                                               (int) std::floor (52.0f - 0.66f * k2 * std::cos (angle)));
            EXPECT_TRUE (colourNear (tip, c.enabled ? 0xfff2f7f4 : 0xff5c6d66, 4));
        }
    }

    //==============================================================================
    TEST (ThemeScrollBars, ThumbOnlyInHoverColour)
    {
        Theme theme;
        juce::ScrollBar bar (true);

        struct Case { bool vertical, over; juce::Point<int> inside, outside; juce::uint32 colour; };
        // The outside points test two things. Those at 15 lie before the thumb's start at 20 and
        // show that no track is drawn; those at 9 are the first pixel past its thickness, which
        // runs from 3 to 9.
        const Case cases[] = {
            { true,  false, { 5, 35 },  { 5, 15 },  0xff1f282f },  // thumb (3, 20, 6, 30)
            { true,  true,  { 5, 45 },  { 9, 35 },  0xff5c6d66 },
            { false, false, { 35, 5 },  { 15, 5 },  0xff1f282f },  // thumb (20, 3, 30, 6)
            { false, true,  { 45, 5 },  { 35, 9 },  0xff5c6d66 },
        };

        for (auto& c : cases)
        {
            const auto image = render (100, 100, [&] (juce::Graphics& g)
            {
                // The mouse-down flag is true in all rows, yet the rows without hover expect the
                // idle colour: pressing alone must not change the thumb. The thumb reaches to 50,
                // so the image has to be larger than the 12 x 12 area passed here.
                theme.drawScrollbar (g, bar, 0, 0, 12, 12, c.vertical, 20, 30, c.over, true);
            });

            EXPECT_TRUE (colourNear (image.getPixelAt (c.inside.x, c.inside.y), c.colour, 0));
            EXPECT_EQ (image.getPixelAt (c.outside.x, c.outside.y).getAlpha(), 0);
        }
    }

    TEST (ThemeComboBoxes, UnfocusedBoxOutlineFillAndArrow)
    {
        Theme theme;
        juce::ComboBox box;
        box.setSize (160, 30);

        const auto image = render (160, 30, [&] (juce::Graphics& g)
        {
            theme.drawComboBox (g, 160, 30, false, 130, 0, 30, 30, box);
        });

        // With zero tolerance on the first and last rows, the outline has to cover those pixels
        // completely instead of blending with the fill.
        EXPECT_TRUE (colourNear (image.getPixelAt (80, 0), 0xff232e35, 0));     // outline, top edge
        EXPECT_TRUE (colourNear (image.getPixelAt (80, 29), 0xff232e35, 0));    // outline, bottom edge
        // The same reasoning as for the buttons: the inset bounds run from 0.5 to 29.5, and row 15
        // has its centre 15 px into those 29.
        const auto mid = juce::Colour (0xff1a2228).interpolatedWith (juce::Colour (0xff10161a), 15.0f / 29.0f);
        EXPECT_TRUE (colourNear (image.getPixelAt (80, 15), mid.getARGB(), 2));
        // The arrow's lowest point is at (147, 17.2), drawn in the dim colour over the fill.
        const auto arrow = image.getPixelAt (147, 16);
        // The fill's red is about 21 at this height, so a value above 0x40, which is 64, can come
        // just from the arrow. The exact shade is not checked because the sample lies near the
        // arrow's tip, where edges are blended.
        EXPECT_GT (arrow.getRed(), 0x40);
        EXPECT_GT (arrow.getGreen(), arrow.getRed());
    }
}
} // namespace dvk
