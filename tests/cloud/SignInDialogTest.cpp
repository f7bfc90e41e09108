/*
 * Drives the sign-in dialog through its editors and buttons against a fake server and checks what
 * it shows, what it sends and what it leaves in the settings. DialogRig puts the dialog on a main
 * component, so that its closing and the notification panel show from outside; the last two tests
 * build the dialog alone on a BrowserRig. Replies are queued in the order in which the requests
 * take them, and the network work waits in the rig's jobs until completeAll(). Clicks and text
 * changes arrive as posted messages, so BrowserRig::pump() stands between an action and its check.
 */
#include "app/AppTestSupport.h"
#include "app/MainComponent.h"
#include "cloud/BrowserTestSupport.h"

#include <gtest/gtest.h>

using namespace browsertest;

namespace
{
// The request bodies' JSON data of the "authenticate" requests sent.
juce::Array<juce::var> sentSignIns (FakeCloudServer& server)
{
    // Keeps the order of sending, so sent[0] in a test is the first attempt. Requests without
    // JSON, or with another "function", are passed over.
    juce::Array<juce::var> found;
    for (const auto& request : server.sent())
        if (const auto sent = cloudtest::decodeRequest (request); sent.hasJson && sent.json["function"].toString() == "authenticate")
            found.add (sent.json["data"]);
    return found;
}

// The main component with the browser on the rig's client and a sign-in dialog on its stack.
struct DialogRig : BrowserRig
{
    explicit DialogRig (bool lab = false)
    {
        // The rig's own panel goes first, because the main component brings its own assignment
        // panel, which takes over as the receiver of the cloud events two lines below.
        panel.reset();
        main = makeBrowserMainComponent (*client, *documents, guiSettings, icons);
        events = dynamic_cast<CloudEvents*> (main->getAssignmentPanel());
        // The stored account must be in place before the dialog is built, since the dialog presets
        // its fields from the settings when it is constructed.
        appSettings.setProperty (settingsKeys::signInEmail, "kept@school.test", nullptr);
        appSettings.setProperty (settingsKeys::signInPassword, "kept pw", nullptr);
        auto owned = std::make_unique<SignInDialog> (SignInServices { client.get(), appSettings, lab });
        // The plain pointer is taken before the move hands the dialog to the main component. From
        // then on the main component owns it, so a test must not use rig.dialog once the dialog
        // has closed.
        dialog = owned.get();
        // Puts the top bar in the state the opener leaves it in. Without this, the checks that
        // closing the dialog turns the button on again would pass without proving anything.
        main->getTopBar().setSignInEnabled (false);
        main->showDialog (std::move (owned));
    }

    // The events pointer leads into a panel of the main component, so it is cleared before that
    // component is destroyed. The client and documents of the base class outlive both steps,
    // because a base class is destroyed after the derived one.
    ~DialogRig()
    {
        events = nullptr;
        main.reset();
    }

    // Queues the four replies of a successful sign-in in the order of its requests:
    // authentication, notifications, media, courses. The notification is pasted into the JSON as
    // it is, so it must not hold quotes or backslashes.
    void queueSignIn (const juce::String& notification, const juce::String& user = studentUser)
    {
        server.queue (reply (user));
        server.queue (reply ("{\"notification\": \"" + notification + "\"}"));
        server.queue (reply ("{\"media\": []}"));
        server.queue (reply ("{\"courses\": [" + course ("c1", "Harmony I") + "]}"));
    }

    // Asks the main component instead of the dialog pointer, which is no longer usable after
    // closing.
    bool dialogOpen() const { return main->findDialog (panelIds::signInDialog) != nullptr; }

