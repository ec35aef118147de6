/*
 * Shows a chopped take as a scrolling grid of loop and one-shot cards, and starts both the chop
 * and the export to a folder. The pack itself stays in the processor: refresh() polls three flags
 * there, and when the pack becomes ready the page fetches it and builds a new PackBody. A card
 * keeps its slice's stem, start and length and goes back to the processor to audition or render
 * it. Exports run as pool jobs, with writingPack held from the start of one until
 * showExportResult().
 */
#include "ui/output/samples/SamplesPage.h"

#include "processor/DravikAudioProcessor.h"
#include "engine/pack/DrumHitAnalysis.h"
#include "engine/pack/LoopChopper.h"
#include "model/options/Options.h"
#include "platform/Paths.h"
#include "ui/shell/overlays/FileChoosers.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <array>

namespace dvk
{
namespace
{
    // The pitches are the card size plus a 16 pixel gap (236 + 16 = 252, 120 + 16 = 136), so a new
    // card size needs new pitches too. The 236 is also written out as the minimum column width in
    // resized() and rebuildPackList().
    constexpr int cardWidth = 236, cardHeight = 120;
    constexpr int columnPitch = 252, rowPitch = 136;
    // Counted in calls of refresh(), not in milliseconds, so the time a message stays up depends
    // on how often the page is polled.
    constexpr int messageLifetime = 240;

    // Bytes outside ASCII have to go through CharPointer_UTF8, because juce::String's plain char
    // constructor expects ASCII.
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));

    // An index outside the list of stem names, negative ones included, gives the generic "Stem"
    // instead of an empty title.
    juce::String getStemDisplayName (int stem)
    {
        const auto names = dvk::getStemNames();
        return juce::isPositiveAndBelow (stem, names.size()) ? names[stem] : juce::String ("Stem");
    }
}

//==============================================================================
/** The content of the viewport: section headings and the cards, which it owns. */
class PackBody : public juce::Component
{
public:
    struct Heading
    {
        juce::String title, subtitle;
        int x = 0, y = 0, width = 0, height = 0;
    };

    PackBody() = default;
    ~PackBody() override = default;

    // Records a heading at y and moves the caller's y down by 36, the 32 of the heading plus a gap
    // of 4, so y is then the top of the first card row.
    void addHeading (const juce::String& title, const juce::String& subtitle, int x, int& y, int width)
    {
        headings.push_back ({ title, subtitle, x, y, width, 32 });
        y += 36;
    }

    // The returned reference stays good while more cards are added: the vector may move its
    // pointers, but the cards themselves stay where they are on the heap.
    SamplesPage::Card& addCard (std::unique_ptr<SamplesPage::Card> card)
    {
        addAndMakeVisible (*card);
        cards.push_back (std::move (card));
        return *cards.back();
    }

    void paint (juce::Graphics& g) override
    {
        for (const auto& h : headings)
        {
            // The title takes the first 14 pixels and the subtitle what is left, up to 16: a 32
            // pixel heading leaves 18, so the subtitle gets 16.
            const int top = juce::jmin (h.height, 14);
            theme::drawSectionHeading (g, h.title, { h.x, h.y, h.width, top });

            if (h.subtitle.isNotEmpty())
            {
                g.setColour (juce::Colour (0xff5c6d66));
                g.setFont (theme::displayFont (11.5f));
                g.drawText (h.subtitle, juce::Rectangle<int> (h.x, h.y + top, h.width, juce::jmin (h.height - 14, 16)),
                            juce::Justification::centredLeft, true);
            }
        }
    }

    std::vector<Heading> headings;
    std::vector<std::unique_ptr<SamplesPage::Card>> cards;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackBody)
};

