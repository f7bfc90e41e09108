#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class Document;
class ViewBase;

// The cloud client as the application holds it.
class NetworkManagerBase
{
public:
    virtual ~NetworkManagerBase() = default;
    // The signed-in user's "UserData" tree; its "role" is 0 while nobody is signed in.
    virtual juce::ValueTree getUserData() = 0;
    // The signed-in user's "UserMedia" tree (media collections); invalid without one.
    virtual juce::ValueTree getUserMedia() { return {}; }
    // Adds the signed-in user's streaming-audio media to the menu: per collection with
    // items a section header with its name (after a separator from the second on), then one
    // item per title, numbered from 1 with command part 37. A client without media adds
    // nothing.
    virtual void addMediaMenuItems (juce::PopupMenu& menu) const { (void) menu; }
    // Stores the role in the user's data; notifyAll tells every listener of the tree (the
    // main window included).
    virtual void setUserRole (int role, bool notifyAll)
    {
        (void) notifyAll;
        getUserData().setProperty ("role", role, nullptr);
    }
    // Clears the signed-in state and the user's cloud data (the role goes back to 0). A
    // client that never signs in has nothing to clear.
    virtual void signOut() {}
    // Fetches one graded submission of an assignment; it opens when it arrives. A client
    // that never signs in fetches nothing.
    virtual void fetchSubmittedDocument (const juce::String& courseUuid, const juce::String& setKey,
                                         const juce::String& docKey, const juce::String& instanceId)
    {
        (void) courseUuid, (void) setKey, (void) docKey, (void) instanceId;
    }
    // Whether a user is signed in; a client that never signs in says no.
    virtual bool isSignedIn() { return false; }
    // The address of the cloud's media-player pages, ending in "/"; empty without one.
    virtual juce::String getMediaPlayerBaseUrl() const { return {}; }
};

// Playback (the MIDI player and the sampler) as the application holds it.
class MidiManagerBase
{
public:
    virtual ~MidiManagerBase() = default;
    // Adopts the transport bar's "TransportData" tree and listens to it.
    virtual void setTransportState (const juce::ValueTree& transport) = 0;
    // Stops listening and goes back to a tree of its own (before the bar is destroyed).
    virtual void resetTransportState() = 0;
    // All sound off on every MIDI channel.
    virtual void allSoundOff() = 0;
    // A dominant chord resolving to a tonic in a random key (blocks for about 250 ms).
    virtual void playTestChords() = 0;
};

// What the application object makes through the subsystems above it. The entry point sets
// them before the application starts; a missing one leaves its object out (null).
struct ApplicationFactories
{
    std::function<std::unique_ptr<NetworkManagerBase>()> makeNetworkManager;
    std::function<std::unique_ptr<MidiManagerBase>()> makeMidiManager;
    std::function<std::unique_ptr<juce::MenuBarModel> (juce::ApplicationCommandManager&)> makeMainMenuModel;
    std::function<std::unique_ptr<ViewBase> (Document&)> makeDocumentView;
    std::function<std::unique_ptr<ViewBase>()> makeWelcomeView;
};

ApplicationFactories& getApplicationFactories();
