#include "primitives/GlyphFont.h"

#include <cmath>

#include "primitives/FatalError.h"
#include "primitives/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

namespace
{
// Reads little-endian values from a block of bytes and never past its end: a read that does
// not fit marks the reader as overrun and answers 0.
class ByteReader
{
public:
    ByteReader (const void* data, std::size_t size) noexcept
        : bytes (static_cast<const unsigned char*> (data)), remaining (size)
    {
    }

    std::uint32_t word() noexcept
    {
        if (remaining < 4)
            return overrun();
        const auto value = prim::readLittleEndian<std::uint32_t> (bytes);
        advance (4);
        return value;
    }

    std::int32_t int32() noexcept { return static_cast<std::int32_t> (word()); }
    float float32() noexcept { return std::bit_cast<float> (word()); }

    Vec2 point() noexcept
    {
        const float x = float32();
        return { x, float32() };
    }

    std::uint8_t byte() noexcept
    {
        if (remaining < 1)
            return static_cast<std::uint8_t> (overrun());
        const std::uint8_t value = bytes[0];
        advance (1);
        return value;
    }

    // A count read from the file, checked against the bytes left: each counted item takes at
    // least minimumSize bytes. A count that cannot fit marks the reader as overrun; a count of
    // 0 or less answers 0.
    std::int32_t count (std::size_t minimumSize) noexcept
    {
        const std::int32_t n = int32();
        if (n <= 0)
            return 0;
        if (std::size_t (n) > remaining / minimumSize)
        {
            overrun();
            return 0;
        }
        return n;
    }

    void skip (std::size_t n) noexcept
    {
        if (remaining < n)
            overrun();
        else
            advance (n);
    }

    bool failed() const noexcept { return overran; }
    std::size_t bytesLeft() const noexcept { return remaining; }

private:
    std::uint32_t overrun() noexcept
    {
        overran = true;
        remaining = 0;
        return 0;
    }

    void advance (std::size_t n) noexcept
    {
        bytes += n;
        remaining -= n;
    }

    const unsigned char* bytes;
    std::size_t remaining;
    bool overran = false;
};

// The smallest glyph record: code, advance, pair count and step count.
constexpr std::size_t minimumGlyphSize = 16;
constexpr std::size_t kerningPairSize = 8;
constexpr std::size_t minimumStepSize = 1;

// Reads one glyph record. Its outline steps are collected in scratch (kept by the caller so
// that its room is reused from glyph to glyph) and then given to the glyph in one go.
std::unique_ptr<NotationGlyph> readGlyph (ByteReader& in, std::vector<PathInstruction>& scratch)
{
    auto glyph = std::make_unique<NotationGlyph>();
    glyph->characterCode = in.int32();
    glyph->advance = in.float32();

    const std::int32_t pairs = in.count (kerningPairSize);
    if (pairs > 0 && glyph->kerningPairs.resize (pairs) == nullptr)
        return nullptr;
    for (auto& pair : glyph->kerningPairs)
    {
        pair.next = in.int32();
        pair.adjustment = in.float32();
    }

    const std::int32_t steps = in.count (minimumStepSize);
    scratch.clear();
    for (std::int32_t i = 0; i < steps && ! in.failed(); ++i)
    {
        const std::uint8_t type = in.byte();
        if (type == PathInstruction::Close)
        {
            scratch.emplace_back();
        }
        else if (type == PathInstruction::Move || type == PathInstruction::Line)
        {
            scratch.emplace_back (in.point(), type == PathInstruction::Move);
        }
        else
        {
            // The file gives the end point first, then the two control points.
            const Vec2 end = in.point();
            const Vec2 control1 = in.point();
            const Vec2 control2 = in.point();
            scratch.emplace_back (control1, control2, end);
        }
    }
    if (in.failed())
        return nullptr;
    glyph->appendAll (scratch);
    return glyph;
}

// Steps over one glyph record as readGlyph reads it, allocating nothing; answers its
// character code. The reader is marked as overrun where readGlyph would fail.
std::int32_t skipGlyph (ByteReader& in)
{
    const std::int32_t code = in.int32();
    in.skip (4);
    const std::int32_t pairs = in.count (kerningPairSize);
    in.skip (std::size_t (pairs) * kerningPairSize);
    const std::int32_t steps = in.count (minimumStepSize);
    for (std::int32_t i = 0; i < steps && ! in.failed(); ++i)
    {
        const std::uint8_t type = in.byte();
        if (type == PathInstruction::Close)
            continue;
        in.skip (type == PathInstruction::Move || type == PathInstruction::Line ? 8 : 24);
    }
    return code;
}
} // namespace

//==========================================================================================

NotationTypeface::NotationTypeface()
{
    clear();
}

NotationTypeface::~NotationTypeface()
{
    clear();
}

void NotationTypeface::clear()
{
    if (glyphs != nullptr)
        for (std::size_t i = 0; i < entries.size(); ++i)
            delete glyphs[i].load (std::memory_order_acquire);
    entries.clear();
    glyphs.reset();
    ownBytes.clear();
    ownBytes.shrink_to_fit();
    mappedFile.reset();
    bytes = nullptr;
    byteCount = 0;
    bounds = Box2();
    lineHeight = 0.0f;
    ascent = 0.0f;
    descent = 0.0f;
}