//==============================================================================
SamplesPage::Card::Card (DravikAudioProcessor& p, const juce::String& titleText, const juce::String& subtitleText,
                         juce::Colour accent, int stemIndex, int startSample, int lengthSamples,
                         std::function<juce::String()> fileStamp, std::function<juce::File()> writeFile)
    : processor (p), title (titleText), subtitle (subtitleText), colour (accent),
      stem (stemIndex), start (startSample), length (lengthSamples),
      sliceFile (p.pool, std::move (fileStamp), std::move (writeFile))
{
    // Read once here and not again in paint(), so a card keeps the picture of the audio as it was
    // when the list was built.
    waveform = processor.getStemWaveform (stem, start, length);

    auditionButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb6")));
    auditionButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    auditionButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff12b981));
    auditionButton.setTooltip ("Audition this sample");
    auditionButton.onClick = [this] { audition(); };
    addAndMakeVisible (auditionButton);

    chip.label = "WAV";
    chip.setTooltip ("Drag into your DAW or sampler");
    // Both callbacks capture this, which holds because the chip is a member of the card. The chip
    // is also declared after sliceFile, so it is destroyed before the file it asks for.
    chip.fileProvider = [this] { return sliceFile.take(); };
    chip.isReady = [this] { return sliceFile.isReady(); };   // written on the pool
    addAndMakeVisible (chip);
}

SamplesPage::Card::~Card() = default;

void SamplesPage::Card::audition()
{
    if (stem < 0 || stem >= DravikAudioProcessor::numStems || length <= 0)
        return;

    // Copies the part of the slice inside the stem, fades its ends by 4 ms and hands it
    // to the one-shot preview, restarting it.
    processor.auditionStemRange (stem, start, length);
}

void SamplesPage::Card::resized()
{
    // At 236 x 120 the button row ends up at y = 100 - 26 + 10 = 84 with a height of 26, the
    // button is 46 wide from x = 16, and the chip is 64 wide from x = 70. The clamps keep every
    // size at zero or more when the card is smaller.
    const int w = getWidth(), h = getHeight();
    const int rowBottom = juce::jmax (h - 20, 0);
    const int b = juce::jmin (rowBottom, 26);
    const int y = rowBottom - b + 10;

    const int buttonWidth = juce::jmin (juce::jmax (w - 32, 0), 46);
    auditionButton.setBounds (16, y, buttonWidth, b);

    const int left = juce::jmax (w - 32 - buttonWidth, 0);
    chip.setBounds (16 + buttonWidth + 8, y, juce::jmax (juce::jmin (left - 8, 64), 0), b);
}

void SamplesPage::Card::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    theme::drawRaisedCard (g, getLocalBounds().toFloat(), 18.0f, juce::Colour (0xff11171b));

    g.setColour (colour);
    g.fillRoundedRectangle (16.0f, 12.0f, 3.0f, 12.0f, 1.5f);

    g.setColour (juce::Colour (0xffe6efea));
    g.setFont (theme::displayFont (12.5f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<int> (27, 10, juce::jmax (w - 43, 0), 16), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff5c6d66));
    g.setFont (theme::monoLabelFont (8.5f));
    g.drawText (subtitle.toUpperCase(), juce::Rectangle<int> (16, 28, juce::jmax (w - 32, 0), 12),
                juce::Justification::centredLeft, true);

    // The panel height has to match the button row in resized(). For a height of 120, d is 66 and
    // u is 36, so the panel spans 44 to 80 and leaves 4 pixels above the buttons at 84.
    const int d = h - 54;
    const int u = juce::jmax (juce::jmin (d, juce::jmax (d - 30, 18)), 0);
    theme::drawPanel (g, juce::Rectangle<float> (16.0f, 44.0f, (float) juce::jmax (w - 32, 0), (float) u), 6.0f);

    if (! waveform.empty())
    {
        const float innerWidth = (float) juce::jmax (w - 42, 0);
        const float innerHeight = (float) juce::jmax (u - 8, 0);
        // The width is split into 64 bars whatever the waveform holds: a shorter one fills only
        // the left part, and values past the 64th are not drawn. A 236 wide card gives 194 / 64,
        // about 3 pixels per bar.
        const float pitch = innerWidth / 64.0f;
        const float centre = 48.0f + innerHeight / 2.0f;

        g.setColour (colour.withAlpha ((juce::uint8) 0xbf));
        for (size_t i = 0; i < waveform.size() && i < 64; ++i)
        {
            // The factor 0.48 keeps a full-scale value just inside the area: with an inner height
            // of 28, a value of 1 reaches 13.4 pixels either side of the centre. The minimum of 1
            // draws silence as a thin line.
            const float half = juce::jmax (innerHeight * waveform[i] * 0.48f, 1.0f);
            g.fillRect (juce::Rectangle<float> (21.0f + (float) i * pitch, centre - half,
                                                juce::jmax (pitch - 1.0f, 1.0f), half * 2.0f));
        }
    }
}

