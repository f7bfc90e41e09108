/*
 * Lays out and paints text on three nested levels: a line holds segments of free width, a segment
 * holds glyphs, and a glyph measures and draws one character. Placement goes down through
 * placeChild, which sets a child beside its predecessor or reports that it must move on.
 * Measurements come back up: the child hooks feed the largest ascent and descent into trackers,
 * and trackersChanged turns those into a baseline and height and restarts layout where they
 * differ. Afterwards finishLayout justifies a segment, or records a line's box so that
 * keepsSubtree can tell whether the line may move as a whole.
 */
#include "layout/TextAreas.h"

#include "layout/LayoutEngine.h"
#include "layout/PageAreas.h"
#include "layout/PropertyValues.h"
#include "layout/TextResources.h"

#include <algorithm>
#include <array>
#include <typeinfo>
#include <cmath>

namespace
{
namespace P
{
const juce::Identifier character ("character"), fontSize ("fontSize"), font ("font"), color ("color"),
    backColor ("backColor"), justification ("justification"), bold ("bold"), italic ("italic");
}

const juce::Identifier glyphType ("glyph");


using PropertyValues::colourProperty;
using PropertyValues::intProperty;

juce::Rectangle<float> toRectangle (const AreaBox& b) { return { b.minX, b.minY, b.width(), b.height() }; }

// The space a music symbol keeps on each side, as a share of the glyph's height.
constexpr float symbolBearing = 0.05f;

bool isSpace (int c) { return juce::CharacterFunctions::isWhitespace (static_cast<juce::juce_wchar> (c)); }

// GlyphArea has no subclasses: an exact type test is enough, and much cheaper than a cast
// through the area's bases.
GlyphArea* glyphAt (AreaBase& area) { return typeid (area) == typeid (GlyphArea) ? static_cast<GlyphArea*> (&area) : nullptr; }
} // namespace

