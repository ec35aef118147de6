/*
 * Paints a waiting page over the window, with all its motion derived from one number, phase. Each
 * timer tick adds a fixed step to phase and repaints; paint() then works out the glow, the trail,
 * the inner arc and the status line afresh, so no other animation state is kept. The status line
 * follows elapsed phase and the members regeneratingStem, isRemix and remixInstruction, not
 * measured progress. resized() places the Cancel button, and paint() reads its bottom edge to
 * place the tagline.
 */
#include "ui/shell/overlays/GenerationOverlay.h"

#include "ui/shell/theme/Theme.h"

#include <cmath>
#include <iterator>

namespace dvk
{
namespace
{
    // Every speed in this code is per unit of phase, so changing this step speeds up or slows down
    // the arcs, the dots and the change of lines together. A status line lasts 1.5 units, which is
    // 30 ticks.
    constexpr float phaseStep = 0.05f;

    // The spinner's geometry around its centre.
    constexpr int tickCount = 48;
    // The ring is stroked around its radius and covers 64 to 72, so the ticks starting at 79 stay
    // 7 pixels clear of it. The longest tick ends at 86, and the status line begins 94 below the
    // centre.
    constexpr float tickInnerRadius = 79.0f, majorTickOuterRadius = 86.0f, minorTickOuterRadius = 82.0f;
    constexpr float ringRadius = 68.0f, ringThickness = 8.0f;
    constexpr int trailSegments = 26;
    constexpr float trailLength = 1.9f;
    constexpr float innerArcRadius = 35.36f, innerArcLength = 2.0f;

    constexpr juce::uint32 dimColour = 0xed070b0e;       // the background at alpha 0xed
    constexpr juce::uint32 innerArcColour = 0x6634e49f;
    constexpr juce::uint8 lineAlpha = 0xf0;

    // Clamps before scaling, because a value above 255 would wrap around in the cast and turn a
    // bright colour nearly transparent. An alpha of 0.5 gives 128.
    juce::uint8 alphaByte (float alpha)
    {
        return (juce::uint8) juce::roundToInt (255.0f * juce::jlimit (0.0f, 1.0f, alpha));
    }

