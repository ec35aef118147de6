// Geometry and painting of the Instruments page.
#include "ui/instruments/InstrumentsPage.h"
#include "ui/instruments/ProKeyboard.h"
#include "ui/instruments/SpectrumAnalyser.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"
#include "processor/DravikAudioProcessor.h"

namespace dvk
{
    namespace
    {
        using Rect = juce::Rectangle<int>;

        const juce::Colour& cardBase = theme::palette::panel;
        const juce::Colour& dim = theme::palette::dimText;

        /** A rectangle whose sides never go below zero. */
        Rect make (int x, int y, int w, int h)
        {
            // Only the size is clamped; x and y pass through. A width that works out at 40 - 48 =
            // -8 becomes 0, so a page that is too small gives an empty rectangle and not an
            // inverted one.
            return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
        }

        /** A w x h control centred on its slot. */
        Rect centredIn (Rect slot, int w, int h)
        {
            // The control keeps its full w and h even when the slot is smaller, in which case it
            // sticks out evenly on both sides. Callers that must stay inside pass the slot's own
            // width.
            return make (slot.getCentreX() - w / 2, slot.getCentreY() - h / 2, w, h);
        }

        /** The slot of the given width taken off the left of the row (less when it runs out),
            with the control centred on it. */
        Rect takeLeft (Rect& row, int width, int height)
        {
            // The row is taken by reference and shrinks with each call, so successive calls walk
            // from left to right. Once the row is used up the slot has width 0, and so has the
            // control.
            const auto slot = row.removeFromLeft (juce::jmin (width, row.getWidth()));
            // The control fills the slot's width, so only the height is really centred: a 28 pixel
            // control in a 34 pixel row starts 3 pixels down.
            return centredIn (slot, slot.getWidth(), height);
        }

        // Leaves its font and colour set on g, so whatever is drawn afterwards has to choose its
        // own.
        void drawCaption (juce::Graphics& g, const juce::String& text, Rect box, float fontHeight,
                          juce::Justification justification)
        {
            g.setFont (theme::monoLabelFont (fontHeight));
            g.setColour (dim);
            g.drawText (text, box, justification, false);
        }
    }

