#pragma once

#include "document/DocumentShell.h"

#include <juce_gui_extra/juce_gui_extra.h>

// The application's top-level window, owned by the document manager.
class MainWindow : public juce::DocumentWindow, public MainWindowBase
{
public:
    MainWindow();
    ~MainWindow() override;

    std::pair<int, int> getViewportSize() override;

    // Closing the main window saves or drops the modified documents and quits, unless an
    // assignment timer runs.
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
