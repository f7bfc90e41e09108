#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The "TransportData" tree that the playback manager and the transport bar share: playing,
// gain, tempo, position, enabled, and three event counters (a click of the play/pause button,
// a rewind, and a press of the play button while the bar is disabled). Properties are written without undo; a setter that takes a listener leaves
// that listener uncalled for its own change (null: everybody is called). Message thread.
namespace TransportIds
{
inline const juce::Identifier type { "TransportData" };
inline const juce::Identifier playing { "TransportPlaying" };
inline const juce::Identifier gain { "TransportGain" };
inline const juce::Identifier tempo { "TransportTempo" };
inline const juce::Identifier position { "TransportPosition" };
inline const juce::Identifier enabled { "TransportEnabled" };
inline const juce::Identifier clickPlayPause { "TransportClickPlayPlause" };
inline const juce::Identifier rewind { "TransportRewind" };
inline const juce::Identifier playRefused { "TransportPlayRefused" };
} // namespace TransportIds

juce::ValueTree makeTransportData();

bool isTransportEnabled (const juce::ValueTree& transport);
void setTransportEnabled (juce::ValueTree& transport, bool enabled);
bool isTransportPlaying (const juce::ValueTree& transport);
void setTransportPlaying (juce::ValueTree& transport, bool playing, juce::ValueTree::Listener* excluded);
// 1.0 when unset.
double getTransportGain (const juce::ValueTree& transport);
void setTransportGain (juce::ValueTree& transport, double gain, juce::ValueTree::Listener* excluded);
// 88 when unset.
double getTransportTempo (const juce::ValueTree& transport);
void setTransportTempo (juce::ValueTree& transport, double tempo, juce::ValueTree::Listener* excluded);
double getTransportPosition (const juce::ValueTree& transport);
void setTransportPosition (juce::ValueTree& transport, double position, juce::ValueTree::Listener* excluded);
// Adds one to the counter.
void clickTransportPlayPause (juce::ValueTree& transport, juce::ValueTree::Listener* excluded);
void triggerTransportRewind (juce::ValueTree& transport, juce::ValueTree::Listener* excluded);
// The play button was pressed while the bar was disabled (nothing playable is selected).
void refuseTransportPlay (juce::ValueTree& transport, juce::ValueTree::Listener* excluded);