//==============================================================================
SamplesPage::SamplesPage (DravikAudioProcessor& p)
    : processor (p)
{
    setOpaque (true);   // the backdrop covers the whole page

    chopButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff12b981));
    chopButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff04120c));
    chopButton.setTooltip ("Cut this take into loops and one-shots. Local only - no generation is used.");
    // Only starts the work. The page learns about progress and the finished pack through the flags
    // that refresh() reads.
    chopButton.onClick = [this] { processor.startSampleChop(); };

    exportButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    exportButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe6efea));
    exportButton.setTooltip ("Write every loop and one-shot to a folder as 24-bit WAV");
    exportButton.onClick = [this] { exportPack(); };

    viewport.setScrollBarsShown (true, false);

    addAndMakeVisible (chopButton);
    addAndMakeVisible (exportButton);
    addAndMakeVisible (viewport);

    // Sets the first visibility of the controls. The seen flags still start as false, so a pack
    // that was ready before the page existed is built into a list by the first refresh().
    updateChopButton();
}

SamplesPage::~SamplesPage()
{
    // packList is declared after viewport and is therefore destroyed first. Detaching it here
    // keeps the viewport from holding a list that is gone.
    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
int SamplesPage::getContentWidth() const noexcept   { return juce::jmax (getWidth() - 48, 0); }
// The 32 is a 16 pixel margin above and below, as the 48 of the width is 24 on either side. Code
// that places things inside the content area adds those offsets itself.
int SamplesPage::getContentHeight() const noexcept  { return juce::jmax (getHeight() - 32, 0); }
int SamplesPage::getHeaderHeight() const noexcept   { return juce::jmin (getContentHeight(), 58); }

juce::Component* SamplesPage::getPackList() const noexcept
{
    return packList.get();
}

// The pointers are borrowed from the list and dangle after the next rebuildPackList(), so fetch
// them again instead of keeping them.
std::vector<SamplesPage::Card*> SamplesPage::getCards() const
{
    std::vector<Card*> result;
    if (packList != nullptr)
        for (auto& card : packList->cards)
            result.push_back (card.get());
    return result;
}

juce::String SamplesPage::getTitleText() const
{
    return processor.packReady.load() ? "Your pack" : "Loops and one-shots from this take";
}

juce::String SamplesPage::getEmptyStateTitle() const
{
    // The order of these tests is the priority of the states: a missing take wins over a running
    // chop, and that over a finished pack. getEmptyStateText() must test in the same order, or
    // title and text would describe different states. The empty result tells paint() to leave out
    // the card.
    if (! processor.hasTake.load())      return "Nothing to chop yet";
    if (processor.chopRunning.load())    return "Chopping this take";
    if (processor.packReady.load())      return {};
    return "Ready when you are";
}

juce::String SamplesPage::getEmptyStateText() const
{
    if (! processor.hasTake.load())
        return "Compose a take on the Build page first. Sample Mode works on the audio that is already on the mixer, "
               "so it costs nothing to run - you can chop the same take as many times as you like.";
    if (processor.chopRunning.load())
        return "Finding the bars that loop cleanest in every stem, and slicing the drums into one-shots. "
               "This runs on your machine; nothing is being generated.";
    if (processor.packReady.load())
        return {};
    return "Press Chop this take to cut the current take into loops and one-shots. "
           "Nothing is sent anywhere and no generation is used.";
}

//==============================================================================
void SamplesPage::refresh()
{
    const bool ready = processor.packReady.load();
    const bool running = processor.chopRunning.load();
    const bool take = processor.hasTake.load();

    // Layout and repaint happen only on a change of state, which keeps a poll on an idle page
    // cheap.
    if (ready != seenPackReady || running != seenChopRunning || take != seenHasTake)
    {
        // Taken before seenPackReady is overwritten. The list is built on the step from not ready
        // to ready, so a flag that stays set does not replace the cards on every tick.
        const bool becameReady = ready && ! seenPackReady;
        seenPackReady = ready;
        seenChopRunning = running;
        seenHasTake = take;

        updateChopButton();
        if (becameReady)
            rebuildPackList();

        resized();
        repaint();
    }

    // The first test stops the counter at zero, so the message is cleared and repainted once, on
    // the tick that goes from 1 to 0.
    if (messageTicks > 0 && --messageTicks == 0)
    {
        message.clear();
        repaint();
    }
}

void SamplesPage::updateChopButton()
{
    const bool ready = processor.packReady.load();
    const bool running = processor.chopRunning.load();
    const bool take = processor.hasTake.load();

    chopButton.setVisible (take && ! running);

    const juce::String text (ready ? "Chop again" : "Chop this take");
    if (chopButton.getButtonText() != text)
    {
        // The text changes with the ready flag, and so does the title painted by the page itself,
        // hence the repaint of the whole page.
        chopButton.setButtonText (text);
        repaint();
    }

    exportButton.setVisible (ready);
    // Needs writingPack to be up to date, so the export code sets the flag first and calls this
    // method afterwards.
    exportButton.setEnabled (! writingPack);
    viewport.setVisible (ready);
}

void SamplesPage::resized()
{
    const int cw = getContentWidth(), ch = getContentHeight(), header = getHeaderHeight();

    // Centres the 34 pixel buttons in the header: a full header of 58 gives 12 + 16 = 28.
    const int y = (header - 34) / 2 + 16;
    // The 280 is both buttons and their gap, 152 + 8 + 120. With a content width of 952, x0 is 696
    // and the export button ends at 976, the right edge of the content. Below 280 the pair is
    // centred instead and sticks out equally on both sides.
    const int x0 = cw >= 280 ? cw + 24 - 280 : 24 + (cw - 280) / 2;

    chopButton.setBounds (x0, y, 152, 34);
    exportButton.setBounds (x0 + 160, y, 120, 34);
    viewport.setBounds (24, header + 16, cw, juce::jmax (ch - header, 0));

    if (packList != nullptr)
    {
        // The same width formula as in rebuildPackList(). If the two differed, every call would
        // find a mismatch and build all cards again. A change of height alone keeps the list.
        const int vw = viewport.getWidth();
        const int columnWidth = juce::jmax (vw - 60, 236);
        if (packList->getWidth() != juce::jmax (columnWidth + 48, vw - 12))
            rebuildPackList();
    }
}

void SamplesPage::rebuildPackList()
{
    const int vw = viewport.getWidth();
    const int columnWidth = juce::jmax (vw - 60, 236);
    // The 16 is added because the last column needs no gap after it. A viewport 900 wide gives a
    // column width of 840, and 856 / 252 makes 3 columns, which take 740 pixels.
    const int columns = juce::jmax (1, (columnWidth + 16) / columnPitch);

    const auto pack = processor.getSamplePack();
    auto body = std::make_unique<PackBody>();
    int y = 24;

    const auto placeCard = [columns] (int i, int sectionTop)
    {
        // Fills row by row: with 3 columns, card 4 lands in column 1 of row 1, at x = 276 and 136
        // below the section top.
        return juce::Rectangle<int> (24 + (i % columns) * columnPitch, sectionTop + (i / columns) * rowPitch,
                                     cardWidth, cardHeight);
    };
    // Division rounded up, so a part-filled last row counts: 5 cards in 3 columns need 7 / 3 = 2
    // rows.
    const auto rowsOf = [columns] (size_t n) { return ((int) n + columns - 1) / columns; };

    if (! pack.loops.empty())
    {
        body->addHeading ("Loops",
                          juce::String ((int) pack.loops.size()) + " bar-aligned loops at " + juce::String (pack.bpm)
                              + " BPM, cut where they loop cleanest",
                          24, y, columnWidth);
        // Read after addHeading() has moved y on. y itself stays put while the cards are placed
        // and then skips all rows at once.
        const int sectionTop = y;

        for (size_t i = 0; i < pack.loops.size(); ++i)
        {
            // A copy, which the render callback below captures by value, because that callback
            // outlives the local pack.
            const auto loop = pack.loops[i];
            auto& card = body->addCard (std::make_unique<Card> (
                processor,
                getStemDisplayName (loop.stem) + "  " + juce::String (loop.bars) + " bars",
                "BAR " + juce::String (loop.barNumber) + "  " + dot + "  " + juce::String (pack.bpm) + " BPM",
                juce::Colour (0xff12b981), loop.stem, loop.start, loop.length,
                [p = &processor, name = pack::makeLoopName (loop)] { return p->getPackSliceExportStamp (name); },
                [p = &processor, loop] { return p->renderLoopToTempFile (loop); }));
            card.setBounds (placeCard ((int) i, sectionTop));
        }

        y += rowsOf (pack.loops.size()) * rowPitch + 8;
    }

    if (! pack.oneShots.empty())
    {
        body->addHeading ("One-Shots",
                          juce::String ((int) pack.oneShots.size()) + " drum hits sliced and sorted out of the drum stem",
                          24, y, columnWidth);
        const int sectionTop = y;

        // At least 1, so a sample rate of zero cannot cause a division by zero in the length
        // below.
        const int rate = juce::jmax ((int) processor.sampleRate, 1);
        std::array<int, pack::numDrumClasses> perClass {};

        for (size_t i = 0; i < pack.oneShots.size(); ++i)
        {
            const auto hit = pack.oneShots[i];
            // The clamp protects the index into perClass. Name and colour are still looked up with
            // the class as it came.
            const int drumClass = juce::jlimit (0, (int) pack::numDrumClasses - 1, hit.drumClass);
            // Counts from 0 within a class, in pack order: the third hit of a class gets 2. The
            // stamp and the render callback share this number, so both refer to the same file name
            // index.
            const int number = perClass[(size_t) drumClass]++;
            // Widened before multiplying, since 1000 times a length above 2,147,483 samples would
            // overflow an int. At 44100 Hz, 11025 samples give 250 ms.
            const auto ms = (juce::int64) hit.length * 1000 / rate;

            auto& card = body->addCard (std::make_unique<Card> (
                processor,
                pack::getDrumClassName (hit.drumClass),
                juce::String (ms) + " MS" + "  " + dot + "  ONE-SHOT",
                juce::Colour (pack::getDrumClassInfo (hit.drumClass).colour).withMultipliedSaturation (0.85f),
                hit.stem, hit.start, hit.length,
                [p = &processor, name = pack::makeOneShotName (hit, number)] { return p->getPackSliceExportStamp (name); },
                [p = &processor, hit, number] { return p->renderOneShotToTempFile (hit, number); }));
            card.setBounds (placeCard ((int) i, sectionTop));
        }

        y += rowsOf (pack.oneShots.size()) * rowPitch;
    }

    // The width is the viewport's less 12 pixels, but never under 284, which is one card with 24
    // on either side.
    body->setBounds (0, 0, juce::jmax (columnWidth + 48, vw - 12), y + 24);

    // The viewport lets go of the old list before it is destroyed.
    viewport.setViewedComponent (body.get(), false);
    // This destroys the previous list and its cards, so a rebuild must not be started from a
    // callback of one of those cards.
    packList = std::move (body);
}

//==============================================================================
void SamplesPage::exportPack()
{
    if (writingPack)
        return;

    // Held in a member because launchAsync() returns at once and the chooser has to live until the
    // dialog is closed.
    chooser = dvk::makeFileChooser ("Choose a folder for the sample pack",
                                    dvk::startLocation (dvk::platform::getMusicFolder()), {});

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [this] (const juce::FileChooser& fc) { exportPackChosen (fc); });
}

