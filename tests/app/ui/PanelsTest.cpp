/*
 * Exercises panels, dialogs and their helpers as bare components, without a main window and mostly
 * without a host: a test builds one, sizes it or sends it a press or a drag, then reads back
 * bounds, state or answers. Tests on the PanelsFramework fixture have JUCE's message manager
 * running, while the theory line tests walk a hand-built graph and need none. EditPanel gets its
 * hosted panels from a global registry of factories. ScopedControlPanelFactories fills that
 * registry for one test and empties it afterwards, so it has to be declared before the panel.
 */
#include "analysis/graph/AnalysisToken.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "app/ui/Panels.h"
#include "app/ui/Pictures.h"
#include "music/graph/MusicNodes.h"

#include <gtest/gtest.h>

namespace
{
// The framework's message manager and desktop for component tests without a window.
struct PanelsFramework : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

// Keeps each hook call in order, so a test can check both how often the hook ran and with which
// value.
struct HookCountingPanel : Panel
{
    HookCountingPanel() : Panel ("Counting", panelPlacement::hosted) {}
    void shownChanged (bool now) override { calls.push_back (now); }
    std::vector<bool> calls;
};

// A control panel with a title, as the inspector panels of the layers above are.
struct TitledControlPanel : ControlPanel
{
    TitledControlPanel (const juce::Identifier& id, EditPanel& owner, const juce::String& title) : ControlPanel (id, &owner)
    {
        // EditPanel::getTitle is expected to return the shown panel's title, which is held here as
        // the component's name.
        setName (title);
    }
};

// Registers a titled panel for every hosted identifier; removes them again.
struct ScopedControlPanelFactories
{
    ScopedControlPanelFactories()
    {
        for (const auto& id : EditPanel::getHostedPanelIds())
            getPanelFactories().setControlPanel (id, [id] (EditPanel& owner)
            {
                // The id is captured by value because this runs later, when a panel is requested,
                // not while the loop is at that id.
                return std::make_unique<TitledControlPanel> (id, owner, "Title of " + id.toString());
            });
    }
    // The registry is shared by the whole process. Without this, later tests would still find
    // these factories, and the one that expects an EditPanel with no hosted panels would fail. It
    // clears every registration, not just those made here.
    ~ScopedControlPanelFactories() { getPanelFactories().clear(); }
};
} // namespace

TEST_F (PanelsFramework, SetShownCallsTheHookOnlyOnChange)
{
    HookCountingPanel panel;
    EXPECT_FALSE (panel.isShown());
    panel.setShown (true);
    // The repeated calls change nothing, so four calls leave only two entries, one for each real
    // change.
    panel.setShown (true);
    panel.setShown (false);
    panel.setShown (false);
    EXPECT_EQ (panel.calls, (std::vector<bool> { true, false }));
}

