// Build-time tool: converts an OpenType or TrueType font into the application's ".glyphfont"
// format (glyph outlines as move, line, cubic and close steps in em units, advances, kerning
// pairs and the line metrics), and draws the scale-degree digits of the custom font.
//
//   glyphfont-converter convert <source font> <output> [<font giving the line metrics>]
//   glyphfont-converter scale-degrees <text font> <output> [<arrow font>]
//
// With an arrow font, the custom font also holds that font's upwards and downwards arrows
// (U+2191, U+2193), which mark raised and lowered scale degrees.
//
// The output depends only on the source fonts: glyphs are written in ascending order of
// character code, kerning pairs in ascending order of the following code, and every number
// is written little-endian byte by byte.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

// Coordinates are in em units and slots that a type does not use stay at zero. The type numbers
// equal those of PathInstruction::Kind, but a cubic keeps its end point in slot 0, whereas
// PathInstruction lists the control points first.
struct Step
{
    std::uint8_t type = 0;   // 1 move, 2 line, 3 cubic, 4 close
    double x[3] = {};        // cubic: end, control 1, control 2 (the file's order)
    double y[3] = {};
};

// One character of the output. Two codes that share a glyph index each get a Glyph of their own,
// with the same outline.
struct Glyph
{
    std::int32_t code = 0;
    double advance = 0;
    // Code of the following character and the change to this glyph's advance in em, negative to
    // pull the two together.
    std::vector<std::pair<std::int32_t, double>> kerning;
    std::vector<Step> steps;
};

// Line metrics in em units, so they can come from a font with a different design grid than the
// outlines.
struct Metrics
{
    double lineHeight = 0;
    double ascent = 0;
    double descent = 0;
};

// Ends the process with status 1. Because it does not return, callers go on without an error path
// of their own after a failed check.
[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "glyphfont-converter: %s\n", message.c_str());
    std::exit (1);
}

//------------------------------------------------------------------------------------------
// Writing

class LittleEndianWriter
{
public:
    // Lowest byte first whatever the machine's own order, so 0x02F00902 goes out as 02 09 F0 02.
    // The shifts work on the unsigned copy, which keeps negative values well defined.
    void int32 (std::int32_t value)
    {
        const auto bits = static_cast<std::uint32_t> (value);
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<char> ((bits >> (8 * i)) & 0xFF));
    }

    // Narrows to single precision first, then sends the bit pattern through int32, so 1.0
    // (0x3F800000) is written as 00 00 80 3F.
    void float32 (double value)
    {
        const auto single = static_cast<float> (value);
        std::uint32_t bits = 0;
        std::memcpy (&bits, &single, sizeof bits);
        int32 (static_cast<std::int32_t> (bits));
    }

    void byte (std::uint8_t value) { bytes.push_back (static_cast<char> (value)); }

    std::string bytes;
};

// Builds the whole output in memory and then writes it in one go, replacing an existing file. The
// glyph list is taken by value so that sorting it leaves the caller's order alone.
void writeGlyphFont (const std::string& path, const Metrics& metrics, std::vector<Glyph> glyphs)
{
    std::sort (glyphs.begin(), glyphs.end(),
               [] (const Glyph& a, const Glyph& b) { return a.code < b.code; });

    LittleEndianWriter out;
    out.int32 (0x02F00902);
    out.int32 (static_cast<std::int32_t> (glyphs.size()));
    out.float32 (metrics.lineHeight);
    out.float32 (metrics.ascent);
    out.float32 (metrics.descent);
    for (const auto& glyph : glyphs)
    {
        out.int32 (glyph.code);
        out.float32 (glyph.advance);
        out.int32 (static_cast<std::int32_t> (glyph.kerning.size()));
        for (const auto& [next, adjustment] : glyph.kerning)
        {
            out.int32 (next);
            out.float32 (adjustment);
        }
        out.int32 (static_cast<std::int32_t> (glyph.steps.size()));
        for (const auto& step : glyph.steps)
        {
            out.byte (step.type);
            // The file stores no point count, so a reader must derive it from the type byte: a
            // move or line takes 9 bytes in all, a cubic 25 and a close 1. This rule has to stay
            // equal to the one in boundsOf.
            const int points = step.type == 4 ? 0 : (step.type == 3 ? 3 : 1);
            for (int i = 0; i < points; ++i)
            {
                out.float32 (step.x[i]);
                out.float32 (step.y[i]);
            }
        }
    }

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (out.bytes.data(), static_cast<std::streamsize> (out.bytes.size()));
    // A file that could not be opened also fails the write, so one test covers both cases.
    if (! file)
        fail ("cannot write " + path);
}

