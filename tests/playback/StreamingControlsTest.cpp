/*
 * Drives the streaming audio and video panels without a window and checks what they show and what
 * they write. Each test starts from the fixture: two link trees in the left margin of a document,
 * and a host whose callbacks note what was opened. Data runs both ways: setElement carries a
 * link's properties into the controls, and a changed control writes its value back to the link,
 * through the undo history when the link belongs to the document. Clicks and text changes arrive
 * as posted messages, so the message loop must run before their results are read, while toggles
 * and sliders are told to notify at once.
 */
#include "WindowEvents.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "playback/StreamingControls.h"
#include "app/ui/EditPanel.h"

#include <gtest/gtest.h>

namespace streamingcontrolstest
{
// A document holding one streaming audio and one streaming video link (as margin icons'
// click data), and the panels' host that records what they open.
struct StreamingPanels : ::testing::Test
{
    // The links have to hang in the document's own tree, not just exist: a link without that
    // parent is edited without undo, as a later test shows.
    StreamingPanels()
    {
        auto margin = Element::getLeftMarginTree (document.getDocumentTree());
        auto audioIcon = MarginIconElement::make();
        audio = juce::ValueTree (DocumentKeys::streamingAudioLinkType);
        audio.setProperty (DocumentKeys::mediaID, "m1", nullptr);
        audio.setProperty (DocumentKeys::fileName, "Chorale.wav", nullptr);
        audioIcon.appendChild (audio, nullptr);
        margin.appendChild (audioIcon, nullptr);
        auto videoIcon = MarginIconElement::make();
        video = StreamingLinkElement::makeVideoLink();
        videoIcon.appendChild (video, nullptr);
        margin.appendChild (videoIcon, nullptr);
        // The history and the modified flag start clean, so that whatever a test finds there later
        // comes from its panel.
        document.getUndoManager().clearUndoHistory();
        document.setModified (false);

        // The test itself plays the host: it hands out its own document and turns each request to
        // open a player into a line such as "audio m1".
        host.activeDocument = [this] { return &document; };
        host.openAudioPlayer = [this] (const juce::ValueTree& link) { opened.add ("audio " + link[DocumentKeys::mediaID].toString()); };
        host.openVideoPlayer = [this] (const juce::ValueTree& link) { opened.add ("video " + link[DocumentKeys::url].toString()); };
    }

    Document document;
    juce::ValueTree audio, video;
    StreamingControlsHost host;
    juce::StringArray opened;
};

TEST_F (StreamingPanels, AudioSummaryFollowsTheLimitAndPausing)
{
    StreamingAudioControls panel (nullptr, host);
    EXPECT_EQ (panel.getName(), "Streaming Audio");
    EXPECT_EQ (panel.getIdentifier(), panelIds::streamingAudioControls);
    // No element has been set yet, so these are the texts the panel starts with.
    EXPECT_EQ (panel.headerLabel.getText(), "Audio source: Foobar.wav");
    EXPECT_EQ (panel.summaryLabel.getText(), "No playback limits.");

    const struct
    {
        // A void value stands for a property that is absent from the link, which is not the same
        // as 0 or false.
        juce::var limit, canPause;
        const char* summary;
        bool limited, pausingShown;
    } cases[] = {
        { 1, {}, "1 play, no pausing.", true, false },
        { 3, true, "3 plays, no pausing.", true, false },
        { 0, false, "Unlimited plays, pausing disabled.", false, false },
        { {}, {}, "No playback limits.", false, true },
        { -2, true, "No playback limits.", false, true },
    };
    // One panel serves every row, so setElement must also undo what the row before left behind:
    // after "3 plays" the next row has to disable the slider and enable the pausing toggle again.
    // A limit of 1 or more counts as limited; 0, an absent value and -2 do not, and then canPause
    // alone decides the summary.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.summary);
        // Both go first, since a void row sets nothing and would otherwise keep the values of the
        // row before.
        audio.removeProperty (DocumentKeys::playbackLimit, nullptr);
        audio.removeProperty (DocumentKeys::canPause, nullptr);
        if (! c.limit.isVoid())
            audio.setProperty (DocumentKeys::playbackLimit, c.limit, nullptr);
        if (! c.canPause.isVoid())
            audio.setProperty (DocumentKeys::canPause, c.canPause, nullptr);
        panel.setElement (audio);
        EXPECT_EQ (panel.headerLabel.getText(), "Audio source: Chorale.wav");
        EXPECT_EQ (panel.summaryLabel.getText(), c.summary);
        EXPECT_EQ (panel.limitsToggle.getToggleState(), c.limited);
        EXPECT_EQ (panel.playsSlider.isEnabled(), c.limited);
        EXPECT_EQ (panel.playsLabel.isEnabled(), c.limited);
        // Pausing can be chosen only without a limit. With a limit the toggle is disabled and
        // shown off, even in the row where canPause is true.
        EXPECT_EQ (panel.pausingToggle.isEnabled(), ! c.limited);
        EXPECT_EQ (panel.pausingToggle.getToggleState(), c.pausingShown);
        EXPECT_EQ (panel.messageLabel.getText().startsWith ("Playback limits are only active"), c.limited);
        if (c.limited)
        {
            EXPECT_EQ (panel.playsSlider.getValue(), (double) c.limit);
        }
    }
    // Showing the element wrote nothing back.
    EXPECT_EQ (document.getUndoManager().getNumActionsInCurrentTransaction(), 0);
    EXPECT_FALSE (document.getUndoManager().canUndo());
}

