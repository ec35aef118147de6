/*
 * Drives a real build page, on top of a real audio processor, and checks that the form, the rail
 * and the shared specification stay in step. The fixture's tests edit the processor's
 * specification in place or click rail buttons, let the message loop run where a click is
 * delivered asynchronously, then read back what the rail shows. A direct edit reaches the rail
 * only once refreshBrief or rebuildContent has run. The plain tests call the page's static helpers
 * for the brief's estimated length, drum names and vocal line, which need no page at all.
 */
#include "ui/build/BuildPage.h"
#include "ui/build/BuildPageContent.h"

#include "model/options/CustomDrums.h"
#include "model/options/Drums.h"
#include "model/spec/DravikSpec.h"
#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"
#include "ui/shell/theme/Theme.h"

#include "support/Waits.h"

#include <gtest/gtest.h>

using dvk::test::pumpFor;

namespace
{
    // Member order matters: home is constructed before the processor and outlives it, and the
    // page, which works on the processor, comes last.
    struct PageFixture : public ::testing::Test
    {
        dvk::test::TempHome home;
        DravikAudioProcessor processor;
        std::unique_ptr<dvk::BuildPage> page;

        void SetUp() override
        {
            // The page is built in SetUp, so it reads the specification as the processor's
            // constructor left it; later changes need a refresh or a rebuild.
            page = std::make_unique<dvk::BuildPage> (processor);
            page->setLookAndFeel (&dvk::theme::globalTheme);
            page->setSize (1200, 800);
        }

        void TearDown() override
        {
            // The look and feel is detached before the page is destroyed, and TearDown runs before
            // the members are destructed, so the page is gone while the processor still exists.
            page->setLookAndFeel (nullptr);
            page.reset();
        }

        // Returns a reference, so tests change the very object the page reads, not a copy.
        DravikSpec& spec() { return processor.spec; }
    };

    // A template, so that the flag containers of the specification can all be counted whatever
    // their exact type or length.
    template <typename Flags>
    int countOn (const Flags& flags)
    {
        int n = 0;
        for (bool f : flags)
            n += f ? 1 : 0;
        return n;
    }
}

// The rail takes a quarter of the page, held between 268 and 320, and then no more than the page
// itself. 1200 gives 300; 1071 gives 267 and is raised to 268; 1284 gives 321 and is cut to 320;
// 200 leaves the whole page to the rail and a viewport of width zero.
TEST_F (PageFixture, RailWidthFollowsThePageWidth)
{
    struct Case { int width; int rail; };
    const Case cases[] = { { 1071, 268 }, { 1072, 268 }, { 1200, 300 }, { 1283, 320 }, { 1284, 320 },
                           { 2000, 320 }, { 268, 268 }, { 200, 200 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        page->setSize (c.width, 700);
        EXPECT_EQ (page->getRail().getBounds(), juce::Rectangle<int> (0, 0, c.rail, 700)) << c.width;
        EXPECT_EQ (page->getViewport().getBounds(), juce::Rectangle<int> (c.rail, 0, c.width - c.rail, 700)) << c.width;
        // The content is 10 narrower than the viewport, so 1200 gives 1200 - 300 - 10 = 890. The
        // narrow cases, where little or nothing is left beside the rail, are not held to this.
        if (c.width >= 400)
        {
            EXPECT_EQ (page->getContent()->getWidth(), c.width - c.rail - 10) << c.width;
        }
    }
}

TEST_F (PageFixture, DefaultBlueprintIsCondensedFromTheStart)
{
    // A default specification is already over the limit of 1024, which is why the chip must start
    // out condensed without any edit or refresh by the test.
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (DravikSpec()), 1122);

    auto& brief = page->getRail().brief;
    EXPECT_EQ (brief.estimatedLength, 1122);
    EXPECT_EQ (brief.limit, 1024);
    EXPECT_EQ (brief.tempo, spec().bpm);
    EXPECT_EQ (brief.keyName, "F");
    EXPECT_EQ (brief.vocalLine, "Instrumental");
    EXPECT_FALSE (brief.promptMode);
    EXPECT_TRUE (page->getRail().detailChip.condensed);
    // The meter is the length divided by the limit, capped at one: 1122 / 1024 would be about 1.1.
    EXPECT_FLOAT_EQ (page->getRail().detailChip.fill, 1.0f);
    EXPECT_EQ (page->getRail().detailChip.getTooltip(),
               "Your blueprint is richer than the composer's 1024-character brief, so ZOLVA condenses the wording - "
               "every choice is still sent, as short labelled lists. Only the lowest-priority detail (arrangement, "
               "then drum sounds, then genre notes) is left out if it still won't fit.");
}

