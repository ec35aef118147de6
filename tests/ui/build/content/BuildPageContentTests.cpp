/*
 * Exercises the build page's form in front of a real processor. A form test fills processor.spec,
 * makes a Content, works it through its controls or methods, and reads the outcome from the spec,
 * the controls or the stored user lists. Layout and colour are checked as exact numbers, so a
 * change of spacing or theme has to be carried over here. The user's genres and drum samples sit
 * in lists outside the fixture, which therefore empties them around each test. Where JUCE delivers
 * a click or callback later, the test runs the message loop briefly before it checks.
 */
#include <gtest/gtest.h>

#include "model/options/CustomDrums.h"
#include "model/options/CustomGrooves.h"
#include "model/options/Options.h"
#include "processor/DravikAudioProcessor.h"
#include "support/AudioFiles.h"
#include "support/Signals.h"
#include "support/TempHome.h"
#include "ui/build/BuildPageContent.h"
#include "ui/shell/theme/Theme.h"

#include <juce_audio_formats/juce_audio_formats.h>

using Content = dvk::BuildPage::Content;

namespace
{
    // Empties the user's drum samples and genres. Drums go from the highest index down, so a
    // removal never shifts an index that is still to be visited.
    void clearUserLists()
    {
        auto& drums = dvk::drums::getCustomDrums();
        for (int c = 0; c < dvk::drums::numCategories; ++c)
            for (int i = drums.getNumDrums (c); --i >= 0;)
                drums.remove (c, i);
        auto& grooves = dvk::options::getCustomGrooves();
        for (const auto& name : grooves.getNames())
            grooves.remove (name);
    }

    // Writes a sine tone, not silence, at 48 kHz: 0.1 s is 4800 samples and 5 s is 240000. It
    // returns void because ASSERT_TRUE needs that, and a failed assertion leaves only this helper,
    // not the calling test.
    void writeSilentWav (const juce::File& file, double seconds)
    {
        const auto quiet = dvk::test::signals::sine (382.0, (int) (seconds * 48000.0), 48000.0, 1, 0.25f);
        ASSERT_TRUE (dvk::test::writeAudioFile (file, quiet, 48000.0, 16));
    }

    // Gives each test a private home folder, a processor and, through makeContent, a form whose
    // change notifications are counted in changes.
    class BuildContentTest : public ::testing::Test
    {
    protected:
        // Runs after the members are constructed, so the lists are cleared while the temporary
        // home is already in force.
        void SetUp() override    { clearUserLists(); }
        void TearDown() override
        {
            // The form goes first, so it no longer exists while the lists it shows are being
            // emptied.
            content.reset();
            clearUserLists();
        }

        // Makes the form, replacing an earlier one. Tests that need certain starting values write
        // them to processor.spec before this call. The height of 100 is a placeholder, as the form
        // sets its own height when it lays itself out.
        Content& makeContent (int width = 1000)
        {
            content = std::make_unique<Content> (processor);
            content->setLookAndFeel (&theme);
            content->onChange = [this] { ++changes; };
            content->setSize (width, 100);
            content->resized();
            return *content;
        }

        // The order of these members matters. home comes first, so the environment is redirected
        // before the processor is constructed and restored only after it is gone; theme and
        // processor precede content, which uses both and must be destroyed before them.
        dvk::test::TempHome home;
        dvk::Theme theme;
        DravikAudioProcessor processor;
        std::unique_ptr<Content> content;
        int changes = 0;
    };
}