TEST_F (PanelsFramework, AlertLayoutFollowsItsSizeAndButtons)
{
    struct Case
    {
        std::vector<const char*> buttons;
        int width, height;
    };
    const Case cases[] { { { "Ok" }, 400, 200 }, { { "Yes", "No" }, 500, 240 }, { { "Save", "Don't Save", "Cancel" }, 600, 200 } };
    for (const auto& c : cases)
    {
        // Missing buttons are passed as empty texts, which make no button; that is why
        // getNumButtons is expected to match the list and not to be three.
        AlertDialogRecord record ("Title", "Message", c.buttons[0], c.buttons.size() > 1 ? c.buttons[1] : "",
                                  c.buttons.size() > 2 ? c.buttons[2] : "");
        record.width = c.width;
        record.height = c.height;
        AlertDialog alert (std::move (record));
        SCOPED_TRACE (c.width);
        EXPECT_EQ (alert.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (alert.getIdentifier(), panelIds::alertDialog);
        EXPECT_EQ (alert.getPlacement(), panelPlacement::top);
        EXPECT_TRUE (alert.isFlagSet());
        EXPECT_EQ (alert.getTitleLabel().getBounds(), juce::Rectangle<int> (16, 0, c.width - 32, 40));
        // The message fills what is left between the title row of 40 and the button area of 60. A
        // dialog of 400 by 200 gives it 368 by 100.
        EXPECT_EQ (alert.getMessageLabel().getBounds(), juce::Rectangle<int> (16, 40, c.width - 32, c.height - 40 - 60));
        EXPECT_EQ (alert.getTitleLabel().getText(), "Title");
        EXPECT_EQ (alert.getMessageLabel().getText(), "Message");
        ASSERT_EQ (alert.getNumButtons(), (int) c.buttons.size());
        // Buttons are aligned to the right, so the walk goes from the last to the first. The last
        // one ends 16 before the dialog's edge, and each earlier one ends 16 before its right
        // neighbour starts. The widths depend on the texts and are therefore only required to be
        // positive.
        int right = c.width - 16;
        for (int i = alert.getNumButtons() - 1; i >= 0; --i)
        {
            const auto bounds = alert.getButton (i).getBounds();
            EXPECT_EQ (alert.getButton (i).getButtonText(), c.buttons[(size_t) i]);
            // With a height of 28 this leaves 16 below the buttons: in a dialog 200 high they run
            // from 156 to 184.
            EXPECT_EQ (bounds.getY(), c.height - 44);
            EXPECT_EQ (bounds.getHeight(), 28);
            EXPECT_EQ (bounds.getRight(), right);
            EXPECT_GT (bounds.getWidth(), 0);
            right = bounds.getX() - 16;
        }
    }
}

TEST_F (PanelsFramework, AlertAnswersCountFromTheLastButton)
{
    struct Case
    {
        const char *b1, *b2, *b3;
        std::vector<const char*> texts;
        std::vector<int> answers;
    };
    // The answer is the number of buttons to the right of the pressed one, so the last button
    // always answers 0 and three buttons give 2, 1, 0. An empty text in the middle makes no button
    // and does not count: "A", "", "C" gives 1 and 0, the same as two adjacent texts.
    const Case cases[] {
        { "Ok", "", "", { "Ok" }, { 0 } },
        { "A", "", "C", { "A", "C" }, { 1, 0 } },
        { "A", "B", "", { "A", "B" }, { 1, 0 } },
        { "A", "B", "C", { "A", "B", "C" }, { 2, 1, 0 } },
    };
    for (const auto& c : cases)
        for (size_t pressed = 0; pressed < c.texts.size(); ++pressed)
        {
            // Each press gets a new dialog, so that the check for -1, meaning not answered yet,
            // holds before it.
            AlertDialog alert (AlertDialogRecord ("t", "m", c.b1, c.b2, c.b3));
            ASSERT_EQ (alert.getNumButtons(), (int) c.texts.size());
            EXPECT_EQ (alert.getButton ((int) pressed).getButtonText(), c.texts[pressed]);
            EXPECT_EQ (alert.getResult(), -1);
            // No host: the press answers and the dialog stays (closing needs a host).
            alert.buttonClicked (&alert.getButton ((int) pressed));
            EXPECT_EQ (alert.getResult(), c.answers[pressed]);
            EXPECT_TRUE (alert.getButton ((int) pressed).isEnabled());
        }
}

TEST_F (PanelsFramework, KeepOpenAlertDisablesItsButtonsAfterAPress)
{
    AlertDialogRecord record ("t", "m", "A", "B");
    // Has to be set before the record is moved into the dialog.
    record.keepOpen = true;
    AlertDialog alert (std::move (record));
    // Button 1 is the last one and so answers 0. Both buttons are then disabled, so a dialog that
    // stays open cannot be given a second answer by the user.
    alert.buttonClicked (&alert.getButton (1));
    EXPECT_EQ (alert.getResult(), 0);
    EXPECT_FALSE (alert.getButton (0).isEnabled());
    EXPECT_FALSE (alert.getButton (1).isEnabled());
    // A foreign button changes nothing.
    juce::TextButton other ("x");
    // The dialog has to recognise its own buttons, because the listener call accepts any button;
    // an unknown one must leave the earlier answer alone.
    alert.buttonClicked (&other);
    EXPECT_EQ (alert.getResult(), 0);
}

TEST_F (PanelsFramework, FitLabelToTextUsesTheFontOrTheGivenHeight)
{
    struct Case
    {
        float fontHeight;
        int height, expectedHeight;
    };
    // A height of 0 asks for the font's height plus 12 with the fraction dropped, so 15.5 gives
    // 27.5 and then 27. Any other height here is taken as given, as the 24 in the last case shows.
    // The width is the text's width plus 12 in either case.
    const Case cases[] { { 15.0f, 0, 27 }, { 20.0f, 0, 32 }, { 15.5f, 0, 27 }, { 15.0f, 24, 24 } };
    for (const auto& c : cases)
    {
        juce::Label label ({}, "Video viewing:");
        label.setFont (juce::Font (c.fontHeight));
        fitLabelToText (label, c.height);
        EXPECT_EQ (label.getHeight(), c.expectedHeight) << c.fontHeight;
        EXPECT_EQ (label.getWidth(), juce::Font (c.fontHeight).getStringWidth ("Video viewing:") + 12);
    }
}

TEST_F (PanelsFramework, SizingHelpers)
{
    juce::Component component;
    component.setSize (101, 20);
    // Half of 101 is 50.5, which is cut to 50; the height and position stay as they were.
    setWidthScaled (component, 0.5f);
    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (0, 0, 50, 20));

    struct Case
    {
        juce::Rectangle<int> area;
        int w, h;
        juce::Rectangle<int> expected, rest;
    };
    // The helper returns a box centred in a row taken from the top of the area, and shrinks the
    // area itself to what lies below. In the second case the spare width is 31 - 10 = 21, half of
    // it is 10, so x is 10 + 10 = 20, and the rest starts at 5 + 20 = 25 with height 30.
    const Case cases[] {
        { { 0, 0, 100, 50 }, 20, 10, { 40, 0, 20, 10 }, { 0, 10, 100, 40 } },
        { { 10, 5, 31, 50 }, 10, 20, { 20, 5, 10, 20 }, { 10, 25, 31, 30 } },
    };
    for (const auto& c : cases)
    {
        auto area = c.area;
        EXPECT_EQ (centreInRow (area, c.w, c.h), c.expected);
        EXPECT_EQ (area, c.rest);
    }
    component.setSize (21, 5);
    // The spare width is 100 - 21 = 79, halved to 39 in whole numbers, so x is 49.
    EXPECT_EQ (centredX (component, { 10, 0, 100, 10 }), 10 + 79 / 2);

    juce::ToggleButton toggle ("Show welcome page");
    fitToggleToText24 (toggle);
    EXPECT_EQ (toggle.getHeight(), 24);
    // The width must exceed the text's, because the toggle also has to hold its tick box.
    EXPECT_GT (toggle.getWidth(), juce::Font (15.0f).getStringWidth ("Show welcome page"));
}

