#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of the application's own surfaces, all opaque.
// The top bar's user name and the welcome page's heading.
inline const juce::Colour highlightTextColour { 128, 217, 255 };
// Panels, dialogs, the top bar and the welcome and preferences pages.
inline const juce::Colour panelBackgroundColour { 50, 62, 68 };
// Outlines and separator lines.
inline const juce::Colour panelOutlineColour { 137, 137, 137 };
// The top bar's grade label.
inline const juce::Colour gradeTextColour { 255, 128, 128 };
// The assignment cover sheet.
inline const juce::Colour coverSheetColour { 235, 250, 250 };
// The tint of a highlighted warning icon button (the assignment timer).
inline const juce::Colour warningIconColour { 231, 25, 57 };
