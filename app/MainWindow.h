#pragma once

#include "document/DocumentShell.h"

#include <juce_gui_extra/juce_gui_extra.h>

class MainComponent;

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

    // The content: viewport, panels and in-window dialogs.
    MainComponent& getMainComponent() noexcept { return *mainComponent; }

private:
    MainComponent* mainComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
