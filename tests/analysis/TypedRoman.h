#pragma once

#include "analysis/RomanNumeralGrammar.h"

#include <gtest/gtest.h>

// A roman numeral as a user types it: parsed without key in effect, with its typed text.
inline AnalysisEntry roman (const char* text)
{
    AnalysisEntry entry;
    juce::String error;
    EXPECT_TRUE (parseRomanNumeral (entry, text, 0, KeyCode::none, error)) << text << ": " << error;
    entry.setText (text);
    return entry;
}
