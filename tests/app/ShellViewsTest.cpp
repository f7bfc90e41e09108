/*
 * Exercises the main component and the welcome, preferences and about pages, comparing their pixel
 * bounds, z-order and state with fixed numbers. The main component tests share a fixture whose
 * document manager feeds views to a 1000 by 700 component; tests that need extra panels destroy
 * that component, register panel factories and build it again. Slides and triggered clicks finish
 * on the JUCE message loop, so a test pumps events before it checks their result. The page tests
 * need only JUCE itself, and the preferences ones add a settings object over a temporary
 * configuration. Small fake views and panels record what they are given.
 */
#include "app/AccountCommands.h"
#include "AppTestSupport.h"
#include "app/MainComponent.h"
#include "app/Pages.h"
#include "app/ui/ShellColours.h"
#include "document/NullDocumentShell.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A view that counts the sizes it is given.
struct SizedView : ViewBase
{
    juce::Component* getComponent() override { return &component; }
    juce::String getViewName() override { return "sized"; }
    // Records the size before resizing the component, so `sizes` holds one entry for each call,
    // even if the size is unchanged.
    void setViewBounds (int w, int h) override { sizes.push_back ({ w, h }); component.setSize (w, h); }
    juce::Component component;
    std::vector<std::pair<int, int>> sizes;
};

// A document view that owns a cover sheet.
struct CoveredView : ViewBase, DocumentViewBase
{
    // The sheet exists from construction on, so the main component can find it as soon as the view
    // becomes active.
    CoveredView() { sheet = std::make_unique<juce::Component>(); }
    juce::Component* getComponent() override { return &component; }
    juce::String getViewName() override { return "covered"; }
    void setDocument (Document*) override {}
    void insertCoverSheet (const juce::String&, const juce::String&, const juce::String&) override {}
    // Destroys the sheet, after which getCoverSheetComponent() returns null. A JUCE component
    // takes itself out of its parent when it is destroyed, so the parent needs no separate call.
    void removeCoverSheet() override { sheet.reset(); }
    juce::Component* getCoverSheetComponent() override { return sheet.get(); }
    juce::Component component;
    std::unique_ptr<juce::Component> sheet;
};

// Waits for the slides of the main component to end.
void waitForSlides() { EXPECT_TRUE (pumpWindowEventsUntilSlidesEnd()) << "a slide still runs after 10 s"; }

struct MainComponentFixture : ::testing::Test
{
    void SetUp() override
    {
        // A skip returns from SetUp() with `main` still null. GoogleTest then leaves out the test
        // body but still runs TearDown(), where resetting a null pointer does nothing.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        main = std::make_unique<MainComponent> (manager, nullptr);
        main->setSize (1000, 700);
    }
    void TearDown() override
    {
        // The component goes first, while the manager it was built on is still alive.
        main.reset();
        // The animator belongs to the desktop, not to the fixture, so a slide left running has to
        // be stopped here. Passing false stops components where they are instead of moving them to
        // their final places.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
    }

    // Declaration order matters: JUCE starts before the other members are built and shuts down
    // after they are gone. The shell likewise precedes the manager that is constructed from it,
    // and `main` comes last because it uses the manager.
    juce::ScopedJuceInitialiser_GUI gui;
    NullDocumentShell shell;
    DocumentManager manager { shell, DocumentServices {} };
    std::unique_ptr<MainComponent> main;
};

// Builds an alert with a single button label. Only the width can be varied; the stacking test
// expects a height of 200 at both widths it uses.
std::unique_ptr<AlertDialog> makeAlert (const juce::String& title, int width = 400)
{
    AlertDialogRecord record (title, "m", "Ok");
    record.width = width;
    return std::make_unique<AlertDialog> (std::move (record));
}
} // namespace

TEST_F (MainComponentFixture, LaysOutTheTopStripViewportAndParkedEditPanel)
{
    // The strip takes the top 96 pixels, so the viewport gets 700 - 96 = 604. The hidden edit
    // panel already has its full 256 by 604 size but starts at x = 1000, just past the right edge.
    EXPECT_EQ (main->getTopBarArea().getBounds(), juce::Rectangle<int> (0, 0, 1000, 96));
    EXPECT_EQ (main->getViewport().getBounds(), juce::Rectangle<int> (0, 96, 1000, 604));
    EXPECT_EQ (main->getEditPanel().getBounds(), juce::Rectangle<int> (1000, 96, 256, 604));
    EXPECT_EQ (main->getAssignmentPanel(), nullptr);
    EXPECT_EQ (main->findContextualPanel (panelIds::tipPanel), nullptr);
    // z-order: the edit panel lies above the viewport.
    EXPECT_GT (main->getIndexOfChildComponent (&main->getEditPanel()), main->getIndexOfChildComponent (&main->getViewport()));
}

