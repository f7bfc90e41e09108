/*
 * Tests the audio settings dialog and the windows, floating panels and browser pages in which
 * media links open. A fake device type with two outputs stands in for the sound hardware, and a
 * fake media player writes each request into a log instead of playing. The fixtures wire these
 * fakes in, through the device manager and through the process-wide playback services. The tests
 * then open links or press buttons directly and compare the log, the window slots and the stored
 * settings. Member order in the fixtures matters, because the framework must start after the error
 * handler setup and end after the components.
 */
#include "app/PlayerWindows.h"
#include "app/MainComponent.h"
#include "document/NullDocumentShell.h"

#include <gtest/gtest.h>

namespace
{
// A device that opens and plays nothing.
class PlayerTestDevice : public juce::AudioIODevice
{
public:
    PlayerTestDevice (const juce::String& name) : juce::AudioIODevice (name, "PlayerTestType") {}
    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }
    // A rate or size that is not positive falls back to 44100 Hz or 512 samples, so the getters
    // report usable values after opening. The empty string returned means success.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
    {
        opened = true;
        active = outputs;
        sampleRate = rate > 0 ? rate : 44100.0;
        bufferSize = size > 0 ? size : 512;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // Only remembers the callback, which is what isPlaying looks at. No audio block is ever
    // delivered to it.
    void start (juce::AudioIODeviceCallback* cb) override { callback = cb; }
    void stop() override { callback = nullptr; }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 16; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool opened = false;
    juce::BigInteger active;
    double sampleRate = 44100.0;
    int bufferSize = 512;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// Offers two outputs and no inputs. "Speakers", at index 0, is the default, so a test that ends up
// with "Headphones" knows that the choice was carried over and not merely defaulted.
class PlayerTestDeviceType : public juce::AudioIODeviceType
{
public:
    PlayerTestDeviceType() : juce::AudioIODeviceType ("PlayerTestType") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray { "Speakers", "Headphones" };
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // -1 is the framework's value for "not in the list"; it is returned for a null device and for
    // the input side, which has no names.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : getDeviceNames (false).indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller takes ownership of the device. A name outside the list gives null, the
    // framework's sign that the device cannot be created.
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        return getDeviceNames (false).contains (output) ? new PlayerTestDevice (output) : nullptr;
    }
};

// Turns each request into one line of text, so that a test can compare order and arguments
// together. The log is held by reference and belongs to the fixture, which lets a test read it
// after the window has destroyed its player.
struct PlayerTestMedia : MediaPlayer
{
    // The player window is expected to take this size for its content, so the numbers return in
    // the window test.
    explicit PlayerTestMedia (std::vector<juce::String>& log) : calls (log) { setSize (480, 270); }
    void playVideo (const juce::URL& url) override { calls.push_back ("video " + url.toString (true)); }
    void playStreamingAudio (Document*, const juce::String& id, const juce::String& file, int limit, bool pause) override
    {
        // Empty arguments leave their separating spaces: no id, no file and a limit of 0 give
        // "audio   0 nopause", with three spaces.
        calls.push_back ("audio " + id + " " + file + " " + juce::String (limit) + (pause ? " pause" : " nopause"));
    }
    std::vector<juce::String>& calls;
};

// The process counts as an application, so that the framework installs its X error
// handlers: a bare Xvfb without a window manager lacks atoms that a titled window names,
// and without the handlers the first such error ends the process.
struct PlayerTestXErrorHandlers
{
    // The framework tells an application from a plug-in by whether this pointer is set. The
    // function may return null because only its presence is needed here. A pointer that is already
    // set is left alone.
    PlayerTestXErrorHandlers()
    {
        if (juce::JUCEApplicationBase::createInstance == nullptr)
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    }
};

struct PlayerWindowsFixture : ::testing::Test
{
    PlayerWindowsFixture()
    {
        // The manager creates the system's own device types only while its list is empty, so
        // adding this one first keeps real hardware out of the test.
        devices.addAudioDeviceType (std::make_unique<PlayerTestDeviceType>());
    }
    // Stands before gui because members are built in order: the function must be set when the
    // framework starts its windowing.
    PlayerTestXErrorHandlers xErrorHandlers;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager devices;
    // Declared before the settings, so that it is destroyed after them: a PropertiesFile can still
    // save in its destructor.
    juce::TemporaryFile file { ".xml" };
    juce::PropertiesFile settings { file.getFile(), juce::PropertiesFile::Options() };
};
} // namespace

