// The Output page's "Stem Separation" card: a progress estimate driven by refresh ticks
// while the backend separates the stems (it reports no progress of its own).

#include "ui/output/page/OutputPage.h"

#include "processor/DravikAudioProcessor.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <cmath>

namespace dvk
{

namespace
{
    constexpr float secondsPerStep = 1.0f / 30.0f;
}

juce::String OutputPage::getSeparationStageText (float progress)
{
    struct Stage { float upTo; const char* text; };
    static const Stage stages[] = {
        { 0.10f, "Initializing Stem Engine..." },
        { 0.18f, "Scanning full mix..." },
        { 0.34f, "Detecting instruments..." },
        { 0.52f, "Separating Drums..." },
        { 0.63f, "Separating Bass..." },
        { 0.77f, "Separating Melodies..." },
        { 0.88f, "Reducing stem bleed..." },
        { 1.01f, "Final quality enhancement..." },
    };

    for (const auto& stage : stages)
        if (stage.upTo >= progress)
            return stage.text;

    return stages[std::size (stages) - 1].text;
}

void OutputPage::stepSeparationProgress()
{
    const bool separating = processor.separating.load();

    if (separating && ! wasSeparating)
    {
        separationCardVisible = true;
        separationDone = false;
        separationProgress = 0.0f;
        separationElapsed = 0.0f;
        separationDoneTime = 0.0f;
    }

    wasSeparating = separating;

    if (! separationCardVisible)
        return;

    if (separating)
    {
        // Rises quickly, then levels off below 96 % until the stems arrive.
        separationElapsed += secondsPerStep;
        separationProgress = juce::jmax (separationProgress,
                                         0.96f * (1.0f - std::exp (-separationElapsed / 11.0f)));
    }
    else
    {
        separationDone = true;
        separationDoneTime += secondsPerStep;
        if (separationProgress < 1.0f)
            separationProgress = juce::jmin (1.0f, separationProgress + 1.0f / 15.0f);
        if (separationDoneTime > 4.0f)
            separationCardVisible = false;
    }

    repaint (separationArea.expanded (2));
}

void OutputPage::paintSeparationProgress (juce::Graphics& g)
{
    const auto area = separationArea;
    if (! separationCardVisible || area.getHeight() < 60)
        return;

    const float alpha = separationDone ? juce::jlimit (0.0f, 1.0f, 4.0f - separationDoneTime) : 1.0f;
    if (alpha <= 0.0f)
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    const bool layered = alpha < 1.0f;
    if (layered)
        g.beginTransparencyLayer (alpha);

    const bool failed = separationDone && processor.degraded.load();
    const float v = failed ? 1.0f : separationProgress;

    theme::drawRaisedCard (g, area.toFloat(), 10.0f, juce::Colour (0xff11171b));

    auto inner = area.reduced (18, 16);
    const int iw = inner.getWidth();

    theme::drawSectionHeading (g, "Stem Separation", inner.removeFromTop (14));
    inner.removeFromTop (10);

    juce::String message;
    if (failed)
        message = "Stems unavailable - playing full mix";
    else if (separationDone && v >= 1.0f && separationDoneTime > 0.8f)
        message = "Your stems are ready!";
    else if (v >= 1.0f)
        message = "Preparing WAV & MIDI exports...";
    else
        message = getSeparationStageText (v);

    g.setColour (juce::Colour (failed ? 0xffe2584cu : 0xffe6efeau));
    g.setFont (theme::displayFont (14.0f, juce::Font::bold));
    g.drawText (message, inner.removeFromTop (22), juce::Justification::centredLeft, false);
    inner.removeFromTop (10);

    const auto bar = inner.removeFromTop (14);
    theme::drawPanel (g, bar.toFloat(), 7.0f);
    if (v > 0.0f)
    {
        g.setColour (juce::Colour (failed ? 0xffe2584cu : 0xff12b981u));
        g.fillRoundedRectangle (juce::Rectangle<float> ((float) inner.getX() + 2.0f, (float) bar.getY() + 2.0f,
                                                        juce::jmax ((float) (iw - 4) * v, 10.0f),
                                                        (float) juce::jmax (bar.getHeight() - 4, 0)),
                                5.0f);
    }
    inner.removeFromTop (8);

    g.setColour (juce::Colour (0xff8fa29a));
    g.setFont (theme::displayFont (12.0f, juce::Font::bold));
    g.drawText (juce::String (juce::roundToInt (v * 100.0f)) + "%", inner.removeFromTop (16),
                juce::Justification::centredRight, false);

    if (layered)
        g.endTransparencyLayer();
}

} // namespace dvk
