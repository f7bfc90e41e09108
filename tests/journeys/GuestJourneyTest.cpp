// A person without an account at a shared computer, through the application as its entry
// point starts it and only through what a person uses: the sign-in dialog's "Sign In As
// Guest", the top bar's buttons and account menu, the assignment browser's rows.

#include "JourneyHarness.h"

#include "app/AccountCommands.h"
#include "cloud/AssignmentPanel.h"
#include "cloud/SignInDialog.h"
#include "document/Document.h"
#include "document/DocumentManager.h"

#include <gtest/gtest.h>

namespace
{
bool animationsDone() { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }
} // namespace

// The guest is signed in although the service gives the guest no role: the top bar shows
// the guest's name and account menu, "Content" shows and hides the browser, the browser
// shows the demonstration course, whose assignment opens; the account menu's "Sign Out" signs
// the guest out, and the next Sign In dialog shows no password.
TEST (GuestJourney, SignsInAsGuestOpensADemonstrationAssignmentAndSignsOutByTheTopBar)
{
    journey::Harness h ({ "--course", VELTRANA_SAMPLE_COURSE });
    if (const auto why = h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (h.start()) << h.failure;
    auto& bar = h.getTopBar();

    ASSERT_TRUE (h.signInAsGuest()) << h.failure;
    EXPECT_EQ (bar.signInButton.getButtonText().trim(), "Guest");
    EXPECT_EQ (h.getApplication().getUserRole(), 0) << "the guest has no role of the service's";
    EXPECT_TRUE (Commands::isSignedIn());

    // The browser opens with the demonstration course; "Content" hides it and shows it again.
    ASSERT_TRUE (h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); })) << "no browser after the guest's sign-in";
    ASSERT_TRUE (h.waitFor (animationsDone));
    auto* browser = h.getBrowser();
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getTitleLabel().getText(), "Sample course");
    ASSERT_TRUE (h.click (bar.contentButton.getButton()));
    ASSERT_TRUE (h.waitFor ([] { return ! getGlobals()->isAssignmentPanelVisible(); })) << "Content does nothing for the guest";
    EXPECT_EQ (h.getMainComponent().findDialog (panelIds::signInDialog), nullptr) << "Content asks the guest to sign in";
    ASSERT_TRUE (h.waitFor (animationsDone));
    ASSERT_TRUE (h.click (bar.contentButton.getButton()));
    ASSERT_TRUE (h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); })) << "Content did not show the browser again";
    ASSERT_TRUE (h.waitFor (animationsDone));

    // An assignment of the course opens as a document.
    ASSERT_TRUE (h.openAssignmentSet ("Getting started"));
    juce::Button* quiz = nullptr;
    ASSERT_TRUE (h.waitFor ([&] { return (quiz = h.findActionButton ("course-sample", "set-sample", "doc-quiz")) != nullptr; }));
    ASSERT_TRUE (h.click (*quiz));
    ASSERT_TRUE (h.waitFor ([&] { return h.getActiveDocument() != nullptr; })) << "the demonstration assignment did not open";
    EXPECT_TRUE (h.getActiveDocument()->isAssignment());
    ASSERT_TRUE (h.waitFor (animationsDone));

    // The name's account menu signs the guest out: nothing of the guest's stays open.
    ASSERT_TRUE (h.signOutByTopBar()) << h.failure;
    EXPECT_FALSE (Commands::isSignedIn());
    EXPECT_EQ (getDocumentManager().getNumDocuments(), 0);
    auto* dialog = h.openSignInDialog();
    ASSERT_NE (dialog, nullptr) << h.failure;
    EXPECT_EQ (dialog->getPasswordEditor().getText(), "");
    ASSERT_TRUE (h.click (dialog->getCancelButton()));
    EXPECT_TRUE (h.waitFor ([&] { return h.getMainComponent().findDialog (panelIds::signInDialog) == nullptr; }));
}
