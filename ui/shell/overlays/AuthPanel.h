#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DravikAudioProcessor;

namespace dvk
{
/** The full-window panel through which the user signs in to a backend account or creates
    one: a card with the product name, a headline, the mode's subtitle, e-mail and password
    fields, an error line, a submit button and a button that switches the mode.

    The panel only checks that both fields hold something and hands the credentials to the
    processor, which runs the request in the background. The owner shows the panel while the
    user is not signed in, sets the submit button's text and enabled state from the sign-in
    state, reads createMode and copies the processor's sign-in error into errorMessage.
    Message thread only. */
class AuthPanel : public juce::Component
{
public:
    explicit AuthPanel (DravikAudioProcessor& processor);
    ~AuthPanel() override;

    DravikAudioProcessor& processor;

    juce::TextEditor emailEditor;
    juce::TextEditor passwordEditor;
    juce::TextButton submitButton { "Sign In" };
    juce::TextButton modeButton;

    /** false: sign in; true: create an account. Changed only by the mode button. */
    bool createMode = false;

    /** The line drawn in the danger colour under the password field; nothing when empty. */
    juce::String errorMessage;

    /** The card and the error line, set by resized(). */
    juce::Rectangle<int> cardBounds;
    juce::Rectangle<int> errorBounds;

    /** Sends the trimmed e-mail and the password to the processor (registering in create
        mode), or shows "Enter your email and password." when either is empty. */
    void submit();

    /** Gives both buttons the texts of the current mode and clears the error line. */
    void updateModeTexts();

    /** The subtitle of the current mode. */
    juce::String getSubtitle() const;

    /** The line of capitals under the product name. */
    static juce::String getHeadline();

    void resized() override;
    void paint (juce::Graphics&) override;

    /** The buttons are shown and hidden with the panel. A button clicked faster than it
        was painted keeps a 100 ms timer running until it is painted or hidden itself, which
        a button hidden only with its panel never would be. */
    void visibilityChanged() override;

private:
    void styleField (juce::TextEditor& field, const juce::String& placeholder, bool isPassword);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuthPanel)
};
} // namespace dvk
