#include "app/MainWindow.h"
#include "app/Veltrana3.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Starts the application object as the runtime would, closes its window and checks that
// the quit request ends the message loop and shutdown leaves no window behind.
TEST (Veltrana3, OpensTheMainWindowAndQuitsWhenItCloses)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";

    // As the runtime's entry point does: marks the process as a standalone application, so
    // that the framework installs its X error handlers (a bare Xvfb has no window manager).
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Veltrana3(); };
    juce::ScopedJuceInitialiser_GUI gui;
    Veltrana3 app;
    app.initialise ({});

    MainWindow* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Veltrana");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());

    window->closeButtonPressed();
    juce::MessageManager::getInstance()->runDispatchLoop(); // returns once quit is processed

    app.shutdown();
    EXPECT_EQ (app.getMainWindow(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}