TEST_F (PanelsFramework, FloatingPanelWrapsItsContentAndTellsInteractiveControls)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (300, 202);
    // The panel takes ownership of the content; this pointer is kept only for the checks and is
    // valid as long as the panel lives.
    auto* raw = content.get();
    FloatingPanel panel (panelIds::serverNotifications, std::move (content));
    EXPECT_EQ (panel.getName(), "ServerNotifications");
    // The content keeps its size and the panel grows around it by 24 at each side and 20 above and
    // below: 300 + 48 = 348 and 202 + 40 = 242.
    EXPECT_EQ (panel.getBounds().getWidth(), 348);
    EXPECT_EQ (panel.getBounds().getHeight(), 242);
    EXPECT_EQ (raw->getBounds(), juce::Rectangle<int> (24, 20, 300, 202));
    EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (4, 4, 16, 16));
    EXPECT_TRUE (panel.isAlwaysOnTop());
    // Without a host the close button does nothing.
    panel.closePanel();
    EXPECT_EQ (panel.getContentComponent(), raw);

    juce::TextButton button;
    juce::TextEditor editor;
    juce::Slider slider;
    juce::ScrollBar bar (true);
    juce::Label label;
    juce::Component plain;
    // Components that use the mouse themselves count as interactive, and a drag that starts on one
    // must not move the panel. Labels and plain components do not, so the panel can be dragged by
    // them.
    const std::pair<juce::Component*, bool> cases[] { { &button, true }, { &editor, true }, { &slider, true },
                                                      { &bar, true }, { &label, false }, { &plain, false } };
    for (auto [component, interactive] : cases)
        EXPECT_EQ (FloatingPanel::isInteractiveComponent (component), interactive);
}