//------------------------------------------------------------------------------------------
// Reading the source font

class Face
{
public:
    // Opens the first face of the file and selects its Unicode map, on which characters() and
    // glyphIndex() depend. Each failed check ends the program, so a constructed Face has outlines
    // and a Unicode map.
    explicit Face (const std::string& path)
    {
        if (FT_Init_FreeType (&library) != 0)
            fail ("cannot start FreeType");
        if (FT_New_Face (library, path.c_str(), 0, &face) != 0)
            fail ("cannot open " + path);
        if (! FT_IS_SCALABLE (face))
            fail (path + " has no outlines");
        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0)
            fail (path + " has no Unicode character map");
        // Held as a double so that the divisions by it elsewhere are not integer divisions, which
        // would cut most em values to 0.
        unitsPerEm = face->units_per_EM;
    }

    // The face goes first because closing the library also destroys the faces it still owns.
    ~Face()
    {
        FT_Done_Face (face);
        FT_Done_FreeType (library);
    }

    // A copy would release the same FreeType handles a second time.
    Face (const Face&) = delete;
    Face& operator= (const Face&) = delete;

    // Font units to em: a height of 2400 on a 2048 grid becomes 1.171875. The descender keeps
    // FreeType's sign, normally negative for a depth below the baseline.
    Metrics metrics() const
    {
        return {face->height / unitsPerEm, face->ascender / unitsPerEm, face->descender / unitsPerEm};
    }

    // Every character of the Unicode map with its glyph index, in ascending code order.
    std::vector<std::pair<std::int32_t, FT_UInt>> characters() const
    {
        std::vector<std::pair<std::int32_t, FT_UInt>> result;
        FT_UInt index = 0;
        FT_ULong code = FT_Get_First_Char (face, &index);
        // FreeType reports the end of the map, or an empty map, with glyph index 0.
        while (index != 0)
        {
            // Codes are stored as signed 32-bit numbers in the output, so larger ones are passed
            // over.
            if (code <= 0x7FFFFFFF)
                result.emplace_back (static_cast<std::int32_t> (code), index);
            code = FT_Get_Next_Char (face, code, &index);
        }
        return result;
    }

    // Gives 0 for a character that the font does not map; callers must test for that before
    // loading, since index 0 is the font's missing-glyph shape.
    FT_UInt glyphIndex (std::int32_t code) const
    {
        return FT_Get_Char_Index (face, static_cast<FT_ULong> (code));
    }

    // Loads a glyph unscaled and unhinted, so that the outline is the font's design in font
    // units, and converts it to em units.
    Glyph load (std::int32_t code, FT_UInt index) const
    {
        // The glyph slot belongs to the face and the next load overwrites it, so everything needed
        // is copied into the returned Glyph here.
        if (FT_Load_Glyph (face, index, FT_LOAD_NO_SCALE) != 0)
            fail ("cannot load the glyph of U+" + hex (code));
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            fail ("the glyph of U+" + hex (code) + " is not an outline");

        Glyph glyph;
        glyph.code = code;
        glyph.advance = face->glyph->advance.x / unitsPerEm;

        // The sink appends straight to glyph.steps. A glyph without contours, such as a space,
        // ends up with an advance and no steps.
        OutlineSink sink {glyph.steps, unitsPerEm};
        // Zeroing the struct also clears its shift and delta members, so FreeType passes the
        // coordinates on unchanged.
        FT_Outline_Funcs funcs {};
        funcs.move_to = &OutlineSink::moveTo;
        funcs.line_to = &OutlineSink::lineTo;
        funcs.conic_to = &OutlineSink::conicTo;
        funcs.cubic_to = &OutlineSink::cubicTo;
        if (FT_Outline_Decompose (&face->glyph->outline, &funcs, &sink) != 0)
            fail ("cannot decompose the glyph of U+" + hex (code));
        // FreeType announces the start of a contour but not its end, so the last one has to be
        // closed after the walk.
        sink.closeContour();
        return glyph;
    }

    // The whole table of the given tag, or nothing.
    std::vector<std::uint8_t> table (const char* tag) const
    {
        // The tag must have at least four characters, as they are read without a length check.
        const FT_ULong key = FT_MAKE_TAG (tag[0], tag[1], tag[2], tag[3]);
        FT_ULong length = 0;
        // With no buffer given, FreeType just reports the table's length; the second call below
        // fetches the bytes. A font without the table takes the empty return, which PairKerning
        // turns into no pairs.
        if (FT_Load_Sfnt_Table (face, key, 0, nullptr, &length) != 0 || length == 0)
            return {};
        std::vector<std::uint8_t> bytes (length);
        if (FT_Load_Sfnt_Table (face, key, 0, bytes.data(), &length) != 0)
            return {};
        return bytes;
    }

    double unitsPerEm = 1;

