/*
 * Stands in for the user interface where a document manager needs a shell. Objects and files asked
 * for come back null or empty, and the other calls return without effect, so nothing blocks or
 * keeps state.
 */
#pragma once

#include "document/DocumentManager.h"

// A document manager's shell with nothing behind it: no views, no choosers, no window; every
// request is ignored.
class NullDocumentShell : public DocumentShell
{
public:
    std::unique_ptr<ViewBase> makeDocumentView (Document&) override { return nullptr; }
    std::optional<juce::File> browseForFileToOpen (const juce::String&, const juce::File&, const juce::String&) override { return {}; }
    std::optional<juce::File> browseForFileToSave (const juce::String&, const juce::File&, const juce::String&, bool) override { return {}; }
    // The callback is dropped uncalled, so whatever should follow the answer does not run.
    void showAlert (AlertDialogRecord, std::function<void (int)>) override {}
    void addRecentFile (const juce::File&) override {}
    void updateTopBar (TopBarChange) override {}
    std::unique_ptr<MainWindowBase> createMainWindow() override { return nullptr; }
    void giveKeyboardFocus (ViewBase&) override {}
    void setSavePromptOpen (bool) override {}
    void showAnnotationTip (const AnnotationTip&) override {}
    void hideAnnotationTip() override {}
};
