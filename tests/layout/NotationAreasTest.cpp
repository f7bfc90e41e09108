/*
 * Builds small scores on a test sheet, lays them out and checks how the systems of one score are
 * shared among a chain of notation areas, one area to a page. A score holds its typeset regions
 * and points to one host area; an edit asks the score for a relayout, and the next layout typesets
 * it and hands the systems out from the first area of the chain. Trees and scores are changed
 * under the layout lock, and layout() runs after that lock is given up. The typesetting counter is
 * shared by all areas, so the tests compare differences and not totals.
 */
#include "BlockTestSupport.h"

using namespace blocktest;

namespace blocktest
{
// The system indices of each notation area of the score, in order.
std::vector<std::vector<int>> chainSystems (AreaBase* root, const Vl2NotationFlow* flow)
{
    std::vector<std::vector<int>> chain;
    for (auto* area : all<Veltrana2NotationArea> (root))
    {
        if (area->getNotation() != flow)
            continue;
        // The entry is added before the children are read, so an area without systems shows up as
        // an empty list and fails the comparisons below.
        chain.emplace_back();
        for (auto& c : area->getChildren())
            chain.back().push_back (static_cast<Veltrana2NotationSystemArea&> (c).getSystemIndex());
    }
    return chain;
}

// A letter page whose content is high enough for three systems of the test scores.
void pageForThreeSystems (Sheet& sheet)
{
    juce::ValueTree page ("page");
    // In layout units this is 950 high; less the default margins of 100 at top and bottom, 750
    // remain for systems. The page must be in the tree before the first layout.
    page.setProperty ("pageHeight", 2.0 + 7.5, nullptr);
    sheet.document.getDocumentTree().appendChild (page, nullptr);
}
} // namespace blocktest

TEST (NotationAreas, SystemsFlowOverPagesAndAShorterScoreLeavesNoEmptyArea)
{
    Sheet sheet;
    pageForThreeSystems (sheet);
    auto flow = sheet.addScore (28);
    const int before = Veltrana2NotationArea::typesettingCount();
    sheet.layout();

    // A fatal check, because the system indices read below are used as subscripts into regions.
    ASSERT_EQ (flow->regions.size(), 5u);
    EXPECT_EQ (chainSystems (sheet.engine.getRoot(), flow.get()), (std::vector<std::vector<int>> { { 0, 1, 2 }, { 3, 4 } }));
    const auto areas = all<Veltrana2NotationArea> (sheet.engine.getRoot());
    const auto pages = all<PageContentArea> (sheet.engine.getRoot());
    ASSERT_EQ (pages.size(), 2u);
    EXPECT_TRUE (areas[0]->hasAncestor (pages[0]));
    EXPECT_TRUE (areas[1]->hasAncestor (pages[1]));

    // Systems stack from their area's top, each its own region's size.
    for (auto* area : areas)
    {
        // The running top starts at the area's own edge and moves to the bottom of each system, so
        // a gap or an overlap fails at the system where it starts. After the loop it must equal
        // the area's bottom, which rules out space left under the last system.
        float top = area->getBounds().minY;
        for (auto& c : area->getChildren())
        {
            auto& system = static_cast<Veltrana2NotationSystemArea&> (c);
            const auto& region = *flow->regions[static_cast<std::size_t> (system.getSystemIndex())];
            EXPECT_FLOAT_EQ (system.getBounds().minY, top);
            EXPECT_FLOAT_EQ (system.getBounds().width(), region.size.x);
            EXPECT_FLOAT_EQ (system.getBounds().height(), region.size.y);
            top = system.getBounds().maxY;
        }
        EXPECT_FLOAT_EQ (area->getBounds().maxY, top);
        EXPECT_EQ (area->getNotation(), flow.get());
    }
    const int afterFirstLayout = Veltrana2NotationArea::typesettingCount();
    EXPECT_EQ (afterFirstLayout - before, 1) << "a score over two pages is typeset once";

    // The score shortened to four systems (as a restored score replaces it).
    auto shorter = scoreOf (barsOfMusic (24), &sheet.document.getDocumentProxy());
    {
        // The layout lock is taken before the object lock wherever both are held here; keep that
        // order. Both end with this block, before layout() runs.
        ScopedLayoutLock lock (&sheet.engine);
        ScopedObjectLock object (*flow);
        ASSERT_NE (flow->hostArea, nullptr);
        // The score is replaced through its host area alone, yet the whole chain has to follow:
        // after the layout no area may still refer to the old score. The relayout is then asked of
        // the new score, since the old one is no longer shown.
        flow->hostArea->setNotation (*shorter);
        shorter->requestRelayout (false, nullptr);
    }
    sheet.layout();
    ASSERT_EQ (shorter->regions.size(), 4u);
    EXPECT_EQ (chainSystems (sheet.engine.getRoot(), shorter.get()), (std::vector<std::vector<int>> { { 0, 1, 2 }, { 3 } }));
    EXPECT_TRUE (chainSystems (sheet.engine.getRoot(), flow.get()).empty());
    for (auto* area : all<Veltrana2NotationArea> (sheet.engine.getRoot()))
        EXPECT_FALSE (area->isEmpty());
    for (auto* system : all<Veltrana2NotationSystemArea> (sheet.engine.getRoot()))
        EXPECT_GE (system->getSystemIndex(), 0);

    // Down to one system: the continuation goes.
    auto single = scoreOf (barsOfMusic (4), &sheet.document.getDocumentProxy());
    {
        ScopedLayoutLock lock (&sheet.engine);
        ScopedObjectLock object (*shorter);
        shorter->hostArea->setNotation (*single);
        single->requestRelayout (false, nullptr);
    }
    sheet.layout();
    EXPECT_EQ (chainSystems (sheet.engine.getRoot(), single.get()), (std::vector<std::vector<int>> { { 0 } }));
    // With system 0 alone on the first page, the second page has nothing left to hold and must go
    // along with its area.
    EXPECT_EQ (all<PageContentArea> (sheet.engine.getRoot()).size(), 1u);
}

