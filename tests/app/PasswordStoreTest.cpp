/*
 * Runs the desktop's password store against a real secret service and compares what it reports
 * with a fixed transcript. The parent test builds a shell script that starts a keyring on a
 * private bus and then replaces itself with this binary, filtered to the child test. The child
 * stores, looks up, replaces and clears passwords, and appends one line per step to a file named
 * by an environment variable. The parent waits for the child to end, then judges its exit code and
 * that file.
 */
#include "app/PasswordStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace app_password_store_test
{

// The desktop's secret store, tested in a child process (this binary, running only the child
// test) on a private D-Bus session bus with its own unlocked keyring, so that nothing of the
// user's own keyring is touched.

namespace
{
// Both the switch and the address: its presence tells the child test to run, and its value is the
// path of the report file.
const char* const childVariable = "VELTRANA_SECRET_CHILD_REPORT";
// The script exits with this code when the keyring daemon fails, which lets the parent skip
// instead of fail.
constexpr int keyringDidNotStart = 77;

// Appends line by line instead of collecting the text, so that the parent can still show how far a
// hanging child came.
void report (const juce::String& line)
{
    juce::File (std::getenv (childVariable)).appendText (line + "\n", false, false, nullptr);
}

// Runs the message loop until the store's answer arrived (it comes as a message).
template <typename Answer>
Answer waitFor (std::optional<Answer>& answer)
{
    // At most 500 turns of 20 ms, about 10 s. Without an answer by then the caller gets a default
    // value: false for a store request, no password for a look-up.
    for (int i = 0; i < 500 && ! answer.has_value(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return answer.value_or (Answer {});
}

juce::String lookUp (PasswordStore& store, const juce::String& account)
{
    // The outer optional says that the answer came, the inner one that a password was found. An
    // answer of "nothing found" still fills the outer one and so ends the wait.
    std::optional<std::optional<juce::String>> answer;
    store.lookUpPassword (account, [&answer] (std::optional<juce::String> found) { answer = found; });
    auto found = waitFor (answer);
    // The quotes keep an empty password apart from a missing one, which reads as none.
    return found.has_value() ? "\"" + *found + "\"" : juce::String ("none");
}

bool store (PasswordStore& passwords, const juce::String& account, const juce::String& password)
{
    std::optional<bool> answer;
    passwords.storePassword (account, password, [&answer] (bool stored) { answer = stored; });
    return waitFor (answer);
}
} // namespace

TEST (SecretStoreChild, Run)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child process of DesktopPasswordStore";

    juce::ScopedJuceInitialiser_GUI gui;
    auto passwords = createDesktopPasswordStore();
    const auto text = juce::String::fromUTF8 ("p\xc3\xa4ss w\xc3\xb6rd");
    report ("store=" + juce::String (store (*passwords, "ann@example.org", text) ? "ok" : "failed"));
    report ("ann=" + lookUp (*passwords, "ann@example.org"));
    report ("bob=" + lookUp (*passwords, "bob@example.org"));
    report ("replace=" + juce::String (store (*passwords, "ann@example.org", "second") ? "ok" : "failed"));
    report ("ann=" + lookUp (*passwords, "ann@example.org"));
    // Storing an empty password removes the entry; the look-up that follows must report none.
    report ("clear=" + juce::String (store (*passwords, "ann@example.org", "") ? "ok" : "failed"));
    report ("ann=" + lookUp (*passwords, "ann@example.org"));

    // A store destroyed with a request under way answers nothing afterwards.
    bool answered = false;
    // The store is destroyed before the message loop runs again, so an answer already on its way
    // would have to arrive in the 100 ms of dispatching below.
    passwords->lookUpPassword ("ann@example.org", [&answered] (std::optional<juce::String>) { answered = true; });
    passwords = nullptr;
    for (int i = 0; i < 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    report ("after destruction=" + juce::String (answered ? "answered" : "silent"));
}

TEST (DesktopPasswordStore, KeepsPasswordsInTheSecretService)
{
    const auto dbus = juce::File ("/usr/bin/dbus-run-session");
    const auto keyring = juce::File ("/usr/bin/gnome-keyring-daemon");
    if (! dbus.existsAsFile() || ! keyring.existsAsFile())
        GTEST_SKIP() << "the secret service cannot start here: dbus-run-session or gnome-keyring-daemon is missing "
                        "(scripts/setup.sh installs dbus and gnome-keyring)";

    // The first name is used for a folder. It has to be deleted recursively on each way out, since
    // a TemporaryFile does not remove a folder with contents.
    juce::TemporaryFile homeFile, reportFile;
    const auto home = homeFile.getFile();
    home.getChildFile ("run").createDirectory();
    home.getChildFile ("run").setExecutePermission (true);
    home.getChildFile ("data").createDirectory();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    // A private bus and a fresh keyring, unlocked with a password of its own.
    const juce::String script =
        "export HOME='" + home.getFullPathName() + "' XDG_DATA_HOME='" + home.getFullPathName() + "/data' "
        "XDG_RUNTIME_DIR='" + home.getFullPathName() + "/run' " + childVariable + "='" + reportFile.getFile().getFullPathName() + "'; "
        "chmod 700 \"$XDG_RUNTIME_DIR\"; "
        "printf test | " + keyring.getFullPathName() + " --unlock --components=secrets >/dev/null 2>&1 || exit "
        + juce::String (keyringDidNotStart) + "; "
        "exec '" + self + "' --gtest_filter=SecretStoreChild.Run >/dev/null 2>&1";
    juce::ChildProcess child;
    // With no stream flags the child's output is not captured, so the report file is the only
    // source of results. Because the script ends in exec, the exit code is the test binary's own.
    ASSERT_TRUE (child.start (juce::StringArray { dbus.getFullPathName(), "--", "/bin/sh", "-c", script }, 0));
    if (! child.waitForProcessToFinish (120000))
    {
        child.kill();
        home.deleteRecursively();
        FAIL() << "the child did not end within 120 s; it had reported:\n" << reportFile.getFile().loadFileAsString();
    }
    const auto exitCode = child.getExitCode();
    home.deleteRecursively();
    // Looked at before the expectations, so that a machine without a working keyring skips the
    // test.
    if (exitCode == keyringDidNotStart)
        GTEST_SKIP() << "gnome-keyring-daemon could not start a keyring on the private session bus";

    EXPECT_EQ (exitCode, 0u);
    // The exit code alone is not enough: a child that skipped its test would also end with 0, but
    // would leave this file empty.
    EXPECT_EQ (reportFile.getFile().loadFileAsString(),
               juce::String::fromUTF8 ("store=ok\nann=\"p\xc3\xa4ss w\xc3\xb6rd\"\nbob=none\nreplace=ok\nann=\"second\"\n"
                                       "clear=ok\nann=none\nafter destruction=silent\n"));
}

} // namespace app_password_store_test
