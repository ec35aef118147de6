/*
 * Lays out the page in three columns and paints the cards behind its controls. resized() splits
 * the width into library, centre and detail areas, and layoutCentreColumn() divides the centre
 * into further areas; paint() and its helpers later read those stored rectangles. Several captions
 * and values are painted in gaps the layout leaves between controls, found from the controls' own
 * bounds, so spacing in one half is tied to drawing in the other. What is shown comes from the
 * processor's current study, catalogue, voicing and player.
 */
#include "ui/chorddna/ChordDnaPage.h"

#include "processor/DravikAudioProcessor.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <cmath>

namespace dvk
{
namespace
{
    // Decodes the bytes explicitly as UTF-8, because juce::String's plain char constructor is
    // meant for ASCII and the separator dot in the count line is not.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    /** A control of a fixed width, centred on its slot (which may be narrower). */
    juce::Rectangle<int> centredOn (juce::Rectangle<int> slot, int width, int y, int height)
    {
        // The width is kept even when the slot has run out: a 24 px button on a 20 px slot starts
        // 2 px to its left and overhangs both sides equally.
        return { slot.getX() + (slot.getWidth() - width) / 2, y, width, height };
    }

    // Rounds up, so a box sized from the result is not a fraction of a pixel too narrow for its
    // text.
    int textWidth (const juce::Font& font, const juce::String& text)
    {
        return (int) std::ceil (font.getStringWidthFloat (text));
    }

    // Skips an empty area itself, which lets paint() pass titleArea without testing it first.
    void drawCard (juce::Graphics& g, juce::Rectangle<int> area)
    {
        if (area.getWidth() >= 1 && area.getHeight() >= 1)
            theme::drawDnaPanel (g, area.toFloat(), 18.0f, juce::Colour (0xff15191a), juce::Colour (0xff0d1011),
                                 juce::Colour (0xff242b2d));
    }

    /** One fact pill at the row's left edge; the row's left edge moves past it. */
    void drawFactPill (juce::Graphics& g, juce::Rectangle<int>& row, const juce::String& text, juce::Colour colour)
    {
        const auto font = theme::monoLabelFont (8.5f);
        const auto upper = text.toUpperCase();
        const int tw = textWidth (font, upper);
        // The 40 px around the text are 21 before it, for the dot and its margins, and 19 after
        // it. The text box below uses 10 of those 19 as slack.
        const int pillWidth = tw + 40;

        // A pill that does not fit leaves row untouched, so a shorter one later in the list may
        // still be drawn in the same space.
        if (row.getWidth() < pillWidth)
            return;

        const juce::Rectangle<float> pill ((float) row.getX(), (float) row.getY() + (float) (row.getHeight() - 18) * 0.5f,
                                           (float) pillWidth, 18.0f);

        // The cast picks the overload that takes alpha as 0 to 255 rather than as a 0 to 1 float.
        g.setColour (colour.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (pill, 9.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 0x6b));
        // Inset by half a pixel so that the 1 px outline falls inside the filled shape instead of
        // straddling its edge.
        g.drawRoundedRectangle ({ pill.getX() + 0.5f, pill.getY() + 0.5f, pill.getWidth() - 1.0f, 17.0f }, 9.0f, 1.0f);
        g.setColour (colour);
        g.fillEllipse (pill.getX() + 9.0f, pill.getY() + 6.0f, 6.0f, 6.0f);

        // Moves a channel two sevenths of the way to white, so the text is lighter than the dot
        // but keeps its hue. A channel of 14 gives 255 - 241 * 5 / 7 = 83, and 255 stays 255.
        auto light = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - (int) c) * 5 / 7); };
        g.setColour (juce::Colour (light (colour.getRed()), light (colour.getGreen()), light (colour.getBlue()),
                                   colour.getAlpha()));
        g.setFont (font);
        g.drawText (upper, juce::Rectangle<float> (pill.getX() + 21.0f, pill.getY(), (float) (tw + 10), 18.0f),
                    juce::Justification::centredLeft, false);

        row.removeFromLeft (pillWidth + 5);
    }

    // The caption goes 13 px above area, so the caller needs free space there. The value is
    // centred in what remains below the first 11 px: a 24 px high area leaves it the lower 13 px.
    void drawStepperValue (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption,
                           const juce::String& value)
    {
        const int captionHeight = juce::jmin (area.getHeight(), 11);
        theme::drawCapsLabel (g, caption, { area.getX(), area.getY() - 13, area.getWidth(), captionHeight },
                              juce::Colour (0xff616b68));

        g.setColour (juce::Colour (0xfff0f3f1));
        g.setFont (theme::monoFont (13.0f, juce::Font::bold));
        g.drawText (value, juce::Rectangle<int> (area.getX(), area.getY() + captionHeight, area.getWidth(),
                                                 area.getHeight() - captionHeight),
                    juce::Justification::centred, false);
    }

    juce::String signedText (int value)
    {
        // Only positive numbers need a sign added: 3 becomes "+3", 0 stays "0", and -2 already
        // carries its minus.
        return value >= 1 ? "+" + juce::String (value) : juce::String (value);
    }
}

