/*
 * Lays out and paints the sign-in card and turns its input into a request. The submit button and
 * Return in either field both end in submit(), which picks the address by createMode and hands it
 * to the processor with the credentials. createMode also decides the button texts and the
 * subtitle, so a change of it has to be followed by updateModeTexts(). resized() stores the bounds
 * that paint() draws from.
 */
#include "ui/shell/overlays/AuthPanel.h"

#include "backend/BackendRequests.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace dvk
{
namespace
{
    // The column is the card less its two insets: 400 - 2 * 34 = 332. Changing one of the three
    // alone puts the fields off centre.
    constexpr int cardWidth = 400, cardHeight = 430, cardInset = 34, columnWidth = 332;
    constexpr juce::juce_wchar bullet = 0x2022;
}

AuthPanel::AuthPanel (DravikAudioProcessor& p) : processor (p)
{
    setOpaque (true);   // the backdrop covers the whole window

    styleField (emailEditor, "you@example.com", false);
    styleField (passwordEditor, "Password", true);

    submitButton.setColour (juce::TextButton::buttonColourId, theme::palette::accent);
    submitButton.setColour (juce::TextButton::textColourOffId, theme::palette::onAccent);
    submitButton.onClick = [this] { submit(); };
    addAndMakeVisible (submitButton);

    modeButton.setColour (juce::TextButton::buttonColourId, theme::palette::panel);
    modeButton.setColour (juce::TextButton::textColourOffId, theme::palette::accentBright);
    modeButton.onClick = [this]
    {
        createMode = ! createMode;
        updateModeTexts();
    };
    addAndMakeVisible (modeButton);

    // modeButton is built without a text, so it would stay blank until the first switch of mode
    // without this call.
    updateModeTexts();
}

AuthPanel::~AuthPanel() = default;

void AuthPanel::styleField (juce::TextEditor& field, const juce::String& placeholder, bool isPassword)
{
    field.setFont (theme::displayFont (15.0f, juce::Font::plain));
    field.setColour (juce::TextEditor::backgroundColourId, theme::palette::surface);
    field.setColour (juce::TextEditor::outlineColourId, theme::palette::line);
    field.setColour (juce::TextEditor::focusedOutlineColourId, theme::palette::accent);
    field.setColour (juce::TextEditor::textColourId, theme::palette::text);
    field.setTextToShowWhenEmpty (placeholder, theme::palette::dimText);
    field.setIndents (12, 8);

    if (isPassword)
        field.setPasswordCharacter (bullet);

    // Return takes the same path as the button, so the pending check and the empty-field check
    // have to sit in submit() and not in the button's handler.
    field.onReturnKey = [this] { submit(); };
    addAndMakeVisible (field);
}

void AuthPanel::submit()
{
    if (processor.authState.load() == DravikAudioProcessor::AuthState::pending)
        return;   // a sign-in is on its way: Return in a field must not send a second

    const auto email = emailEditor.getText().trim();
    // Not trimmed, unlike the e-mail: a space at either end may belong to the password. A password
    // of spaces alone therefore counts as filled in.
    const auto password = passwordEditor.getText();

    if (email.isEmpty() || password.isEmpty())
    {
        errorMessage = "Enter your email and password.";
        repaint();
        return;
    }

    // The address is put together at each submit, so a changed base address or mode takes effect
    // with the next attempt.
    const auto url = backend::getBaseAddress() + (createMode ? "/api/auth/register" : "/api/auth/login");
    processor.submitCredentials (url, email, password);
}

void AuthPanel::updateModeTexts()
{
    submitButton.setButtonText (createMode ? "Create Account" : "Sign In");
    modeButton.setButtonText (createMode ? "Have an account?  Sign in" : "New to ZOLVA?  Create an account");
    // An error from the mode just left, such as a refused sign-in, would mislead under the other
    // form.
    errorMessage.clear();
    repaint();
}

juce::String AuthPanel::getSubtitle() const
{
    return createMode ? "Create your account to start building." : "Sign in to keep building.";
}

juce::String AuthPanel::getHeadline()
{
    // The middle dot is written as its two UTF-8 bytes and read through CharPointer_UTF8, because
    // juce::String expects plain ASCII from a bare char literal.
    return juce::String (juce::CharPointer_UTF8 ("COMPOSE  \xc2\xb7  SEPARATE  \xc2\xb7  SHAPE"));
}

void AuthPanel::visibilityChanged()
{
    submitButton.setVisible (isVisible());
    modeButton.setVisible (isVisible());
}

void AuthPanel::resized()
{
    // A 1000 x 700 window puts the card at (300, 135), so the column starts at x = 334 and the
    // e-mail field at y = 285. In a window smaller than the card the origin turns negative and the
    // card is cut off evenly on both sides.
    cardBounds = { (getWidth() - cardWidth) / 2, (getHeight() - cardHeight) / 2, cardWidth, cardHeight };
    const auto x = cardBounds.getX() + cardInset;
    const auto top = cardBounds.getY();

    emailEditor.setBounds (x, top + 150, columnWidth, 40);
    passwordEditor.setBounds (x, top + 222, columnWidth, 40);
    // The password field ends at top + 262 and the button starts at top + 298. Grown by 7 pixels
    // each way in paint(), this line covers top + 265 to top + 297 and so still fits between them.
    errorBounds = { x, top + 272, columnWidth, 18 };
    submitButton.setBounds (x, top + 298, columnWidth, 46);
    modeButton.setBounds (x, top + 354, columnWidth, 28);
}

void AuthPanel::paint (juce::Graphics& g)
{
    theme::drawBackdrop (g, getLocalBounds());
    theme::drawOverlayCard (g, cardBounds.toFloat(), 16.0f, theme::palette::panel);

    const auto x = cardBounds.getX() + cardInset;
    const auto top = cardBounds.getY();

    g.setColour (theme::palette::text);
    g.setFont (theme::displayFont (30.0f, juce::Font::bold).withExtraKerningFactor (0.08f));
    g.drawText ("ZOLVA", x, top + 30, columnWidth, 36, juce::Justification::centred, false);

    g.setColour (theme::palette::accentLight);
    g.setFont (theme::monoFont (10.0f, juce::Font::bold).withExtraKerningFactor (theme::captionKerning));
    g.drawText (getHeadline(), x, top + 66, columnWidth, 18,
                juce::Justification::centred, false);

    g.setColour (theme::palette::mutedText);
    g.setFont (theme::displayFont (13.0f, juce::Font::plain));
    g.drawText (getSubtitle(), x, top + 90, columnWidth, 20, juce::Justification::centred, false);

    g.setColour (theme::palette::dimText);
    g.setFont (theme::monoLabelFont (9.5f));
    // Captions take their place from the fields, so they follow any change in resized(): each
    // starts 16 pixels above its field and is 14 high, which leaves a gap of 2.
    for (auto [field, caption] : { std::pair<juce::TextEditor*, const char*> { &emailEditor, "EMAIL" },
                                   std::pair<juce::TextEditor*, const char*> { &passwordEditor, "PASSWORD" } })
        g.drawText (caption, field->getX(), field->getY() - 16, field->getWidth(), 14,
                    juce::Justification::centredLeft, false);

    if (errorMessage.isNotEmpty())
    {
        g.setColour (theme::palette::danger);
        g.setFont (theme::displayFont (12.5f, juce::Font::bold));
        // A long text (a refused backend address, say) takes a second line in the gap
        // between the password field and the button instead of being cut off.
        g.drawFittedText (errorMessage, errorBounds.expanded (0, 7), juce::Justification::centred, 2, 1.0f);
    }
}
} // namespace dvk