namespace
{
// Builds an event with both positions relative to the target. The target is given as event
// component and as originator, so a test can hand the panel an event that began on one of its
// children.
juce::MouseEvent makeDragEvent (juce::Component& target, juce::Point<float> down, juce::Point<float> now)
{
    const auto time = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, time, down, time, 1, true);
}
} // namespace

TEST_F (PanelsFramework, DraggingAFloatingPanelKeepsItInsideItsParent)
{
    struct Case
    {
        int contentW, contentH;
        juce::Point<int> start, offset, expected;
    };
    // Parent 800 × 600; the panel is the content + (48, 40).
    const Case cases[] {
        { 152, 60, { 100, 100 }, { 50, 30 }, { 150, 130 } },
        { 152, 60, { 100, 100 }, { 900, 0 }, { 600, 100 } },     // flush with the right edge
        { 152, 60, { 100, 100 }, { 0, 900 }, { 100, 500 } },     // flush with the bottom
        { 152, 60, { 100, 100 }, { -300, -300 }, { 0, 0 } },     // stops at the top-left
        { 900, 700, { 0, 0 }, { -50, -40 }, { 0, 0 } },          // larger than the parent: stays at 0
        { 900, 700, { 0, 0 }, { 20, 30 }, { 0, 0 } },
    };
    for (const auto& c : cases)
    {
        juce::Component parent;
        parent.setSize (800, 600);
        auto content = std::make_unique<juce::Component>();
        content->setSize (c.contentW, c.contentH);
        FloatingPanel panel (panelIds::videoPlayer, std::move (content));
        // The parent does not own the panel. The panel is declared later, so it is destroyed first
        // and takes itself off the parent.
        parent.addAndMakeVisible (panel);
        panel.setTopLeftPosition (c.start);
        const juce::Point<float> down (10.0f, 10.0f);
        panel.mouseDown (makeDragEvent (panel, down, down));
        // The distance between the press and the current point is the case's offset, which the
        // panel adds to its starting position before limiting the result.
        panel.mouseDrag (makeDragEvent (panel, down, down + c.offset.toFloat()));
        EXPECT_EQ (panel.getPosition(), c.expected) << c.offset.toString();
    }
}

