// Painting of the Output page: the empty state, the full-mix card with its timeline
// strip and the "Producer Analysis" card.

#include "ui/output/page/OutputPage.h"

#include "processor/DravikAudioProcessor.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <cmath>

namespace dvk
{

namespace
{
    constexpr juce::uint32 cardBase = 0xff11171b;
    constexpr float cardCorner = 10.0f;
}

double OutputPage::getSamplesPerBar (int bpm, double sampleRate)
{
    return sampleRate > 0.0 ? 60.0 / (double) juce::jmax (bpm, 1) * 4.0 * sampleRate : 0.0;
}

juce::String OutputPage::makeBarBeatLabel (int position, double samplesPerBar)
{
    if (! (samplesPerBar > 1.0))
        return {};

    const int bar = (int) ((double) position / samplesPerBar);
    const int beat = juce::jlimit (1, 4, 1 + (int) (((double) position - bar * samplesPerBar) / (samplesPerBar / 4.0)));
    return "Bar " + juce::String (bar + 1) + "." + juce::String (beat);
}

void OutputPage::paint (juce::Graphics& g)
{
    theme::drawBackdrop (g, getLocalBounds());

    if (! processor.hasTake.load())
    {
        paintEmptyState (g);
        return;
    }

    paintTrackCard (g);
    paintTimeline (g);
    paintAnalysis (g);
    paintSeparationProgress (g);
    paintRemixPanel (g);
}

void OutputPage::paintEmptyState (juce::Graphics& g)
{
    const int availableWidth = juce::jmax (getWidth() - 48, 0);
    const int cw = juce::jmin (availableWidth, 520);
    const juce::Rectangle<int> card (24 + (availableWidth - cw) / 2,
                                     16 + (juce::jmax (getHeight() - 32, 0) - 180) / 2,
                                     cw, 180);

    theme::drawRaisedCard (g, card.toFloat(), cardCorner, juce::Colour (cardBase));

    const int textWidth = juce::jmax (cw - 64, 0);
    const int x = card.getX() + 32;
    theme::drawSectionHeading (g, "Output", { x, card.getY() + 24, textWidth, 14 });

    const bool restoring = processor.restoringTake.load();
    const juce::String title = restoring ? "Restoring your last take" : "Nothing composed yet";
    const juce::String body = restoring
        ? "Reading the mix and stems back from this project's cache. Nothing is being generated, so this costs nothing."
        : "Build your blueprint on the Build page and press COMPOSE. The finished track lands here as a full mix "
          "plus separated stems you can mute, re-pitch, bounce and drag into your DAW.";

    g.setColour (juce::Colour (0xffe6efea));
    g.setFont (theme::displayFont (18.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<int> (x, card.getY() + 54, textWidth, 26), juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (0xff8fa29a));
    g.setFont (theme::displayFont (12.5f));
    g.drawFittedText (body, juce::Rectangle<int> (x, card.getY() + 88, textWidth, 54), juce::Justification::topLeft, 3, 1.0f);
}

void OutputPage::paintTrackCard (juce::Graphics& g)
{
    theme::drawRaisedCard (g, trackArea.toFloat(), cardCorner, juce::Colour (cardBase));

    auto inner = trackArea.reduced (18, 12);
    const auto heading = inner.removeFromTop (14);
    theme::drawSectionHeading (g, "Full Instrumental", heading.withWidth (300));
    inner.removeFromTop (2);

    g.setColour (juce::Colour (0xffe6efea));
    g.setFont (theme::displayFont (17.0f, juce::Font::bold));
    g.drawText ("Stereo mixdown", inner.removeFromTop (22), juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (0xff5c6d66));
    g.setFont (theme::displayFont (11.0f));
    g.drawText ("Play the mix, drag the WAV straight into your DAW, or export.", inner.removeFromTop (16),
                juce::Justification::centredLeft, false);
}

void OutputPage::paintTimeline (juce::Graphics& g)
{
    const int L = processor.takeLength.load();
    if (L <= 0)
        return;

    const int p = processor.playPosition.load();
    const bool playing = processor.takePlaying.load();
    const double rate = processor.sampleRate;
    const int bpm = processor.getTakeTempoAndKey().bpm;

    const auto strip = timelineArea.toFloat();
    const float x0 = strip.getX(), y0 = strip.getY(), w = strip.getWidth(), h = strip.getHeight();

    g.setColour (juce::Colour (0xff151c21));
    g.fillRoundedRectangle (strip, 3.0f);

    // Bar grid: four beats to the bar, every fourth bar line stronger.
    const double samplesPerBar = getSamplesPerBar (bpm, rate);
    if (samplesPerBar > 1.0)
    {
        const int bars = (int) std::ceil ((double) L / samplesPerBar);
        const juce::Colour line (0xff232e35);
        for (int i = 1; i < bars; ++i)
        {
            const float x = x0 + (float) ((double) i * samplesPerBar / (double) L) * w;
            g.setColour (line.withAlpha (i % 4 == 0 ? 0.55f : 0.25f));
            g.fillRect (juce::Rectangle<float> (x, y0, 1.0f, h));
        }
    }

    const float f = juce::jlimit (0.0f, 1.0f, (float) p / (float) L);
    const juce::Colour highlight (0xff6ef2b4);

    g.setColour (highlight.withAlpha (playing ? 0.32f : 0.18f));
    g.fillRoundedRectangle (juce::Rectangle<float> (x0, y0, juce::jmax (w * f, 3.0f), h), 3.0f);

    const float px = x0 + w * f;
    g.setColour (highlight.withAlpha (playing ? 1.0f : 0.7f));
    g.fillRect (juce::Rectangle<float> (px - 1.0f, y0 - 2.0f, 2.0f, h + 4.0f));
    g.fillEllipse (px - 4.0f, y0 + h / 2.0f - 4.0f, 8.0f, 8.0f);

    if (samplesPerBar > 1.0)
    {
        g.setColour (highlight.withAlpha (playing ? 0.95f : 0.6f));
        g.setFont (theme::displayFont (10.5f, juce::Font::bold));
        // Inside the bar, beside the playhead on the side with room: clear of the subtitle
        // above and of the transport controls.
        constexpr float labelWidth = 68.0f, labelGap = 8.0f;
        const bool leftHalf = px < x0 + w * 0.5f;
        const juce::Rectangle<float> labelArea (leftHalf ? px + labelGap : px - labelGap - labelWidth, y0,
                                                labelWidth, h);
        g.drawText (makeBarBeatLabel (p, samplesPerBar), labelArea,
                    leftHalf ? juce::Justification::centredLeft : juce::Justification::centredRight, false);
    }
}

void OutputPage::paintAnalysis (juce::Graphics& g)
{
    const auto analysis = processor.getProducerAnalysis();

    theme::drawRaisedCard (g, analysisArea.toFloat(), cardCorner, juce::Colour (cardBase));

    auto inner = analysisArea.reduced (18, 16);
    const int iw = inner.getWidth();
    theme::drawSectionHeading (g, "Producer Analysis",
                               inner.removeFromTop (juce::jmax (0, juce::jmin (analysisArea.getHeight() - 32, 14))));
    inner.removeFromTop (10);

    const bool free = analysis.promptMode;
    const auto value = [free] (const juce::String& text) { return free ? juce::String ("-") : text; };

    const std::pair<const char*, juce::String> rows[] = {
        { "Tempo",       value (juce::String (analysis.bpm) + " BPM") },
        { "Key",         value (analysis.key) },
        { "Scale",       value (analysis.scale) },
        { "Groove",      value (analysis.groove) },
        { "Mood",        value (analysis.mood) },
        { "Chord Type",  value (analysis.chordType) },
        { "Human Input", value (juce::String (analysis.humanInput) + "%") },
        { "Swing",       value (juce::String (analysis.swing) + "%") },
        { "Energy",      value (juce::String (analysis.energy) + "%") },
        { "Complexity",  value (analysis.complexity) },
    };

    const int labelWidth = juce::jmin (iw, 100);
    const auto labelFont = theme::displayFont (12.5f);
    const auto valueFont = theme::displayFont (12.5f, juce::Font::bold);

    // Ten rows of 28 px where the card has room, shrinking to 22 px on a short page.
    const int rowHeight = juce::jlimit (22, 28, (analysisArea.getHeight() - 56) / 10);

    for (const auto& [label, text] : rows)
    {
        auto row = inner.removeFromTop (rowHeight);
        if (row.getHeight() <= 0)
            break;     // the card is too short for the remaining facts
        const auto valueColumn = row.withTrimmedLeft (labelWidth);

        g.setColour (juce::Colour (0xff8fa29a));
        g.setFont (labelFont);
        g.drawText (label, row.withWidth (labelWidth), juce::Justification::centredLeft, false);

        g.setColour (juce::Colour (0xffe6efea));
        g.setFont (valueFont);
        g.drawText (text, valueColumn, juce::Justification::centredRight, false);

        g.setColour (juce::Colour (0x80232e35));
        g.fillRect (juce::Rectangle<int>::leftTopRightBottom (valueColumn.getX() - 100, row.getBottom() + 3,
                                                              valueColumn.getRight(), row.getBottom() + 4));
    }
}

} // namespace dvk