//==============================================================================
void ChordDnaPage::resized()
{
    const int W = getWidth(), H = getHeight();
    const int a = juce::jmax (0, W - 32), c = juce::jmax (0, H - 32);

    // Below 432 by 332 px nothing is moved, so areas and controls keep their previous bounds.
    if (a < 400 || c < 300)
        return;

    // The side columns take a third of the space on offer up to a cap, and the centre takes the
    // rest. At a page width of 1200, a is 1168, L is 306, r is 846, R is 272 and M is 846 - 272 -
    // 16 = 558. The columns then start at x = 16, 338 and 912, with 16 px between them.
    const int L = juce::jmin (a, a / 3, 306);
    const int g1 = juce::jmin (16, a - L);
    const int r = a - L - g1;
    const int R = juce::jmin (r, r / 3, 272);
    const int M = r - R - juce::jmin (16, r - R);

    libraryArea = { 16, 16, L, c };
    centreArea = { 16 + L + g1, 16, M, c };
    detailArea = { 16 + a - R, 16, R, c };

    // Library card
    {
        const int iw = juce::jmax (0, L - 20);
        juce::Rectangle<int> column (26, 26, iw, juce::jmax (0, H - 52));

        searchBox.setBounds (column.removeFromTop (30));
        column.removeFromTop (8);
        categoryBox.setBounds (column.removeFromTop (26));
        column.removeFromTop (6);

        {
            auto row = column.removeFromTop (26);
            const int hw = juce::jmax (0, juce::jmin (iw, iw / 2 - 3));
            artistBox.setBounds (row.removeFromLeft (hw));
            row.removeFromLeft (6);
            keyFilterBox.setBounds (row);
        }
        column.removeFromTop (6);

        {
            auto row = column.removeFromTop (26);
            // L - 32 is the inner width L - 20 less two 6 px gaps. The last box takes whatever the
            // division leaves over: with L at 306 the widths are 91, 91 and 92.
            const int t = juce::jmax (0, (L - 32) / 3);
            bpmBox.setBounds (row.removeFromLeft (t));
            row.removeFromLeft (6);
            moodBox.setBounds (row.removeFromLeft (t));
            row.removeFromLeft (6);
            levelBox.setBounds (row);
        }
        column.removeFromTop (6);

        {
            auto row = column.removeFromTop (26);
            favouritesOnlyButton.setBounds (row.removeFromLeft (34));
            row.removeFromLeft (5);
            const int u = juce::jmax (0, (row.getWidth() - 10) / 3);
            recentButton.setBounds (row.removeFromLeft (u));
            row.removeFromLeft (5);
            playableButton.setBounds (row.removeFromLeft (u));
            row.removeFromLeft (5);
            libraryButton.setBounds (row);
        }
        column.removeFromTop (8);

        studyList.setBounds (column.removeFromTop (column.getHeight() - juce::jmin (22, column.getHeight())));
    }

    layoutCentreColumn (centreArea);

    // Note buttons of the detail card
    {
        const int iw = juce::jmax (0, detailArea.getWidth() - 24);
        const int ih = juce::jmax (0, detailArea.getHeight() - 24);
        // At least 1, because the count is a divisor in the next line and there may be no buttons.
        const int n = juce::jmax (1, noteButtons.size());
        // The share of each button after n - 1 gaps of 4 px, held between 26 and 46. With 248 px,
        // four buttons come to 59 and are capped at 46, while seven get 32.
        const int bw = juce::jlimit (26, 46, (iw - 4 * n + 4) / n);
        const int top = juce::jmin (150, ih);

        int x = detailArea.getX() + 12;
        int left = iw;
        const int y = detailArea.getY() + 12 + top;
        const int h = juce::jmin (26, ih - top);

        // The minimum width can ask for more than the row holds, so left tracks the remaining
        // pixels and trims the buttons at the end. Ten buttons in 248 px are 26 wide up to the
        // eighth; the ninth gets the last 8 px and the tenth gets none.
        for (auto* button : noteButtons)
        {
            const int w = juce::jmin (bw, left);
            button->setBounds (x, y, w, h);
            x += w;
            left -= w;
            const int gap = juce::jmin (4, left);
            x += gap;
            left -= gap;
        }
    }

    // Lesson overlay
    learnBackdrop.setBounds (centreArea);
    {
        const int bw = learnBackdrop.getWidth(), bh = learnBackdrop.getHeight();
        // These positions count from the backdrop's top-left corner, not from the page's.
        closeLearnButton.setBounds (bw - 46, 16, 30, 26);
        lessonText.setBounds (24, 50, juce::jmax (0, bw - 48), juce::jmax (0, bh - 66));
    }
}

