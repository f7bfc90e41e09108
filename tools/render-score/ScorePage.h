#pragma once

#include "engraving/Piece.h"
#include "primitives/Painter.h"

#include <juce_core/juce_core.h>

#include <vector>

// The page render-score paints: the systems of a piece one under another, with a margin
// around them and a gap between them, at the origin the house's spaces give each system.
namespace scorepage
{
constexpr float margin = 0.5f;      // inches around the systems
constexpr float systemGap = 0.35f;  // inches between systems
constexpr float dpi = 150.0f;       // of the PNG image

// The page's size in inches: its width holds systems of width inches (or wider ones).
struct Size
{
    float width = 0.0f;
    float height = 0.0f;
};

Size pageSize (const modern::Piece& piece, const std::vector<modern::System>& systems, float width);

// Paints the systems on a page of the given height (inches).
void paintPage (bbs::Painter& painter, modern::Piece& piece, const std::vector<modern::System>& systems, float height);

// Paints the page into an RGB image at dpi on white and writes it to out as PNG. False when
// the image cannot be written.
bool writePng (modern::Piece& piece, const std::vector<modern::System>& systems, Size size, juce::OutputStream& out);
} // namespace scorepage
