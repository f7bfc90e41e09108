#pragma once

#include "app/WindowTestSupport.h"
#include "analysis/graph/AnalysisToken.h"
#include "app/AppServices.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ShellViewHost.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/AreaBase.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"
#include "music/Music.h"
#include "panels/ElementPanels.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Start-up without audio device and layout thread (the tests lay out on their own thread).
// The application with its real main window, document views and the four inspectors
// registered as the program registers them, and a document holding a text box, a
// multiple-choice question, an image and a score.
struct ElementPanelWindowFixture : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        registerElementPanels (getPanelFactories(), [] {
            return ElementPanelHost { &getDocumentManager(), &getIconCache(), getGlobals(),
                                          [] { return getApp() != nullptr && UserData::isStudent (getApp()->getUserData()); } };
        });
        previousViewFactory = getApplicationFactories().makeDocumentView;
        getApplicationFactories().makeDocumentView = [] (Document& d) { return makeShellDocumentView (d); };
        app = std::make_unique<Veltrana3> (std::make_unique<HeadlessWindowSteps>());
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
        editPanel = &window->getMainComponent().getEditPanel();
        // Other programs (or tests) on the display may hold the focus: the window is named as
        // the commands' target, so that an invoked command reaches the window's commands.
        getCommandManager().setFirstCommandTarget (window);
        thread = std::make_unique<LayoutThread>();
    }

    void TearDown() override
    {
        thread = nullptr;
        if (app != nullptr)
        {
            shutDownWindowApp (app);
        }
        getApplicationFactories().makeDocumentView = previousViewFactory;
        getPanelFactories().clear();
        gui = nullptr;
    }

    // A new document shown in front, with a text box, a question, an image 200 × 100 and a
    // score, laid out.
    void openDocumentOfEveryKind()
    {
        auto [d, viewBase] = getDocumentManager().newDocument (true);
        document = d;
        view = dynamic_cast<DocumentView*> (viewBase);
        ASSERT_NE (view, nullptr);
        layOut();
        view->pressAt (150.0f, 120.0f, {});
        view->releaseAt (150.0f, 120.0f, {});
        window->insertTextBox();
        window->insertMultipleChoice();
        auto resource = ResourceElement::makeImageResource();
        ImageResourceElement::setImageWidth (resource, 200);
        ImageResourceElement::setImageHeight (resource, 100);
        document->getResourceManagerTree().appendChild (resource, nullptr);
        auto picture = ImageElement::make();
        ImageElement::setResourceHash (picture, Resource::getId (resource), nullptr);
        view->insertElementAtCaret (picture);
        window->insertScore (std::make_unique<menc::Music> (graph::analysisNodeFactory()));
        layOut();
        auto* buffer = Element::getBuffer (document->getDocumentTree());
        ASSERT_NE (buffer, nullptr);
        textBox = buffer->getElementTree (0);
        question = buffer->getElementTree (1);
        image = buffer->getElementTree (2);
        score = buffer->getElementTree (3);
        ASSERT_TRUE (textBox.hasType ("vl2textBox"));
        ASSERT_TRUE (question.hasType ("MultipleChoice"));
        ASSERT_TRUE (image.hasType ("vl2image"));
        ASSERT_TRUE (score.hasType ("vl2notation"));
        document->getUndoManager().clearUndoHistory();
    }

    void layOut() { view->finishLayoutNow (*thread); }

    // The area of the element tree, or of the index-th glyph of the container's buffer.
    AreaBase* findArea (const juce::ValueTree& element)
    {
        for (auto* a = view->getLayoutEngine()->getRoot(); a != nullptr; a = a->nextInLayoutOrder())
            if (a->showsBufferElement() && a->getElementTree() == element && a->isPlaced())
                return a;
        return nullptr;
    }
    AreaBase* glyphArea (const juce::ValueTree& container, int index)
    {
        auto* buffer = Element::getBuffer (container);
        return buffer != nullptr ? findArea (buffer->getElementTree (index)) : nullptr;
    }

    // A click in the middle of the area, as the user clicks.
    void clickOn (AreaBase* area)
    {
        ASSERT_NE (area, nullptr);
        const auto& b = area->getBounds();
        const float x = (b.minX + b.maxX) / 2, y = (b.minY + b.maxY) / 2;
        view->pressAt (x, y, {});
        view->releaseAt (x, y, {});
    }
    void clickOnGlyph (const juce::ValueTree& container, int index) { clickOn (glyphArea (container, index)); }
    // The caret before the area, as the arrow keys put it there (a click in a question lands
    // before the whole question).
    void caretBefore (AreaBase* area)
    {
        ASSERT_NE (area, nullptr);
        ScopedLayoutLock lock (view->getLayoutEngine());
        view->getCursor().setArea (area, Cursor::Edge::leading);
        view->getCursor().update (true);
        view->getSelection().startAt (view->getCursor());
    }
    void caretBeforeGlyph (const juce::ValueTree& container, int index) { caretBefore (glyphArea (container, index)); }

    // Presses the button as the user does and lets the click arrive.
    static void press (juce::Button& button)
    {
        EXPECT_TRUE (clickAndWaitForTheClick (button)) << "the click did not arrive";
        deliverPostedMessages();
    }
    // Lets queued messages (the document's end of an undo step) arrive.
    static void settle()
    {
        deliverPostedMessages();
    }

    void setRole (int role) { app->getUserData().setProperty ("role", role, nullptr); }
    bool undo() { settle(); return view->undo(); }
    bool redo() { settle(); return view->redo(); }

    template <typename Panel>
    Panel* findPanel (const juce::Identifier& id)
    {
        return dynamic_cast<Panel*> (editPanel->findControlPanel (id));
    }

    ScopedConfigHome config;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Veltrana3> app;
    std::function<std::unique_ptr<ViewBase> (Document&)> previousViewFactory;
    MainWindow* window = nullptr;
    EditPanel* editPanel = nullptr;
    std::unique_ptr<LayoutThread> thread;
    Document* document = nullptr;
    DocumentView* view = nullptr;
    juce::ValueTree textBox, question, image, score;
};
