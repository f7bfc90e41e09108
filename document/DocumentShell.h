#pragma once

#include "document/DocumentServices.h"
#include "primitives/AlertDialogRecord.h"
#include "primitives/OpenContext.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>

class Document;
class ViewBase;

namespace menc
{
class Music;
}

// The main window as the document manager holds it.
class MainWindowBase
{
public:
    virtual ~MainWindowBase() = default;
    // The visible width and height of the main viewport.
    virtual std::pair<int, int> getViewportSize() = 0;

    // Takes the music over, makes a score element of the active document from it and
    // inserts it at the caret of the active document view under the layout lock; answers the
    // new element. A window that shows no document view declines: the music is dropped and
    // the answer is an invalid tree.
    virtual juce::ValueTree insertScore (std::unique_ptr<menc::Music> music);

    // Whether the insert commands may act now: no dialog is open in the window, the caret of
    // the active document view lies in the document's top-level buffer (not in a text box or
    // a question), and the user may author (not signed in, teacher or developer). The
    // generator panels insert only then; they stay on screen when any of it changes. A
    // window that cannot tell declines.
    virtual bool allowsInsertion() { return false; }

    // The note or analysis token being edited in the active score changed (null: none).
    virtual void updateNotationPanels (graph::Node* editTarget) { (void) editTarget; }
};

// What the document manager needs of the application shell: views, file choosers, alerts,
// the recent files, the top bar, the main window, the keyboard focus and the save-prompt
// flag. The manager itself never touches a window.
class DocumentShell
{
public:
    virtual ~DocumentShell() = default;

    // A new view of the document (it attaches itself to the document).
    virtual std::unique_ptr<ViewBase> makeDocumentView (Document& document) = 0;

    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<juce::File> browseForFileToOpen (const juce::String& title, const juce::File& start,
                                                           const juce::String& pattern) = 0;
    virtual std::optional<juce::File> browseForFileToSave (const juce::String& title, const juce::File& start,
                                                           const juce::String& pattern, bool warnAboutOverwriting) = 0;

    // Shows an alert on the main component. With n buttons, the button at position i
    // answers n - 1 - i to the callback, possibly after this call returned.
    virtual void showAlert (AlertDialogRecord record, std::function<void (int)> onAnswer) = 0;

    virtual void addRecentFile (const juce::File& file) = 0;

    // The top bar shows what changed again (the front view's name, with " *" when
    // modified; the document controls; ...).
    virtual void updateTopBar (TopBarChange change) = 0;

    virtual std::unique_ptr<MainWindowBase> createMainWindow() = 0;
    virtual void giveKeyboardFocus (ViewBase& view) = 0;

    // Set while the close-document prompt is open; quitting waits for it.
    virtual void setSavePromptOpen (bool open) = 0;

    // The main component's tip panel: shows the text on the tip's colour blended 75 % toward
    // white, or hides. Called on the message thread.
    virtual void showAnnotationTip (const AnnotationTip& tip) = 0;
    virtual void hideAnnotationTip() = 0;
};

// Reads a previous-generation ("VSt2") document into an empty document, charging what it
// costs to the open context of the file, which becomes the document's.
class PreviousGenerationImport
{
public:
    virtual ~PreviousGenerationImport() = default;
    virtual juce::Result importDocument (Document& document, juce::InputStream& stream,
                                         std::shared_ptr<prim::OpenContext> context) = 0;
};