TEST_F (MainComponentFixture, SlidesTheEditPanelInAndOut)
{
    // One request to show or hide the panel, the window width to set beforehand, and the bounds
    // expected once the slide has ended.
    struct Step
    {
        bool shown;
        int width;
        juce::Rectangle<int> panel, viewport;
    };
    // A shown panel narrows the viewport instead of covering it: 1000 - 256 = 744 is both the
    // panel's x and the viewport's width, and at 1200 it is 944. The steps build on each other, as
    // each starts from the state the one before left.
    const Step steps[] {
        { true, 1000, { 744, 96, 256, 604 }, { 0, 96, 744, 604 } },
        { true, 1000, { 744, 96, 256, 604 }, { 0, 96, 744, 604 } },  // already shown: nothing moves
        { false, 1000, { 1000, 96, 256, 604 }, { 0, 96, 1000, 604 } },
        { true, 1200, { 944, 96, 256, 604 }, { 0, 96, 944, 604 } },
    };
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (const auto& step : steps)
    {
        main->setSize (step.width, 700);
        // Read before the request, because isShown() gives the new state at once, while the slide
        // is still under way.
        const bool changes = main->getEditPanel().isShown() != step.shown;
        // Taken before the slide starts, so the time measured below is never shorter than the
        // slide's own running time. The unsigned subtraction also stays right if the millisecond
        // counter wraps round.
        const auto started = juce::Time::getMillisecondCounter();
        main->setPanelShown (main->getEditPanel(), step.shown);
        EXPECT_EQ (main->getEditPanel().isShown(), step.shown);
        EXPECT_EQ (animator.isAnimating (&main->getEditPanel()), changes);
        if (changes)
        {
            pumpWindowEventsFor (150);
            // A loaded machine may have spent the whole slide in that pump: only a slide
            // seen ending early is a fault.
            if (juce::Time::getMillisecondCounter() - started < (juce::uint32) MainComponent::slideMilliseconds)
            {
                EXPECT_TRUE (animator.isAnimating (&main->getEditPanel())) << "a slide lasts 400 ms";
            }
        }
        waitForSlides();
        EXPECT_FALSE (animator.isAnimating (&main->getEditPanel()));
        EXPECT_EQ (main->getEditPanel().getBounds(), step.panel);
        EXPECT_EQ (main->getViewport().getBounds(), step.viewport);
        // Hiding only parks the panel outside the window; it stays a visible component, also after
        // the step that hides it.
        EXPECT_TRUE (main->getEditPanel().isVisible());
    }
    // A resize keeps the panel flush with the right edge.
    main->setSize (900, 650);
    // 900 - 256 = 644 for x, and 650 - 96 = 554 for the height.
    EXPECT_EQ (main->getEditPanel().getBounds(), juce::Rectangle<int> (644, 96, 256, 554));
}

