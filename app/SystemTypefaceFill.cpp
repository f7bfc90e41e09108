#include "app/SystemTypefaceFill.h"

#include "app/FontFolders.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <tuple>
#include <utility>

namespace
{
// A family or file name without spaces, hyphens or case: "dejavusans".
juce::String squeezed (const juce::String& name)
{
    return name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
}

// How the framework orders styles within a family: regular ones before bold, italic and
// the rest.
int styleRank (const juce::String& style)
{
    if (style == "Regular")
        return 0;
    if (style == "Roman")
        return 1;
    if (style == "Book")
        return 2;
    if (style.containsIgnoreCase ("Bold"))
        return 3;
    if (style.containsIgnoreCase ("Italic"))
        return 4;
    return 5;
}

bool isSansSerifFamily (const juce::String& family)
{
    for (const auto* name : { "Sans", "Verdana", "Arial", "Ubuntu" })
        if (family.containsIgnoreCase (name))
            return true;
    return false;
}

// A FreeType library and one face of a file, each call its own.
class OpenFace
{
public:
    OpenFace (const juce::File& file, int index)
    {
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }
        if (FT_New_Face (library, file.getFullPathName().toRawUTF8(), FT_Long (index), &face) != 0)
            face = nullptr;
    }

    ~OpenFace()
    {
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    OpenFace (const OpenFace&) = delete;
    OpenFace& operator= (const OpenFace&) = delete;

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// The outline of a glyph loaded in font units, as the framework draws it: scaled by scale
// (y upwards in the font, downwards in the path), quadratic segments through the midpoints
// of consecutive off-curve points, each contour closed. False for a cubic segment that is
// not two off-curve points and an on-curve one.
bool outlineToPath (const FT_Outline& outline, float scale, juce::Path& path)
{
    const auto x = [&] (int i) { return scale * float (outline.points[i].x); };
    const auto y = [&] (int i) { return -scale * float (outline.points[i].y); };
    const auto tag = [&] (int i) { return FT_CURVE_TAG (outline.tags[i]); };

    for (int contour = 0, start = 0; contour < outline.n_contours; ++contour)
    {
        const int end = outline.contours[contour];
        // A contour that begins off the curve begins at its last point when that is on the
        // curve, else halfway between its last and first points.
        if (tag (start) == FT_CURVE_TAG_CONIC && tag (end) != FT_CURVE_TAG_ON)
            path.startNewSubPath ((x (start) + x (end)) * 0.5f, (y (start) + y (end)) * 0.5f);
        else if (tag (start) == FT_CURVE_TAG_CONIC)
            path.startNewSubPath (x (end), y (end));
        else
            path.startNewSubPath (x (start), y (start));

        for (int p = start; p <= end; ++p)
        {
            if (tag (p) == FT_CURVE_TAG_ON)
            {
                if (p != start)
                    path.lineTo (x (p), y (p));
            }
            else if (tag (p) == FT_CURVE_TAG_CONIC)
            {
                const int next = p == end ? start : p + 1;
                if (tag (next) == FT_CURVE_TAG_CONIC)
                    path.quadraticTo (x (p), y (p), (x (p) + x (next)) * 0.5f, (y (p) + y (next)) * 0.5f);
                else
                {
                    path.quadraticTo (x (p), y (p), x (next), y (next));
                    ++p;
                }
            }
            else if (tag (p) == FT_CURVE_TAG_CUBIC)
            {
                const int second = p + 1;
                const int to = p == end - 1 ? start : p + 2;
                if (p >= end || tag (second) != FT_CURVE_TAG_CUBIC || tag (to) != FT_CURVE_TAG_ON)
                    return false;
                path.cubicTo (x (p), y (p), x (second), y (second), x (to), y (to));
                p += 2;
            }
        }
        path.closeSubPath();
        start = end + 1;
    }
    return true;
}

// A glyph as the framework loads it: its outline and advance in units of the font's
// height (ascender to descender). False when the glyph has no outline the framework takes.
bool loadGlyph (FT_Face face, FT_UInt glyphIndex, juce::Path& path, float& advance)
{
    if (FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
        || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    const float scale = 1.0f / float (face->ascender - face->descender);
    path.clear();
    if (! outlineToPath (face->glyph->outline, scale, path))
        return false;
    advance = float (face->glyph->metrics.horiAdvance) * scale;
    return true;
}

// Every character of the face's character map with its glyph, ordered by glyph and then by
// character: the characters the framework tries as the second of a kerning pair.
std::vector<std::pair<FT_UInt, FT_ULong>> charactersByGlyph (FT_Face face)
{
    std::vector<std::pair<FT_UInt, FT_ULong>> result;
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char (face, &glyph); glyph != 0; c = FT_Get_Next_Char (face, c, &glyph))
        result.emplace_back (glyph, c);
    std::sort (result.begin(), result.end());
    return result;
}

// For each glyph of lefts, the glyphs the font's kerning table pairs it with (sorted, each
// once): every pair of each subtable of pairs is taken, a superset of what FreeType reads
// from the table, so that no pair it knows is missed. False when the table is missing or of
// another kind.
bool kerningCandidates (FT_Face face, const std::vector<FT_UInt>& lefts, std::vector<std::vector<FT_UInt>>& rights)
{
    rights.assign (lefts.size(), {});
    if (! FT_IS_SFNT (face))
        return false;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table (face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4)
        return false;
    std::vector<FT_Byte> table (length);
    if (FT_Load_Sfnt_Table (face, TTAG_kern, 0, table.data(), &length) != 0)
        return false;
    const auto u16 = [&table] (std::size_t at) { return std::uint32_t (table[at]) << 8 | table[at + 1]; };
    // The OpenType form (version 0, 16-bit header); the Apple form is not read here.
    if (u16 (0) != 0)
        return false;
    const std::uint32_t subtables = u16 (2);
    std::size_t at = 4;
    for (std::uint32_t s = 0; s < subtables && at + 6 <= table.size(); ++s)
    {
        const std::size_t subtableLength = u16 (at + 2);
        const std::uint32_t format = u16 (at + 4) >> 8;
        std::size_t next = at + std::max<std::size_t> (subtableLength, 6);
        if (format == 0 && at + 14 <= table.size())
        {
            // The count of pairs is trusted only as far as the table reaches; a large
            // subtable's 16-bit length may have wrapped, so the pairs may reach past it.
            const std::size_t pairsStart = at + 14;
            const std::size_t pairs = std::min<std::size_t> (u16 (at + 6), (table.size() - pairsStart) / 6);
            for (std::size_t k = 0; k < pairs; ++k)
            {
                const std::size_t pair = pairsStart + 6 * k;
                const FT_UInt left = u16 (pair);
                const auto found = std::lower_bound (lefts.begin(), lefts.end(), left);
                if (found != lefts.end() && *found == left)
                    rights[std::size_t (found - lefts.begin())].push_back (u16 (pair + 2));
            }
            next = std::max (next, pairsStart + 6 * pairs);
        }
        at = next;
    }
    for (auto& list : rights)
    {
        std::sort (list.begin(), list.end());
        list.erase (std::unique (list.begin(), list.end()), list.end());
    }
    return true;
}
} // namespace

std::vector<SystemFontFace> findSystemFontFaces (const juce::StringArray& folders, const juce::StringArray& families)
{
    juce::StringArray wanted;
    for (const auto& family : families)
        wanted.addIfNotAlreadyThere (squeezed (family));
    wanted.removeEmptyStrings();

    std::vector<SystemFontFace> faces;
    for (const auto& file : findScannedFontFiles (folders))
    {
        if (! file.hasFileExtension ("ttf;otf"))
            continue;
        const auto name = squeezed (file.getFileNameWithoutExtension());
        if (! std::any_of (wanted.begin(), wanted.end(), [&name] (const juce::String& w) { return name.contains (w); }))
            continue;
        int count = 1;
        for (int index = 0; index < count; ++index)
        {
            OpenFace open (file, index);
            if (open.face == nullptr)
                break;
            count = int (open.face->num_faces);
            if (! FT_IS_SCALABLE (open.face) || open.face->family_name == nullptr)
                continue;
            const juce::String family (juce::CharPointer_UTF8 (open.face->family_name));
            if (! families.contains (family))
                continue;
            faces.push_back ({ file, index, family,
                               open.face->style_name != nullptr ? juce::String (juce::CharPointer_UTF8 (open.face->style_name)) : juce::String(),
                               FT_IS_FIXED_WIDTH (open.face) != 0 });
        }
    }

    std::sort (faces.begin(), faces.end(), [] (const SystemFontFace& a, const SystemFontFace& b)
    {
        const auto key = [] (const SystemFontFace& f)
        {
            return std::make_tuple (f.family, styleRank (f.style), f.style, isSansSerifFamily (f.family), f.monospaced, f.index,
                                    f.file.getFullPathName());
        };
        return key (a) < key (b);
    });
    return faces;
}

const SystemFontFace* chooseSystemFontFace (const std::vector<SystemFontFace>& faces, const juce::String& family,
                                            const juce::String& style)
{
    const auto match = [&] (const juce::String& wanted) -> const SystemFontFace*
    {
        for (const auto& face : faces)
            if (face.family == family && (wanted.isEmpty() || face.style.equalsIgnoreCase (wanted)))
                return &face;
        return nullptr;
    };
    if (const auto* face = match (style))
        return face;
    if (const auto* face = match ("Regular"))
        return face;
    return match ({});
}

bool loadSystemTypefaceGlyphs (juce::Typeface& typeface, const SystemFontFace& face, juce::juce_wchar first,
                               juce::juce_wchar last)
{
    auto* custom = dynamic_cast<juce::CustomTypeface*> (&typeface);
    if (custom == nullptr || first > last)
        return false;
    OpenFace open (face.file, face.index);
    FT_Face ft = open.face;
    if (ft == nullptr || ft->ascender == ft->descender)
        return false;
    if (FT_Select_Charmap (ft, FT_ENCODING_UNICODE) != 0 && ft->num_charmaps > 0)
        FT_Set_Charmap (ft, ft->charmaps[0]);
    if (typeface.getAscent() != float (ft->ascender) / float (ft->ascender - ft->descender))
        return false;

    const auto byGlyph = charactersByGlyph (ft);

    // The check: the first character from U+00A0 on, outside the range, that is drawn (an
    // empty outline, as of a space, tells nothing), loaded by the framework and from the face.
    const auto inRange = [&] (FT_ULong c) { return c >= FT_ULong (first) && c <= FT_ULong (last); };
    std::vector<FT_ULong> characters;
    for (const auto& [glyph, c] : byGlyph)
        if (c >= 0xa0 && ! inRange (c))
            characters.push_back (c);
    std::sort (characters.begin(), characters.end());
    constexpr std::size_t triedAtMost = 64;
    juce::Path own;
    float advance = 0;
    FT_ULong probe = 0;
    for (std::size_t i = 0; i < std::min (characters.size(), triedAtMost) && probe == 0; ++i)
        if (loadGlyph (ft, FT_Get_Char_Index (ft, characters[i]), own, advance) && ! own.isEmpty())
            probe = characters[i];
    juce::Path framework;
    if (probe == 0 || ! typeface.getOutlineForGlyph (int (probe), framework) || ! (own == framework)
        || typeface.getStringWidth (juce::String::charToString (juce::juce_wchar (probe))) != advance)
        return false;

    // The glyphs of the range, and the kerning candidates of each.
    std::vector<FT_UInt> glyphs;
    for (auto c = first; c <= last; ++c)
        glyphs.push_back (FT_Get_Char_Index (ft, FT_ULong (c)));
    std::vector<FT_UInt> lefts (glyphs);
    std::sort (lefts.begin(), lefts.end());
    lefts.erase (std::unique (lefts.begin(), lefts.end()), lefts.end());
    std::vector<std::vector<FT_UInt>> rights;
    const bool kerns = (ft->face_flags & FT_FACE_FLAG_KERNING) != 0;
    if (kerns && ! kerningCandidates (ft, lefts, rights))
        return false;

    const float height = float (ft->ascender - ft->descender);
    std::vector<std::pair<FT_ULong, FT_Pos>> pairs;
    for (auto c = first; c <= last; ++c)
    {
        const FT_UInt glyph = glyphs[std::size_t (c - first)];
        juce::Path path;
        float advance = 0;
        if (! loadGlyph (ft, glyph, path, advance))
            continue;
        custom->addGlyph (c, path, advance);
        if (! kerns)
            continue;
        pairs.clear();
        const auto& candidates = rights[std::size_t (std::lower_bound (lefts.begin(), lefts.end(), glyph) - lefts.begin())];
        for (const FT_UInt right : candidates)
        {
            FT_Vector kerning {};
            if (FT_Get_Kerning (ft, glyph, right, FT_KERNING_UNSCALED, &kerning) != 0 || kerning.x == 0)
                continue;
            const auto chars = std::equal_range (byGlyph.begin(), byGlyph.end(), std::make_pair (right, FT_ULong (0)),
                                                 [] (const auto& a, const auto& b) { return a.first < b.first; });
            for (auto it = chars.first; it != chars.second; ++it)
                pairs.emplace_back (it->second, kerning.x);
        }
        // In the order of the characters, as the framework walks them.
        std::sort (pairs.begin(), pairs.end());
        for (const auto& [second, amount] : pairs)
            custom->addKerningPair (c, juce::juce_wchar (second), float (amount) / height);
    }
    return true;
}
