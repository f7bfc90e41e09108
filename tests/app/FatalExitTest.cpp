/*
 * Re-runs the test binary once per damaged resource file and judges the child process by its exit
 * code and by a small report file. The parent test hands over the resource folder and the report
 * path in environment variables. The child test starts the application on that folder, counts what
 * is on the desktop and dismisses the alert. It writes down each observation as soon as it is
 * made, because the process may end before the test body does.
 */
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace app_fatal_exit_test
{

// A fatal start-up error is seen in a child process (the test binary itself, running only the
// child test below): it shows one "Error" alert, opens no window, and ends the process with
// exit code 1 once the alert is dismissed, without shutting down.

namespace
{
// Doubles as the switch for the child test: an ordinary run of the whole binary leaves it unset,
// and FatalExitChild skips itself.
const char* const childVariable = "VELTRANA_FATAL_CHILD_RESOURCES";
const char* const reportVariable = "VELTRANA_FATAL_CHILD_REPORT";

// Appends a line to the report file that the parent reads.
void report (const juce::String& line)
{
    // Each line is appended to the file by a call of its own, so lines already reported survive
    // the abrupt end of the process.
    juce::File (std::getenv (reportVariable)).appendText (line + "\n", false, false, nullptr);
}

struct ChildSteps : StartupSteps
{
    std::unique_ptr<PasswordStore> createPasswordStore() override { return nullptr; }
    std::unique_ptr<Globals> createGlobals (PasswordStore*) override
    {
        // The folder prepared by the parent takes the place of the installed resources, so the
        // damaged file is met during the real start-up.
        return std::make_unique<Globals> (juce::File (std::getenv (childVariable)));
    }
    void showFatalAlert (const juce::String& message) override
    {
        // Reported before the base shows the alert. The parent counts these lines to learn how
        // many alerts were asked for.
        report ("message=" + message);
        StartupSteps::showFatalAlert (message);
    }
};
} // namespace

TEST (FatalExitChild, Run)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child process of FatalExit";

    ScopedConfigHome config;
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Veltrana3(); };
    juce::ScopedJuceInitialiser_GUI gui;
    Veltrana3 app (std::make_unique<ChildSteps>());
    app.initialise ({});
    // A second failure while the first alert is still up must not add another one; the parent
    // expects a single "message=" line.
    showFatalErrorAndExit ("a second failure");

    juce::AlertWindow* alert = nullptr;
    int alerts = 0, others = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* found = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
        {
            alert = found;
            ++alerts;
        }
        else
            ++others;
    }
    // The parent compares this line word for word, so its format must change in both tests
    // together. Without an alert the title is left empty.
    report ("alerts=" + juce::String (alerts) + " others=" + juce::String (others) + " title="
            + (alert != nullptr ? alert->getName() : juce::String()) + " window="
            + (getDocumentManager().getMainWindow() != nullptr ? "yes" : "none"));
    ASSERT_NE (alert, nullptr);

    // Dismissing the alert ends the process; the loop below only runs when it does not.
    alert->exitModalState (0);
    // Gives the exit 100 rounds of 20 ms, about two seconds, before the child counts as still
    // running.
    for (int i = 0; i < 100; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    report ("still running");
    app.shutdown();
}

TEST (FatalExit, AMissingOrBrokenResourceEndsTheProcessWithCodeOne)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";

    struct Case
    {
        const char* file;
        const char* content;
        const char* kind;
    };
    for (const auto& c : { Case { "GentiumPlus-R.ttf", "", "font" }, Case { "GentiumPlus-I.ttf", "no font", "font" },
                           Case { "audiolinkicon.png", "no picture", "image" } })
    {
        ResourceFolder resources (std::map<juce::String, juce::String> { { c.file, c.content } });
        juce::TemporaryFile reportFile;
        // A child process inherits the environment as it is when it starts, so both variables are
        // set before the start and removed right after it, which keeps them away from later tests
        // in this process.
        setenv (childVariable, resources.folder.getFullPathName().toRawUTF8(), 1);
        setenv (reportVariable, reportFile.getFile().getFullPathName().toRawUTF8(), 1);
        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(), "--gtest_filter=FatalExitChild.Run" }, 0));
        unsetenv (childVariable);
        unsetenv (reportVariable);
        ASSERT_TRUE (child.waitForProcessToFinish (120000));
        const auto output = reportFile.getFile().loadFileAsString();

        EXPECT_EQ (child.getExitCode(), 1u) << c.file << "\n" << output;
        const auto path = resources.folder.getChildFile (c.file).getFullPathName();
        EXPECT_TRUE (output.contains ("message=Could not load " + juce::String (c.kind) + " file \"" + path
                                      + "\".  Please make sure Veltrana3 is installed correctly and try again.\n"))
            << output;
        // The first and the last occurrence coincide only when there is one; the check above has
        // already ruled out none.
        EXPECT_EQ (output.indexOf ("message="), output.lastIndexOf ("message=")) << "one alert only\n" << output;
        EXPECT_TRUE (output.contains ("alerts=1 others=0 title=Error window=none")) << output;
        EXPECT_FALSE (output.contains ("still running")) << output;
    }
}

} // namespace app_fatal_exit_test
