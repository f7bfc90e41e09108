// Show Grade Report and Reveal Settings Folder through the real command table and the
// desktop's opener program (a script stands in for it: the desktop is outside the program).

#include "WiredApplication.h"
#include "app/AccountCommands.h"
#include "app/Commands.h"
#include "app/FakeOpener.h"
#include "app/Globals.h"
#include "app/GradingCommands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ui/Panels.h"
#include "document/DocumentManager.h"
#include "layout/LayoutThread.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace desktopopenertest
{
struct DesktopOpener : WiredApplication
{
    MainComponent& content() { return window->getMainComponent(); }
    static bool invoke (Commands::Id id) { return getCommandManager().invokeDirectly (makeCommandId (id, 0), false); }
    AlertDialog* topAlert()
    {
        return content().hasOpenDialog() ? dynamic_cast<AlertDialog*> (content().getDialog (content().getNumDialogs() - 1))
                                         : nullptr;
    }
    // A student's answered assignment in front, graded.
    Document* gradedAssignment()
    {
        app->getUserData().setProperty ("role", 1, nullptr);
        deliverPostedMessages();
        auto* document = openAnsweredAssignment (layoutThread, folder);
        if (document == nullptr)
            return nullptr;
        EXPECT_TRUE (invoke (Commands::gradeDocument));
        EXPECT_TRUE (pumpWindowEventsUntil ([document] { return document->hasGradeReport(); }));
        return document;
    }
    static int pagesIn (const juce::File& cache) { return cache.getNumberOfChildFiles (juce::File::findFiles, "*.html"); }

    LayoutThread layoutThread;
    juce::TemporaryFile folderFile;
    juce::File folder = assignmentFolderIn (folderFile);
};

// The page is written in the program's cache folder; each press removes the page before it,
// and quitting removes the last.
TEST_F (DesktopOpener, TheGradeReportPageLivesInTheCacheFolderOneAtATime)
{
    ASSERT_NE (gradedAssignment(), nullptr);
    const auto cache = Commands::getGradeReportFolder();
    EXPECT_TRUE (cache.isAChildOf (getGlobals()->getSettingsFolder())) << cache.getFullPathName();
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const int temporaryPages = temporary.getNumberOfChildFiles (juce::File::findFiles, "temp_*.html");

    FakeOpener browser (0);
    for (int press = 1; press <= 3; ++press)
    {
        SCOPED_TRACE (press);
        ASSERT_TRUE (invoke (Commands::showGradeReport));
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return browser.targets().size() == press; }));
        const juce::File page (juce::URL (browser.targets()[press - 1]).getLocalFile());
        EXPECT_TRUE (page.existsAsFile());
        EXPECT_EQ (page.getParentDirectory(), cache);
        EXPECT_EQ (pagesIn (cache), 1);
    }
    pumpWindowEventsFor (300);
    EXPECT_FALSE (content().hasOpenDialog());
    EXPECT_EQ (temporary.getNumberOfChildFiles (juce::File::findFiles, "temp_*.html"), temporaryPages);

    shutDownWindowApp (app);
    EXPECT_EQ (pagesIn (cache), 0) << "the page outlives the program";
}

// An opener that is missing or fails gets the command's alert with the address and "Copy
// Address".
TEST_F (DesktopOpener, AMissingOrFailingOpenerIsAnsweredWithTheAddress)
{
    ASSERT_NE (gradedAssignment(), nullptr);
    const auto settings = getGlobals()->getSettingsFolder();
    const struct
    {
        Commands::Id command;
        const char* title;
        const char* ok;
    } commands[] = {
        { Commands::showGradeReport, Commands::gradeReportFailureTitle, "Ok" },
        { Commands::revealSettingsFolder, "Reveal Settings Folder", "OK" },
    };
    for (const auto& command : commands)
        for (const bool missing : { true, false })
        {
            SCOPED_TRACE (juce::String (command.title) + (missing ? ", missing opener" : ", failing opener"));
            closeOpenDialogs (window);
            pumpWindowEventsUntilSlidesEnd();
            std::unique_ptr<FakeOpener> opener;
            if (missing)
                DesktopServices::setOpenerProgram ("/nonexistent/xdg-open");
            else
                opener = std::make_unique<FakeOpener> (4);

            ASSERT_TRUE (invoke (command.command));
            ASSERT_TRUE (pumpWindowEventsUntil ([&] { return topAlert() != nullptr; }, 5000)) << "the failure says nothing";
            auto* alert = topAlert();
            EXPECT_EQ (alert->getTitleLabel().getText(), command.title);
            // The message names the folder or the page's path; "Copy Address" copies what the
            // opener was given (the page's address).
            const bool report = command.command != Commands::revealSettingsFolder;
            const juce::String shown = report ? Commands::getGradeReportFolder().getFullPathName() : settings.getFullPathName();
            const juce::String expected = report ? "file://" + shown : shown;
            EXPECT_TRUE (alert->getMessageLabel().getText().contains (shown)) << alert->getMessageLabel().getText();
            ASSERT_EQ (alert->getNumButtons(), 2);
            EXPECT_EQ (alert->getButton (0).getButtonText(), "Copy Address");
            EXPECT_EQ (alert->getButton (1).getButtonText(), command.ok);
            juce::SystemClipboard::copyTextToClipboard ("before");
            pumpWindowEventsUntilSlidesEnd();
            ASSERT_TRUE (clickAndWaitForTheClick (alert->getButton (0)));
            ASSERT_TRUE (pumpWindowEventsUntil ([&] { return ! content().hasOpenDialog(); }));
            EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().startsWith (expected))
                << juce::SystemClipboard::getTextFromClipboard();
        }
    DesktopServices::setOpenerProgram ({});
}