//==============================================================================
TEST_F (BuildContentTest, BuildsEveryControlFromTheSpecification)
{
    processor.spec.root = 3;
    processor.spec.bpm = 300;          // from an old project: shown clamped, kept in the spec
    processor.spec.scale = 4;
    processor.spec.voiceGender = "female";
    processor.spec.drums[8] = { 3, 100 };   // 100 lies past the options
    auto& c = makeContent();

    // Item ids are root + 1, because a JUCE ComboBox keeps id 0 for "nothing selected": root 3
    // shows as id 4.
    EXPECT_EQ (c.keyBox.getSelectedId(), 4);
    EXPECT_EQ (c.tempoSlider.getValue(), 220.0);
    EXPECT_EQ (processor.spec.bpm, 300);
    EXPECT_EQ (c.scaleChips.size(), 9);
    // A selected chip has an opaque fill, an unselected one a fully transparent fill; the text
    // colours of the voice chips below switch in the same way.
    EXPECT_EQ (c.scaleChips[4]->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff10ae79u);
    EXPECT_EQ (c.scaleChips[0]->findColour (juce::TextButton::buttonColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (c.voiceChips[2]->findColour (juce::TextButton::textColourOffId).getARGB(), 0xff04120cu);
    EXPECT_EQ (c.voiceChips[0]->findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8fa29au);

    // These counts also decide where the user's samples begin. Category 5 has 64 built-in sounds
    // at indexes 0 to 63, so the first added sample gets index 64. A different number of built-in
    // sounds changes the meaning of stored indexes above it.
    const int expectedCounts[] = { 64, 64, 55, 13, 25, 64, 64, 30, 7 };
    for (int cat = 0; cat < 9; ++cat)
    {
        EXPECT_EQ (processor.spec.builtInDrumCounts[(size_t) cat], expectedCounts[cat]) << cat;
        EXPECT_EQ (c.drumPickers[cat]->options.size(), expectedCounts[cat]) << cat;
    }

    // Out-of-range drum choices are kept as they are until the drum options are rebuilt.
    EXPECT_EQ (c.drumPickers[8]->selected, (std::vector<int> { 3, 100 }));
    // Category 8 has 7 options, indexes 0 to 6, so the rebuild drops 100 and keeps 3.
    c.refreshDrumOptions();
    EXPECT_EQ (processor.spec.drums[8], (std::vector<int> { 3 }));

    EXPECT_EQ (c.familyChips.size(), 11);
    // The extra pill is the add button, which stays last, after the built-in and user genres.
    EXPECT_EQ (c.groovePills.size(), dvk::options::getAllGenres().size() + 1);
    EXPECT_EQ (c.groovePills.getLast()->getButtonText(), juce::String::fromUTF8 ("\xef\xbc\x8b Genre"));
    EXPECT_EQ (c.addSamplesButton.getButtonText(), juce::String::fromUTF8 ("\xef\xbc\x8b Samples"));
    EXPECT_EQ (c.sectionButtons[2]->getButtonText(), "+ Hook");
    EXPECT_EQ (c.lyricsCounter.getText(), "0 characters");
    EXPECT_EQ (c.promptCounter.getText(), "Nothing to compose from yet");
    EXPECT_EQ (c.exampleButtons.size(), 4);
    EXPECT_EQ (c.dice[2].getTooltip(), "Randomize groove");

    // A family that is off keeps its selection but its picker takes no clicks.
    EXPECT_FALSE (processor.spec.instOn[1]);
    EXPECT_FALSE (c.familyPickers[1]->enabled);
    // Both start as true, so the check on the first one fails unless the picker really reports
    // false.
    bool interceptsSelf = true, interceptsChildren = true;
    c.familyPickers[1]->getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    EXPECT_FALSE (interceptsSelf);
}

TEST_F (BuildContentTest, ModeDecidesWhichControlsShow)
{
    // Mode 1 is the prompt form and mode 0 the guided one. The lyrics editor is checked here
    // because it shows in prompt mode too, unlike the key, groove and scale controls.
    processor.spec.composeMode = 1;
    auto& c = makeContent();
    EXPECT_TRUE (c.promptEditor.isVisible());
    EXPECT_TRUE (c.exampleButtons[0]->isVisible());
    EXPECT_FALSE (c.keyBox.isVisible());
    EXPECT_FALSE (c.dice[0].isVisible());
    EXPECT_FALSE (c.groovePills[0]->isVisible());
    EXPECT_FALSE (c.scaleChips[0]->isVisible());
    EXPECT_TRUE (c.lyricsEditor.isVisible());
    EXPECT_TRUE (c.guidedTab.getProperties()["tab"]);
    EXPECT_TRUE (c.promptTab.getProperties()["tabActive"]);
    // The vocals card is the last one and ends at 526 + 252 = 778; the bottom margin of 24 makes
    // 802.
    EXPECT_EQ (c.getHeight(), 802);

    // triggerClick only posts the click, so the message loop must run before its effect can be
    // seen.
    c.guidedTab.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.spec.composeMode, 0);
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (c.keyBox.isVisible());
    EXPECT_TRUE (c.groovePills[0]->isVisible());
    EXPECT_FALSE (c.promptEditor.isVisible());
    EXPECT_FALSE (c.promptTab.getProperties()["tabActive"]);

    // Clicking the active tab again does nothing.
    c.setComposeMode (0);
    EXPECT_EQ (changes, 1);
}

//==============================================================================
TEST_F (BuildContentTest, GuidedLayoutFollowsTheWidth)
{
    // Column widths are the form's width less 48, giving 852, 820 and 752. The middle case sits
    // exactly on the 820 limit at which the chips change from five to four a row. Nine scale chips
    // then need three rows instead of two, and one more row of 36 px turns the foundation height
    // of 186 into 222.
    struct Case { int width; int perRow; int foundationH; int instrumentsH; };
    const Case cases[] = { { 900, 5, 186, 216 }, { 868, 4, 222, 216 }, { 800, 4, 222, 292 } };

    for (const auto& tc : cases)
    {
        auto& c = makeContent (tc.width);
        const int w = tc.width - 48;
        ASSERT_GE (c.cards.size(), 9u);
        EXPECT_EQ (c.cards[0], juce::Rectangle<int> (24, 78, w, tc.foundationH)) << tc.width;
        // Cards are 16 px apart. At width 900 the drums card starts at 78 + 186 + 16 = 280, and
        // the next at 280 + 254 + 16 = 550, which is drumsY + 270.
        const int drumsY = 78 + tc.foundationH + 16;
        EXPECT_EQ (c.cards[1], juce::Rectangle<int> (24, drumsY, w, 254));
        EXPECT_EQ (c.dropArea, c.cards[1]);
        EXPECT_EQ (c.cards[2], juce::Rectangle<int> (24, drumsY + 270, w, tc.instrumentsH));

        // Foundation: key, scale chips in rows of perRow.
        EXPECT_EQ (c.keyBox.getBounds(), juce::Rectangle<int> (42, 148, 104, 28));
        const int innerW = w - 36;
        // Chips are 8 px apart, so five leave 32 px of gaps and four leave 24, which is why 8 is
        // added back in the narrow case. The widths come to (816 - 32) / 5 = 156, (784 + 8 - 32) /
        // 4 = 190 and (716 + 8 - 32) / 4 = 173, rounded down.
        const int chipW = (innerW + (w <= 820 ? 8 : 0) - 32) / tc.perRow;
        // The chip at index perRow is the first of the second row, so it is back at the left edge
        // and one 36 px step lower.
        EXPECT_EQ (c.scaleChips[tc.perRow]->getBounds(), juce::Rectangle<int> (42, 184 + 36, chipW, 28));
        EXPECT_EQ (c.tempoReadout.getBounds(), juce::Rectangle<int> (42 + innerW - 92, 138, 92, 30));

        // Drums: dice and "＋ Samples" at the top right, the info button beside the heading.
        EXPECT_EQ (c.dice[0].getBounds(), juce::Rectangle<int> (24 + w - 42, drumsY + 13, 24, 24));
        EXPECT_EQ (c.addSamplesButton.getBounds(), juce::Rectangle<int> (24 + w - 154, drumsY + 13, 104, 24));
        EXPECT_EQ (c.drumsInfoButton.getBounds(), juce::Rectangle<int> (88, drumsY + 14, 20, 20));
        EXPECT_EQ (c.headings[1].area.getWidth(), innerW - 144);
        // Three columns share the width with two gaps of 16. At width 900, colW is (816 - 32) / 3
        // = 261.
        const int colW = (innerW - 32) / 3;
        // Category 4 is the middle column of the second row, 66 px below the first. At width 900
        // its picker spans x 319 to 548, and the 28 px audition button starts at 552, ending flush
        // with the column.
        EXPECT_EQ (c.drumPickers[4]->getBounds(), juce::Rectangle<int> (42 + colW + 16, drumsY + 56 + 66 + 18, colW - 32, 28));
        EXPECT_EQ (c.auditionButtons[4]->getBounds(), juce::Rectangle<int> (42 + colW + 16 + colW - 28, drumsY + 56 + 66 + 18, 28, 28));

        // The form ends 24 px below the Vocals · Lyrics card, the last card.
        EXPECT_EQ (c.getHeight(), c.cards.back().getBottom() + 24);
        EXPECT_EQ (c.headings.back().text, juce::String::fromUTF8 ("Vocals \xc2\xb7 Lyrics"));
        EXPECT_EQ (c.cards.back().getY(), c.cards[7].getY() + 188);
    }
}

TEST_F (BuildContentTest, PromptLayoutAndVocalsCard)
{
    processor.spec.composeMode = 1;
    auto& c = makeContent (1000);
    ASSERT_EQ (c.cards.size(), 2u);
    // The card holds every example whole: 4 x 30 + 312.
    EXPECT_EQ (c.cards[0], juce::Rectangle<int> (24, 78, 952, 432));
    EXPECT_EQ (c.promptEditor.getBounds(), juce::Rectangle<int> (42, 134, 916, 190));
    for (auto* example : c.exampleButtons)
    {
        EXPECT_EQ (example->getHeight(), 26) << example->getButtonText();
        EXPECT_LE (example->getBottom(), c.cards[0].getBottom() - 10) << example->getButtonText();
    }
    // The top follows from the card above: 78 + 432 + 16 = 526.
    EXPECT_EQ (c.cards[1], juce::Rectangle<int> (24, 526, 952, 252));
    // Vocals: editor 108, counter, label, then 20-px voice chips one pixel lower than the gap.
    EXPECT_EQ (c.lyricsEditor.getBounds(), juce::Rectangle<int> (42, 582, 916, 108));
    EXPECT_EQ (c.voiceChips[0]->getBounds(), juce::Rectangle<int> (42, 741, 56, 20));
    // Each of the first two chips takes 56 px plus a gap of 8, so the third starts at 42 + 64 + 64
    // = 170.
    EXPECT_EQ (c.voiceChips[2]->getBounds(), juce::Rectangle<int> (42 + 64 + 64, 741, 71, 20));

    // Header: tabW = min (max (952 / 6, 120), 180) = 158.
    EXPECT_EQ (c.headerArea, juce::Rectangle<int> (24, 26, 324, 34));
    // Two tabs of 158 px with 4 px of padding at either end fill the header's 324 px.
    EXPECT_EQ (c.promptTab.getBounds(), juce::Rectangle<int> (28 + 158, 30, 158, 26));
    EXPECT_EQ (c.texts[0].text, "Describe the track and press Compose.");
    // The hint starts 16 px after the header, at 24 + 324 + 16 = 364, and runs to the column's
    // right edge at 976, which leaves 612.
    EXPECT_EQ (c.texts[0].area, juce::Rectangle<int> (364, 35, 612, 16));
}

TEST_F (BuildContentTest, ChipRulesAndNarrowHeader)
{
    struct Case { const char* text; int width; };
    const Case widths[] = { { "Any", 56 }, { "Female", 71 }, { "+ Bridge", 86 }, { "", 56 } };
    for (const auto& tc : widths)
        EXPECT_EQ (Content::chipWidth (tc.text), tc.width) << tc.text;

    // A chip wider than the whole area goes to the second row, leaving the first empty.
    juce::OwnedArray<juce::TextButton> chips;
    chips.add (new juce::TextButton ("A very long chip name"));
    // The result is the height used: two rows of 28 with a gap of 8 make 64, and the chip lands at
    // y = 20 + 36 = 56. It keeps its full width of 185 although the area is only 100 wide.
    // measureChips has to agree with this figure.
    EXPECT_EQ (Content::flowChips (chips, { 10, 20, 100, 200 }), 64);
    EXPECT_EQ (chips[0]->getBounds(), juce::Rectangle<int> (10, 56, 185, 28));
    EXPECT_EQ (Content::measureChips (chips, 100), 64);

    // A form narrower than the tab header keeps the header centred on the column.
    auto& c = makeContent (280);
    // The tabs stop shrinking at 120 px, so the header needs 2 x 120 + 8 = 248 while the column
    // has only 280 - 48 = 232. Centred on x = 140, it starts at 16. The hint text has no room
    // left, and its width ends at 0 instead of going negative.
    EXPECT_EQ (c.headerArea, juce::Rectangle<int> (16, 26, 248, 34));
    EXPECT_EQ (c.texts[0].area.getWidth(), 0);
}

//==============================================================================
TEST_F (BuildContentTest, PlainEditsWriteTheSpecification)
{
    processor.spec.grooves = { 3 };
    auto& c = makeContent();

    // Genres keep the order of choice; the last one cannot be switched off.
    c.groovePills[0]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.spec.grooves, (std::vector<int> { 3, 0 }));
    // Starting from { 3, 0 }, the first call removes 3; the second would empty the list and is
    // refused, so { 0 } remains.
    c.toggleGenre (3);
    c.toggleGenre (0);
    EXPECT_EQ (processor.spec.grooves, (std::vector<int> { 0 }));
    EXPECT_EQ (c.groovePills[0]->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff10ae79u);
    EXPECT_EQ (c.groovePills[3]->findColour (juce::TextButton::buttonColourId).getARGB(), 0x00000000u);

    // With a synchronous notification the listener has run by the time setValue returns, so no
    // message loop is needed here.
    c.tempoSlider.setValue (97.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.spec.bpm, 97);

    c.selectScale (7);
    EXPECT_EQ (processor.spec.scale, 7);
    EXPECT_EQ (c.scaleChips[7]->findColour (juce::TextButton::textColourOnId).getARGB(), 0xff04120cu);

    c.setVoice (1);
    EXPECT_EQ (processor.spec.voiceGender, "male");
    c.setVoice (0);
    EXPECT_EQ (processor.spec.voiceGender, "");

    // The earlier state is read first, so the test does not depend on which families are on by
    // default.
    const bool wasOn = processor.spec.instOn[4];
    c.toggleFamily (4);
    EXPECT_EQ (processor.spec.instOn[4], ! wasOn);
    EXPECT_EQ (c.familyPickers[4]->enabled, ! wasOn);

    const bool moodWas = processor.spec.mood[5];
    c.moodChips[5]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.spec.mood[5], ! moodWas);

    c.useExamplePrompt (1);
    EXPECT_EQ (processor.spec.prompt, "Warm neo-soul groove with Rhodes, brushed drums and a lazy bassline");
    EXPECT_EQ (c.promptCounter.getText(), "67 characters");

    // Arrangement: add, auto, remove, out-of-range removal changes nothing.
    c.clearArrangement();
    EXPECT_TRUE (processor.spec.arrangement.empty());
    c.appendSection (3);
    EXPECT_EQ (processor.spec.arrangement, (std::vector<int> { 3 }));
    // The automatic arrangement replaces the list: the single 3 added before is gone, not followed
    // by the new entries.
    c.autoArrangement();
    EXPECT_EQ (processor.spec.arrangement, (std::vector<int> { 0, 1, 2, 1, 3, 2, 4 }));
    // Removal goes by position, not by section. Position 1 holds the first of two 1s, and the
    // second 1 stays.
    c.removeArrangementEntry (1);
    EXPECT_EQ (processor.spec.arrangement, (std::vector<int> { 0, 2, 1, 3, 2, 4 }));
    const int before = changes;
    // Six entries are left, so 6 is one past the last valid position and -1 one before the first.
    // Neither may change the list or send a notification.
    c.removeArrangementEntry (6);
    c.removeArrangementEntry (-1);
    EXPECT_EQ (changes, before);
    EXPECT_EQ (processor.spec.arrangement.size(), 6u);
}