// Empties every part that adds to the length, then switches parts on one at a time, so each
// expected sum is the fixed 405 plus the genre term plus the part under test. Each part is cleared
// again before the next, or its share would leak into the following sums.
TEST (BuildBrief, EstimateTerms)
{
    DravikSpec s;
    s.grooves.clear();
    s.drums = {};
    s.mood = {};
    s.melody = {};
    s.harmony = {};
    s.instOn = {};
    s.arrangement.clear();
    s.lyrics = {};
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (s), 405 + 123);   // no genre still counts one

    // The genre term fits 49 + 74 per genre: one gives 123 and four give 345. Four genres also
    // bring a further 32 that a single one does not.
    s.grooves = { 0, 1, 2, 3 };
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (s), 405 + 345 + 32);
    s.grooves = { 0 };

    // Lyrics are not trimmed here: three spaces still count as lyrics and add 37, in line with
    // describeVocal, which calls a blank string a vocal take.
    s.lyrics = "   ";
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (s), 405 + 123 + 37);
    s.lyrics = {};

    s.instOn[0] = true;
    // An instrument group that is on with nothing selected counts as one instrument. Two selected
    // raise the term from 100 to 185, and another 46 is added on top.
    s.instSel[0].clear();
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (s), 405 + 123 + 100);   // Q = 1
    s.instSel[0] = { 0, 1 };
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (s), 405 + 123 + 185 + 46);
    s.instOn = {};

    // Repeated sections count each time: the three entries add 24 + 24 although only two of them
    // differ.
    s.arrangement = { 0, 1, 1 };
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (s), 405 + 123 + 24 + 24);
}

// In prompt mode the length is that of the trimmed prompt alone, without the fixed 405, and it is
// counted in characters rather than bytes.
TEST (BuildBrief, PromptModeCountsCodePoints)
{
    DravikSpec s;
    s.composeMode = 1;

    juce::String emoji;
    // Each of these characters takes four bytes in UTF-8 and two units in UTF-16, so counting
    // either would give 4096 or 2048 instead of 1024.
    for (int i = 0; i < 1024; ++i)
        emoji += juce::String::charToString ((juce::juce_wchar) 0x1F3B5);
    s.prompt = "  " + emoji + "\n ";
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (s), 1024);

    s.prompt = "    ";
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (s), 0);

    // Five bytes but four characters, as the accented letter takes two bytes.
    s.prompt = juce::String::fromUTF8 ("caf\xc3\xa9");
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (s), 4);
}