    //==============================================================================
    void InstrumentsPage::resized()
    {
        const int W = getWidth(), H = getHeight();

        // Margins of 24 at the sides and 16 above and below. On a page 1000 wide the work area is
        // 952: 276 for the left column, a gap of 16, and 660 for the right column, starting at x =
        // 316.
        auto work = make (24, 16, W - 48, H - 32);
        leftColumn = work.removeFromLeft (276);
        work.removeFromLeft (16);
        rightColumn = work;

        // Left column: heading, search row, chips, preset list.
        leftInner = leftColumn.reduced (16);
        auto inner = leftInner;
        inner.removeFromTop (22);

        auto searchRow = inner.removeFromTop (28);
        favouritesButton.setBounds (searchRow.removeFromRight (32));
        searchRow.removeFromRight (4);
        searchEditor.setBounds (searchRow);

        inner.removeFromTop (8);

        // The chips flow like words in a paragraph. The top of the first row is kept so that the
        // height used by all rows can be worked out after the loop.
        const int firstRowY = inner.getY();
        int x = inner.getX(), y = firstRowY;
        for (auto* chip : categoryChips)
        {
            // The width is estimated at 7 pixels a character plus 20 of padding, never under 52:
            // four letters give 48, raised to 52, and seven letters give 69.
            const int w = juce::jmax (52, 20 + 7 * chip->getButtonText().length());
            // The test leaves out the 4 pixel gap after the chip, so a chip that ends exactly at
            // the right edge still stays on its row.
            if (x + w > inner.getRight())
            {
                x = inner.getX();
                y += 30;
            }
            chip->setBounds (x, y, w, 24);
            x += w + 4;
        }
        // y is the top of the last row, and 32 covers that row's 24 pixels plus a gap of 8. One
        // row takes 32 pixels, three rows take 60 + 32 = 92.
        inner.removeFromTop ((y - firstRowY) + 32);

        presetViewport.setBounds (inner);
        // Only the width is decided here; the list keeps the height it already has. At 276 - 42 =
        // 234 it is 10 pixels narrower than the 244 pixel viewport, and getStarBox measures the
        // stars from this width.
        presetList->setSize (juce::jmax (120, leftColumn.getWidth() - 42), presetList->getHeight());

        // Right column: the top bar with the layer selector and the tabs.
        auto right = rightColumn;
        topBar = right.removeFromTop (58);

        const int groupWidth = 358;
        // The group is right-aligned while it fits. In a narrower bar it is centred and overhangs
        // equally on both sides: a bar 300 wide gives an offset of (300 - 358) / 2 = -29.
        const int groupX = topBar.getWidth() >= groupWidth ? topBar.getRight() - groupWidth
                                                           : topBar.getX() + (topBar.getWidth() - groupWidth) / 2;
        const int groupY = topBar.getY() + (topBar.getHeight() - 30) / 2;

        struct Slot { juce::Component& c; int x, w; };
        // Each x is relative to groupX. A and B touch at 58, and the last slot ends at 292 + 66 =
        // 358, which is groupWidth; change a slot and that constant has to follow.
        const Slot slots[] { { layerAButton, 20, 38 }, { layerBButton, 58, 38 }, { layerOnButton, 104, 52 },
                             { soundTabButton, 172, 62 }, { fxTabButton, 238, 50 }, { arpTabButton, 292, 66 } };
        for (const auto& slot : slots)
            slot.c.setBounds (groupX + slot.x, groupY, slot.w, 30);

        // Cleared before the library check because the early return below skips the code that
        // fills them. Otherwise they would keep the rectangles of an earlier layout.
        panelArea = stripArea = spectrumCard = installCard = {};

        // Controls are hidden by giving them empty bounds; their visible flag is not touched. A
        // layout function brings a control back simply by setting its bounds.
        auto hideAll = [] (const juce::Array<juce::Component*>& controls)
        {
            for (auto* c : controls)
                c->setBounds ({});
        };

        // The library state and currentTab are read only while this method runs, so a change to
        // either moves the controls only when resized is called again.
        if (! hasLibrary())
        {
            installButton.setVisible (true);

            const int bw = juce::jmin (rightColumn.getWidth(), 520);
            const int boxX = rightColumn.getX() + (rightColumn.getWidth() - bw) / 2;
            // The card is centred in the space below the top bar. Its 170 pixels hold the title at
            // 24, the text from 58 to 112 and the button from 112 to 146, offsets that
            // paintInstallCard shares.
            const int cardY = right.getY() + (right.getHeight() - 170) / 2;
            installCard = make (boxX, cardY, bw, 170);
            installButton.setBounds (make (boxX + 32, cardY + 112, juce::jmin (170, bw - 64), 34));

            // The tab controls, the spectrum and the keyboard take no space.
            hideAll (getSoundControls());
            hideAll (getFxControls());
            hideAll (getArpControls());
            analyser->setBounds ({});
            keyboard->setBounds ({});
            return;
        }

        installButton.setVisible (false);

        panelArea = right.removeFromTop (146);
        const auto panelInner = panelArea.reduced (16, 10);

        // The strip takes 26 pixels but at most the top 18 are used, which leaves a gap of 8 above
        // the spectrum card.
        const auto strip = right.removeFromTop (26);
        stripArea = strip.withHeight (juce::jmin (18, strip.getHeight()));
        // The spectrum takes what is left after reserving 140 pixels, but at least 80, and never
        // more than there is. With 400 left it gets 260; the remaining 140 split into a gap of 16,
        // a keyboard of 110 and 14 for the status row.
        spectrumCard = right.removeFromTop (juce::jmin (right.getHeight(), juce::jmax (80, right.getHeight() - 140)));
        // The 18 pixels trimmed from the top leave room for the "Spectrum" heading that paint
        // draws on the card.
        analyser->setBounds (spectrumCard.reduced (16, 10).withTrimmedTop (18));

        right.removeFromTop (16);
        // The keyboard ends above the status row at the page's foot.
        keyboard->setBounds (right.removeFromTop (juce::jlimit (0, 124, right.getHeight() - 14)));

        // Every tab is emptied first, including the current one, and then only the current tab is
        // laid out. The layout functions rely on this: a control they leave out for lack of space
        // stays empty and does not keep its old bounds.
        hideAll (getSoundControls());
        hideAll (getFxControls());
        hideAll (getArpControls());

        if (currentTab == Tab::sound)
            layoutSoundTab (panelInner);
        else if (currentTab == Tab::effects)
            layoutFxTab (panelInner);
        else
            layoutArpTab (panelInner);
    }

