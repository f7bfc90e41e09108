// A person without an account at a shared computer, through the application as its entry
// point starts it and only through what a person uses: the sign-in dialog's "Sign In As
// Guest", the top bar's buttons and account menu, the assignment browser's rows.

#include "JourneyHarness.h"
#include "support/RealInput.h"

#include "app/AccountCommands.h"
#include "app/ui/Panels.h"
#include "cloud/AssignmentPanel.h"
#include "cloud/SignInDialog.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/BlockAreas.h"
#include "layout/LayoutEngine.h"

#include <gtest/gtest.h>

namespace
{
bool animationsDone() { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }
} // namespace

// The guest is signed in as a student of the demonstration course: the top bar shows the
// guest's name and account menu, "Content" shows and hides the browser, the browser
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
    EXPECT_EQ (h.getApplication().getUserRole(), 1) << "the guest is no student";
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

namespace
{
// The areas of the front view's answers of questions, in reading order: each answer's tree
// and where its marker lies in the view's pixels.
struct DrawnAnswer
{
    juce::ValueTree answer;
    juce::Point<int> marker;
};
std::vector<DrawnAnswer> drawnAnswers (DocumentView& view)
{
    std::vector<DrawnAnswer> answers;
    ScopedLayoutLock lock (view.getLayoutEngine());
    for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
        if (dynamic_cast<Veltrana2MCAnswerArea*> (a) != nullptr && a->getBounds().isIndexable())
        {
            const auto& b = a->getBounds();
            const float x = b.minX + Veltrana2MCAnswerArea::markerStrip / 2.0f, y = b.minY + b.height() / 2.0f;
            answers.push_back ({ a->getElementTree(), { juce::roundToInt (x * view.getScaleX()), juce::roundToInt (y * view.getScaleY()) } });
        }
    return answers;
}

// The button of the cover sheet with this text, or null.
juce::Button* coverSheetButton (journey::Harness& h, const juce::String& text)
{
    if (auto* sheet = h.getMainComponent().getCoverSheet())
        for (auto* child : sheet->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;
    return nullptr;
}
} // namespace

// The guest does the demonstration course's quiz as a student does: the quiz opens in the
// student's view (no edit panel, no answer shown as correct), a click through the X server on
// an answer's box ticks that answer, "Grade" in the top bar grades the quiz, and an alert
// says that work of the demonstration course is not submitted; the service stores nothing.
TEST (GuestJourney, DoesTheDemonstrationQuizAsAStudentAndIsToldItIsNotSubmitted)
{
    journey::Harness h ({ "--course", VELTRANA_SAMPLE_COURSE });
    if (const auto why = h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (h.start()) << h.failure;
    auto& bar = h.getTopBar();
    ASSERT_TRUE (h.signInAsGuest()) << h.failure;
    ASSERT_TRUE (h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); })) << "no browser after the guest's sign-in";
    ASSERT_TRUE (h.waitFor (animationsDone));

    ASSERT_TRUE (h.openAssignmentSet ("Getting started"));
    juce::Button* quiz = nullptr;
    ASSERT_TRUE (h.waitFor ([&] { return (quiz = h.findActionButton ("course-sample", "set-sample", "doc-quiz")) != nullptr; }));
    EXPECT_EQ (quiz->getButtonText(), "Do");
    ASSERT_TRUE (h.click (*quiz));
    ASSERT_TRUE (h.waitFor ([&] { return h.getActiveDocument() != nullptr; })) << "the demonstration assignment did not open";
    ASSERT_TRUE (h.waitFor (animationsDone));
    // The service's notification is read and closed; the cover sheet goes by its OK.
    if (auto* notifications = h.getMainComponent().findFloatingPanel (panelIds::serverNotifications))
    {
        ASSERT_TRUE (h.click (notifications->getCloseButton()));
        ASSERT_TRUE (h.waitFor ([&] { return h.getMainComponent().findFloatingPanel (panelIds::serverNotifications) == nullptr; }));
        ASSERT_TRUE (h.waitFor (animationsDone));
    }
    juce::Button* ok = nullptr;
    ASSERT_TRUE (h.waitFor ([&] { return (ok = coverSheetButton (h, "OK")) != nullptr && ok->isShowing() && ok->getWidth() > 0; }))
        << "no cover sheet with OK";
    ASSERT_TRUE (h.click (*ok)) << "the cover sheet's OK cannot be reached";
    ASSERT_TRUE (h.waitFor ([&] { return h.getMainComponent().getCoverSheet() == nullptr; })) << "OK did not take the cover sheet away";
    auto* view = h.getActiveDocumentView();
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (h.waitForLayout (*view));
    auto* document = h.getActiveDocument();

    // The student's view: no edit panel with the answer key, every answer's box empty, the
    // top bar's Grade.
    EXPECT_EQ (h.getApplication().getUserRole(), 1);
    EXPECT_TRUE (view->isStudentView()) << "the guest sees the teacher's view";
    EXPECT_FALSE (getGlobals()->isEditPanelVisible()) << "the edit panel shows the answers";
    std::vector<DrawnAnswer> answers;
    ASSERT_TRUE (h.waitFor ([&] { return ! (answers = drawnAnswers (*view)).empty(); })) << "no answer drawn";
    for (const auto& a : answers)
        EXPECT_FALSE (MultipleChoiceAnswer::isSelected (a.answer)) << "an answer is ticked before any click";
    ASSERT_TRUE (bar.gradeButton.getButton().isShowing()) << "no Grade in the top bar";
    EXPECT_TRUE (bar.gradeButton.getButton().isEnabled());

    // A click on the second answer's box, through the X server, ticks that answer (a
    // teacher's click would put the caret into the question instead).
    ASSERT_GE (answers.size(), 2u);
    RealInput input;
    ASSERT_TRUE (input.whyItCannotRun().isEmpty()) << input.whyItCannotRun();
    ASSERT_TRUE (input.focusWindow (h.getWindow())) << input.lastError;
    ASSERT_TRUE (input.click (*view, answers[1].marker)) << "the answer's box is not on screen at " << answers[1].marker.toString();
    ASSERT_TRUE (h.waitFor ([&] { return MultipleChoiceAnswer::isSelected (answers[1].answer); })) << "the click ticked nothing";
    EXPECT_FALSE (MultipleChoiceAnswer::isSelected (answers[0].answer));
    EXPECT_FALSE (getGlobals()->isEditPanelVisible()) << "the click opened the edit panel";

    // Grade, confirmed in the alert: the quiz is graded, and an alert tells the guest that
    // the demonstration course takes no submission.
    ASSERT_TRUE (h.click (bar.gradeButton.getButton()));
    ASSERT_TRUE (h.answerAlert ("Grade Document", "Grade")) << "no grade alert";
    // The other questions are left unanswered: they are marked wrong.
    ASSERT_TRUE (h.waitFor ([&] { return h.findAlert ("Incomplete Items") != nullptr; })) << "no alert on the unanswered questions";
    ASSERT_TRUE (h.answerAlert ("Incomplete Items", "Continue Grading"));
    ASSERT_TRUE (h.waitFor ([&] { return document->hasGradeReport(); })) << "the quiz was not graded";
    ASSERT_TRUE (h.waitFor ([&] { return bar.gradeLabel.getText().isNotEmpty(); })) << "no grade on the bar";
    AlertDialog* refusal = nullptr;
    ASSERT_TRUE (h.waitFor ([&] { return (refusal = h.findAlert ("Networking Error")) != nullptr; }))
        << "the guest is not told that the work is not submitted";
    EXPECT_EQ (refusal->getMessageLabel().getText(), "You cannot submit an assignment in the demo course.");
    ASSERT_TRUE (h.answerAlert ("Networking Error", "Ok"));
    EXPECT_TRUE (h.waitFor ([&] { return h.findAlert ("Networking Error") == nullptr; }));
    EXPECT_EQ (h.getUploadsFolder().getNumberOfChildFiles (juce::File::findFiles, "*.vlt"), 0) << "the service stored the guest's work";
}
