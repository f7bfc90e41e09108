#pragma once

#include "WindowEvents.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "document/DocumentManager.h"
#include "document/DocumentShell.h"
#include "document/NullDocumentShell.h"
#include "generators/GeneratorPanels.h"
#include "music/Music.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace generatortest
{
// The main window as the generator panels see it: it records the scores it is given and
// allows insertions while the flag is set.
struct PanelTestWindow : MainWindowBase
{
    std::pair<int, int> getViewportSize() override { return { 800, 600 }; }
    juce::ValueTree insertScore (std::unique_ptr<menc::Music> music) override
    {
        received.push_back (std::move (music));
        return juce::ValueTree ("element");
    }
    bool allowsInsertion() override { return allows; }

    bool allows = true;
    std::vector<std::unique_ptr<menc::Music>> received;
};

// The shell: records the alerts; makes the window above on request.
struct PanelTestShell : NullDocumentShell
{
    void showAlert (AlertDialogRecord record, std::function<void (int)>) override { alerts.push_back (std::move (record)); }
    std::unique_ptr<MainWindowBase> createMainWindow() override
    {
        auto made = std::make_unique<PanelTestWindow>();
        window = made.get();
        return made;
    }

    std::vector<AlertDialogRecord> alerts;
    PanelTestWindow* window = nullptr;
};

// What every generator panel test starts from: a document manager with its main window,
// over the shell above; the panel factories are cleared afterwards.
struct PanelTestFixture : ::testing::Test
{
    PanelTestFixture() { manager.getOrCreateMainWindow(); }
    ~PanelTestFixture() override { getPanelFactories().clear(); }

    GeneratorHost host() { return { &manager, &shell, nullptr }; }

    // The number of scores the main window has been given.
    size_t received() const { return shell.window != nullptr ? shell.window->received.size() : 0; }

    // Presses the button as a user does and lets the click arrive.
    void press (juce::Button& button)
    {
        EXPECT_TRUE (clickAndWaitForTheClick (button)) << "the click did not arrive";
        alertsBefore = shell.alerts.size();
        insertedBefore = received();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    PanelTestShell shell;
    DocumentManager manager { shell, DocumentServices {} };
    size_t alertsBefore = 0, insertedBefore = 0;
};

// Flips a toggle as a click does, telling its listeners.
inline void clickToggle (juce::ToggleButton& toggle)
{
    toggle.setToggleState (! toggle.getToggleState(), juce::sendNotification);
}
} // namespace generatortest
