/*
 * Keeps the playback state in a property tree that its users share and listen to. States such as
 * playing, gain and tempo are stored as values, while requests such as rewind are counters whose
 * change is the message. All writes go through one helper that can leave out the listener making
 * the change, and none is undoable.
 */
#include "playback/TransportData.h"

namespace
{
void write (juce::ValueTree& tree, const juce::Identifier& id, const juce::var& value, juce::ValueTree::Listener* excluded)
{
    if (excluded != nullptr)
        tree.setPropertyExcludingListener (excluded, id, value, nullptr);
    else
        tree.setProperty (id, value, nullptr);
}

// A tree notifies only when a value really changes, so writing true twice would lose the second
// request. Counting from 0 to 1 to 2 makes each request a change; listeners react to the change,
// not to the number.
void bump (juce::ValueTree& tree, const juce::Identifier& id, juce::ValueTree::Listener* excluded)
{
    write (tree, id, static_cast<int> (tree.getProperty (id, 0)) + 1, excluded);
}
} // namespace

// The tree starts without properties, so each getter's default applies until the first write.
juce::ValueTree makeTransportData() { return juce::ValueTree (TransportIds::type); }

bool isTransportEnabled (const juce::ValueTree& t) { return t.getProperty (TransportIds::enabled, false); }
// No listener is excluded, so the control that shows the state hears of it as well.
void setTransportEnabled (juce::ValueTree& t, bool enabled) { write (t, TransportIds::enabled, enabled, nullptr); }

bool isTransportPlaying (const juce::ValueTree& t) { return t.getProperty (TransportIds::playing, false); }
void setTransportPlaying (juce::ValueTree& t, bool playing, juce::ValueTree::Listener* excluded)
{
    write (t, TransportIds::playing, playing, excluded);
}

double getTransportGain (const juce::ValueTree& t) { return t.getProperty (TransportIds::gain, 1.0); }
void setTransportGain (juce::ValueTree& t, double gain, juce::ValueTree::Listener* excluded)
{
    write (t, TransportIds::gain, gain, excluded);
}

double getTransportTempo (const juce::ValueTree& t) { return t.getProperty (TransportIds::tempo, 88.0); }
void setTransportTempo (juce::ValueTree& t, double tempo, juce::ValueTree::Listener* excluded)
{
    write (t, TransportIds::tempo, tempo, excluded);
}

double getTransportPosition (const juce::ValueTree& t) { return t.getProperty (TransportIds::position, 0.0); }
void setTransportPosition (juce::ValueTree& t, double position, juce::ValueTree::Listener* excluded)
{
    write (t, TransportIds::position, position, excluded);
}

void clickTransportPlayPause (juce::ValueTree& t, juce::ValueTree::Listener* excluded)
{
    bump (t, TransportIds::clickPlayPause, excluded);
}

void triggerTransportRewind (juce::ValueTree& t, juce::ValueTree::Listener* excluded)
{
    bump (t, TransportIds::rewind, excluded);
}

void refuseTransportPlay (juce::ValueTree& t, juce::ValueTree::Listener* excluded)
{
    bump (t, TransportIds::playRefused, excluded);
}