//==============================================================================
GlyphArea::GlyphArea (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
    : AreaDrawableBase (e, b, be, ThroughBufferElement {})
{
    // The font stands last, after the character, size, bold and italic values that applyFont
    // reads. The list is static, so glyphs share it instead of building eight identifiers each.
    static const std::array<juce::Identifier, 8> initial { P::character, P::fontSize, P::color, P::backColor,
                                                           P::justification, P::bold, P::italic, P::font };
    engine.applyElementProperties (*this, initial);
}

// Reads the changed value again from the element tree. Character, size, font, bold and italic end
// in applyFont because they affect the measurements; the colours and the justification leave font
// and advance alone.
void GlyphArea::elementPropertyChanged (const juce::Identifier& property)
{
    const auto tree = getElementTree();

    if (property == P::character)
    {
        character = intProperty (tree, P::character, 0);
        applyFont (fontIndex);
    }
    else if (property == P::fontSize)
    {
        // A non-finite size reads as the default; a size of 0 or less gives a glyph of no height.
        // A glyph is no taller than the largest font the framework draws (whatever it is asked
        // for): a size of 10^30 points would otherwise reach past every later page, each of
        // which would weigh it as an obstacle.
        const auto value = PropertyValues::floatProperty (tree, P::fontSize, 12.0f);
        // The height is twice the stored size, so the default of 12 gives 24 before the cap is
        // applied.
        height = value > 0.0f && std::isfinite (value * 2.0f) ? std::min (value * 2.0f, largestFontHeight) : 0.0f;
        applyFont (fontIndex);
    }
    else if (property == P::font)
    {
        applyFont (intProperty (tree, P::font, 0));
    }
    else if (property == P::color)
    {
        colour = colourProperty (tree, P::color, 0xff000000);
    }
    else if (property == P::justification)
    {
        // Kept in a byte: a value past its range stays past left, right and centre (its row
        // takes the largest of its glyphs' values, and any above centre counts as left).
        justification = static_cast<std::int8_t> (std::clamp (intProperty (tree, P::justification, 0), -128, 127));

        // A glyph that is not placed has no entry in the row's tracker yet; childPlaced enters the
        // new value later.
        if (auto* row = dynamic_cast<TextRowArea*> (parent.get()); row != nullptr && placed)
            row->glyphJustificationChanged (*this);
    }
    else if (property == P::backColor)
    {
        backColour = colourProperty (tree, P::backColor, 0x00ffffff);

        // The row extends the back colour of its first and last glyph to its own edges, so a
        // change there needs more repainted than the glyph's own box.
        if (parent != nullptr && (isFirstChild() || isLastChild()))
            parent->invalidate();
    }
    else if (property == P::bold || property == P::italic)
    {
        (property == P::bold ? bold : italic) = static_cast<bool> (tree.getProperty (property, false));
        // Italic can select another font slot and bold widens the advance by one unit, so both
        // need the glyph measured again.
        applyFont (fontIndex);
    }
}

// Sets font, advance and ascent together from the slot and the character, height, bold and italic
// fields. It has to run after a change to any of these, or the row would be laid out with old
// measurements.
void GlyphArea::applyFont (int requested)
{
    // A request of -1 keeps the present font and measurements. Other values outside the slots fall
    // back to slot 0.
    if (requested == -1)
        return;

    int i = requested < 0 || requested >= TextResources::numTextFonts ? 0 : requested;

    // Only the regular and italic slots follow the italic flag, and they do so in both directions:
    // the italic slot without the flag gives the regular font. Other slots ignore it.
    if (i == TextResources::regularFont || i == TextResources::italicFont)
        i = italic ? TextResources::italicFont : TextResources::regularFont;

    // The font keeps the face of its slot: slot 1 is the italic face itself, drawn as it is
    // and not slanted again. Changing the font's style here would rename it and make the
    // framework drop that face for the family's regular one. Glyphs of one slot and height
    // share one font.
    fontIndex = static_cast<std::int8_t> (i);
    font = engine.textFontOfHeight (i, height);

    // The end character 0 and the newline 10 stay in the row as glyphs but take up no width. The
    // extra unit for bold makes room for the second, shifted drawing in paint.
    if (character == 0 || character == 10)
        advance = 0.0f;
    else
        advance = font.getStringWidthFloat (juce::String::charToString (static_cast<juce::juce_wchar> (character)))
                  + (bold ? 1.0f : 0.0f);

    ascent = font.getAscent();

    // A music symbol's advance comes from its outline and replaces the string width, with the bold
    // unit already included. A symbol without ink gets no place and keeps the string width.
    if (const auto place = symbolPlace())
        advance = place->advance;
}

std::optional<GlyphArea::SymbolPlace> GlyphArea::symbolPlace() const
{
    // The music font's symbols stand where a staff puts them: a flat's bowl, a notehead or a
    // rest's middle on the baseline, reaching below it, and their outlines fill their whole
    // advance. In text a symbol rests on the baseline as a letter does and keeps a
    // letter's distance from its neighbours.
    if (! isMusicSymbol())
        return std::nullopt;

    // The symbol is laid out at the origin with its baseline at y = 0, so the outline's bounds
    // give its distance from the pen position and how far it reaches below the baseline.
    juce::GlyphArrangement laidOut;
    laidOut.addLineOfText (font, juce::String::charToString (static_cast<juce::juce_wchar> (character)), 0.0f, 0.0f);
    juce::Path outline;
    laidOut.createPath (outline);
    const auto ink = outline.getBounds();

    if (ink.isEmpty() || ! ink.isFinite())
        return std::nullopt;

    // With a height of 40 the bearing is 2. Ink from x = 1 to 11 with its bottom at 6 gives the
    // offset (1, -6) and an advance of 10 + 4 = 14, or 15 in bold. Ink that ends above the
    // baseline is not lowered, because the bottom is taken as at least 0.
    const float bearing = height * symbolBearing;
    return SymbolPlace { { bearing - ink.getX(), -std::max (0.0f, ink.getBottom()) },
                         ink.getWidth() + 2.0f * bearing + (bold ? 1.0f : 0.0f) };
}

bool GlyphArea::isMusicSymbol() const noexcept
{
    // The range is Unicode's private use area. Other characters in the music font's slot, such as
    // a space, keep ordinary text measurements.
    return fontIndex == TextResources::musicTextFont && character >= 0xe000 && character <= 0xf8ff;
}

// Segments of one line share the line's baseline, so text on both sides of an obstacle stands
// level: with segment ascents of 10 and 18, both are drawn 18 below the top. A row outside a line
// uses its own largest ascent.
float GlyphArea::baselineOffset() const
{
    auto* row = dynamic_cast<TextRowArea*> (parent.get());

    if (auto* line = row != nullptr ? dynamic_cast<TextRowsArea*> (row->getParent()) : nullptr)
        return line->getBaseline();
    if (row != nullptr)
        return row->getMaxAscent();
    return 0.0f;
}

juce::GlyphArrangement GlyphArea::arrangement() const
{
    // Uses the same symbol offset that set the advance in applyFont, so the drawn ink lies within
    // the width the row reserved for it.
    const auto place = symbolPlace();
    const auto offset = place ? place->offset : juce::Point<float>();
    juce::GlyphArrangement laidOut;
    laidOut.addLineOfText (font, juce::String::charToString (static_cast<juce::juce_wchar> (character)),
                           bounds.minX + offset.x, bounds.minY + baselineOffset() + offset.y);
    return laidOut;
}

juce::Rectangle<float> GlyphArea::getInkBounds() const
{
    if (! bounds.isIndexable() || character <= 32)
        return {};
    juce::Path outline;
    arrangement().createPath (outline);
    return outline.getBounds();
}

// Measures the extra space between this glyph and the next one, which TextRowArea::placeChild adds
// after this glyph. Without a following glyph the gap is 0.
void GlyphArea::refresh()
{
    float gap = 0.0f;

    auto* following = nextElementArea();

    if (auto* n = following != nullptr ? glyphAt (*following) : nullptr)
    {
        // The pair is measured in the font of the lower glyph, or in the next glyph's font when
        // both are equally tall.
        const juce::Font& f = n->height > height ? font : n->font;
        const juce::juce_wchar pair[] { static_cast<juce::juce_wchar> (character & 0xffff),
                                        static_cast<juce::juce_wchar> (n->character & 0xffff), 0 };
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        f.getGlyphPositions (juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (pair))),
                             glyphs, offsets);

        if (offsets.size() >= 2)
            gap = offsets[1] - f.getStringWidthFloat (juce::String::charToString (pair[0]));

        // Only widening counts: a pair that the font would pull together keeps a gap of 0. Stored
        // gaps are therefore 0 or more, which leaves negative values free to mean "not measured
        // yet".
        if (! std::isfinite (gap) || gap < 0.0f)
            gap = 0.0f;
    }

    // The first measurement is stored without a restart. Only a later change of the gap, once the
    // engine is attached, sends layout back to this glyph.
    if (kerningGap < 0.0f)
    {
        kerningGap = gap;
    }
    else if (gap != kerningGap)
    {
        kerningGap = gap;

        if (engine.isAttached())
            engine.restartFrom (this);
    }
}

