#pragma once

#include "primitives/Array.h"
#include "primitives/Geometry.h"
#include "primitives/VectorPath.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Glyph fonts: the application's own ".glyphfont" files of glyph outlines in em units, read
// at start-up into NotationTypefaces held by a FontSet under style keys.

struct KerningPair
{
    std::int32_t next = 0;      // the following character code
    float adjustment = 0.0f;    // em
};

// A glyph outline with its character code, advance and kerning pairs.
class NotationGlyph : public VectorPath
{
public:
    std::int32_t characterCode = 0;
    float advance = 0.0f;   // em
    prim::Array<KerningPair> kerningPairs;
};

class NotationTypeface
{
public:
    NotationTypeface();
    ~NotationTypeface();

    NotationTypeface (const NotationTypeface&) = delete;
    NotationTypeface& operator= (const NotationTypeface&) = delete;

    // Deletes every glyph and resets the bounds and metrics.
    void clear();

    // Replaces the content by the font in the given file bytes, which the typeface copies
    // and keeps. A null block or a block that does not start with the format's magic leaves
    // the typeface empty and counts as read. A block that ends before its counts say is
    // rejected: the typeface is left empty and the result is false. Every glyph record is
    // checked here and the glyphs are ordered by character code once; a glyph's outline is
    // made from its record the first time it is asked for (from any thread), so that reading
    // a font makes nothing per glyph.
    bool read (const void* bytes, std::size_t size);
    // The same over a file mapped into memory, which the typeface keeps instead of a copy
    // (null, or a mapping without data, reads as an empty block).
    bool read (std::unique_ptr<juce::MemoryMappedFile> file);

    // The glyph of a character code, or null.
    const NotationGlyph* findGlyph (std::int32_t code) const;

    // The adjustment in em when code is followed by next; 0 when there is none.
    float kerning (std::int32_t code, std::int32_t next) const;

    std::int32_t glyphCount() const noexcept { return std::int32_t (entries.size()); }
    // The glyph at an index of character-code order.
    const NotationGlyph* glyphAt (std::int32_t i) const;

    static constexpr std::int32_t magic = 0x02F00902;

    Box2 bounds;
    float lineHeight = 0.0f;   // em; a line of size s points advances lineHeight * s / 72
    float ascent = 0.0f;       // em above the baseline
    float descent = 0.0f;      // em, negative

private:
    // A glyph record: its character code and where it starts in the bytes.
    struct Entry
    {
        std::int32_t code = 0;
        std::uint32_t offset = 0;
    };

    std::vector<Entry> entries;   // in character-code order
    std::unique_ptr<std::atomic<NotationGlyph*>[]> glyphs;   // one per entry, null until made
    bool index();

    std::vector<unsigned char> ownBytes;
    std::unique_ptr<juce::MemoryMappedFile> mappedFile;
    const unsigned char* bytes = nullptr;
    std::size_t byteCount = 0;
};

// What a laid-out text depends on besides the fonts: the text and its setting.
struct LaidOutTextKey
{
    juce::String text;
    float size = 0.0f;
    std::int32_t style = 0;
    std::int32_t justification = 0;
    float maxWidth = 0.0f;

    bool operator< (const LaidOutTextKey& other) const noexcept;
};

// The glyph fonts under their style keys. Only the style bits of styleMask take part when
// keys are compared.
class FontSet
{
public:
    FontSet() = default;
    ~FontSet();

    FontSet (const FontSet&) = delete;
    FontSet& operator= (const FontSet&) = delete;

    static constexpr std::int32_t styleMask = 0x703;

    // Appends a new, empty typeface under the key and answers it; null (and no new entry)
    // when the set cannot grow.
    NotationTypeface* addTypeface (std::int32_t styleKey);

    // The first typeface whose key matches the style, or null.
    NotationTypeface* typefaceForStyle (std::int32_t style) const;

    NotationTypeface* typefaceAt (std::int32_t i) const;
    std::int32_t styleKeyAt (std::int32_t i) const { return styleKeys[i]; }
    std::int32_t size() const noexcept { return typefaces.size(); }

    // The glyph of the code from the typefaces of matching style in entry order, else from any
    // typeface in entry order; typefaceIndex names the entry (-1 when no typeface has it).
    const NotationGlyph* findGlyph (std::int32_t code, std::int32_t style, std::int32_t& typefaceIndex) const;

    // The outline of a laid-out text at the origin: made by make the first time the key is
    // asked for, then shared. Texts whose size or width is not finite are never kept, and the
    // store starts afresh when it holds maxLaidOutTexts. Adding a typeface or loading the
    // fonts forgets every text; so must anything that reads a typeface of the set in place.
    VectorPath laidOutText (const LaidOutTextKey& key, const std::function<VectorPath()>& make) const;
    void forgetLaidOutTexts() const;
    std::size_t laidOutTextCount() const;

    static constexpr std::size_t maxLaidOutTexts = 4096;

private:
    static bool stylesMatch (std::int32_t key, std::int32_t style) noexcept
    {
        return (key & styleMask) == (style & styleMask);
    }

    prim::Array<std::int32_t> styleKeys;
    prim::Array<NotationTypeface*> typefaces;

    mutable std::mutex laidOutTextLock;
    mutable std::map<LaidOutTextKey, VectorPath> laidOutTexts;
};

// Reads one font file into its typeface on a thread of its own.
class TypefaceLoader : public juce::Thread
{
public:
    TypefaceLoader (const juce::File& fontFile, NotationTypeface& target);
    ~TypefaceLoader() override;

    void run() override;

    const juce::File& getFile() const noexcept { return file; }
    bool hasFailed() const noexcept { return failed; }

private:
    juce::File file;
    juce::MemoryBlock bytes;
    NotationTypeface& typeface;
    bool failed = false;
};

// The five glyph-font files of the application, in the order of the font set's entries.
struct NotationFontFile
{
    const char* fileName;
    std::int32_t styleKey;
};

inline constexpr NotationFontFile notationFontFiles[] = {
    { "BravuraText.glyphfont", 256 },
    { "Bravura.glyphfont", 512 },
    { "GentiumBasicRegular.glyphfont", 0 },
    { "GentiumBasicBold.glyphfont", 2 },
    { "Custom.glyphfont", 256 },
};

// The five glyph fonts being read: construction adds the five typefaces to the set and
// starts their "fontloader" threads, so that the caller can do other work while they read;
// finish waits for them. Nothing may read the set's typefaces before finish.
class NotationFontLoad
{
public:
    NotationFontLoad (FontSet& fonts, const juce::File& folder);
    // Waits for loaders still running; a load never finished reports nothing.
    ~NotationFontLoad();

    NotationFontLoad (const NotationFontLoad&) = delete;
    NotationFontLoad& operator= (const NotationFontLoad&) = delete;

    // Waits for every loader in file order, then shows the fatal-error alert for a file that
    // could not be opened or read, or a typeface that could not be added to the set. Answers
    // true when a font failed; later calls answer the same without waiting or reporting.
    bool finish();

private:
    FontSet& fonts;
    std::vector<std::unique_ptr<TypefaceLoader>> loaders;
    std::vector<juce::File> unadded;   // files whose typeface could not be added to the set
    bool anyFailed = false;
    bool finished = false;
};

// Adds the five typefaces to the set and reads their files from the folder on five
// "fontloader" threads, waiting for them. A file that cannot be opened or read, or a
// typeface that cannot be added to the set, shows the fatal-error alert.
// Answers true when a font failed.
bool loadNotationFonts (FontSet& fonts, const juce::File& folder);
