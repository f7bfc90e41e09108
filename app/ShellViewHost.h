#pragma once

#include "layout/DocumentView.h"

#include <memory>

class Document;

// What the application gives each document view: the signed-in user's data, whether the
// view is in front, grading at time-up, the streaming controls of the edit panel, the
// main viewport's size, the fonts and icons, the application clipboard, the top bar's time
// and document controls and the players of streaming links.
class ShellViewHost : public DocumentViewHost
{
public:
    juce::ValueTree getUserData() override;
    bool isActiveView (const DocumentView& view) override;
    void gradeDocument (Document& document) override;
    void showStreamingControls (const juce::ValueTree& link, bool video) override;
    void openAudioPlayer (const juce::ValueTree& link) override;
    void openVideoPlayer (const juce::ValueTree& link) override;
    void showTimeLeft (int seconds) override;
    void updateDocumentControls() override;
    void assignmentTimerChanged() override;
    std::optional<std::pair<int, int>> getViewportSize() override;
    const TextResources* getTextResources() override;
    IconSource* getIcons() override;
    // The one application clipboard of Globals; none before Globals exists.
    ApplicationClipboard* getClipboard() override;
};

// The application's document view of the document, on the one shared host.
std::unique_ptr<ViewBase> makeShellDocumentView (Document& document);