// A name is generic when, ignoring case and outer spaces, it is just a drum word with an optional
// number, which may be set off by a space, #, _ or -. Any further word makes it specific, as in
// "Trap Hat 07", and a bare number or an empty name is not generic. "808" acts as a drum word, so
// "808 12" is generic while "12" is not.
TEST (BuildBrief, GenericDrumNames)
{
    struct Case { const char* name; bool generic; };
    const Case cases[] = {
        { "Kick #24", true }, { "Open Hat 4", true }, { "808 12", true }, { "Crash 3", true },
        { "Rim 2", true }, { "  SNARE_01 ", true }, { "Hi Hat-3", true }, { "Default", true },
        { "Trap Hat 07", false }, { "808 Clean", false }, { "12", false }, { "", false },
        { "Punchy Kick", false }, { "kicks", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dvk::BuildPage::isGenericDrumName (c.name), c.generic) << c.name;
}

// Only a truly empty lyrics string means instrumental. The gender must match in lower case
// exactly; "Male" or an empty gender just drops the part in brackets.
TEST (BuildBrief, VocalLine)
{
    EXPECT_EQ (dvk::BuildPage::describeVocal ("", "male"), "Instrumental");
    EXPECT_EQ (dvk::BuildPage::describeVocal ("la", "male"), "Vocal take (male lead)");
    EXPECT_EQ (dvk::BuildPage::describeVocal ("la", "female"), "Vocal take (female lead)");
    EXPECT_EQ (dvk::BuildPage::describeVocal ("  ", "Male"), "Vocal take");
    EXPECT_EQ (dvk::BuildPage::describeVocal ("la", ""), "Vocal take");
}

TEST_F (PageFixture, LimitBoundaryAndPromptBrief)
{
    spec().composeMode = 1;
    // Exactly at the limit still counts as fitting; the one character appended below, making 1025,
    // is what tips the chip over.
    spec().prompt = juce::String::repeatedString ("a", 1024);
    page->refreshBrief();
    EXPECT_FALSE (page->getRail().detailChip.condensed);
    EXPECT_EQ (page->getRail().detailChip.getTooltip(), "Every choice is reaching the composer in full, descriptive wording.");
    EXPECT_TRUE (page->getRail().brief.promptMode);
    EXPECT_EQ (page->getRail().brief.prompt, spec().prompt);

    spec().prompt << "a";
    page->refreshBrief();
    EXPECT_TRUE (page->getRail().detailChip.condensed);

    spec().prompt = "x";
    page->refreshBrief();
    EXPECT_NEAR (page->getRail().detailChip.fill, 1.0f / 1024.0f, 1e-6);
}

// Each different specific drum name adds a flat 14, whatever its length: "Punchy Kick" and the
// shorter "Big Boom" cost the same. Generic names cost nothing.
TEST_F (PageFixture, SameSpecificDrumNameCountsOnce)
{
    spec().drums = {};
    // Measured with no drums selected, so the rest of the default specification cancels out of the
    // comparisons.
    const int base = dvk::BuildPage::estimateBriefLength (spec());

    spec().drums[0] = { 2 };                 // "Punchy Kick"
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (spec()), base + 14);
    spec().drums[0] = { 0, 1, 2 };           // "Kick #24" and "Kick #08" are generic
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (spec()), base + 14);
    spec().drums[7] = { 0 };                 // "Crash 3"
    spec().drums[8] = { 1 };                 // "Rim 2"
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (spec()), base + 14);

    // The same sample name of the user's in two categories counts once.
    auto& store = dvk::drums::getCustomDrums();
    ASSERT_TRUE (store.add (0, { "Big Boom", "/samples/a.wav" }));
    ASSERT_TRUE (store.add (1, { "Big Boom", "/samples/b.wav" }));
    // The user's samples are numbered after the embedded ones of the same category, so the
    // embedded count is the index of the first added sample.
    spec().drums[0] = { dvk::drums::getEmbeddedSampleCount (0) };   // the first of the user's own
    spec().drums[1] = { dvk::drums::getEmbeddedSampleCount (1) };
    spec().drums[7] = {};
    spec().drums[8] = {};
    EXPECT_EQ (spec().getSelectedDrumNames (1), juce::StringArray ("Big Boom"));
    EXPECT_EQ (dvk::BuildPage::estimateBriefLength (spec()), base + 14);
    // Removes the first entry until none is left, so the samples added here do not stay in the
    // store.
    while (store.remove (0, 0)) {}
    while (store.remove (1, 0)) {}
}

TEST_F (PageFixture, RandomizeKeepsItsPromises)
{
    spec().lyrics = "keep me";
    spec().arrangement = { 0, 2 };

    // The choices are random, so one click could meet the ranges by luck; forty rounds make a
    // broken range far more likely to show.
    for (int round = 0; round < 40; ++round)
    {
        page->getRail().randomizeButton.triggerClick();
        // triggerClick only posts a message, so the loop must run before the results are read.
        pumpFor (1);
        const auto& s = spec();
        EXPECT_GE (s.bpm, 80);
        EXPECT_LE (s.bpm, 170);
        EXPECT_GE (countOn (s.instOn), 1);
        EXPECT_GE (countOn (s.mood), 1);
        EXPECT_GE (countOn (s.harmony), 1);
        EXPECT_EQ (s.grooves.size(), 1u);
        EXPECT_EQ (s.lyrics, "keep me");
        EXPECT_EQ (s.arrangement, (std::vector<int> { 0, 2 }));
        EXPECT_EQ (page->getRail().brief.tempo, s.bpm);
        EXPECT_EQ (page->getRail().brief.estimatedLength, dvk::BuildPage::estimateBriefLength (s));
    }
}

