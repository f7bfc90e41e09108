// A student's timed assignment from sign-in to grade, through the application as its entry
// point starts it and only through what a person uses: the top bar's buttons, the sign-in
// dialog, the assignment browser's rows, a click on the score's analysis line and keys.

#include "JourneyHarness.h"

#include "analysis/GradeData.h"
#include "app/GradingCommands.h"
#include "app/ViewCommands.h"
#include "app/ui/Panels.h"
#include "cloud/AssignmentPanel.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/Vl2NotationFlow.h"
#include "layout/AnalysisTokenEditor.h"
#include "layout/DocumentView.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
bool isCommandActive (Commands::Id id)
{
    juce::ApplicationCommandInfo info (makeCommandId (id, 0));
    auto* target = getCommandManager().getTargetForCommand (makeCommandId (id, 0), info);
    return target != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}

// The grade report of the uploaded document in the service's uploads, or an invalid tree.
juce::ValueTree uploadedGradeReport (const juce::File& uploads)
{
    for (const auto& entry : juce::RangedDirectoryIterator (uploads, false, "*.vlt"))
    {
        // A document file: the magic "Q3s1", then the document.
        juce::MemoryBlock bytes;
        if (! entry.getFile().loadFileAsData (bytes) || bytes.getSize() < 4 || std::memcmp (bytes.getData(), "Q3s1", 4) != 0)
            continue;
        juce::MemoryInputStream stream (static_cast<const char*> (bytes.getData()) + 4, bytes.getSize() - 4, false);
        // Its scores are read with the application's engraving context.
        Vl2NotationFactory scores (getGlobals()->fontSet);
        DocumentServices services;
        services.notations = &scores;
        Document uploaded (services);
        if (uploaded.loadFromStream (stream).wasOk() && uploaded.hasGradeReport())
            return uploaded.getGradeReportTree().createCopy();
    }
    return {};
}

// The service's record of the student's upload of the assignment, or an invalid value.
juce::var serviceRecord (const juce::File& dataFolder, const juce::String& key)
{
    const auto records = juce::JSON::parse (dataFolder.getChildFile ("records.json"));
    if (auto* all = records.getDynamicObject())
        for (const auto& entry : all->getProperties())
            if (entry.value["user"].toString() == journey::student.email && entry.value["key"].toString() == key)
                return entry.value;
    return {};
}

// The grading history row of the assignment in the browser, or null.
GradeRecordListItem* gradingHistory (journey::Harness& h, const AssignmentInstanceKey& key)
{
    auto* browser = h.getBrowser();
    auto* item = browser != nullptr ? browser->findDocItem (key) : nullptr;
    return item != nullptr ? item->findGradeRecordList() : nullptr;
}
} // namespace