// Show Grade Report pressed again before the opener of the press before has failed: the
// second press removed the first page, so only one alert comes, naming the page that
// remains, and its "Copy Address" copies that page's address.
TEST_F (DesktopOpener, TwoQuickPressesLeaveOnlyAnAlertThatNamesTheRemainingPage)
{
    ASSERT_NE (gradedAssignment(), nullptr);
    FakeOpener failing (4, 1);
    ASSERT_TRUE (invoke (Commands::showGradeReport));
    ASSERT_TRUE (invoke (Commands::showGradeReport));
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return failing.targets().size() == 2; }));
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return topAlert() != nullptr; }, 5000)) << "the failure says nothing";
    pumpWindowEventsFor (1500);
    EXPECT_EQ (content().getNumDialogs(), 1) << "the alerts stack";

    const auto cache = Commands::getGradeReportFolder();
    const auto pages = cache.findChildFiles (juce::File::findFiles, false, "*.html");
    ASSERT_EQ (pages.size(), 1);
    const juce::File named (topAlert()->getMessageLabel().getText().fromLastOccurrenceOf ("\n", false, false));
    EXPECT_EQ (named, pages[0]) << topAlert()->getMessageLabel().getText();
    juce::SystemClipboard::copyTextToClipboard ("before");
    pumpWindowEventsUntilSlidesEnd();
    ASSERT_TRUE (clickAndWaitForTheClick (topAlert()->getButton (0)));
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return ! content().hasOpenDialog(); }));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "file://" + pages[0].getFullPathName());
}

// The child processes of this process that have ended and were not reaped (zombies).
int zombieChildren()
{
    int zombies = 0;
    const auto self = juce::String (getpid());
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() >= 2 && fields[1] == self && fields[0] == "Z")
            ++zombies;
    }
    return zombies;
}

// xdg-open without a usable browser fails only after seconds (4 to 7). The failure of an
// opener that fails after 6 seconds is answered when it comes, one that succeeds after as
// long says nothing, the window goes on meanwhile, and neither is left as a zombie.
TEST_F (DesktopOpener, ASlowOpenerIsWaitedForAnsweredAndReaped)
{
    ASSERT_NE (gradedAssignment(), nullptr);
    ASSERT_TRUE (pumpWindowEventsUntil ([] { return zombieChildren() == 0; }, 2000));

    // Both at once (each press hands its target to the opener of the moment): the grade
    // report's page to one that fails, the settings folder to one that succeeds.
    auto failing = std::make_unique<FakeOpener> (4, 6);
    ASSERT_TRUE (invoke (Commands::showGradeReport));
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return failing->targets().size() == 1; }));
    const auto pressed = juce::Time::getMillisecondCounter();
    FakeOpener succeeding (0, 6);
    ASSERT_TRUE (invoke (Commands::revealSettingsFolder));
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return succeeding.targets().size() == 1; }));

    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return topAlert() != nullptr; }, 15000)) << "the late failure says nothing";
    EXPECT_GE (juce::Time::getMillisecondCounter() - pressed, 4000u) << "answered before the opener ended";
    EXPECT_EQ (topAlert()->getTitleLabel().getText(), Commands::gradeReportFailureTitle);
    EXPECT_TRUE (topAlert()->getMessageLabel().getText().contains (Commands::getGradeReportFolder().getFullPathName()));
    EXPECT_TRUE (topAlert()->getMessageLabel().getText().contains (Commands::gradeReportNoBrowserMessage));

    // The successful one has ended by now too; it adds nothing, and both are reaped.
    pumpWindowEventsFor (1500);
    EXPECT_EQ (content().getNumDialogs(), 1);
    EXPECT_TRUE (pumpWindowEventsUntil ([] { return zombieChildren() == 0; }, 2000)) << zombieChildren() << " zombies";
    failing.reset();
}
} // namespace desktopopenertest
