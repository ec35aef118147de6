/*
 * Keeps the left rail in step with the specification that the form edits, and estimates how long
 * the resulting brief will be. An edit in the form reaches refreshBrief() through
 * content->onChange; it gathers names, tempo and estimated length from processor.spec and compares
 * them with what the rail already holds. The form is owned here while the viewport merely displays
 * it, so rebuildContent() can swap it as long as it also restores the callback, the size and the
 * brief. InfluenceInfo is a painted text panel without child components, opened in a call-out.
 */
#include "ui/build/BuildPage.h"
#include "ui/shell/theme/CallOut.h"

#include "ui/build/BuildPageContent.h"

#include "model/options/Options.h"
#include "model/spec/DravikSpec.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace dvk
{
namespace
{
    const char* const condensedTip =
        "Your blueprint is richer than the composer's 1024-character brief, so ZOLVA condenses the "
        "wording - every choice is still sent, as short labelled lists. Only the lowest-priority "
        "detail (arrangement, then drum sounds, then genre notes) is left out if it still won't fit.";

    const char* const fullTip = "Every choice is reaching the composer in full, descriptive wording.";

    template <typename Array>
    int countOn (const Array& flags)
    {
        int n = 0;
        for (bool f : flags)
            n += f ? 1 : 0;
        return n;
    }

    // Expects lower-case text without outer spaces: contains() is case-sensitive by default, so
    // "Kick" would not match.
    bool isGenericWord (const juce::String& text)
    {
        static const juce::StringArray generic { "kick", "snare", "hihat", "hi hat", "hat", "openhat",
                                                 "open hat", "808", "clap", "perc", "percussion",
                                                 "crash", "rim", "ride", "default" };
        return generic.contains (text);   // exact comparison
    }

    bool isStrippable (juce::juce_wchar c)
    {
        return (c >= '0' && c <= '9') || c == '#' || c == ' ' || c == '_' || c == '-';
    }
}

//==============================================================================
void BuildPage::setChipOn (juce::TextButton& button, bool on)
{
    const juce::Colour text (on ? 0xff04120c : 0xff8fa29a);
    button.setColour (juce::TextButton::buttonColourId, on ? juce::Colour (0xff10ae79) : juce::Colour (0x00000000));
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text);
}

// Strips numbering from the end, one character at a time, until a generic word is left or a
// character that is not numbering stops it. "Kick #24" goes "kick #24", "kick #2", "kick #",
// "kick" and is generic; "Dusty Kick" stops at its final k and is not. The word test comes before
// the stripping because "808" consists of digits and would otherwise be eaten. An empty name is
// not generic.
bool BuildPage::isGenericDrumName (const juce::String& name)
{
    auto text = name.trim().toLowerCase();

    while (text.isNotEmpty())
    {
        if (isGenericWord (text))
            return true;

        if (! isStrippable (text.getLastCharacter()))
            return false;

        text = text.dropLastCharacters (1).trimEnd();
    }

    return false;
}

juce::String BuildPage::describeVocal (const juce::String& lyrics, const juce::String& voiceGender)
{
    if (lyrics.isEmpty())
        return "Instrumental";
    if (voiceGender == "male")
        return "Vocal take (male lead)";
    if (voiceGender == "female")
        return "Vocal take (female lead)";
    return "Vocal take";
}

// An estimate from fixed costs per choice; no brief is composed here. A guided specification with
// nothing selected gives 405 + 115 + 8 = 528, because the groove term counts at least one groove.
int BuildPage::estimateBriefLength (const DravikSpec& s)
{
    if (s.composeMode == DravikSpec::ComposeMode::freePrompt)
        return s.prompt.trim().length();

    int total = 405;

    if (s.lyrics.isNotEmpty())
        total += 37;

    // The large cost stops growing after three grooves while the small one goes on: five grooves
    // add 115 * 3 + 8 * 5 = 385.
    const int g = juce::jmax (1, (int) s.grooves.size());
    total += 115 * juce::jmin (g, 3) + 8 * g;

    // Generic names cost nothing extra, and a specific name selected in two categories is counted
    // once.
    juce::StringArray specific;
    for (int c = 0; c < (int) s.drums.size(); ++c)
        for (const auto& name : s.getSelectedDrumNames (c))
            if (! isGenericDrumName (name) && ! specific.contains (name))
                specific.add (name);
    total += 14 * specific.size();

    if (const int n = countOn (s.mood); n > 0)
        total += 50 + 26 * n;
    if (const int o = countOn (s.melody); o > 0)
        total += 24 + 29 * o;
    if (const int p = countOn (s.harmony); p > 0)
        total += 18 + 28 * p;

    // A family that is on but has no sound picked still counts as one entry; sounds kept in a
    // family that is off are ignored. Two families on, one with no sound and one with two, give q
    // = 3 and add 185 + 69 = 254.
    int q = 0;
    for (size_t f = 0; f < s.instOn.size(); ++f)
        if (s.instOn[f])
            q += juce::jmax ((int) s.instSel[f].size(), 1);
    if (q == 1)
        total += 100;
    else if (q > 1)
        total += 185 + 23 * q;

    if (const int a = (int) s.arrangement.size(); a > 0)
        total += 24 + 8 * a;

    return total;
}

