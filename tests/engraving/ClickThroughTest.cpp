/*
 * Checks which drawn item a click picks and how picking changes the next click. Items are
 * registered with a ClickThroughManager, and findTopmostAt both answers and raises: it advances
 * the counter and writes it to the chosen item's raiseOrder, so the order of calls matters.
 * Further tests engrave a Piece to check the same raising for the notes of a chord, and turn a
 * point into a staff position.
 */
#include "engraving/Piece.h"

#include "engraving/PieceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace piecetest;
using modern::ClickThroughManager;
using modern::Stamp;

namespace
{
// Items drawn over one box, each showing its own note.
struct Stack
{
    // Items and notes live on the heap, so the pointers handed out here stay valid while the
    // vectors grow.
    explicit Stack (int n, Box2 box = Box2 (1.0f, 1.0f, 2.0f, 2.0f))
    {
        for (int i = 0; i < n; ++i)
        {
            notes.push_back (std::make_unique<graph::NoteNode>());
            items.push_back (std::make_unique<Stamp::Graphic>());
            items.back()->node = notes.back().get();
            items.back()->drawnBounds = box;
            manager.registerItem (items.back().get());
        }
    }

    // Asking counts as a click: it raises the chosen item and so changes the next answer. Gives
    // the item's index, or -1 when nothing in the stack was chosen.
    int chosenAt (Vec2 p)
    {
        Stamp::Graphic* chosen = manager.findTopmostAt (p);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].get() == chosen)
                return int (i);
        return -1;
    }

    std::vector<std::unique_ptr<graph::NoteNode>> notes;
    std::vector<std::unique_ptr<Stamp::Graphic>> items;
    // Declared last and so destroyed first, while the items registered with it still exist.
    ClickThroughManager manager;
};
} // namespace

TEST (ClickThrough, RepeatedClicksCycleThroughStackedItems)
{
    Stack stack (3);
    std::vector<int> chosen;
    for (int click = 0; click < 4; ++click)
        chosen.push_back (stack.chosenAt (Vec2 (1.5f, 1.5f)));
    // The item raised longest ago is chosen, and items never raised go in order of registration.
    // After three clicks the raise orders are 1, 2, 3, so the fourth click returns to item 0 and
    // gives it 4.
    EXPECT_EQ (chosen, (std::vector<int> { 0, 1, 2, 0 }));
    EXPECT_EQ (stack.manager.counter, 4);
    EXPECT_EQ (stack.items[0]->raiseOrder, 4);
}

