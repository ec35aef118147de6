/*
 * Drives the sign-in panel on a real processor and checks its texts, colours, layout and requests.
 * An attempt starts with a click, with Return in a field or with submit(), and its progress is
 * read from the processor's authState: the tests store 0 to mark that nothing was sent, 2 means a
 * request is under way, 1 that it ended signed out and 3 that it ended signed in. A complaint
 * about empty fields lands in the panel's errorMessage, a failed request's text in the processor's
 * getAuthError(). One fixture points at an address where nothing answers, the other starts a local
 * backend and redirects the same setup to it.
 */
#include <gtest/gtest.h>

#include "backend/BackendClient.h"
#include "backend/SessionFile.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/shell/overlays/AuthPanel.h"
#include "ui/shell/theme/Theme.h"
#include "support/TempHome.h"
#include "support/LocalBackend.h"
#include "OverlayTestSupport.h"

using dvk::AuthPanel;
using dvk::test::anyPixel;
using dvk::test::colourDistance;
using dvk::test::renderOver;

namespace
{
    const juce::String enterBoth = "Enter your email and password.";

    /** A panel on a processor of its own, in a home of its own. Nothing answers at the
        backend address unless a test starts a backend. */
    class AuthPanelTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A loopback port that nothing listens on.
            home.writeAppDataFile ("backend.txt", "http://127.0.0.1:9\n");
            processor = std::make_unique<DravikAudioProcessor>();
            panel = std::make_unique<AuthPanel> (*processor);
            panel->setLookAndFeel (&theme);
            // The layout tests count on this size: the card then has its corner at 200, 85.
            panel->setSize (800, 600);
        }

        // The theme is detached before the panel goes, and the panel goes before the processor it
        // refers to. A test may end with a request still running, so the backend's background jobs
        // get up to 30 s to finish before the processor they report to is destroyed.
        void TearDown() override
        {
            panel->setLookAndFeel (nullptr);
            panel.reset();
            dvk::test::waitUntil ([this] { return processor->backend->getNumBackgroundJobsRunning() == 0; }, 30000);
            processor.reset();
        }

        /** Waits for the request the panel started to be answered; the resulting state. */
        int waitForAnswer()
        {
            // Returns at once unless the state is already 2, so the request must have started
            // before this is called; otherwise the result of the previous attempt comes back.
            // After 30 s without an answer it returns 2, which matches none of the expected
            // results.
            dvk::test::waitUntil ([this] { return processor->authState.load() != 2; }, 30000);
            return processor->authState.load();
        }

        /** Return in a field, as the user presses it; waits until the request has started. */
        void pressReturn (juce::TextEditor& field)
        {
            // An earlier attempt leaves 1 or 3 behind, and the wait below could not tell that from
            // a request that has just started. JUCE's TextEditor passes Return on through the
            // message loop, hence the pump.
            processor->authState.store (0);
            field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            dvk::test::pumpUntil ([this] { return processor->authState.load() != 0; }, 2000);
        }

        void type (const juce::String& email, const juce::String& password)
        {
            panel->emailEditor.setText (email);
            panel->passwordEditor.setText (password);
        }

        // The home is declared first and so destroyed last, after the processor that uses it; the
        // theme likewise outlasts the panel.
        dvk::test::TempHome home;
        dvk::Theme theme;
        std::unique_ptr<DravikAudioProcessor> processor;
        std::unique_ptr<AuthPanel> panel;
    };

    /** The same with the project's own backend behind the address. */
    class AuthPanelBackendTest : public AuthPanelTest
    {
    protected:
        // The server starts first because its address is needed for the file.
        void SetUp() override
        {
            ASSERT_NE (dvk::test::findBackendProgram(), juce::File()) << "zolva-backend is not built";
            server = std::make_unique<dvk::test::LocalBackend> (serverFolder.getChildFile ("data"));
            ASSERT_TRUE (server->isRunning()) << server->getOutput();
            AuthPanelTest::SetUp();
            // Written after the base SetUp(), which would otherwise overwrite it with the dead
            // address. The processor exists by now, so these tests rely on the address being read
            // when a request is made, not when the processor is built.
            home.writeAppDataFile ("backend.txt", server->getBaseAddress() + "\n");
        }

        // Declared before the server, so the server is gone before the folder with its data is.
        dvk::test::TempFolder serverFolder;
        std::unique_ptr<dvk::test::LocalBackend> server;
    };
}

