#include "app/EditCommands.h"

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "document/Document.h"
#include "document/DocumentServices.h"
#include "document/ViewBase.h"

namespace
{
juce::KeyPress editCommandKey (int character)
{
    return juce::KeyPress (character, juce::ModifierKeys::commandModifier, 0);
}
} // namespace

namespace EditCommandRules
{
Document* getFrontViewDocument (MainWindowBase* window)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    if (mainWindow == nullptr)
        return nullptr;
    auto* view = dynamic_cast<ViewBase*> (mainWindow->getMainComponent().getActiveDocumentView());
    return view != nullptr ? view->getDocument() : nullptr;
}

bool canUndo (Document* document)
{
    if (document == nullptr)
        return false;
    auto& undo = document->getUndoManager();
    return undo.canUndo() && undo.getUndoDescription() != studentWorkStart;
}

bool canRedo (Document* document)
{
    return document != nullptr && document->getUndoManager().canRedo();
}
} // namespace EditCommandRules

juce::KeyPress EditUndoCmd::getDefaultKeyPress() { return editCommandKey ('z'); }

bool EditUndoCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    return EditCommandRules::canUndo (EditCommandRules::getFrontViewDocument (window));
}

void EditUndoCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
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
    auto* document = EditCommandRules::getFrontViewDocument (window);
    if (EditCommandRules::canRedo (document))
        document->getUndoManager().redo();
}

juce::KeyPress EditSelectAllCmd::getDefaultKeyPress() { return editCommandKey ('a'); }

namespace Commands
{
void addEditCommandMakers (std::vector<std::pair<int, CommandMaker>>& makers)
{
    makers.emplace_back (23, [] { return std::make_unique<EditUndoCmd>(); });
    makers.emplace_back (24, [] { return std::make_unique<EditRedoCmd>(); });
    makers.emplace_back (29, [] { return std::make_unique<EditSelectAllCmd>(); });
    makers.emplace_back (30, [] { return std::make_unique<EditDeselectAllCmd>(); });
}
} // namespace Commands