// Cuts the fixed-height strips off first, title from the top and the other three from the bottom,
// and gives the timeline and chord roll what is left. In a 768 px column those two get 128 and 314
// px. At the 300 px minimum the voicing strip already shrinks to 62 px and nothing remains for
// either.
void ChordDnaPage::layoutCentreColumn (juce::Rectangle<int> area)
{
    const int width = area.getWidth();

    titleArea = area.removeFromTop (juce::jmin (86, area.getHeight()));
    area.removeFromTop (10);

    actionArea = area.removeFromBottom (42);
    area.removeFromBottom (10);
    transportArea = area.removeFromBottom (80);
    area.removeFromBottom (10);
    voicingArea = area.removeFromBottom (68);

    // The 10 px held back become the gap above the voicing card; the gap between timeline and roll
    // comes out of f. Below 256 px the timeline takes half of f instead of its full 128.
    const int f = juce::jmax (0, area.getHeight() - 10);
    timeline.setBounds (area.removeFromTop (juce::jmin (f / 2, 128)));
    area.removeFromTop (10);
    chordRoll.setBounds (area.removeFromTop (juce::jmax (0, f - timeline.getHeight() - 10)));

    // Title card controls
    {
        const int iw = juce::jmax (0, width - 28);
        // Measures the long wording whatever the button shows now, so the choice of label further
        // down does not depend on its own last result.
        const int w1 = textWidth (theme::monoLabelFont (11.0f), "LEARN THIS PROGRESSION");
        // Wide enough for its text either way ("Original" or "Back to original").
        const int w2 = textWidth (theme::displayFontBold (12.5f), originalButton.getButtonText()) + 6;
        const int w3 = textWidth (theme::displayFontBold (12.5f), "Make It Yours");
        // The 108 px are the 32 px favourite button, three 6 px gaps, 18 px of padding on each of
        // two text buttons, and 22 px for the learn button.
        const int nat = w1 + w2 + w3 + 108;
        // Leaves 178 px of the card outside the button row, mostly for the title, but never limits
        // the row to less than 140 px.
        const int limit = juce::jmax (140, width - 178);
        const int g = juce::jmin (nat, limit, iw);

        // Right-aligned: the row ends 14 px from the card's right edge. Its left end is the
        // favourite button, which paintTitleCard() uses as the limit for the title text.
        juce::Rectangle<int> row (titleArea.getX() + 14 + iw - g, titleArea.getY() + 10, g, 30);
        favouriteButton.setBounds (row.removeFromLeft (juce::jmin (32, g)));
        row.removeFromLeft (6);
        originalButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), w2 + 18)));
        row.removeFromLeft (6);
        // Takes at most half of what remains, so the learn button is not squeezed out of a narrow
        // row.
        makeItYoursButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth() / 2, w3 + 18)));
        row.removeFromLeft (6);
        learnButton.setBounds (row);

        // An open lesson decides the label first; otherwise the long wording is used only if the
        // row's natural width fits the limit.
        const juce::String learnText = learnOpen ? "Close"
                                                 : (nat <= limit ? "Learn This Progression" : "Learn");
        if (learnButton.getButtonText() != learnText)
            learnButton.setButtonText (learnText);
    }

    // Action strip
    {
        auto row = actionArea;
        saveButton.setBounds (row.removeFromRight (84));
        row.removeFromRight (6);
        exportMidiButton.setBounds (row.removeFromRight (112));
        row.removeFromRight (8);
        midiDropZone.setBounds (row);
    }

    // Transport card
    {
        const auto& t = transportArea;
        const int iw = juce::jmax (0, t.getWidth() - 20);
        const int ih = juce::jmax (0, t.getHeight() - 12);
        const int h1 = juce::jmin (30, ih);

        // The right-hand controls are cut off first, so in a narrow card the buttons on the left
        // run short. With a 538 px inner width, link, space, sound and their gaps use 270 px, the
        // left buttons 201, and host sync gets 67 of its 78.
        juce::Rectangle<int> row (t.getX() + 10, t.getY() + 6, iw, h1);
        linkButton.setBounds (row.removeFromRight (46));
        row.removeFromRight (6);
        spaceBox.setBounds (row.removeFromRight (juce::jmin (92, juce::jmax (64, iw / 6))));
        row.removeFromRight (6);
        soundBox.setBounds (row.removeFromRight (juce::jmin (124, juce::jmax (84, iw / 5))));
        row.removeFromRight (16);

        playButton.setBounds (row.removeFromLeft (42));
        row.removeFromLeft (5);
        stopButton.setBounds (row.removeFromLeft (34));
        row.removeFromLeft (8);
        loopButton.setBounds (row.removeFromLeft (52));
        row.removeFromLeft (4);
        clickButton.setBounds (row.removeFromLeft (52));
        row.removeFromLeft (4);
        hostSyncButton.setBounds (row.removeFromLeft (juce::jmin (78, row.getWidth())));

        const int y2 = t.getY() + 6 + h1 + 6;
        const int h2 = juce::jmin (28, juce::jmax (0, ih - h1 - 6));
        const int half = juce::jmin (iw, juce::jmax (90, (t.getWidth() - 44) / 2));
        // The tempo slider starts 58 px into its half and the volume slider 40 px into its own;
        // paintTransportCard() writes the tempo and "VOL" in those margins. In a 558 px card half
        // is 257, so the sliders are 199 and 217 px wide.
        tempoSlider.setBounds (t.getX() + 68, y2, juce::jmax (0, half - 58), h2);
        volumeSlider.setBounds (t.getX() + 10 + half + 24 + 40, y2, juce::jmax (0, iw - half - 24 - 40), h2);
    }

    // Voicing card
    {
        const auto& v = voicingArea;
        const int iw = juce::jmax (0, v.getWidth() - 20);
        // Centres the 38 px row below the 16 px heading strip: a 68 px card gives an offset of 16
        // + 7 = 23.
        const int ry = v.getY() + 16 + (v.getHeight() - 16 - 38) / 2;
        const int x0 = v.getX() + 10;

        juce::Rectangle<int> row (x0, ry, iw, 38);
        keyBox.setBounds (centredOn (row.removeFromLeft (92), 92, ry + 6, 26));
        row.removeFromLeft (8);
        semitoneDownButton.setBounds (centredOn (row.removeFromLeft (24), 24, ry + 7, 24));
        // This 36 px gap and the 30 px one between the octave buttons are where paintVoicingCard()
        // draws the current values.
        row.removeFromLeft (36);
        semitoneUpButton.setBounds (centredOn (row.removeFromLeft (24), 24, ry + 7, 24));
        row.removeFromLeft (8);
        octaveDownButton.setBounds (centredOn (row.removeFromLeft (24), 24, ry + 7, 24));
        row.removeFromLeft (30);
        octaveUpButton.setBounds (centredOn (row.removeFromLeft (24), 24, ry + 7, 24));

        const int resetX = x0 + iw - 60;
        resetButton.setBounds (resetX, ry + 7, 60, 24);

        const int knobsStart = octaveUpButton.getRight() + 8;
        // The knobs share the room between the octave buttons and reset. With a 538 px inner width
        // that is 478 - 270 - 8 = 200 px, so s is 40 and the five slots fill it exactly; with
        // wider space s stops at 54 and the group is centred.
        const int space = resetX - octaveUpButton.getRight() - 8;
        const int s = juce::jlimit (34, 54, space / 5);
        int slotX = knobsStart + (space - 5 * s) / 2;

        for (auto* knob : { &inversionSlider, &spreadSlider, &velocitySlider, &humanizeSlider, &swingSlider })
        {
            knob->setBounds (slotX + 2, ry, juce::jmax (0, s - 4), 38);
            slotX += s;
        }
    }
}

