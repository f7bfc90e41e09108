/*
 * Checks the containers that hold an engraved item's drawing. A Stamp keeps two lists of Graphic,
 * real ink and markup, and measures only the first: a graphic's outline or glyph goes through its
 * own transform, then the stamp's. Text blocks are owned by their graphic and duplicated with it,
 * while owner and node are plain pointers that copies share. The stamp itself can live in a node's
 * reference-counted typesettingInfo slot, from which modern::stamp fetches it.
 */
#include "engraving/Stamp.h"

#include "EngravingFixtures.h"

#include <gtest/gtest.h>

namespace engraving_stamp_test
{

using modern::Stamp;

namespace
{
// The point (x, y) is the lower left corner, so square (-2, 0, 1) spans -2 to -1 across and 0 to 1
// up.
VectorPath square (float x, float y, float side)
{
    VectorPath p;
    p.append (PathInstruction (Vec2 (x, y), true));
    p.append (PathInstruction (Vec2 (x + side, y), false));
    p.append (PathInstruction (Vec2 (x + side, y + side), false));
    p.append (PathInstruction (Vec2 (x, y + side), false));
    p.append (PathInstruction());
    return p;
}

void expectBox (const Box2& box, float left, float bottom, float right, float top)
{
    // A fatal assertion leaves only this helper, so the calling test goes on after an empty box.
    ASSERT_FALSE (box.isEmpty());
    EXPECT_FLOAT_EQ (box.left(), left);
    EXPECT_FLOAT_EQ (box.bottom(), bottom);
    EXPECT_FLOAT_EQ (box.right(), right);
    EXPECT_FLOAT_EQ (box.top(), top);
}

struct RestGlyphs
{
    RestGlyphs() { engravingtest::readRestTypeface (typeface); }
    NotationTypeface typeface;
};
} // namespace

TEST (Stamp, ANewStampIsEmptyAndDirty)
{
    graph::Island island;
    const Stamp s (&island);
    EXPECT_TRUE (s.graphics.empty());
    EXPECT_TRUE (s.markup.empty());
    EXPECT_TRUE (s.dirty);
    EXPECT_EQ (s.owner, &island);
    EXPECT_EQ (s.part, -1);
    EXPECT_EQ (s.instant, -1);
    EXPECT_EQ (s.lastGraphic(), nullptr);
    EXPECT_EQ (s.lastMarkupGraphic(), nullptr);
    EXPECT_TRUE (s.bounds().isEmpty());
}

TEST (Stamp, MarkupNeverCountsInTheBounds)
{
    Stamp s (nullptr);
    s.addMarkupGraphic() = square (0, 0, 5);
    EXPECT_TRUE (s.bounds().isEmpty());

    s.addGraphic() = square (1, 1, 1);
    // The union runs from this square's left edge, -2, to the first one's right edge, 1 + 1 = 2.
    // The markup square would have pushed right and top to 5.
    s.addGraphic() = square (-2, 0, 1);
    expectBox (s.bounds(), -2, 0, 2, 2);

    s.transform = Affine::translation (10, 20);
    expectBox (s.bounds(), 8, 20, 12, 22);
    // The given transform stands in for the stamp's own, so the shift by (10, 20) drops out.
    expectBox (s.boundsUnder (Affine::identity()), -2, 0, 2, 2);
}

TEST (Stamp, GraphicBoundsApplyTheGraphicsTransformFirst)
{
    Stamp::Graphic g;
    g = square (1, 0, 1);
    // In the opposite order x would run from (1 + 1) * 2 = 4 to (2 + 1) * 2 = 6, so the expected
    // box tells the two orders apart.
    g.transform = Affine::scale (2);
    // Outer after the graphic's transform: x from 1 + 2 * 1 to 1 + 2 * 2.
    expectBox (g.boundsUnder (Affine::translation (1, 0)), 3, 0, 5, 2);
}

TEST (Stamp, AGlyphGraphicTakesTheGlyphsBounds)
{
    RestGlyphs glyphs;
    Stamp s (nullptr);
    Stamp::Graphic& g = s.addGraphic();
    g = square (-50, -50, 100);   // ignored while a glyph is set
    g.glyph = glyphs.typeface.findGlyph (0xE4E5);
    ASSERT_NE (g.glyph, nullptr);
    // The right-hand factor acts first: the 0.5 em box grows to 2 spaces, then moves to 1 to 3
    // across and 2 to 4 up, and the stamp adds 10 to x.
    g.transform = Affine::translation (1, 2) * Affine::scale (4);
    s.transform = Affine::translation (10, 0);
    expectBox (s.bounds(), 11, 2, 13, 4);   // the 0.5 em square at four spaces to the em

    Stamp::Graphic withoutGlyph;
    EXPECT_TRUE (withoutGlyph.boundsUnder (Affine::identity()).isEmpty());
}

TEST (Stamp, AssigningAPathReplacesOnlyTheOutline)
{
    graph::NoteNode note;
    Stamp::Graphic g;
    g.colour = ColourRGBA (255, 0, 0);
    g.node = &note;
    g.strokeWidth = 0.3f;
    g.transform = Affine::scale (3);
    g = square (0, 0, 1);
    // The transform set earlier survives both assignments, so this square of side 2 measures 2 * 3
    // = 6.
    g = VectorPath (square (0, 0, 2));
    EXPECT_EQ (g.colour, ColourRGBA (255, 0, 0));
    EXPECT_EQ (g.node, &note);
    EXPECT_EQ (g.strokeWidth, 0.3f);
    expectBox (g.boundsUnder (Affine::identity()), 0, 0, 6, 6);
}

TEST (Stamp, LastGraphicIsTheOneAppendedLast)
{
    Stamp s (nullptr);
    // This reference is read again after more graphics are added, so a graphic must keep its
    // address while its list grows.
    Stamp::Graphic& first = s.addGraphic();
    Stamp::Graphic& second = s.addGraphic();
    Stamp::Graphic& markup = s.addMarkupGraphic();
    EXPECT_NE (&first, &second);
    EXPECT_EQ (s.lastGraphic(), &second);
    EXPECT_EQ (s.lastMarkupGraphic(), &markup);
    EXPECT_EQ (s.graphics.size(), 2u);
    EXPECT_EQ (s.markup.size(), 1u);

    // A default graphic.
    EXPECT_EQ (first.colour, ColourRGBA (0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ (first.glyph, nullptr);
    EXPECT_EQ (first.text, nullptr);
    EXPECT_EQ (first.strokeWidth, 0.0f);
    EXPECT_EQ (first.node, nullptr);
    EXPECT_TRUE (first.drawnBounds.isEmpty());
    EXPECT_EQ (first.drawIndex, -1);
    EXPECT_EQ (first.raiseOrder, 0);
}

TEST (Stamp, ResetEmptiesBothListsAndClearMarkupOnlyTheMarkup)
{
    graph::Island a, b;
    Stamp s (&a);
    s.addGraphic() = square (0, 0, 1);
    s.addMarkupGraphic() = square (0, 0, 1);
    s.addMarkupGraphic();
    // Cleared by hand, so the checks can tell that clearMarkup leaves the flag alone while reset
    // raises it again.
    s.dirty = false;
    s.transform = Affine::translation (3, 4);

    s.clearMarkup();
    EXPECT_EQ (s.graphics.size(), 1u);
    EXPECT_TRUE (s.markup.empty());
    EXPECT_FALSE (s.dirty);
    EXPECT_EQ (s.owner, &a);
    EXPECT_EQ (s.transform.e, 3.0f);

    // Markup goes back in so that reset has something to remove from both lists.
    s.addMarkupGraphic();
    s.reset (&b);
    EXPECT_TRUE (s.graphics.empty());
    EXPECT_TRUE (s.markup.empty());
    EXPECT_TRUE (s.dirty);
    EXPECT_EQ (s.owner, &b);
    EXPECT_EQ (s.transform.e, 0.0f);
    EXPECT_EQ (s.transform.f, 0.0f);
}

TEST (Stamp, CopiesOwnTheirGraphicsAndTextBlocks)
{
    FontSet fonts;
    graph::Island island;
    graph::NoteNode note;
    // Held on the heap, so the original can be destroyed while the copy is still in use.
    auto original = std::make_unique<Stamp> (&island);
    original->part = 2;
    original->instant = 7;
    original->dirty = false;
    original->transform = Affine::translation (5, 0);

    Stamp::Graphic& labelled = original->addGraphic();
    labelled = square (0, 0, 1);
    labelled.node = &note;
    labelled.raiseOrder = 3;
    labelled.text = std::make_unique<TextLayout> (fonts, 0, 7.0f, 0.0f, 0, ColourRGBA(), 0.5f);
    labelled.text->setText ("12");
    Stamp::Graphic& tie = original->addMarkupGraphic();
    tie.text = std::make_unique<TextLayout> (fonts, 0, 14.0f, 0.0f, 0, ColourRGBA(), 0.5f);
    tie.text->setText ("3");

    auto copy = std::make_unique<Stamp> (*original);
    EXPECT_EQ (copy->part, 2);
    EXPECT_EQ (copy->instant, 7);
    EXPECT_FALSE (copy->dirty);
    EXPECT_EQ (copy->owner, &island);
    EXPECT_EQ (copy->transform.e, 5.0f);
    ASSERT_EQ (copy->graphics.size(), 1u);
    ASSERT_EQ (copy->markup.size(), 1u);

    Stamp::Graphic& copied = *copy->graphics[0];
    EXPECT_NE (&copied, &labelled);
    EXPECT_EQ (copied.node, &note);
    EXPECT_EQ (copied.raiseOrder, 3);
    ASSERT_NE (copied.text, nullptr);
    EXPECT_NE (copied.text.get(), labelled.text.get());
    EXPECT_NE (copy->markup[0]->text.get(), tie.text.get());
    expectBox (copy->bounds(), 5, 0, 6, 1);

    // Each stamp frees its own blocks: the copy stays whole when the original goes.
    original.reset();
    // labelled and tie refer into the destroyed original from here on, so only the copy's graphics
    // may be read.
    EXPECT_EQ (copied.text->characters.size(), 2);
    EXPECT_EQ (copy->markup[0]->text->characters.size(), 1);
    EXPECT_EQ (copied.text->size, 7.0f);
    // Destroying the copy as well would free a text block twice if the two stamps shared one.
    copy.reset();
}

TEST (Stamp, GraphicCopyAssignmentCopiesTheTextBlock)
{
    FontSet fonts;
    Stamp::Graphic a, b;
    a.text = std::make_unique<TextLayout> (fonts, 0, 9.0f, 0.0f, 0, ColourRGBA(), 0.5f);
    a.text->setText ("abc");
    a.strokeWidth = 0.25f;
    b = a;
    ASSERT_NE (b.text, nullptr);
    EXPECT_NE (b.text.get(), a.text.get());
    EXPECT_EQ (b.text->characters.size(), 3);
    EXPECT_EQ (b.strokeWidth, 0.25f);
    // An assignment that released its own block before reading the source would lose the text
    // here.
    b = b;   // self-assignment keeps the block
    ASSERT_NE (b.text, nullptr);
    EXPECT_EQ (b.text->characters.size(), 3);
}

TEST (Stamp, ANodesStampIsFoundInItsTypesettingSlot)
{
    graph::Island bare, numbered, stamped;
    // A plain typesetting record is not a stamp, so the lookup has to tell the record's type and
    // give null, just as for an empty slot.
    numbered.typesettingInfo.reset (new graph::MusicNode::TypesettingInfo);
    // The slot takes ownership, so s is not deleted here and stays usable as long as some slot
    // holds it.
    auto* s = new Stamp (&stamped);
    stamped.typesettingInfo.reset (s);

    EXPECT_EQ (modern::stamp (bare), nullptr);
    EXPECT_EQ (modern::stamp (numbered), nullptr);
    EXPECT_EQ (modern::stamp (stamped), s);

    // Shared with another node's slot, the stamp lives until both let go.
    graph::Island sharing;
    sharing.typesettingInfo = stamped.typesettingInfo;
    stamped.typesettingInfo.reset();
    EXPECT_EQ (modern::stamp (sharing), s);
    EXPECT_EQ (sharing.typesettingInfo.strongReferenceCount(), 1);
}

} // namespace engraving_stamp_test
