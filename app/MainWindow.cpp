#include "app/MainWindow.h"

#include "app/MainComponent.h"
#include "app/Veltrana3.h"


MainWindow::MainWindow()
    : juce::DocumentWindow ("Veltrana",
                            juce::Desktop::getInstance().getDefaultLookAndFeel()
                                .findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    auto content = std::make_unique<MainComponent> (getDocumentManager(), &getIconCache());
    mainComponent = content.get();
    content->setSize (1200, 800);
    setContentOwned (content.release(), true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

MainWindow::~MainWindow() = default;

std::pair<int, int> MainWindow::getViewportSize()
{
    if (mainComponent == nullptr)
        return { 0, 0 };
    auto& viewport = mainComponent->getViewport();
    return { viewport.getWidth(), viewport.getHeight() };
}

void MainWindow::closeButtonPressed()
{
    auto* app = getApp();
    if (app == nullptr)
        return;
    if (! getDocumentManager().allViewsAllowQuit())
    {
        AlertDialogRecord record ("Quit Application", "Sorry, you cannot quit the app while an assignment timer is running.", "Ok");
        record.width = 500;
        app->showAlert (std::move (record), nullptr);
        return;
    }
    app->closeMainWindow();
}