TEST_F (PlayerWindowsFixture, AudioSettingsLayOutAndStoreTheChosenDevice)
{
    ASSERT_EQ (devices.initialise (0, 2, nullptr, false), juce::String());
    auto dialog = std::make_unique<AudioSettingsDialog> (devices, &settings);
    EXPECT_EQ (dialog->getWidth(), 500);
    // The 92 pixels are the title's 40, the buttons' 28 and 24 below them.
    EXPECT_EQ (dialog->getHeight(), dialog->selector->getHeight() + 92);
    EXPECT_EQ (dialog->titleLabel.getText(), "Audio Settings");
    EXPECT_EQ (dialog->titleLabel.getBounds(), juce::Rectangle<int> (0, 0, 500, 40));
    EXPECT_EQ (dialog->okButton.getHeight(), 28);
    EXPECT_EQ (dialog->okButton.getY(), 40 + dialog->selector->getHeight());
    EXPECT_EQ (dialog->cancelButton.getRight() + 8, dialog->okButton.getX());
    // The two buttons are centred as a pair in the 500 pixels, from the left edge of one to the
    // right edge of the other; integer halving may shift the result by one.
    const int middle = (dialog->cancelButton.getX() + dialog->okButton.getRight()) / 2;
    EXPECT_NEAR (middle, 250, 1);
    EXPECT_TRUE (dialog->isFlagSet());

    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "Headphones";
    // The true marks the setup as chosen by the user. The device manager has a state to save only
    // after such a choice.
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());

    // Cancel comes first, while the settings are still empty, so a write by either button can be
    // told apart.
    dialog->buttonClicked (&dialog->cancelButton);
    EXPECT_FALSE (settings.containsKey ("audioSettings"));
    dialog->buttonClicked (&dialog->okButton);
    auto stored = settings.getXmlValue ("audioSettings");
    ASSERT_NE (stored, nullptr);

    // A new device manager reopens the stored device.
    juce::AudioDeviceManager next;
    // The second manager knows no device types of its own; without this one it could not find the
    // stored name.
    next.addAudioDeviceType (std::make_unique<PlayerTestDeviceType>());
    ASSERT_EQ (next.initialise (0, 2, stored.get(), false), juce::String());
    ASSERT_NE (next.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (next.getCurrentAudioDevice()->getName(), "Headphones");
}

TEST_F (PlayerWindowsFixture, AudioSettingsWithoutDeviceStateWriteNothing)
{
    // Nobody has chosen a device in this test, so the manager has no state to give and OK must not
    // create an entry.
    AudioSettingsDialog dialog (devices, &settings);
    dialog.buttonClicked (&dialog.okButton);
    EXPECT_FALSE (settings.containsKey ("audioSettings"));
    // Without a settings file OK has nowhere to write; the click must simply pass.
    AudioSettingsDialog noFile (devices, nullptr);
    noFile.buttonClicked (&noFile.okButton);
}