void SamplesPage::exportPackChosen (const juce::FileChooser& fc)
{
    // A cancelled dialog gives an empty File, which exportPackTo() turns away.
    exportPackTo (fc.getResult());
}

void SamplesPage::exportPackTo (const juce::File& folder)
{
    // writingPack is tested again because this can be called directly, without going through
    // exportPack().
    if (writingPack || folder == juce::File() || ! folder.isDirectory())
        return;

    // Every slice is cut and encoded on the pool, from the pack and the stems as they are
    // when the job starts. One export at a time: the button waits for this one's result.
    writingPack = true;
    updateChopButton();

    // Shared by the two lambdas: the job stores the number of files and the completion callback
    // reads it, even though this function has long returned.
    auto count = std::make_shared<int> (0);
    // Captures the processor and not the page, so the job can go on if the page is deleted
    // meanwhile.
    auto write = [&p = processor, folder, count] {
        *count = p.exportSamplePack (folder);
        return *count > 0;
    };

    // The page may be closed before the job ends. The pointer is then null and the result is
    // dropped.
    juce::Component::SafePointer<SamplesPage> safeThis (this);
    processor.exportOnPool (std::move (write), [safeThis, count, name = folder.getFileName()] (bool) {
        if (safeThis != nullptr)
            safeThis->showExportResult (*count, name);
    });
}

