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
};

// Playback (the MIDI player and the sampler) as the application holds it.
class MidiManagerBase
{
public:
    virtual ~MidiManagerBase() = default;
};

// The background layout thread: started at start-up, asked to stop once every view is gone
// and joined last at shut-down.
class LayoutThreadControl
{
public:
    virtual ~LayoutThreadControl() = default;
    virtual void start() = 0;
    virtual void signalStop() = 0;
    virtual void waitForExit() = 0;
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
    LayoutThreadControl* layoutThread = nullptr;
};

ApplicationFactories& getApplicationFactories();