TEST (NotationAreas, TypesettingRunsOnlyWhenAskedOrWhenTheWidthChanges)
{
    Sheet sheet;
    auto flow = sheet.addScore (12);
    const int start = Veltrana2NotationArea::typesettingCount();
    sheet.layout();
    EXPECT_EQ (Veltrana2NotationArea::typesettingCount() - start, 1);
    EXPECT_FLOAT_EQ (flow->width, 650.0f);

    // Laid out again and again, a clean score at the same width is not typeset.
    auto* area = all<Veltrana2NotationArea> (sheet.engine.getRoot()).front();
    for (int i = 0; i < 3; ++i)
    {
        {
            ScopedLayoutLock lock (&sheet.engine);
            // Restarting from the root sends the whole tree through layout again without asking
            // the score for a relayout, so the counter must stay at one after three passes.
            sheet.engine.restartFrom (sheet.engine.getRoot());
        }
        sheet.layout();
    }
    EXPECT_EQ (Veltrana2NotationArea::typesettingCount() - start, 1);
    EXPECT_FALSE (area->isTypesettingPending());

    // A new page width: once, at the new content width; the systems follow.
    juce::ValueTree page ("page");
    page.setProperty ("pageWidth", 10.0, nullptr);
    {
        ScopedLayoutLock lock (&sheet.engine);
        sheet.document.getDocumentTree().appendChild (page, nullptr);
        // Attaching a new root builds new areas from the tree, so the area found earlier must not
        // be used after this; the lines below look the areas up again. The score itself lives on,
        // and its width goes from 650 to 1000 - 100 - 100 = 800.
        sheet.engine.attachRoot (AreaFactory::document (sheet.engine, sheet.document.getDocumentTree()),
                                 sheet.document.getGradeReportTree());
    }
    sheet.layout();
    EXPECT_EQ (Veltrana2NotationArea::typesettingCount() - start, 2);
    EXPECT_FLOAT_EQ (flow->width, 800.0f);
    for (auto* system : all<Veltrana2NotationSystemArea> (sheet.engine.getRoot()))
        EXPECT_LE (system->getBounds().width(), 800.0f);

    // An edit asks for it.
    {
        ScopedLayoutLock lock (&sheet.engine);
        ScopedObjectLock object (*flow);
        EXPECT_NE (flow->hostArea, nullptr);
        flow->requestRelayout (false, nullptr);
        // Read while the locks are still held, because the next layout does the typesetting and
        // clears the pending state.
        EXPECT_TRUE (all<Veltrana2NotationArea> (sheet.engine.getRoot()).front()->isTypesettingPending());
    }
    sheet.layout();
    EXPECT_EQ (Veltrana2NotationArea::typesettingCount() - start, 3);
}

TEST (NotationAreas, NarrowerTypesettingLeavesNoFormerEdges)
{
    Sheet sheet;
    auto flow = sheet.addScore (12);
    sheet.layout();
    auto* area = all<Veltrana2NotationArea> (sheet.engine.getRoot()).front();
    EXPECT_FLOAT_EQ (area->getBounds().width(), 650.0f);

    juce::ValueTree page ("page");
    // Margins of 200 on both sides leave 850 - 200 - 200 = 450 of the former 650.
    page.setProperty ("leftMarginWidth", 2.0, nullptr);
    page.setProperty ("rightMarginWidth", 2.0, nullptr);
    {
        ScopedLayoutLock lock (&sheet.engine);
        sheet.document.getDocumentTree().appendChild (page, nullptr);
        sheet.engine.attachRoot (AreaFactory::document (sheet.engine, sheet.document.getDocumentTree()),
                                 sheet.document.getGradeReportTree());
    }
    sheet.layout();
    area = all<Veltrana2NotationArea> (sheet.engine.getRoot()).front();
    EXPECT_FLOAT_EQ (flow->width, 450.0f);
    // An upper bound is enough, as systems may be narrower than the content. An area that kept its
    // earlier edges would still measure 650 and fail here.
    EXPECT_LE (area->getBounds().width(), 450.0f);
    EXPECT_LE (area->getBounds().maxX, all<PageContentArea> (sheet.engine.getRoot()).front()->getBounds().maxX);
}

