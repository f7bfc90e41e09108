#include "app/MainWindow.h"

#include "app/Veltrana3.h"

namespace
{
// The main window's content until the document views and panels arrive.
class MainComponent : public juce::Component
{
public:
    MainComponent() { setSize (1200, 800); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }
};
} // namespace

MainWindow::MainWindow()
    : juce::DocumentWindow ("Veltrana",
                            juce::Desktop::getInstance().getDefaultLookAndFeel()
                                .findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

MainWindow::~MainWindow() = default;

std::pair<int, int> MainWindow::getViewportSize()
{
    if (auto* content = getContentComponent())
        return { content->getWidth(), content->getHeight() };
    return { 0, 0 };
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
