#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/build/DetailChip.h"

#include <functional>

namespace dvk
{
/** The fixed column on the left of the Build page: a summary of the blueprint Compose would
    send, the brief-length chip and the Compose, Randomize and How it works buttons. It knows
    nothing of the processor: the page fills its brief and wires its callbacks. */
class BuildRail : public juce::Component
{
public:
    BuildRail();
    ~BuildRail() override;

    std::function<void()> onCompose, onRandomize, onHowItWorks;

    struct Brief
    {
        juce::String keyName;
        juce::String scaleName;
        juce::String genres;
        juce::String vocalLine;
        bool promptMode = false;
        juce::String prompt;
        int tempo = 145;
        int estimatedLength = 0;
        int limit = 1024;

        /** The fields the rail's text shows (everything but the length estimate). */
        bool sameText (const Brief& other) const
        {
            return keyName == other.keyName && scaleName == other.scaleName && genres == other.genres
                && vocalLine == other.vocalLine && promptMode == other.promptMode && prompt == other.prompt
                && tempo == other.tempo;
        }

        bool operator== (const Brief& other) const
        {
            return sameText (other) && estimatedLength == other.estimatedLength && limit == other.limit;
        }

        bool operator!= (const Brief& other) const   { return ! operator== (other); }
    };

    Brief brief;
    DetailChip detailChip;
    juce::TextButton composeButton { "Compose" }, randomizeButton { "Randomize" },
                     howItWorksButton { "How it works" };

    /** Lines the genre text takes: min (1 + characters / 26, 3). */
    static int getGenreLineCount (const juce::String& genres);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuildRail)
};
} // namespace dvk
