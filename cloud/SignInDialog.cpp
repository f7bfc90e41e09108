/*
 * Takes the user from preset fields through one sign-in attempt to the closing of the dialog. A
 * click, or Return in a field, leads to signIn, which puts up the busy overlay, disables the
 * buttons and hands the credentials to the client. The outcome comes back later through
 * signInFinished, which ends the busy state first and then either shows the error for another try
 * or keeps the credentials and closes with 1. The overlay pointer doubles as the busy flag, and
 * passwordIsPreset ties a preset password to the e-mail it was stored with.
 */
#include "cloud/SignInDialog.h"

#include "app/Globals.h"
#include "app/MainComponent.h"
#include "document/ElementTrees.h"

namespace CK = CloudKeys;

namespace
{
const juce::Colour signInPlaceholderColour (128, 128, 128);
const juce::Colour signInBusyColour (211, 211, 211);
const juce::Colour signInErrorColour (255, 0, 0);
const juce::Colour signInOutlineColour (137, 137, 137);

void signInStyleField (juce::TextEditor& editor, const juce::String& placeholder, const juce::String& text, int maxLength)
{
    // The font applies to text inserted afterwards, so it is set before the text. The text goes in
    // without a change message, so presetting a field does not count as an edit.
    editor.setFont (juce::Font (18.0f));
    editor.setTextToShowWhenEmpty (placeholder, signInPlaceholderColour);
    editor.setInputRestrictions (maxLength);
    editor.setText (text, false);
}
} // namespace

//==============================================================================
ServerNotifications::ServerNotifications() : Panel (panelIds::serverNotifications, panelPlacement::hosted)
{
    setSize (300, 202);
    setVisible (true);
    addAndMakeVisible (editor);
    editor.setMultiLine (true, true);
    editor.setReadOnly (true);
    editor.setScrollbarsShown (true);
}

void ServerNotifications::setText (const juce::String& text) { editor.setText (text, true); }

void ServerNotifications::resized() { editor.setBounds (getLocalBounds()); }

//==============================================================================
SignInDialog::SignInDialog (SignInServices s) : Dialog (panelIds::signInDialog, false), services (std::move (s))
{
    // In a lab build both strings stay empty, so the fields start blank and passwordIsPreset
    // starts false.
    if (! services.labBuild)
    {
        storedEmail = services.appSettings.getProperty (settingsKeys::signInEmail).toString();
        storedPassword = services.appSettings.getProperty (settingsKeys::signInPassword).toString();
    }

    // The look-and-feel is only pointed to, not owned, so it must outlive these controls.
    for (auto* control : std::initializer_list<juce::Component*> { &emailEditor, &passwordEditor, &clearButton,
                                                                   &guestButton, &signInButton, &cancelButton })
        control->setLookAndFeel (services.largerText);
    titleLabel.setFont (juce::Font (20.0f));
    titleLabel.setJustificationType (juce::Justification::centred);
    signInStyleField (emailEditor, juce::translate ("Email"), storedEmail, 48);
    signInStyleField (passwordEditor, juce::translate ("Password"), storedPassword, 32);
    passwordIsPreset = passwordEditor.getText().isNotEmpty();
    statusLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::italic));
    statusLabel.setColour (juce::Label::textColourId, signInErrorColour);
    statusLabel.setColour (juce::Label::outlineColourId, signInOutlineColour);
    statusLabel.setMinimumHorizontalScale (0.0f);
    fitButtonToText (clearButton, 28);
    fitButtonToText (guestButton, 32);
    // This changes only the component's name; the button still shows "Sign In", which is the text
    // its width is fitted to.
    signInButton.setName ("OK");
    fitButtonToText (signInButton, 28);
    signInButton.setWantsKeyboardFocus (true);
    fitButtonToText (cancelButton, 28);

    for (auto* component : std::initializer_list<juce::Component*> { &titleLabel, &emailEditor, &passwordEditor,
                                                                      &statusLabel, &clearButton, &guestButton,
                                                                      &signInButton, &cancelButton })
        addAndMakeVisible (component);
    for (auto* button : { &clearButton, &guestButton, &signInButton, &cancelButton })
        button->addListener (this);
    emailEditor.addListener (this);
    passwordEditor.addListener (this);
    setVisible (true);
    // Sizing comes last because it runs resized(), which lays out the row from the widths the
    // buttons were fitted to above.
    setSize (422, 220);
}