TEST_F (BuildContentTest, RandomChoicesStayInTheirRanges)
{
    auto& c = makeContent();
    // One draw could meet the limits by luck, so the checks are repeated over 40 rounds.
    for (int round = 0; round < 40; ++round)
    {
        c.randomizeAll();
        const auto& s = processor.spec;
        EXPECT_GE (s.bpm, 80);
        EXPECT_LE (s.bpm, 170);
        EXPECT_EQ (c.keyBox.getSelectedId(), s.root + 1);
        EXPECT_EQ (s.grooves.size(), 1u);
        EXPECT_LT (s.grooves[0], c.genreCount);
        EXPECT_TRUE (std::any_of (s.instOn.begin(), s.instOn.end(), [] (bool b) { return b; }));
        EXPECT_TRUE (std::any_of (s.mood.begin(), s.mood.end(), [] (bool b) { return b; }));
        EXPECT_TRUE (std::any_of (s.harmony.begin(), s.harmony.end(), [] (bool b) { return b; }));
        for (int cat = 0; cat < 9; ++cat)
        {
            const auto& sel = s.drums[(size_t) cat];
            EXPECT_GE (sel.size(), 1u);
            EXPECT_LE (sel.size(), 3u);
            EXPECT_TRUE (std::is_sorted (sel.begin(), sel.end()));
            // The spec and the control showing it must agree after every draw, here for the drums
            // and below for the families.
            EXPECT_EQ (c.drumPickers[cat]->selected, sel);
        }
        for (int f = 0; f < 11; ++f)
            EXPECT_EQ (c.familyPickers[f]->enabled, s.instOn[(size_t) f]);
    }
    // One randomizeAll notifies seven times, and making the form adds nothing: 40 rounds give 280.
    // A change in how many notifications it sends means changing the 7.
    EXPECT_EQ (changes, 40 * 7);

    // randomSubset: distinct, sorted, never more than there are options, at least one.
    struct Case { int n, k; size_t size; };
    // The second case asks for more than exists and gets 2. The last two show the minimum of one:
    // with no options at all, the single value still has to be below 1.
    const Case cases[] = { { 5, 3, 3 }, { 2, 3, 2 }, { 0, 2, 1 }, { 7, 0, 1 } };
    for (const auto& tc : cases)
    {
        const auto subset = Content::randomSubset (tc.n, tc.k);
        EXPECT_EQ (subset.size(), tc.size);
        // greater_equal finds the first neighbours that do not strictly rise, so a repeat such as
        // 2, 2 is caught as well as a wrong order. Finding none proves the subset both sorted and
        // distinct.
        EXPECT_TRUE (std::adjacent_find (subset.begin(), subset.end(), std::greater_equal<int>()) == subset.end());
        for (int v : subset)
            EXPECT_LT (v, std::max (tc.n, 1));
    }
}

