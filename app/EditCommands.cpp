/*
 * Runs the Edit menu on whatever view is in front of the given window, and decides when each item
 * is active. For undo through delete, isEnabled and perform both look the view up afresh from the
 * window, so nothing is kept between the two calls and the Document argument goes unused. Undo and
 * redo work with any ViewBase that shows a document, while the clipboard commands and delete need
 * a DocumentView. The makers at the end tie each command id to a factory, through which the
 * registry gets its commands.
 */
#include "app/EditCommands.h"

#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "document/Document.h"
#include "document/DocumentServices.h"
#include "document/ViewBase.h"
#include "layout/DocumentView.h"

namespace
{
// commandModifier is Command on macOS and Ctrl elsewhere, so one letter serves each platform. The
// text character 0 leaves the match to the key code and the modifiers.
juce::KeyPress editCommandKey (int character)
{
    return juce::KeyPress (character, juce::ModifierKeys::commandModifier, 0);
}
} // namespace

namespace EditCommandRules
{
Document* getFrontViewDocument (MainWindowBase* window)
{
    // dynamic_cast of a null pointer gives null, so a missing window and a window of another kind
    // leave by the same return.
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    if (mainWindow == nullptr)
        return nullptr;
    // Casts to ViewBase, wider than the DocumentView of getFrontDocumentView: a view can yield a
    // document here and still be null there. Undo and redo have their second path for that case.
    auto* view = dynamic_cast<ViewBase*> (mainWindow->getMainComponent().getActiveDocumentView());
    return view != nullptr ? view->getDocument() : nullptr;
}

DocumentView* getFrontDocumentView (MainWindowBase* window)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    return mainWindow != nullptr ? dynamic_cast<DocumentView*> (mainWindow->getMainComponent().getActiveDocumentView()) : nullptr;
}

// Passes the document on unchecked. EditUndoCmd::perform dereferences it after a true answer, so
// canUndoIn has to answer false for null.
bool canUndo (Document* document) { return DocumentView::canUndoIn (document); }

// The null test comes first because both EditRedoCmd methods pass on whatever getFrontViewDocument
// returned, null included.
bool canRedo (Document* document)
{
    return document != nullptr && document->getUndoManager().canRedo();
}

bool hasClipboardContent()
{
    auto* globals = getGlobals();
    return globals != nullptr && globals->hasClipboardContent();
}
} // namespace EditCommandRules

//==============================================================================
// Undo and redo go through the document view (under the layout lock, with the caret put
// back) when the front view is one; any other view's document is stepped directly.
juce::KeyPress EditUndoCmd::getDefaultKeyPress() { return editCommandKey ('z'); }

bool EditUndoCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    return EditCommandRules::canUndo (EditCommandRules::getFrontViewDocument (window));
}

void EditUndoCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    if (auto* view = EditCommandRules::getFrontDocumentView (window))
    {
        view->undo();
        return;
    }
    // Reached when the front view is no DocumentView. canUndo is asked again here, so perform does
    // not rely on an earlier isEnabled, and its answer also covers a null document.
    auto* document = EditCommandRules::getFrontViewDocument (window);
    if (EditCommandRules::canUndo (document))
        document->getUndoManager().undo();
}

juce::KeyPress EditRedoCmd::getDefaultKeyPress() { return editCommandKey ('r'); }

bool EditRedoCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    return EditCommandRules::canRedo (EditCommandRules::getFrontViewDocument (window));
}

void EditRedoCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    if (auto* view = EditCommandRules::getFrontDocumentView (window))
    {
        view->redo();
        return;
    }
    auto* document = EditCommandRules::getFrontViewDocument (window);
    // canRedo doubles as the null check for the dereference below it.
    if (EditCommandRules::canRedo (document))
        document->getUndoManager().redo();
}

//==============================================================================
juce::KeyPress EditCutCmd::getDefaultKeyPress() { return editCommandKey ('x'); }

bool EditCutCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    auto* view = EditCommandRules::getFrontDocumentView (window);
    return view != nullptr && view->canCut();
}

void EditCutCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    if (auto* view = EditCommandRules::getFrontDocumentView (window))
        view->cutSelection();
}

juce::KeyPress EditCopyCmd::getDefaultKeyPress() { return editCommandKey ('c'); }

bool EditCopyCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    auto* view = EditCommandRules::getFrontDocumentView (window);
    // Asks for a selection rather than canCut, which is what lets a student's view copy although
    // it cannot cut.
    return view != nullptr && view->hasSelection();
}

void EditCopyCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    if (auto* view = EditCommandRules::getFrontDocumentView (window))
        view->copySelection();
}

juce::KeyPress EditPasteCmd::getDefaultKeyPress() { return editCommandKey ('v'); }

bool EditPasteCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    auto* view = EditCommandRules::getFrontDocumentView (window);
    // All three conditions must hold, and the view is tested first because canPaste is called
    // through it.
    return view != nullptr && EditCommandRules::hasClipboardContent() && view->canPaste();
}

void EditPasteCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    if (auto* view = EditCommandRules::getFrontDocumentView (window))
        view->paste();
}

bool EditDeleteCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    auto* view = EditCommandRules::getFrontDocumentView (window);
    // Shares canCut with the Cut command, since both erase the selection and so need the same
    // permission.
    return view != nullptr && view->canCut();
}

void EditDeleteCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    if (auto* view = EditCommandRules::getFrontDocumentView (window))
        view->deleteSelection();
}

juce::KeyPress EditSelectAllCmd::getDefaultKeyPress() { return editCommandKey ('a'); }

namespace Commands
{
// Appends to the list and leaves earlier entries alone. The lambdas capture nothing, so they can
// be stored and called later, and each call makes a new command object.
void addEditCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers)
{
    makers.emplace_back (editUndo, [] { return std::make_unique<EditUndoCmd>(); });
    makers.emplace_back (editRedo, [] { return std::make_unique<EditRedoCmd>(); });
    makers.emplace_back (editCut, [] { return std::make_unique<EditCutCmd>(); });
    makers.emplace_back (editCopy, [] { return std::make_unique<EditCopyCmd>(); });
    makers.emplace_back (editPaste, [] { return std::make_unique<EditPasteCmd>(); });
    makers.emplace_back (editDelete, [] { return std::make_unique<EditDeleteCmd>(); });
    makers.emplace_back (editSelectAll, [] { return std::make_unique<EditSelectAllCmd>(); });
    makers.emplace_back (editDeselectAll, [] { return std::make_unique<EditDeselectAllCmd>(); });
}
} // namespace Commands