TEST (NotationAreas, AnEditInTheContinuationRestartsFromTheChainsFirstArea)
{
    Sheet sheet;
    pageForThreeSystems (sheet);
    auto flow = sheet.addScore (28);
    sheet.layout();
    const auto areas = all<Veltrana2NotationArea> (sheet.engine.getRoot());
    ASSERT_EQ (areas.size(), 2u);

    // Held until the explicit release below, so that no layout runs between the steps and the
    // restart area can be read after each of them.
    ScopedLayoutLock lock (&sheet.engine);
    {
        ScopedObjectLock object (*flow);
        // Makes the second area the host, so the edit appears to come from the continuation and
        // the restart is first set there.
        flow->hostArea = areas[1];
        flow->requestRelayout (false, nullptr);
    }
    EXPECT_EQ (sheet.engine.getRestartArea(), areas[1]);

    // The continuation's own layout step typesets and hands the systems out from the start.
    areas[1]->prepareLayout();
    // New typesetting can change which systems belong on the first page, so the restart has to
    // move back to the head of the chain. Starting at the continuation would leave the first area
    // with its old share. The host stays as it was.
    EXPECT_EQ (sheet.engine.getRestartArea(), areas[0]);
    EXPECT_EQ (flow->hostArea, areas[1]);
    lock.release();
    sheet.layout();
    EXPECT_EQ (chainSystems (sheet.engine.getRoot(), flow.get()), (std::vector<std::vector<int>> { { 0, 1, 2 }, { 3, 4 } }));
}

TEST (NotationAreas, ADetachedPartHandsTheScoreToTheRemainingChain)
{
    Sheet sheet;
    pageForThreeSystems (sheet);
    auto flow = sheet.addScore (28);
    sheet.layout();
    auto areas = all<Veltrana2NotationArea> (sheet.engine.getRoot());
    ASSERT_EQ (areas.size(), 2u);

    ScopedLayoutLock lock (&sheet.engine);
    flow->hostArea = areas[1];
    // Detaching the host must pass that role to an area still in the chain, or the score would
    // point to an area that is no longer laid out.
    areas[1]->detach (true);
    EXPECT_EQ (flow->hostArea, areas[0]);

    // Set again so that the second half does not depend on the outcome of the first. With no area
    // left to take over, the host becomes null.
    flow->hostArea = areas[0];
    areas[0]->detach (true);
    EXPECT_EQ (flow->hostArea, nullptr);
}

TEST (NotationAreas, AScoreWithoutMusicIsAnAreaWithoutSystems)
{
    Sheet sheet;
    sheet.add (juce::ValueTree ("vl2notation"));
    sheet.addText ("after");
    sheet.layout();

    const auto areas = all<Veltrana2NotationArea> (sheet.engine.getRoot());
    ASSERT_EQ (areas.size(), 1u);
    EXPECT_EQ (areas[0]->getNotation(), nullptr);
    EXPECT_TRUE (areas[0]->getChildren().empty());
    // Having no children does not make an area empty: the element keeps its place before the text
    // that follows, unlike a continuation that has run out of systems.
    EXPECT_FALSE (areas[0]->isEmpty());
    EXPECT_TRUE (areas[0]->getBounds().isIndexable());
}

TEST (NotationAreas, NoContentWidthNoTypesetting)
{
    Sheet sheet;
    juce::ValueTree page ("page");
    // The two margins take 1000 of a page 850 wide, so no content width is left. The score must
    // then stay untypeset and still be marked as needing it.
    page.setProperty ("leftMarginWidth", 5.0, nullptr);
    page.setProperty ("rightMarginWidth", 5.0, nullptr);
    sheet.document.getDocumentTree().appendChild (page, nullptr);
    auto flow = sheet.addScore (4);
    const int start = Veltrana2NotationArea::typesettingCount();
    sheet.layout();
    EXPECT_EQ (Veltrana2NotationArea::typesettingCount(), start);
    EXPECT_TRUE (flow->regions.empty());
    EXPECT_TRUE (flow->needsTypeset);
}
