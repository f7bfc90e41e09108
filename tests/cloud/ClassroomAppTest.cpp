#include "app/AppTestSupport.h"
#include "app/Commands.h"
#include "app/FileCommands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ui/Panels.h"
#include "cloud/CloudPanels.h"
#include "cloud/AssignmentPanel.h"
#include "cloud/BrowserTestSupport.h"
#include "cloud/ClassroomService.h"
#include "cloud/SignInDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace classroomapp
{
// The application's own steps, without the desktop's secret store.
struct StepsWithoutSecretStore : StartupSteps
{
    std::unique_ptr<PasswordStore> createPasswordStore() override { return nullptr; }
};

// The application as registered by its entry point, its cloud client on the local service:
// the sign-in dialog made by its factory signs in, the completion reaches the main
// component's browser, and the main window's refresh lists the course.
struct ClassroomAppRun
{
    explicit ClassroomAppRun (const juce::StringArray& serviceArguments = {}) : service (serviceArguments) {}

    ~ClassroomAppRun()
    {
        if (app != nullptr)
            app->shutdown();
        app.reset();
        getPanelFactories().clear();
        getApplicationFactories().makeNetworkManager = nullptr;
    }

    // Starts the application; false (with the test's failure) when it does not come up.
    bool start()
    {
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Veltrana3(); };
        getApplicationFactories().makeNetworkManager = [this]
        {
            auto services = NetworkManager::makeApplicationServices();
            services.transport = &service.getTransport();
            services.endpoint = [this] { return service.getEndpoint(); };
            return std::make_unique<NetworkManager> (services);
        };
        registerCloudPanels (getPanelFactories());
        app = std::make_unique<Veltrana3> (std::make_unique<StepsWithoutSecretStore>());
        app->initialise ({});
        EXPECT_TRUE (app->isInitialised());
        window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
        EXPECT_NE (window, nullptr);
        if (window == nullptr)
            return false;
        browser = dynamic_cast<AssignmentPanel*> (window->getMainComponent().getAssignmentPanel());
        EXPECT_NE (browser, nullptr);
        return browser != nullptr;
    }

    // Signs in through the factory's dialog; false when the dialog does not close.
    bool signIn (const juce::String& email, const juce::String& password)
    {
        auto& content = window->getMainComponent();
        auto panel = getPanelFactories().makePanel (panelIds::signInDialog);
        auto* dialog = dynamic_cast<SignInDialog*> (panel.get());
        EXPECT_NE (dialog, nullptr);
        if (dialog == nullptr)
            return false;
        panel.release();
        content.showDialog (std::unique_ptr<Dialog> (dialog));
        dialog->getEmailEditor().setText (email, false);
        dialog->getPasswordEditor().setText (password, false);
        dialog->clickSignIn();
        return runMessagesUntil ([&] { return content.findDialog (panelIds::signInDialog) == nullptr; });
    }

    LocalClassroomService service;
    ScopedConfigHome config;
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<Veltrana3> app;
    MainWindow* window = nullptr;
    AssignmentPanel* browser = nullptr;
};

// Starts the application on the local service with the sample course made at build time and
// signs the printed student in. The reason when that cannot be tried here (no display, no
// service), else empty; run stays null when the application did not come up or the sign-in
// failed (with the test's failure).
juce::String startStudentOnSampleCourse (std::unique_ptr<ClassroomAppRun>& run)
{
    if (std::getenv ("DISPLAY") == nullptr)
        return "needs a display (the test scripts start Xvfb)";
    auto started = std::make_unique<ClassroomAppRun> (juce::StringArray { "--course", VELTRANA_SAMPLE_COURSE });
    if (! started->service.isRunning())
        return "the local classroom service cannot start here (python3)";
    if (started->start() && started->signIn ("student@classroom.test", "student-pass"))
        run = std::move (started);
    return {};
}
} // namespace classroomapp

// The printed student signed in on the sample course (skipped where that cannot be tried).
struct ClassroomAppStudent : ::testing::Test
{
    void SetUp() override
    {
        if (const auto why = classroomapp::startStudentOnSampleCourse (started); why.isNotEmpty())
            GTEST_SKIP() << why;
        ASSERT_NE (started, nullptr);
    }

    std::unique_ptr<classroomapp::ClassroomAppRun> started;
};

TEST (ClassroomApp, TheRegisteredPanelsSignInAndListTheCourse)
{
    using namespace classroomapp;
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
    ClassroomAppRun run;
    if (! run.service.isRunning())
        GTEST_SKIP() << "the local classroom service cannot start here (python3)";
    ASSERT_TRUE (run.start());
    auto& content = run.window->getMainComponent();
    auto* browser = run.browser;
    EXPECT_EQ (browser->getTitleLabel().getText(), "Assignment Browser");
    EXPECT_FALSE (browser->getCloseButton().isVisible());

    ASSERT_TRUE (run.signIn ("teacher@classroom.test", "teacher-pass"));
    EXPECT_EQ (getGlobals()->getSignInEmail(), "teacher@classroom.test");
    auto* notes = content.findFloatingPanel (panelIds::serverNotifications);
    ASSERT_NE (notes, nullptr);
    auto* text = dynamic_cast<ServerNotifications*> (notes->getContentComponent());
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getEditor().getText(), "Welcome to the classroom service.");
    // The factory's notifications panel holds the same text.
    auto made = getPanelFactories().makePanel (panelIds::serverNotifications);
    ASSERT_NE (dynamic_cast<ServerNotifications*> (made.get()), nullptr);
    EXPECT_EQ (static_cast<ServerNotifications&> (*made).getEditor().getText(), "Welcome to the classroom service.");

    // One course: its title, its sets fetched at once; "Close" in the drop-down.
    EXPECT_EQ (browser->getTitleLabel().getText(), "Harmony I");
    EXPECT_TRUE (browser->getCloseButton().isVisible());
    ASSERT_TRUE (runMessagesUntil ([&] { return browser->getRootItem() != nullptr && browser->getRootItem()->getNumSubItems() == 2; }));
    getGlobals()->setAssignmentPanelVisible (true);
    EXPECT_TRUE (runMessagesUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    EXPECT_EQ (browser->getY(), 0);
    EXPECT_TRUE (browser->isShown());

    // Signing out empties the browser through the main window's refresh.
    getCloudClient()->signOut();
    EXPECT_EQ (browser->getTitleLabel().getText(), "Assignment Browser");
    EXPECT_EQ (browser->getRootItem(), nullptr);
}

