// The red banner that explains a marked error belongs to the view it was shown for: it goes
// when that view closes or another comes to the front, and when a user signs in or out.
// Through the wired application's real window, its document manager and its commands.

#include "WiredApplication.h"
#include "app/Commands.h"
#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/TopBar.h"
#include "document/DocumentManager.h"
#include "document/DocumentServices.h"

#include <gtest/gtest.h>

namespace errorbannertest
{
struct ErrorBanner : WiredApplication
{
    MainComponent& content() { return window->getMainComponent(); }
    bool bannerShown()
    {
        auto* tip = content().findContextualPanel (panelIds::tipPanel);
        return tip != nullptr && tip->isShowing();
    }
    // As a score does when its marked error is pressed.
    bool showBanner()
    {
        AnnotationTip tip;
        tip.severity = 4;
        tip.text = "Error: Parallel fifths";
        getDocumentManager().showAnnotationTip (tip);
        return pumpWindowEventsUntil ([this] { return bannerShown(); });
    }
    static bool invoke (Commands::Id id) { return getCommandManager().invokeDirectly (makeCommandId (id, 0), false); }
};

TEST_F (ErrorBanner, GoesWithItsView)
{
    app->getUserData().setProperty ("role", 4, nullptr);
    deliverPostedMessages();
    auto& documents = getDocumentManager();
    auto [first, firstView] = documents.newDocument (true);
    ASSERT_NE (firstView, nullptr);
    auto [second, secondView] = documents.newDocument (true);
    ASSERT_NE (secondView, nullptr);

    const struct
    {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        { "the other document brought to the front", [&] { documents.bringToFront (*firstView); } },
        { "a new document", [&] { documents.newDocument (true); } },
        { "Close Document", [&] { EXPECT_TRUE (invoke (Commands::closeDocumentOrView)); } },
        { "a sign-in (the permissions arrive)", [&] { app->getUserData().setProperty ("permissions", 4, nullptr); } },
        { "a sign-out (the permissions go)", [&] { app->getUserData().setProperty ("permissions", 0, nullptr); } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        ASSERT_TRUE (showBanner()) << "the banner does not show";
        step.act();
        deliverPostedMessages();
        EXPECT_FALSE (bannerShown());
    }
    // Shown again over a page, it stays while that page stays in front.
    ASSERT_TRUE (showBanner());
    EXPECT_TRUE (invoke (Commands::zoomIn));
    deliverPostedMessages();
    EXPECT_TRUE (bannerShown());
}

// The bar's Content and Controls buttons show a pressed picture of their own, light blue
// while their panel is shown.
TEST_F (ErrorBanner, TheBarsPanelButtonsShowWhenTheyArePressed)
{
    app->getUserData().setProperty ("role", 4, nullptr);
    deliverPostedMessages();
    auto& bar = content().getTopBar();
    auto& globals = *getGlobals();
    for (int style : { 1, 3, 1 })
    {
        SCOPED_TRACE (style);
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::iconButtonStyle, style), false));
        for (bool shown : { false, true })
        {
            globals.setEditPanelVisible (shown);
            globals.setAssignmentPanelVisible (shown);
            deliverPostedMessages();
            for (auto* button : { &bar.contentButton.getButton(), &bar.controlsButton.getButton() })
            {
                ASSERT_NE (button->getNormalImage(), nullptr);
                EXPECT_NE (button->getDownImage(), button->getNormalImage()) << button->getName();
                EXPECT_EQ (button->getNormalImage()->getDrawableBounds().isEmpty(), false);
            }
        }
    }
    globals.setAssignmentPanelVisible (false);
}
} // namespace errorbannertest