SignInDialog::~SignInDialog()
{
    // Weak references to the dialog turn null before any member is torn down, so a late holder
    // finds nothing instead of a half-destroyed dialog.
    masterReference.clear();
    overlay.reset();
}

// Typed values are trimmed, so a field holding only spaces counts as missing. The guest sign-in
// bypasses the fields and leaves their text alone.
void SignInDialog::buttonClicked (juce::Button* button)
{
    statusLabel.setText ({}, juce::dontSendNotification);
    if (button == &signInButton)
        signIn (emailEditor.getText().trim(), passwordEditor.getText().trim());
    else if (button == &guestButton)
        signIn (GuestAccount::email, GuestAccount::password);
    else if (button == &clearButton)
    {
        // Both changes are announced by later messages. When the e-mail's message is handled, the
        // password is already empty and no longer equals the stored one, so nothing happens; the
        // password's own message then ends the preset state.
        emailEditor.setText ({}, true);
        passwordEditor.setText ({}, true);
        statusLabel.setText ({}, juce::dontSendNotification);
    }
    else if (button == &cancelButton)
        close (0);
}

void SignInDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    statusLabel.setText ({}, juce::dontSendNotification);
    // Any announced edit of the password makes it the user's own, even if the result equals the
    // stored one. From then on, changing the e-mail no longer clears it.
    if (&editor == &passwordEditor)
        passwordIsPreset = false;
    else if (&editor == &emailEditor && passwordIsPreset && passwordEditor.getText() == storedPassword
             && emailEditor.getText().trim() != storedEmail)
    {
        // Only the person who stored it signs in with it. (The editors tell of changes by
        // posted messages: a password typed meanwhile differs from the stored one and stays.)
        passwordEditor.setText ({}, false);
        // The silent clearing above sends no message, so the flag is dropped by hand. Typing the
        // stored e-mail again does not bring the password back.
        passwordIsPreset = false;
    }
}

void SignInDialog::textEditorReturnKeyPressed (juce::TextEditor&) { signInButton.triggerClick(); }

void SignInDialog::clickSignIn() { signInButton.triggerClick(); }

// The text fields are left enabled. A triggered click on a disabled button is ignored, so Return
// during a running sign-in does not start a second one.
void SignInDialog::setButtonsEnabled (bool enabled)
{
    for (auto* button : { &signInButton, &cancelButton, &clearButton, &guestButton })
        button->setEnabled (enabled);
}

void SignInDialog::signIn (const juce::String& email, const juce::String& password)
{
    if (email.isNotEmpty() && password.isNotEmpty())
    {
        setBusy (true);
        setStatusText (juce::translate ("Connecting to Veltrana Cloud") + "...", signInBusyColour);
        setButtonsEnabled (false);
        // The call only queues the job, so its return value says nothing about the sign-in and is
        // not looked at.
        if (services.client != nullptr)
            services.client->signIn (email, password);
        return;
    }
    const auto text = email.isEmpty() && password.isEmpty() ? "Missing email & password."
                      : email.isEmpty()                     ? "Missing email address."
                                                            : "Missing password.";
    setStatusText (juce::translate (text), signInErrorColour);
}

void SignInDialog::signInFinished (int status)
{
    // The busy state ends whatever the status, so after a failure the dialog is usable again with
    // the entered text still in place.
    setBusy (false);
    setButtonsEnabled (true);
    if (status != CloudStatus::ok)
    {
        setStatusText (getNetworkStatusMessage (status), signInErrorColour);
        return;
    }
    setStatusText ({}, signInBusyColour);
    if (services.client != nullptr && ! services.labBuild)
    {
        // The address comes from the stored user record, not from the field. Guest sign-ins are
        // not kept, so they leave an earlier user's stored credentials untouched.
        const auto email = services.client->getUserData().getProperty (CK::email).toString();
        if (email.isNotEmpty() && email != GuestAccount::email)
        {
            // The settings' owner keeps the password in the secret store, never in the file;
            // it is stored for the e-mail set just before it.
            auto settings = services.appSettings;
            const auto password = services.client->getRememberedPassword();
            // The local tree is a handle to the same shared data, so these writes reach the
            // settings and their listeners.
            settings.setProperty (settingsKeys::signInEmail, email, nullptr);
            // Setting a property to the value it already has notifies nobody. If a second account
            // happens to use the same password as the first, the owner would not hear that it now
            // belongs to the new e-mail, so the message is sent explicitly.
            if (settings.getProperty (settingsKeys::signInPassword).toString() == password)
                settings.sendPropertyChangeMessage (settingsKeys::signInPassword);
            else
                settings.setProperty (settingsKeys::signInPassword, password, nullptr);
        }
    }
    close (1);
}

