/*
 * Prints a value tree as indented text, one node at a time. printValueTree keeps a stack of nodes
 * still to print, each with its own indent, and printNode writes the type and properties of the
 * one taken off it. Property values pass through oneLine, so a break inside a value cannot be
 * taken for the start of another property.
 */
#include "primitives/ValueTreePrint.h"

#include "primitives/TextRewrite.h"

#include <vector>

namespace
{
// Each line break written as its escape, in one pass.
juce::String oneLine (const juce::String& text)
{
    // The two are replaced separately, so a "\r\n" in a value shows as both escapes.
    static const auto breaks = prim::TextReplacements().set ('\r', "\\r").set ('\n', "\\n");
    return prim::replacing (text, breaks);
}

void printNode (const juce::ValueTree& tree, const juce::String& indent, std::ostream& out)
{
    out << (indent + (tree.isValid() ? tree.getType().toString() : juce::String ("(invalid tree)"))).toStdString() << '\n';
    const auto inner = indent + "  ";
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        out << (inner + name.toString() + ": " + oneLine (tree[name].toString())).toStdString() << '\n';
    }
}
} // namespace

void printValueTree (const juce::ValueTree& tree, bool recursive, const juce::String& indent, std::ostream& out)
{
    // Depth first without recursion, so that a very deep tree cannot exhaust the stack.
    struct Pending
    {
        juce::ValueTree tree;
        juce::String indent;
    };
    std::vector<Pending> pending { { tree, indent } };
    while (! pending.empty())
    {
        // Moved out before the pop, because the pushes below may reuse or reallocate the entry's
        // storage.
        auto next = std::move (pending.back());
        pending.pop_back();
        printNode (next.tree, next.indent, out);
        // Children go on the stack last to first, so the first child is on top and is printed,
        // with all its descendants, before its next sibling.
        if (recursive)
            for (int i = next.tree.getNumChildren(); --i >= 0;)
                pending.push_back ({ next.tree.getChild (i), next.indent + "  " });
    }
    out.flush();
}