TEST_F (StreamingPanels, AudioEditsAreUndoableStepsOfTheDocument)
{
    StreamingAudioControls panel (nullptr, host);
    panel.setElement (audio);
    // The slider rests at 1 while the link has no limit, and that is the value written when the
    // limit is switched on.
    ASSERT_EQ (panel.playsSlider.getValue(), 1.0);
    // A synchronous notification runs the panel's handler before the call returns, so the link can
    // be read on the next line.
    panel.limitsToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ ((int) audio[DocumentKeys::playbackLimit], 1);
    EXPECT_FALSE ((bool) audio[DocumentKeys::canPause]);
    EXPECT_EQ (panel.summaryLabel.getText(), "1 play, no pausing.");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    deliverPostedMessages();
    EXPECT_TRUE (document.isModified());

    panel.playsSlider.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ ((int) audio[DocumentKeys::playbackLimit], 4);
    EXPECT_EQ (panel.summaryLabel.getText(), "4 plays, no pausing.");

    // Switching the limit off stores 0 and leaves canPause false, so the result is unlimited plays
    // that still cannot be paused.
    panel.limitsToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ ((int) audio[DocumentKeys::playbackLimit], 0);
    EXPECT_EQ (panel.summaryLabel.getText(), "Unlimited plays, pausing disabled.");
    panel.pausingToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE ((bool) audio[DocumentKeys::canPause]);
    EXPECT_EQ (panel.summaryLabel.getText(), "No playback limits.");

    // Each edit is its own step: undo walks back through them.
    auto& undo = document.getUndoManager();
    const struct
    {
        // The states after each undo, newest edit first: pausing goes off again, the limit returns
        // to 4, then to 1, and at last both properties are gone.
        juce::var limit, canPause;
    } back[] = { { 0, false }, { 4, false }, { 1, false }, { {}, {} } };
    for (const auto& b : back)
    {
        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (audio[DocumentKeys::playbackLimit], b.limit);
        EXPECT_EQ (audio[DocumentKeys::canPause], b.canPause);
    }
    // Four undos empty the history, so the four edits made exactly four steps.
    EXPECT_FALSE (undo.canUndo());

    // triggerClick only posts the click, so nothing is opened until the loop has run.
    panel.testButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    deliverPostedMessages();
    EXPECT_EQ (opened, (juce::StringArray { "audio m1" }));
}

TEST_F (StreamingPanels, ALinkOutsideTheDocumentIsWrittenWithoutUndo)
{
    // This link has no parent and so no document, though the host still offers an active one. The
    // edit must reach the link and leave that document's history alone.
    juce::ValueTree loose (DocumentKeys::streamingAudioLinkType);
    StreamingAudioControls panel (nullptr, host);
    panel.setElement (loose);
    panel.limitsToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ ((int) loose[DocumentKeys::playbackLimit], 1);
    EXPECT_FALSE (document.getUndoManager().canUndo());
}