    void InstrumentsPage::layoutSoundTab (juce::Rectangle<int> inner)
    {
        // Reserves 13 pixels for the captions, which paintSoundCaptions draws 1 pixel below each
        // slider and 12 high.
        auto area = inner.withTrimmedBottom (13);
        const int h = area.getHeight();

        auto modeColumn = area.removeFromRight (104);
        // The divisor has to match the number of sliders from getSoundSliders. With an inner width
        // of 628, the 524 left beside the mode buttons give columns of 74 and sliders of 62.
        const int column = area.getWidth() / 7;

        const auto sliders = getSoundSliders();
        for (int i = 0; i < sliders.size(); ++i)
            sliders[i]->setBounds (make (area.getX() + i * column, area.getY(), column, h).reduced (6, 2));

        const int modeX = modeColumn.getWidth() >= 104 ? modeColumn.getX()
                                                      : modeColumn.getX() + (modeColumn.getWidth() - 104) / 2;
        // 90 is the height of the stack: 28 + 4 + 28 + 4 + 26. In an area 113 high it starts 11
        // pixels down.
        const int groupY = area.getY() + (h - 90) / 2;
        polyButton.setBounds (modeX, groupY, 104, 28);
        monoButton.setBounds (modeX, groupY + 32, 104, 28);
        legatoButton.setBounds (modeX, groupY + 64, 104, 26);
    }

    void InstrumentsPage::layoutFxTab (juce::Rectangle<int> inner)
    {
        auto topRow = inner.removeFromTop (24);
        presetFxButton.setBounds (topRow.getWidth() >= 104 ? topRow.removeFromRight (104)
                                                           : centredIn (topRow, 104, topRow.getHeight()));
        inner.removeFromTop (4);

        // Twelve units are shared 5 : 4 : 3 after two gaps of 16. An inner width of 628 gives u =
        // 49, so analog gets 245, delay 196 and reverb the remaining 155, which includes the
        // pixels lost to rounding.
        const int u = (inner.getWidth() - 32) / 12;
        auto analog = inner.removeFromLeft (juce::jmin (inner.getWidth(), 5 * u));
        inner.removeFromLeft (16);
        auto delay = inner.removeFromLeft (juce::jmin (inner.getWidth(), 4 * u));
        inner.removeFromLeft (16);
        auto reverb = inner;

        auto placeToggle = [] (juce::Component& toggle, Rect section)
        {
            const auto bounds = make (section.getX(), section.getY(), juce::jmin (section.getWidth(), 68),
                                      juce::jmin (section.getHeight(), 24));
            toggle.setBounds (bounds);
            return bounds;
        };

        placeToggle (analogButton, analog);

        // The toggle's bounds are kept because the boxes in the same header row are placed from
        // its right edge, each only if more than 40 pixels are still spare.
        const auto delayToggle = placeToggle (delayButton, delay);
        int spare = delay.getRight() - delayToggle.getRight();
        if (spare > 40)
        {
            const int boxWidth = juce::jmin (spare - 8, 72);
            delaySyncBox.setBounds (delayToggle.getRight() + 8, delay.getY(), boxWidth, 24);
            // The space used is the gap of 8 plus the box. With 128 spare the box gets 72 and 80
            // are used, leaving 48, so Ping-Pong fits at 40 wide. With 60 spare the box takes all
            // of it and Ping-Pong is left out.
            const int used = spare - 8 < 72 ? spare : 80;
            spare -= used;

            if (spare > 40)
                pingPongButton.setBounds (delayToggle.getRight() + used + 8, delay.getY(),
                                          juce::jmin (spare - 8, 84), 24);
        }

        const auto reverbToggle = placeToggle (reverbButton, reverb);
        const int reverbSpare = reverb.getRight() - reverbToggle.getRight();
        if (reverbSpare > 40)
            reverbRoomBox.setBounds (reverbToggle.getRight() + 8, reverb.getY(), juce::jmin (reverbSpare - 8, 72), 24);

        auto placeKnobs = [] (Rect section, std::initializer_list<juce::Slider*> knobs)
        {
            const int n = (int) knobs.size();
            // Columns are at most 76 wide, and the group is centred in its section when that cap
            // leaves space over. Five knobs in 245 pixels get 49 each, three in 155 get 51.
            const int c = juce::jmin (section.getWidth() / n, 76);
            const int startX = section.getX() + (section.getWidth() - c * n) / 2;
            const int y = section.getY() + 24 + 4 + 1;
            // Takes off the toggle row, the gap, 13 pixels for the caption and 2 of slack. A
            // section 98 high leaves knobs of 55; a negative result is caught by make.
            const int height = section.getHeight() - 24 - 4 - 13 - 2;

            int j = 0;
            for (auto* knob : knobs)
                knob->setBounds (make (startX + j++ * c + 5, y, c - 10, height));
        };

        placeKnobs (analog, { &analogAmountSlider, &wobbleSlider, &driveSlider, &noiseSlider, &ageSlider });
        placeKnobs (delay, { &feedbackSlider, &delayMixSlider, &delayToneSlider });
        placeKnobs (reverb, { &roomSizeSlider, &reverbMixSlider, &preDelaySlider });
    }