TEST_F (MainComponentFixture, StacksAlertsAtTheTopCentre)
{
    main->showDialog (makeAlert ("first"));
    main->showDialog (makeAlert ("second", 500));
    ASSERT_EQ (main->getNumDialogs(), 2);
    auto* first = main->getDialog (0);
    auto* second = main->getDialog (1);
    // Must be read before events are pumped: the dialog starts its own height, 200, above the
    // window.
    EXPECT_EQ (first->getY(), -200);  // sliding down from above the top edge
    waitForSlides();
    // Each alert is centred by its own width: (1000 - 400) / 2 = 300 and (1000 - 500) / 2 = 250.
    // They share y = 0, so the later one lies over the earlier one instead of below it.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (300, 0, 400, 200));
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (250, 0, 500, 200));
    EXPECT_TRUE (first->isVisible());
    EXPECT_TRUE (second->isVisible());
    EXPECT_GT (main->getIndexOfChildComponent (second), main->getIndexOfChildComponent (first));
    // The newest alert holds the modal state while the older one stays visible beneath it.
    EXPECT_TRUE (second->isCurrentlyModal());
    EXPECT_TRUE (main->hasOpenDialog());
    // With two alerts open, the search by id gives the lower one, at index 0.
    EXPECT_EQ (main->findDialog (panelIds::alertDialog), first);
    EXPECT_EQ (main->findDialog (panelIds::signInDialog), nullptr);

    // A resize re-centres them, keeping their y.
    main->setSize (800, 700);
    // The same centring at the new width: (800 - 400) / 2 = 200 and (800 - 500) / 2 = 150.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (200, 0, 400, 200));
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (150, 0, 500, 200));

    // Closing the top one leaves the first.
    main->closeDialog (nullptr);
    ASSERT_EQ (main->getNumDialogs(), 1);
    EXPECT_EQ (main->getDialog (0), first);
    EXPECT_EQ (main->getIndexOfChildComponent (first) >= 0, true);
    // Null stands for the topmost dialog. The stack counts as empty straight after the call,
    // before any slide has been waited for.
    main->closeDialog (nullptr);
    EXPECT_FALSE (main->hasOpenDialog());
    waitForSlides();
}

TEST_F (MainComponentFixture, ClosingALowerDialogRemovesExactlyIt)
{
    for (auto title : { "a", "b", "c" })
        main->showDialog (makeAlert (title));
    // The pointers are fetched now because indexes shift when a dialog closes: `c` moves from
    // index 2 to index 1 once `b` is gone. After its close, `b` is not used again.
    auto* a = main->getDialog (0);
    auto* b = main->getDialog (1);
    auto* c = main->getDialog (2);
    waitForSlides();
    main->closeDialog (b);
    ASSERT_EQ (main->getNumDialogs(), 2);
    EXPECT_EQ (main->getDialog (0), a);
    EXPECT_EQ (main->getDialog (1), c);
    EXPECT_EQ (c->getY(), 0);
    // A dialog that is not on the stack, and an empty stack, change nothing.
    AlertDialog foreign (AlertDialogRecord ("x", "y", "Ok"));
    // This dialog was never handed to the main component, so the request must neither remove it
    // nor fall back to closing the top one, as null would.
    main->closeDialog (&foreign);
    EXPECT_EQ (main->getNumDialogs(), 2);
    main->closeDialog (a);
    main->closeDialog (c);
    EXPECT_EQ (main->getNumDialogs(), 0);
    main->closeDialog (nullptr);
    main->closeDialog (&foreign);
    EXPECT_EQ (main->getNumDialogs(), 0);
    waitForSlides();
}

TEST_F (MainComponentFixture, AnAlertButtonAnswersAndClosesTheAlert)
{
    // The index of the button to press and the value the callback should receive. With the middle
    // label left empty, button 0 answers 1 and button 1 answers 0.
    struct Case
    {
        int pressed;
        int answer;
    };
    for (const auto& c : { Case { 0, 1 }, Case { 1, 0 } })
    {
        // -1 is neither of the expected answers, so the wait below can tell that the callback has
        // not run yet.
        int answer = -1;
        AlertDialogRecord record ("t", "m", "A", "", "C");
        // The callback holds a reference to this iteration's `answer`, so it has to run before the
        // iteration ends; the wait below sees to that.
        record.modalCallback.reset (juce::ModalCallbackFunction::create ([&answer] (int value) { answer = value; }));
        main->showDialog (std::make_unique<AlertDialog> (std::move (record)));
        auto* alert = dynamic_cast<AlertDialog*> (main->getDialog (0));
        ASSERT_NE (alert, nullptr);
        EXPECT_TRUE (alert->isCurrentlyModal());
        waitForSlides();
        alert->getButton (c.pressed).triggerClick();
        // triggerClick() only posts a message, so the answer and the removal arrive while events
        // are pumped. Both are awaited because they need not happen in the same step.
        pumpWindowEventsUntil ([&] { return answer != -1 && main->getNumDialogs() == 0; });
        EXPECT_EQ (answer, c.answer);
        EXPECT_EQ (main->getNumDialogs(), 0);
        // No modal state may be left over, or it would still be there when the next case opens its
        // alert.
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}

TEST_F (MainComponentFixture, FloatingPanelsOpenCentredAndCloseThemselves)
{
    auto video = std::make_unique<juce::Component>();
    video->setSize (400, 300);
    auto audio = std::make_unique<juce::Component>();
    audio->setSize (200, 100);
    auto* first = main->addFloatingPanel (panelIds::videoPlayer, std::move (video));
    auto* second = main->addFloatingPanel (panelIds::audioPlayer, std::move (audio));
    // The panel's frame adds 48 to the content's width and 40 to its height: 400 by 300 becomes
    // 448 by 340. It is centred in the whole window, not in the viewport: (1000 - 448) / 2 = 276
    // and (700 - 340) / 2 = 180.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (276, 180, 448, 340));
    // 200 by 100 becomes 248 by 140, placed at (1000 - 248) / 2 = 376 and (700 - 140) / 2 = 280.
    // The first panel does not shift it.
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (376, 280, 248, 140));
    EXPECT_EQ (main->findFloatingPanel (panelIds::audioPlayer), second);
    second->getCloseButton().triggerClick();
    // The click is handled later on the message loop. Once the panel is gone `second` must not be
    // dereferenced, so the checks below search by id.
    pumpWindowEventsUntil ([&] { return main->getNumFloatingPanels() < 2; });
    EXPECT_EQ (main->getNumFloatingPanels(), 1);
    EXPECT_EQ (main->findFloatingPanel (panelIds::audioPlayer), nullptr);
    EXPECT_EQ (main->findFloatingPanel (panelIds::videoPlayer), first);
}