TEST (ClickThrough, ItemsAreHitSlightlyBelowAndNearSlightlyAround)
{
    struct Case
    {
        const char* name;
        Vec2 point;
        int chosen;
    };
    // The item spans y 1 to 2 (drawn bounds given in reverse corner order).
    const Case cases[] = {
        { "inside", { 1.5f, 1.5f }, 0 },
        { "0.02 below", { 1.5f, 0.98f }, 0 },
        { "0.01 above: near", { 1.5f, 2.01f }, 0 },
        { "0.03 above", { 1.5f, 2.03f }, -1 },
        { "0.01 right: near", { 2.01f, 1.5f }, 0 },
        { "0.03 right", { 2.03f, 1.5f }, -1 },
        { "0.06 below", { 1.5f, 0.94f }, -1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new stack for each case, so that no earlier click has raised the item.
        Stack stack (1, Box2 (2.0f, 2.0f, 1.0f, 1.0f));
        EXPECT_EQ (stack.chosenAt (c.point), c.chosen);
    }
}

// Two notes a step apart (boxes one space high, the upper one registered first): the
// allowance below the upper notehead covers the top of the lower one. Of the notes hit, the
// one whose notehead is nearer the point is chosen, at every click; items that show no note
// (a mark) still take their turn, and noteheads drawn at one place still cycle.
TEST (ClickThrough, OfTheNotesHitTheNearestNoteheadIsChosen)
{
    Stack stack (2);
    stack.items[0]->drawnBounds = Box2 (1.0f, 1.0f, 2.0f, 2.0f);   // the upper note
    stack.items[1]->drawnBounds = Box2 (1.0f, 0.0f, 2.0f, 1.0f);   // the lower note
    for (int click = 0; click < 3; ++click)
    {
        // Both notes are hit at 0.99, and the middle of the lower box is nearer (0.49 against
        // 0.51). Without the distance rule the clicks would alternate between the two.
        EXPECT_EQ (stack.chosenAt (Vec2 (1.5f, 0.99f)), 1) << "click " << click;
        EXPECT_EQ (stack.chosenAt (Vec2 (1.5f, 1.01f)), 0) << "click " << click;
    }

    graph::MarkupToken mark;
    Stamp::Graphic markItem;
    markItem.node = &mark;
    // The mark covers the point too and shows no note, so it shares the clicks with the lower
    // notehead. The upper one is hit as well but stays out, being the farther note.
    markItem.drawnBounds = Box2 (1.2f, 0.8f, 1.8f, 1.2f);
    stack.manager.registerItem (&markItem);
    std::vector<Stamp::Graphic*> chosen;
    for (int click = 0; click < 2; ++click)
        chosen.push_back (stack.manager.findTopmostAt (Vec2 (1.5f, 0.99f)));
    EXPECT_NE (std::find (chosen.begin(), chosen.end(), &markItem), chosen.end());
    EXPECT_NE (std::find (chosen.begin(), chosen.end(), stack.items[1].get()), chosen.end());
    EXPECT_EQ (std::find (chosen.begin(), chosen.end(), stack.items[0].get()), chosen.end());

    Stack unison (3);
    // The third box also contains the point, but its middle is 0.2 away while the other two are
    // centred on it. Only those two cycle.
    unison.items[2]->drawnBounds = Box2 (1.0f, 1.2f, 2.0f, 2.2f);
    std::vector<int> order;
    for (int click = 0; click < 3; ++click)
        order.push_back (unison.chosenAt (Vec2 (1.5f, 1.5f)));
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 0 }));
}

TEST (ClickThrough, AHitIsPreferredToANearItem)
{
    Stack stack (2);
    // Ends 0.01 under the point. Registered first, it would win a plain tie, so the result shows
    // that a real hit comes before a near one.
    stack.items[0]->drawnBounds = Box2 (1.0f, 1.0f, 2.0f, 1.49f);   // only near (1.5, 1.5)
    EXPECT_EQ (stack.chosenAt (Vec2 (1.5f, 1.5f)), 1);
}

TEST (ClickThrough, TheChosenItemRaisesEveryItemOfItsNodeAndWhatAMarkPointsAt)
{
    Stack stack (3);
    // Items 0 and 1 now show the same note, so choosing either gives both the same raise order.
    // Item 2 is moved away and keeps 0.
    stack.items[1]->node = stack.notes[0].get();
    stack.items[2]->drawnBounds = Box2 (5.0f, 5.0f, 6.0f, 6.0f);
    EXPECT_EQ (stack.chosenAt (Vec2 (1.5f, 1.5f)), 0);
    EXPECT_EQ (stack.items[1]->raiseOrder, stack.items[0]->raiseOrder);
    EXPECT_EQ (stack.items[2]->raiseOrder, 0);

    graph::MarkupToken mark;
    // Through this link, choosing the mark also raises item 2, which shows the linked note but
    // lies nowhere near the click.
    mark.mirrorSelectionNodes.add (stack.notes[2].get());
    Stamp::Graphic markItem;
    markItem.node = &mark;
    markItem.drawnBounds = Box2 (8.0f, 8.0f, 9.0f, 9.0f);
    stack.manager.registerItem (&markItem);
    stack.manager.registerItem (nullptr);
    // Three stacked items and the mark; the null was not added.
    EXPECT_EQ (stack.manager.items.size(), 4u);
    EXPECT_EQ (stack.manager.findTopmostAt (Vec2 (8.5f, 8.5f)), &markItem);
    EXPECT_EQ (stack.items[2]->raiseOrder, markItem.raiseOrder);
}

