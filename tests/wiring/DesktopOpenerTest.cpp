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
// Address"; one that hangs never holds the window up, and counts as a started program.
TEST_F (DesktopOpener, AMissingFailingOrHangingOpenerIsAnsweredWithoutWaiting)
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
    enum class Opener { missing, failing, hanging };
    for (const auto& command : commands)
        for (auto kind : { Opener::missing, Opener::failing, Opener::hanging })
        {
            SCOPED_TRACE (juce::String (command.title) + " opener " + juce::String ((int) kind));
            closeOpenDialogs (window);
            pumpWindowEventsUntilSlidesEnd();
            std::unique_ptr<FakeOpener> opener;
            if (kind == Opener::missing)
                DesktopServices::setOpenerProgram ("/nonexistent/xdg-open");
            else
                opener = std::make_unique<FakeOpener> (kind == Opener::failing ? 4 : 0, kind == Opener::hanging ? 8 : 0);

            ASSERT_TRUE (invoke (command.command));
            if (kind == Opener::hanging)
            {
                // The window goes on while the opener runs, and says nothing after it has waited.
                ASSERT_TRUE (pumpWindowEventsUntil ([&] { return opener->targets().size() == 1; }));
                pumpWindowEventsFor (6000);
                EXPECT_FALSE (content().hasOpenDialog());
                continue;
            }
            ASSERT_TRUE (pumpWindowEventsUntil ([&] { return topAlert() != nullptr; }, 5000)) << "the failure says nothing";
            auto* alert = topAlert();
            EXPECT_EQ (alert->getTitleLabel().getText(), command.title);
            const juce::String expected = command.command == Commands::revealSettingsFolder
                                              ? settings.getFullPathName()
                                              : "file://" + Commands::getGradeReportFolder().getFullPathName();
            EXPECT_TRUE (alert->getMessageLabel().getText().contains (expected)) << alert->getMessageLabel().getText();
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
} // namespace desktopopenertest
