#pragma once

#include "app/ui/Panels.h"
#include "cloud/NetworkManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The shared guest account of the "Sign In As Guest" button.
namespace GuestAccount
{
inline constexpr const char* email = "guest@classroom.test";
inline constexpr const char* password = "guest";
} // namespace GuestAccount

// The service's notification text in a read-only, wrapping, scrollable area (300 by 202),
// shown as the content of a floating panel.
class ServerNotifications : public Panel
{
public:
    ServerNotifications();

    void setText (const juce::String& text);
    void resized() override;

    juce::TextEditor& getEditor() noexcept { return editor; }

private:
    juce::TextEditor editor { {}, 0 };
};

// What the sign-in dialog reaches outside itself.
struct SignInServices
{
    NetworkManager* client = nullptr;
    // The AppSettings tree: "signInEmail" and "signInPassword" preset the fields and keep a
    // successful sign-in (its owner keeps the password in the secret store).
    juce::ValueTree appSettings;
    // A lab build neither presets nor keeps credentials.
    bool labBuild = false;
    // The look-and-feel of larger text that the fields and buttons use (null: the framework's).
    juce::LookAndFeel* largerText = nullptr;
};

// The in-window dialog that signs the user in: e-mail, password, a guest sign-in and a
// status line. The sign-in job's completion ends its busy state through signInFinished.
class SignInDialog : public Dialog, public juce::Button::Listener, public juce::TextEditor::Listener
{
public:
    explicit SignInDialog (SignInServices services);
    ~SignInDialog() override;

    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    // Clicks the sign-in button asynchronously.
    void clickSignIn();
    // Starts the sign-in with both values, or tells what is missing.
    void signIn (const juce::String& email, const juce::String& password);
    void signInFinished (int status);
    void setBusy (bool busy);
    bool isBusy() const noexcept { return overlay != nullptr; }
    void setStatusText (const juce::String& text, juce::Colour colour);
    // 1 after a successful sign-in (shows the notification), 0 otherwise; removes the dialog
    // from the main component's stack and enables the top bar's sign-in button again.
    void close (int result);
    void close() override { close (0); }
    void resized() override;

    juce::TextEditor& getEmailEditor() noexcept { return emailEditor; }
    juce::TextEditor& getPasswordEditor() noexcept { return passwordEditor; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::TextButton& getGuestButton() noexcept { return guestButton; }
    juce::TextButton& getSignInButton() noexcept { return signInButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void setButtonsEnabled (bool enabled);

    SignInServices services;
    juce::String storedEmail, storedPassword;
    // While the password field holds the stored password of the stored e-mail, untouched: an
    // e-mail changed to another account takes it away (it is not the new account's).
    bool passwordIsPreset = false;
    juce::Label titleLabel { {}, "Veltrana Sign In" };
    juce::TextEditor emailEditor;
    juce::TextEditor passwordEditor { {}, (juce::juce_wchar) 0x2022 };
    juce::Label statusLabel;
    juce::TextButton clearButton { "Clear" };
    juce::TextButton guestButton { "Sign In As Guest" };
    juce::TextButton signInButton { "Sign In" };
    juce::TextButton cancelButton { "Cancel" };
    std::unique_ptr<juce::Component> overlay;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SignInDialog)
};
