/*
 * Compares the whole text printValueTree writes for a small report tree, with and without
 * children, and for an invalid tree. Each test goes through print, which collects the stream in a
 * string, so blanks, order and line ends all count.
 */
#include "primitives/ValueTreePrint.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// A report-like tree with two levels of children.
juce::ValueTree twoLevels()
{
    juce::ValueTree root ("Report");
    root.setProperty ("title", "Week 3", nullptr);
    root.setProperty ("points", 4.5, nullptr);
    juce::ValueTree first ("Assessment");
    first.setProperty ("name", "Roman Analysis", nullptr);
    juce::ValueTree item ("Item");
    // The value holds a real line break; the expected text shows it as a backslash and an n, which
    // keeps each property on one line.
    item.setProperty ("text", "line one\nline two", nullptr);
    first.appendChild (item, nullptr);
    root.appendChild (first, nullptr);
    juce::ValueTree second ("Assessment");
    second.setProperty ("name", "Figured Bass", nullptr);
    root.appendChild (second, nullptr);
    return root;
}

std::string print (const juce::ValueTree& tree, bool recursive, const juce::String& indent = {})
{
    std::ostringstream out;
    printValueTree (tree, recursive, indent, out);
    return out.str();
}
} // namespace

TEST (ValueTreePrint, PropertiesBeforeChildrenDepthFirstTwoBlanksPerLevel)
{
    EXPECT_EQ (print (twoLevels(), true),
               "Report\n"
               "  title: Week 3\n"
               "  points: 4.5\n"
               "  Assessment\n"
               "    name: Roman Analysis\n"
               "    Item\n"
               "      text: line one\\nline two\n"
               "  Assessment\n"
               "    name: Figured Bass\n");
}

// The caller's indent comes first on each line and the two blanks per level follow it, so "> "
// gives ">   title".
TEST (ValueTreePrint, NotRecursiveLeavesChildrenOutAndIndentIsKept)
{
    EXPECT_EQ (print (twoLevels(), false, "> "), "> Report\n>   title: Week 3\n>   points: 4.5\n");
}

TEST (ValueTreePrint, InvalidTreeIsNamedNotDereferenced)
{
    EXPECT_EQ (print (juce::ValueTree(), true), "(invalid tree)\n");
}