//==============================================================================
BuildPage::BuildPage (DravikAudioProcessor& p)
    : processor (p)
{
    setOpaque (true);   // the backdrop covers the whole page

    content = std::make_unique<Content> (processor);
    content->onChange = [this] { refreshBrief(); };

    // The false leaves ownership with the content pointer; true would have the viewport delete the
    // form as well.
    viewport.setViewedComponent (content.get(), false);
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);

    rail.onCompose    = [this] { if (onCompose != nullptr) onCompose(); };
    rail.onRandomize  = [this] { rollDice(); };
    rail.onHowItWorks = [this] { showInfluenceInfo(); };
    addAndMakeVisible (rail);

    refreshBrief();
}

// Defined here, where Content is a complete type, as the unique_ptr needs for deleting it.
BuildPage::~BuildPage() = default;

void BuildPage::paint (juce::Graphics& g)
{
    theme::drawBackdrop (g, getLocalBounds());
}

void BuildPage::resized()
{
    const int w = getWidth(), h = getHeight();
    // A quarter of the width within 268 to 320, but not more than the page has: 1200 gives 300,
    // 800 gives 268 and 200 gives 200.
    const int railWidth = juce::jmin (juce::jlimit (268, 320, w / 4), juce::jmax (w, 0));

    rail.setBounds (0, 0, railWidth, h);
    viewport.setBounds (railWidth, 0, w - railWidth, h);

    if (content != nullptr)
    {
        // The form works out its own height during layout, so that height is kept here; the page
        // height only serves a form that has not been laid out yet.
        const int height = content->getHeight() > 0 ? content->getHeight() : h;
        content->setBounds (content->getX(), content->getY(), juce::jmax (w - railWidth - 10, 0), height);
    }
}

void BuildPage::rebuildContent()
{
    auto fresh = std::make_unique<Content> (processor);
    content = std::move (fresh);   // the old form goes here
    // The callback belongs to the form and went with the old one; without this line, edits in the
    // new form would no longer reach the rail.
    content->onChange = [this] { refreshBrief(); };

    viewport.setViewedComponent (content.get(), false);
    viewport.setViewPosition (0, 0);
    resized();
    refreshBrief();
}

void BuildPage::refreshBrief()
{
    const auto& s = processor.spec;

    const auto keys = options::getKeyNames();
    const auto scales = options::getScaleNames();

    BuildRail::Brief brief;
    // Clamping keeps an out-of-range index from reading past the list; an empty list has no valid
    // index and gets an empty name.
    brief.keyName   = keys.isEmpty()   ? juce::String() : keys[juce::jlimit (0, keys.size() - 1, s.root)];
    brief.scaleName = scales.isEmpty() ? juce::String() : scales[juce::jlimit (0, scales.size() - 1, s.scale)];
    brief.genres    = s.getSelectedGrooveNames().joinIntoString (", ");
    brief.vocalLine = describeVocal (s.lyrics, s.voiceGender);
    brief.promptMode = s.composeMode == DravikSpec::ComposeMode::freePrompt;
    brief.prompt = s.prompt;
    brief.tempo = s.bpm;
    brief.estimatedLength = estimateBriefLength (s);
    brief.limit = briefLimit;

    // Only what differs from what the rail shows is painted again.
    if (briefShown && brief == rail.brief)
        return;

    // Must be worked out before rail.brief is overwritten below, or the comparison would find no
    // difference.
    const bool textChanged = ! briefShown || ! brief.sameText (rail.brief);
    briefShown = true;
    rail.brief = brief;

    auto& chip = rail.detailChip;
    // A brief of exactly 1024 still counts as full. The fill stops at 1, so 768 gives 0.75 and
    // both 1100 and 1500 give 1, and going from one to the other does not repaint the chip.
    const bool condensed = brief.estimatedLength > briefLimit;
    const float fill = juce::jlimit (0.0f, 1.0f, (float) brief.estimatedLength / (float) briefLimit);

    if (condensed != chip.condensed || fill != chip.fill)
    {
        chip.condensed = condensed;
        chip.fill = fill;
        chip.repaint();
    }
    chip.setTooltip (condensed ? condensedTip : fullTip);

    if (textChanged)
        rail.repaint();
}