AreaBase* GlyphArea::followingArea() const
{
    // Any glyph past the first answers with the first glyph of its row, so a request for what
    // follows it leads back to the row's start.
    if (parent != nullptr && is_linked() && ! isFirstChild())
        return &parent->getChildren().front();

    return AreaBase::followingArea();
}

void GlyphArea::invalidate()
{
    if (! paintedExtent.isEmpty())
    {
        // The background fill reaches half a unit past the bounds, so the painted box is recorded
        // instead of the bounds. It is cleared first; a second call before the next paint then
        // takes the base path.
        const auto e = paintedExtent;
        paintedExtent = {};
        engine.recordDirtyBox (sequence, { e.getX(), e.getY(), e.getRight(), e.getBottom() });
        return;
    }

    AreaBase::invalidate();
}

void GlyphArea::paint (juce::Graphics& g)
{
    if (! bounds.isIndexable())
        return;

    if (! backColour.isTransparent())
    {
        paintedExtent = toRectangle (bounds).expanded (0.5f);
        g.setColour (backColour);
        g.fillRect (paintedExtent);
    }

    // The background is already filled here, so a space still shows its back colour although it
    // has no ink.
    if (character <= 32)
        return;

    const auto laidOut = arrangement();
    g.setColour (colour);
    laidOut.draw (g);

    if (bold)
        laidOut.draw (g, juce::AffineTransform::translation (1.0f, 0.0f));
}

