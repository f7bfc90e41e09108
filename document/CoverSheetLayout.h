#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// Where the blocks of a cover sheet go: the title, then the timer icon with its note beside
// it (timed assignments), then the body, then the "OK" button (assignments that are not
// timed). The block is centred across the sheet and sits a little above its middle.
namespace CoverSheetLayout
{
constexpr float gap = 8.0f;

struct Sizes
{
    juce::Point<int> sheet;                     // the sheet component's width and height
    juce::Point<float> title;                   // the laid-out title
    std::optional<juce::Point<float>> note;     // the laid-out note, when there is one
    juce::Point<float> icon { 32.0f, 32.0f };   // beside the note
    std::optional<juce::Point<float>> body;     // the laid-out body, when there is one
    juce::Point<int> button { 50, 25 };         // shown only when there is no note
};

struct Placement
{
    juce::Point<float> blockSize; // W and H
    juce::Rectangle<float> title, icon, note, body; // empty when absent
    std::optional<juce::Point<int>> buttonTopLeft;   // only without a note
};

Placement place (const Sizes& sizes);
} // namespace CoverSheetLayout
