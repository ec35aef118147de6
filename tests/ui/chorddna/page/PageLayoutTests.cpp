/*
 * Pins the geometry of the Chord DNA page to exact pixels and checks what its title card and
 * library card report. Layout tests size a PageRig page and compare component bounds, while the
 * overlay tests click real buttons and look at visibility and button text. Painting tests render
 * the page into an image and probe its pixels. The pill and count tests edit the processor's
 * current study or catalogue in place and then ask the page for its text, so they depend on the
 * page reading that shared state.
 */
#include "PageRig.h"

namespace dvk::test::chorddna
{
TEST (ChordDnaPageLayout, ThreeColumnsOfTheWorkedExample)
{
    PageRig rig (1280, 800);
    auto& page = *rig.page;

    // The outer margin and the gaps between columns are 16 pixels: 16 + 306 + 16 gives 338, 338 +
    // 638 + 16 gives 992, and 992 + 272 ends at 1264, 16 short of the page width.
    EXPECT_EQ (page.libraryArea, juce::Rectangle<int> (16, 16, 306, 768));
    EXPECT_EQ (page.centreArea, juce::Rectangle<int> (338, 16, 638, 768));
    EXPECT_EQ (page.detailArea, juce::Rectangle<int> (992, 16, 272, 768));

    // Library card rows.
    EXPECT_EQ (page.searchBox.getBounds(), juce::Rectangle<int> (26, 26, 286, 30));
    EXPECT_EQ (page.categoryBox.getBounds(), juce::Rectangle<int> (26, 64, 286, 26));
    EXPECT_EQ (page.artistBox.getBounds(), juce::Rectangle<int> (26, 96, 140, 26));
    EXPECT_EQ (page.keyFilterBox.getBounds(), juce::Rectangle<int> (172, 96, 140, 26));
    EXPECT_EQ (page.bpmBox.getBounds().getWidth(), 91);
    EXPECT_EQ (page.favouritesOnlyButton.getBounds(), juce::Rectangle<int> (26, 160, 34, 26));
    EXPECT_EQ (page.studyList.getY(), 194);
    // The 26 is the page margin of 16 plus the card inset of 10. Another 22 pixels stay free below
    // the list.
    EXPECT_EQ (page.studyList.getBottom(), 800 - 26 - 22);

    // Centre column, bottom up.
    EXPECT_EQ (page.titleArea, juce::Rectangle<int> (338, 16, 638, 86));
    // The column ends at 800 - 16 = 784. Going up with gaps of 10, the action row starts at 742,
    // the transport at 652 and the voicing card at 574. The chord roll takes what is left between
    // the timeline and the voicing card.
    EXPECT_EQ (page.actionArea, juce::Rectangle<int> (338, 784 - 42, 638, 42));
    EXPECT_EQ (page.transportArea, juce::Rectangle<int> (338, 784 - 42 - 10 - 80, 638, 80));
    EXPECT_EQ (page.voicingArea, juce::Rectangle<int> (338, 784 - 42 - 10 - 80 - 10 - 68, 638, 68));
    EXPECT_EQ (page.timeline.getBounds(), juce::Rectangle<int> (338, 112, 638, 128));
    EXPECT_EQ (page.chordRoll.getY(), 250);
    EXPECT_EQ (page.chordRoll.getBottom() + 10, page.voicingArea.getY());

    EXPECT_EQ (page.saveButton.getBounds(), juce::Rectangle<int> (976 - 84, 742, 84, 42));
    EXPECT_EQ (page.exportMidiButton.getRight(), 976 - 84 - 6);
    // The drop zone gets the width that remains beside the buttons: 638 - 84 - 6 - 112 - 8 = 428.
    EXPECT_EQ (page.midiDropZone.getBounds(), juce::Rectangle<int> (338, 742, 638 - 84 - 6 - 112 - 8, 42));

    EXPECT_EQ (page.playButton.getBounds(), juce::Rectangle<int> (348, page.transportArea.getY() + 6, 42, 30));
    // The transport and voicing cards are inset by 10 on both sides, so their last control ends at
    // 966.
    EXPECT_EQ (page.linkButton.getRight(), 338 + 10 + 618);
    EXPECT_EQ (page.tempoSlider.getX(), 338 + 68);

    EXPECT_EQ (page.keyBox.getBounds().getWidth(), 92);
    EXPECT_EQ (page.resetButton.getRight(), 338 + 10 + 618);
    EXPECT_EQ (page.inversionSlider.getWidth(), 50);   // slots of 54
    EXPECT_EQ (page.learnButton.getButtonText(), "Learn This Progression");
    EXPECT_EQ (page.learnButton.getRight(), 976 - 14);
}

TEST (ChordDnaPageLayout, TooSmallPagesKeepTheirPreviousLayout)
{
    PageRig rig (1280, 800);
    auto& page = *rig.page;
    const auto library = page.libraryArea;
    const auto search = page.searchBox.getBounds();

    // Each size misses a single limit by one pixel, so falling short in either direction is enough
    // to skip the layout.
    for (auto size : { juce::Point<int> (431, 700), juce::Point<int> (1280, 331) })
    {
        page.setSize (size.x, size.y);
        EXPECT_EQ (page.libraryArea, library);
        EXPECT_EQ (page.searchBox.getBounds(), search);
    }

    // The smallest size that is laid out. The margins take 32 of the 332 pixels in height, leaving
    // columns 300 high.
    page.setSize (432, 332);
    EXPECT_EQ (page.libraryArea, juce::Rectangle<int> (16, 16, 133, 300));
}

TEST (ChordDnaPageLayout, LearnButtonTextFollowsTheWidthAndTheOverlay)
{
    PageRig rig (700, 800);
    auto& page = *rig.page;
    EXPECT_EQ (page.learnButton.getButtonText(), "Learn");

    rig.click (page.learnButton);
    EXPECT_TRUE (page.learnOpen);
    EXPECT_TRUE (page.learnBackdrop.isVisible());
    EXPECT_EQ (page.learnBackdrop.getBounds(), page.centreArea);
    EXPECT_EQ (page.learnButton.getButtonText(), "Close");
    // These bounds are relative to the backdrop, so the x of the centre column plays no part. A
    // width of 30 and an inset of 16 give the 46.
    EXPECT_EQ (page.closeLearnButton.getBounds(), juce::Rectangle<int> (page.centreArea.getWidth() - 46, 16, 30, 26));
    EXPECT_TRUE (page.lessonText.getText().startsWith (rig.p().currentStudy.title + "\n"));

    rig.click (page.closeLearnButton);
    EXPECT_FALSE (page.learnOpen);
    EXPECT_FALSE (page.learnBackdrop.isVisible());
    EXPECT_EQ (page.learnButton.getButtonText(), "Learn");
}

TEST (ChordDnaPageLayout, SelectingAStudyWithoutScheduleClosesTheLesson)
{
    // The default page is wide enough for the long button text, which has to return once the
    // overlay closes.
    PageRig rig;
    auto& page = *rig.page;
    rig.click (page.learnButton);
    ASSERT_TRUE (page.learnOpen);

    const auto pending = rig.findStudy ([] (const dna::Study& s) { return ! dna::isPlayable (s); });
    rig.selectStudy (pending.id);
    EXPECT_FALSE (page.learnOpen);
    EXPECT_FALSE (page.learnBackdrop.isVisible());
    EXPECT_EQ (page.learnButton.getButtonText(), "Learn This Progression");
}

TEST (ChordDnaPageLayout, NoteButtonsSitUnderTheChordName)
{
    PageRig rig;
    auto& page = *rig.page;
    // The width formula below divides by the number of buttons, so an empty row has to stop the
    // test here.
    ASSERT_GT (page.noteButtons.size(), 0);

    const int n = page.noteButtons.size();
    // Buttons and their gaps of 4 share 248 pixels, the 272 of the column less 12 on each side.
    // Seven notes give (248 - 28 + 4) / 7 = 32. Four notes would give 59, which is capped at 46.
    const int bw = juce::jlimit (26, 46, (248 - 4 * n + 4) / n);
    EXPECT_EQ (page.noteButtons[0]->getBounds(), juce::Rectangle<int> (992 + 12, 16 + 12 + 150, bw, 26));
    if (n > 1)
    {
        EXPECT_EQ (page.noteButtons[1]->getX(), 992 + 12 + bw + 4);
    }
}

TEST (ChordDnaPagePainting, StatusLineReplacesThePillsInTheTitleCard)
{
    PageRig rig;
    auto& page = *rig.page;

    // Every call paints afresh, so each check sees the state at that moment. Calling paint
    // directly leaves the child components out of the image.
    auto paintTitle = [&page]
    {
        return render (page.getWidth(), page.getHeight(), [&page] (juce::Graphics& g) { page.paint (g); });
    };

    // The bottom 18 pixels of the title card's text block, used by the pills and the status line
    // in turn.
    const auto row = juce::Rectangle<int> (page.titleArea.getX() + 14, page.titleArea.getY() + 9 + 68 - 18, 300, 18);
    // The tolerance accepts pixels whose colour is slightly altered by the smoothing of the text
    // edges.
    auto hasStatusColour = [] (juce::Colour c) { return colourDistance (c, juce::Colour (0xff9dffd6)) < 24; };

    EXPECT_FALSE (anyPixel (paintTitle(), row, hasStatusColour));
    page.showStatus ("Showing the original study");
    EXPECT_TRUE (anyPixel (paintTitle(), row, hasStatusColour));

    // The first pill of a playable study marks its status: "ZOLVA Original" or "Verified".
    page.showStatus ({});
    const auto image = paintTitle();
    // The sample lies at half the height of the row, on the marker inside the first pill.
    const auto dot = image.getPixelAt (row.getX() + 12, row.getY() + 9);
    const auto status = rig.p().currentStudy.status;
    // The study loaded at start may have either status, so the expected colour is chosen from the
    // study itself.
    EXPECT_TRUE (colourNear (dot, status == dna::Study::verified ? 0xff4df0a9 : 0xff0eac79, 30));
}
} // namespace dvk::test::chorddna