//==============================================================================
void ChordDnaPage::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();

    {
        juce::ColourGradient background (juce::Colour (0xff0d1011), 0.0f, 0.0f,
                                         juce::Colour (0xff050607), 0.0f, (float) H, false);
        background.addColour (0.55, juce::Colour (0xff0f1218));
        g.setGradientFill (background);
        g.fillRect (getLocalBounds());

        const theme::GlowTarget target { g, getLocalBounds() };
        // The glows are centred just beyond the top-left and bottom-right corners and scale with
        // the page, so only their fading parts show.
        theme::fillRadialGlow (target, { 0.06f * (float) W, -0.06f * (float) H }, 0.62f * (float) W,
                               juce::Colour (0x210eac79));
        theme::fillRadialGlow (target, { 0.98f * (float) W, 1.1f * (float) H }, 0.55f * (float) W,
                               juce::Colour (0x124df0a9));
    }

    paintLibraryCard (g);
    drawCard (g, titleArea);
    paintTitleCard (g, titleArea);
    paintVoicingCard (g);
    paintTransportCard (g);
    paintHowItWorks (g);
}

void ChordDnaPage::paintLibraryCard (juce::Graphics& g)
{
    const auto& area = libraryArea;
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    drawCard (g, area);

    const int lineHeight = juce::jmin (18, area.getHeight() - 20);
    const auto text = getCountLineText();

    g.setColour (juce::Colour (0xff616b68));
    g.setFont (theme::monoFont (9.0f, juce::Font::bold));
    g.drawText (text, area.getX() + 10, area.getBottom() - 10 - lineHeight, area.getWidth() - 20, lineHeight,
                juce::Justification::centredLeft, true);
}

