#include "app/AppTestSupport.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "cloud/CloudPanels.h"
#include "cloud/AssignmentPanel.h"
#include "cloud/ClassroomService.h"
#include "cloud/SignInDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace classroomapp
{
// The application's own steps, without the desktop's secret store.
struct StepsWithoutSecretStore : StartupSteps
{
    std::unique_ptr<PasswordStore> createPasswordStore() override { return nullptr; }
};
} // namespace classroomapp

// The application as registered by its entry point: the sign-in dialog made by its factory
// signs in at the local service, the completion reaches it through the main component's
// browser, and the main window's refresh lists the course.
TEST (ClassroomApp, TheRegisteredPanelsSignInAndListTheCourse)
{
    using namespace classroomapp;
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
    LocalClassroomService service;
    if (! service.isRunning())
        GTEST_SKIP() << "the local classroom service cannot start here (python3)";

    ScopedConfigHome config;
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Veltrana3(); };
    juce::ScopedJuceInitialiser_GUI gui;
    getApplicationFactories().makeNetworkManager = [&service]
    {
        auto services = NetworkManager::makeApplicationServices();
        services.transport = &service.getTransport();
        services.endpoint = [&service] { return service.getEndpoint(); };
        return std::make_unique<NetworkManager> (services);
    };
    registerCloudPanels (getPanelFactories());
    {
        Veltrana3 app (std::make_unique<StepsWithoutSecretStore>());
        app.initialise ({});
        ASSERT_TRUE (app.isInitialised());
        auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
        ASSERT_NE (window, nullptr);
        auto& content = window->getMainComponent();
        auto* browser = dynamic_cast<AssignmentPanel*> (content.getAssignmentPanel());
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getTitleLabel().getText(), "Assignment Browser");
        EXPECT_FALSE (browser->getCloseButton().isVisible());

        auto panel = getPanelFactories().makePanel (panelIds::signInDialog);
        auto* dialog = dynamic_cast<SignInDialog*> (panel.get());
        ASSERT_NE (dialog, nullptr);
        panel.release();
        content.showDialog (std::unique_ptr<Dialog> (dialog));
        dialog->getEmailEditor().setText ("teacher@classroom.test", false);
        dialog->getPasswordEditor().setText ("teacher-pass", false);
        dialog->clickSignIn();
        ASSERT_TRUE (runMessagesUntil ([&] { return content.findDialog (panelIds::signInDialog) == nullptr; }));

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
        app.shutdown();
    }
    getPanelFactories().clear();
    getApplicationFactories().makeNetworkManager = nullptr;
}
