#pragma once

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