// The first number counts the studies now visible, while the playable and pending counts come from
// the whole catalogue and do not follow the filters.
juce::String ChordDnaPage::getCountLineText() const
{
    const auto& catalogue = processor.catalogue;
    const auto separator = utf8 ("   ·   ");
    const int n = visibleStudies.size();

    if (playableOnly)
        return juce::String (n) + " ready to play" + separator + juce::String (catalogue.countPendingStudies())
             + " more awaiting review";

    return juce::String (n) + " shown" + separator + juce::String (catalogue.countPlayableStudies()) + " playable"
         + separator + juce::String (catalogue.countPendingStudies()) + " awaiting review";
}

// The order is a priority: pills are drawn from left to right and those that no longer fit are
// dropped, so status, genre, tempo and key come before the details. A tempo below 1 or an empty
// key shows as an amber "--" pill instead of a made-up value.
std::vector<ChordDnaPage::FactPill> ChordDnaPage::getFactPills() const
{
    const auto& study = processor.currentStudy;
    std::vector<FactPill> pills;
    auto add = [&pills] (const juce::String& text, juce::uint32 argb) { pills.push_back ({ text, juce::Colour (argb) }); };

    if (study.status == dna::Study::pendingVerification)
        add ("Awaiting review", 0xffd9a43c);
    else if (study.status == dna::Study::verified)
        add ("Verified", 0xff4df0a9);
    else
        add ("ZOLVA Original", 0xff0eac79);

    if (study.genre.isNotEmpty())
        add (study.genre, 0xff98a39f);

    if (study.bpm < 1)
        add ("BPM --", 0xffd9a43c);
    else
        add (juce::String (study.bpm) + " BPM", 0xfff0f3f1);

    if (study.key.isEmpty())
        add ("Key --", 0xffd9a43c);
    else
        add (theory::getKeyName (getDisplayKey()), 0xfff0f3f1);

    if (dna::isPlayable (study))
    {
        add (juce::String (study.bars) + " bars", 0xff98a39f);
        add (study.getTimeSignatureText(), 0xff98a39f);
        if (study.complexity.isNotEmpty())
            add (study.complexity, 0xff98a39f);
        if (study.mood.isNotEmpty())
            add (study.mood, 0xff98a39f);
    }

    return pills;
}

