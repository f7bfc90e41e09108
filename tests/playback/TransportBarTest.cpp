/*
 * Checks the transport bar, a component whose controls and state tree mirror each other: using a
 * control writes the tree, and a write to the tree by other code moves the controls. Writes to the
 * tree show in the bar at once, whereas button clicks and play/pause click events need the message
 * loop, which pump runs. The button images are told apart by their geometry, by counting sub-paths
 * or comparing bounds. All but the last test work without a display.
 */
#include "WindowEvents.h"
#include "playback/Transport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace transportbartest
{
// Used to read the volume image: the speaker alone has 3 sub-paths and each arc adds one, so 5
// means two arcs.
int subPaths (const juce::Path& path)
{
    int count = 0;
    juce::Path::Iterator it (path);
    while (it.next())
        count += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
    return count;
}

// Gives the path the button shows now. The reference points into the button's own drawable, so use
// it at once and don't keep it across a change of image.
const juce::Path& imagePath (juce::DrawableButton& button)
{
    auto* image = dynamic_cast<juce::DrawablePath*> (button.getNormalImage());
    EXPECT_NE (image, nullptr);
    // Static, so that the reference stays valid after the failed expectation, which does not stop
    // the test.
    static const juce::Path none;
    return image != nullptr ? image->getPath() : none;
}

// Also false when the image is not a path at all.
bool isWhite (juce::DrawableButton& button)
{
    auto* image = dynamic_cast<juce::DrawablePath*> (button.getNormalImage());
    return image != nullptr && image->getFill().colour == juce::Colours::white;
}

// triggerClick posts its click, so a test has to call this before it looks at what the click did.
void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    deliverPostedMessages();
}

TEST (TransportBar, LaysItsControlsOutIn300By40)
{
    Transport bar;
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 300, 40));
    // The play button sits in the centre: 132 + 18 = 150 across and 2 + 18 = 20 down. Rewind ends
    // where it starts, at 132, and mute starts where it ends, at 168. The gain slider begins at
    // 184, 8 before mute's right edge at 192, and ends 6 short of the bar's edge.
    const struct { juce::Component* control; juce::Rectangle<int> bounds; } layout[] = {
        { &bar.getPlayPauseButton(), { 132, 2, 36, 36 } },
        { &bar.getRewindButton(), { 108, 8, 24, 24 } },
        { &bar.getTempoSlider(), { 6, 8, 96, 24 } },
        { &bar.getMuteButton(), { 168, 8, 24, 24 } },
        { &bar.getGainSlider(), { 184, 8, 110, 24 } } };
    for (const auto& l : layout)
    {
        EXPECT_EQ (l.control->getBounds(), l.bounds) << l.control->getName();
        EXPECT_TRUE (l.control->isVisible());
        EXPECT_EQ (l.control->getParentComponent(), &bar);
    }
    // The layout follows the size: the centre moves to 200, 30, so the play button starts at 182,
    // 12, and the gain slider keeps its distance of 6 from the right edge.
    bar.setSize (400, 60);
    EXPECT_EQ (bar.getPlayPauseButton().getBounds(), juce::Rectangle<int> (182, 12, 36, 36));
    EXPECT_EQ (bar.getGainSlider().getRight(), 394);
}

