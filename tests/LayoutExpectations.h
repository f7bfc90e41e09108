/*
 * Checks the geometry and colours of JUCE component trees and reports a violation as a non-fatal
 * gtest expectation, so one run can list several of them. The bounds checks compare plain
 * rectangles and look at visible components only. The test for labels and buttons fits the filter
 * of the sibling check, and the contrast helper returns a number for the caller to judge.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace layoutexpect
{
// Every visible descendant lies wholly inside its parent's bounds.
inline void expectChildrenInside (const juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        // A hidden child is skipped with its whole subtree, since the recursion below is not
        // reached for it.
        if (! child->isVisible())
            continue;
        EXPECT_TRUE (parent.getLocalBounds().contains (child->getBounds()))
            << "\"" << child->getName() << "\" " << child->getBounds().toString() << " leaves "
            << parent.getName() << " " << parent.getLocalBounds().toString();
        expectChildrenInside (*child);
    }
}

// No two visible children of the parent that the filter picks overlap.
inline void expectSiblingsApart (const juce::Component& parent, const std::function<bool (const juce::Component&)>& picks)
{
    const auto& children = parent.getChildren();
    for (int i = 0; i < children.size(); ++i)
        for (int j = i + 1; j < children.size(); ++j)
        {
            const auto* a = children[i];
            const auto* b = children[j];
            if (a->isVisible() && b->isVisible() && picks (*a) && picks (*b))
            {
                // Rectangles that only share an edge do not intersect: x ranges 0 to 10 and 10 to
                // 20 pass.
                EXPECT_FALSE (a->getBounds().intersects (b->getBounds()))
                    << a->getBounds().toString() << " overlaps " << b->getBounds().toString();
            }
        }
}

inline bool isTextControl (const juce::Component& c)
{
    return dynamic_cast<const juce::Label*> (&c) != nullptr || dynamic_cast<const juce::Button*> (&c) != nullptr;
}

// The contrast ratio of two opaque colours by their relative luminance (1 to 21).
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto channel = [] (juce::uint8 v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&] (juce::Colour c) {
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    // The lighter colour goes on top, so the argument order does not matter: black and white give
    // (1 + 0.05) / (0 + 0.05) = 21.
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace layoutexpect