namespace dvk::test::chorddna
{
namespace
{
    // Keeps the order of the pills, because the tests compare the whole row and not just its
    // contents.
    juce::StringArray pillTexts (const ChordDnaPage& page)
    {
        juce::StringArray texts;
        for (const auto& pill : page.getFactPills())
            texts.add (pill.text);
        return texts;
    }
}

TEST (ChordDnaPagePainting, FactPillsOfTheCurrentStudy)
{
    PageRig rig;
    auto& page = *rig.page;
    // A reference into the processor: assigning to it replaces the study that the page reads, with
    // no selection or rebuild in between.
    auto& study = rig.p().currentStudy;

    study = makeStudy ("x", "X", true, 92, "A minor");
    study.genre = "Soul";
    study.mood = "Warm";
    study.complexity = "Simple";
    // Two semitones above A is B, and the key pill shows the transposed key.
    rig.p().chordVoicing.transpose = 2;
    EXPECT_EQ (pillTexts (page), juce::StringArray ("ZOLVA Original", "Soul", "92 BPM", "B minor", "8 bars", "4/4",
                                                    "Simple", "Warm"));

    // A key that does not parse reads as C major moved by the transpose.
    study.key = "somewhere";
    rig.p().chordVoicing.transpose = 0;
    EXPECT_EQ (pillTexts (page)[3], "C major");
    EXPECT_EQ (page.getFactPills()[3].colour.getARGB(), 0xfff0f3f1u);

    // Without a tempo: amber "BPM --" and none of the playable-only pills.
    study.bpm = 0;
    study.status = dna::Study::verified;
    const auto pills = page.getFactPills();
    EXPECT_EQ (pillTexts (page), juce::StringArray ("Verified", "Soul", "BPM --", "C major"));
    EXPECT_EQ (pills[0].colour.getARGB(), 0xff4df0a9u);
    EXPECT_EQ (pills[2].colour.getARGB(), 0xffd9a43cu);

    // An empty key reads "Key --", unlike a key text that fails to parse, which falls back to C
    // major.
    study = makeStudy ("p", "P", false, 0, {});
    EXPECT_EQ (pillTexts (page), juce::StringArray ("Awaiting review", "BPM --", "Key --"));
}

TEST (ChordDnaPagePainting, CountLineOfTheLibraryCard)
{
    PageRig rig;
    auto& page = *rig.page;
    auto& catalogue = rig.p().catalogue;
    const auto dot = utf8 ("   ·   ");

    catalogue.studies.clear();
    for (int i = 0; i < 37; ++i)
        catalogue.studies.push_back (makeStudy ("s" + juce::String (i), "S", true, 90, "C major"));
    // The catalogue was changed behind the page's back, so the list is rebuilt before the text is
    // read.
    page.rebuildList();
    EXPECT_EQ (page.getCountLineText(), "37 ready to play" + dot + "0 more awaiting review");

    catalogue.studies.push_back (makeStudy ("p", "P", false, 0, {}));
    // With the playable switch off the wording changes: the first number counts the listed rows,
    // 37 + 1 = 38, and the other two split the studies by playability.
    page.playableOnly = false;
    page.rebuildList();
    EXPECT_EQ (page.getCountLineText(), "38 shown" + dot + "37 playable" + dot + "1 awaiting review");
}
} // namespace dvk::test::chorddna
