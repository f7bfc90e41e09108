#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>

// Where the sign-in password is kept between runs: the desktop's secret store, never the
// settings file. Calls return at once; the work runs off the message thread and the answer
// arrives on the message thread (never after the store is destroyed).
class PasswordStore
{
public:
    virtual ~PasswordStore() = default;

    // Keeps the account's password; the empty password removes it. The answer: stored.
    virtual void storePassword (const juce::String& account, const juce::String& password,
                                std::function<void (bool stored)> done) = 0;
    // The account's password; nothing when the store has none or cannot be reached.
    virtual void lookUpPassword (const juce::String& account,
                                 std::function<void (std::optional<juce::String>)> done) = 0;
};

// The desktop's secret service (through libsecret), one request at a time on a thread of its
// own. Without a reachable service every request fails and the password stays in memory.
std::unique_ptr<PasswordStore> createDesktopPasswordStore();

// The attribute values under which the password is kept: application "Veltrana3" and the
// account's e-mail address.
inline constexpr const char* passwordStoreApplication = "Veltrana3";
