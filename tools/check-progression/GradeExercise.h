#pragma once

#include <juce_core/juce_core.h>

// Grades the exercise in fileName for the assessment type code (its number or name) and
// prints the assessment record; 0 when it was graded, 2 with a message naming the file
// and line on bad input.
int gradeExercise (const juce::String& code, const juce::String& fileName);
