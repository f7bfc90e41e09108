// The generators through the application's own Insert menu: the application wired and
// started as main starts it, with its real main window.
#include "WiredApplication.h"
#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ShellViewHost.h"
#include "app/Veltrana3.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "generators/GeneratorPanels.h"
#include "layout/AreaBase.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace generatormenutest
{
// The types of the elements of the document's own buffer, its terminator left out.
juce::String documentFlow (Document& document)
{
    juce::StringArray types;
    auto* buffer = Element::getBuffer (document.getDocumentTree());
    if (buffer == nullptr)
        return "<no buffer>";
    for (int i = 0; i + 1 < static_cast<int> (buffer->size()); ++i)
        types.add (buffer->getElementTree (i).getType().toString());
    return types.joinIntoString (",");
}

// The id of the menu item with the text, searched through submenus, with its enabled state.
std::pair<int, bool> findGeneratorMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return { it.getItem().itemID, it.getItem().isEnabled };
    return { 0, false };
}

struct GeneratorMenuTest : WiredApplication
{
    void SetUp() override
    {
        WiredApplication::SetUp();
        if (app != nullptr)
            app->getUserData().setProperty ("role", 4, nullptr);
    }

    // Chooses the Insert menu's item as the menu bar does; false when absent or inactive.
    bool chooseInsertItem (const juce::String& text)
    {
        getCommandManager().commandStatusChanged();
        auto* model = getMainMenuModel();
        const auto menu = model->getMenuForIndex (2, "Insert");
        const auto [id, enabled] = findGeneratorMenuItem (menu, text);
        return id != 0 && enabled && getCommandManager().invoke (juce::ApplicationCommandTarget::InvocationInfo (id), false);
    }
    // Clicks "Generate" and lets the click and the insertion arrive.
    void pressGenerate (GeneratorControls& panel, Document& document)
    {
        auto* buttons = dynamic_cast<PitchGeneratorControls*> (&panel);
        ASSERT_NE (buttons, nullptr);
        auto* buffer = Element::getBuffer (document.getDocumentTree());
        const auto before = buffer->size();
        buttons->getButtonPanel().getGenerateButton().triggerClick();
        pumpWindowEventsUntil ([&] { return buffer->size() != before || window->getMainComponent().hasOpenDialog(); });
    }

    LayoutThread layoutThread;
};
} // namespace generatormenutest

using namespace generatormenutest;

TEST_F (GeneratorMenuTest, ShowPitchGeneratorThenGenerateInsertsAScoreAtTheCaret)
{
    auto [document, viewBase] = getDocumentManager().newDocument (true);
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (view, nullptr);
    view->finishLayoutNow (layoutThread);
    ASSERT_TRUE (chooseInsertItem ("Insert Page Break"));
    view->finishLayoutNow (layoutThread);
    EXPECT_EQ (documentFlow (*document), "pageBreak");

    // The Insert menu's generator item shows the panel in the edit panel.
    auto& editPanel = window->getMainComponent().getEditPanel();
    ASSERT_TRUE (chooseInsertItem ("Show Pitch Generator"));
    auto* panel = dynamic_cast<GeneratorControls*> (editPanel.findControlPanel ("PitchGeneratorControls"));
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (editPanel.isShowingPanel());
    EXPECT_TRUE (panel->canGenerate());

    // The caret stands behind the page break: the score goes there.
    pressGenerate (*panel, *document);
    EXPECT_FALSE (window->getMainComponent().hasOpenDialog());
    EXPECT_EQ (documentFlow (*document), "pageBreak,vl2notation");
    auto* buffer = Element::getBuffer (document->getDocumentTree());
    EXPECT_NE (buffer->getElementTree (1).getProperty (DocumentKeys::notation).getObject(), nullptr);
    view->finishLayoutNow (layoutThread);

    // With the caret before the page break, the next score goes in front of it.
    {
        ScopedLayoutLock lock;
        AreaBase* first = view->getCursor().positionArea();
        while (first != nullptr && first->previousElementArea() != nullptr)
            first = first->previousElementArea();
        ASSERT_NE (first, nullptr);
        ASSERT_EQ (first->getElementIndex(), 0);
        view->getCursor().setArea (first, Cursor::Edge::leading);
    }
    pressGenerate (*panel, *document);
    EXPECT_EQ (documentFlow (*document), "vl2notation,pageBreak,vl2notation");

    // Each generated score is one undoable step.
    ASSERT_TRUE (view->undo());
    EXPECT_EQ (documentFlow (*document), "pageBreak,vl2notation");
}

TEST_F (GeneratorMenuTest, EachGeneratorItemShowsItsRegisteredPanel)
{
    auto [document, viewBase] = getDocumentManager().newDocument (true);
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (view, nullptr);
    view->finishLayoutNow (layoutThread);
    auto& editPanel = window->getMainComponent().getEditPanel();
    const struct
    {
        const char* item;
        const char* panel;
    } cases[] = {
        { "Show SATB Generator", "SATBGeneratorControls" },     { "Show Roman Generator", "RomanGeneratorControls" },
        { "Show Chord Generator", "ChordGeneratorControls" },   { "Show Scale Generator", "ScaleGeneratorControls" },
        { "Show Interval Generator", "IntervalGeneratorControls" }, { "Show Pitch Generator", "PitchGeneratorControls" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        ASSERT_TRUE (chooseInsertItem (c.item));
        auto* panel = editPanel.findControlPanel (c.panel);
        ASSERT_NE (dynamic_cast<GeneratorControls*> (panel), nullptr);
        EXPECT_TRUE (panel->isVisible());
        EXPECT_TRUE (editPanel.isShowingPanel());
        for (const auto& other : cases)
        {
            auto* hidden = editPanel.findControlPanel (other.panel);
            if (hidden != nullptr && hidden != panel)
            {
                EXPECT_FALSE (hidden->isVisible()) << other.panel;
            }
        }
    }
    EXPECT_EQ (documentFlow (*document), "");
}