TEST (ClickThrough, ChordNotesAreBroughtToFrontUnlessLocked)
{
    auto* g = new HandGraph;
    graph::ChordToken* chord = g->chord (0, 1, 1, { 0, 4 });
    modern::Piece piece (g, modern::House(), &context());
    testing::internal::CaptureStdout();
    // The stamp's graphics are read below, so engraving has to come first. Its console output is
    // captured and dropped.
    piece.engrave (true);
    testing::internal::GetCapturedStdout();

    const auto notes = chord->noteNodes();
    for (graph::NoteNode* n : notes)
        n->locked = true;
    // With both notes locked there is nothing to raise, and the counter must not advance either.
    EXPECT_EQ (piece.bringChordNoteToFront (chord, false), nullptr);
    EXPECT_EQ (piece.counter, 0);

    notes[1]->locked = false;
    EXPECT_EQ (piece.bringChordNoteToFront (chord, false), notes[1]);
    // Passing true lets a locked note be chosen: notes[0] is still locked, and it is its turn
    // because notes[1] was raised just before.
    EXPECT_EQ (piece.bringChordNoteToFront (chord, true), notes[0]);
    const Stamp& stamp = stampOf (g->islands[0]);
    int raised = 0;
    for (const auto& item : stamp.graphics)
        if (item->node == notes[0] && item->raiseOrder == piece.counter)
            ++raised;
    // Unlike a group raise, this raises a single graphic of the note.
    EXPECT_EQ (raised, 1);

    // A group raise gives every item of the node one new order.
    piece.bringGroupToFront (modern::stamp (*g->islands[0]), notes[1]);
    for (const auto& item : stamp.graphics)
    {
        if (item->node == notes[1])
        {
            EXPECT_EQ (item->raiseOrder, piece.counter);
        }
    }

    // Belongs to no engraved stamp, so there is nothing to raise.
    graph::NoteNode loose;
    EXPECT_FALSE (piece.bringToFront (&loose));
}

TEST (ClickThrough, HitTestingGivesTheStaffPositionUnderThePoint)
{
    auto* g = new HandGraph;
    graph::ChordToken* chord = g->chord (0, 1, 1, { 0 });
    modern::Piece piece (g, modern::House(), &context());
    testing::internal::CaptureStdout();
    piece.engrave (true);
    testing::internal::GetCapturedStdout();
    graph::NoteNode* note = chord->noteNodes().front();
    Stamp& stamp = stampOf (g->islands[0]);

    modern::System system;
    // Heights of the rows' middle lines in staff spaces; the point is scaled by SpaceHeight before
    // it is passed.
    system.rowY = { 21.0f, 9.0f, 0.0f };
    const float space = piece.house->SpaceHeight;
    struct Case
    {
        int row;
        float spacesFromMiddle;
        int position;
    };
    // Two positions make a space, and halves round upward: 1.25 spaces is 2.5, giving 3, while
    // -1.25 is -2.5, giving -2. Rows 7 and -1 have no entry in rowY and give 0.
    const Case cases[] = { { 1, 1.25f, 3 }, { 1, -1.25f, -2 }, { 0, 0.0f, 0 }, { 0, 2.0f, 4 }, { 1, 0.24f, 0 },
                           { 7, 1.25f, 0 }, { -1, 1.25f, 0 } };
    for (const Case& c : cases)
    {
        // The row is read from the stamp that holds the note, so changing the part moves the same
        // note between rows.
        stamp.part = c.row;
        const float y = c.row >= 0 && c.row < 3 ? system.rowY[std::size_t (c.row)] : 0.0f;
        EXPECT_EQ (ClickThroughManager::hitTestNode (system, note, Vec2 (0.0f, (y + c.spacesFromMiddle) * space),
                                                     *piece.house),
                   c.position)
            << "row " << c.row << " at " << c.spacesFromMiddle;
    }

    graph::NoteNode loose;
    EXPECT_EQ (ClickThroughManager::hitTestNode (system, &loose, Vec2 (0.0f, 1.0f), *piece.house), 0);
}