//==============================================================================
TextRowArea::TextRowArea (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
    : AreaContainerBase (e), bufferKey (b)
{
    appendChild (std::make_unique<GlyphArea> (e, b, be));
}

TextRowArea::TextRowArea (LayoutEngine& e, DocumentBuffer* b, int first, int end) : AreaContainerBase (e), bufferKey (b)
{
    // Takes elements until the range ends, one is missing, or one past the first is not a glyph.
    // The type of the first element is not tested, so the caller has to start the range at a
    // glyph.
    for (int i = first; i < end; ++i)
    {
        auto* be = b->getElement (i);

        if (be == nullptr || (i > first && be->getType() != glyphType))
            break;

        appendChild (std::make_unique<GlyphArea> (e, b, be));
    }
}

TextRowArea::TextRowArea (ContinuationTag, const TextRowArea& other)
    : AreaContainerBase (ContinuationOf { other }), bufferKey (other.bufferKey)
{
}

bool TextRowArea::acceptsChild (const AreaBase* child) const
{
    // Rows accept glyphs of their own buffer only. A continuation copies the buffer key, so glyphs
    // can pass between a row and the rows that continue it.
    return child != nullptr && typeid (*child) == typeid (GlyphArea) && child->getBuffer() == bufferKey;
}

std::unique_ptr<AreaBase> TextRowArea::createAreaForBufferElement (DocumentBuffer* b, DocumentBufferElement* be)
{
    if (be == nullptr || be->getType() != glyphType)
        return {};
    return std::make_unique<GlyphArea> (engine, b, be);
}

std::unique_ptr<AreaContainerBase> TextRowArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new TextRowArea (ContinuationTag {}, *this));
}

AreaBase* TextRowArea::progressBoundary()
{
    return isLastChild() ? this : followingArea();
}

// Sets the glyph after its predecessor and returns false, or returns true with overflowStart at
// the first glyph that has to leave the row. When the e of "ab cde" does not fit, the search goes
// back to c, which follows a space, and "cde" moves on together.
bool TextRowArea::placeChild (ChildIterator child, float w, float)
{
    const auto& row = bounds;
    auto& children = getChildren();

    // The first glyph is placed however wide it is, so even a very narrow row keeps one glyph and
    // layout advances.
    if (child == children.begin())
    {
        child->setBounds (row.minX, row.minY, w, row.height());
        return false;
    }

    auto* previous = glyphAt (*std::prev (child));
    const float x = previous != nullptr ? previous->getBounds().maxX + previous->getKerningGap()
                                        : std::prev (child)->getBounds().maxX;
    // Justification may already have moved the first glyph. The right limit moves by the same
    // amount, so the test still compares the text's width with the row's: a row from 100 to 750
    // whose first glyph stands at 140 gets the limit 790.
    const float firstShift = children.front().getBounds().minX - row.minX;
    const bool afterNewline = previous != nullptr && previous->getCharacter() == 10;

    if (x + w > row.maxX + (std::isfinite (firstShift) ? firstShift : 0.0f) || afterNewline)
    {
        // The word start nearest before the child (the child itself included) moves; never the
        // row's first glyph, or the row would hand on everything and refill without end.
        for (auto g = child; g != children.begin(); --g)
        {
            auto* glyph = glyphAt (*g);
            auto* before = glyphAt (*std::prev (g));

            if (glyph == nullptr || before == nullptr)
                continue;

            if (before->getCharacter() == 10 || (isSpace (before->getCharacter()) && ! isSpace (glyph->getCharacter())))
            {
                overflowStart = &*g;
                return true;
            }
        }

        // No word start was found after the first glyph, so a word longer than the row is split
        // right before the glyph that does not fit.
        overflowStart = &*child;
        return true;
    }

    child->setBounds (x, row.minY, w, row.height());
    return false;
}

void TextRowArea::childPlaced (AreaBase* child)
{
    if (auto* g = glyphAt (*child))
    {
        // Key slots 0, 1 and 2 of a glyph belong to ascent, descent and justification. The hooks
        // below must use the same slots, or an update or removal would miss its entry.
        ascentTracker.insert (g->trackerKey (0), g->getAscent());
        descentTracker.insert (g->trackerKey (1), g->getDescent());
        justificationTracker.insert (g->trackerKey (2), (float) g->getJustification());
        trackersChanged();
    }
}

