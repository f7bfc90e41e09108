#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// The application's top-level window.
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    // Closing the main window asks the application to quit.
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
