/*
 * Fills the column from both ends: resized() stacks the buttons and the chip upwards from the
 * bottom edge, while paint() writes the brief downwards from the top. Each keeps a running budget
 * of height, so a window that is too low yields empty rectangles instead of negative ones. Every
 * step moves the position on, which makes the order of the calls the layout itself. paint() reads
 * the brief afresh each time, so a changed brief shows only after a repaint. Clicks leave through
 * callbacks, which may be unset.
 */
#include "ui/build/BuildRail.h"

#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace dvk
{
namespace
{
    const juce::Colour& textColour = theme::palette::text;
    const juce::Colour& mutedColour = theme::palette::mutedText;
    const juce::Colour& dimColour = theme::palette::dimText;
    const juce::Colour& divider = theme::palette::panelEdge;
}

BuildRail::BuildRail()
{
    setOpaque (true);   // the strip backdrop covers the whole column

    composeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff12b981));
    composeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff04120c));
    composeButton.setTooltip ("Compose a track from this blueprint");
    // The callback is looked up at the moment of the click, so the page can assign it after
    // construction.
    composeButton.onClick = [this] { if (onCompose != nullptr) onCompose(); };

    randomizeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    randomizeButton.setColour (juce::TextButton::textColourOffId, mutedColour);
    randomizeButton.setTooltip ("Randomize every choice");
    randomizeButton.onClick = [this] { if (onRandomize != nullptr) onRandomize(); };

    howItWorksButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    howItWorksButton.setColour (juce::TextButton::textColourOffId, mutedColour);
    howItWorksButton.setTooltip ("How your choices shape the music");
    howItWorksButton.onClick = [this] { if (onHowItWorks != nullptr) onHowItWorks(); };

    addAndMakeVisible (composeButton);
    addAndMakeVisible (randomizeButton);
    addAndMakeVisible (howItWorksButton);
    addAndMakeVisible (detailChip);
}

BuildRail::~BuildRail() = default;

// Estimates from the character count without measuring the font: 25 characters give 1 line, 26
// give 2, and 52 or more give 3. The cap matches the line limit paint() passes when it draws the
// genres.
int BuildRail::getGenreLineCount (const juce::String& genres)
{
    return juce::jmin (1 + genres.length() / 26, 3);
}

// In a column of 280 by 600 the lower row lands at y 544, Compose at 484 and the chip at 454.
void BuildRail::resized()
{
    const int w = getWidth(), h = getHeight();
    const int iw = juce::jmax (w - 48, 0);

    int bottom = h - 24;   // the column runs from 0 down to here
    auto takeBottom = [&bottom] (int wanted)
    {
        // Below a height of 24 the start is already negative; the inner jmax then makes the part 0
        // and leaves the position alone.
        const int part = juce::jmin (wanted, juce::jmax (bottom, 0));
        bottom -= part;
        return part;
    };

    const int rowHeight = takeBottom (32);
    const int rowY = bottom;
    // The 56 is both side margins of 24 plus the gap of 8. At a width of 280 each button gets 112;
    // at 281 the odd pixel goes to the second button, which takes whatever is left.
    const int rw = juce::jmax (0, juce::jmin (iw, (w - 56) / 2));
    const int gap = juce::jmin (iw - rw, 8);
    randomizeButton.setBounds (24, rowY, rw, rowHeight);
    howItWorksButton.setBounds (24 + rw + gap, rowY, juce::jmax (iw - rw - gap, 0), rowHeight);

    takeBottom (8);
    const int composeHeight = takeBottom (52);
    composeButton.setBounds (24, bottom, iw, composeHeight);

    takeBottom (8);
    const int chipHeight = takeBottom (22);
    detailChip.setBounds (24, bottom, iw, chipHeight);
}

