/*
 * Turns font and PNG files into framework objects, answering a null typeface or image when the
 * bytes fail their checks. Font bytes go through FreeType before the framework sees them, and PNG
 * bytes are decoded entirely by libpng and copied pixel by pixel. TextResourceSet fills its font
 * slots and icons through these loaders and derives the scale-degree font from the regular one, so
 * the regular font has to be loaded first. The load methods stop at the first failure and report
 * it through juce::Result.
 */
#include "layout/FontSource.h"

#include "primitives/FatalError.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <vector>

namespace
{
// Whether FreeType reads the bytes as a scalable font with glyphs and a family name. The
// framework hands any bytes to FreeType and, for bytes that hold no font, goes on to use the
// face it could not make, so they are checked here first.
bool holdsAFont (const juce::MemoryBlock& bytes)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;
    FT_Face face = nullptr;
    // FreeType does not copy the memory it is given, so the bytes must outlive the face; here the
    // face is released before returning.
    bool ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (bytes.getData()), FT_Long (bytes.getSize()), 0, &face) == 0;
    if (ok)
    {
        // The family name may be null even in a face that opens, so it is tested along with the
        // glyph and charmap counts.
        ok = face->num_glyphs > 0 && face->family_name != nullptr && face->num_charmaps > 0 && FT_IS_SCALABLE (face);
        FT_Done_Face (face);
    }
    FT_Done_FreeType (library);
    return ok;
}
} // namespace

juce::Typeface::Ptr loadTypefaceFile (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return nullptr;

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes);
    if (stream.getStatus().failed() || ! holdsAFont (bytes))
        return nullptr;

    auto typeface = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;
    return typeface;
}

juce::Image loadPngFile (const juce::File& file)
{
    // Decoded here with libpng's checked reader: the framework's decoder crashes on bytes
    // that are no PNG image.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.isEmpty())
        return {};

    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    // A failure here needs no png_image_free, as libpng releases its own state on error.
    if (png_image_begin_read_from_memory (&image, bytes.getData(), bytes.getSize()) == 0)
        return {};
    // Bounds the buffer allocated below: 4096 x 4096 pixels at 4 bytes each is 64 MiB at most.
    constexpr juce::uint32 maxSide = 4096;
    if (image.width == 0 || image.height == 0 || image.width > maxSide || image.height > maxSide)
    {
        png_image_free (&image);
        return {};
    }
    // Must be set before PNG_IMAGE_SIZE, which works out the byte count from the format as well as
    // from width and height.
    image.format = PNG_FORMAT_RGBA;
    std::vector<juce::uint8> pixels (PNG_IMAGE_SIZE (image));
    // Row stride 0 means tightly packed rows, which the index arithmetic below relies on. No
    // background colour is needed because the format keeps alpha.
    if (png_image_finish_read (&image, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&image);
        return {};
    }

    juce::Image result (juce::Image::ARGB, int (image.width), int (image.height), true);
    juce::Image::BitmapData data (result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < result.getHeight(); ++y)
        for (int x = 0; x < result.getWidth(); ++x)
        {
            // Four bytes per pixel, row after row: in an image 10 wide, pixel (3, 2) starts at
            // byte (2 * 10 + 3) * 4 = 92.
            const auto* p = pixels.data() + (size_t (y) * image.width + size_t (x)) * 4;
            data.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
        }
    return result;
}

juce::Font buildCustomNotationFont (const juce::Font& regular)
{
    auto* regularFace = regular.getTypefacePtr().get();
    auto custom = new juce::CustomTypeface();
    custom->setCharacteristics ("Custom Notation Symbols", regularFace != nullptr ? regularFace->getAscent() : 1.0f,
                                false, false, 0);
    // Takes ownership of the raw pointer before the early returns, which hand back a font without
    // glyphs.
    juce::Typeface::Ptr customPtr (custom);
    if (regularFace == nullptr)
        return juce::Font (customPtr);

    const juce::String circumflex = juce::String::charToString (juce::juce_wchar (0x02c6));
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // The circumflex comes first in the string, so glyphs[0] is the caret and glyphs[n] is the
    // digit n.
    regular.getGlyphPositions (circumflex + "1234567", glyphs, offsets);
    if (glyphs.size() < 8)
        return juce::Font (customPtr);

    juce::Path caret;
    regularFace->getOutlineForGlyph (glyphs[0], caret);
    const float caretWidth = regularFace->getStringWidth (circumflex);

    for (int digit = 1; digit <= 7; ++digit)
    {
        const auto character = juce::juce_wchar ('0' + digit);
        juce::Path outline;
        regularFace->getOutlineForGlyph (glyphs[digit], outline);
        // Scaled before the caret is added, so only the digit shrinks and the caret keeps its full
        // size.
        outline.applyTransform (juce::AffineTransform::scale (0.8f));
        outline.addPath (caret);
        const float digitWidth = regularFace->getStringWidth (juce::String::charToString (character));
        // With a caret 0.4 wide and a digit 0.5 wide, the advance is 0.5 * 0.8 = 0.4.
        custom->addGlyph (character, outline, juce::jmax (caretWidth, digitWidth) * 0.8f);
    }
    return juce::Font (customPtr);
}

juce::Result TextResourceSet::loadFonts (const juce::File& folder)
{
    // The position in this array is the slot number, so the order must match the slot constants.
    const char* const names[] { textResourceFiles::regularFont, textResourceFiles::italicFont,
                                textResourceFiles::musicTextFont };
    for (int slot = 0; slot < 3; ++slot)
    {
        const auto file = folder.getChildFile (names[slot]);
        auto typeface = loadTypefaceFile (file);
        if (typeface == nullptr)
            return juce::Result::fail (makeLoadFailureMessage (file, false));
        fonts[size_t (slot)] = juce::Font (typeface);
    }
    fonts[scaleDegreeFont] = buildCustomNotationFont (fonts[regularFont]);
    // Reached only when all files have loaded, so a failed first load leaves fontsLoaded() false.
    haveFonts = true;
    return juce::Result::ok();
}

juce::Result TextResourceSet::loadLinkIcons (const juce::File& folder)
{
    // Pointing at the members lets the loop store straight into them; an icon that fails leaves a
    // null image in its member.
    const std::pair<const char*, juce::Image*> icons[] { { textResourceFiles::audioLinkIcon, &audioIcon },
                                                         { textResourceFiles::videoLinkIcon, &videoIcon } };
    for (const auto& [name, image] : icons)
    {
        const auto file = folder.getChildFile (name);
        *image = loadPngFile (file);
        if (! image->isValid())
            return juce::Result::fail (makeLoadFailureMessage (file, true));
    }
    return juce::Result::ok();
}

const juce::Font& TextResourceSet::getTextFont (int slot) const
{
    // An out-of-range slot, such as -1 or numTextFonts, falls back to the regular font instead of
    // indexing outside the array.
    return fonts[size_t (slot >= 0 && slot < numTextFonts ? slot : regularFont)];
}