void TextRowArea::childUnplaced (AreaBase* child)
{
    if (glyphAt (*child) != nullptr)
    {
        ascentTracker.remove (child->trackerKey (0));
        descentTracker.remove (child->trackerKey (1));
        justificationTracker.remove (child->trackerKey (2));
        trackersChanged();
    }
}

void TextRowArea::childMoved (AreaBase* child)
{
    if (auto* g = glyphAt (*child))
    {
        ascentTracker.update (g->trackerKey (0), g->getAscent());
        descentTracker.update (g->trackerKey (1), g->getDescent());
        justificationTracker.update (g->trackerKey (2), (float) g->getJustification());
        trackersChanged();
    }
}

void TextRowArea::glyphJustificationChanged (GlyphArea& glyph)
{
    // Justification affects neither baseline nor height, so trackersChanged is not needed;
    // finishLayout reads the new largest value.
    justificationTracker.update (glyph.trackerKey (2), (float) glyph.getJustification());
}

// Height is the largest ascent plus the largest descent, which may come from different glyphs:
// ascents 10 and 18 with descents 6 and 4 give 18 + 6 = 24, more than either glyph needs alone.
void TextRowArea::trackersChanged()
{
    const bool a = ascentTracker.refresh();
    const bool d = descentTracker.refresh();

    if (! a && ! d)
        return;

    const float maxAscent = ascentTracker.getResult();

    // Tested apart from the height, because the baseline can move while the height stays: 18 + 4
    // and 16 + 6 both give 22, yet the glyphs must be drawn elsewhere.
    if (layoutDiffers (baseline, maxAscent))
    {
        baseline = maxAscent;
        engine.restartFrom (this);
    }

    const float newHeight = maxAscent + descentTracker.getResult();

    if (layoutDiffers (newHeight, height))
    {
        height = newHeight;

        // Without a usable box there is no bottom to move; the height is only remembered.
        if (bounds.isIndexable())
        {
            setBottom (bounds.minY + height);
            engine.restartFrom (followingArea());
        }
    }

    // The line keeps the largest ascent and descent of its rows.
    if (auto* line = dynamic_cast<TextRowsArea*> (parent.get()); line != nullptr && isPlaced())
    {
        // The line's box is copied before childMoved, because that call can move the line's
        // bottom, and propagateBoundsChange is handed the earlier box.
        const auto remembered = line->getBounds();
        line->childMoved (this);
        propagateBoundsChange (line, remembered);
    }
}

void TextRowArea::finishLayout()
{
    auto& children = getChildren();

    if (children.empty() || ! children.front().getBounds().isIndexable())
        return;

    // The largest justification of the row's glyphs. Values outside left, right and centre
    // would put the text at x = 0: treat them as left.
    const float largest = justificationTracker.current();
    // 1 is right and 2 is centre, and the largest value decides for the whole row: one centred
    // glyph among right-justified ones centres them all. In a row from 100 to 750 with text 200
    // wide, right starts at 550 and centre at 100 + (650 - 200) / 2 = 325.
    const int a = largest == 1.0f ? 1 : largest == 2.0f ? 2 : 0;

    const auto& last = children.back().getBounds();
    const float extent = last.maxX - children.front().getBounds().minX;
    float x = bounds.minX;

    if (a == 1)
        x = bounds.maxX - extent;
    else if (a == 2)
        x = bounds.minX + (bounds.width() - extent) / 2.0f;

    // Stops at the first glyph that already stands where it should. A left-justified row whose
    // text begins at its edge therefore ends on the first step, without a walk over its glyphs.
    for (auto& c : children)
    {
        engine.countWalkedAreas (1);
        auto* g = glyphAt (c);

        if (g == nullptr || ! c.getBounds().isIndexable() || ! layoutDiffers (c.getBounds().minX, x))
            break;

        c.setLeftAndWidth (x, g->getAdvance());
        x += g->getAdvance();
    }
}

void TextRowArea::invalidate()
{
    if (! paintedExtent.isEmpty())
    {
        const auto e = paintedExtent;
        paintedExtent = {};
        engine.recordDirtyBox (sequence, { e.getX(), e.getY(), e.getRight(), e.getBottom() });
        return;
    }

    AreaBase::invalidate();
}