namespace
{
struct RecordingTipPanel : TipPanelBase
{
    explicit RecordingTipPanel (juce::Component& owner) : TipPanelBase (&owner) {}
    void setTip (const AnnotationTip& tip) override { texts.add (tip.text); }
    // A height that depends on the width lets the bounds checks show which width the panel was
    // asked about.
    int getPreferredHeight (int width) override { return width / 10; }
    juce::StringArray texts;
};
} // namespace

TEST_F (MainComponentFixture, TipsShowInTheContextualPanelAcrossTheViewport)
{
    // Without a tip panel a tip changes nothing.
    main->showTip ({ 1, "lost", {} });
    EXPECT_EQ (main->getShownContextualPanel(), nullptr);

    // The factories are consulted while a main component is being constructed, so the old one goes
    // and the factory is registered before a new one is built.
    main.reset();
    getPanelFactories().setContextualPanel (panelIds::tipPanel, [] (juce::Component& owner)
    {
        return std::make_unique<RecordingTipPanel> (owner);
    });
    main = std::make_unique<MainComponent> (manager, nullptr);
    // The factories are global, so they are emptied once the panel exists, to keep this one out of
    // later tests. The component keeps the panel it has already made.
    getPanelFactories().clear();
    main->setSize (1000, 700);
    auto* tips = dynamic_cast<RecordingTipPanel*> (main->findContextualPanel (panelIds::tipPanel));
    ASSERT_NE (tips, nullptr);
    EXPECT_EQ (main->findContextualPanel (panelIds::notationPanel), nullptr);
    main->showTip ({ 1, "Parallel fifths", {} });
    EXPECT_EQ (tips->texts, juce::StringArray ("Parallel fifths"));
    EXPECT_EQ (main->getShownContextualPanel(), tips);
    // The viewport's vertical scroll bar is switched on: its thickness is left free.
    ASSERT_TRUE (main->getViewport().isVerticalScrollBarShown());
    const int bar = main->getViewport().getScrollBarThickness();
    // The tip panel starts below the 96 pixel strip and spans the viewport less the scroll bar;
    // its height is the fake's tenth of that width.
    EXPECT_EQ (tips->getBounds(), juce::Rectangle<int> (0, 96, 1000 - bar, (1000 - bar) / 10));
    main->setPanelShown (main->getEditPanel(), true);
    waitForSlides();
    // Runs the layout again now that the viewport has settled at 1000 - 256 = 744, so that the tip
    // panel is fitted to the narrower width.
    main->resized();
    EXPECT_EQ (tips->getBounds(), juce::Rectangle<int> (0, 96, 744 - bar, (744 - bar) / 10));
    main->getViewport().setScrollBarsShown (false, false);
    // With the scroll bars off nothing is subtracted: the width is the full 744 and the height 744
    // / 10 = 74 in whole numbers.
    main->positionContextualPanel();
    EXPECT_EQ (tips->getBounds(), juce::Rectangle<int> (0, 96, 744, 74));
    main->hideTip();
    EXPECT_EQ (main->getShownContextualPanel(), nullptr);
    // Hiding detaches the panel but does not destroy it, so `tips` can still be used here.
    EXPECT_EQ (tips->getParentComponent(), nullptr);
}

