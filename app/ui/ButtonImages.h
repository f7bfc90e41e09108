#pragma once

#include "layout/TextResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Button images drawn in code. The buttons copy the drawables they are given.

// One glyph as a drawable path scaled to fit the square (0, 0, size, size), keeping its
// proportions, filled and stroked in the colour. U+F801 to U+F807 are the scale degrees 1
// to 7 in the scale-degree font; every other code point is the music text font's glyph.
std::unique_ptr<juce::DrawablePath> makeGlyphDrawable (const TextResources& fonts, juce::juce_wchar codePoint,
                                                       float size, juce::Colour colour);

// A cross from (4, 4) to (size - 4, size - 4) and from (4, size - 4) to (size - 4, 4),
// 2.25 thick, in the colour; pressed: the colour darkened by 0.25.
void makeButtonStateImages (juce::DrawableButton& button, float size, juce::Colour colour);

// A downward chevron in white; pressed: white contrasted by 0.25.
void makeChevronButtonImages (juce::DrawableButton& button, float size);

// A white icon (as the icon cache gives it) as the button's normal image, tinted with the
// highlight colour when highlighted; pressed: the tint contrasted by 0.2. No hover image.
void setIconButtonImages (juce::DrawableButton& button, const juce::Drawable& icon, bool highlighted);
// The same with the warning colour as tint.
void setWarningIconButtonImages (juce::DrawableButton& button, const juce::Drawable& icon, bool highlighted);

// The cross's path, for the button images and their tests.
juce::Path makeCrossPath (float size);