TEST_F (PanelsFramework, DraggingOnAControlLeavesThePanelWhereItIs)
{
    juce::Component parent;
    parent.setSize (800, 600);
    auto content = std::make_unique<juce::Component>();
    content->setSize (200, 100);
    auto* slider = new juce::Slider();
    content->addAndMakeVisible (slider);
    slider->setBounds (0, 0, 100, 20);
    FloatingPanel panel (panelIds::audioPlayer, std::move (content));
    parent.addAndMakeVisible (panel);
    panel.setTopLeftPosition (50, 50);
    // The event goes straight to the panel but names the slider as its component, which is how the
    // panel can tell that the press began on a control. Treated as an ordinary drag, the movement
    // of (100, 70) would have ended at (150, 120).
    panel.mouseDown (makeDragEvent (*slider, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    panel.mouseDrag (makeDragEvent (*slider, { 5.0f, 5.0f }, { 105.0f, 75.0f }));
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (50, 50));
    // The content does not own a child added this way, so the test deletes it. A component's
    // destructor removes it from its parent, so the panel is left without a dangling child.
    delete slider;
}

TEST_F (PanelsFramework, ControlAndDialogContentBounds)
{
    ControlPanel control ("TextControls", nullptr);
    control.setSize (256, 400);
    // Control panels leave a margin of 8 at each side, 256 - 16 = 240, and dialogs one of 16, 300
    // - 32 = 268. Neither has a margin above or below.
    EXPECT_EQ (control.getContentBounds(), juce::Rectangle<int> (8, 0, 240, 400));
    EXPECT_EQ (control.getPlacement(), panelPlacement::hosted);
    EXPECT_FALSE (control.getMouseClickGrabsKeyboardFocus());
    Dialog dialog ("SignInDialog", false);
    dialog.setSize (300, 100);
    EXPECT_EQ (dialog.getContentBounds(), juce::Rectangle<int> (16, 0, 268, 100));
    EXPECT_EQ (dialog.getPlacement(), panelPlacement::top);
    int called = 0;
    // Calling before any callback is set must do nothing, so only the second call is counted.
    dialog.invokeCallback();
    dialog.setCallback ([&called] { ++called; });
    dialog.invokeCallback();
    EXPECT_EQ (called, 1);
    // No host: closing changes nothing.
    dialog.close();
    ContextualPanel contextual (panelIds::tipPanel, nullptr);
    contextual.setSize (10, 33);
    // The preferred height is the panel's own height of 33, whatever number is passed in.
    EXPECT_EQ (contextual.getPreferredHeight (500), 33);
    TabbedControlPanel tabbed ("MusicControls", nullptr);
    tabbed.setSize (256, 300);
    // The tabs take a row of 32 across the full width, without the side margin of the content.
    EXPECT_EQ (tabbed.getTabs().getBounds(), juce::Rectangle<int> (0, 0, 256, 32));
}

TEST_F (PanelsFramework, BusyOverlayCoversItsParent)
{
    juce::Component parent;
    parent.setSize (320, 200);
    auto overlay = createBusyOverlay (parent);
    EXPECT_EQ (overlay->getParentComponent(), &parent);
    EXPECT_EQ (overlay->getBounds(), parent.getLocalBounds());
    EXPECT_FALSE (overlay->isEnabled());
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_TRUE (overlay->isAlwaysOnTop());
    // Destroying the overlay also takes it off the parent, so dropping the pointer is all that is
    // needed to end the busy state.
    overlay.reset();
    EXPECT_EQ (parent.getNumChildComponents(), 0);
    const auto cursor = getBusyCursorImage();
    EXPECT_EQ (cursor.getWidth(), 24);
    EXPECT_EQ (cursor.getHeight(), 24);
    EXPECT_EQ (cursor.getPixelAt (0, 0).getAlpha(), 0);  // transparent background
    EXPECT_EQ (getProductLogo().getBounds(), juce::Rectangle<int> (0, 0, 1616, 1000));
}

TEST_F (PanelsFramework, PanelFactoriesMakeOnlyWhatIsRegistered)
{
    // A registry of its own, separate from the global one, so nothing has to be cleared at the
    // end.
    PanelFactories factories;
    EditPanel owner (nullptr);
    EXPECT_EQ (factories.makeControlPanel (panelIds::textControls, owner), nullptr);
    factories.setControlPanel (panelIds::textControls, [] (EditPanel& o) { return std::make_unique<ControlPanel> (panelIds::textControls, &o); });
    auto made = factories.makeControlPanel (panelIds::textControls, owner);
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->getOwner(), &owner);
    EXPECT_EQ (factories.makeControlPanel (panelIds::imageControls, owner), nullptr);
    // Setting a null function withdraws the registration; a later request gives null and does not
    // call an empty function.
    factories.setControlPanel (panelIds::textControls, nullptr);
    EXPECT_EQ (factories.makeControlPanel (panelIds::textControls, owner), nullptr);
    EXPECT_EQ (factories.makePanel (panelIds::assignmentPanel), nullptr);
    juce::Component host;
    EXPECT_EQ (factories.makeContextualPanel (panelIds::tipPanel, host), nullptr);
}

TEST_F (PanelsFramework, EditPanelWithoutPanelsShowsNothingSelected)
{
    EditPanel panel (nullptr);
    EXPECT_EQ (panel.getWidth(), 256);
    EXPECT_EQ (panel.getPlacement(), panelPlacement::right);
    EXPECT_EQ (panel.getIdentifier(), panelIds::editPanel);
    EXPECT_EQ (panel.getNumHostedPanels(), 0);
    panel.setSize (256, 600);
    EXPECT_EQ (panel.getPictureArea(), juce::Rectangle<int> (96, 100, 56, 64));
    // The anchor sits at half the panel's width, 128, and 32 below the picture, whose bottom edge
    // is at 100 + 64 = 164.
    EXPECT_EQ (panel.getEmptyTextAnchor(), juce::Point<int> (128, 196));
    EXPECT_EQ (panel.showControlPanel (panelIds::textControls), nullptr);
    EXPECT_FALSE (panel.isShowingPanel());
}

