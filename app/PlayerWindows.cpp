/*
 * Puts up the audio settings dialog and opens streamed video and audio where the preference says.
 * MediaPlayers asks for the preference at each link, and findOrMakePlayer then returns the player
 * already in that place or makes one through the playback services. A separate player window lives
 * in a slot of MediaPlayers, which it fills itself when built and empties when closed.
 */
#include "app/PlayerWindows.h"

#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/Veltrana3.h"
#include "document/ElementTrees.h"

AudioSettingsDialog::AudioSettingsDialog (juce::AudioDeviceManager& devices, juce::PropertiesFile* settings)
    : Dialog ("AudioSettingsDialog", true), deviceManager (devices), settingsFile (settings)
{
    styleTitleLabel (titleLabel, {});
    titleLabel.setText ("Audio Settings", juce::dontSendNotification);
    addAndMakeVisible (titleLabel);
    // Up to two input and two output channels, no MIDI input list, a MIDI output choice, channels
    // shown as stereo pairs and the advanced options in view from the start.
    selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 2, 0, 2, false, true, true, false);
    addAndMakeVisible (*selector);
    for (auto* button : { &okButton, &cancelButton })
    {
        fitButtonToText28 (*button);
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    setVisible (true);
    // Comes last because setSize calls resized, which needs the selector and the fitted buttons.
    // The 92 pixels are the title's 40 and 52 for the button row.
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
    // createStateXml gives null while no explicit choice of device has been made; the value in the
    // file then stays as it was.
    if (button == &okButton && settingsFile != nullptr)
        if (auto state = deviceManager.createStateXml())
            settingsFile->setValue (settingsKeys::fileAudioSettings, state.get());
    if (button == &okButton || button == &cancelButton)
        close();
}

void showAudioSettingsDialog (MainComponent& main)
{
    auto* globals = getGlobals();
    main.showDialog (std::make_unique<AudioSettingsDialog> (getAudioDeviceManager(), globals != nullptr ? &globals->getPropertiesFile() : nullptr));
}

//==============================================================================
AuxWindow::AuxWindow (const juce::String& title, std::unique_ptr<AuxWindow>& ownerSlot, juce::Component* content)
    : juce::DialogWindow (title, juce::Colours::white, true, true), owner (&ownerSlot)
{
    setVisible (true);
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    const int w = content != nullptr ? content->getWidth() : 0, h = content != nullptr ? content->getHeight() : 0;
    // Equal lower and upper limits hold the window at the content's size; null content gives 0 by
    // 0.
    setResizeLimits (w, h, w, h);
    setContentOwned (content, false);
    centreWithSize (w, h);
    // The slot now owns this window, and a window it held before is deleted. The object must
    // therefore be created with new and not be given a second owner.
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
    // Tells DialogWindow that the key is used up, so that it does not carry on with a window
    // already deleted.
    return true;
}

//==============================================================================
MediaPlayers::MediaPlayers (MainComponent& host, std::function<int()> videoPreference, std::function<int()> audioPreference,
                            std::function<void (const juce::URL&)> openInBrowser)
    : mainComponent (host), videoPref (std::move (videoPreference)), audioPref (std::move (audioPreference)),
      openUrl (std::move (openInBrowser))
{
}

MediaPlayers::~MediaPlayers()
{
    videoPlayerWindow.reset();
    audioPlayerWindow.reset();
}

// Returns a player owned by its window or panel, so the pointer is only borrowed, or null when
// nothing can be opened. A preference other than 1 or 2 gives null.
MediaPlayer* MediaPlayers::findOrMakePlayer (int preference, std::unique_ptr<AuxWindow>& slot, const juce::Identifier& panelId,
                                             const juce::String& windowTitle)
{
    auto& make = getPlaybackServices().makeMediaPlayer;
    if (preference == 2)
    {
        if (slot != nullptr)
            if (auto* player = dynamic_cast<MediaPlayer*> (slot->getContentComponent()))
                return player;
        // Tested only after the search, so a player already open is still reused without a
        // factory.
        if (! make)
            return nullptr;
        auto player = make();
        if (player == nullptr)
            return nullptr;
        // Ownership passes through the raw pointer to the window, which puts itself in the slot;
        // hence the unused result of new.
        auto* raw = player.release();
        new AuxWindow (windowTitle, slot, raw);
        return raw;
    }
    if (preference == 1)
    {
        if (auto* panel = mainComponent.findFloatingPanel (panelId))
            if (auto* player = dynamic_cast<MediaPlayer*> (panel->getContentComponent()))
                return player;
        if (! make)
            return nullptr;
        auto player = make();
        if (player == nullptr)
            return nullptr;
        // Taken before the move, which leaves player empty.
        auto* raw = player.get();
        mainComponent.addFloatingPanel (panelId, std::move (player));
        return raw;
    }
    return nullptr;
}

void MediaPlayers::openVideoPlayer (const juce::ValueTree& element)
{
    // Kept as written: the framework's reading of a link's parameters walks the text from its
    // start for each one. The player reads what it needs of the link in one pass.
    const auto url = juce::URL::createWithoutParsing (element.getProperty (DocumentKeys::url).toString());
    const int preference = videoPref();
    if (preference == 3)
        openVideoInBrowser (url);
    else if (auto* player = findOrMakePlayer (preference, videoPlayerWindow, panelIds::videoPlayer, "Video Player"))
        player->playVideo (url);
}

void MediaPlayers::openAudioPlayer (const juce::ValueTree& element, Document* activeDocument)
{
    const auto mediaId = element.getProperty (DocumentKeys::mediaID).toString();
    const auto fileName = element.getProperty (DocumentKeys::fileName).toString();
    const int limit = element.getProperty (DocumentKeys::playbackLimit, 0);
    const bool canPause = element.getProperty (DocumentKeys::canPause, true);
    // Audio has no browser choice: a preference of 3 yields null here and nothing opens.
    if (auto* player = findOrMakePlayer (audioPref(), audioPlayerWindow, panelIds::audioPlayer, "Audio Player"))
        player->playStreamingAudio (activeDocument, mediaId, fileName, limit, canPause);
}

void MediaPlayers::openVideoInBrowser (const juce::URL& url)
{
    const auto& services = getPlaybackServices();
    const auto text = url.toString (true);
    auto message = [&services, this] (const juce::String& body)
    {
        if (services.messagePage)
            openUrl (services.messagePage ("Ooops!", body));
    };
    // An empty embed address means the link was not recognised, and without videoEmbedUrl a link
    // that has text opens nothing. A link that passes is opened as it came, not as its embed
    // address.
    if (text.isEmpty())
        message ("This video link is missing a url.");
    else if (! services.videoEmbedUrl)
        return;
    else if (services.videoEmbedUrl (text).isEmpty())
        message ("The URL '" + text + "' is not a valid link to a YouTube or Vimeo video.\n");
    else
        openUrl (url);
}