    // Angles start at twelve o'clock and grow clockwise, as in Path::addCentredArc, so ticks and
    // arcs share one convention. The cosine is subtracted because y grows downwards: a quarter
    // turn gives (cx + radius, cy).
    juce::Point<float> pointAt (float cx, float cy, float radius, float angle)
    {
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }
}

GenerationOverlay::GenerationOverlay()
{
    cancelButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    cancelButton.setColour (juce::TextButton::textColourOffId, theme::palette::mutedText);
    cancelButton.onClick = [this] { cancelClicked(); };
    addAndMakeVisible (cancelButton);

    // Clicks that miss the button stop here and reach nothing below.
    setInterceptsMouseClicks (true, true);
}

GenerationOverlay::~GenerationOverlay()
{
    stopTimer();
}

const juce::StringArray& GenerationOverlay::getRemixLines()
{
    // The order is the order of display, one entry per 1.5 units of phase. The 22 entries take 33
    // units, or 660 ticks, and then start over, so a long wait goes from the last line back to the
    // first. The placeholder is the sixth entry, shown from phase 7.5 to 9, and is swapped for the
    // user's instruction in getStatusLine().
    static const juce::String texts[] {
        "Initializing Guided Mode Engine",
        "Reading your original generation",
        "Analyzing musical DNA",
        juce::CharPointer_UTF8 ("Melody \xc2\xb7 chords \xc2\xb7 rhythm \xc2\xb7 energy \xc2\xb7 instrumentation"),
        "Understanding your creative direction",
        promptPlaceholder,
        "Planning musical changes",
        "Preserving your original idea while adding new inspiration",
        "Rebuilding the composition",
        "Generating new musical phrases",
        "Creating fresh melodies",
        "Exploring chord variations",
        "Refining grooves",
        "Balancing musical energy",
        "Protecting what makes your idea unique",
        "Applying your requested changes",
        "Finalizing your remix",
        "Polishing transitions",
        "Enhancing instrument balance",
        "Rendering high-quality audio",
        "Almost ready",
        "Your evolved version is on the way",
    };
    static const juce::StringArray lines (texts, (int) std::size (texts));
    return lines;
}

const juce::StringArray& GenerationOverlay::getNewSongLines()
{
    // These 56 lines last 84 units of phase, or 1680 ticks, before they repeat. Entries can be
    // added or removed freely, since the index is taken modulo the table's size.
    static const juce::StringArray lines {
        "Analyzing your creative selections",
        "Building music parts influenced by your choices",
        "Exploring melodies, harmonies, rhythms, and textures",
        "Learning from popular synthesizers",
        "Learning from real acoustic instruments",
        "Learning from legendary VST plugins",
        "Learning from professionally crafted sample packs",
        "Learning production techniques from popular beatmakers",
        "Applying educational insights inspired by music production tutorials",
        "Applying mixing techniques inspired by professional sound engineers",
        "Studying song structures across multiple genres",
        "Discovering complementary chord movements",
        "Crafting memorable melodic motifs",
        "Designing expressive instrument layers",
        "Building dynamic drum grooves",
        "Balancing rhythm, melody, and harmony",
        "Matching the energy and mood you've selected",
        "Blending musical inspiration into something original",
        "Cooking up a new idea just for you",
        "Shaping a sound that matches your creative vision",
        "Refining every musical detail",
        "Adding human-inspired musical expression",
        "Ensuring each musical element works together",
        "Creating something fresh-not copying, but inspired by your direction",
        "Preparing editable stems and musical building blocks",
        "Giving you a foundation to make the sample your own",
        "Mapping your creative direction into sound",
        "Building expressive musical phrases",
        "Selecting complementary instrument textures",
        "Sculpting unique timbres",
        "Designing rich harmonic layers",
        "Creating dynamic rhythmic movement",
        "Refining transient detail",
        "Shaping the tonal balance",
        "Enhancing depth and stereo width",
        "Crafting expressive articulations",
        "Developing signature sonic character",
        "Blending acoustic and electronic elements",
        "Fine-tuning velocity and musical dynamics",
        "Building natural instrument expression",
        "Optimizing groove and timing",
        "Generating complementary counter melodies",
        "Exploring fresh chord voicings",
        "Layering textures for greater impact",
        "Creating movement through automation",
        "Balancing frequency ranges for clarity",
        "Adding warmth, punch, and presence",
        "Enhancing musical emotion through arrangement",
        "Refining every note with your selections in mind",
        "Building a production-ready foundation",
        "Transforming your creative vision into a unique musical experience",
        "Running final quality checks",
        "Polishing your sound",
        "Finalizing your unique creation",
        "Almost ready",
        "Your next idea is coming to life",
    };
    return lines;
}

juce::String GenerationOverlay::getTagline()
{
    return juce::String (juce::CharPointer_UTF8 ("YOUR IDEA  \xc2\xb7  YOUR SOUND  \xc2\xb7  SIX STEMS TO SHAPE"));
}

GenerationOverlay::StatusLine GenerationOverlay::getStatusLine() const
{
    // Checked first, so work on a single stem shows its own text whatever isRemix says.
    if (regeneratingStem.isNotEmpty())
    {
        // Counts 1, 2, 3 and starts again every 2 units of phase: phase 0 gives one dot, 0.7 gives
        // 1.05 and so two, 1.4 gives 2.1 and so three, and 2.0 is back at one.
        const auto dots = (int) (1.5f * phase) % 3 + 1;
        return { "Regenerating " + regeneratingStem + juce::String::repeatedString (".", dots),
                 theme::palette::text };
    }

    const auto& table = isRemix ? getRemixLines() : getNewSongLines();
    // Phase 4 gives 2.67, cut to 2, and so the third line.
    const auto index = (int) (phase / 1.5f) % table.size();
    // The remainder of a negative number is negative in C++, so a phase below zero falls back to
    // the first line.
    const auto& line = table[juce::jmax (0, index)];

    // The placeholder is recognised by its text and must never reach the screen, so the entry in
    // the table and this comparison have to use the same constant.
    if (isRemix && line == promptPlaceholder)
    {
        auto text = remixInstruction.isNotEmpty() ? "\"" + remixInstruction + "\""
                                                  : juce::String ("Applying your creative direction");
        // Returned without dots, which would read as part of the quoted instruction.
        return { text, theme::palette::accentLight };
    }

    const auto dots = (int) (1.5f * phase) % 3 + 1;
    return { line + juce::String::repeatedString (".", dots), theme::palette::text };
}

void GenerationOverlay::cancelClicked()
{
    // The click is only passed on: the overlay neither stops its timer nor hides itself here, and
    // without a handler nothing happens.
    if (onCancel)
        onCancel();
}

void GenerationOverlay::timerCallback()
{
    // Not wrapped here: the arcs, the glow, the dots and the lines have different periods, so
    // setting phase back in mid-run would make some of them jump.
    phase += phaseStep;
    repaint();
}

void GenerationOverlay::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The button sits 150 below the middle while there is room and otherwise 58 above the bottom
    // edge; the two meet at a height of 416. A height of 600 gives y = 450, and 300 gives 242
    // instead of 300, which would be outside the window.
    cancelButton.setBounds ((w - 190) / 2, juce::jmin (h / 2 + 150, h - 58), 190, 34);
}

