#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class MainWindow;

// The application object: owns the process-wide objects for the whole run and opens the
// main window at start-up.
class Veltrana3 : public juce::JUCEApplication
{
public:
    Veltrana3();
    ~Veltrana3() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Veltrana3)
};