bool NotationTypeface::read (const void* data, std::size_t size)
{
    clear();
    if (data == nullptr)
        return true;
    ownBytes.assign (static_cast<const unsigned char*> (data), static_cast<const unsigned char*> (data) + size);
    bytes = ownBytes.data();
    byteCount = ownBytes.size();
    return index();
}

bool NotationTypeface::read (std::unique_ptr<juce::MemoryMappedFile> file)
{
    clear();
    if (file == nullptr || file->getData() == nullptr)
        return true;
    mappedFile = std::move (file);
    bytes = static_cast<const unsigned char*> (mappedFile->getData());
    byteCount = mappedFile->getSize();
    return index();
}

bool NotationTypeface::index()
{
    const std::size_t size = byteCount;
    ByteReader in (bytes, size);
    if (in.int32() != magic)
    {
        const bool ok = ! in.failed();
        clear();
        return ok;
    }

    const std::int32_t declaredCount = in.int32();
    lineHeight = in.float32();
    ascent = in.float32();
    descent = in.float32();
    const std::int32_t count = in.failed() ? 0 : std::max (declaredCount, 0);

    // A count that the rest of the block cannot hold is rejected before anything is allocated.
    if (count > 0 && (std::size_t (count) > in.bytesLeft() / minimumGlyphSize || size > 0xffffffffu))
    {
        clear();
        return false;
    }
    entries.resize (std::size_t (count));
    for (std::int32_t i = 0; i < count && ! in.failed(); ++i)
    {
        entries[std::size_t (i)].offset = std::uint32_t (size - in.bytesLeft());
        entries[std::size_t (i)].code = skipGlyph (in);
    }
    if (in.failed())
    {
        clear();
        return false;
    }
    // Stable, so that of glyphs with the same code the lookups find the same one as before.
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.code < b.code; });
    glyphs = std::make_unique<std::atomic<NotationGlyph*>[]> (entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        glyphs[i].store (nullptr, std::memory_order_relaxed);
    return true;
}

