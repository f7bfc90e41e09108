#include "layout/FontSource.h"

#include "primitives/FatalError.h"

juce::Typeface::Ptr loadTypefaceFile (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return nullptr;

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes);
    if (stream.getStatus().failed() || bytes.isEmpty())
        return nullptr;

    auto typeface = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
    // The framework makes a typeface object even from bytes that hold no font; only a real
    // face has a family name.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;
    return typeface;
}

juce::Image loadPngFile (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};
    juce::PNGImageFormat png;
    return png.decodeImage (stream);
}

juce::Font buildCustomNotationFont (const juce::Font& regular)
{
    auto* regularFace = regular.getTypefacePtr().get();
    auto custom = new juce::CustomTypeface();
    custom->setCharacteristics ("Custom Notation Symbols", regularFace != nullptr ? regularFace->getAscent() : 1.0f,
                                false, false, 0);
    juce::Typeface::Ptr customPtr (custom);
    if (regularFace == nullptr)
        return juce::Font (customPtr);

    const juce::String circumflex = juce::String::charToString (juce::juce_wchar (0x02c6));
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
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
        outline.applyTransform (juce::AffineTransform::scale (0.8f));
        outline.addPath (caret);
        const float digitWidth = regularFace->getStringWidth (juce::String::charToString (character));
        custom->addGlyph (character, outline, juce::jmax (caretWidth, digitWidth) * 0.8f);
    }
    return juce::Font (customPtr);
}

juce::Result TextResourceSet::loadFonts (const juce::File& folder)
{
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
    haveFonts = true;
    return juce::Result::ok();
}

juce::Result TextResourceSet::loadLinkIcons (const juce::File& folder)
{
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
    return fonts[size_t (slot >= 0 && slot < numTextFonts ? slot : regularFont)];
}