TEST_F (PlayerWindowsFixture, EscapeClosesThePlayerWindowAndEmptiesItsSlot)
{
    std::unique_ptr<AuxWindow> slot;
    for (const auto& [w, h] : { std::pair { 320, 180 }, std::pair { 400, 60 } })
    {
        auto* content = new juce::Component();
        content->setSize (w, h);
        // Becomes null when the component is deleted, which shows below that the window owned its
        // content.
        juce::Component::SafePointer<juce::Component> watch (content);
        // The result is not kept because the window puts itself into the slot, and the slot owns
        // it from then on.
        new AuxWindow ("Video Player", slot, content);
        ASSERT_NE (slot, nullptr);
        EXPECT_EQ (slot->getName(), "Video Player");
        EXPECT_TRUE (slot->isOnDesktop());
        EXPECT_EQ (slot->getContentComponent(), content);
        EXPECT_EQ (content->getWidth(), w);
        EXPECT_EQ (content->getHeight(), h);
        EXPECT_FALSE (slot->isResizable());
        // The window is deleted during this call and the slot emptied, so nothing after it may use
        // the old window.
        EXPECT_TRUE (static_cast<juce::Component&> (*slot).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (slot, nullptr);
        EXPECT_EQ (watch.getComponent(), nullptr);
    }
}

struct MediaPlayersFixture : ::testing::Test
{
    MediaPlayersFixture()
    {
        main.setSize (1000, 700);
        // Counts the players made, which is how the tests tell a reused window from a new one.
        getPlaybackServices().makeMediaPlayer = [this] { ++made; return std::make_unique<PlayerTestMedia> (calls); };
        // Knows only one form of link: "watch?v=abc" becomes "embed/abc", and anything else gives
        // an empty text, meaning not a video.
        getPlaybackServices().videoEmbedUrl = [] (const juce::String& link)
        { return link.contains ("youtube.com/watch?v=") ? "https://www.youtube.com/embed/" + link.fromLastOccurrenceOf ("v=", false, false) : juce::String(); };
        // Packs title and text into the page's parameters, so that a test can read the message
        // back out of the opened URL.
        getPlaybackServices().messagePage = [] (const juce::String& title, const juce::String& text)
        { return juce::URL ("file:///tmp/message").withParameter ("t", title).withParameter ("m", text); };
    }
    // The services outlive the fixture and their functions capture it, so they must be cleared
    // before it goes.
    ~MediaPlayersFixture() override { getPlaybackServices() = {}; }

    PlayerTestXErrorHandlers xErrorHandlers;
    juce::ScopedJuceInitialiser_GUI gui;
    NullDocumentShell shell;
    DocumentManager manager { shell, DocumentServices {} };
    MainComponent main { manager, nullptr };
    std::vector<juce::String> calls, opened;
    int made = 0, videoPref = 2, audioPref = 2;
    // The preferences are handed over as functions and read when a link is opened, so a test can
    // change them between two calls.
    MediaPlayers players { main, [this] { return videoPref; }, [this] { return audioPref; },
                           [this] (const juce::URL& url) { opened.push_back (url.toString (true)); } };
};

TEST_F (MediaPlayersFixture, OwnWindowIsReusedWhileOpenAndRenewedAfterEscape)
{
    juce::ValueTree link ("StreamingVideoLink");
    link.setProperty ("url", "https://www.youtube.com/watch?v=abc", nullptr);
    players.openVideoPlayer (link);
    ASSERT_NE (players.videoPlayerWindow, nullptr);
    EXPECT_EQ (players.videoPlayerWindow->getName(), "Video Player");
    EXPECT_EQ (players.videoPlayerWindow->getContentComponent()->getBounds().getWidth(), 480);
    EXPECT_EQ (players.videoPlayerWindow->getContentComponent()->getBounds().getHeight(), 270);
    // The open window is used again: still one player made, but the link is played a second time.
    players.openVideoPlayer (link);
    EXPECT_EQ (made, 1);
    EXPECT_EQ (calls, (std::vector<juce::String> { "video https://www.youtube.com/watch?v=abc", "video https://www.youtube.com/watch?v=abc" }));
    EXPECT_TRUE (static_cast<juce::Component&> (*players.videoPlayerWindow).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (players.videoPlayerWindow, nullptr);
    players.openVideoPlayer (link);
    EXPECT_EQ (made, 2);
    ASSERT_NE (players.videoPlayerWindow, nullptr);

    juce::ValueTree audio ("StreamingAudioLink");
    audio.setProperty ("mediaID", "m7", nullptr);
    audio.setProperty ("fileName", "song.mp3", nullptr);
    audio.setProperty ("playbackLimit", 2, nullptr);
    players.openAudioPlayer (audio, nullptr);
    ASSERT_NE (players.audioPlayerWindow, nullptr);
    EXPECT_EQ (players.audioPlayerWindow->getName(), "Audio Player");
    // The link sets no canPause property, and the log says "pause": a missing property counts as
    // allowed.
    EXPECT_EQ (calls.back(), "audio m7 song.mp3 2 pause");
}

TEST_F (MediaPlayersFixture, FloatingPanelsAndTheBrowser)
{
    // With 1 the players open as floating panels of the main component, and the window slots stay
    // empty.
    videoPref = 1;
    audioPref = 1;
    juce::ValueTree link ("StreamingVideoLink");
    link.setProperty ("url", "https://vimeo.example/1", nullptr);
    players.openVideoPlayer (link);
    players.openVideoPlayer (link);
    EXPECT_EQ (made, 1);
    EXPECT_NE (main.findFloatingPanel ("VideoPlayer"), nullptr);
    EXPECT_EQ (players.videoPlayerWindow, nullptr);
    juce::ValueTree audio ("StreamingAudioLink");
    audio.setProperty ("canPause", false, nullptr);
    players.openAudioPlayer (audio, nullptr);
    EXPECT_NE (main.findFloatingPanel ("AudioPlayer"), nullptr);
    EXPECT_EQ (calls.back(), "audio   0 nopause");

    // With 3 the link goes to the browser. An unusable link opens a page with a message instead,
    // and a good one opens as it is, not in its embed form.
    videoPref = 3;
    const std::pair<const char*, const char*> cases[] = {
        { "", "This video link is missing a url." },
        { "https://vimeo.example/1", "The URL 'https://vimeo.example/1' is not a valid link to a YouTube or Vimeo video.\n" },
        { "https://www.youtube.com/watch?v=abc", nullptr },
    };
    for (const auto& [url, message] : cases)
    {
        opened.clear();
        link.setProperty ("url", url, nullptr);
        players.openVideoPlayer (link);
        ASSERT_EQ (opened.size(), 1u) << url;
        if (message == nullptr)
            EXPECT_EQ (opened[0], url);
        else
            EXPECT_EQ (juce::URL (opened[0]).getParameterValues()[1], message);
    }
    // One video and one audio player from the panels above; the browser needs none.
    EXPECT_EQ (made, 2);
}

TEST_F (MediaPlayersFixture, WithoutAPlayerNothingOpens)
{
    getPlaybackServices() = {};
    juce::ValueTree link ("StreamingVideoLink");
    link.setProperty ("url", "https://www.youtube.com/watch?v=abc", nullptr);
    // Covers the three places to open and 0, which is none of them.
    for (int pref : { 1, 2, 3, 0 })
    {
        videoPref = audioPref = pref;
        players.openVideoPlayer (link);
        players.openAudioPlayer (link, nullptr);
    }
    EXPECT_EQ (players.videoPlayerWindow, nullptr);
    EXPECT_EQ (players.audioPlayerWindow, nullptr);
    EXPECT_EQ (main.getNumFloatingPanels(), 0);
    EXPECT_TRUE (opened.empty());
}