TEST_F (PanelsFramework, EditPanelShowsOneHostedPanelAtATime)
{
    ScopedControlPanelFactories factories;
    EditPanel panel (nullptr);
    panel.setSize (256, 600);
    const auto& ids = EditPanel::getHostedPanelIds();
    ASSERT_EQ (ids.size(), 13u);
    ASSERT_EQ (panel.getNumHostedPanels(), 13);
    // Made in the table's order, hidden, each filling the area under the title row.
    for (size_t i = 0; i < ids.size(); ++i)
    {
        auto* hosted = panel.findControlPanel (ids[i]);
        ASSERT_NE (hosted, nullptr);
        // The index is one higher than the table's because another child of the EditPanel comes
        // first.
        EXPECT_EQ (panel.getIndexOfChildComponent (hosted), (int) i + 1);
        EXPECT_FALSE (hosted->isVisible());
        // The title row takes 32, which leaves 600 - 32 = 568 for the hosted panel.
        EXPECT_EQ (hosted->getBounds(), juce::Rectangle<int> (0, 32, 256, 568));
        EXPECT_EQ (hosted->getOwner(), &panel);
    }
    struct Case
    {
        juce::Identifier id;
        bool found;
    };
    // All cases run on the same panel, so each starts from what the previous one left. An
    // identifier that is not hosted, or a null one, hides the panel shown before and empties the
    // title; asking again for the panel already shown keeps it visible.
    const Case cases[] { { panelIds::musicControls, true }, { panelIds::applicationControls, false },
                         { panelIds::pageSetupControls, true }, { panelIds::pageSetupControls, true },
                         { {}, false }, { panelIds::textControls, true } };
    for (const auto& c : cases)
    {
        auto* shown = panel.showControlPanel (c.id);
        EXPECT_EQ (shown != nullptr, c.found);
        EXPECT_EQ (panel.isShowingPanel(), c.found);
        EXPECT_EQ (panel.getTitle(), c.found ? "Title of " + c.id.toString() : juce::String());
        // Counting over all hosted panels catches an earlier one that was left visible, which
        // looking at the returned panel alone would miss.
        int visible = 0;
        for (const auto& id : ids)
            visible += panel.findControlPanel (id)->isVisible() ? 1 : 0;
        EXPECT_EQ (visible, c.found ? 1 : 0);
        if (c.found)
        {
            EXPECT_TRUE (shown->isVisible());
        }
    }
}

namespace
{
// A row of columns: a top island and an analysis island below it, each analysis island
// with a token whose key is set when the column's flag is.
struct TheoryLineGraph
{
    explicit TheoryLineGraph (std::vector<bool> answered)
    {
        for (bool has : answered)
        {
            auto* top = new graph::Island();
            auto* below = new graph::Island();
            auto* token = new graph::AnalysisToken();
            top->addLink (below, graph::InstantWiseLink, graph::forward);
            below->addLink (token, graph::TokenLink, graph::forward);
            // Only the key differs between answered and unanswered tokens; both get the
            // independent analysis below, so the collected set depends on the key alone.
            if (has)
                token->studentAnalysis.setKeyParts (16, 1);
            token->setIndependentStudentAnalysis();
            // Columns are joined through their top islands only. An analysis island is reached
            // from its own top, so a walk along the row has to descend in each column.
            if (! tops.empty())
                tops.back()->addLink (top, graph::PartWiseLink, graph::forward);
            tops.push_back (top);
            belows.push_back (below);
            tokens.push_back (token);
        }
        // Needs at least one column, since front() of an empty vector is undefined.
        owner.setTop (tops.front());
    }

    graph::Graph owner;
    std::vector<graph::Island*> tops, belows;
    std::vector<graph::AnalysisToken*> tokens;
};
} // namespace