//==============================================================================
TEST_F (BuildContentTest, UserGenresAreAddedTrimmedAndRemovedByName)
{
    auto& c = makeContent();
    const int builtIn = dvk::options::getBuiltInGenres().size();

    c.addCustomGenre ("  Hyperpop  ");
    c.addCustomGenre ("Amapiano");
    c.addCustomGenre ("Amapiano");   // exists: ignored
    c.addCustomGenre ("AMAPIANO");   // the same genre in other letters: ignored
    c.addCustomGenre ("   ");       // empty: ignored
    c.addCustomGenre (dvk::options::getBuiltInGenres()[2]);
    c.addCustomGenre (dvk::options::getBuiltInGenres()[2].toLowerCase());
    EXPECT_EQ (dvk::options::getCustomGrooves().getNames(), juce::StringArray ({ "Hyperpop", "Amapiano" }));
    // User genres are numbered after the built-in ones in the order they were added, and adding
    // one also selects it. The pill count is builtIn + 3: two user genres and the add button.
    EXPECT_EQ (processor.spec.grooves, (std::vector<int> { 0, builtIn, builtIn + 1 }));
    EXPECT_EQ (c.groovePills.size(), builtIn + 3);
    EXPECT_EQ (c.groovePills[builtIn]->getButtonText(), "Hyperpop");
    EXPECT_EQ (c.groovePills[builtIn]->getTooltip(), "Custom genre - right-click to remove.");
    // The file holds one name a line, separated by CR LF, with no line break after the last.
    EXPECT_EQ (dvk::options::getCustomGrooves().getFile().loadFileAsString(), "Hyperpop\r\nAmapiano");

    // Removing a selected user genre drops it; the later one keeps its selection by name.
    c.removeCustomGenre ("Hyperpop");
    EXPECT_EQ (processor.spec.grooves, (std::vector<int> { 0, builtIn }));
    EXPECT_EQ (c.groovePills[builtIn]->getButtonText(), "Amapiano");

    // Removing the only selected genre leaves the first built-in one.
    processor.spec.grooves = { builtIn };
    c.removeCustomGenre ("Amapiano");
    EXPECT_EQ (processor.spec.grooves, (std::vector<int> { 0 }));
    EXPECT_EQ (dvk::options::getCustomGrooves().getFile().loadFileAsString(), "");
    EXPECT_EQ (c.groovePills.size(), builtIn + 1);
}

