// A teacher's edits of a new document through the real main window, its document view and
// inspectors: the page set-up and margin icons of a brand-new document, clicks on header
// lines, the caret after an insertion, answers of a question and dragging margin icons.

#include "app/ElementInsertion.h"
#include "document/Vl2NotationFlow.h"
#include "layout/BlockAreas.h"
#include "layout/MarginAreas.h"
#include "layout/PageAreas.h"
#include "panels/ElementPanelTestSupport.h"
#include "panels/MultipleChoiceControls.h"
#include "panels/MusicControls.h"
#include "panels/NotationControls.h"
#include "panels/PageSetupControls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using TeacherEditing = ElementPanelWindowFixture;

// Every area of the type, in layout order.
template <typename Area>
std::vector<Area*> areasOf (DocumentView& view)
{
    std::vector<Area*> found;
    ScopedLayoutLock lock (view.getLayoutEngine());
    for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->nextInLayoutOrder())
        if (auto* area = dynamic_cast<Area*> (a))
            found.push_back (area);
    return found;
}

// A new, empty document in front, laid out, with the caret in it.
void openNewDocument (TeacherEditing& t)
{
    auto [d, viewBase] = getDocumentManager().newDocument (true);
    t.document = d;
    t.view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (t.view, nullptr);
    t.layOut();
    t.view->pressAt (150.0f, 120.0f, {});
    t.view->releaseAt (150.0f, 120.0f, {});
}
} // namespace

TEST_F (TeacherEditing, PageSetupAndMarginIconsOfABrandNewDocumentShowAtOnce)
{
    setRole (4);
    openNewDocument (*this);
    ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::pageSetup, 0), false));
    auto* panel = findPanel<PageSetupControls> (panelIds::pageSetupControls);
    ASSERT_NE (panel, nullptr);
    // Tabloid, upright: 11 by 17 inches.
    panel->getPaperBox().setSelectedId (3, juce::sendNotificationSync);
    layOut();
    const auto pages = areasOf<PageArea> (*view);
    ASSERT_FALSE (pages.empty());
    EXPECT_FLOAT_EQ (pages.front()->getBounds().width(), 1100.0f);
    EXPECT_FLOAT_EQ (pages.front()->getBounds().height(), 1700.0f);

    // A margin icon added to the new document appears in the margin beside its element.
    window->insertTextBox();
    window->insertMarginIcon (juce::ValueTree (DocumentKeys::streamingAudioLinkType));
    layOut();
    const auto icons = areasOf<MarginIconArea> (*view);
    ASSERT_EQ (icons.size(), 1u);
    EXPECT_TRUE (icons.front()->isPlaced());
    EXPECT_FLOAT_EQ (icons.front()->getBounds().width(), 20.0f);
    EXPECT_LT (icons.front()->getBounds().maxX, pages.front()->getBounds().minX + 100.0f);
}

TEST_F (TeacherEditing, AClickOnAHeaderLineLeavesTheCaretOnThePage)
{
    setRole (4);
    openDocumentOfEveryKind();
    // A header line at the top of every page, as stored documents may have one.
    juce::ValueTree line (DocumentKeys::headerFooterType);
    line.setProperty ("y", 40.0, nullptr);
    auto* buffer = Element::getOrCreateHeaderFooterBuffer (line, false);
    ASSERT_NE (buffer, nullptr);
    const auto style = makeGlyphTree();
    for (auto c : juce::String ("Name"))
        buffer->insertElement ((int) buffer->size() - 1, DocumentBufferElement::makeGlyph (c, style, DocumentBufferElement::noFont), nullptr);
    {
        ScopedLayoutLock lock (view->getLayoutEngine());
        document->getDocumentTree().getChildWithName (DocumentKeys::pageType).appendChild (line, nullptr);
    }
    layOut();
    const auto lines = areasOf<HeadersFootersArea> (*view);
    ASSERT_EQ (lines.size(), 1u);
    ASSERT_FALSE (lines.front()->getChildren().empty());
    const auto& copy = lines.front()->getChildren().front();
    ASSERT_TRUE (copy.getBounds().isIndexable());
    const float x = (copy.getBounds().minX + copy.getBounds().maxX) / 2, y = (copy.getBounds().minY + copy.getBounds().maxY) / 2;
    view->pressAt (x, y, {});
    view->releaseAt (x, y, {});
    ScopedLayoutLock lock (view->getLayoutEngine());
    auto* caret = view->getCursor().getArea();
    ASSERT_NE (caret, nullptr);
    EXPECT_FALSE (caret->hasAncestor (lines.front())) << "typing there would change nothing";
    EXPECT_NE (dynamic_cast<PageArea*> (caret->getParent() != nullptr ? caret->getParent()->getParent() : nullptr), nullptr);
}

