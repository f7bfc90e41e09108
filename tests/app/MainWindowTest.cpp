#include "AppTestSupport.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Pages.h"
#include "app/Veltrana3.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The application's own steps, without the desktop's secret store.
struct NoSecretStoreSteps : StartupSteps
{
    std::unique_ptr<PasswordStore> createPasswordStore() override { return nullptr; }
};

// The welcome page, counting how often it is painted.
struct CountedWelcome : WelcomeComponent
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        WelcomeComponent::paint (g);
    }
    static inline int paints = 0;
};

// The application's welcome page factory for the scope.
struct ScopedWelcomeView
{
    explicit ScopedWelcomeView (std::function<std::unique_ptr<ViewBase>()> make)
        : previous (std::exchange (getApplicationFactories().makeWelcomeView, std::move (make)))
    {
    }
    ~ScopedWelcomeView() { getApplicationFactories().makeWelcomeView = std::move (previous); }
    std::function<std::unique_ptr<ViewBase>()> previous;
};
} // namespace

// Starts the application object as the runtime would, closes its window and checks that
// the quit request ends the message loop and shutdown leaves no window behind.
TEST (Veltrana3, OpensTheMainWindowAndQuitsWhenItCloses)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";

    ScopedConfigHome config;
    // As the runtime's entry point does: marks the process as a standalone application, so
    // that the framework installs its X error handlers (a bare Xvfb has no window manager).
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Veltrana3(); };
    juce::ScopedJuceInitialiser_GUI gui;
    // The framework numbers its desktop windows in steps of two as it makes them.
    const auto lastWindowNumber = []
    {
        juce::Component probe;
        probe.addToDesktop (0);
        return probe.getPeer()->getUniqueID();
    }();
    Veltrana3 app (std::make_unique<NoSecretStoreSteps>());
    CountedWelcome::paints = 0;
    ScopedWelcomeView welcomeView ([] { return std::make_unique<CountedWelcome>(); });
    app.initialise ({});
    ASSERT_TRUE (app.isInitialised());
    // The first picture, with the start-up page in it, was painted as the start-up opened the
    // window, before the message loop ran.
    EXPECT_EQ (CountedWelcome::paints, 1);

    // No settings file: the welcome page in front, in the viewport under the top bar's strip
    // (the edit panel is parked off the right edge).
    auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Veltrana 3");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    // One desktop window made for the complete frame: native title bar, resizable, no corner.
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_EQ (window->getPeer()->getUniqueID(), lastWindowNumber + 2);
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isResizable());
    EXPECT_NE (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
    EXPECT_NE (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsResizable, 0);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window->getPosition(), juce::Point<int> (screen.getCentreX() - window->getWidth() / 2,
                                                         screen.getCentreY() - window->getHeight() / 2));
    EXPECT_EQ (window->getViewportSize(), std::make_pair (1024, 702 - MainComponent::topBarHeight));
    auto* front = getDocumentManager().getActiveView();
    ASSERT_NE (front, nullptr);
    EXPECT_EQ (front->getViewName(), welcomeViewName);
    EXPECT_EQ (window->getMainComponent().getViewport().getViewedComponent(), front->getComponent());
    EXPECT_EQ (front->getComponent()->getBounds(), juce::Rectangle<int> (0, 0, 1024, 702 - MainComponent::topBarHeight));

    // Alerts slide down inside the main window and answer through the callback.
    int answer = -1;
    app.showAlert (AlertDialogRecord ("Quit Veltrana", "Save changes?", "Save", "Don't Save", "Cancel"),
                   [&answer] (int value) { answer = value; });
    auto& content = window->getMainComponent();
    ASSERT_EQ (content.getNumDialogs(), 1);
    auto* alert = dynamic_cast<AlertDialog*> (content.getDialog (0));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "Quit Veltrana");
    EXPECT_EQ (alert->getX(), (1024 - 400) / 2);
    EXPECT_TRUE (alert->isCurrentlyModal());
    EXPECT_TRUE (alert->hasKeyboardFocus (true));
    alert->getButton (1).triggerClick();
    pumpWindowEventsUntil ([&] { return answer != -1 && ! content.hasOpenDialog(); });
    EXPECT_EQ (answer, 1);
    EXPECT_FALSE (content.hasOpenDialog());

    window->closeButtonPressed();
    juce::MessageManager::getInstance()->runDispatchLoop(); // returns once quit is processed

    app.shutdown();
    EXPECT_EQ (getDocumentManager().getMainWindow(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    EXPECT_EQ (getGlobals(), nullptr);
    // The settings file was written at shut-down with the defaults.
    const auto xml = juce::parseXML (config.settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->toString().indexOf ("name=\"startupPage\" val=\"2\""), -1);
}