void SamplesPage::showExportResult (int count, const juce::String& folderName)
{
    writingPack = false;
    updateChopButton();

    // A count below 1 covers a failed job as well as an empty pack, and both give the same
    // message.
    message = count < 1 ? juce::String ("Nothing was written.")
                        : "Wrote " + juce::String (count) + " files to " + folderName;
    messageTicks = messageLifetime;
    repaint();
}

//==============================================================================
void SamplesPage::paint (juce::Graphics& g)
{
    const int h = getHeight();
    const int cw = getContentWidth(), ch = getContentHeight(), header = getHeaderHeight();

    theme::drawBackdrop (g, getLocalBounds());

    const int headingHeight = juce::jmin (header, 14);
    // The 280 kept free on the right, here and for the title below, is the room taken by the two
    // buttons in resized().
    theme::drawSectionHeading (g, "Sample Mode",
                               { 24, 16, juce::jmin (juce::jmax (cw - 280, 0), 420), headingHeight });

    const int rest = header - headingHeight;
    const int gap = juce::jmin (rest, 4);
    g.setColour (juce::Colour (0xffe6efea));
    g.setFont (theme::displayFont (17.0f, juce::Font::bold));
    g.drawText (getTitleText(),
                juce::Rectangle<int> (24, 16 + headingHeight + gap, juce::jmax (cw - 280, 0), juce::jmin (rest - gap, 22)),
                juce::Justification::centredLeft, true);

    const auto cardTitle = getEmptyStateTitle();
    if (cardTitle.isNotEmpty())
    {
        // The same rectangle as the viewport's in resized(), so the empty-state card is centred
        // where the list would be.
        const juce::Rectangle<int> bodyArea (24, header + 16, cw, juce::jmax (ch - header, 0));
        const auto card = bodyArea.withSizeKeepingCentre (juce::jmin (bodyArea.getWidth(), 560), 190);

        theme::drawRaisedCard (g, card.toFloat(), 18.0f, juce::Colour (0xff11171b));

        g.setColour (juce::Colour (0xffe6efea));
        g.setFont (theme::displayFont (18.0f, juce::Font::bold));
        g.drawText (cardTitle, juce::Rectangle<int> (card.getX() + 32, card.getY() + 24, juce::jmax (card.getWidth() - 64, 0), 26),
                    juce::Justification::centredLeft, true);

        g.setColour (juce::Colour (0xff8fa29a));
        g.setFont (theme::displayFont (12.5f));
        g.drawFittedText (getEmptyStateText(),
                          juce::Rectangle<int> (card.getX() + 32, card.getY() + 58, juce::jmax (card.getWidth() - 64, 0), 72),
                          juce::Justification::topLeft, 4, 1.0f);
    }

    if (message.isNotEmpty())
    {
        const int m = juce::jmin (ch, 20);
        g.setColour (juce::Colour (0xff12b981));
        g.setFont (theme::displayFont (12.0f, juce::Font::bold));
        g.drawText (message, juce::Rectangle<int> (24, h - 16 - m, cw, m), juce::Justification::centredRight, true);
    }
}
}