TEST (TransportBar, TempoBarShowsBeatsPerMinuteFrom40To208)
{
    Transport bar;
    auto& tempo = bar.getTempoSlider();
    EXPECT_EQ (tempo.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (tempo.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_EQ (tempo.getTextFromValue (tempo.getValue()), "88 bpm");
    // Values outside the range stop at its ends, and 120.4 snaps to a whole beat.
    const struct { double asked, got; } values[] = { { 20.0, 40.0 }, { 300.0, 208.0 }, { 120.4, 120.0 }, { 40.0, 40.0 } };
    for (const auto& v : values)
    {
        tempo.setValue (v.asked, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (tempo.getValue(), v.got);
        // The tree receives the corrected value, not the one asked for.
        EXPECT_DOUBLE_EQ (getTransportTempo (bar.getTransport()), v.got);
    }
    // The other direction: a write to the tree moves the slider.
    setTransportTempo (bar.getTransport(), 150.0, nullptr);
    EXPECT_EQ (tempo.getTextFromValue (tempo.getValue()), "150 bpm");
}

TEST (TransportBar, GainStartsAtHalfWithoutWritingTheTree)
{
    Transport bar;
    auto& gain = bar.getGainSlider();
    EXPECT_DOUBLE_EQ (gain.getValue(), 0.5);
    EXPECT_EQ (gain.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (gain.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_DOUBLE_EQ (gain.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (gain.getMaximum(), 1.0);
    EXPECT_EQ (gain.findColour (juce::Slider::thumbColourId), juce::Colour (128, 217, 255));
    // The slider's starting position must not be written. Until someone sets a gain the tree has
    // no such property and reads as 1.0, although the slider stands at 0.5.
    EXPECT_FALSE (bar.getTransport().hasProperty ("TransportGain"));
    EXPECT_DOUBLE_EQ (getTransportGain (bar.getTransport()), 1.0);
    EXPECT_EQ (subPaths (imagePath (bar.getMuteButton())), 5); // two arcs
    EXPECT_TRUE (isWhite (bar.getMuteButton()));
    EXPECT_TRUE (isWhite (bar.getPlayPauseButton()));
    EXPECT_TRUE (isWhite (bar.getRewindButton()));
}

TEST (TransportBar, VolumeImageArcsByGain)
{
    // Pairs on both sides of each threshold. An arc appears only above 0.1, 0.4 and 0.7, so
    // exactly 0.4 still has one arc and 0.41 has two.
    const struct { double gain; int arcs; } cases[] = {
        { 0.0, 0 }, { 0.1, 0 }, { 0.11, 1 }, { 0.4, 1 }, { 0.41, 2 }, { 0.7, 2 }, { 0.71, 3 }, { 1.0, 3 } };
    for (const auto& c : cases)
    {
        const auto path = Transport::volumePath (c.gain);
        EXPECT_EQ (subPaths (path), 3 + c.arcs) << "gain " << c.gain;
        // The image keeps the same horizontal extent however many arcs it has.
        EXPECT_FLOAT_EQ (path.getBounds().getRight(), 100.0f) << "gain " << c.gain;
        EXPECT_FLOAT_EQ (path.getBounds().getX(), 0.0f);
    }
    EXPECT_EQ (Transport::playPath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 86.6f, 100.0f));
    EXPECT_EQ (Transport::pausePath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f));
    EXPECT_EQ (subPaths (Transport::pausePath()), 2);
    // Flush with the right edge: 13.4 + 86.6 = 100.
    EXPECT_EQ (Transport::rewindPath().getBounds(), juce::Rectangle<float> (13.4f, 0.0f, 86.6f, 100.0f));
}

TEST (TransportBar, MuteTogglesBetweenSilenceAndHalfGain)
{
    Transport bar;
    bar.getGainSlider().setValue (0.8, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (getTransportGain (bar.getTransport()), 0.8);
    // A gain of 0.8 has three arcs, and 3 + 3 = 6.
    EXPECT_EQ (subPaths (imagePath (bar.getMuteButton())), 6);
    bar.getMuteButton().triggerClick();
    pump();
    EXPECT_DOUBLE_EQ (bar.getGainSlider().getValue(), 0.0);
    EXPECT_DOUBLE_EQ (getTransportGain (bar.getTransport()), 0.0);
    EXPECT_EQ (subPaths (imagePath (bar.getMuteButton())), 3); // the bare speaker
    // The gain before muting is not remembered: the second click gives 0.5, not the 0.8 set above.
    bar.getMuteButton().triggerClick();
    pump();
    EXPECT_DOUBLE_EQ (getTransportGain (bar.getTransport()), 0.5);
    EXPECT_EQ (subPaths (imagePath (bar.getMuteButton())), 5);
}

TEST (TransportBar, PlayPauseFollowsTheTree)
{
    Transport bar;
    EXPECT_FALSE (bar.isShowingPause());
    bar.getPlayPauseButton().triggerClick();
    pump();
    EXPECT_TRUE (isTransportPlaying (bar.getTransport()));
    EXPECT_TRUE (bar.isShowingPause());
    // Bounds are enough to tell the two images apart: pause is 100 wide and play 86.6.
    EXPECT_EQ (imagePath (bar.getPlayPauseButton()).getBounds(), Transport::pausePath().getBounds());
    bar.getPlayPauseButton().triggerClick();
    pump();
    EXPECT_FALSE (isTransportPlaying (bar.getTransport()));
    EXPECT_FALSE (bar.isShowingPause());
    EXPECT_EQ (imagePath (bar.getPlayPauseButton()).getBounds(), Transport::playPath().getBounds());

    // Written by someone else.
    setTransportPlaying (bar.getTransport(), true, nullptr);
    // No pump is needed here, since a tree tells its listeners during the write.
    EXPECT_TRUE (bar.isShowingPause());
    // The end of playback: a click, turning pause back into play.
    clickTransportPlayPause (bar.getTransport(), nullptr);
    pump();
    EXPECT_FALSE (isTransportPlaying (bar.getTransport()));
    EXPECT_FALSE (bar.isShowingPause());
    // A click event while paused does not start playback.
    clickTransportPlayPause (bar.getTransport(), nullptr);
    pump();
    // Unlike the button, which toggles, this event works one way: it stops a playing transport and
    // leaves a stopped one alone.
    EXPECT_FALSE (isTransportPlaying (bar.getTransport()));
}

TEST (TransportBar, MirrorsGainEnabledAndCountsRewinds)
{
    Transport bar;
    EXPECT_TRUE (bar.isEnabled());
    setTransportEnabled (bar.getTransport(), false);
    EXPECT_FALSE (bar.isEnabled());
    setTransportEnabled (bar.getTransport(), true);
    EXPECT_TRUE (bar.isEnabled());
    setTransportGain (bar.getTransport(), 0.3, nullptr);
    EXPECT_DOUBLE_EQ (bar.getGainSlider().getValue(), 0.3);
    // A gain of 0.3 would have one arc, 4 sub-paths; the 5 are still those of the starting 0.5.
    EXPECT_EQ (subPaths (imagePath (bar.getMuteButton())), 5); // not redrawn for a tree change
    bar.getRewindButton().triggerClick();
    pump();
    bar.getRewindButton().triggerClick();
    pump();
    // Rewind is a counter, not a flag. Each click changes the value, and a tree reports only
    // writes that change something.
    EXPECT_EQ ((int) bar.getTransport().getProperty ("TransportRewind"), 2);
}

TEST (TransportBar, DestroyingItWhilePlayingStops)
{
    juce::ValueTree tree;
    {
        Transport bar;
        // A ValueTree is a shared handle, so this copy outlives the bar and shows what its
        // destructor wrote.
        tree = bar.getTransport();
        bar.getPlayPauseButton().triggerClick();
        pump();
        EXPECT_TRUE (isTransportPlaying (tree));
    }
    EXPECT_FALSE (isTransportPlaying (tree));
}

TEST (TransportBar, ShowsInAWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
    // The binary's environment keeps the framework up for the whole run: a scoped initialiser
    // here would shut it down at the end of this test, under the windows of the tests after it.
    juce::DocumentWindow window ("Transport", juce::Colour (50, 62, 68), 0, true);
    auto* bar = new Transport();
    // The window takes ownership of the bar, so it must not be deleted here, and the window
    // resizes to fit it.
    window.setContentOwned (bar, true);
    window.setUsingNativeTitleBar (false);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    pump();
    EXPECT_TRUE (bar->isShowing());
    EXPECT_EQ (bar->getWidth(), 300);
    EXPECT_EQ (bar->getHeight(), 40);
    EXPECT_EQ (bar->getScreenBounds().getTopLeft(), window.getScreenBounds().getTopLeft() + bar->getPosition());

    // The tempo bar's text box.
    juce::Label* text = nullptr;
    for (auto* child : bar->getTempoSlider().getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            text = label;
    // The text box is found as a Label among the slider's children; without one the next lines
    // would dereference null.
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getText(), "88 bpm");
    EXPECT_TRUE (text->isShowing());

    // A click on the play button's centre plays; the bar disabled ignores clicks.
    bar->getPlayPauseButton().triggerClick();
    pump();
    EXPECT_TRUE (bar->isShowingPause());
    setTransportEnabled (bar->getTransport(), false);
    // The button itself was not disabled: a component counts as disabled while its parent is.
    EXPECT_FALSE (bar->getPlayPauseButton().isEnabled());
    setTransportEnabled (bar->getTransport(), true);

    const auto snapshot = bar->createComponentSnapshot (bar->getLocalBounds(), true, 2.0f);
    // Drawn at twice the size: 300 * 2.
    EXPECT_EQ (snapshot.getWidth(), 600);
    // The picture is saved only when the variable names a folder.
    if (const char* folder = std::getenv ("VELTRANA_SCREENSHOT_DIR"))
    {
        juce::File file = juce::File (folder).getChildFile ("transport-bar.png");
        // An output stream on an existing file appends to it, so an older picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // On the dark top bar it is shown on.
        juce::Image shown (juce::Image::ARGB, snapshot.getWidth(), snapshot.getHeight(), true);
        {
            juce::Graphics g (shown);
            g.fillAll (juce::Colour (50, 62, 68));
            g.drawImageAt (snapshot, 0, 0);
        }
        juce::PNGImageFormat png;
        EXPECT_TRUE (png.writeImageToStream (shown, out));
    }
    setTransportPlaying (bar->getTransport(), false, nullptr);
}
} // namespace transportbartest