private:
    static std::string hex (std::int32_t code)
    {
        char text[16];
        std::snprintf (text, sizeof text, "%04X", static_cast<unsigned> (code));
        return text;
    }

    // Receives FreeType's outline walk; quadratic segments become the equal cubics, and each
    // contour ends with a close step (FreeType has already drawn the segment back to its
    // start).
    struct OutlineSink
    {
        std::vector<Step>& steps;
        double unitsPerEm;
        // The current point, in font units rather than em. FreeType does not pass the start of a
        // segment to the callbacks, and conicTo needs it, so each drawing callback must update it.
        double lastX = 0;
        double lastY = 0;
        bool open = false;

        // Does nothing when no contour is open, so it can be called before the first move and
        // after an empty outline.
        void closeContour()
        {
            if (open)
                steps.push_back (Step {4, {}, {}});
            open = false;
        }

        void point (Step& step, int slot, const FT_Vector* v) const
        {
            step.x[slot] = v->x / unitsPerEm;
            step.y[slot] = v->y / unitsPerEm;
        }

        // The callbacks are static to fit FreeType's function pointers and get the sink back
        // through user. Returning 0 lets the walk continue; another value would stop it and make
        // the decompose call fail.
        static int moveTo (const FT_Vector* to, void* user)
        {
            auto& self = *static_cast<OutlineSink*> (user);
            self.closeContour();
            Step step {1, {}, {}};
            self.point (step, 0, to);
            self.steps.push_back (step);
            self.open = true;
            self.lastX = to->x;
            self.lastY = to->y;
            return 0;
        }

        static int lineTo (const FT_Vector* to, void* user)
        {
            auto& self = *static_cast<OutlineSink*> (user);
            Step step {2, {}, {}};
            self.point (step, 0, to);
            self.steps.push_back (step);
            self.lastX = to->x;
            self.lastY = to->y;
            return 0;
        }

        // Raises a quadratic to the same curve as a cubic: each new control point lies two thirds
        // of the way from an end point to the quadratic's control. On a 1000-unit grid, x going
        // from 0 through 300 to 600 gives controls 200 and 400, stored as 0.2 and 0.4 with end
        // 0.6.
        static int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
        {
            auto& self = *static_cast<OutlineSink*> (user);
            const double u = self.unitsPerEm;
            Step step {3, {}, {}};
            step.x[0] = to->x / u;
            step.y[0] = to->y / u;
            step.x[1] = (self.lastX + 2.0 * (control->x - self.lastX) / 3.0) / u;
            step.y[1] = (self.lastY + 2.0 * (control->y - self.lastY) / 3.0) / u;
            step.x[2] = (to->x + 2.0 * (control->x - to->x) / 3.0) / u;
            step.y[2] = (to->y + 2.0 * (control->y - to->y) / 3.0) / u;
            self.steps.push_back (step);
            self.lastX = to->x;
            self.lastY = to->y;
            return 0;
        }

        // FreeType passes the end point last, while the step keeps it in slot 0.
        static int cubicTo (const FT_Vector* control1, const FT_Vector* control2,
                            const FT_Vector* to, void* user)
        {
            auto& self = *static_cast<OutlineSink*> (user);
            Step step {3, {}, {}};
            self.point (step, 0, to);
            self.point (step, 1, control1);
            self.point (step, 2, control2);
            self.steps.push_back (step);
            self.lastX = to->x;
            self.lastY = to->y;
            return 0;
        }
    };

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