TEST (StudentJourney, SignsInDoesTheTimedAssignmentAndGetsItsGrade)
{
    journey::Harness h;
    if (const auto why = h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    juce::String error;
    ASSERT_TRUE (journey::writeRomanNumeralExercise (h.getServedDocumentsFolder().getChildFile ("cadences.vlt"), error)) << error;
    ASSERT_TRUE (h.start()) << h.failure;
    auto& bar = h.getTopBar();
    auto& main = h.getMainComponent();

    // Sign In: the dialog, the student's account, the name on the button.
    ASSERT_TRUE (h.signIn (journey::student)) << h.failure;
    EXPECT_EQ (bar.signInButton.getButtonText(), "Sam Schueler");

    // Signing in shows the assignment browser; Content hides it and opens it again. The set
    // "Cadences" lists the timed assignment.
    ASSERT_TRUE (h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); })) << "no browser after sign-in";
    ASSERT_TRUE (h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    ASSERT_TRUE (h.click (bar.contentButton.getButton()));
    ASSERT_TRUE (h.waitFor ([] { return ! getGlobals()->isAssignmentPanelVisible(); })) << "Content did not hide the browser";
    ASSERT_TRUE (h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    ASSERT_TRUE (h.click (bar.contentButton.getButton()));
    ASSERT_TRUE (h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); })) << "Content did not open the browser";
    ASSERT_TRUE (h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    ASSERT_TRUE (h.openAssignmentSet ("Cadences"));
    juce::Button* doButton = nullptr;
    ASSERT_TRUE (h.waitFor ([&] { return (doButton = h.findActionButton ("course-harmony-1", "set-cadences", "doc-authentic")) != nullptr; }));
    EXPECT_EQ (doButton->getButtonText(), "Do");

    // "Do" downloads and opens it; its cover sheet lies over the viewport, below the bar.
    ASSERT_TRUE (h.click (*doButton));
    ASSERT_TRUE (h.waitFor ([&] { return h.getActiveDocumentView() != nullptr && main.getCoverSheet() != nullptr; }))
        << "the assignment did not open with its cover sheet";
    ASSERT_TRUE (h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    auto* view = h.getActiveDocumentView();
    auto* document = h.getActiveDocument();
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (GradingRules::isTimedAssignment (document->getAssignmentType()));
    auto* sheet = main.getCoverSheet();
    const auto viewport = main.getViewport().getBounds();
    EXPECT_EQ (main.getLocalArea (sheet->getParentComponent(), sheet->getBounds()),
               juce::Rectangle<int> (viewport.getX(), TopBar::height, viewport.getWidth(), viewport.getHeight()));
    EXPECT_TRUE (sheet->isShowing());
    EXPECT_FALSE (bar.gradeButton.getButton().isEnabled()) << "Grade while the cover sheet is up";

    // Timer: the sheet goes, the countdown runs; the document cannot be closed meanwhile.
    ASSERT_TRUE (h.click (bar.timerButton.getButton())) << "the timer button cannot be reached";
    ASSERT_TRUE (h.waitFor ([&] { return view->isAssignmentTimerRunning(); }));
    EXPECT_EQ (main.getCoverSheet(), nullptr);
    EXPECT_TRUE (bar.timerLabel.isVisible());
    EXPECT_TRUE (bar.timerLabel.getText().startsWith ("10:00") || bar.timerLabel.getText().startsWith ("09:"))
        << bar.timerLabel.getText();
    EXPECT_TRUE (bar.gradeButton.getButton().isEnabled());
    EXPECT_FALSE (isCommandActive (Commands::closeDocumentOrView));
    EXPECT_FALSE (bar.documentControls.closeButton.isEnabled());

    // Two answers in the analysis line: a click opens the first token's editor, keys type
    // into it, tab goes on to the next. I is right, V (for IV) is wrong.
    std::optional<juce::Point<int>> first;
    ASSERT_TRUE (h.waitFor ([&] { return (first = h.findAnalysisToken (1)).has_value(); })) << "no analysis line drawn";
    ASSERT_TRUE (h.click (*view, *first)) << "the first token is not on screen at " << first->toString();
    ASSERT_TRUE (h.waitFor ([&] { return view->getTokenEditor() != nullptr; })) << "no token editor";
    ASSERT_TRUE (h.waitFor ([&] { return view->getTokenEditor()->getTextEditor().hasKeyboardFocus (false); }));
    h.type ("I");
    h.pressKey (juce::KeyPress (juce::KeyPress::tabKey));
    h.type ("V");
    h.pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (h.waitFor ([&] { return view->getTokenEditor() == nullptr; })) << "return did not close the editor";

    // Grade, confirmed in the alert: the grade shows, the timer stops, the commands return.
    ASSERT_TRUE (h.click (bar.gradeButton.getButton()));
    ASSERT_TRUE (h.answerAlert ("Grade Document", "Grade")) << "no grade alert";
    ASSERT_TRUE (h.waitFor ([&] { return document->hasGradeReport(); })) << "the document was not graded";
    ASSERT_TRUE (h.waitFor ([&] { return bar.gradeLabel.getText().isNotEmpty(); })) << "no grade on the bar";
    const auto percent = (int) document->getGradeReportTree().getProperty (GradeKeys::percentCorrect);
    EXPECT_GT (percent, 0) << "the right answer earned nothing";
    EXPECT_LT (percent, 100) << "the wrong answer cost nothing";
    EXPECT_EQ (bar.gradeLabel.getText(),
               juce::String (percent) + "% " + document->getGradeReportTree().getProperty (GradeKeys::letterGrade).toString());
    EXPECT_TRUE (bar.gradeLabel.isVisible());
    EXPECT_FALSE (view->isAssignmentTimerRunning());
    EXPECT_FALSE (bar.timerButton.isVisible());
    EXPECT_FALSE (bar.gradeButton.getButton().isEnabled());
    EXPECT_FALSE (isCommandActive (Commands::gradeDocument));
    EXPECT_TRUE (isCommandActive (Commands::showGradeReport));
    EXPECT_TRUE (isCommandActive (Commands::closeDocumentOrView));
    EXPECT_TRUE (isCommandActive (Commands::showAssignmentPanel) || isCommandActive (Commands::hideAssignmentPanel));
    EXPECT_TRUE (bar.documentControls.closeButton.isEnabled());
    EXPECT_TRUE (bar.signInButton.isEnabled());

    // The upload reaches the service with the grade the bar shows; nothing waits in the queue.
    juce::ValueTree uploaded;
    ASSERT_TRUE (h.waitFor ([&] { return (uploaded = uploadedGradeReport (h.getUploadsFolder())).isValid(); }))
        << "no graded upload reached the service";
    EXPECT_EQ ((int) uploaded.getProperty (GradeKeys::percentCorrect), percent);
    EXPECT_EQ (uploaded.getProperty (GradeKeys::letterGrade), document->getGradeReportTree().getProperty (GradeKeys::letterGrade));
    EXPECT_FALSE (bar.uploadAlertButton.isVisible());
    // The uploaded document's record lies in the user's folder in the application's folder.
    const auto configHome = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    const auto records = configHome.getChildFile ("Veltrana3/9d4e7a10-student/ar");
    EXPECT_TRUE (h.waitFor ([&] { return records.getNumberOfChildFiles (juce::File::findFiles, "*.vlt") == 1; }))
        << "no record in " << records.getFullPathName();

    // Content, enabled again, opens the browser over the graded document.
    ASSERT_TRUE (h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    const bool shown = getGlobals()->isAssignmentPanelVisible();
    ASSERT_TRUE (h.click (bar.contentButton.getButton()));
    EXPECT_TRUE (h.waitFor ([shown] { return getGlobals()->isAssignmentPanelVisible() != shown; })) << "Content does nothing";

    // The service recorded the grade the bar shows, read from the uploaded document.
    const auto letter = document->getGradeReportTree().getProperty (GradeKeys::letterGrade).toString();
    juce::var record;
    ASSERT_TRUE (h.waitFor ([&] { return ! (record = serviceRecord (h.getService().getDataFolder(),
                                                                     "course-harmony-1|set-cadences|doc-authentic")).isVoid(); }))
        << "the service recorded no upload";
    EXPECT_EQ (record["lettergrade"].toString(), letter);
    EXPECT_EQ (record["percentcorrect"].toString(), juce::String (percent));
    EXPECT_TRUE (record["pointsachieved"].toString().isNotEmpty());
    EXPECT_TRUE ((bool) record["graded"]) << record["gradeproblem"].toString();

    // The browser's grading history lists it as the service recorded it: "Received B (86%) on ...".
    if (! getGlobals()->isAssignmentPanelVisible())
    {
        ASSERT_TRUE (h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
        ASSERT_TRUE (h.click (bar.contentButton.getButton()));
        ASSERT_TRUE (h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); }));
    }
    ASSERT_TRUE (h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    const AssignmentInstanceKey authentic { "course-harmony-1", "set-cadences", "doc-authentic" };
    auto* docItem = h.getBrowser()->findDocItem (authentic);
    ASSERT_NE (docItem, nullptr);
    if (! docItem->isOpen())
    {
        ASSERT_TRUE (h.openBrowserRow (*docItem)) << "the assignment's row does not open";
    }
    GradeRecordListItem* history = nullptr;
    ASSERT_TRUE (h.waitFor ([&] { return (history = gradingHistory (h, authentic)) != nullptr; }));
    if (! history->isOpen())
    {
        ASSERT_TRUE (h.openBrowserRow (*history)) << "the grading history does not open";
    }
    ASSERT_TRUE (h.waitFor ([&] { return history->getNumSubItems() == 1; })) << "no grade record listed";
    EXPECT_EQ (history->getRowText(), "Grading History: 1 submission");
    auto* received = dynamic_cast<GradeRecordItem*> (history->getSubItem (0));
    ASSERT_NE (received, nullptr);
    EXPECT_TRUE (received->getRowText().startsWith ("Received " + letter + " (" + juce::String (percent) + "%) on "))
        << received->getRowText();
    // The single-submission assignment is completed.
    auto* again = h.findActionButton ("course-harmony-1", "set-cadences", "doc-authentic");
    ASSERT_NE (again, nullptr);
    EXPECT_FALSE (again->isEnabled());
    EXPECT_EQ (again->getTooltip(), "This assignment has been completed and cannot be retaken.");

    // The account menu's "Sign Out" (the menu's answer) signs the student out.
    bar.accountMenuChosen (21, -1);
    EXPECT_TRUE (h.waitFor ([&] { return bar.signInButton.getButtonText() == "Sign In"; })) << "Sign Out did nothing";

    // Signed in again, the browser learns from the service that it was submitted: the
    // assignment stays completed, its history counts one submission.
    ASSERT_TRUE (h.signIn (journey::student)) << h.failure;
    ASSERT_TRUE (h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); }));
    ASSERT_TRUE (h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    ASSERT_TRUE (h.openAssignmentSet ("Cadences"));
    juce::Button* after = nullptr;
    ASSERT_TRUE (h.waitFor ([&] { return (after = h.findActionButton ("course-harmony-1", "set-cadences", "doc-authentic")) != nullptr; }));
    EXPECT_FALSE (after->isEnabled()) << "the submitted single-submission assignment is offered again";
    EXPECT_EQ (after->getTooltip(), "This assignment has been completed and cannot be retaken.");
}