    // The top bar's "Sign In" button (the opener disabled it).
    bool topBarSignInEnabled()
    {
        // Finds the button by its text. A missing button gives false just like a disabled one, so
        // a changed caption makes the checks for true fail.
        for (auto* child : main->getTopBar().getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Sign In")
                return button->isEnabled();
        return false;
    }

    // A ValueTree is a handle to shared data, so what the dialog writes through its services can
    // be read here after the dialog has gone.
    juce::ValueTree appSettings { settingsKeys::appSettings };
    std::unique_ptr<MainComponent> main;
    SignInDialog* dialog = nullptr;
};
} // namespace

TEST (SignInDialog, ShowsItsFieldsPresetFromTheSettings)
{
    DialogRig rig;
    auto& d = *rig.dialog;
    EXPECT_EQ (d.getIdentifier().toString(), "SignInDialog");
    EXPECT_EQ (d.getWidth(), 422);
    EXPECT_EQ (d.getHeight(), 220);
    EXPECT_FALSE (d.isFlagSet());
    EXPECT_EQ (d.getTitleLabel().getText(), "Veltrana Sign In");
    EXPECT_EQ (d.getEmailEditor().getText(), "kept@school.test");
    EXPECT_EQ (d.getPasswordEditor().getText(), "kept pw");
    // The character 0x2022 is the Unicode bullet, shown in place of the typed letters.
    EXPECT_EQ (d.getPasswordEditor().getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_EQ (d.getEmailEditor().getTextToShowWhenEmpty(), "Email");
    EXPECT_EQ (d.getPasswordEditor().getTextToShowWhenEmpty(), "Password");
    EXPECT_EQ (d.getSignInButton().getName(), "OK");
    EXPECT_EQ (d.getStatusLabel().getText(), "");

    // Rows from the top inside 16-pixel margins; the buttons at both ends of their row.
    EXPECT_EQ (d.getTitleLabel().getBounds(), juce::Rectangle<int> (16, 0, 390, 40));
    // The width of 390 is 422 less two margins of 16. Going down, the e-mail row starts at 40
    // where the title ends, the password row at 40 + 28 + 16 = 84 and the button row at 84 + 28 +
    // 16 = 128.
    EXPECT_EQ (d.getEmailEditor().getBounds(), juce::Rectangle<int> (16, 40, 390, 28));
    EXPECT_EQ (d.getPasswordEditor().getBounds(), juce::Rectangle<int> (16, 84, 390, 28));
    // The right edge is 422 - 16 = 406. The other buttons are checked relative to their
    // neighbours, so a change of button width does not break the test.
    EXPECT_EQ (d.getSignInButton().getRight(), 406);
    EXPECT_EQ (d.getCancelButton().getRight(), d.getSignInButton().getX() - 8);
    EXPECT_EQ (d.getClearButton().getX(), 16);
    EXPECT_EQ (d.getGuestButton().getX(), d.getClearButton().getRight() + 8);
    EXPECT_EQ (d.getSignInButton().getY(), 128);
    EXPECT_EQ (d.getStatusLabel().getY(), 128 + d.getCancelButton().getHeight() + 16);

    // A lab build starts empty.
    DialogRig lab (true);
    // The lab rig has the same stored account in its settings as the first one, so empty fields
    // mean that the dialog left the account aside and not that there was none.
    EXPECT_EQ (lab.dialog->getEmailEditor().getText(), "");
    EXPECT_EQ (lab.dialog->getPasswordEditor().getText(), "");
}

TEST (SignInDialog, RefusesMissingFieldsLocally)
{
    struct Case
    {
        const char* email;
        const char* password;
        const char* status;
    };
    // Fields of blanks or tabs count as missing, which shows that the check runs on the trimmed
    // text. When both are missing there is one joint message, not the one for the e-mail alone.
    const Case cases[] = {
        { "   ", "pw", "Missing email address." },
        { "", "", "Missing email & password." },
        { " \t", "  ", "Missing email & password." },
        { "s@school.test", " ", "Missing password." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        DialogRig rig;
        // Passing false replaces the preset text without a change message, so nothing but the
        // later typing can clear the status line.
        rig.dialog->getEmailEditor().setText (c.email, false);
        rig.dialog->getPasswordEditor().setText (c.password, false);
        rig.dialog->getSignInButton().triggerClick();
        // triggerClick() posts the click, so without pumping the button's action would not have
        // run yet.
        BrowserRig::pump();
        EXPECT_EQ (rig.dialog->getStatusLabel().getText(), c.status);
        EXPECT_EQ (rig.dialog->getStatusLabel().findColour (juce::Label::textColourId), juce::Colour (255, 0, 0));
        // No job at all means that the refusal came from the dialog itself and nothing went to the
        // server.
        EXPECT_EQ (rig.jobs.size(), 0u);
        EXPECT_FALSE (rig.dialog->isBusy());

        // Typing clears the status line.
        rig.dialog->getEmailEditor().insertTextAtCaret ("x");
        BrowserRig::pump();
        EXPECT_EQ (rig.dialog->getStatusLabel().getText(), "");
    }
}

TEST (SignInDialog, ReturnSignsInWithTrimmedFieldsAndShowsAFailureInRed)
{
    DialogRig rig;
    // The blanks around the e-mail and those at the end of the password must go, while the blanks
    // inside the password stay: "pw with blank  " is sent as "pw with blank".
    rig.dialog->getEmailEditor().setText ("  s@school.test ", false);
    rig.dialog->getPasswordEditor().setText ("pw with blank  ", false);
    // The Return key is simulated by calling the listener method, which needs no keyboard focus
    // and no window on the screen.
    rig.dialog->textEditorReturnKeyPressed (rig.dialog->getPasswordEditor());
    BrowserRig::pump();

    // Busy: the grey status, four buttons off, the editors on, clicks swallowed.
    auto& d = *rig.dialog;
    EXPECT_EQ (d.getStatusLabel().getText(), "Connecting to Veltrana Cloud...");
    EXPECT_EQ (d.getStatusLabel().findColour (juce::Label::textColourId), juce::Colour (211, 211, 211));
    for (auto* button : { &d.getSignInButton(), &d.getCancelButton(), &d.getClearButton(), &d.getGuestButton() })
        EXPECT_FALSE (button->isEnabled()) << button->getButtonText();
    EXPECT_TRUE (d.getEmailEditor().isEnabled());
    EXPECT_TRUE (d.isBusy());
    // The cover is the last child and spans the dialog, so a mouse click lands on it and not on
    // the editors, which stay enabled themselves.
    auto* cover = d.getChildren().getLast();
    EXPECT_EQ (cover->getBounds(), d.getLocalBounds());
    EXPECT_FALSE (cover->isEnabled());
    EXPECT_TRUE (cover->isAlwaysOnTop());
    ASSERT_EQ (rig.jobs.size(), 1u);

    // The refusal can be queued this late because the job is still held. That is also what makes
    // the busy state above visible.
    rig.server.queue (refusal (1100));
    rig.jobs.completeAll();
    const auto sent = sentSignIns (rig.server);
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0]["email"].toString(), "s@school.test");
    EXPECT_EQ (sent[0]["password"].toString(), "pw with blank");

    EXPECT_TRUE (rig.dialogOpen());
    EXPECT_FALSE (d.isBusy());
    EXPECT_EQ (d.getStatusLabel().getText(), "Login failed. Check your user id and password.");
    EXPECT_EQ (d.getStatusLabel().findColour (juce::Label::textColourId), juce::Colour (255, 0, 0));
    for (auto* button : { &d.getSignInButton(), &d.getCancelButton(), &d.getClearButton(), &d.getGuestButton() })
        EXPECT_TRUE (button->isEnabled()) << button->getButtonText();
    // Nothing is kept after a failure.
    EXPECT_EQ (rig.appSettings[settingsKeys::signInEmail].toString(), "kept@school.test");

    d.getClearButton().triggerClick();
    BrowserRig::pump();
    EXPECT_EQ (d.getEmailEditor().getText(), "");
    EXPECT_EQ (d.getStatusLabel().getText(), "");
    d.getCancelButton().triggerClick();
    BrowserRig::pump();
    EXPECT_FALSE (rig.dialogOpen());
    EXPECT_TRUE (rig.topBarSignInEnabled());
}

TEST (SignInDialog, ASuccessKeepsTheAccountAndShowsTheNotification)
{
    DialogRig rig;
    rig.queueSignIn ("Classes resume on Monday.");
    rig.dialog->getEmailEditor().setText ("s@school.test", false);
    rig.dialog->getPasswordEditor().setText ("pw", false);
    rig.dialog->getSignInButton().triggerClick();
    BrowserRig::pump();
    rig.jobs.completeAll();
    // The second pump delivers what the finished sign-in posted. After it the dialog is closed, so
    // the checks go through the main component and the settings.
    BrowserRig::pump();

    EXPECT_FALSE (rig.dialogOpen());
    EXPECT_TRUE (rig.topBarSignInEnabled());
    EXPECT_EQ (rig.appSettings[settingsKeys::signInEmail].toString(), "s@school.test");
    EXPECT_EQ (rig.appSettings[settingsKeys::signInPassword].toString(), "pw");
    auto* floating = rig.main->findFloatingPanel (panelIds::serverNotifications);
    ASSERT_NE (floating, nullptr);
    auto* notifications = dynamic_cast<ServerNotifications*> (floating->getContentComponent());
    ASSERT_NE (notifications, nullptr);
    EXPECT_EQ (notifications->getEditor().getText(), "Classes resume on Monday.");
    EXPECT_EQ (notifications->getWidth(), 300);
    EXPECT_EQ (notifications->getHeight(), 202);
    EXPECT_TRUE (notifications->getEditor().isReadOnly());
    EXPECT_TRUE (notifications->getEditor().isMultiLine());
    // A long text wraps at the panel's width and scrolls.
    juce::String longText;
    // The words "word0" to "word119" with their blanks make 60 + 630 + 160 = 850 characters, far
    // more than one line of 300 pixels holds, so the text must wrap and grow taller than the
    // panel.
    for (int i = 0; i < 120; ++i)
        longText << "word" << i << " ";
    notifications->setText (longText);
    EXPECT_LE (notifications->getEditor().getTextWidth(), 300);
    EXPECT_GT (notifications->getEditor().getTextHeight(), 202);
    EXPECT_EQ (notifications->getEditor().getBounds(), notifications->getLocalBounds());
}

TEST (SignInDialog, GuestsAndLabBuildsKeepNothingAndAnEmptyNotificationShowsNoPanel)
{
    for (const bool lab : { false, true })
    {
        SCOPED_TRACE (lab ? "lab build, own account" : "guest");
        DialogRig rig (lab);
        rig.appSettings.setProperty (settingsKeys::signInEmail, "kept@school.test", nullptr);
        // The guest's user record carries the guest e-mail and no roles, while the lab run signs
        // in as an ordinary student. Both succeed, so settings left unchanged cannot come from a
        // failed sign-in.
        rig.queueSignIn ("", lab ? studentUser
                                 : juce::String ("{\"user\": {\"uuid\": \"u-guest\", \"mail\": \"") + GuestAccount::email
                                       + "\", \"roles\": []}}");
        if (lab)
        {
            rig.dialog->getEmailEditor().setText ("s@school.test", false);
            rig.dialog->getPasswordEditor().setText ("pw", false);
            rig.dialog->getSignInButton().triggerClick();
        }
        else
        {
            rig.dialog->getGuestButton().triggerClick();
        }
        BrowserRig::pump();
        rig.jobs.completeAll();
        BrowserRig::pump();
        EXPECT_FALSE (rig.dialogOpen());
        EXPECT_EQ (rig.appSettings[settingsKeys::signInEmail].toString(), "kept@school.test");
        EXPECT_EQ (rig.appSettings[settingsKeys::signInPassword].toString(), "kept pw");
        EXPECT_EQ (rig.main->findFloatingPanel (panelIds::serverNotifications), nullptr);
        if (! lab)
        {
            // The guest button does not read the fields: they still show the stored account, but
            // the request carries the guest's e-mail.
            const auto sent = sentSignIns (rig.server);
            ASSERT_EQ (sent.size(), 1);
            EXPECT_EQ (sent[0]["email"].toString(), GuestAccount::email);
            EXPECT_EQ (juce::String (GuestAccount::password).length(), 5);
        }
    }
}

TEST (SignInDialog, ThePasswordGoesToTheSecretStoreAndNeverIntoTheFile)
{
    ScopedConfigHome config;
    FakePasswordStore store;
    BrowserRig rig;
    Globals globals (juce::File (VELTRANA_RESOURCES_DIR), &store, getSettingsFile());
    ASSERT_TRUE (globals.isUsable());
    globals.loadSettings();
    // The password is set beforehand to the very text used at the sign-in. A ValueTree does not
    // tell its listeners when a property gets the value it already has, so this covers the case
    // where the e-mail changes and the password does not.
    globals.setSignInPassword ("same pw");

    auto dialog = std::make_unique<SignInDialog> (SignInServices { rig.client.get(), globals.appSettings, false });
    rig.server.queue (reply ("{\"user\": {\"uuid\": \"u-2\", \"mail\": \"new@school.test\", \"roles\": [\"7\"]}}"));
    rig.server.queue (reply ("{\"notification\": \"\"}"));
    rig.server.queue (reply ("{\"media\": []}"));
    rig.server.queue (reply ("{\"courses\": []}"));
    dialog->signIn ("new@school.test", "same pw");
    rig.jobs.completeAll();
    // The dialog is not on a main component here, so the outcome is handed to it directly.
    dialog->signInFinished (200);

    // The same password as before is stored for the new account too.
    EXPECT_EQ (globals.getSignInEmail(), "new@school.test");
    // The count comes first because operator[] on a map would add an empty entry for a missing
    // account.
    ASSERT_EQ (store.passwords.count ("new@school.test"), 1u);
    EXPECT_EQ (store.passwords["new@school.test"], "same pw");
    // The settings are written out before the file is read. Finding the new e-mail in it shows
    // that the file is up to date, which gives the missing password its meaning.
    globals.getPropertiesFile().saveIfNeeded();
    const auto file = config.settingsFile().loadFileAsString();
    EXPECT_TRUE (file.contains ("new@school.test"));
    EXPECT_FALSE (file.contains ("same pw"));
    EXPECT_FALSE (rig.client->getUserData().hasProperty (CloudKeys::password));
}

// The stored password belongs to the stored e-mail: an e-mail changed to another account
// takes it away, so that nobody signs in with the password of the one who stored it; the
// stored e-mail itself, or a password the person typed, keeps what the field shows.
TEST (SignInDialog, AnotherAccountsEmailTakesTheStoredPasswordAway)
{
    BrowserRig rig;
    juce::ValueTree settings { settingsKeys::appSettings };
    settings.setProperty (settingsKeys::signInEmail, "kept@school.test", nullptr);
    settings.setProperty (settingsKeys::signInPassword, "kept pw", nullptr);
    struct Case
    {
        const char* name;
        std::function<void (SignInDialog&)> edit;
        const char* password;
    };
    // Comparison is by the trimmed e-mail: blanks around the stored one change nothing, but one
    // letter less already makes it another account.
    const Case cases[] = {
        { "the stored e-mail with blanks around it", [] (SignInDialog& d) { d.getEmailEditor().setText (" kept@school.test ", true); }, "kept pw" },
        { "another account's e-mail", [] (SignInDialog& d) { d.getEmailEditor().setText ("other@school.test", true); }, "" },
        { "the stored e-mail shortened", [] (SignInDialog& d) { d.getEmailEditor().setText ("kept@school.tes", true); }, "" },
        { "a typed password, then another e-mail",
          [] (SignInDialog& d)
          {
              d.getPasswordEditor().setText ("typed pw", true);
              // Pumping here lets the dialog hear of the typed password first and of the e-mail
              // afterwards, as when a person types them one after the other.
              BrowserRig::pump();
              d.getEmailEditor().setText ("other@school.test", true);
          },
          "typed pw" },
        { "another e-mail and a typed password, told of afterwards",
          [] (SignInDialog& d)
          {
              // Both change messages are still pending when the second text is set, so the dialog
              // hears of the new e-mail when the field already holds "typed pw". It must not take
              // that for the stored password and clear it.
              d.getEmailEditor().setText ("other@school.test", true);
              d.getPasswordEditor().setText ("typed pw", true);
          },
          "typed pw" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a new dialog on the same settings, so the edits of one case cannot reach
        // the next; the assertion below makes sure that the stored password is shown before the
        // edit.
        SignInDialog dialog (SignInServices { rig.client.get(), settings, false });
        ASSERT_EQ (dialog.getPasswordEditor().getText(), "kept pw");
        c.edit (dialog);
        BrowserRig::pump();
        EXPECT_EQ (dialog.getPasswordEditor().getText(), c.password);
        // The settings keep the stored password until a sign-in or a sign-out changes them.
        EXPECT_EQ (settings[settingsKeys::signInPassword].toString(), "kept pw");
    }
}
