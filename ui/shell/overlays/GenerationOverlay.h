#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dvk
{
/** The animated panel that covers the page area while a generation job runs: a dimmed
    backdrop, a spinner, a status line that changes about once a second, the processor's
    status text, a tagline and a cancel button.

    It keeps no job state. The owner copies statusText, isRemix and remixInstruction from
    the processor before each repaint, shows and hides the overlay, and starts its timer
    (33 ms) while it is shown. The overlay takes every click that misses its button, so
    nothing under it can be reached. Message thread only. */
class GenerationOverlay : public juce::Component,
                          public juce::Timer
{
public:
    GenerationOverlay();
    ~GenerationOverlay() override;

    /** Called when the cancel button is clicked. */
    std::function<void()> onCancel;

    /** Animation clock: +0.05 per timer tick, never reset, so a later job resumes the line
        sequence where an earlier one stopped. */
    float phase = 0.0f;

    /** The processor's status text, drawn under the status line (nothing when empty). */
    juce::String statusText;

    /** The running job is a remix: the status lines come from the remix table. */
    bool isRemix = false;

    /** The user's remix instruction, shown in place of the prompt line of the remix table. */
    juce::String remixInstruction;

    /** The stem a one-stem regeneration is rewriting ("Bass"), empty for any other job. While
        it is set, the status line names that stem instead of running through a table, and
        the backend's general status text (it speaks of the whole song) is not shown. */
    juce::String regeneratingStem;

    juce::TextButton cancelButton { "Cancel Generation" };

    /** The two line tables: remix (22 lines) and new song (56 lines). The remix table holds
        the placeholder line promptPlaceholder. */
    static const juce::StringArray& getRemixLines();
    static const juce::StringArray& getNewSongLines();
    static constexpr const char* promptPlaceholder = "%PROMPT%";

    /** What the status line shows at the current phase: the text with its dots or the
        quoted instruction, and its colour before the 0xf0 alpha is applied. */
    struct StatusLine
    {
        juce::String text;
        juce::Colour colour;
    };
    StatusLine getStatusLine() const;

    /** The motto drawn under the status text. */
    static juce::String getTagline();

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void cancelClicked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenerationOverlay)
};
} // namespace dvk