juce::Rectangle<int> ChordDnaPage::getStatusArea() const
{
    // Two lines of the 11.5 px status font at the foot of the card, under the subtitle.
    const int x = titleArea.getX(), y = titleArea.getY(), w = titleArea.getWidth(), h = titleArea.getHeight();
    const int ih = juce::jmax (0, h - 18);
    // The 39 px are the 24 px title plus the 15 px subtitle. In an 86 px card ih is 68, so the
    // full 28 px fit and start at 49, just below the subtitle's end at 48. The heights in
    // paintTitleCard() must stay in step.
    const int height = juce::jmin (28, juce::jmax (0, ih - 39));
    return { x + 14, y + 9 + ih - height, juce::jmax (0, w - 28), height };
}

// JUCE asks for this text while the mouse rests on the page, and an empty string means no tooltip.
// Only the status area answers, because long status text may be cut off there.
juce::String ChordDnaPage::getTooltip()
{
    if (statusText.isNotEmpty() && getStatusArea().contains (getMouseXYRelative()))
        return statusText;
    return {};
}

juce::String ChordDnaPage::getShownTitle (int width) const
{
    const auto& title = processor.currentStudy.title;
    if (title.isEmpty())
        return "Chord";

    const auto font = theme::displayFontBold (19.0f);
    const int cut = title.lastIndexOf (" - ");
    // cut is -1 without a separator and 0 when nothing precedes it; in both cases there is no
    // front part to shorten, and drawText() trims the title instead.
    if (! processor.isVariation || cut <= 0 || textWidth (font, title) <= width)
        return title;

    // Cut the study's title, never the move the variation is named after.
    const auto ending = title.substring (cut);
    const auto ellipsis = juce::String ("...");
    auto start = title.substring (0, cut);
    // Space for the front part once the ellipsis and ending are set aside, so "Slow River Song -
    // Softer" may become "Slow Ri... - Softer". If the ending alone is too wide, room is negative
    // and the loop stops at an empty start.
    const int room = width - textWidth (font, ending + ellipsis);
    while (start.isNotEmpty() && textWidth (font, start) > room)
        start = start.dropLastCharacters (1);
    return start.trimEnd() + ellipsis + ending;
}

void ChordDnaPage::paintTitleCard (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    const auto& study = processor.currentStudy;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int xl = x + 14, yt = y + 9, ih = juce::jmax (0, h - 18);

    // Text ends 12 px before the favourite button, the leftmost of the title controls. If that
    // button is not to the right of the card's left edge, the inner width of the card is used.
    const int limit = favouriteButton.getX() > x ? favouriteButton.getX() - 12 : x + 14 + juce::jmax (0, w - 28);
    // At least 80 px, even if the buttons leave less. The local name hides the textWidth() helper
    // for the rest of this method.
    const int textWidth = juce::jmax (80, juce::jmax (limit, x + 94) - xl);

    const int titleHeight = juce::jmin (24, ih);
    g.setColour (juce::Colour (0xfff0f3f1));
    g.setFont (theme::displayFontBold (19.0f));
    g.drawText (getShownTitle (textWidth), xl, yt, textWidth, titleHeight, juce::Justification::centredLeft, true);

    const int subtitleHeight = juce::jmax (0, juce::jmin (15, ih - 24));
    juce::String subtitle = study.artist;
    if (study.subtitle.isNotEmpty())
        subtitle << "  -  " << study.subtitle;
    g.setColour (juce::Colour (0xff98a39f));
    g.setFont (theme::displayFont (11.5f));
    g.drawText (subtitle, xl, yt + titleHeight, textWidth, subtitleHeight, juce::Justification::centredLeft, true);

    const int rowHeight = juce::jmin (18, ih);
    juce::Rectangle<int> row (xl, yt + ih - rowHeight, juce::jmax (0, w - 28), rowHeight);

    // The status text and the pills share the foot of the card, so a status replaces the pills
    // until it is empty again.
    if (statusText.isNotEmpty())
    {
        // Up to two lines, the second ending in an ellipsis; the whole text is the tooltip.
        g.setColour (juce::Colour (0xff9dffd6));
        g.setFont (theme::displayFont (11.5f));
        g.drawFittedText (statusText, getStatusArea(), juce::Justification::bottomLeft, 2, 1.0f);
        return;
    }

    for (const auto& pill : getFactPills())
        drawFactPill (g, row, pill.text, pill.colour);
}

