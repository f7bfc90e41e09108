#pragma once

#include "app/TopBar.h"
#include "app/ui/Panels.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The in-window dialog that chooses the audio output (and MIDI output) of the sampler. "OK"
// stores the device manager's state in the settings file under "audioSettings"; "Cancel"
// stores nothing.
class AudioSettingsDialog : public Dialog, public juce::Button::Listener
{
public:
    // settings may be null: "OK" then stores nothing.
    AudioSettingsDialog (juce::AudioDeviceManager& devices, juce::PropertiesFile* settings);

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
    juce::Label titleLabel;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };

private:
    juce::AudioDeviceManager& deviceManager;
    juce::PropertiesFile* settingsFile;
};

class MainComponent;

// Shows the audio settings dialog on the main component, over the application's audio device
// manager, storing into the settings file (none without the application's settings).
void showAudioSettingsDialog (MainComponent& main);

// A separate native window around a player, living in one slot of its owner; closing it
// (close button or escape) empties the slot, which deletes the window and the player.
class AuxWindow : public juce::DialogWindow
{
public:
    AuxWindow (const juce::String& title, std::unique_ptr<AuxWindow>& ownerSlot, juce::Component* content);

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

private:
    std::unique_ptr<AuxWindow>* owner;
};


// The players of streaming links: in a window of their own (preference 2), in a floating
// panel of the main component (1) or, for video, in the system's browser (3). Without a
// player from playback nothing opens.
class MediaPlayers
{
public:
    MediaPlayers (MainComponent& host, std::function<int()> videoPreference, std::function<int()> audioPreference,
                  std::function<void (const juce::URL&)> openInBrowser);
    ~MediaPlayers();

    void openVideoPlayer (const juce::ValueTree& element);
    void openAudioPlayer (const juce::ValueTree& element, Document* activeDocument);
    void openVideoInBrowser (const juce::URL& url);

    std::unique_ptr<AuxWindow> videoPlayerWindow, audioPlayerWindow;

private:
    MediaPlayer* findOrMakePlayer (int preference, std::unique_ptr<AuxWindow>& slot, const juce::Identifier& panelId,
                                   const juce::String& windowTitle);

    MainComponent& mainComponent;
    std::function<int()> videoPref, audioPref;
    std::function<void (const juce::URL&)> openUrl;
};
