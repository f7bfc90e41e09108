// What pressing Play tells the user, through the application started as main starts it: its
// top bar's transport, the real playback manager and the main component's dialogs. Only the
// audio device is replaced, by a device type that lists none.
#include "WiredApplication.h"
#include "WindowEvents.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/PlayerWindows.h"
#include "app/TopBar.h"
#include "app/Veltrana3.h"
#include "app/ui/EditPanel.h"
#include "app/ui/Panels.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "generators/GeneratorPanels.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"
#include "playback/MidiManager.h"
#include "playback/Transport.h"

#include <gtest/gtest.h>

namespace playbackfeedbacktest
{
// No audio device of any kind: the system's device types are never scanned.
class NoDevices : public juce::AudioIODeviceType
{
public:
    NoDevices() : juce::AudioIODeviceType ("None") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {}; }
    int getDefaultDeviceIndex (bool) const override { return -1; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

struct PlaybackFeedback : WiredApplication
{
    void SetUp() override
    {
        WiredApplication::SetUp();
        if (app != nullptr)
            getAudioDeviceManager().addAudioDeviceType (std::make_unique<NoDevices>());
    }

    Transport& transport()
    {
        auto* bar = dynamic_cast<Transport*> (window->getMainComponent().getTopBar().transport.get());
        EXPECT_NE (bar, nullptr);
        return *bar;
    }

    // A press and a release on the component's centre through the main window, as the user
    // clicks.
    void click (juce::Component& target)
    {
        auto* top = target.getTopLevelComponent();
        auto* peer = top->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = top->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        for (const auto buttons : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time += 100);
    }

    // The alert on top of the main component, once one is there.
    AlertDialog* waitForAlert()
    {
        auto& main = window->getMainComponent();
        pumpWindowEventsUntil ([&] { return main.findDialog (panelIds::alertDialog) != nullptr; });
        return dynamic_cast<AlertDialog*> (main.findDialog (panelIds::alertDialog));
    }

    static juce::String buttonsOf (AlertDialog& alert)
    {
        juce::StringArray texts;
        for (int i = 0; i < alert.getNumButtons(); ++i)
            texts.add (alert.getButton (i).getButtonText());
        return texts.joinIntoString (",");
    }

    juce::int64 time = 1000;
    LayoutThread layoutThread;
};

TEST_F (PlaybackFeedback, PlayWithNothingSelectedSaysWhatToSelect)
{
    auto& bar = transport();
    ASSERT_FALSE (bar.getPlayPauseButton().isEnabled());
    click (bar.getPlayPauseButton());
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "Nothing to play");
    EXPECT_EQ (alert->getMessageLabel().getText(), MidiManager::nothingToPlayMessage);
    EXPECT_EQ (buttonsOf (*alert), "OK");
    EXPECT_FALSE (isTransportPlaying (bar.getTransport()));
    EXPECT_FALSE (bar.isShowingPause());
}

TEST_F (PlaybackFeedback, PlayWithoutAnAudioDeviceSaysSoAndOpensTheAudioSettings)
{
    // A score in a new document, made by the pitch generator and selected.
    auto [document, viewBase] = getDocumentManager().newDocument (true);
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (view, nullptr);
    view->finishLayoutNow (layoutThread);
    app->getUserData().setProperty ("role", 4, nullptr);
    window->getMainComponent().getEditPanel().showControlPanel ("PitchGeneratorControls");
    auto* panel = dynamic_cast<PitchGeneratorControls*> (
        window->getMainComponent().getEditPanel().findControlPanel ("PitchGeneratorControls"));
    ASSERT_NE (panel, nullptr);
    auto* buffer = Element::getBuffer (document->getDocumentTree());
    const auto before = buffer->size();
    panel->getButtonPanel().getGenerateButton().triggerClick();
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return buffer->size() != before; }));
    view->finishLayoutNow (layoutThread);
    juce::ValueTree score;
    for (int i = 0; i < static_cast<int> (buffer->size()) && ! score.isValid(); ++i)
        if (buffer->getElementTree (i).hasType ("vl2notation"))
            score = buffer->getElementTree (i);
    ASSERT_TRUE (score.isValid());
    getDocumentManager().setActiveElement (score, {});

    auto& bar = transport();
    ASSERT_TRUE (bar.getPlayPauseButton().isEnabled());
    click (bar.getPlayPauseButton());
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "No audio output device");
    EXPECT_EQ (alert->getMessageLabel().getText(), MidiManager::noDeviceMessage);
    EXPECT_EQ (buttonsOf (*alert), "OK,Audio Settings...");
    EXPECT_FALSE (isTransportPlaying (bar.getTransport()));
    EXPECT_FALSE (bar.isShowingPause());

    // "Audio Settings..." opens the audio settings dialog on the application's devices.
    ASSERT_TRUE (clickAndWaitForTheClick (alert->getButton (1)));
    auto& main = window->getMainComponent();
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return main.findDialog (panelIds::audioSettingsDialog) != nullptr; }));
    auto* settings = dynamic_cast<AudioSettingsDialog*> (main.findDialog (panelIds::audioSettingsDialog));
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->titleLabel.getText(), "Audio Settings");
    EXPECT_TRUE (pumpWindowEventsUntil ([&] { return main.findDialog (panelIds::alertDialog) == nullptr; }));
}
} // namespace playbackfeedbacktest
