#pragma once

#include "engraving/House.h"
#include "primitives/GlyphFont.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace modern
{
// The outlines the engraver draws most often (noteheads, ledger lines, accidentals and the
// rhythmic dot), built once from a house style and the notation typeface. Every outline is
// in staff spaces around a notehead centred at the origin and is drawn unscaled; graphics
// refer to the slots, never copy them.
class PreparedGraphics
{
public:
    enum Slot : std::int32_t
    {
        blackNotehead = 0,
        blackNoteStemUp = 1,
        blackNoteStemDown = 2,
        halfNotehead = 3,
        halfNoteStemUp = 4,
        halfNoteStemDown = 5,
        wholeNotehead = 6,
        ledgerLineStemUp = 7,
        ledgerLineStemDown = 8,
        wideLedgerLineStemUp = 9,     // reaches over a head moved right of an upward stem
        wideLedgerLineStemDown = 10,  // reaches over a head moved left of a downward stem
        firstAccidental = 11,         // 11 to 15: double flat, flat, natural, sharp, double sharp
        rhythmicDot = 16
    };

    static constexpr std::int32_t slotCount = 17;

    // The code points of the accidental slots, double flat to double sharp.
    static constexpr std::array<std::int32_t, 5> accidentalCodes { 0xE264, 0xE260, 0xE261, 0xE262, 0xE263 };

    // Replaces every slot. An accidental the typeface lacks (or a null typeface) leaves its
    // slot empty, with character code 0.
    void build (const House& house, const NotationTypeface* notation);

    bool isBuilt() const noexcept { return built; }

    // The outline of a slot; null before the build and for an index outside 0 to 16.
    const NotationGlyph* slot (std::int32_t index) const noexcept;

    // Where the outline of slot `moving`, dy above the outline of slot `fixed`, first
    // touches it when it slides rightwards from far left: its x relative to the fixed one,
    // or +infinity when it passes without touching. Stacking accidentals asks this for the
    // same few pairs over and over, so the answers are kept until the next build.
    float firstContact (std::int32_t fixed, std::int32_t moving, float dy) const;

private:
    std::array<NotationGlyph, slotCount> slots;
    bool built = false;

    struct ContactKey
    {
        std::int32_t fixed, moving;
        float dy;
        bool operator< (const ContactKey& o) const noexcept
        {
            return fixed != o.fixed ? fixed < o.fixed : (moving != o.moving ? moving < o.moving : dy < o.dy);
        }
    };
    mutable std::mutex contactLock;
    mutable std::map<ContactKey, float> contacts;
};

// A whole notehead centred on centre: an ellipse widthRatio * height wide and height high,
// wound forward, and inside it the same ellipse scaled by holeFactor and turned by holeAngle,
// wound in reverse.
void addWholeNotehead (VectorPath& path, Vec2 centre, float height, float widthRatio, float holeFactor, float holeAngle);

// The note builder's hollow notehead with these arguments (scale is the notehead's height,
// stem width a multiple of it; stemTip, when given, receives the stem's attachment point).
void addHollowNote (VectorPath& path, Vec2 position, float scale, bool joinedStem, float stemLength, Vec2* stemTip,
                    float noteheadAngle, float noteheadWidth, float stemWidth, float stemCap, float holeSize,
                    float holeAngle);

// What engraving shares across the process: the house style, the prepared graphics built from it,
// the glyph fonts and the nine colours of analysis drawing. The application holds one and
// hands it to every score it opens.
class EngravingContext
{
public:
    // The default house style, empty prepared graphics, an empty font set, and the nine colours.
    EngravingContext();

    EngravingContext (const EngravingContext&) = delete;
    EngravingContext& operator= (const EngravingContext&) = delete;

    // Starts reading the five glyph fonts from the folder on their loader threads and returns
    // at once; loadFonts then waits for them. Nothing may read the fonts in between. Once
    // only: later calls, and calls after loadFonts, do nothing.
    void startLoadingFonts (const juce::File& folder);

    // Reads the five glyph fonts from the folder (or waits for the reading that
    // startLoadingFonts began) and, when all of them loaded, builds the prepared graphics;
    // both happen once, later calls only answer. True on success.
    bool loadFonts (const juce::File& folder);

    // Builds the prepared graphics from the house style and the notation typeface.
    void buildPreparedGraphics();

    // The notation typeface (style 512) of the font set; null before the fonts are added.
    const NotationTypeface* notationTypeface() const noexcept;

    static constexpr std::int32_t notationStyle = 512;

    House house;
    PreparedGraphics preparedGraphics;
    FontSet fonts;
    // Orange-red, goldenrod, purple, black, cornflower blue, orange-red, (104, 93, 93),
    // (0, 102, 0) and dark magenta, all opaque.
    std::array<juce::Colour, 9> colours;

private:
    bool fontsAdded = false;
    bool fontsFailed = false;
    // The reading startLoadingFonts began, until loadFonts finishes it; declared after the
    // fonts so that its threads are waited for before the typefaces they fill go.
    std::unique_ptr<NotationFontLoad> pendingLoad;
};

// The notation typeface's glyph for a code point; null when it has none.
const NotationGlyph* glyphForCode (const EngravingContext& context, std::int32_t code) noexcept;
} // namespace modern