//------------------------------------------------------------------------------------------
// Pair kerning from the font's positioning table (the pair-adjustment lookups of its "kern"
// feature). Every read is bounds-checked: a damaged table yields fewer pairs, never a crash.

class TableReader
{
public:
    // Keeps a reference, so the data must outlive every read made through this reader.
    explicit TableReader (const std::vector<std::uint8_t>& data) : bytes (data) {}

    // Big-endian, as font tables are. Past the end it gives 0, so a count read there ends its loop
    // at once.
    std::uint16_t u16 (std::size_t at) const
    {
        if (at + 2 > bytes.size())
            return 0;
        return static_cast<std::uint16_t> ((bytes[at] << 8) | bytes[at + 1]);
    }

    // Reinterprets the 16 bits as two's complement: 0xFFCE is -50.
    std::int16_t s16 (std::size_t at) const { return static_cast<std::int16_t> (u16 (at)); }

    std::uint32_t u32 (std::size_t at) const
    {
        return (static_cast<std::uint32_t> (u16 (at)) << 16) | u16 (at + 2);
    }

    bool tagIs (std::size_t at, const char* tag) const
    {
        return at + 4 <= bytes.size() && std::memcmp (&bytes[at], tag, 4) == 0;
    }

private:
    const std::vector<std::uint8_t>& bytes;
};

using GlyphPair = std::pair<FT_UInt, FT_UInt>;

// Does all its reading in the constructor and leaves the result in pairs. The lookup order, the
// coverage tables and the class tables decide which of the used glyphs form a pair and by how much
// they move.
class PairKerning
{
public:
    // Follows the table from the feature list to the lookup numbers of every "kern" feature, then
    // reads those lookups. Glyphs outside usedGlyphs are ignored, which keeps pairs that no
    // character can reach out of the result.
    PairKerning (const std::vector<std::uint8_t>& positioning, const std::set<FT_UInt>& usedGlyphs)
        : table (positioning), glyphs (usedGlyphs)
    {
        // The header needs 10 bytes and major version 1. Anything else, including an empty table,
        // leaves pairs empty.
        if (positioning.size() < 10 || table.u16 (0) != 1)
            return;
        const std::size_t featureList = table.u16 (6);
        const std::size_t lookupList = table.u16 (8);

        // A set, because several scripts' features may name the same lookup. It also yields the
        // numbers in ascending order, the order in which lookups apply, and add relies on that.
        std::set<std::uint16_t> lookups;
        const int featureCount = table.u16 (featureList);
        for (int i = 0; i < featureCount; ++i)
        {
            // A feature record is a four-byte tag and a two-byte offset counted from the start of
            // the feature list; the records follow a two-byte count.
            const std::size_t record = featureList + 2 + 6 * static_cast<std::size_t> (i);
            if (! table.tagIs (record, "kern"))
                continue;
            const std::size_t feature = featureList + table.u16 (record + 4);
            const int count = table.u16 (feature + 2);
            for (int k = 0; k < count; ++k)
                lookups.insert (table.u16 (feature + 4 + 2 * static_cast<std::size_t> (k)));
        }

        const int lookupCount = table.u16 (lookupList);
        for (const auto index : lookups)
        {
            if (index >= lookupCount)
                continue;
            const std::size_t lookup = lookupList + table.u16 (lookupList + 2 + 2 * std::size_t (index));
            const int type = table.u16 (lookup);
            const int subtables = table.u16 (lookup + 4);
            for (int s = 0; s < subtables; ++s)
            {
                std::size_t subtable = lookup + table.u16 (lookup + 6 + 2 * static_cast<std::size_t> (s));
                int subtableType = type;
                if (type == 9)   // extension: the real subtable lies further away
                {
                    // Both reads are relative to the wrapper, so the type must be fetched before
                    // subtable moves. The 32-bit offset reaches further than the 16-bit ones used
                    // elsewhere.
                    subtableType = table.u16 (subtable + 2);
                    subtable += table.u32 (subtable + 4);
                }
                if (subtableType == 2)
                    readPairAdjustment (subtable);
            }
        }
    }