TEST_F (BuildContentTest, DroppedFilesBecomeDrumSamplesOnce)
{
    dvk::test::TempFolder folder;
    const auto kit = folder.getChildFile ("Kit");
    writeSilentWav (kit.getChildFile ("Big Snare.wav"), 0.1);
    writeSilentWav (kit.getChildFile ("deep/Kick 808.wav"), 0.1);
    const auto clap = folder.getChildFile ("Clap One.wav");
    writeSilentWav (clap, 0.1);
    const auto notes = folder.getChildFile ("notes.txt");
    notes.replaceWithText ("x");

    auto& c = makeContent();
    struct Interest { juce::StringArray files; bool interested; };
    // The decision rests on the paths: one folder is enough even beside a text file, the extension
    // may be in capitals, and the file need not exist. An empty list is refused.
    const Interest interest[] = {
        { { notes.getFullPathName() }, false },
        { { notes.getFullPathName(), kit.getFullPathName() }, true },
        { { "/nowhere/LOUD.WAV" }, true },
        { {}, false },
    };
    for (const auto& tc : interest)
        EXPECT_EQ (c.isInterestedInFileDrag (tc.files), tc.interested) << tc.files.joinIntoString (",");

    c.fileDragEnter ({ clap.getFullPathName() }, 0, 0);
    EXPECT_TRUE (c.dragOver);
    // The snare arrives twice, through its folder and by its own path, and the clap is listed
    // twice. Each must be stored once, the kick is found in a subfolder, the text file is skipped,
    // and the whole drop counts as one change.
    c.filesDropped ({ kit.getFullPathName(), kit.getChildFile ("Big Snare.wav").getFullPathName(),
                      clap.getFullPathName(), clap.getFullPathName(), notes.getFullPathName() }, 0, 0);
    EXPECT_FALSE (c.dragOver);
    EXPECT_EQ (changes, 1);

    auto& store = dvk::drums::getCustomDrums();
    EXPECT_EQ (store.getNames (1), juce::StringArray ({ "Big Snare" }));
    // The category comes from the file name. "Kick 808" belongs in category 4, not in category 0,
    // where the audition test keeps its kicks.
    EXPECT_EQ (store.getNames (4), juce::StringArray ({ "Kick 808" }));
    EXPECT_EQ (store.getNames (5), juce::StringArray ({ "Clap One" }));
    EXPECT_EQ (c.drumPickers[5]->options.size(), 64 + 1);
    EXPECT_EQ (c.drumPickers[5]->options[64], "Clap One");
    EXPECT_TRUE (dvk::drums::getCustomDrums().getFile().loadFileAsString().contains ("Clap One"));

    // Removing every sample: a selection of only user samples falls back to {0}.
    processor.spec.drums[5] = { 64 };
    c.drumPickers[5]->selected = { 64 };
    c.removeAllDrumSamples();
    // Index 64 no longer exists once the samples are gone, and the selection must not end up
    // empty.
    EXPECT_EQ (processor.spec.drums[5], (std::vector<int> { 0 }));
    EXPECT_EQ (c.drumPickers[5]->options.size(), 64);
    // Existence is checked separately because getSize gives 0 for a missing file too: the list is
    // saved as an empty file, not deleted.
    EXPECT_TRUE (dvk::drums::getCustomDrums().getFile().existsAsFile());
    EXPECT_EQ (dvk::drums::getCustomDrums().getFile().getSize(), 0);
}

