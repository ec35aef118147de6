#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/build/BuildRail.h"

#include <functional>
#include <memory>

class DravikAudioProcessor;
struct DravikSpec;

namespace dvk
{
/** Page 0 of the editor: the rail with the brief summary, the brief-length chip and the
    Compose / Randomize / How it works buttons on the left, and the scrolling build form on
    the right, which edits the processor's DravikSpec in place. Message thread only. */
class BuildPage : public juce::Component
{
public:
    struct Content;

    explicit BuildPage (DravikAudioProcessor& processor);
    ~BuildPage() override;

    /** Set by the editor; the rail's Compose button ends here. */
    std::function<void()> onCompose;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Recomputes the rail's brief and the detail chip from the specification and repaints
        the rail or the chip only where the result differs from what they show. */
    void refreshBrief();

    /** Throws the form away and builds a new one from the current specification. */
    void rebuildContent();

    /** Randomises every choice of the blueprint (the rail's Randomize). */
    void rollDice();

    /** Opens the call-out "How your choices shape the music". */
    void showInfluenceInfo();

    /** The one colouring rule of every on/off selection chip of the page. */
    static void setChipOn (juce::TextButton& button, bool on);

    /** The estimated length of the brief the composer receives for a specification. */
    static int estimateBriefLength (const DravikSpec& spec);

    /** True when a drum sound name is a generic category name (e.g. "Kick #24", "Open Hat 4"). */
    static bool isGenericDrumName (const juce::String& name);

    /** The vocal line of the brief: "Instrumental", or a "Vocal take" text. */
    static juce::String describeVocal (const juce::String& lyrics, const juce::String& voiceGender);

    static constexpr int briefLimit = 1024;

    BuildRail& getRail() noexcept               { return rail; }
    juce::Viewport& getViewport() noexcept      { return viewport; }
    Content* getContent() const noexcept        { return content.get(); }

private:
    DravikAudioProcessor& processor;
    juce::Viewport viewport;
    std::unique_ptr<Content> content;
    BuildRail rail;
    bool briefShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuildPage)
};

//==============================================================================
/** The call-out that explains how each choice of the Build page shapes the music. */
class InfluenceInfo : public juce::Component
{
public:
    InfluenceInfo();

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfluenceInfo)
};
} // namespace dvk