namespace
{
// Remembers the last request about the close button, which the placement test reads back.
struct FakeAssignmentBrowser : AssignmentBrowserPanel
{
    void setCloseButtonVisible (bool visible) override { closeVisible = visible; }
    bool closeVisible = false;
};
} // namespace

TEST_F (MainComponentFixture, PlacesTheAssignmentBrowserLeftOrDropDown)
{
    main.reset();
    // As with the tip panel, the factory has to be in place before the main component is
    // constructed, and it is cleared right after.
    getPanelFactories().setPanel (panelIds::assignmentPanel, [] { return std::make_unique<FakeAssignmentBrowser>(); });
    main = std::make_unique<MainComponent> (manager, nullptr);
    getPanelFactories().clear();
    main->setSize (1000, 700);
    auto* browser = dynamic_cast<FakeAssignmentBrowser*> (main->getAssignmentPanel());
    ASSERT_NE (browser, nullptr);
    // Between the viewport and the edit panel in z-order.
    EXPECT_GT (main->getIndexOfChildComponent (browser), main->getIndexOfChildComponent (&main->getViewport()));
    EXPECT_LT (main->getIndexOfChildComponent (browser), main->getIndexOfChildComponent (&main->getEditPanel()));

    main->setAssignmentPanelLocation (1);
    EXPECT_EQ (browser->getPlacement(), panelPlacement::left);
    EXPECT_FALSE (browser->closeVisible);
    // At the left the panel is 300 wide and is parked wholly outside the window at x = -300.
    EXPECT_EQ (browser->getBounds(), juce::Rectangle<int> (-300, 96, 300, 604));
    main->setPanelShown (*browser, true);
    waitForSlides();
    EXPECT_EQ (browser->getBounds(), juce::Rectangle<int> (0, 96, 300, 604));
    // The shown panel pushes the viewport: it starts at 300 and keeps 1000 - 300 = 700. The second
    // check, after resized(), makes sure a repeated layout does not take off the 300 twice.
    EXPECT_EQ (main->getViewport().getBounds(), juce::Rectangle<int> (300, 96, 700, 604));
    main->resized();
    EXPECT_EQ (main->getViewport().getBounds(), juce::Rectangle<int> (300, 96, 700, 604));

    main->setAssignmentPanelLocation (4);
    EXPECT_EQ (browser->getPlacement(), panelPlacement::top);
    EXPECT_TRUE (browser->closeVisible);
    EXPECT_TRUE (browser->isAlwaysOnTop());
    // The new placement applies without a slide, so nothing is awaited. The panel is 600 by 400
    // and centred at (1000 - 600) / 2 = 200.
    EXPECT_EQ (browser->getBounds(), juce::Rectangle<int> (200, 0, 600, 400));  // still shown
    // As a drop-down the panel lies over the window instead of pushing, so the viewport gets its
    // full width back.
    EXPECT_EQ (main->getViewport().getBounds(), juce::Rectangle<int> (0, 96, 1000, 604));
    main->setPanelShown (*browser, false);
    waitForSlides();
    // Hidden, it parks its own height of 400 above the window and keeps its x.
    EXPECT_EQ (browser->getBounds(), juce::Rectangle<int> (200, -400, 600, 400));
    // Another location changes nothing but the layout.
    main->setAssignmentPanelLocation (3);
    EXPECT_EQ (browser->getPlacement(), panelPlacement::top);
}

