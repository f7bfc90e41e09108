#pragma once

#include "app/PlayerWindows.h"
#include "app/WindowEventBacklog.h"

#include "document/DocumentManager.h"
#include "document/DocumentShell.h"

#include <juce_gui_extra/juce_gui_extra.h>

class DocumentViewBase;
class MainComponent;

namespace menc
{
class Music;
}

// The application's one document window, owned by the document manager. Besides the frame
// it is the command target of every window command, follows the user's role and the
// interface settings, accepts dropped files and guards its closing while an assignment
// timer runs.
class MainWindow : public juce::DocumentWindow,
                   public MainWindowBase,
                   public juce::ApplicationCommandTarget,
                   public juce::ValueTree::Listener,
                   public juce::FileDragAndDropTarget,
                   public ActiveViewOrDocumentListener,
                   public ActiveDocumentElementListener
{
public:
    static constexpr const char* title = "Veltrana 3";
    static constexpr int defaultWidth = 1024;
    static constexpr int defaultHeight = 702;

    MainWindow();
    ~MainWindow() override;

    std::pair<int, int> getViewportSize() override;

    // Closing the main window saves or drops the modified documents and quits, unless an
    // assignment timer runs.
    void closeButtonPressed() override;
    // Says that the window cannot close while an assignment timer runs. A request repeated
    // while this alert or the application's refusal to quit is on screen adds no second one.
    void refuseWhileTimerRuns();
    // Whether an alert refusing to close the window or to quit while an assignment timer
    // runs is on screen.
    bool isShowingTimerRefusal() const;
    static constexpr const char* closeRefusalTitle = "Close Window";
    static constexpr const char* closeRefusalMessage = "Sorry, you cannot close the window while an assignment timer is running.";
    static constexpr const char* quitRefusalTitle = "Quit Application";
    static constexpr const char* quitRefusalMessage = "Sorry, you cannot quit the app while an assignment timer is running.";
    // Coming back to the front: another program may have changed the system clipboard.
    void activeWindowStatusChanged() override;

    // Commands.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;
    // The recent-files list changed: the window lists its open-recent commands again.
    void recentFilesChanged();

    // Settings and user data.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    // Dropped files.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The document manager's notifications.
    void activeDocumentChanged (Document*) override {}
    void activeViewChanged (ViewBase* view) override;
    bool isInterestedIn (const juce::ValueTree&, const juce::ValueTree&) override { return true; }
    void activeElementChanged (Document*, const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementDeselected() override;
    // The container tree of the last active-element notification; invalid after a
    // deselection.
    juce::ValueTree getActiveContainer() const { return activeContainer; }

    // The content: viewport, panels and in-window dialogs.
    MainComponent& getMainComponent() noexcept { return *mainComponent; }
    // The document of the view in front; null without one.
    Document* getActiveDocument() const;
    // Brings the main component in line with the settings trees (once, at construction).
    void applyGuiSettings();

    // Whether the front view is a document view whose caret lies in the document's top-level
    // buffer or in one of its text boxes (an element then goes in after the box).
    bool canInsert();
    // Insertion at the caret of the front document view, each one undoable step; nothing
    // happens without an active document. insertScore takes the music over and returns the
    // inserted element (invalid when nothing was inserted).
    juce::ValueTree insertScore (std::unique_ptr<menc::Music> music) override;
    // The insert commands' rule: no dialog open, the caret in the document's top-level
    // buffer, an authoring role.
    bool allowsInsertion() override;
    // The edit target of the active score changed: the music inspector follows it while it
    // shows, and for a student the notation panel.
    void updateNotationPanels (graph::Node* editTarget) override;
    void insertPageBreak();
    void insertLineBreak();
    void insertTextBox();
    void insertMultipleChoice();
    // A picture file made into a resource of the document by the element factory, shown by
    // an image element at the caret (scaled down to fit the page's content); a sound file
    // becomes a resource only. A file the factory makes nothing of inserts nothing.
    void insertImageFile (const juce::File& file);
    void insertAudioFile (const juce::File& file);
    // A streaming video link to the address (empty for none yet), attached as a margin icon;
    // the edit panel then shows the link's controls.
    void insertStreamingMedia (const juce::URL& url);
    // A streaming audio link to the signed-in user's media item at the index, attached as a
    // margin icon; an index that leads to no item inserts nothing.
    void insertStreamingAudio (int mediaIndex);
    // A margin icon whose click opens the tree, attached to the element at the caret (or the
    // first page's content) as one undoable step.
    void insertMarginIcon (const juce::ValueTree& clickData);
    // Shows the controls of a streaming link ("StreamingVideoControls" or
    // "StreamingAudioControls") in the edit panel; other identifiers do nothing.
    void showStreamingControls (const juce::Identifier& panelId, const juce::ValueTree& element);
    // Moves the floating panels whose top edge lies above bottom + 30 down to it, so that an
    // in-window alert between top and bottom stays in view.
    void ensureDialogFits (int top, int bottom);
    // The players of streaming links, with their own windows when open.
    MediaPlayers& getMediaPlayers() noexcept;
    // The players of streaming links, by the player preferences.
    void openVideoPlayer (const juce::ValueTree& element);
    void openAudioPlayer (const juce::ValueTree& element);
    void openVideoInBrowser (const juce::URL& url);
    MediaPlayers& getPlayers() noexcept { return *players; }

private:
    // The front document view with its document, or nulls.
    std::pair<DocumentViewBase*, Document*> getInsertionTarget() const;
    juce::ValueTree insertAtCaret (const juce::ValueTree& element);

    MainComponent* mainComponent = nullptr;
    juce::ValueTree activeContainer;
    // Whether the view last in front showed a document: its closing may bring the start-up page back.
    bool frontViewShowedDocument = false;
    juce::ApplicationCommandManager* commandManager = nullptr;
    // The trees listened to, held so that the listener can be removed from the same objects.
    juce::ValueTree userData, guiSettings, appSettings;
    std::unique_ptr<MediaPlayers> players;
    // What the framework read off the X connection and left unhandled is handled at the
    // window's next frame (the exposures under a closed menu among it).
    WindowEventBacklog eventBacklog { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
