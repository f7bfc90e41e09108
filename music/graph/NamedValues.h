#pragma once

#include "music/graph/MusicNodes.h"

namespace graph
{
// The node's named text under key, as a modifiable text; an absent key is added with the
// empty text. The two forms behave alike: the annotation code writes through the first and
// reads through the second.
juce::String& lookupNamedValue (MusicNode& node, const juce::String& key);
juce::String& lookupNamedValue2 (MusicNode& node, const juce::String& key);
} // namespace graph