TEST_F (MainComponentFixture, ShowsTheActiveViewAndItsCoverSheet)
{
    auto sized = std::make_unique<SizedView>();
    // The manager takes over the view, so a plain pointer is kept for the checks. It stays usable
    // until closeAll() at the end of the test.
    auto* sizedView = sized.get();
    manager.addView (std::move (sized), true);
    EXPECT_EQ (main->getViewport().getViewedComponent(), &sizedView->component);
    ASSERT_FALSE (sizedView->sizes.empty());
    EXPECT_EQ (sizedView->sizes.back(), std::make_pair (1000, 604));
    // The count is compared, not the last size, because a repeated call with equal numbers would
    // leave the last entry looking the same.
    const auto calls = sizedView->sizes.size();
    main->getViewport().setSize (1000, 604);  // the same size: no new call
    EXPECT_EQ (sizedView->sizes.size(), calls);

    auto covered = std::make_unique<CoveredView>();
    auto* coveredView = covered.get();
    manager.addView (std::move (covered), true);
    EXPECT_EQ (main->getViewport().getViewedComponent(), &coveredView->component);
    // The view goes on owning the sheet; the main component takes it only as a child and lays it
    // exactly over the viewport.
    EXPECT_EQ (main->getCoverSheet(), coveredView->sheet.get());
    EXPECT_EQ (coveredView->sheet->getParentComponent(), main.get());
    EXPECT_EQ (coveredView->sheet->getBounds(), main->getViewport().getBounds());
    EXPECT_TRUE (coveredView->sheet->isVisible());

    // The sheet goes with its view before the next view arrives: nothing is touched.
    coveredView->removeCoverSheet();
    // Called directly, without the manager, so both views still exist. Replacing a view must not
    // delete its component either, since that is a member of the view: this one is shown for the
    // second time.
    main->activeViewChanged (sizedView);
    EXPECT_EQ (main->getViewport().getViewedComponent(), &sizedView->component);
    main->activeViewChanged (nullptr);
    EXPECT_EQ (main->getViewport().getViewedComponent(), nullptr);
    // Runs after the viewport has been emptied, so no component is on display when its view is
    // closed.
    manager.closeAll();
}

//==============================================================================
namespace
{
struct PagesFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (PagesFixture, WelcomePageRows)
{
    WelcomeComponent page;
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 700, 700));
    EXPECT_EQ (page.getViewName(), "Welcome To Veltrana!");
    EXPECT_EQ (page.getHeading().getText(), "Welcome to Veltrana, let's get started!");
    EXPECT_EQ (page.getHeading().getFont().getHeight(), 28.0f);
    EXPECT_TRUE (page.getHeading().getFont().isItalic());
    // Margins of 64 at both sides leave 700 - 128 = 572.
    EXPECT_EQ (page.getHeading().getBounds(), juce::Rectangle<int> (64, 32, 572, 28));
    struct Row
    {
        int y, height, x;
    };
    // The paragraphs end at x = 636, the right margin, so only y, height and x are listed. The
    // first row, for example, is 636 - 128 = 508 wide. The table is read by paragraph index and so
    // needs an entry for each paragraph, in order.
    const Row rows[] { { 84, 72, 128 }, { 172, 56, 128 }, { 244, 40, 191 }, { 292, 56, 191 }, { 356, 72, 191 }, { 436, 56, 64 } };
    for (int i = 0; i < WelcomeComponent::numParagraphs; ++i)
    {
        const auto& row = rows[i];
        auto& paragraph = page.getParagraph (i);
        EXPECT_EQ (paragraph.getBounds(), juce::Rectangle<int> (row.x, row.y, 636 - row.x, row.height)) << i;
        EXPECT_EQ (paragraph.getText(), WelcomeComponent::getParagraphTexts()[(size_t) i]);
        EXPECT_TRUE (paragraph.isReadOnly());
        EXPECT_TRUE (paragraph.isMultiLine());
    }
    const std::pair<const char*, juce::Point<int>> buttons[] { { "Sign In", { 64, 84 } }, { "Read", { 140, 244 } },
                                                               { "Try", { 140, 292 } }, { "Do", { 140, 356 } } };
    for (int i = 0; i < 4; ++i)
    {
        auto& button = page.getFakeButton (i);
        EXPECT_EQ (button.getText(), buttons[i].first);
        // The labels beside the indented paragraphs start at 140 and are 51 wide, so they end at
        // 191, where those paragraphs begin.
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (buttons[i].second.x, buttons[i].second.y, 51, 19));
        // Fake: no button, and clicks pass through.
        EXPECT_EQ (dynamic_cast<juce::Button*> (&button), nullptr);
        // Both start as true, so a false afterwards can only have been written by the call.
        bool self = true, children = true;
        button.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
    }
    EXPECT_EQ (page.getPicture().getBounds(), juce::Rectangle<int> (62, 176, 56, 48));
    page.setViewSize (900, 800);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 900, 800));
}