TEST_F (TeacherEditing, TheCaretStandsAfterAnInsertedElementAndASelectionGivesWay)
{
    setRole (4);
    openDocumentOfEveryKind();
    auto* buffer = Element::getBuffer (document->getDocumentTree());
    ASSERT_NE (buffer, nullptr);

    // Caret before the question: a text box goes in there and the caret after it.
    caretBefore (findArea (question));
    window->insertTextBox();
    layOut();
    const auto box = buffer->getElementTree (1);
    ASSERT_TRUE (box.hasType ("vl2textBox"));
    ASSERT_NE (box, textBox);
    {
        ScopedLayoutLock lock (view->getLayoutEngine());
        EXPECT_EQ (view->getCursor().getArea(), findArea (box));
        EXPECT_TRUE (view->getCursor().isAfter());
    }
    // The next key lands behind the new box, not before it.
    view->keyPressed (juce::KeyPress ('x', {}, 'x'));
    layOut();
    EXPECT_EQ (buffer->getElementTree (1), box);
    EXPECT_TRUE (buffer->getElementTree (2).hasType ("vl2textBox"));
    EXPECT_EQ (buffer->getElementTree (3), question);

    // The image selected: a page break replaces it.
    const int count = (int) buffer->size();
    {
        ScopedLayoutLock lock (view->getLayoutEngine());
        view->getCursor().setArea (findArea (image), Cursor::Edge::leading);
        view->getSelection().startAt (view->getCursor());
        view->getCursor().setArea (findArea (image), Cursor::Edge::trailing);
        view->getSelection().extendTo (view->getCursor());
        ASSERT_TRUE (view->getSelection().hasSelection());
    }
    window->insertPageBreak();
    layOut();
    EXPECT_EQ ((int) buffer->size(), count);
    int breakAt = -1;
    for (int i = 0; i < (int) buffer->size(); ++i)
    {
        EXPECT_NE (buffer->getElementTree (i), image) << i;
        if (buffer->getElementTree (i).hasType ("pageBreak"))
            breakAt = i;
    }
    ASSERT_GE (breakAt, 0);
    ScopedLayoutLock lock (view->getLayoutEngine());
    EXPECT_EQ (view->getCursor().getArea(), findArea (buffer->getElementTree (breakAt)));
    EXPECT_FALSE (view->getSelection().hasSelection());
}

TEST_F (TeacherEditing, AClickOnAnAnswerLetsTheTeacherMarkItCorrect)
{
    setRole (4);
    openDocumentOfEveryKind();
    auto* panel = findPanel<MultipleChoiceControls> (panelIds::multipleChoiceControls);
    ASSERT_NE (panel, nullptr);
    const auto answers = MultipleChoice::getAnswersTree (question);
    ASSERT_GE (answers.getNumChildren(), 2);
    const auto second = answers.getChild (1);
    Veltrana2MCAnswerArea* area = nullptr;
    for (auto* a : areasOf<Veltrana2MCAnswerArea> (*view))
        if (a->getElementTree() == second)
            area = a;
    ASSERT_NE (area, nullptr);
    // A click on the answer's text, right of its check box.
    const auto& b = area->getBounds();
    const float x = b.minX + Veltrana2MCAnswerArea::markerStrip + 10.0f, y = (b.minY + b.maxY) / 2;
    view->pressAt (x, y, {});
    view->releaseAt (x, y, {});
    settle();
    EXPECT_EQ (panel->getAnswer(), second);
    ASSERT_TRUE (panel->getCorrectSwitch().isEnabled());
    press (panel->getCorrectSwitch());
    EXPECT_TRUE (MultipleChoiceAnswer::isCorrect (second));
    EXPECT_FALSE (MultipleChoiceAnswer::isCorrect (answers.getChild (0)));
}