void BuildPage::rollDice()
{
    if (content != nullptr)
        content->randomizeAll();
}

void BuildPage::showInfluenceInfo()
{
    const auto railArea = rail.getScreenBounds();
    const auto area = juce::Rectangle<int> (railArea.getX(), railArea.getBottom() - 90, railArea.getWidth(),
                                            juce::jmin (90, railArea.getHeight()));

    launchCallOut (std::make_unique<InfluenceInfo>(), area, *this);
}

//==============================================================================
InfluenceInfo::InfluenceInfo()
{
    setSize (580, 724);
}

void InfluenceInfo::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff11171b));
    g.setColour (juce::Colour (0xff232e35));
    g.drawRect (getLocalBounds(), 1);

    const int x = 28;
    const int width = juce::jmax (getWidth() - 56, 0);
    int y = 24;
    int budget = juce::jmax (getHeight() - 48, 0);

    // Hands out the next strip from the top and never more than is left, so a panel that is too
    // short squeezes the last items to zero height. At 724 high the budget is 676; the heading
    // block takes 118 and the eight rows 480, which leaves 78 for the closing text.
    auto take = [&] (int wanted)
    {
        const int hgt = juce::jmin (budget, wanted);
        budget -= hgt;
        juce::Rectangle<int> r (x, y, width, hgt);
        y += hgt;
        return r;
    };

    g.setColour (juce::Colour (0xffe6efea));
    g.setFont (theme::displayFont (24.0f, juce::Font::bold).withExtraKerningFactor (0.04f));
    g.drawText ("How your choices shape the music", take (32), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff6ef2b4));
    g.setFont (theme::monoLabelFont (11.5f));
    g.drawText ("BLUEPRINT INFLUENCE", take (18), juce::Justification::centredLeft, true);

    take (10);

    g.setColour (juce::Colour (0xff8fa29a));
    g.setFont (theme::displayFont (14.0f));
    g.drawFittedText ("Every selection on the Build page is compiled into a detailed brief that guides the AI "
                      "composer. Here's what each one does:",
                      take (46), juce::Justification::topLeft, 3);

    take (12);

    static const char* const rows[][2] = {
        { "Genre / Groove", "Sets the overall style and rhythmic feel of the beat." },
        { "Key & Scale", "The harmonic character - e.g. Phrygian reads dark and exotic, Major bright and uplifting." },
        { "Tempo (BPM)", "Speed and feel - Trap / Drill at high BPM take on a half-time feel." },
        { "Instruments", "Enable a family, then pick its sound. Your picks are named prominently in the brief, led by the first one." },
        { "Drums", "Your kick / snare / hat / percussion picks shape the drum character." },
        { "Melody & Harmony", "Techniques (motifs, counter-melody, 7th chords, voice leading) guide how the parts are written." },
        { "Mood", "The emotional tone the AI aims for." },
        { "Arrangement", "The section order (Intro / Verse / Hook / Outro) the track follows." },
    };

    for (const auto& row : rows)
    {
        auto area = take (60);
        auto heading = area.removeFromTop (juce::jmin (21, area.getHeight()));

        g.setColour (juce::Colour (0xff12b981));
        g.setFont (theme::displayFont (14.5f, juce::Font::bold));
        g.drawText (row[0], heading, juce::Justification::topLeft, true);

        g.setColour (juce::Colour (0xff8fa29a));
        g.setFont (theme::displayFont (13.5f));
        g.drawFittedText (row[1], area, juce::Justification::topLeft, 2);
    }

    g.setColour (juce::Colour (0xff5c6d66));
    g.setFont (theme::displayFont (13.0f));
    g.drawFittedText ("The Human Input Meter tracks how much of the result your choices author. The AI treats "
                      "these as strong influences, not exact samples - to lock an exact sound, host your own "
                      "VST/AU on a stem (INST, on the Output page).",
                      take (budget), juce::Justification::topLeft, 4);
}
} // namespace dvk