namespace
{
struct PreferencesCase
{
    bool lab;
    int startupPage, video, audio;
};

// Globals over the shipped resources (with the lab-build marker when asked) and a fresh
// settings file.
struct PreferencesGlobals
{
    // Members are built in the order they are declared, not in the order written here: `config`
    // and `resources` come before `globals`, which is constructed from both.
    explicit PreferencesGlobals (const PreferencesCase& c)
        : resources (c.lab ? std::map<juce::String, juce::String> { { "labbuild", "lab" } } : std::map<juce::String, juce::String> {}),
          globals (resources.folder, nullptr, config.settingsFile())
    {
        // The values are stored before a page is built on these globals, so the page finds them
        // when it sets its toggles.
        globals.setStartupPage (c.startupPage);
        globals.setVideoPlayerPref (c.video);
        globals.setAudioPlayerPref (c.audio);
    }
    ScopedConfigHome config;
    ResourceFolder resources;
    Globals globals;
};
} // namespace

TEST_F (PagesFixture, PreferencesShowTheSettingsAndCloseTheLabGap)
{
    struct Expect
    {
        PreferencesCase c;
        int multimediaY;
        const char* startUp;
        const char* video;
        const char* audio;  // empty: both off
    };
    // The cases also cover values without a choice of their own: start page 7 shows the same
    // toggle as 0, and video 0 the same as 3. In a lab build the multimedia header moves up by 252
    // - 228 = 24, the gap left by the absent sign-in toggle.
    const Expect cases[] {
        { { false, 2, 2, 2 }, 252, "Show welcome page", "In own window", "In own window" },
        { { true, 1, 1, 1 }, 228, "Show new document", "In main window", "In main window" },
        { { false, 0, 3, 3 }, 252, "Show empty window", "In external browser", "" },
        { { true, 7, 0, 0 }, 228, "Show empty window", "In external browser", "" },
    };
    for (const auto& e : cases)
    {
        PreferencesGlobals setup (e.c);
        ASSERT_TRUE (setup.globals.isUsable());
        ASSERT_EQ (setup.globals.isLabBuild(), e.c.lab);
        Preferences page (setup.globals);
        page.setSize (800, 600);
        EXPECT_EQ (page.multimediaHeader.getY(), e.multimediaY);
        EXPECT_EQ (page.startUpHeader.getBounds(), juce::Rectangle<int> (100, 100, 600, 32));
        EXPECT_EQ (page.signInAutomatically == nullptr, e.c.lab);
        // Comparing each toggle with the expected text checks the one that is on and those that
        // are off in a single pass.
        for (auto* toggle : { &page.showWelcome, &page.showNewDocument, &page.showEmptyWindow })
            EXPECT_EQ (toggle->getToggleState(), toggle->getButtonText() == e.startUp) << toggle->getButtonText();
        for (auto* toggle : { &page.videoOwnWindow, &page.videoMainWindow, &page.videoExternal })
            EXPECT_EQ (toggle->getToggleState(), toggle->getButtonText() == e.video);
        for (auto* toggle : { &page.audioOwnWindow, &page.audioMainWindow })
            EXPECT_EQ (toggle->getToggleState(), toggle->getButtonText() == e.audio);
        // The header takes 32 pixels and each row 24. With the header at 252 the video row is at
        // 284 and the audio row at 308.
        EXPECT_EQ (page.videoLabel.getBounds(), juce::Rectangle<int> (100, e.multimediaY + 32, page.videoLabel.getWidth(), 24));
        EXPECT_EQ (page.videoOwnWindow.getX(), page.videoLabel.getRight());
        EXPECT_EQ (page.audioLabel.getY(), e.multimediaY + 56);
        EXPECT_EQ (page.showWelcome.getTooltip(), "If set Veltrana will show a welcome page at startup.");
    }
}