// Fills only the space beside the text, with the back colours of the outermost glyphs; the glyphs
// fill their own boxes. With a row from 100 to 750 and text from 325 to 525, the fills cover 100
// to 325.5 and 524.5 to 750.
void TextRowArea::paint (juce::Graphics& g)
{
    auto& children = getChildren();

    if (children.empty() || ! bounds.isIndexable())
        return;

    auto* first = glyphAt (children.front());
    auto* lastGlyph = glyphAt (children.back());

    // A closing character 0 has no width, so the glyph before it supplies the colour for the right
    // side.
    if (lastGlyph != nullptr && lastGlyph->getCharacter() == 0 && lastGlyph != first && children.size() > 1)
        lastGlyph = glyphAt (*std::prev (children.end(), 2));

    const bool fillLeft = first != nullptr && first->getCharacter() != 0 && ! first->getBackColour().isTransparent();
    const bool fillRight = lastGlyph != nullptr && lastGlyph->getCharacter() != 0
                           && ! lastGlyph->getBackColour().isTransparent();

    if (! fillLeft && ! fillRight)
        return;

    paintedExtent = toRectangle (bounds);

    if (fillLeft)
    {
        const auto& f = first->getBounds();
        const auto r = juce::Rectangle<float>::leftTopRightBottom (bounds.minX, f.minY - 0.5f, f.minX + 0.5f, f.maxY + 0.5f);
        g.setColour (first->getBackColour());
        g.fillRect (r);
        paintedExtent = paintedExtent.getUnion (r);
    }

    if (fillRight)
    {
        const auto& l = lastGlyph->getBounds();
        const auto r = juce::Rectangle<float>::leftTopRightBottom (l.maxX - 0.5f, l.minY - 0.5f, bounds.maxX, l.maxY + 0.5f);
        g.setColour (lastGlyph->getBackColour());
        g.fillRect (r);
        paintedExtent = paintedExtent.getUnion (r);
    }
}

//==============================================================================
TextRowsArea::TextRowsArea (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
    : AreaContainerBase (e), bufferKey (b)
{
    appendChild (std::make_unique<TextRowArea> (e, b, be));
}

TextRowsArea::TextRowsArea (LayoutEngine& e, DocumentBuffer* b, int first, int end) : AreaContainerBase (e), bufferKey (b)
{
    appendChild (std::make_unique<TextRowArea> (e, b, first, end));
}

TextRowsArea::TextRowsArea (ContinuationTag, const TextRowsArea& other)
    : AreaContainerBase (ContinuationOf { other }), bufferKey (other.bufferKey)
{
}

// Cuts a run of glyphs into lines after each newline and after maxRunGlyphs glyphs. For "ab", a
// newline and "cd" at indexes 10 to 14, the lines cover 10 to 12 and 13 to 14. An empty range or a
// missing first element gives no lines.
std::vector<std::unique_ptr<AreaBase>> TextRowsArea::linesForRun (LayoutEngine& e, DocumentBuffer* b, int first, int end)
{
    std::vector<std::unique_ptr<AreaBase>> lines;
    int start = first;

    while (start < end)
    {
        int stop = start;

        while (stop < end && stop - start < maxRunGlyphs)
        {
            auto* be = b->getElement (stop);

            if (be == nullptr || (stop > start && be->getType() != glyphType))
                break;

            // Counted before the newline test, so a newline belongs to the line it ends.
            ++stop;

            if (static_cast<int> (be->getTree().getProperty (P::character, 0)) == 10)
                break;
        }

        if (stop == start)
            break;

        lines.push_back (std::make_unique<TextRowsArea> (e, b, start, stop));

        // The loop above does not test the type of a line's first element, so the run has to end
        // here before another kind of element could start a line.
        auto* next = b->getElement (stop);
        if (next == nullptr || next->getType() != glyphType)
            break;

        start = stop;
    }

    return lines;
}

bool TextRowsArea::acceptsChild (const AreaBase* child) const
{
    auto* row = dynamic_cast<const TextRowArea*> (child);
    return row != nullptr && row->getBufferKey() == bufferKey;
}

std::unique_ptr<AreaBase> TextRowsArea::createAreaForBufferElement (DocumentBuffer* b, DocumentBufferElement* be)
{
    if (be == nullptr || be->getType() != glyphType)
        return {};
    return std::make_unique<TextRowArea> (engine, b, be);
}

std::unique_ptr<AreaContainerBase> TextRowsArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new TextRowsArea (ContinuationTag {}, *this));
}