void GenerationOverlay::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto wf = (float) w;
    const auto cx = wf * 0.5f;
    // The spinner sits 8 pixels above the middle to make room for the texts. At a height of 600
    // the centre is 292, the status line covers 386 to 420, the status text 426 to 446, and the
    // button starts at 450.
    const auto cy = (float) h * 0.5f - 8.0f;
    const auto accent = theme::palette::accent;

    // Dim the page and let an accent glow breathe behind the spinner.
    g.fillAll (juce::Colour (dimColour));

    // Swings between 0.08 and 0.14, which alphaByte() turns into 20 and 36.
    const auto glowAlpha = 0.11f + 0.03f * std::sin (1.2f * phase);
    // The gradient is radial, so the distance between its two points is the glow's radius: 45
    // percent of the width, whatever the height.
    g.setGradientFill (juce::ColourGradient (accent.withAlpha (alphaByte (glowAlpha)), cx, cy,
                                             accent.withAlpha ((juce::uint8) 0), cx, cy + 0.45f * wf, true));
    g.fillRect (0, 0, w, h);

    // Dial ticks, every fourth one longer and brighter.
    for (int i = 0; i < tickCount; ++i)
    {
        // 48 ticks stand 7.5 degrees apart, and every fourth being long puts twelve long ones 30
        // degrees apart, like the hours of a clock.
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) tickCount;
        const auto major = (i % 4) == 0;
        g.setColour (theme::palette::line.brighter (major ? 0.55f : 0.2f));
        const auto from = pointAt (cx, cy, tickInnerRadius, angle);
        const auto to = pointAt (cx, cy, major ? majorTickOuterRadius : minorTickOuterRadius, angle);
        g.drawLine (from.x, from.y, to.x, to.y, 1.0f);
    }

    // The ring the trail runs on.
    g.setColour (theme::palette::surface);
    g.drawEllipse (cx - ringRadius, cy - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius, ringThickness);

    // The trail: short arcs that tile the stretch behind the head and fade towards its tail.
    const auto head = 1.25f * phase;
    // 1.9 / 26 is about 0.073 radians a segment. More segments make the fade smoother but cost one
    // stroked path each on every repaint.
    const auto segmentLength = trailLength / (float) trailSegments;
    // Flat ends let neighbouring segments meet edge to edge. Rounded ones would overlap, and the
    // translucent colours would add up to visible beads at the joints.
    const juce::PathStrokeType trailStroke (ringThickness, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::butt);
    for (int j = 0; j < trailSegments; ++j)
    {
        const auto t = (float) j / (float) trailSegments;
        // Segment 0 ends at the head, and each later one ends where the one before it starts, so
        // the 26 pieces cover the trail without gaps.
        const auto end = head - trailLength * t;
        const auto start = end - segmentLength;
        juce::Path segment;
        segment.addCentredArc (cx, cy, ringRadius, ringRadius, 0.0f, start, end, true);
        // The square makes the fade fast at first and soft at the tail: the head has alpha 0.9,
        // segment 13 with t = 0.5 has 0.225, and the last one rounds to zero.
        g.setColour (accent.withAlpha (alphaByte (0.9f * (1.0f - t) * (1.0f - t))));
        g.strokePath (segment, trailStroke);
    }

    // A thin arc turning the other way.
    {
        juce::Path inner;
        // Both ends move back by the same amount as phase grows, so the arc keeps its length of 2
        // radians and turns anticlockwise against the trail.
        inner.addCentredArc (cx, cy, innerArcRadius, innerArcRadius, 0.0f,
                             -0.8f * phase, innerArcLength - 0.8f * phase, true);
        g.setColour (juce::Colour (innerArcColour));
        g.strokePath (inner, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }

    // The status line, the processor's status text and the tagline.
    const auto line = getStatusLine();
    g.setColour (line.colour.withAlpha (lineAlpha));
    g.setFont (theme::displayFont (22.0f, juce::Font::bold));
    g.drawFittedText (line.text, juce::Rectangle<int> (24, (int) (cy + 94.0f), w - 48, 34),
                      juce::Justification::centred, 1, 0.0f);

    // Left out while a single stem is regenerated, when the line above already names the work.
    if (statusText.isNotEmpty() && regeneratingStem.isEmpty())
    {
        g.setColour (theme::palette::mutedText);
        g.setFont (theme::displayFont (14.0f, juce::Font::plain));
        g.drawText (statusText, juce::Rectangle<int> (0, (int) (cy + 134.0f), w, 20),
                    juce::Justification::centred, true);
    }

    g.setColour (theme::palette::dimText);
    g.setFont (theme::monoLabelFont (10.5f));
    // Under the Cancel button, never behind it.
    const int taglineTop = juce::jmin (cancelButton.getBottom() + 10, getHeight() - 24);
    // In a window below 416 pixels of height the button ends at height - 24, exactly where this
    // text is then held, so the two touch without overlapping and 8 pixels stay free below.
    g.drawText (getTagline(), juce::Rectangle<int> (0, taglineTop, w, 16),
                juce::Justification::centred, true);
}
} // namespace dvk
