/*
 * Hands out references into the node's own settings map, valid until that entry goes.
 */
#include "music/graph/NamedValues.h"

namespace graph
{
juce::String& lookupNamedValue (MusicNode& node, const juce::String& key)
{
    return node.property (key);
}

juce::String& lookupNamedValue2 (MusicNode& node, const juce::String& key)
{
    return node.property (key);
}
} // namespace graph
