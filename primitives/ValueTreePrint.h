#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <iostream>

// A readable dump of a value tree for developers: the tree's type on a line of its own at
// the given indent, then each property as "name: value" two blanks further in, then (when
// recursive) each child the same way, two blanks further in, depth first. Line breaks in
// values are shown as \n and \r so that every property stays on one line.
//
//   GradeReport
//     format: Q3
//     GradeReportAssessment
//       assessmentName: Roman Analysis
void printValueTree (const juce::ValueTree& tree, bool recursive, const juce::String& indent,
                     std::ostream& out = std::cerr);
