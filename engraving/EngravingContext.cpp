/*
 * Builds the outlines that scores share (noteheads, ledger lines, accidentals and dots), works out
 * how near two of them can come, and loads the fonts behind them. loadFonts completes the loading
 * before it builds, because the accidentals are copied from the notation typeface. Until the first
 * build is done, slot returns null and firstContact infinity. firstContact caches its results
 * under a lock, and build empties that cache because the results hold for the previous outlines.
 */
#include "engraving/EngravingContext.h"

#include "primitives/Shapes.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace modern
{
namespace
{
constexpr float pi = 3.1415927f;

// The stems of the prepared notes: a tenth of the notehead's height wide with caps of 0.8,
// whatever the house style's own stem width and cap hold (those are the engraver's, for
// the stems it draws itself).
constexpr float preparedStemWidth = 0.1f;
constexpr float preparedStemCap = 0.8f;

// A notehead of height 1 with the house's width and tilt, optionally hollow and optionally
// joined to a stem of signed length.
void addHead (VectorPath& path, const House& house, bool hollow, float stemLength)
{
    // A stemLength of 0 means no stem; otherwise its sign gives the direction, positive for up.
    // The stem's tip is not asked for, hence the null pointer.
    if (hollow)
    {
        addHollowNote (path, Vec2 (0.0f, 0.0f), 1.0f, stemLength != 0.0f, stemLength, nullptr, house.NoteheadAngle,
                       house.NoteheadWidth, preparedStemWidth, preparedStemCap, 0.48f, 0.2f * pi);
        return;
    }

    NoteShapeSpec shape;
    shape.centre = Vec2 (0.0f, 0.0f);
    shape.size = 1.0f;
    shape.joinStem = stemLength != 0.0f;
    shape.stemLength = stemLength;
    shape.angle = house.NoteheadAngle;
    shape.widthFactor = house.NoteheadWidth;
    shape.stemThickness = preparedStemWidth;
    shape.stemCapRatio = preparedStemCap;
    shape.holeSize = 0.48f;
    shape.holeAngle = 0.2f * pi;
    addNoteShape (path, shape);
}

void addLedgerLine (VectorPath& path, const House& house, float fromX, float toX)
{
    addThickLine (path, ThickLineSpec { Vec2 (fromX, 0.0f), Vec2 (toX, 0.0f), house.StaffLineThickness, true, true,
                                        true, 1.0f });
}
} // namespace

//==============================================================================
void addWholeNotehead (VectorPath& path, Vec2 centre, float height, float widthRatio, float holeFactor, float holeAngle)
{
    const Vec2 size (widthRatio * height, height);
    addEllipse (path, centre, size, 0.0f, true);
    // The hole is the outer size times holeFactor, turned by holeAngle, and takes the opposite
    // last argument to the outer ellipse. The prepared whole note passes 1.7 by 1 for the outside
    // and so 0.935 by 0.55 for the hole, turned by 135 degrees.
    addEllipse (path, centre, size.scaled (holeFactor), holeAngle, false);
}

void addHollowNote (VectorPath& path, Vec2 position, float scale, bool joinedStem, float stemLength, Vec2* stemTip,
                    float noteheadAngle, float noteheadWidth, float stemWidth, float stemCap, float holeSize,
                    float holeAngle)
{
    NoteShapeSpec shape;
    shape.centre = position;
    shape.size = scale;
    shape.joinStem = joinedStem;
    shape.stemLength = stemLength;
    // May be null, as it is when addHead builds the prepared notes.
    shape.stemPoint = stemTip;
    shape.angle = noteheadAngle;
    shape.widthFactor = noteheadWidth;
    shape.stemThickness = stemWidth;
    shape.stemCapRatio = stemCap;
    shape.hollow = true;
    shape.holeSize = holeSize;
    shape.holeAngle = holeAngle;
    addNoteShape (path, shape);
}

//==============================================================================
void PreparedGraphics::build (const House& house, const NotationTypeface* notation)
{
    {
        // This lock guards the contact cache, not the slots. A build must therefore not overlap
        // with threads that are reading outlines.
        const std::lock_guard<std::mutex> lock (contactLock);
        contacts.clear();
    }
    // The calls below add to a slot's path, so a second build without this reset would pile new
    // outlines on the old ones.
    for (NotationGlyph& glyph : slots)
        glyph = NotationGlyph();

    const float stem = house.DefaultStemHeight;
    addHead (slots[blackNotehead], house, false, 0.0f);
    addHead (slots[blackNoteStemUp], house, false, stem);
    addHead (slots[blackNoteStemDown], house, false, -stem);
    addHead (slots[halfNotehead], house, true, 0.0f);
    addHead (slots[halfNoteStemUp], house, true, stem);
    addHead (slots[halfNoteStemDown], house, true, -stem);

    addWholeNotehead (slots[wholeNotehead], Vec2 (0.0f, 0.0f), 1.0f, 1.7f, 0.55f, 0.75f * pi);

    const float w = house.NoteheadWidthPrecise;
    const float inner = house.LedgerLineExtraInner;
    const float outer = house.LedgerLineExtraOuter;
    // The outer extension lies on the side away from the stem and the inner one on the stem's
    // side, so the stem-down line is the mirror image. With w = 1.2, outer = 0.3 and inner = 0.2,
    // the stem-up line runs from -0.9 to 0.8.
    addLedgerLine (slots[ledgerLineStemUp], house, -w / 2.0f - outer, w / 2.0f + inner);
    addLedgerLine (slots[ledgerLineStemDown], house, -w / 2.0f - inner, w / 2.0f + outer);
    // Wide lines also span a second notehead column, right of the first with the stem up and left
    // with it down. A head centred at w - StemWidth ends at 3w/2 - StemWidth, and outer is added
    // to that. With the numbers above and a StemWidth of 0.1, the line runs from -0.9 to 2.0.
    addLedgerLine (slots[wideLedgerLineStemUp], house, -w / 2.0f - outer, 3.0f * w / 2.0f + outer - house.StemWidth);
    addLedgerLine (slots[wideLedgerLineStemDown], house, -3.0f * w / 2.0f - outer + house.StemWidth, w / 2.0f + outer);

    // Accidentals: the typeface's glyphs at four staff spaces to the em.
    for (std::size_t i = 0; i < accidentalCodes.size(); ++i)
    {
        NotationGlyph& target = slots[std::size_t (firstAccidental) + i];
        // A glyph that cannot be found leaves its slot empty but in place, so the other
        // accidentals keep their indices. firstContact treats an empty outline as one that touches
        // nothing.
        const NotationGlyph* source = notation != nullptr ? notation->findGlyph (accidentalCodes[i]) : nullptr;
        if (source == nullptr)
        {
            std::cout << "Warning: the notation typeface has no accidental glyph U+" << std::hex << accidentalCodes[i]
                      << std::dec << "." << std::endl;
            continue;
        }
        target.appendPath (*source, Affine::scale (4.0f));
        target.characterCode = source->characterCode;
        // The advance is scaled by the same 4 as the outline, so both stay in staff spaces.
        target.advance = source->advance * 4.0f;
    }

    addCircle (slots[rhythmicDot], Vec2 (0.0f, 0.0f), house.RhythmicDotSize, true);
    // Set last, because slot hands out no outline until this is true.
    built = true;
}

const NotationGlyph* PreparedGraphics::slot (std::int32_t index) const noexcept
{
    // Callers may pass -1 for no outline, as accidentalsOf does for a note without an accidental,
    // and get null.
    if (! built || index < 0 || index >= slotCount)
        return nullptr;
    return &slots[std::size_t (index)];
}

// Gives the horizontal offset of the moving outline at which it meets the fixed one, when it is
// placed dy higher. Infinity stands for no contact, and also for a missing or empty outline.
float PreparedGraphics::firstContact (std::int32_t fixed, std::int32_t moving, float dy) const
{
    const NotationGlyph* a = slot (fixed);
    const NotationGlyph* b = slot (moving);
    if (a == nullptr || b == nullptr || a->bounds().isEmpty() || b->bounds().isEmpty())
        return std::numeric_limits<float>::infinity();

    const ContactKey key { fixed, moving, dy };
    {
        // The lock is released before the outlines are compared, so a slow comparison does not
        // hold up other threads. Two threads may then compute the same key; emplace keeps the
        // first result, and the second is equal.
        const std::lock_guard<std::mutex> lock (contactLock);
        if (const auto found = contacts.find (key); found != contacts.end())
            return found->second;
    }

    // Start the moving outline wholly right of the fixed one and slide it back from wholly
    // left of it; the clearance found is how far short of the start it touched.
    const Box2 ab = a->bounds(), bb = b->bounds();
    // The sum of all four edge distances plus 1 puts the outlines apart whatever their origins.
    // Two boxes from -0.5 to 0.5 give a start of 3, and the sweep covers 6.
    const float start = std::abs (ab.left()) + std::abs (ab.right()) + std::abs (bb.left()) + std::abs (bb.right()) + 1.0f;
    float clearance = 0.0f;
    for (const auto& fixedContour : a->contours())
        for (const auto& movingContour : b->contours())
            clearance = std::max (clearance, contourClearance (fixedContour, movingContour, pi, Vec2 (start, dy),
                                                               2.0f * start, 1.0f));

    // The largest clearance over the contour pairs decides. With a start of 3, a clearance of 4
    // gives a contact of -1, one unit left of the fixed outline's origin. A clearance of 0 means
    // no pair met; that result is cached too.
    const float contact = clearance > 0.0f ? start - clearance : std::numeric_limits<float>::infinity();
    const std::lock_guard<std::mutex> lock (contactLock);
    contacts.emplace (key, contact);
    return contact;
}

//==============================================================================
EngravingContext::EngravingContext()
    : colours { juce::Colour (255, 69, 0),    juce::Colour (218, 165, 32), juce::Colour (128, 0, 128),
                juce::Colour (0, 0, 0),       juce::Colour (100, 149, 237), juce::Colour (255, 69, 0),
                juce::Colour (104, 93, 93),   juce::Colour (0, 102, 0),    juce::Colour (139, 0, 139) }
{
}

void EngravingContext::startLoadingFonts (const juce::File& folder)
{
    // Loading is started at most once, here or in loadFonts, so a later call with another folder
    // has no effect.
    if (fontsAdded)
        return;
    fontsAdded = true;
    pendingLoad = std::make_unique<NotationFontLoad> (fonts, folder);
}

bool EngravingContext::loadFonts (const juce::File& folder)
{
    // Loads at once if nothing was started, or else completes the pending load. Later calls take
    // neither branch and repeat the first outcome, so a failure is not retried.
    if (! fontsAdded)
    {
        fontsAdded = true;
        fontsFailed = loadNotationFonts (fonts, folder);
    }
    else if (pendingLoad != nullptr)
    {
        fontsFailed = pendingLoad->finish();
        pendingLoad = nullptr;
    }

    if (fontsFailed)
        return false;

    // Built once: scores read the outlines from any thread once they exist.
    if (! preparedGraphics.isBuilt())
        buildPreparedGraphics();

    return true;
}

void EngravingContext::buildPreparedGraphics()
{
    // The typeface may be null; build then leaves the accidental slots empty and still prepares
    // the other outlines.
    preparedGraphics.build (house, notationTypeface());
}

const NotationTypeface* EngravingContext::notationTypeface() const noexcept
{
    return fonts.typefaceForStyle (notationStyle);
}

const NotationGlyph* glyphForCode (const EngravingContext& context, std::int32_t code) noexcept
{
    const NotationTypeface* typeface = context.notationTypeface();
    // Null covers both a missing typeface and a missing glyph, so callers such as engraveFermatas
    // need one check.
    return typeface != nullptr ? typeface->findGlyph (code) : nullptr;
}
} // namespace modern
