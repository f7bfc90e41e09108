#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The pictures of the fixed pages and the busy cursor, drawn by our own code once per run
// and kept in the framework's image cache.

// The welcome page's picture beside the paragraph on the content browser: a course list
// with a selected row, 112 × 112.
juce::Image getWelcomePicture();

// The product logo, 1616 × 1000: a staff with a rising line of notes over the name.
juce::Image getProductLogo();
inline constexpr int productLogoWidth = 1616;
inline constexpr int productLogoHeight = 1000;

// The acknowledgement picture of the about page: the free fonts and libraries the program
// ships with, 640 × 64.
juce::Image getAcknowledgementPicture();

// The busy cursor, 24 × 24 on a transparent background: twelve dots in a ring, fading.
juce::Image getBusyCursorImage();

// The names the acknowledgement picture thanks, in order.
const juce::StringArray& getAcknowledgedWorks();