// Gives each segment the next free span to the right of the one before. Returns true when the
// segment has no room in this line.
bool TextRowsArea::placeChild (ChildIterator child, float, float)
{
    const auto& line = bounds;
    const bool first = child == getChildren().begin();
    const float x = first ? line.minX : std::prev (child)->getBounds().maxX;

    // A further segment needs at least 200 units: in a line ending at 750, one may follow a
    // segment that ends at 400 but not one that ends at 600. The negated comparison also counts a
    // NaN position as no room.
    if (! first && ! (line.maxX - x >= 200.0f))
        return true;

    const AreaBox query { x, line.minY, line.maxX, line.maxY };
    const auto span = engine.findFreeSpan (query, 200.0f, AreaBox::nan);

    if (! span.isPlaced())
    {
        if (! first)
            return true;

        // The first segment takes the full width even when no free span exists, so that the line
        // does not hand on all its content.
        child->setBox (query);
        return false;
    }

    child->setBox ({ span.minX, line.minY, span.maxX, line.maxY });
    return false;
}

void TextRowsArea::childPlaced (AreaBase* child)
{
    if (auto* row = dynamic_cast<TextRowArea*> (child))
    {
        // The row's own key slots 0 and 1 are used here, in the line's trackers; they are separate
        // from its glyphs' keys. The line's baseline is thus the largest ascent among its
        // segments.
        baselineTracker.insert (row->trackerKey (0), row->getMaxAscent());
        descentTracker.insert (row->trackerKey (1), row->getMaxDescent());
        trackersChanged();
    }
}

void TextRowsArea::childUnplaced (AreaBase* child)
{
    if (dynamic_cast<TextRowArea*> (child) != nullptr)
    {
        baselineTracker.remove (child->trackerKey (0));
        descentTracker.remove (child->trackerKey (1));
        trackersChanged();
    }
}

void TextRowsArea::childMoved (AreaBase* child)
{
    if (auto* row = dynamic_cast<TextRowArea*> (child))
    {
        baselineTracker.update (row->trackerKey (0), row->getMaxAscent());
        descentTracker.update (row->trackerKey (1), row->getMaxDescent());
        trackersChanged();
    }
}

void TextRowsArea::trackersChanged()
{
    const bool a = baselineTracker.refresh();
    const bool d = descentTracker.refresh();

    if (! a && ! d)
        return;

    const float maxAscent = baselineTracker.getResult();

    if (layoutDiffers (baseline, maxAscent))
    {
        baseline = maxAscent;
        engine.restartFrom (this);
    }

    const float newHeight = maxAscent + descentTracker.getResult();

    if (! layoutDiffers (newHeight, height))
        return;

    height = newHeight;

    if (! bounds.isIndexable())
        return;

    const float newBottom = bounds.minY + height;

    // A line that would grow past the limit is not stretched; it is laid out again itself, with
    // the new height already stored. With a top of 900 and a limit of 1000, a height of 120 ends
    // at 1020 and restarts the line. A limit that is not finite does not restrict it.
    if (auto* limit = dynamic_cast<LineBottomLimit*> (parent.get()))
    {
        const float bottom = limit->lineBottomLimit();

        if (std::isfinite (bottom) && newBottom > bottom)
        {
            engine.restartFrom (this);
            return;
        }
    }

    setBottom (newBottom);
    engine.restartFrom (followingArea());
}

//==============================================================================
namespace
{
// The line is one segment spanning the whole width of its page content.
bool isWholeLine (const TextRowsArea& line)
{
    // The comparisons are exact on purpose of the test: an obstacle that narrows the segment
    // leaves its box different from the line's, and the line then does not count as whole.
    const auto* content = dynamic_cast<const PageContentArea*> (line.getParent());
    const auto& children = line.getChildren();

    if (content == nullptr || children.size() != 1)
        return false;

    const auto& b = line.getBounds();
    return b.isIndexable() && b.minX == content->getBounds().minX && b.maxX == content->getBounds().maxX
           && children.front().getBounds() == b;
}
} // namespace

