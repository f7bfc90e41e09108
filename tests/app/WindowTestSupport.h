#pragma once

// Helpers of the tests that run the real application with its main window.

#include "app/AppTestSupport.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "document/Document.h"
#include "document/ViewBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A document view without layout whose caret stands at the end of the document tree: an
// inserted element is appended there as one undoable change and listed in `inserted`.
struct CaretAtEndView : ViewBase, DocumentViewBase
{
    // withCaretElement: appends an element "caretElement" to the document tree and makes it
    // the target of margin icons.
    CaretAtEndView (Document& d, bool withCaretElement, const juce::String& name) : document (&d), viewName (name)
    {
        if (! withCaretElement)
            return;
        marginTarget = juce::ValueTree ("caretElement");
        document->getDocumentTree().appendChild (marginTarget, nullptr);
    }
    Document* getDocument() override { return document; }
    juce::Component* getComponent() override { return &component; }
    juce::String getViewName() override { return viewName; }
    void setDocument (Document* d) override { document = d; }
    void insertCoverSheet (const juce::String&, const juce::String&, const juce::String&) override {}
    void removeCoverSheet() override {}
    juce::ValueTree insertElementAtCaret (const juce::ValueTree& element) override
    {
        if (! caretInDocument)
            return {};
        inserted.push_back (element);
        document->getDocumentTree().appendChild (element, &document->getUndoManager());
        return element;
    }
    juce::ValueTree getMarginIconTarget() override { return marginTarget; }
    bool isCaretInDocumentBuffer() override { return caretInDocument; }

    Document* document;
    juce::Component component;
    juce::String viewName;
    juce::ValueTree marginTarget; // none unless set
    bool caretInDocument = true;
    std::vector<juce::ValueTree> inserted;
};

// A new document shown in front by a CaretAtEndView.
inline CaretAtEndView& openCaretAtEndView (bool withCaretElement = false, const juce::String& name = "caret view")
{
    auto [document, plainView] = getDocumentManager().newDocument (false);
    auto view = std::make_unique<CaretAtEndView> (*document, withCaretElement, name);
    auto& result = *view;
    getDocumentManager().addView (std::move (view), true);
    return result;
}

// Initialises the application and finds its main window (a fatal failure when either fails;
// call it inside ASSERT_NO_FATAL_FAILURE).
inline void initialiseWindowApp (Veltrana3& app, MainWindow*& window)
{
    app.initialise ({});
    ASSERT_TRUE (app.isInitialised());
    window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
    ASSERT_NE (window, nullptr);
}

// Marks every document saved (no question on quitting), forgets the window as the commands'
// target and shuts the application down.
template <typename App>
inline void shutDownWindowApp (std::unique_ptr<App>& app)
{
    for (auto* document : getDocumentManager().getDocuments())
        document->setModified (false);
    getCommandManager().setFirstCommandTarget (nullptr);
    app->shutdown();
    app = nullptr;
}

// Closes the dialogs open on the window's main component, the top one first, while the
// application still has its main window.
inline void closeOpenDialogs (MainWindow* window)
{
    while (window != nullptr && getDocumentManager().getMainWindow() != nullptr && window->getMainComponent().hasOpenDialog())
        window->getMainComponent().closeDialog (nullptr);
}