TEST_F (PagesFixture, PreferenceClicksWriteTheSettings)
{
    PreferencesGlobals setup ({ false, 2, 2, 2 });
    Preferences page (setup.globals);
    struct Click
    {
        juce::ToggleButton* button;
        int startup, video, audio;
    };
    // Each row lists all three settings after the click, so a click that also changed a
    // neighbouring setting would show. The order matters: JUCE notifies only when a toggle
    // changes, so each row must use a button that is off at that moment.
    const Click clicks[] {
        { &page.showEmptyWindow, 0, 2, 2 },     { &page.showNewDocument, 1, 2, 2 }, { &page.showWelcome, 2, 2, 2 },
        { &page.videoMainWindow, 2, 1, 2 },     { &page.videoExternal, 2, 3, 2 },   { &page.videoOwnWindow, 2, 2, 2 },
        { &page.audioMainWindow, 2, 2, 1 },     { &page.audioOwnWindow, 2, 2, 2 },  { &page.showEmptyWindow, 0, 2, 2 },
    };
    for (const auto& click : clicks)
    {
        // The synchronous notification runs the page's handler inside this call, so the settings
        // can be read at once without pumping events.
        click.button->setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (setup.globals.getStartupPage(), click.startup) << click.button->getButtonText();
        EXPECT_EQ (setup.globals.getVideoPlayerPref(), click.video);
        EXPECT_EQ (setup.globals.getAudioPlayerPref(), click.audio);
    }
    ASSERT_NE (page.signInAutomatically, nullptr);
    page.signInAutomatically->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (setup.globals.getAutomaticSignIn());
    page.signInAutomatically->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (setup.globals.getAutomaticSignIn());
}

TEST_F (PagesFixture, AboutPageNamesTheBuild)
{
    for (bool lab : { false, true })
    {
        AboutComponent page (lab);
        EXPECT_EQ (page.getViewName(), "About Veltrana");
        EXPECT_EQ (page.version.getText(), "Version 3.0.30 (beta)");
        EXPECT_EQ (page.build.getText(), juce::String (lab ? "Lab release" : "Release") + " build of " + getBuildDateText());
        EXPECT_EQ (page.framework.getText(), "JUCE v" + juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION)
                                                 + "." + juce::String (JUCE_BUILDNUMBER));
        EXPECT_EQ (page.commit.getText(), "Git commit: " + getBuildCommit());
        EXPECT_TRUE (page.version.isReadOnly());
        // The logo is centred: (700 - 323.2) / 2 = 188.4.
        EXPECT_EQ (page.getLogoArea(), juce::Rectangle<float> (188.4f, 64.0f, 323.2f, 200.0f));
        EXPECT_EQ (page.version.getY(), 276);
        EXPECT_EQ (page.build.getBounds(), juce::Rectangle<int> (0, 302, 700, 24));
        EXPECT_EQ (page.commit.getY(), 358);
        EXPECT_EQ (page.getAcknowledgementPictureArea().getY(), 388.0f);
        EXPECT_EQ (page.acknowledgement.getBounds(), juce::Rectangle<int> (50, 426, 600, 32));
        // Each link takes a third of the width, 700 / 3 = 233 in whole numbers; the right one
        // starts at 700 - 233 = 467.
        EXPECT_EQ (page.visitUs.getBounds(), juce::Rectangle<int> (0, 482, 233, 24));
        EXPECT_EQ (page.likeUs.getBounds(), juce::Rectangle<int> (467, 482, 233, 24));
        // The links open the product's site and its page on the social network, through the
        // program's one way of opening addresses.
        EXPECT_TRUE (page.visitUs.isEnabled());
        EXPECT_TRUE (page.likeUs.isEnabled());
        juce::StringArray opened;
        // Replaces the real opener, so no browser starts. The lambda refers to the local `opened`,
        // so it has to be removed again before this iteration ends.
        DesktopServices::setUrlOpener ([&opened] (const juce::URL& url) { opened.add (url.toString (true)); });
        page.visitUs.triggerClick();
        page.likeUs.triggerClick();
        pumpWindowEventsUntil ([&] { return opened.size() == 2; });
        DesktopServices::setUrlOpener (nullptr);
        // The list is compared in order, so the site link must have been handled before the social
        // one.
        EXPECT_EQ (opened, juce::StringArray (WebPages::siteRoot, WebPages::socialPage));
    }
    // The build date reads as day, short month and year.
    const auto parts = juce::StringArray::fromTokens (getBuildDateText(), " ", "");
    // Splitting keeps empty tokens, so a day padded with a second space would give four parts and
    // stop the test here, before the parts are indexed.
    ASSERT_EQ (parts.size(), 3);
    EXPECT_GE (parts[0].getIntValue(), 1);
    EXPECT_LE (parts[0].getIntValue(), 31);
    EXPECT_EQ (parts[1].length(), 3);
    EXPECT_EQ (parts[2].length(), 4);
    EXPECT_TRUE (getBuildCommit().containsOnly ("0123456789abcdef") || getBuildCommit() == "unknown");
}
