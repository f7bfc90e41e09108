#pragma once

#include "app/TopBar.h"

class DocumentManager;
class MainComponent;

// The top bar's view of the running application: the document manager's views, the
// settings, the signed-in user, the command manager and the icon cache. Outside a running
// application (no application object) the user reads as nobody and commands do nothing.
class ShellTopBarHost : public TopBarHost
{
public:
    ShellTopBarHost (DocumentManager& manager, MainComponent& owner) : documents (manager), mainComponent (owner) {}

    ViewBase* getActiveView() override;
    DocumentFacts getDocumentFacts (ViewBase& view) override;
    std::vector<ViewBase*> getViews() override;
    void bringToFront (ViewBase& view) override;
    bool hasQueuedUploads() override;
    bool allViewsAllowQuit() override;
    juce::ValueTree getUserData() override;
    bool isSignedIn() override;
    void setUserRole (int role) override;
    int getIconButtonStyle() override;
    bool isAssignmentPanelVisible() override;
    bool isEditPanelVisible() override;
    void invokeCommand (CommandId command) override;
    void commandStatesChanged() override;
    juce::Component* getCoverSheet() override;
    void showDialog (std::unique_ptr<Dialog> dialog) override;
    const juce::Drawable* getIcon (int id) override;
    MidiManagerBase* getMidiManager() override;
    void openUrl (const juce::URL& url) override;
    // The course the assignment browser shows, while somebody is signed in.
    int getSelectedCourseIndex() override;
    juce::ValueTree getCourse (int index) override;

private:
    DocumentManager& documents;
    MainComponent& mainComponent;
};