// The service as scripts/run.sh starts it, with the sample course made at build time: the
// printed student account signs in and the browser lists the course's three assignments;
// each of them downloads whole through the application's client and opens as a document.
TEST_F (ClassroomAppStudent, TheStudentSeesTheSampleCourseAndOpensItsAssignments)
{
    auto& run = *started;
    auto* browser = run.browser;
    EXPECT_EQ (browser->getTitleLabel().getText(), "Sample course");
    ASSERT_TRUE (runMessagesUntil ([&] { return rowTexts (*browser).size() == 1; }));
    auto* set = dynamic_cast<AssignmentSetItem*> (browser->getRootItem()->getSubItem (0));
    ASSERT_NE (set, nullptr);
    set->setOpen (true);
    ASSERT_TRUE (runMessagesUntil ([&] { return rowTexts (*browser).size() == 4; }));
    EXPECT_EQ (rowTexts (*browser), juce::StringArray ({ "1. Getting started", "1. Roman numeral analysis (timed)",
                                                          "2. Four-part writing practice", "3. Theory quiz" }));

    const char* documents[] = { "doc-roman-analysis", "doc-four-part-practice", "doc-quiz" };
    auto& manager = getDocumentManager();
    for (const auto* doc : documents)
    {
        SCOPED_TRACE (doc);
        const int before = manager.getNumDocuments();
        getCloudClient()->fetchNewDocument ("course-sample", "set-sample", doc);
        ASSERT_TRUE (runMessagesUntil ([&] { return manager.getNumDocuments() == before + 1; }));
    }

    // The service dies while the program runs: the next fetch answers with a clear message
    // at once, and the documents stay open.
    ASSERT_TRUE (run.service.stopNow());
    auto& content = run.window->getMainComponent();
    const int open = manager.getNumDocuments();
    getCloudClient()->fetchNewDocument ("course-sample", "set-sample", "doc-quiz");
    ASSERT_EQ (content.getNumDialogs(), 0);
    ASSERT_TRUE (runMessagesUntil ([&] { return content.getNumDialogs() == 1; }));
    auto* alert = dynamic_cast<AlertDialog*> (content.getDialog (0));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "Networking Error");
    EXPECT_EQ (alert->getMessageLabel().getText(), "Unable to create a network stream.");
    EXPECT_EQ (manager.getNumDocuments(), open);
}

// The student's File > Upload... while the service is down: each press of "Upload" tells the
// student in words why nothing went and that the work is kept and not yet sent; the work stays
// in the queue, counted.
TEST_F (ClassroomAppStudent, UploadWhileTheServiceIsDownSaysTheWorkIsKeptAtEachPress)
{
    auto& run = *started;

    // A graded attempt waits in the student's upload queue, as a Grade leaves it when the
    // upload does not go.
    auto& manager = getDocumentManager();
    const auto queued = getCloudClient()->getUploadQueueFolder().getChildFile ("course-sample_set-sample_doc-quiz_u7.vlt");
    ASSERT_TRUE (queued.getParentDirectory().createDirectory());
    ASSERT_TRUE (queued.replaceWithText ("Q3S1 the student's graded work"));
    manager.scanCache();
    ASSERT_EQ (manager.getQueuedUploadCount(), 1);

    ASSERT_TRUE (run.service.stopNow());
    auto& content = run.window->getMainComponent();
    auto* upload = Commands::getCommand (Commands::uploadDocuments);
    ASSERT_NE (upload, nullptr);
    const juce::String told ("Unable to create a network stream. Your work is not sent yet. It is kept on this computer "
                             "and is sent again with your next upload (File > Upload...).");
    for (int press = 1; press <= 2; ++press)
    {
        SCOPED_TRACE (press);
        ASSERT_TRUE (upload->isEnabled (*run.app, run.window, nullptr, getUserRole (getCloudClient()->getUserData()), 0));
        upload->perform (*run.app, run.window, nullptr, 0);
        ASSERT_EQ (content.getNumDialogs(), 1);
        auto* dialog = dynamic_cast<UploadFilesDialog*> (content.getDialog (0));
        ASSERT_NE (dialog, nullptr);
        dialog->getUploadButton().triggerClick();
        ASSERT_TRUE (runMessagesUntil ([&]
        {
            auto* alert = content.getNumDialogs() == 1 ? dynamic_cast<AlertDialog*> (content.getDialog (0)) : nullptr;
            return alert != nullptr && alert->getTitleLabel().getText() == "Networking Error";
        }));
        auto* alert = dynamic_cast<AlertDialog*> (content.getDialog (0));
        EXPECT_EQ (alert->getMessageLabel().getText(), told);
        EXPECT_TRUE (queued.existsAsFile());
        EXPECT_EQ (manager.getQueuedUploadCount(), 1);
        alert->getButton (0).triggerClick();
        ASSERT_TRUE (runMessagesUntil ([&] { return content.getNumDialogs() == 0; }));
    }
}