void TextRowsArea::finishLayout()
{
    // keepsSubtree compares against this state, so it must be recorded at the end of each layout
    // of the line.
    lastLaidBox = bounds;
    lastLaidWhole = isWholeLine (*this);
}

// Decides whether the line's finished layout can be kept and only shifted. It returns true only if
// a new layout would give the same result; dx and dy are written in that case alone.
bool TextRowsArea::keepsSubtree (float& dx, float& dy)
{
    // Nothing in the line changed, it is as large as it was, and no other area narrows it now
    // or did then (a whole line in its page content has nothing beside it).
    if (subtreeChanged || ! lastLaidWhole || ! bounds.isIndexable() || ! lastLaidBox.isIndexable()
        || bounds.width() != lastLaidBox.width() || bounds.height() != lastLaidBox.height())
        return false;

    const auto* content = dynamic_cast<const PageContentArea*> (parent.get());

    if (content == nullptr || bounds.minX != content->getBounds().minX || bounds.maxX != content->getBounds().maxX)
        return false;

    // A line recorded as whole had exactly one segment, and its subtree has not changed since, so
    // the first child exists.
    auto& row = getChildren().front();

    // Laying the line out again first offers its first segment to the line before, and the
    // first glyph to that line's last segment. Both must come back unchanged.
    if (auto* before = previousSameDepthArea(); before != nullptr && ! before->isDrawable())
    {
        auto* previousLine = before->asContainer();

        if (previousLine->acceptsChild (&row) && previousLine->getOverflowGeneration() != engine.getGeneration())
        {
            const auto& children = previousLine->getChildren();

            // The same 200 units as in placeChild, and the two must stay equal: the previous line
            // refuses the segment only if less than that is left to the right of its last one.
            if (children.empty() || ! (previousLine->getBounds().maxX - children.back().getBounds().maxX < 200.0f))
                return false;
        }
    }

    auto& glyphs = row.asContainer()->getChildren();

    if (glyphs.empty())
        return false;

    if (auto* before = row.previousSameDepthArea(); before != nullptr && ! before->isDrawable())
    {
        auto* previousRow = before->asContainer();
        auto* first = glyphAt (glyphs.front());

        if (first == nullptr)
            return false;

        if (previousRow->acceptsChild (first) && previousRow->getOverflowGeneration() != engine.getGeneration())
        {
            auto& previousGlyphs = previousRow->getChildren();

            if (previousGlyphs.empty())
                return false;

            auto* last = glyphAt (previousGlyphs.back());

            if (last == nullptr)
                return false;

            // After a newline the glyph comes straight back.
            if (last->getCharacter() != 10)
            {
                // It would come back as the start of a word that does not fit, alone.
                if (! isSpace (last->getCharacter()) || isSpace (first->getCharacter()))
                    return false;

                // Glyphs come back one by one while they fit; the word must stop fitting
                // before it ends, and then goes back whole.
                const auto& r = previousRow->getBounds();
                // The limit and the starting position repeat the arithmetic of
                // TextRowArea::placeChild, including the justification shift and the kerning gap.
                // A change there has to be made here too.
                const float shift = previousGlyphs.front().getBounds().minX - r.minX;
                const float limit = r.maxX + (std::isfinite (shift) ? shift : 0.0f);
                float x = last->getBounds().maxX + last->getKerningGap();
                bool stops = false;

                for (auto& c : glyphs)
                {
                    auto* g = glyphAt (c);

                    if (g == nullptr || g->getCharacter() == 10 || g->getCharacter() == 0 || isSpace (g->getCharacter()))
                        break;

                    // With a limit of 750, a start at 700 and glyphs 20 wide without gaps, the
                    // third glyph would end at 760 and stops the word. A word of two glyphs would
                    // end at 740 and fit, so the line could not be kept.
                    if (x + g->getAdvance() > limit)
                    {
                        stops = true;
                        break;
                    }

                    x = x + g->getAdvance() + g->getKerningGap();
                }

                if (! stops)
                    return false;
            }
        }
    }

    // The size is unchanged, so the difference between the top left corners is the whole movement:
    // a line going from y = 300 to 324 gives dy = 24.
    dx = bounds.minX - lastLaidBox.minX;
    dy = bounds.minY - lastLaidBox.minY;
    return true;
}