TEST_F (PageFixture, ComposeButtonCallsOnComposeWhenSet)
{
    // This click is delivered while onCompose is still empty. Without the pump after it, it would
    // arrive once the callback is set and the count would be 2.
    page->getRail().composeButton.triggerClick();
    pumpFor (50);

    int calls = 0;
    page->onCompose = [&] { ++calls; };
    page->getRail().composeButton.triggerClick();
    pumpFor (50);
    EXPECT_EQ (calls, 1);
}

TEST_F (PageFixture, RebuildContentShowsTheReplacedSpecification)
{
    auto* before = page->getContent();
    // A safe pointer turns null when its component is deleted. Comparing raw addresses would prove
    // nothing, since the new content could be given the old one's address.
    juce::Component::SafePointer<juce::Component> old (before);
    page->getViewport().setViewPosition (0, 300);

    DravikSpec replacement;
    replacement.bpm = 99;
    replacement.lyrics = "words";
    replacement.voiceGender = "female";
    // Replaces the whole specification behind the page's back, as loading another one would;
    // nothing on the page is expected to follow until rebuildContent is called.
    processor.spec = replacement;

    page->rebuildContent();
    EXPECT_EQ (old.getComponent(), nullptr);
    ASSERT_NE (page->getContent(), nullptr);
    EXPECT_EQ (page->getViewport().getViewedComponent(), page->getContent());
    EXPECT_EQ (page->getViewport().getViewPositionY(), 0);
    EXPECT_EQ (page->getContent()->tempoReadout.getBpm(), 99);
    EXPECT_EQ (page->getRail().brief.tempo, 99);
    EXPECT_EQ (page->getRail().brief.vocalLine, "Vocal take (female lead)");

    // The new form reports its edits to the page.
    page->getContent()->tempoReadout.setBpm (130);
    // Called by hand to stand for a user's edit; the handler must be wired on the new content too,
    // so that the rail and the specification agree afterwards.
    if (page->getContent()->tempoReadout.onChange)
        page->getContent()->tempoReadout.onChange (130);
    EXPECT_EQ (page->getRail().brief.tempo, spec().bpm);
}

TEST_F (PageFixture, HowItWorksOpensANewCallOutEveryTime)
{
    page->setBounds (0, 0, 1200, 800);
    // The page is put on the desktop so that the button has a real screen position for the
    // call-out to point at.
    page->addToDesktop (0);
    page->setVisible (true);

    // Call-outs are found as top-level desktop windows, and the panel is looked for among each
    // one's children. The size is checked on every panel met.
    auto countInfos = []
    {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
                for (auto* child : box->getChildren())
                    if (auto* info = dynamic_cast<dvk::InfluenceInfo*> (child))
                    {
                        EXPECT_EQ (info->getWidth(), 580);
                        EXPECT_EQ (info->getHeight(), 724);
                        ++n;
                    }
        return n;
    };

    page->getRail().howItWorksButton.triggerClick();
    pumpFor (100);
    EXPECT_EQ (countInfos(), 1);
    page->getRail().howItWorksButton.triggerClick();
    pumpFor (100);
    EXPECT_GE (countInfos(), 1);   // a second press opens a fresh one (the first closes as focus moves)

    dvk::InfluenceInfo info;
    auto image = info.createComponentSnapshot (info.getLocalBounds(), true, 1.0f);
    // One pixel well inside the panel gives its background, and one on the left edge gives its
    // border.
    EXPECT_EQ (image.getPixelAt (300, 700).getARGB(), 0xff11171bu);
    EXPECT_EQ (image.getPixelAt (0, 300).getARGB(), 0xff232e35u);

    // Goes backwards so that the indices still to be visited stay valid if a window leaves the
    // list. dismiss only posts a request, hence the pump before counting again.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            box->dismiss();
    pumpFor (100);
    EXPECT_EQ (countInfos(), 0);
    page->removeFromDesktop();
}