const NotationGlyph* NotationTypeface::glyphAt (std::int32_t i) const
{
    if (i < 0 || std::size_t (i) >= entries.size())
        return nullptr;
    auto& slot = glyphs[std::size_t (i)];
    if (NotationGlyph* made = slot.load (std::memory_order_acquire))
        return made;
    // Every record was checked by index: it reads whole. Two threads may make the same glyph;
    // the first one kept is the glyph from then on.
    const std::uint32_t offset = entries[std::size_t (i)].offset;
    ByteReader in (bytes + offset, byteCount - offset);
    std::vector<PathInstruction> scratch;
    std::unique_ptr<NotationGlyph> glyph = readGlyph (in, scratch);
    if (glyph == nullptr)
        return nullptr;
    NotationGlyph* expected = nullptr;
    if (slot.compare_exchange_strong (expected, glyph.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return glyph.release();
    return expected;
}

const NotationGlyph* NotationTypeface::findGlyph (std::int32_t code) const
{
    std::int32_t low = 0;
    std::int32_t high = glyphCount() - 1;
    while (low <= high)
    {
        const std::int32_t middle = low + (high - low) / 2;
        const std::int32_t middleCode = entries[std::size_t (middle)].code;
        if (middleCode < code)
            low = middle + 1;
        else if (middleCode > code)
            high = middle - 1;
        else
            return glyphAt (middle);
    }
    return nullptr;
}

float NotationTypeface::kerning (std::int32_t code, std::int32_t next) const
{
    const NotationGlyph* glyph = findGlyph (code);
    if (glyph == nullptr)
        return 0.0f;
    for (const KerningPair& pair : glyph->kerningPairs)
        if (pair.next == next)
            return pair.adjustment;
    return 0.0f;
}

//==========================================================================================

FontSet::~FontSet()
{
    for (std::int32_t i = typefaces.size() - 1; i >= 0; --i)
        delete typefaces[i];
}

bool LaidOutTextKey::operator< (const LaidOutTextKey& other) const noexcept
{
    if (size != other.size)
        return size < other.size;
    if (style != other.style)
        return style < other.style;
    if (justification != other.justification)
        return justification < other.justification;
    if (maxWidth != other.maxWidth)
        return maxWidth < other.maxWidth;
    return text.compare (other.text) < 0;
}

VectorPath FontSet::laidOutText (const LaidOutTextKey& key, const std::function<VectorPath()>& make) const
{
    if (! std::isfinite (key.size) || ! std::isfinite (key.maxWidth))
        return make();
    const std::lock_guard<std::mutex> guard (laidOutTextLock);
    if (const auto found = laidOutTexts.find (key); found != laidOutTexts.end())
        return found->second;
    if (laidOutTexts.size() >= maxLaidOutTexts)
        laidOutTexts.clear();
    return laidOutTexts.emplace (key, make()).first->second;
}

void FontSet::forgetLaidOutTexts() const
{
    const std::lock_guard<std::mutex> guard (laidOutTextLock);
    laidOutTexts.clear();
}

std::size_t FontSet::laidOutTextCount() const
{
    const std::lock_guard<std::mutex> guard (laidOutTextLock);
    return laidOutTexts.size();
}

NotationTypeface* FontSet::addTypeface (std::int32_t styleKey)
{
    forgetLaidOutTexts();
    // The entries are counted by the typeface array. The key goes into its slot first, so
    // that growing the typeface array is the last step that can fail: a failure then leaves
    // at most a spare key slot, which the next call reuses, and never a typeface without
    // its key.
    const std::int32_t n = typefaces.size();
    if (styleKeys.size() != n + 1 && styleKeys.resize (n + 1) == nullptr)
        return nullptr;
    styleKeys[n] = styleKey;

    auto typeface = std::make_unique<NotationTypeface>();
    if (! typefaces.add (typeface.get()))
        return nullptr;
    return typeface.release();
}

NotationTypeface* FontSet::typefaceForStyle (std::int32_t style) const
{
    for (std::int32_t i = 0; i < typefaces.size(); ++i)
        if (stylesMatch (styleKeys[i], style))
            return typefaces[i];
    return nullptr;
}

NotationTypeface* FontSet::typefaceAt (std::int32_t i) const
{
    return i >= 0 && i < typefaces.size() ? typefaces[i] : nullptr;
}

const NotationGlyph* FontSet::findGlyph (std::int32_t code, std::int32_t style, std::int32_t& typefaceIndex) const
{
    for (std::int32_t i = 0; i < typefaces.size(); ++i)
    {
        if (! stylesMatch (styleKeys[i], style))
            continue;
        if (const NotationGlyph* glyph = typefaces[i]->findGlyph (code))
        {
            typefaceIndex = i;
            return glyph;
        }
    }
    for (std::int32_t i = 0; i < typefaces.size(); ++i)
    {
        if (const NotationGlyph* glyph = typefaces[i]->findGlyph (code))
        {
            typefaceIndex = i;
            return glyph;
        }
    }
    typefaceIndex = -1;
    return nullptr;
}

//==========================================================================================

TypefaceLoader::TypefaceLoader (const juce::File& fontFile, NotationTypeface& target)
    : juce::Thread ("fontloader"), file (fontFile), typeface (target)
{
}

TypefaceLoader::~TypefaceLoader()
{
    stopThread (-1);
}

void TypefaceLoader::run()
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
    {
        failed = true;
        return;
    }
    // The file is read where the system maps it, and the typeface keeps the mapping (its
    // glyphs are made from it when first asked for); a file that cannot be mapped (an empty
    // or a special one) is read from the stream.
    {
        auto mapped = std::make_unique<juce::MemoryMappedFile> (file, juce::MemoryMappedFile::readOnly);
        if (mapped->getData() != nullptr && static_cast<juce::int64> (mapped->getSize()) == stream.getTotalLength())
        {
            if (! typeface.read (std::move (mapped)))
                failed = true;
            return;
        }
    }
    stream.readIntoMemoryBlock (bytes);
    if (stream.getStatus().failed() || ! typeface.read (bytes.getData(), bytes.getSize()))
        failed = true;
    bytes.reset();
}

NotationFontLoad::NotationFontLoad (FontSet& fontSet, const juce::File& folder) : fonts (fontSet)
{
    for (const NotationFontFile& font : notationFontFiles)
    {
        const juce::File file = folder.getChildFile (font.fileName);
        NotationTypeface* typeface = fonts.addTypeface (font.styleKey);
        if (typeface == nullptr)
        {
            // No room for the entry: the font cannot be loaded, as if its file were missing
            // (reported by finish, so that the caller's own failures in between come first).
            unadded.push_back (file);
            continue;
        }
        loaders.push_back (std::make_unique<TypefaceLoader> (file, *typeface));
    }
    // A loader whose thread cannot be started reads its font here instead, so that a font
    // is never left empty while counted as loaded.
    for (auto& loader : loaders)
        if (! loader->startThread())
            loader->run();
}

NotationFontLoad::~NotationFontLoad()
{
    for (auto& loader : loaders)
        loader->waitForThreadToExit (-1);
}

bool NotationFontLoad::finish()
{
    if (finished)
        return anyFailed;
    finished = true;
    for (const juce::File& file : unadded)
    {
        showFatalErrorAndExit (makeLoadFailureMessage (file, false));
        anyFailed = true;
    }
    for (auto& loader : loaders)
        loader->waitForThreadToExit (-1);

    for (auto& loader : loaders)
    {
        if (loader->hasFailed())
        {
            showFatalErrorAndExit (makeLoadFailureMessage (loader->getFile(), false));
            anyFailed = true;
        }
    }
    loaders.clear();
    fonts.forgetLaidOutTexts();
    return anyFailed;
}

bool loadNotationFonts (FontSet& fonts, const juce::File& folder)
{
    NotationFontLoad load (fonts, folder);
    return load.finish();
}