TEST_F (BuildContentTest, AuditionPlaysTheFirstSelectedSound)
{
    dvk::test::TempFolder folder;
    const auto longKick = folder.getChildFile ("Long Kick.wav");
    writeSilentWav (longKick, 5.0);
    auto& store = dvk::drums::getCustomDrums();
    // The samples are stored before the form is made, so they are among its options. Two entries
    // with missing files put Long Kick at n + 2, and an index off by one or two would give silence
    // instead of its sound.
    store.add (0, { "Gone Kick", folder.getChildFile ("missing.wav").getFullPathName() });
    store.add (0, { "Other Kick", folder.getChildFile ("missing2.wav").getFullPathName() });
    store.add (0, { "Long Kick", longKick.getFullPathName() });

    auto& c = makeContent();
    const int n = processor.spec.builtInDrumCounts[0];

    // A sample whose file has disappeared stays silent.
    processor.spec.drums[0] = { n };
    c.auditionDrum (0);
    EXPECT_EQ (processor.previewBuffer.getNumSamples(), 0);

    // The user's third sample, selected first, plays cut to three seconds.
    processor.spec.drums[0] = { n + 2, 1 };
    c.auditionDrum (0);
    EXPECT_EQ (processor.previewBuffer.getNumSamples(), (int) (3.0 * processor.sampleRate));

    // Nothing selected plays built-in sound 0.
    processor.spec.drums[0].clear();
    // The buffer still holds exactly three seconds from the previous step, so a length above zero
    // and below that shows that a new sound replaced it.
    c.auditionDrum (0);
    EXPECT_GT (processor.previewBuffer.getNumSamples(), 0);
    EXPECT_LT (processor.previewBuffer.getNumSamples(), (int) (3.0 * processor.sampleRate));
}