void SignInDialog::setBusy (bool busy)
{
    if (busy)
        overlay = createBusyOverlay (*this);
    else
        overlay.reset();
}

void SignInDialog::setStatusText (const juce::String& text, juce::Colour colour)
{
    statusLabel.setColour (juce::Label::textColourId, colour);
    statusLabel.setText (text, juce::dontSendNotification);
}

// Parents are looked up by walking up from the dialog, so this must run while it is still
// attached; without a main component the panel and the top bar are skipped. The callback is posted
// for result 1 only, and runs after this call has returned.
void SignInDialog::close (int result)
{
    auto* main = findParentComponentOfClass<MainComponent>();
    if (result == 1)
    {
        if (auto callback = getCallback())
            juce::MessageManager::callAsync (std::move (callback));
        const auto text = services.client != nullptr ? getNotification (services.client->getUserData()) : juce::String();
        if (text.isNotEmpty() && main != nullptr)
        {
            auto panel = std::make_unique<ServerNotifications>();
            panel->setText (text);
            main->addFloatingPanel (panelIds::serverNotifications, std::move (panel));
        }
    }
    if (main != nullptr)
        main->getTopBar().setSignInEnabled (true);
    // Last: the host destroys the dialog.
    if (auto* host = findParentComponentOfClass<DialogHost>())
        host->closeDialog (this);
}

void SignInDialog::resized()
{
    auto area = getContentBounds();
    titleLabel.setBounds (area.removeFromTop (40));
    emailEditor.setBounds (area.removeFromTop (28));
    area.removeFromTop (16);
    passwordEditor.setBounds (area.removeFromTop (28));
    area.removeFromTop (16);
    auto row = area.removeFromTop (cancelButton.getHeight());
    area.removeFromTop (16);
    statusLabel.setBounds (area.removeFromTop (guestButton.getHeight()));

    // The four buttons at their own widths may not fit the row with the larger text: then
    // each gives up padding, equally, down to a margin of 6 on each side of its text.
    juce::TextButton* rowButtons[] = { &clearButton, &guestButton, &cancelButton, &signInButton };
    // Three gaps of 8 separate four buttons. Two are placed explicitly below; the third is the
    // least space left between the left and right pairs.
    int needed = 3 * 8;
    for (auto* button : rowButtons)
        needed += button->getWidth();
    if (needed > row.getWidth())
    {
        // Adding 3 rounds the share up: 21 pixels too many give 24 / 4 = 6 from each button, 24 in
        // all, where plain division would free only 20.
        const int each = (needed - row.getWidth() + 3) / 4;
        for (auto* button : rowButtons)
        {
            const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
            const int least = juce::roundToInt (std::ceil (font.getStringWidthFloat (button->getButtonText()))) + 12;
            // The reduced width stays on the button, and later layouts start from it.
            button->setSize (std::max (least, button->getWidth() - each), button->getHeight());
        }
    }

    // Each pair is cut from its own copy of the row, one from the right edge and one from the
    // left, so spare width collects in the middle. The row has the cancel button's height, hence
    // each button's own height is put back.
    auto right = row;
    signInButton.setBounds (right.removeFromRight (signInButton.getWidth()).withHeight (signInButton.getHeight()));
    right.removeFromRight (8);
    cancelButton.setBounds (right.removeFromRight (cancelButton.getWidth()).withHeight (cancelButton.getHeight()));
    auto left = row;
    clearButton.setBounds (left.removeFromLeft (clearButton.getWidth()).withHeight (clearButton.getHeight()));
    left.removeFromLeft (8);
    guestButton.setBounds (left.removeFromLeft (guestButton.getWidth()).withHeight (guestButton.getHeight()));
    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());
}