TEST (TheoryLineTokens, CollectsTheAnsweredTokensFromTheStartColumnOn)
{
    struct Case
    {
        std::vector<bool> answered;
        size_t startColumn;
        bool startBelow;
        std::vector<size_t> expected;
    };
    // Starting at the top or at the analysis island of a column gives the same tokens, so the walk
    // does not depend on which of the two it is given. Columns before the start are left out:
    // starting at column 1 of three answered ones gives tokens 1 and 2. Tokens without a key are
    // skipped.
    const Case cases[] {
        { { true, false, true }, 0, true, { 0, 2 } },
        { { true, false, true }, 0, false, { 0, 2 } },
        { { true, true, true }, 1, true, { 1, 2 } },
        { { false, false }, 0, false, {} },
    };
    for (const auto& c : cases)
    {
        TheoryLineGraph line (c.answered);
        std::vector<graph::AnalysisToken*> found;
        collectTheoryLineTokens (c.startBelow ? line.belows[c.startColumn] : line.tops[c.startColumn], found);
        std::vector<graph::AnalysisToken*> expected;
        for (auto index : c.expected)
            expected.push_back (line.tokens[index]);
        // Vectors compare element by element, so the tokens must also come in the order of the
        // columns.
        EXPECT_EQ (found, expected);
    }
    std::vector<graph::AnalysisToken*> none;
    // A null start is allowed and adds nothing.
    collectTheoryLineTokens (nullptr, none);
    EXPECT_TRUE (none.empty());
}

TEST (TheoryLineTokens, CyclicLinksEndTheWalk)
{
    TheoryLineGraph line ({ true, true, true });
    // The row runs back to its first column, and a column runs back to its top.
    line.tops[2]->addLink (line.tops[0], graph::PartWiseLink, graph::forward);
    // With this link and the one above, both the walk along the row and the walk within a column
    // can return to where they have been. A walk that did not notice this would never end, and the
    // test would hang.
    line.belows[1]->addLink (line.tops[1], graph::InstantWiseLink, graph::forward);
    std::vector<graph::AnalysisToken*> found;
    collectTheoryLineTokens (line.belows[0], found);
    // Exactly three: the way back to the first column must not collect its token a second time.
    EXPECT_EQ (found.size(), 3u);
    // Emptied so that the last check sees only what the second walk finds. That walk starts inside
    // the cyclic column, and it is only required to end and to find something.
    found.clear();
    collectTheoryLineTokens (line.belows[1], found);
    EXPECT_FALSE (found.empty());
}

TEST_F (PanelsFramework, ItalicStylesUseASlantedFace)
{
    for (float height : { 12.0f, 15.0f, 28.0f })
    {
        const auto font = slantedFont (height);
        // Prints the style on failure, since the face found depends on the fonts installed on the
        // machine.
        EXPECT_TRUE (font.isItalic()) << font.getTypefaceStyle();
        EXPECT_EQ (font.getHeight(), height);
    }
    juce::Label label;
    styleItalicLabel (label);
    EXPECT_TRUE (label.getFont().isItalic());
    EXPECT_EQ (label.findColour (juce::Label::outlineColourId), juce::Colour (137, 137, 137));
    juce::TextEditor editor;
    styleReadOnlyTextEditor (editor);
    EXPECT_TRUE (editor.getFont().isItalic());
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_TRUE (editor.isMultiLine());
    EXPECT_FALSE (editor.isCaretVisible());
    juce::Label small ({}, "Points");
    styleSmallLabel (small);
    EXPECT_EQ (small.getFont().getHeight(), 12.0f);
    EXPECT_EQ (small.getHeight(), 16);
    juce::Label title;
    title.setText ("kept", juce::dontSendNotification);
    // Without a text the style is applied and the label keeps its own; a given text replaces it,
    // as the second call shows.
    styleTitleLabel (title, {});
    EXPECT_EQ (title.getText(), "kept");
    EXPECT_EQ (title.getFont().getHeight(), 20.0f);
    styleTitleLabel (title, "Grading Scale");
    EXPECT_EQ (title.getText(), "Grading Scale");
}