TEST_F (TeacherEditing, DraggingAMarginIconMovesItToTheElementAtTheDropForATeacherOnly)
{
    openDocumentOfEveryKind();
    caretBefore (findArea (textBox));
    window->insertMarginIcon (juce::ValueTree (DocumentKeys::streamingAudioLinkType));
    layOut();
    const auto icons = areasOf<MarginIconArea> (*view);
    ASSERT_EQ (icons.size(), 1u);
    auto* icon = icons.front();
    const auto id = icon->getIdString();
    const auto holds = [&id] (const juce::ValueTree& element) {
        const auto* ids = element.getProperty (DocumentKeys::marginIcons).getArray();
        return ids != nullptr && ids->contains (id);
    };
    ASSERT_TRUE (holds (textBox));
    // The picture, further down the page, is where the icon goes.
    auto* imageArea = findArea (image);
    ASSERT_NE (imageArea, nullptr);

    struct Case
    {
        int role;
        bool moves;
    };
    for (const auto c : { Case { 1, false }, Case { 4, true } })
    {
        SCOPED_TRACE (c.role);
        setRole (c.role);
        settle();
        const auto& from = icon->getBounds();
        const float x = (from.minX + from.maxX) / 2, y = (from.minY + from.maxY) / 2;
        const float dropY = (imageArea->getBounds().minY + imageArea->getBounds().maxY) / 2;
        view->pressAt (x, y, {});
        view->dragTo (x, (y + dropY) / 2, {});
        view->dragTo (x, dropY, {});
        view->releaseAt (x, dropY, {});
        layOut();
        EXPECT_EQ (holds (image), c.moves);
        EXPECT_EQ (holds (textBox), ! c.moves);
        EXPECT_FALSE (holds (question) || holds (score));
    }
    // The teacher's drag is one step: one undo gives the icon back to the text box.
    EXPECT_TRUE (undo());
    layOut();
    EXPECT_TRUE (holds (textBox));
}

namespace
{
// The same, with the music inspector registered as the program registers it.
struct TeacherNotationEditing : ElementPanelWindowFixture
{
    void SetUp() override
    {
        registerMusicPanels (getPanelFactories());
        ElementPanelWindowFixture::SetUp();
    }
};
} // namespace

TEST_F (TeacherNotationEditing, StartNewLineTakesTheLayoutLockBeforeItTouchesTheScoreOrTheCaret)
{
    setRole (4);
    openDocumentOfEveryKind();
    auto* flow = dynamic_cast<Vl2NotationFlow*> (Element::getNotation (score).get());
    ASSERT_NE (flow, nullptr);
    ASSERT_NE (flow->hostArea, nullptr) << "the score is laid out";
    caretBefore (findArea (textBox));
    auto* caretBeforeClick = view->getCursor().getArea();
    getDocumentManager().setActiveElement (score, document->getDocumentTree());
    auto* music = findPanel<MusicControls> (panelIds::musicControls);
    ASSERT_NE (music, nullptr);
    auto& notation = music->getNotationControls();
    const int violations = getLockOrderViolations();

    // Another thread holds the layout lock, as the layout thread does during a pass. When
    // the button's handler asks for the lock, that thread looks at the caret and at the
    // score's own lock, and only then lets go.
    auto& shared = getLayoutLockShared();
    std::atomic<bool> holding { false };
    AreaBase* caretWhileWaiting = nullptr;
    bool scoreLockFree = false;
    std::thread layoutPass ([&] {
        std::unique_lock lock (shared.mutex);
        holding = true;
        while (shared.lockWaiting.load() == 0)
            std::this_thread::yield();
        caretWhileWaiting = view->getCursor().getArea();
        scoreLockFree = flow->getObjectLock().try_lock();
        if (scoreLockFree)
            flow->getObjectLock().unlock();
    });
    while (! holding)
        std::this_thread::yield();
    notation.buttonClicked (&notation.getStaffAndSystem().startNewLine);
    layoutPass.join();
    EXPECT_EQ (caretWhileWaiting, caretBeforeClick) << "the caret moved before the layout lock was taken";
    EXPECT_TRUE (scoreLockFree) << "the score's lock was held while waiting for the layout lock";

    // The line break stands right before the score.
    layOut();
    auto* buffer = Element::getBuffer (document->getDocumentTree());
    EXPECT_TRUE (buffer->getElementTree (3).hasType ("lineBreak")) << buffer->getElementTree (3).getType().toString();
    EXPECT_EQ (buffer->getElementTree (4), score);
    EXPECT_EQ (getLockOrderViolations(), violations);
}