TEST_F (BuildContentTest, FolderImportMessages)
{
    // The arguments are the number of samples added and the number of audio files found: nothing
    // found and nothing new get different messages, and a single sample gets the singular.
    EXPECT_EQ (Content::describeFolderImport (0, 0), "No audio files (.wav / .aif / .aiff / .flac / .mp3 / .ogg) were found in that folder.");
    EXPECT_EQ (Content::describeFolderImport (0, 3), "No new audio files were found in that folder.");
    EXPECT_EQ (Content::describeFolderImport (1, 1), "1 sample added to your drum options (routed by filename).");
    EXPECT_EQ (Content::describeFolderImport (12, 12), "12 samples added to your drum options (routed by filename).");
}

//==============================================================================
TEST_F (BuildContentTest, PaintsCardsAndTheDropHighlight)
{
    auto& c = makeContent (1000);
    const auto drop = c.dropArea;
    const int probeX = drop.getCentreX() + 200;   // on the straight part of the outline's top edge

    // Calls paint directly, which draws the form's own cards and outline without its child
    // components, so the probed pixels cannot be covered by a control.
    auto render = [&c]
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paint (g);
        return image;
    };

    const auto plain = render();
    c.fileDragEnter ({}, 0, 0);
    const auto highlighted = render();
    c.fileDragExit ({});

    const auto outline = highlighted.getPixelAt (probeX, drop.getY() + 1);
    EXPECT_GT (outline.getGreen(), 120);
    EXPECT_GT (outline.getGreen(), plain.getPixelAt (probeX, drop.getY() + 1).getGreen() + 60);

    // Inside the card the tint adds a little green over the card's own colour.
    const auto inside = highlighted.getPixelAt (drop.getX() + 60, drop.getBottom() - 20);
    // The same point is read from both images, well away from the outline, so the difference comes
    // from the tint alone.
    const auto before = plain.getPixelAt (drop.getX() + 60, drop.getBottom() - 20);
    EXPECT_GT (inside.getGreen(), before.getGreen());
    EXPECT_FALSE (c.dragOver);
}

