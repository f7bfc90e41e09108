/*
 * Computes cover sheet positions in two passes: the first adds up the size of the blocks present,
 * the second walks down from the top in the same order. Both must count the same gaps, or the
 * block drifts from its place.
 */
#include "document/CoverSheetLayout.h"

#include <algorithm>
#include <cmath>

namespace CoverSheetLayout
{
Placement place (const Sizes& s)
{
    const bool hasButton = ! s.note.has_value();
    float width = s.title.x;
    float height = s.title.y;

    if (s.note)
    {
        height += std::max (s.icon.y, s.note->y) + gap;
        width = std::max (width, s.icon.x + gap + s.note->x);
    }

    if (s.body)
    {
        height += s.body->y + gap;
        width = std::max (width, s.body->x);
    }

    if (hasButton)
    {
        height += static_cast<float> (s.button.y) + 2 * gap;
        width = std::max (width, static_cast<float> (s.button.x));
    }

    Placement p;
    p.blockSize = { width, height };

    // With a sheet 571 high, a title 30 high and only the button, the height is 30 + 25 + 16 = 71,
    // so the title starts at 200 and the button at 246.
    const float x = (static_cast<float> (s.sheet.x) - width) * 0.5f;
    float y = (static_cast<float> (s.sheet.y) - height) * 0.4f;

    p.title = { x, y, s.title.x, s.title.y };
    y += s.title.y + gap;

    if (s.note)
    {
        p.icon = { x, y, s.icon.x, s.icon.y };
        p.note = { x + s.icon.x + gap, y, s.note->x, s.note->y };
        y += std::max (s.icon.y, s.note->y) + gap;
    }

    if (s.body)
    {
        p.body = { x, y, s.body->x, s.body->y };
        y += s.body->y + gap;
    }

    if (hasButton)
        p.buttonTopLeft = juce::Point<int> ((s.sheet.x - s.button.x) / 2, static_cast<int> (std::floor (y + gap)));

    return p;
}
} // namespace CoverSheetLayout