    // Nonzero horizontal adjustments in font units; the first lookup that gives a pair wins.
    std::map<GlyphPair, int> pairs;

private:
    // Each of the low eight format bits stands for one two-byte field, so format 0x5 gives 4
    // bytes. Records must be stepped over by this size even when just the advance is wanted.
    static int valueRecordSize (int format)
    {
        int size = 0;
        for (int bit = 0; bit < 8; ++bit)
            if ((format >> bit) & 1)
                size += 2;
        return size;
    }

    // The x advance of a value record, 0 when the record has none.
    int xAdvance (std::size_t record, int format) const
    {
        if ((format & 0x4) == 0)
            return 0;
        // Fields that are present are packed in bit order, so the advance comes after the x and y
        // placements if those exist: at +2 for format 0x5, at +0 for 0x4.
        std::size_t at = record;
        if (format & 0x1)
            at += 2;
        if (format & 0x2)
            at += 2;
        return table.s16 (at);
    }

    // Coverage index of a glyph, or -1.
    int coverageIndex (std::size_t coverage, FT_UInt glyph) const
    {
        const int format = table.u16 (coverage);
        const int count = table.u16 (coverage + 2);
        for (int i = 0; i < count; ++i)
        {
            if (format == 1 && table.u16 (coverage + 4 + 2 * static_cast<std::size_t> (i)) == glyph)
                return i;
            if (format == 2)
            {
                const std::size_t range = coverage + 4 + 6 * static_cast<std::size_t> (i);
                // With a range of glyphs 10 to 14 starting at index 3, glyph 12 has index 3 + 2 =
                // 5.
                if (glyph >= table.u16 (range) && glyph <= table.u16 (range + 2))
                    return table.u16 (range + 4) + static_cast<int> (glyph - table.u16 (range));
            }
        }
        return -1;
    }

    // Format 1 is an array of classes from a start glyph, format 2 a list of glyph ranges. A glyph
    // that neither names belongs to class 0, which is a real class and can carry kerning.
    int glyphClass (std::size_t classDef, FT_UInt glyph) const
    {
        const int format = table.u16 (classDef);
        if (format == 1)
        {
            const FT_UInt start = table.u16 (classDef + 2);
            const FT_UInt count = table.u16 (classDef + 4);
            if (glyph >= start && glyph < start + count)
                return table.u16 (classDef + 6 + 2 * static_cast<std::size_t> (glyph - start));
        }
        else if (format == 2)
        {
            const int count = table.u16 (classDef + 2);
            for (int i = 0; i < count; ++i)
            {
                const std::size_t range = classDef + 4 + 6 * static_cast<std::size_t> (i);
                if (glyph >= table.u16 (range) && glyph <= table.u16 (range + 2))
                    return table.u16 (range + 4);
            }
        }
        return 0;
    }

    void add (FT_UInt first, FT_UInt second, int adjustment)
    {
        // emplace leaves an existing entry untouched, which is what lets the earliest value found
        // for a pair win.
        if (adjustment != 0)
            pairs.emplace (GlyphPair {first, second}, adjustment);
    }