TEST_F (BuildContentTest, LateCallOutResultsNeverReachADestroyedForm)
{
    auto& c = makeContent();
    // The form is placed in a real desktop window, so that the call-out has something on screen to
    // point at.
    juce::Component window;
    window.setSize (1000, 800);
    window.addAndMakeVisible (c);
    window.addToDesktop (0);
    window.setVisible (true);

    c.showAddGenrePanel();
    dvk::AddGenrePanel* panel = nullptr;
    // The panel is a child of the call-out box, which is a desktop component of its own. That is
    // why it is looked up here and why it outlives the form.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            for (auto* child : box->getChildren())
                if (auto* p = dynamic_cast<dvk::AddGenrePanel*> (child))
                    panel = p;
    ASSERT_NE (panel, nullptr);

    // The page replaces the form while the panel is open; the name typed afterwards is dropped.
    content.reset();
    panel->getNameField().setText ("Late Genre");
    panel->addClicked();
    // Gives a callback that was posted rather than called directly the time to arrive before the
    // list is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (dvk::options::getCustomGrooves().getNames().contains ("Late Genre"));
}

TEST_F (BuildContentTest, DrumsInfoOpensItsPanelInACallOut)
{
    auto& c = makeContent();
    juce::Component window;
    window.setSize (1000, 800);
    window.addAndMakeVisible (c);
    window.addToDesktop (0);
    window.setVisible (true);

    c.drumsInfoButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    juce::Component* panel = nullptr;
    juce::CallOutBox* box = nullptr;
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if ((box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i))) != nullptr)
            break;
    ASSERT_NE (box, nullptr);
    ASSERT_GT (box->getNumChildComponents(), 0);
    panel = box->getChildComponent (0);
    EXPECT_EQ (panel->getBounds().getWidth(), 300);
    EXPECT_EQ (panel->getBounds().getHeight(), 132);

    juce::Image image (juce::Image::ARGB, 300, 132, true);
    {
        juce::Graphics g (image);
        // Unlike paint, this draws the child components too, so text held in a child would be seen
        // as well.
        panel->paintEntireComponent (g, true);
    }
    EXPECT_EQ (image.getPixelAt (4, 4).getARGB(), 0xff11171bu);
    EXPECT_EQ (image.getPixelAt (296, 128).getARGB(), 0xff11171bu);

    // Title and body text lie in their areas: some pixels there differ from the fill.
    auto anyText = [&image] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() != 0xff11171bu)
                    return true;
        return false;
    };
    EXPECT_TRUE (anyText ({ 16, 14, 268, 20 }));
    EXPECT_TRUE (anyText ({ 16, 42, 268, 76 }));
    // The strip above the title must be plain fill. Without this check, a panel with stray drawing
    // everywhere would pass the two before it.
    EXPECT_FALSE (anyText ({ 0, 0, 300, 12 }));

    // dismiss only posts its request, so the loop runs once more to let the box go before the
    // window and the form are destroyed.
    box->dismiss();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