    void InstrumentsPage::layoutArpTab (juce::Rectangle<int> inner)
    {
        auto area = inner.withTrimmedBottom (13);

        // The row is filled from the left in fixed widths, 526 pixels with the gaps. On a narrow
        // page the later controls shrink to nothing first.
        auto row = area.removeFromTop (34);
        arpOnButton.setBounds (takeLeft (row, 56, 28));
        row.removeFromLeft (16);
        heldNotesButton.setBounds (takeLeft (row, 96, 28));
        row.removeFromLeft (4);
        chordButton.setBounds (takeLeft (row, 70, 28));
        row.removeFromLeft (16);
        chordRootBox.setBounds (takeLeft (row, 64, 28));
        row.removeFromLeft (4);
        chordQualityBox.setBounds (takeLeft (row, 84, 28));
        row.removeFromLeft (4);
        followKeyButton.setBounds (takeLeft (row, 96, 28));
        row.removeFromLeft (16);
        {
            // Latch is taken from the right edge, so spare width collects between it and Follow
            // Key: 628 - 526 - 62 leaves 40 there.
            const auto slot = row.removeFromRight (juce::jmin (62, row.getWidth()));
            latchButton.setBounds (centredIn (slot, slot.getWidth(), 28));
        }

        area.removeFromTop (8);
        auto second = area;

        const int J = juce::jmin (second.getWidth() / 3, 260);
        auto block = second.removeFromLeft (J);
        // The direction box gets about half the block, but at least 90 where the block allows it,
        // and the rate box gets the rest. A block of 209 gives 100, a gap of 8 and 101.
        const int K = juce::jmin (J / 2 < 95 ? 90 : J / 2 - 4, J);
        const auto directionSlot = block.removeFromLeft (K);
        block.removeFromLeft (juce::jmin (8, block.getWidth()));
        arpDirectionBox.setBounds (centredIn (directionSlot, directionSlot.getWidth(), 28));
        arpRateBox.setBounds (centredIn (block, block.getWidth(), 28));

        second.removeFromLeft (juce::jmin (24, second.getWidth()));
        // Columns do not go below 52, so in a tight space four of them may not fit. The jmin in
        // the loop then hands the last knobs whatever is left, down to zero.
        const int columnWidth = juce::jmax (52, second.getWidth() / 4);

        for (auto* knob : { &octavesSlider, &repeatsSlider, &gateSlider, &swingSlider })
        {
            const auto column = second.removeFromLeft (juce::jmin (columnWidth, second.getWidth()));
            // The knobs are square, sized by the tighter of height and column width. The 18 pixels
            // kept free hold the caption, which starts 2 below the knob and is 12 high.
            const int side = juce::jmax (0, juce::jmin (second.getHeight() - 18, column.getWidth() - 10));
            knob->setBounds (column.getCentreX() - side / 2, second.getY(), side, side);
        }
    }