void ChordDnaPage::paintVoicingCard (juce::Graphics& g)
{
    const auto& v = voicingArea;
    if (v.getWidth() < 1 || v.getHeight() < 1)
        return;

    drawCard (g, v);

    const int iw = juce::jmax (0, v.getWidth() - 20);
    theme::drawDnaSectionHeading (g, "shape", { v.getX() + 10, v.getY() + 4, juce::jmin (120, iw), 16 },
                                  juce::Colour (0xff0eac79));

    const auto& voicing = processor.chordVoicing;

    // Reads the gap back from the buttons' bounds, so the value follows the layout, and draws
    // nothing if the buttons touch or overlap.
    auto stepper = [&] (const juce::Component& down, const juce::Component& up, const juce::String& caption, int value)
    {
        const int gap = up.getX() - down.getRight();
        if (gap > 0)
            drawStepperValue (g, { down.getRight(), down.getY(), gap, down.getHeight() }, caption, signedText (value));
    };
    stepper (semitoneDownButton, semitoneUpButton, "semi", voicing.transpose);
    stepper (octaveDownButton, octaveUpButton, "oct", voicing.octave);

    if (v.getY() + 14 < keyBox.getY())
        theme::drawCapsLabel (g, "key", { keyBox.getX(), keyBox.getY() - 12, 60, 11 }, juce::Colour (0xff616b68));

    // Both arrays run in the order in which layoutCentreColumn() places the knobs, and the loop
    // pairs them by index. A new knob needs an entry in each, and a higher loop count.
    const juce::Slider* knobs[] = { &inversionSlider, &spreadSlider, &velocitySlider, &humanizeSlider, &swingSlider };
    const char* captions[] = { "inv", "spread", "vel", "human", "swing" };

    g.setFont (theme::monoLabelFont (8.0f));
    g.setColour (juce::Colour (0xff616b68));
    for (int i = 0; i < 5; ++i)
    {
        const auto b = knobs[i]->getBounds();
        if (b.getWidth() > 0)
            g.drawText (juce::String (captions[i]).toUpperCase(), b.getX() - 4, b.getY() - 13, b.getWidth() + 8, 11,
                        juce::Justification::centred, false);
    }
}

void ChordDnaPage::paintTransportCard (juce::Graphics& g)
{
    const auto& t = transportArea;
    if (t.getWidth() < 1 || t.getHeight() < 1)
        return;

    drawCard (g, t);

    const auto& player = processor.chordPlayer;
    // Loaded once so that label, colour and number agree within one paint.
    const bool sync = player.hostSync.load();

    if (tempoSlider.getWidth() > 0)
    {
        const auto b = tempoSlider.getBounds();
        g.setColour (juce::Colour (0xff616b68));
        g.setFont (theme::monoLabelFont (8.0f));
        g.drawText (sync ? "HOST" : "BPM", b.getX() - 58, b.getY(), 28, b.getHeight(),
                    juce::Justification::centredLeft, false);

        const double hostBpm = player.hostBpm.load();
        // A host tempo of 10 or less is ignored and the player's own tempo is shown, although the
        // label still reads "HOST".
        const double tempo = (sync && hostBpm > 10.0) ? hostBpm : player.bpm.load();
        g.setColour (juce::Colour (sync ? 0xff4df0a9 : 0xfff0f3f1));
        g.setFont (theme::monoFont (12.0f, juce::Font::bold));
        // This box overlaps the label's, but the label is left-aligned in 28 px and the number
        // right-aligned in 52, ending 6 px before the slider.
        g.drawText (juce::String (juce::roundToInt (tempo)), b.getX() - 58, b.getY(), 52, b.getHeight(),
                    juce::Justification::centredRight, false);
    }

    if (volumeSlider.getWidth() > 0)
    {
        const auto b = volumeSlider.getBounds();
        g.setColour (juce::Colour (0xff616b68));
        g.setFont (theme::monoLabelFont (8.0f));
        g.drawText ("VOL", b.getX() - 40, b.getY(), 34, b.getHeight(), juce::Justification::centredRight, false);
    }
}
} // namespace dvk
