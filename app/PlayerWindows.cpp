#include "app/PlayerWindows.h"

#include "app/Globals.h"

AudioSettingsDialog::AudioSettingsDialog (juce::AudioDeviceManager& devices, juce::PropertiesFile* settings)
    : Dialog ("AudioSettingsDialog", true), deviceManager (devices), settingsFile (settings)
{
    styleTitleLabel (titleLabel, {});
    titleLabel.setText ("Audio Settings", juce::dontSendNotification);
    addAndMakeVisible (titleLabel);
    selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 2, 0, 2, false, true, true, false);
    addAndMakeVisible (*selector);
    for (auto* button : { &okButton, &cancelButton })
    {
        fitButtonToText28 (*button);
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    setVisible (true);
    setSize (500, selector->getHeight() + 92);
}

void AudioSettingsDialog::resized()
{
    auto area = getLocalBounds();
    titleLabel.setBounds (area.removeFromTop (40));
    selector->setBounds (area.removeFromTop (selector->getHeight()).withWidth (getWidth()));
    auto box = centreInRow (area, okButton.getWidth() + cancelButton.getWidth() + 8, 28);
    okButton.setBounds (box.removeFromRight (okButton.getWidth()));
    box.removeFromRight (8);
    cancelButton.setBounds (box);
}

void AudioSettingsDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton && settingsFile != nullptr)
        if (auto state = deviceManager.createStateXml())
            settingsFile->setValue (settingsKeys::fileAudioSettings, state.get());
    if (button == &okButton || button == &cancelButton)
        close();
}

//==============================================================================
AuxWindow::AuxWindow (const juce::String& title, std::unique_ptr<AuxWindow>& ownerSlot, juce::Component* content)
    : juce::DialogWindow (title, juce::Colours::white, true, true), owner (&ownerSlot)
{
    setVisible (true);
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    const int w = content != nullptr ? content->getWidth() : 0, h = content != nullptr ? content->getHeight() : 0;
    setResizeLimits (w, h, w, h);
    setContentOwned (content, false);
    centreWithSize (w, h);
    ownerSlot.reset (this);
}

void AuxWindow::closeButtonPressed()
{
    // Resetting the slot deletes this window: nothing may touch it afterwards.
    auto* slot = owner;
    slot->reset();
}

bool AuxWindow::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}
