/*
 * Links the inspectors to the active document and gives them their common way of editing. The two
 * undo getters walk from the document manager to a document and give null as soon as one step is
 * missing. PanelEdit brackets a write with the layout lock, a new undo transaction and the panel's
 * own-write flag. The registered factories ask for a fresh host when a panel is made, and make
 * none without a document manager.
 */
#include "panels/ElementPanels.h"

#include "app/ui/PanelFactories.h"
#include "document/DocumentManager.h"
#include "document/LayoutLock.h"
#include "layout/DocumentView.h"
#include "panels/ImageControls.h"
#include "panels/MultipleChoiceControls.h"
#include "panels/MusicSymbolPalette.h"
#include "panels/PageSetupControls.h"
#include "panels/TextControls.h"

#include <cmath>
#include <optional>

juce::UndoManager* ElementPanelHost::getActiveUndoManager() const
{
    if (manager == nullptr)
        return nullptr;
    auto* document = manager->getActiveDocument();
    return document != nullptr ? &document->getUndoManager() : nullptr;
}

DocumentView* ElementPanelHost::getActiveDocumentView() const
{
    return manager != nullptr ? dynamic_cast<DocumentView*> (manager->getActiveView()) : nullptr;
}

// Goes through the active view to its document, where getActiveUndoManager asks the manager for
// the active document directly.
juce::UndoManager* ElementPanelHost::getActiveViewUndoManager() const
{
    if (manager == nullptr)
        return nullptr;
    auto* view = ::getActiveDocumentView (*manager);
    auto* viewBase = dynamic_cast<ViewBase*> (view);
    auto* document = viewBase != nullptr ? viewBase->getDocument() : nullptr;
    return document != nullptr ? &document->getUndoManager() : nullptr;
}

//==============================================================================
struct PanelEdit::Lock
{
    ScopedLayoutLock lock;
};

// The lock is the first member, so it is held before the transaction begins and the flag changes.
// The old flag value is kept so that an edit nested in another does not end the outer one's
// marking.
PanelEdit::PanelEdit (juce::UndoManager* undoManager, bool& ownWriteFlag)
    : lock (std::make_unique<Lock>()), flag (ownWriteFlag), previous (ownWriteFlag)
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    flag = true;
}

// The body runs before the members are destroyed, so the flag is restored while the layout lock is
// still held.
PanelEdit::~PanelEdit()
{
    flag = previous;
}

// The type is tested first because a var holding text would otherwise convert too: the text "12"
// gives the fallback, while a stored true gives 1.0.
double readPanelNumber (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    const auto& value = tree.getProperty (key);
    if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool()))
        return fallback;
    const auto number = static_cast<double> (value);
    return std::isfinite (number) ? number : fallback;
}

bool typeMusicSymbolAtCaret (const ElementPanelHost& host, const MusicSymbolButton& button)
{
    auto* view = host.getActiveDocumentView();
    if (view == nullptr || button.getCode() <= 0)
        return false;
    ScopedLayoutLock lock;
    return view->getCursor().typeCharacter ((juce::juce_wchar) button.getCode(), button.getFontIndex());
}

//==============================================================================
void registerElementPanels (PanelFactories& factories, std::function<ElementPanelHost()> host)
{
    // The panels dereference the manager while constructing their listener base, so a host without
    // one must stop here.
    auto made = [host] () -> std::optional<ElementPanelHost> {
        if (! host)
            return std::nullopt;
        auto h = host();
        if (h.manager == nullptr)
            return std::nullopt;
        return h;
    };
    factories.setControlPanel (panelIds::textControls, [made] (EditPanel& owner) -> std::unique_ptr<ControlPanel> {
        if (auto h = made())
            return std::make_unique<TextControls> (&owner, *h);
        return nullptr;
    });
    factories.setControlPanel (panelIds::multipleChoiceControls, [made] (EditPanel& owner) -> std::unique_ptr<ControlPanel> {
        if (auto h = made())
            return std::make_unique<MultipleChoiceControls> (&owner, *h);
        return nullptr;
    });
    factories.setControlPanel (panelIds::pageSetupControls, [made] (EditPanel& owner) -> std::unique_ptr<ControlPanel> {
        if (auto h = made())
            return std::make_unique<PageSetupControls> (&owner, *h);
        return nullptr;
    });
    factories.setControlPanel (panelIds::imageControls, [made] (EditPanel& owner) -> std::unique_ptr<ControlPanel> {
        if (auto h = made())
            return std::make_unique<ImageControls> (&owner, *h);
        return nullptr;
    });
}