TEST_F (AuthPanelTest, StartsInSignInModeWithStyledFields)
{
    EXPECT_FALSE (panel->createMode);
    EXPECT_EQ (panel->submitButton.getButtonText(), "Sign In");
    EXPECT_EQ (panel->modeButton.getButtonText(), "New to ZOLVA?  Create an account");
    EXPECT_EQ (panel->getSubtitle(), "Sign in to keep building.");
    EXPECT_TRUE (panel->errorMessage.isEmpty());

    // findColour() gives the colour in effect, whether it was set on the button or comes from the
    // theme. The values are ARGB, the leading ff being full opacity.
    EXPECT_EQ (panel->submitButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_EQ (panel->submitButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff04120cu);
    EXPECT_EQ (panel->modeButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff11171bu);
    EXPECT_EQ (panel->modeButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff34e49fu);

    for (auto* field : { &panel->emailEditor, &panel->passwordEditor })
    {
        EXPECT_TRUE (field->isVisible());
        EXPECT_EQ (field->findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xff151c21u);
        EXPECT_EQ (field->findColour (juce::TextEditor::outlineColourId).getARGB(), 0xff232e35u);
        EXPECT_EQ (field->findColour (juce::TextEditor::focusedOutlineColourId).getARGB(), 0xff12b981u);
        EXPECT_EQ (field->findColour (juce::TextEditor::textColourId).getARGB(), 0xffe6efeau);
        EXPECT_EQ (field->getLeftIndent(), 12);
        EXPECT_EQ (field->getTopIndent(), 8);
        EXPECT_FLOAT_EQ (field->getFont().getHeight(), 15.0f);
    }

    EXPECT_EQ (panel->passwordEditor.getTextToShowWhenEmpty(), "Password");
    // The bullet hides what is typed; a password character of 0, as in the e-mail field, shows it.
    EXPECT_EQ (panel->passwordEditor.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_EQ (panel->emailEditor.getPasswordCharacter(), (juce::juce_wchar) 0);
    EXPECT_TRUE (panel->emailEditor.getTextToShowWhenEmpty().contains ("@"));
}

TEST_F (AuthPanelTest, ModeButtonSwapsTheTextsClearsTheErrorAndKeepsTheTypedValues)
{
    type ("ann@example.com", "secret words");
    // Put there by hand, so that the click has something to clear without a failed request first.
    panel->errorMessage = "Wrong e-mail address or password.";

    // The wait ends as soon as createMode flips, so the texts and the error have to change in the
    // same handler.
    dvk::test::clickAndWait (panel->modeButton, [this] { return panel->createMode; });
    EXPECT_TRUE (panel->createMode);
    EXPECT_EQ (panel->submitButton.getButtonText(), "Create Account");
    EXPECT_EQ (panel->modeButton.getButtonText(), "Have an account?  Sign in");
    EXPECT_EQ (panel->getSubtitle(), "Create your account to start building.");
    EXPECT_TRUE (panel->errorMessage.isEmpty());
    EXPECT_EQ (panel->emailEditor.getText(), "ann@example.com");
    EXPECT_EQ (panel->passwordEditor.getText(), "secret words");

    dvk::test::clickAndWait (panel->modeButton, [this] { return ! panel->createMode; });
    EXPECT_FALSE (panel->createMode);
    EXPECT_EQ (panel->submitButton.getButtonText(), "Sign In");
    EXPECT_EQ (panel->modeButton.getButtonText(), "New to ZOLVA?  Create an account");
}

TEST_F (AuthPanelTest, EmptyFieldsShowTheErrorAndSendNothing)
{
    // The e-mail address is trimmed before it is tested for emptiness, the password is not: blanks
    // alone fail in the first field and are sent in the second.
    struct Case { const char* email; const char* password; bool sent; };
    const Case cases[] = {
        { "",                "secret words", false },
        { "   \t ",          "secret words", false },   // spaces only count as empty
        { "ann@example.com", "",             false },
        { "",                "",             false },
        { "ann@example.com", "   ",          true },    // a password of spaces is sent as it is
        { "  ann@x.org  ",   "pw",           true },
    };

    for (const auto& c : cases)
    {
        // Six cases by three ways of sending make 18 attempts, which shows that the button and
        // both fields lead to the same check.
        for (int how = 0; how < 3; ++how)   // the button, Return in the e-mail field, Return in the password field
        {
            // Both marks are reset, because the wait below ends when either one changes: the state
            // if a request went out, the message if it was held back.
            processor->authState.store (0);
            panel->errorMessage.clear();
            type (c.email, c.password);

            if (how == 0)
                panel->submitButton.triggerClick();
            else
                (how == 1 ? panel->emailEditor : panel->passwordEditor).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            dvk::test::pumpUntil ([this] { return processor->authState.load() != 0 || panel->errorMessage.isNotEmpty(); }, 2000);

            const auto label = juce::String (c.email).quoted() + " / " + juce::String (c.password).quoted() + " via " + juce::String (how);
            if (c.sent)
            {
                // Not compared with 2, since the request may already have failed and moved on to 1
                // by now.
                EXPECT_NE (processor->authState.load(), 0) << label;
                EXPECT_TRUE (panel->errorMessage.isEmpty()) << label;
                // An answer still on its way could otherwise overwrite the 0 stored for the next
                // attempt.
                waitForAnswer();
            }
            else
            {
                EXPECT_EQ (processor->authState.load(), 0) << label;
                EXPECT_EQ (panel->errorMessage, enterBoth) << label;
            }
        }
    }
}

TEST_F (AuthPanelTest, UnreachableBackendEndsSignedOutWithItsError)
{
    type ("ann@example.com", "secret words");
    // No click and no message loop here: submit() itself has to leave the state at 2 before it
    // returns, or waitForAnswer() would come back with the old one.
    panel->submit();
    EXPECT_EQ (waitForAnswer(), 1);
    EXPECT_EQ (processor->getAuthError(), "Couldn't reach ZOLVA. Is the server running?");
}

TEST_F (AuthPanelTest, CardIsCentredAndMayLeaveASmallWindow)
{
    // The card is 400 by 430 and centred with whole numbers: (800 - 400) / 2 = 200 and (600 - 430)
    // / 2 = 85. One pixel more each way gives 200.5 and 85.5, which stay at 200 and 85. In a 300
    // by 300 window the same sum gives -50 and -65.
    struct Case { int w, h; juce::Rectangle<int> card; };
    const Case cases[] = {
        { 800, 600, { 200, 85, 400, 430 } },
        { 801, 601, { 200, 85, 400, 430 } },
        { 300, 300, { -50, -65, 400, 430 } },   // nothing is clamped
    };
    for (const auto& c : cases)
    {
        panel->setSize (c.w, c.h);
        const auto l = c.card.getX(), t = c.card.getY();
        EXPECT_EQ (panel->cardBounds, c.card);
        // An inset of 34 on both sides leaves 400 - 68 = 332 for every row. Downwards the rows
        // cover 150 to 190, 222 to 262, 272 to 290, 298 to 344 and 354 to 382, so none overlaps
        // and 48 px remain below the last.
        EXPECT_EQ (panel->emailEditor.getBounds(), juce::Rectangle<int> (l + 34, t + 150, 332, 40));
        EXPECT_EQ (panel->passwordEditor.getBounds(), juce::Rectangle<int> (l + 34, t + 222, 332, 40));
        EXPECT_EQ (panel->errorBounds, juce::Rectangle<int> (l + 34, t + 272, 332, 18));
        EXPECT_EQ (panel->submitButton.getBounds(), juce::Rectangle<int> (l + 34, t + 298, 332, 46));
        EXPECT_EQ (panel->modeButton.getBounds(), juce::Rectangle<int> (l + 34, t + 354, 332, 28));
    }
}

TEST_F (AuthPanelTest, ErrorLineIsDrawnInTheDangerColourOnlyWhenThereIsOne)
{
    // A distance rather than equality, because the smoothed edges of letters blend with the card
    // behind them.
    auto isDanger = [] (juce::Colour c) { return colourDistance (c, juce::Colour (0xffe2584c)) < 40; };

    auto image = renderOver (*panel, juce::Colours::black);
    EXPECT_FALSE (anyPixel (image, panel->errorBounds, isDanger));

    // The card sits on the backdrop, its body lighter than the page around it.
    const auto card = image.getPixelAt (panel->cardBounds.getX() + 12, panel->cardBounds.getY() + 200);
    // The sampled point is 12 px into the card, left of the 34 px inset where the rows begin, so
    // no field or text can colour it.
    EXPECT_LE (colourDistance (card, juce::Colour (0xff121a1f)), 12);

    // Stopped by the panel's own check, so the message is there at once and no answer has to be
    // awaited. The first image is a snapshot and must be rendered anew to show it.
    panel->submit();   // both fields empty
    image = renderOver (*panel, juce::Colours::black);
    EXPECT_TRUE (anyPixel (image, panel->errorBounds, isDanger));

    // The product name in the main text colour at the top of the card.
    EXPECT_TRUE (anyPixel (image, { panel->cardBounds.getX() + 34, panel->cardBounds.getY() + 30, 332, 36 },
                           [] (juce::Colour c) { return colourDistance (c, juce::Colour (0xffe6efea)) < 30; }));
}

TEST_F (AuthPanelBackendTest, CreatesAnAccountThenSignsInWithTheExactPassword)
{
    dvk::test::clickAndWait (panel->modeButton, [this] { return panel->createMode; });
    // Blanks around both values: those of the e-mail address must be gone from the account, those
    // of the password must count.
    type ("  ann@example.com ", "  spaced out  ");
    dvk::test::clickAndWait (panel->submitButton, [this] { return processor->authState.load() != 0; });
    ASSERT_EQ (waitForAnswer(), 3) << processor->getAuthError();
    EXPECT_EQ (processor->getAccount().email, "ann@example.com");
    EXPECT_TRUE (dvk::session::getSessionFile().existsAsFile());

    processor->signOut();
    // A successful creation leaves the panel in its create mode, so it is switched back before
    // signing in.
    dvk::test::clickAndWait (panel->modeButton, [this] { return ! panel->createMode; });

    // The password is sent untrimmed: without its spaces it is a wrong password.
    type ("ann@example.com", "spaced out");
    pressReturn (panel->passwordEditor);
    EXPECT_EQ (waitForAnswer(), 1);
    EXPECT_EQ (processor->getAuthError(), "Wrong e-mail address or password.");
    // Signing out removed the session file, and a refused sign-in must not write a new one.
    EXPECT_FALSE (dvk::session::getSessionFile().existsAsFile());

    type ("ann@example.com", "  spaced out  ");
    pressReturn (panel->emailEditor);
    EXPECT_EQ (waitForAnswer(), 3) << processor->getAuthError();
    EXPECT_TRUE (processor->getAuthError().isEmpty());
    // Read back from the file, which shows that the sign-in was stored and not just held by the
    // processor.
    EXPECT_TRUE (dvk::session::loadSession().signedIn);
}

TEST_F (AuthPanelBackendTest, RefusedAccountCreationShowsTheBackendsText)
{
    dvk::test::clickAndWait (panel->modeButton, [this] { return panel->createMode; });

    // Five characters, under the limit of eight, so it is the backend that refuses; the panel
    // itself only looks for empty fields.
    type ("ann@example.com", "short");
    panel->submit();
    EXPECT_EQ (waitForAnswer(), 1);
    EXPECT_EQ (processor->getAuthError(), "Your password must be at least 8 characters long.");

    // A password of spaces only is a password like any other.
    type ("bob@example.com", "        ");
    // Eight spaces meet the limit exactly. The refusal left the panel in create mode, so this is
    // again an account creation and not a sign-in.
    panel->submit();
    EXPECT_EQ (waitForAnswer(), 3) << processor->getAuthError();
    EXPECT_EQ (processor->getAccount().email, "bob@example.com");
}