TEST_F (StreamingPanels, VideoLinkEditorWritesTheUrlAndEnablesTheTest)
{
    video.setProperty (DocumentKeys::url, "https://vimeo.com/1", nullptr);
    document.getUndoManager().clearUndoHistory();
    StreamingVideoControls panel (nullptr, host);
    EXPECT_EQ (panel.getName(), "Streaming Video");
    EXPECT_FALSE (panel.testButton.isEnabled());
    panel.setElement (video);
    EXPECT_EQ (panel.linkEditor.getText(), "https://vimeo.com/1");
    EXPECT_TRUE (panel.testButton.isEnabled());
    // Filling the editor from the link must not count as an edit.
    EXPECT_FALSE (document.getUndoManager().canUndo());

    // The second argument asks for a change message, which the editor posts rather than delivers
    // at once.
    panel.linkEditor.setText ("https://youtu.be/abc", true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    deliverPostedMessages();
    EXPECT_EQ (video[DocumentKeys::url].toString(), "https://youtu.be/abc");
    EXPECT_TRUE (document.getUndoManager().canUndo());
    // Return in the editor opens the player just as the test button would.
    panel.textEditorReturnKeyPressed (panel.linkEditor);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    deliverPostedMessages();
    EXPECT_EQ (opened, (juce::StringArray { "video https://youtu.be/abc" }));

    // An empty address is stored as it is, but it disables the test button, and Return then opens
    // nothing: the count below stays at 1.
    panel.linkEditor.setText ({}, true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    deliverPostedMessages();
    EXPECT_FALSE (panel.testButton.isEnabled());
    EXPECT_EQ (video[DocumentKeys::url].toString(), "");
    panel.textEditorReturnKeyPressed (panel.linkEditor);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    deliverPostedMessages();
    EXPECT_EQ (opened.size(), 1);

    // One undo brings back the former address, so emptying the text was a step separate from
    // typing it.
    ASSERT_TRUE (document.getUndoManager().undo());
    EXPECT_EQ (video[DocumentKeys::url].toString(), "https://youtu.be/abc");
}

TEST_F (StreamingPanels, LayoutsPlaceTheControlsInOrder)
{
    StreamingAudioControls audioPanel (nullptr, host);
    audioPanel.setBounds (0, 0, 256, 600);
    EXPECT_EQ (audioPanel.headerLabel.getBounds(), juce::Rectangle<int> (0, 0, 256, 22));
    // Integer division: 256 / 6 gives 42, so the toggle starts at 42 - 16 = 26. Its top, 38, is
    // the header's 22 plus a gap of 16.
    const int w = 256 / 6;
    EXPECT_EQ (audioPanel.limitsToggle.getPosition(), juce::Point<int> (w - 16, 38));
    EXPECT_EQ (audioPanel.playsLabel.getX(), w);
    EXPECT_EQ (audioPanel.playsLabel.getY(), 38 + audioPanel.limitsToggle.getHeight() + 8);
    EXPECT_EQ (audioPanel.playsSlider.getX(), audioPanel.playsLabel.getRight());
    EXPECT_EQ (audioPanel.playsSlider.getBounds().getHeight(), 28);
    EXPECT_EQ (audioPanel.pausingToggle.getY(), audioPanel.playsLabel.getBottom() + 8);
    EXPECT_EQ (audioPanel.summaryLabel.getY(), audioPanel.pausingToggle.getBottom() + 8);
    EXPECT_EQ (audioPanel.testButton.getY(), audioPanel.summaryLabel.getBottom() + 16);
    EXPECT_EQ (audioPanel.testButton.getBounds().getCentreX(), 128);
    // The top edge depends on the heights of the controls above, so it is set to 0 here and
    // checked on its own below. The width is 256 less 16 on both sides.
    EXPECT_EQ (audioPanel.messageLabel.getBounds().withY (0), juce::Rectangle<int> (16, 0, 224, 176));
    EXPECT_EQ (audioPanel.messageLabel.getY(), audioPanel.testButton.getBottom() + 16);

    StreamingVideoControls videoPanel (nullptr, host);
    videoPanel.setBounds (0, 0, 256, 300);
    EXPECT_EQ (videoPanel.linkEditor.getBounds(), juce::Rectangle<int> (8, 0, 240, 72));
    // The editor's 72 plus a gap of 16.
    EXPECT_EQ (videoPanel.testButton.getY(), 88);
    EXPECT_EQ (videoPanel.testButton.getHeight(), 28);
}

TEST_F (StreamingPanels, TheFactoriesMakeBothPanelsForTheEditPanel)
{
    PanelFactories factories;
    registerStreamingControls (factories, host);
    EditPanel owner (nullptr);
    auto audioPanel = factories.makeControlPanel (panelIds::streamingAudioControls, owner);
    auto videoPanel = factories.makeControlPanel (panelIds::streamingVideoControls, owner);
    // These stop the test when a panel is missing or of another type, because the lines below
    // dereference and cast both.
    ASSERT_NE (dynamic_cast<StreamingAudioControls*> (audioPanel.get()), nullptr);
    ASSERT_NE (dynamic_cast<StreamingVideoControls*> (videoPanel.get()), nullptr);
    EXPECT_EQ (audioPanel->getOwner(), &owner);
    // The shell hands either one its element through the same interface.
    dynamic_cast<ElementControlPanel&> (*videoPanel).setElement (video.setProperty (DocumentKeys::url, "x", nullptr));
    // setProperty returns the tree it was called on, so the panel was given the video link with
    // its address already changed.
    EXPECT_EQ (static_cast<StreamingVideoControls&> (*videoPanel).linkEditor.getText(), "x");
}

} // namespace streamingcontrolstest