    // Format 1 lists the second glyphs for each first glyph; format 2 holds a matrix indexed by
    // the classes of both. All offsets are counted from the start of the subtable, and just the
    // first glyph's advance is used.
    void readPairAdjustment (std::size_t subtable)
    {
        const int format = table.u16 (subtable);
        const std::size_t coverage = subtable + table.u16 (subtable + 2);
        const int format1 = table.u16 (subtable + 4);
        const int format2 = table.u16 (subtable + 6);
        const int size1 = valueRecordSize (format1);
        const int size2 = valueRecordSize (format2);

        for (const auto first : glyphs)
        {
            const int index = coverageIndex (coverage, first);
            if (index < 0)
                continue;
            if (format == 1)
            {
                if (index >= table.u16 (subtable + 8))
                    continue;
                const std::size_t pairSet = subtable + table.u16 (subtable + 10 + 2 * static_cast<std::size_t> (index));
                const int count = table.u16 (pairSet);
                // Two bytes for the second glyph's index, then both value records; the second
                // record is skipped but still counts towards the stride.
                const std::size_t recordSize = 2 + static_cast<std::size_t> (size1 + size2);
                for (int i = 0; i < count; ++i)
                {
                    const std::size_t record = pairSet + 2 + recordSize * static_cast<std::size_t> (i);
                    const FT_UInt second = table.u16 (record);
                    if (glyphs.count (second) != 0)
                        add (first, second, xAdvance (record + 2, format1));
                }
            }
            else if (format == 2)
            {
                const std::size_t classDef1 = subtable + table.u16 (subtable + 8);
                const std::size_t classDef2 = subtable + table.u16 (subtable + 10);
                const int class1Count = table.u16 (subtable + 12);
                const int class2Count = table.u16 (subtable + 14);
                const int class1 = glyphClass (classDef1, first);
                if (class1 >= class1Count)
                    continue;
                const std::size_t recordSize = static_cast<std::size_t> (size1 + size2);
                // The matrix is stored row by row after 16 header bytes. With class1 2, five
                // second classes and 2-byte records, the row starts at 16 + 2 * 2 * 5 = 36.
                const std::size_t row = subtable + 16 + recordSize * static_cast<std::size_t> (class1 * class2Count);
                for (const auto second : glyphs)
                {
                    const int class2 = glyphClass (classDef2, second);
                    if (class2 < class2Count)
                        add (first, second, xAdvance (row + recordSize * static_cast<std::size_t> (class2), format1));
                }
            }
        }
    }

    TableReader table;
    const std::set<FT_UInt>& glyphs;
};

//------------------------------------------------------------------------------------------

std::vector<Glyph> convertAll (const Face& face)
{
    const auto characters = face.characters();
    std::set<FT_UInt> used;
    std::multimap<FT_UInt, std::int32_t> codesOfGlyph;
    for (const auto& [code, index] : characters)
    {
        used.insert (index);
        codesOfGlyph.emplace (index, code);
    }

    // The table is a temporary that is gone after this statement, so later code may use
    // kerning.pairs but must not read the table through this object.
    const PairKerning kerning (face.table ("GPOS"), used);

    std::vector<Glyph> glyphs;
    glyphs.reserve (characters.size());
    for (const auto& [code, index] : characters)
    {
        Glyph glyph = face.load (code, index);
        // The map is ordered by first glyph, then second, so all pairs of this glyph lie together
        // from here on.
        auto pair = kerning.pairs.lower_bound (GlyphPair {index, 0});
        for (; pair != kerning.pairs.end() && pair->first.first == index; ++pair)
        {
            // A second glyph reached by several characters gives one entry for each of their
            // codes.
            const auto [from, to] = codesOfGlyph.equal_range (pair->first.second);
            for (auto next = from; next != to; ++next)
                glyph.kerning.emplace_back (next->second, pair->second / face.unitsPerEm);
        }
        // The entries were gathered in glyph index order, which need not follow the character
        // codes.
        std::sort (glyph.kerning.begin(), glyph.kerning.end());
        glyphs.push_back (std::move (glyph));
    }
    return glyphs;
}

// Starts inside out so that the first point sets all four sides; an outline without points leaves
// it that way.
struct Bounds
{
    double left = 1e30, bottom = 1e30, right = -1e30, top = -1e30;
};

// Counts the control points too, so the box encloses the curves but may be larger than the drawn
// shape.
Bounds boundsOf (const std::vector<Step>& steps)
{
    Bounds b;
    for (const auto& step : steps)
    {
        const int points = step.type == 4 ? 0 : (step.type == 3 ? 3 : 1);
        for (int i = 0; i < points; ++i)
        {
            b.left = std::min (b.left, step.x[i]);
            b.right = std::max (b.right, step.x[i]);
            b.bottom = std::min (b.bottom, step.y[i]);
            b.top = std::max (b.top, step.y[i]);
        }
    }
    return b;
}