void BuildRail::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int iw = juce::jmax (w - 48, 0);
    const int x = 24;
    int y = 24;
    int budget = juce::jmax (juce::jmax (h, 0) - 24, 0);

    // Hands out the next strip of the column. Once the budget is spent the strips have no height
    // and y stops moving, so later texts get no room.
    auto take = [&] (int wanted)
    {
        const int part = juce::jmin (budget, wanted);
        budget -= part;
        juce::Rectangle<int> r (x, y, iw, part);
        y += part;
        return r;
    };

    auto drawDivider = [&]
    {
        auto r = take (1);
        // With no height left, the divider is skipped.
        if (r.getHeight() > 0)
        {
            g.setColour (divider);
            g.fillRect (r);
        }
    };

    theme::drawHeaderBackdrop (g, getLocalBounds());
    g.setColour (juce::Colour (0xff232e35));
    g.fillRect (w - 1, 0, 1, h);

    theme::drawSectionHeading (g, brief.promptMode ? "Brief" : "Blueprint", take (14));
    take (16);

    // The guided mode spends 182 pixels on the heading, key and tempo, which puts the Genre label
    // at y 206. The prompt mode leaves the blocks out, so its label moves up to y 54.
    if (! brief.promptMode)
    {
        {
            auto block = take (46);
            const auto keyFont = theme::monoFont (40.0f, juce::Font::bold);
            // The key is measured and given 10 pixels of slack; the scale name gets the rest of
            // the row and is shortened with an ellipsis if it does not fit.
            const int keyWidth = juce::jmin (iw, juce::roundToInt (keyFont.getStringWidthFloat (brief.keyName)) + 10);
            auto keyBox = block.removeFromLeft (keyWidth);
            g.setColour (textColour);
            g.setFont (keyFont);
            g.drawText (brief.keyName, keyBox, juce::Justification::centredLeft, false);

            block.removeFromLeft (juce::jmin (block.getWidth(), 4));
            g.setColour (mutedColour);
            g.setFont (theme::monoLabelFont (11.0f));
            // Starting 16 pixels lower moves the centre of the small label down by 8, towards the
            // foot of the large key name.
            g.drawText (brief.scaleName.toUpperCase(),
                        juce::Rectangle<int> (block.getX(), block.getY() + 16, block.getWidth(),
                                              juce::jmax (block.getHeight() - 16, 0)),
                        juce::Justification::centredLeft, true);
        }

        take (16);
        drawDivider();
        take (16);

        {
            auto block = take (40);
            const auto tempoFont = theme::monoFont (34.0f, juce::Font::bold);
            const auto tempoText = juce::String (brief.tempo);
            const int tempoWidth = juce::jmin (iw, juce::roundToInt (tempoFont.getStringWidthFloat (tempoText)) + 8);
            auto tempoBox = block.removeFromLeft (tempoWidth);
            g.setColour (textColour);
            g.setFont (tempoFont);
            g.drawText (tempoText, tempoBox, juce::Justification::centredLeft, false);

            g.setColour (dimColour);
            g.setFont (theme::monoLabelFont (10.0f));
            g.drawText ("BPM", juce::Rectangle<int> (block.getX(), block.getY() + 14, block.getWidth(),
                                                     juce::jmax (block.getHeight() - 14, 0)),
                        juce::Justification::centredLeft, true);
        }

        take (16);
        drawDivider();
        take (16);
    }

    theme::drawCapsLabel (g, brief.promptMode ? "Prompt" : "Genre", take (12), dimColour);
    take (4);

    if (brief.promptMode)
    {
        // A prompt of nothing but spaces counts as empty and shows the placeholder.
        const auto prompt = brief.prompt.trim();
        g.setColour (prompt.isEmpty() ? dimColour : mutedColour);
        g.setFont (theme::displayFont (12.5f));
        g.drawFittedText (prompt.isEmpty() ? juce::String ("Nothing written yet") : prompt,
                          take (96), juce::Justification::topLeft, 6, 1.0f);
    }
    else
    {
        g.setColour (mutedColour);
        g.setFont (theme::displayFont (12.5f));
        // Each estimated line is worth 16 pixels, so 30 characters of genres reserve 32. The
        // prompt above uses the same measure, with 96 for 6 lines.
        g.drawFittedText (brief.genres, take (16 * getGenreLineCount (brief.genres)),
                          juce::Justification::topLeft, 3, 1.0f);

        take (8);

        g.setColour (dimColour);
        g.setFont (theme::displayFont (11.5f));
        g.drawText (brief.vocalLine, take (14), juce::Justification::centredLeft, true);
    }

    take (16);
    drawDivider();
}
} // namespace dvk