    //==============================================================================
    void InstrumentsPage::paint (juce::Graphics& g)
    {
        theme::drawBackdrop (g, getLocalBounds());

        theme::drawRaisedCard (g, leftColumn.toFloat(), 18.0f, cardBase);
        theme::drawSectionHeading (g, "Presets", make (leftInner.getX(), leftInner.getY(), leftInner.getWidth(),
                                                       juce::jmin (14, leftInner.getHeight())));

        paintTopBar (g);

        // Asked afresh on every paint, while the rectangles used below come from the last call of
        // resized.
        if (! hasLibrary())
        {
            paintInstallCard (g);
            // The status line is drawn beside the install card too, so messages can be read while
            // there is no library.
            paintStatusLine (g);
            return;
        }

        theme::drawRaisedCard (g, panelArea.toFloat(), 18.0f, cardBase);

        if (currentTab == Tab::sound)
            paintSoundCaptions (g);
        else if (currentTab == Tab::effects)
            paintFxCaptions (g);
        else
            paintArpCaptions (g);

        paintSummaryStrip (g);

        if (! spectrumCard.isEmpty())
        {
            theme::drawRaisedCard (g, spectrumCard.toFloat(), 18.0f, cardBase);
            theme::drawSectionHeading (g, "Spectrum", make (spectrumCard.getX() + 16, spectrumCard.getY() + 10,
                                                            rightColumn.getWidth() - 32,
                                                            juce::jmin (14, spectrumCard.getHeight() - 20)));
        }

        paintStatusLine (g);
    }

    void InstrumentsPage::paintTopBar (juce::Graphics& g)
    {
        const int rightW = rightColumn.getWidth();
        const auto heading = make (rightColumn.getX(), topBar.getY(), juce::jmin (420, rightW - 300),
                                   juce::jmin (14, topBar.getHeight()));
        theme::drawSectionHeading (g, selectedLayer == Layer::a ? "Layer A" : "Layer B", heading);

        // Clamped before the cast, because a negative index turned into size_t would become a huge
        // one.
        const auto layer = (size_t) juce::jlimit (0, 1, selectedLayer);
        auto name = processor.layers[layer].getPresetName();
        if (name.isEmpty())
            name = "No preset loaded";

        g.setFont (theme::displayFont (17.0f, juce::Font::bold));
        // The name is bright while the layer is switched on and grey while it is off, whether or
        // not a preset is loaded.
        g.setColour (juce::Colour (processor.layerOn[layer].load() ? 0xffe6efea : 0xff5c6d66));
        g.drawText (name, make (rightColumn.getX(), heading.getBottom() + 4, rightW - 300, 22),
                    juce::Justification::centredLeft, false);
    }

    void InstrumentsPage::paintInstallCard (juce::Graphics& g)
    {
        const auto box = installCard;
        theme::drawRaisedCard (g, box.toFloat(), 18.0f, cardBase);

        g.setFont (theme::displayFont (18.0f, juce::Font::bold));
        g.setColour (juce::Colour (0xffe6efea));
        g.drawText ("No instrument library installed", make (box.getX() + 32, box.getY() + 24, box.getWidth() - 64, 26),
                    juce::Justification::centredLeft, false);

        g.setFont (theme::displayFont (12.5f));
        g.setColour (juce::Colour (0xff8fa29a));
        // Up to three lines in 54 pixels, ending where the button starts. The scale of 1.0 forbids
        // squeezing the letters to make the text fit.
        g.drawFittedText ("Point ZOLVA at a folder containing the instrument category folders (Keys, Pads, Bells "
                          "and so on) and it will copy them into its own library.",
                          make (box.getX() + 32, box.getY() + 58, box.getWidth() - 64, 54),
                          juce::Justification::topLeft, 3, 1.0f);
    }

    void InstrumentsPage::paintSoundCaptions (juce::Graphics& g)
    {
        static const char* const captions[] { "ATTACK", "DECAY", "SUSTAIN", "RELEASE", "GLIDE", "LEVEL", "TRANSPOSE" };

        // Captions are matched to sliders by index alone, so the order and length of
        // getSoundSliders must agree with the array above.
        const auto sliders = getSoundSliders();
        for (int i = 0; i < sliders.size(); ++i)
        {
            const auto b = sliders[i]->getBounds();
            drawCaption (g, captions[i], make (b.getX(), b.getBottom() + 1, b.getWidth(), 12), 8.0f,
                         juce::Justification::centred);
        }
    }

