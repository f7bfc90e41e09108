// What pressing Play tells the user, through the application started as main starts it: its
// top bar's transport, the real playback manager, the document view and the main component's
// dialogs. Only the audio device is replaced, by a device type that lists none until a test
// gives it one.
#include "TestAudioDevices.h"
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
#include "document/Vl2NotationFlow.h"
#include "generators/GeneratorPanels.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"
#include "playback/MidiManager.h"
#include "playback/Transport.h"

#include <gtest/gtest.h>

namespace playbackfeedbacktest
{
// Presses the real Play button and checks what the user gets back: an alert when nothing is
// selected, an alert offering the audio settings when there is no output device, or a running
// transport with a playhead that moves over the score. SetUp starts the application and adds a
// device type without devices, so a test that wants sound must name one before it presses Play.
// Tests that need something to play first have a score generated and selected, which is also what
// enables the button. Clicks, layout and dialogs take effect through the message loop, so most
// results are awaited by pumping window events.
struct PlaybackFeedback : WiredApplication
{
    // The base class starts the application first, because the device manager used below belongs
    // to it. Without an application there is nothing to add the device type to.
    void SetUp() override
    {
        WiredApplication::SetUp();
        if (app == nullptr)
            return;
        auto type = std::make_unique<testaudio::TestDeviceType> (juce::StringArray());
        // The raw pointer is taken before the move hands the object to the device manager; a test
        // uses it later to make a device appear.
        devices = type.get();
        getAudioDeviceManager().addAudioDeviceType (std::move (type));
    }

    // A score in a new document, made by the pitch generator, laid out and selected.
    juce::ValueTree insertSelectedScore()
    {
        auto [document, viewBase] = getDocumentManager().newDocument (true);
        auto* view = dynamic_cast<DocumentView*> (viewBase);
        EXPECT_NE (view, nullptr);
        if (view == nullptr)
            return {};
        view->finishLayoutNow (layoutThread);
        app->getUserData().setProperty ("role", 4, nullptr);
        window->getMainComponent().getEditPanel().showControlPanel ("PitchGeneratorControls");
        auto* panel = dynamic_cast<PitchGeneratorControls*> (
            window->getMainComponent().getEditPanel().findControlPanel ("PitchGeneratorControls"));
        EXPECT_NE (panel, nullptr);
        if (panel == nullptr)
            return {};
        auto* buffer = Element::getBuffer (document->getDocumentTree());
        // triggerClick only posts the click, so a change from this element count is the sign that
        // the generator has put its result into the buffer.
        const auto before = buffer->size();
        panel->getButtonPanel().getGenerateButton().triggerClick();
        EXPECT_TRUE (pumpWindowEventsUntil ([&] { return buffer->size() != before; }));
        view->finishLayoutNow (layoutThread);
        juce::ValueTree score;
        // The generated score's position in the buffer is not assumed: the scan stops at the first
        // vl2notation element, and score stays invalid if there is none.
        for (int i = 0; i < static_cast<int> (buffer->size()) && ! score.isValid(); ++i)
            if (buffer->getElementTree (i).hasType ("vl2notation"))
                score = buffer->getElementTree (i);
        EXPECT_TRUE (score.isValid());
        // Making the score the active element is what selects it; the Play button is disabled
        // without a selection.
        getDocumentManager().setActiveElement (score, {});
        return score;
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
        // The peer takes positions relative to its top-level component, so the target's centre is
        // converted from the target's own coordinates.
        const auto at = top->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        // The first pass has the left button down and the second has none, which makes a press and
        // then a release. Each event is 100 later than the one before: the first click of a test
        // is sent at 1100 and 1200, the next at 1300 and 1400.
        for (const auto buttons : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time += 100);
    }

    // The alert on top of the main component, once one is there.
    AlertDialog* waitForAlert()
    {
        auto& main = window->getMainComponent();
        // The wait's result is not checked here: if no alert comes in time, the lookup below finds
        // none and the caller gets null.
        pumpWindowEventsUntil ([&] { return main.findDialog (panelIds::alertDialog) != nullptr; });
        return dynamic_cast<AlertDialog*> (main.findDialog (panelIds::alertDialog));
    }