// The scale-degree digits U+F800 to U+F809: the text font's digit 0 to 9 with the font's
// modifier circumflex centred above it, a small gap between them.
std::vector<Glyph> scaleDegreeDigits (const Face& face)
{
    constexpr std::int32_t caretCode = 0x02C6;
    constexpr double gap = 0.06;   // em between the top of the digit and the caret

    const FT_UInt caretIndex = face.glyphIndex (caretCode);
    if (caretIndex == 0)
        fail ("the text font has no modifier circumflex (U+02C6)");
    // A copy independent of the face, so it stays valid while the digits are loaded below.
    const Glyph caret = face.load (caretCode, caretIndex);
    const Bounds caretBounds = boundsOf (caret.steps);

    std::vector<Glyph> glyphs;
    for (std::int32_t digit = 0; digit < 10; ++digit)
    {
        const FT_UInt index = face.glyphIndex ('0' + digit);
        if (index == 0)
            fail ("the text font lacks a digit");
        Glyph glyph = face.load ('0' + digit, index);
        const Bounds digitBounds = boundsOf (glyph.steps);
        // Lines up the centres of the two boxes: a digit from 0.05 to 0.45 and a caret from 0.1 to
        // 0.3 give 0.25 - 0.2 = 0.05. For dy, a digit top of 0.70 and a caret bottom of 0.55 give
        // 0.70 + 0.06 - 0.55 = 0.21.
        const double dx = (digitBounds.left + digitBounds.right) / 2 - (caretBounds.left + caretBounds.right) / 2;
        const double dy = digitBounds.top + gap - caretBounds.bottom;
        // Iterates by value because the shift differs for each digit and must not build up in the
        // shared caret.
        for (Step step : caret.steps)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (step.type == 4 || (step.type != 3 && i > 0))
                    break;
                step.x[i] += dx;
                step.y[i] += dy;
            }
            glyph.steps.push_back (step);
        }
        // Replaces the ordinary digit's code; the advance stays the digit's own, so the caret does
        // not widen it.
        glyph.code = 0xF800 + digit;
        glyph.kerning.clear();
        glyphs.push_back (std::move (glyph));
    }
    return glyphs;
}

// The upwards and downwards arrows (U+2191, U+2193) of the arrow font, unchanged.
std::vector<Glyph> degreeArrows (const Face& face)
{
    std::vector<Glyph> glyphs;
    for (const std::int32_t code : { 0x2191, 0x2193 })
    {
        const FT_UInt index = face.glyphIndex (code);
        // The message distinguishes just these two codes, so a longer list needs a different way
        // to name the missing one.
        if (index == 0)
            fail ("the arrow font lacks U+" + std::string (code == 0x2191 ? "2191" : "2193"));
        Glyph glyph = face.load (code, index);
        glyph.kerning.clear();
        glyphs.push_back (std::move (glyph));
    }
    return glyphs;
}

} // namespace

// Returns 0 on success and 2 when the arguments fit neither form; failures during the work exit
// with 1 through fail.
int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "convert" && args.size() <= 4)
    {
        const Face face (args[1]);
        Metrics metrics = face.metrics();
        // Replaces all three line metrics; outlines, advances and kerning still come from the
        // source font.
        if (args.size() == 4)
            metrics = Face (args[3]).metrics();
        writeGlyphFont (args[2], metrics, convertAll (face));
        return 0;
    }
    if ((args.size() == 3 || args.size() == 4) && args[0] == "scale-degrees")
    {
        const Face face (args[1]);
        std::vector<Glyph> glyphs;
        // The arrow face lives just until the end of this statement, which is enough because the
        // returned glyphs own their data.
        if (args.size() == 4)
            glyphs = degreeArrows (Face (args[3]));
        // Ascending character codes: the arrows lie below the private-use digits.
        for (Glyph& digit : scaleDegreeDigits (face))
            glyphs.push_back (std::move (digit));
        // The line metrics come from the text font even when the arrows come from another one.
        writeGlyphFont (args[2], face.metrics(), glyphs);
        return 0;
    }
    std::fprintf (stderr,
                  "usage: glyphfont-converter convert <source font> <output> [<metrics font>]\n"
                  "       glyphfont-converter scale-degrees <text font> <output> [<arrow font>]\n");
    return 2;
}
