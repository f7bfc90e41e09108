/*
 * Builds the normal and pressed pictures of drawable buttons, leaving the hover picture null.
 * Shapes come from a font's glyph outline or from thick line segments, while icons arrive ready
 * made and are just recoloured. The pictures are locals that die when a function returns, which
 * works because the button keeps copies.
 */
#include "app/ui/ButtonImages.h"

#include "app/ui/ShellColours.h"

std::unique_ptr<juce::DrawablePath> makeGlyphDrawable (const TextResources& fonts, juce::juce_wchar codePoint,
                                                       float size, juce::Colour colour)
{
    const bool scaleDegree = codePoint >= 0xf801 && codePoint <= 0xf807;
    const juce::Font& font = fonts.getTextFont (scaleDegree ? TextResources::scaleDegreeFont
                                                            : TextResources::musicTextFont);
    // U+F803, for example, gives 0xf803 - 0xf800 + '0' = '3', so the scale-degree font is asked
    // for a plain digit.
    const auto character = scaleDegree ? juce::juce_wchar (codePoint - 0xf800 + '0') : codePoint;

    juce::Path outline;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    // Without a typeface or glyph the outline stays empty, and the caller gets a drawable that
    // paints nothing, not null.
    if (auto* typeface = font.getTypefacePtr().get(); typeface != nullptr && ! glyphs.isEmpty())
        typeface->getOutlineForGlyph (glyphs.getFirst(), outline);

    // An empty outline has no extent to divide by, so it is left unscaled.
    if (! outline.getBounds().isEmpty())
        outline.applyTransform (outline.getTransformToScaleToFit (0.0f, 0.0f, size, size, true));

    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (outline);
    drawable->setFill (colour);
    drawable->setStrokeFill (colour);
    return drawable;
}

juce::Path makeCrossPath (float size)
{
    juce::Path path;
    path.addLineSegment ({ 4.0f, 4.0f, size - 4.0f, size - 4.0f }, 2.25f);
    path.addLineSegment ({ 4.0f, size - 4.0f, size - 4.0f, 4.0f }, 2.25f);
    return path;
}

namespace
{
std::unique_ptr<juce::DrawableComposite> filledComposite (const juce::Path& path, juce::Colour colour)
{
    auto shape = std::make_unique<juce::DrawablePath>();
    shape->setPath (path);
    shape->setFill (colour);
    auto composite = std::make_unique<juce::DrawableComposite>();
    // The composite deletes its children when it is destroyed, so ownership passes to it here.
    composite->addAndMakeVisible (shape.release());
    return composite;
}

void setTintedImages (juce::DrawableButton& button, const juce::Drawable& icon, juce::Colour tint)
{
    auto normal = icon.createCopy();
    normal->replaceColour (juce::Colours::white, tint);
    auto pressed = normal->createCopy();
    // The pressed copy is made after tinting, so the colour to look for is the tint and no longer
    // white.
    pressed->replaceColour (tint, tint.contrasting (0.2f));
    button.setImages (normal.get(), nullptr, pressed.get());
}
} // namespace

void makeButtonStateImages (juce::DrawableButton& button, float size, juce::Colour colour)
{
    const auto path = makeCrossPath (size);
    auto normal = filledComposite (path, colour);
    auto pressed = filledComposite (path, colour.darker (0.25f));
    button.setImages (normal.get(), nullptr, pressed.get());
}

void makeChevronButtonImages (juce::DrawableButton& button, float size)
{
    // For size 16, h is 8 and the strokes run from (3, 6) to (8, 11) and on to (13, 6).
    const float h = size / 2.0f;
    juce::Path path;
    path.addLineSegment ({ 3.0f, h - 2.0f, h, h + 3.0f }, 0.75f);
    path.addLineSegment ({ h, h + 3.0f, size - 3.0f, h - 2.0f }, 0.75f);

    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    juce::DrawablePath normal, pressed;
    for (auto* image : { &normal, &pressed })
    {
        image->setPath (path);
        image->setStrokeType (stroke);
    }
    // A new DrawablePath has black for both fill and stroke, so replacing black recolours the two
    // together.
    normal.replaceColour (juce::Colours::black, juce::Colours::white);
    pressed.replaceColour (juce::Colours::black, juce::Colours::white.contrasting (0.25f));
    button.setImages (&normal, nullptr, &pressed);
}

void setIconButtonImages (juce::DrawableButton& button, const juce::Drawable& icon, bool highlighted)
{
    setTintedImages (button, icon, highlighted ? highlightTextColour : juce::Colours::white);
}

void setWarningIconButtonImages (juce::DrawableButton& button, const juce::Drawable& icon, bool highlighted)
{
    setTintedImages (button, icon, highlighted ? warningIconColour : juce::Colours::white);
}