    void InstrumentsPage::paintFxCaptions (juce::Graphics& g)
    {
        static const char* const captions[] { "AMOUNT", "WOBBLE", "DRIVE", "NOISE", "AGE", "FEEDBACK", "MIX", "TONE",
                                              "SIZE", "MIX", "PRE-DELAY" };

        // The same pairing by index: five analog, three delay and three reverb captions. "MIX"
        // appears twice because delay and reverb each have their own.
        const auto sliders = getFxSliders();
        for (int i = 0; i < sliders.size(); ++i)
        {
            const auto b = sliders[i]->getBounds();
            drawCaption (g, captions[i], make (b.getX(), b.getBottom() + 1, b.getWidth(), 12), 8.0f,
                         juce::Justification::centred);
        }

        g.setColour (juce::Colour (0xff232e35));
        // The dividers stand 8 pixels left of the Delay and Reverb toggles, the middle of the 16
        // pixel gaps made by layoutFxTab.
        for (auto* button : { &delayButton, &reverbButton })
            if (button->isVisible())
                g.fillRect (button->getX() - 8, panelArea.getY() + 14, 1, juce::jmax (0, panelArea.getHeight() - 28));
    }

    void InstrumentsPage::paintArpCaptions (juce::Graphics& g)
    {
        static const char* const captions[] { "OCTAVES", "REPEATS", "GATE", "SWING" };

        int i = 0;
        for (auto* slider : { &octavesSlider, &repeatsSlider, &gateSlider, &swingSlider })
        {
            const auto b = slider->getBounds();
            // The caption is 12 pixels wider than its knob, so without this test a knob squeezed
            // to zero would still get a sliver of text.
            if (b.getWidth() > 0)
                drawCaption (g, captions[i], make (b.getX() - 6, b.getBottom() + 2, b.getWidth() + 12, 12), 8.5f,
                             juce::Justification::centredTop);
            // Counted even when a caption is skipped, so the remaining captions stay with their
            // own knobs.
            ++i;
        }

        const auto box = arpDirectionBox.getBounds();
        if (box.getWidth() > 0)
        {
            g.setFont (theme::displayFont (11.5f));
            g.setColour (juce::Colour (processor.arpeggiator.getSettings().enabled ? 0xff12b981 : 0xff5c6d66));
            // The text is green while the arpeggiator is enabled, grey otherwise. It gets at least
            // 200 pixels, even if that runs past the right margin.
            g.drawText (getArpSummary(),
                        make (box.getX(), box.getBottom() + 4, juce::jmax (getWidth() - box.getX() - 24, 200), 14),
                        juce::Justification::centredLeft, false);
        }
    }

    void InstrumentsPage::paintSummaryStrip (juce::Graphics& g)
    {
        const auto strip = make (rightColumn.getX(), panelArea.getBottom(), rightColumn.getWidth(), stripArea.getHeight());

        g.setFont (theme::monoFont (10.0f, juce::Font::plain));
        g.setColour (dim);
        // The ARP tab shows the effect summary here as well; its own summary is drawn under the
        // direction box by paintArpCaptions.
        g.drawText (currentTab == Tab::sound ? getEnvelopeSummary() : getEffectSummary(), strip,
                    juce::Justification::centredLeft, false);

        // Counts the voices of both layers, whichever one is selected.
        const int voices = processor.layers[Layer::a].getNumActiveVoices() + processor.layers[Layer::b].getNumActiveVoices();
        g.drawText (juce::String (voices) + " VOICES", strip, juce::Justification::centredRight, false);
    }

    void InstrumentsPage::paintStatusLine (juce::Graphics& g)
    {
        if (statusText.isEmpty())
            return;

        // On a page 800 high this gives h = 784 and m = 18, so the text runs from 774 to 792. That
        // is just below the keyboard, which resized ends at 770.
        const int h = juce::jmax (0, getHeight() - 16);
        const int m = juce::jmin (18, h);

        g.setFont (theme::displayFont (12.0f, juce::Font::bold));
        g.setColour (juce::Colour (0xff12b981));
        g.drawText (statusText, make (24, h - m + 8, getWidth() - 48, m), juce::Justification::centredRight, false);
    }
}