    // Joins the button texts in index order, so the expected string also fixes which index each
    // button has: in "OK,Audio Settings..." the second is getButton (1).
    static juce::String buttonsOf (AlertDialog& alert)
    {
        juce::StringArray texts;
        for (int i = 0; i < alert.getNumButtons(); ++i)
            texts.add (alert.getButton (i).getButtonText());
        return texts.joinIntoString (",");
    }

    testaudio::TestDeviceType* devices = nullptr; // owned by the device manager
    juce::int64 time = 1000;
    LayoutThread layoutThread;
};

TEST_F (PlaybackFeedback, PlayWithNothingSelectedSaysWhatToSelect)
{
    auto& bar = transport();
    // The button is disabled, yet a click on it must still bring up the explanation.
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
    // With a score selected, the missing device is the only obstacle left, so the alert must be
    // the one about the device.
    ASSERT_TRUE (insertSelectedScore().isValid());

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
    // The alert must also go away, not stay open along with the settings; its removal may come
    // after the settings appear, so it is awaited.
    EXPECT_TRUE (pumpWindowEventsUntil ([&] { return main.findDialog (panelIds::alertDialog) == nullptr; }));
}

TEST_F (PlaybackFeedback, ThePlayingScoreShowsWherePlaybackIs)
{
    const auto score = insertSelectedScore();
    ASSERT_TRUE (score.isValid());
    auto* flow = dynamic_cast<Vl2NotationFlow*> (Element::getNotation (score).get());
    ASSERT_NE (flow, nullptr);
    // The device has to be listed before Play is pressed, or the press ends in the alert of the
    // test above.
    devices->setNames ({ "Speakers" });
    auto* midi = dynamic_cast<MidiManager*> (getMidiManager());
    ASSERT_NE (midi, nullptr);
    // The test moves playback on itself, tick by tick.
    midi->getThread().stop();

    auto& bar = transport();
    click (bar.getPlayPauseButton());
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return isTransportPlaying (bar.getTransport()); }));
    EXPECT_TRUE (bar.isShowingPause());
    EXPECT_FALSE (window->getMainComponent().hasOpenDialog());
    EXPECT_NE (getAudioDeviceManager().getCurrentAudioDevice(), nullptr);

    // Each column's time brings the playhead onto that column, further right each time.
    float lastLeft = -1.0e9f;
    for (const double beats : { 0.5, 4.5 })
    {
        SCOPED_TRACE (beats);
        auto& thread = midi->getThread();
        // Ticks until the position reaches the wanted beat, or stops early when a tick asks for
        // anything other than another wait.
        while (thread.getPosition() < beats && thread.tick() == MidiPlaybackThread::Next::waitTick)
        {
        }
        Box2 box;
        ASSERT_TRUE (pumpWindowEventsUntil ([&]
        {
            // The flow is kept referenced and locked while its playhead is read. A box counts only
            // if it lies right of the last one, so the box left from beat 0.5 cannot pass for the
            // one at 4.5; the first pass accepts any position, as lastLeft starts at -1.0e9.
            const Vl2NotationFlow::Ptr held (flow);
            ScopedObjectLock lock (held);
            return flow->findPlayheadBox (0, box) && box.left() > lastLeft;
        }));
        EXPECT_GT (box.height(), 4.0f);
        lastLeft = box.left();
    }
    // Deselecting the score stops playback and takes the playhead away.
    getDocumentManager().setActiveElement ({}, {});
    // Checked without pumping events: the transport must have stopped and the playhead gone by the
    // time setActiveElement returns.
    EXPECT_FALSE (isTransportPlaying (bar.getTransport()));
    EXPECT_EQ (flow->getPlayhead(), nullptr);
}
} // namespace playbackfeedbacktest
