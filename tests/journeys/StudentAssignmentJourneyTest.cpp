// A student's timed assignment from sign-in to grade, through the application as its entry
// point starts it and only through what a person uses: the top bar's buttons, the sign-in
// dialog, the assignment browser's rows, a click on the score's analysis line and keys.

#include "JourneyHarness.h"
#include "support/RealInput.h"

#include "analysis/GradeData.h"
#include "app/AccountCommands.h"
#include "app/GradingCommands.h"
#include "app/ViewCommands.h"
#include "app/ui/Panels.h"
#include "cloud/AssignmentPanel.h"
#include "cloud/SignInDialog.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/Vl2NotationFlow.h"
#include "layout/AnalysisTokenEditor.h"
#include "layout/DocumentView.h"
#include "layout/NotationAreas.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "document/LayoutLock.h"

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
        if (uploaded.loadFromStream (stream, Document::makeOpenContext ("test file", stream.getTotalLength())).wasOk() && uploaded.hasGradeReport())
            return uploaded.getGradeReportTree().createCopy();
    }
    return {};
}
// The tooltip a component or one of its children gives; empty without one.
juce::String tooltipIn (juce::Component& component)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        return client->getTooltip();
    for (auto* child : component.getChildren())
        if (auto tip = tooltipIn (*child); tip.isNotEmpty())
            return tip;
    return {};
}

// What the student typed under each sonority of the active view's score, in score order.
juce::StringArray typedAnswers (journey::Harness& h)
{
    juce::StringArray texts;
    auto* view = h.getActiveDocumentView();
    if (view == nullptr)
        return texts;
    ScopedLayoutLock lock (view->getLayoutEngine());
    for (auto* a = view->getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
        if (auto* score = dynamic_cast<Veltrana2NotationArea*> (a); score != nullptr && score->getNotation() != nullptr)
        {
            auto* flow = score->getNotation();
            ScopedObjectLock objectLock (flow);
            std::vector<graph::AnalysisToken*> tokens;
            graph::collectAnalysisTokens (flow->getMusic()->getTop(), tokens);
            for (const auto* token : tokens)
                if (! token->noteNodes.isEmpty())
                    texts.add (token->studentAnalysis.getText());
            break;
        }
    return texts;
}

// The timed assignment "Cadences" as a cadence in C minor, i ii/o42 V65 i, which the student
// answers right in the analysis line (the first numeral with its key), typing the
// half-diminished numeral as spelt; the grade report's percent, or -1 (with the failure in
// why) when the journey stopped on the way.
int gradeOfHalfDiminishedAnswer (const juce::String& spelt, juce::String& why)
{
    static const char* const halfDiminishedCadence = "key: c minor\n"
                                                     "meter: 4/4\n"
                                                     "S: C5:1/4 D5 D5 C5\n"
                                                     "A: Eb4:1/4 F4 F4 Eb4\n"
                                                     "T: G3:1/4 Ab3 G3 G3\n"
                                                     "B: C3:1/4 C3 B2 C3\n";
    journey::Harness h;
    if (const auto cannot = h.whyItCannotRun(); cannot.isNotEmpty())
    {
        why = "skip: " + cannot;
        return -1;
    }
    const auto stop = [&why] (const juce::String& reason) { why = reason; return -1; };
    if (! journey::writeRomanNumeralExercise (h.getServedDocumentsFolder().getChildFile ("cadences.vlt"), why,
                                              halfDiminishedCadence))
        return -1;
    if (! h.start())
        return stop (h.failure);
    if (! h.signIn (journey::student))
        return stop (h.failure);
    if (! h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); })
        || ! h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); })
        || ! h.openAssignmentSet ("Cadences"))
        return stop ("no assignment set Cadences");
    juce::Button* doButton = nullptr;
    if (! h.waitFor ([&] { return (doButton = h.findActionButton ("course-harmony-1", "set-cadences", "doc-authentic")) != nullptr; })
        || ! h.click (*doButton))
        return stop ("no Do button");
    auto& bar = h.getTopBar();
    if (! h.waitFor ([&] { return h.getActiveDocumentView() != nullptr && h.getMainComponent().getCoverSheet() != nullptr; })
        || ! h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }))
        return stop ("the assignment did not open");
    auto* view = h.getActiveDocumentView();
    auto* document = h.getActiveDocument();
    if (! h.click (bar.timerButton.getButton()) || ! h.waitFor ([&] { return view->isAssignmentTimerRunning(); }))
        return stop ("the timer did not start");

    // The student's keys and clicks go through the X server to the window.
    RealInput input;
    if (const auto cannot = input.whyItCannotRun(); cannot.isNotEmpty())
        return stop (cannot);
    if (! input.focusWindow (h.getWindow()))
        return stop (input.lastError);
    std::optional<juce::Point<int>> first;
    if (! h.waitFor ([&] { return (first = h.findAnalysisToken (1)).has_value(); }) || ! input.click (*view, *first)
        || ! h.waitFor ([&] { return view->getTokenEditor() != nullptr
                                     && view->getTokenEditor()->getTextEditor().hasKeyboardFocus (false); }))
        return stop ("no token editor");
    // Tab goes on to the next token, return after the last closes the editor: the answers
    // typed at once, with no pause between the keys (the window reads them all together).
    const juce::StringArray answers { "c:i", spelt, "V65", "i" };
    if (! input.type (answers.joinIntoString ("\t") + "\n"))
        return stop (input.lastError);
    if (! h.waitFor ([&] { return view->getTokenEditor() == nullptr; }))
        return stop ("return did not close the editor");
    if (const auto typed = typedAnswers (h); typed != answers)
        return stop ("the answers went in as " + typed.joinIntoString (" "));

    if (! h.click (bar.gradeButton.getButton()) || ! h.answerAlert ("Grade Document", "Grade")
        || ! h.waitFor ([&] { return document->hasGradeReport(); }))
        return stop ("the document was not graded");
    return (int) document->getGradeReportTree().getProperty (GradeKeys::percentCorrect);
}

// The half-diminished numeral typed as the score draws it earns what the grammar's own
// spelling earns: every answer right, in both journeys.
void expectFullMarks (const juce::String& spelt)
{
    juce::String why;
    const int percent = gradeOfHalfDiminishedAnswer (spelt, why);
    if (percent < 0 && why.startsWith ("skip: "))
        GTEST_SKIP() << why;
    ASSERT_GE (percent, 0) << why;
    EXPECT_EQ (percent, 100);
}

// The service's record of the student's upload of the assignment, or an invalid value: the
// records of the service's store as its own reader (tools/classroom-service/store.py) gives them.
juce::var serviceRecord (const juce::File& dataFolder, const juce::String& key)
{
    const auto serviceFolder = juce::File (VELTRANA_SOURCE_DIR).getChildFile ("tools/classroom-service");
    juce::ChildProcess reader;
    if (! reader.start (juce::StringArray { pythonForTests(), "-S", "-c",
                                            "import json, sys\n"
                                            "sys.dont_write_bytecode = True\n"
                                            "sys.path.insert(0, sys.argv[1])\n"
                                            "import store\n"
                                            "print(json.dumps(store.read_records(sys.argv[2])))",
                                            serviceFolder.getFullPathName(), dataFolder.getFullPathName() },
                        juce::ChildProcess::wantStdOut))
        return {};
    const auto records = juce::JSON::parse (reader.readAllProcessOutput());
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

TEST (StudentJourney, TheHalfDiminishedNumeralSpeltWithSlashOGetsFullMarks)
{
    expectFullMarks ("ii/o42");
}

TEST (StudentJourney, TheHalfDiminishedNumeralSpeltWithTheSlashedOGetsFullMarks)
{
    expectFullMarks (juce::String (juce::CharPointer_UTF8 ("ii\xc3\xb8" "42")));
}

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

    // The teacher used this computer before and signed out: the next Sign In dialog keeps
    // at most the e-mail, never the teacher's password.
    ASSERT_TRUE (h.signIn (journey::teacher)) << h.failure;
    ASSERT_TRUE (h.signOutByTopBar()) << h.failure;
    auto* next = h.openSignInDialog();
    ASSERT_NE (next, nullptr) << h.failure;
    EXPECT_EQ (next->getPasswordEditor().getText(), "") << "the teacher's password is offered to the next person";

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
    // The timer button shows when it is pressed.
    EXPECT_NE (bar.timerButton.getButton().getDownImage(), bar.timerButton.getButton().getNormalImage());
    EXPECT_TRUE (bar.timerLabel.getText().startsWith ("10:00") || bar.timerLabel.getText().startsWith ("09:"))
        << bar.timerLabel.getText();
    EXPECT_TRUE (bar.gradeButton.getButton().isEnabled());
    EXPECT_FALSE (isCommandActive (Commands::closeDocumentOrView));
    EXPECT_FALSE (bar.documentControls.closeButton.isEnabled());
    // Ctrl+W and the window's close button say why the window stays, as quitting does.
    const std::function<void()> closers[] = {
        [&] { h.pressKey (juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0)); },
        [&] { h.getWindow().getPeer()->handleUserClosingWindow(); },
    };
    for (const auto& close : closers)
    {
        close();
        AlertDialog* refusal = nullptr;
        ASSERT_TRUE (h.waitFor ([&] { return (refusal = h.findAlert ("Close Window")) != nullptr; }, 5000))
            << "closing the window during the timer says nothing";
        EXPECT_EQ (refusal->getMessageLabel().getText(), "Sorry, you cannot close the window while an assignment timer is running.");
        ASSERT_TRUE (h.answerAlert ("Close Window", "Ok"));
        ASSERT_TRUE (h.waitFor ([&] { return h.findAlert ("Close Window") == nullptr; }));
        EXPECT_TRUE (view->isAssignmentTimerRunning());
        EXPECT_EQ (h.getActiveDocument(), document);
    }

    // Two answers in the analysis line: a click opens the first token's editor, keys type
    // into it, tab goes on to the next. I is right, V (for IV) is wrong.
    std::optional<juce::Point<int>> first;
    // The click and the keys go through the X server to the window; the two answers with
    // Tab between them and the return typed at once (0 ms between the keys).
    RealInput input;
    ASSERT_TRUE (input.whyItCannotRun().isEmpty()) << input.whyItCannotRun();
    ASSERT_TRUE (input.focusWindow (h.getWindow())) << input.lastError;
    ASSERT_TRUE (h.waitFor ([&] { return (first = h.findAnalysisToken (1)).has_value(); })) << "no analysis line drawn";
    ASSERT_TRUE (input.click (*view, *first)) << "the first token is not on screen at " << first->toString();
    ASSERT_TRUE (h.waitFor ([&] { return view->getTokenEditor() != nullptr; })) << "no token editor";
    ASSERT_TRUE (h.waitFor ([&] { return view->getTokenEditor()->getTextEditor().hasKeyboardFocus (false); }));
    ASSERT_TRUE (input.type ("I\tV\n")) << input.lastError;
    ASSERT_TRUE (h.waitFor ([&] { return view->getTokenEditor() == nullptr; })) << "return did not close the editor";
    EXPECT_EQ (typedAnswers (h), juce::StringArray ({ "I", "V", "", "" }));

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

    // The explanation of a marked error, as the score shows it when one is pressed.
    auto* tip = main.findContextualPanel (panelIds::tipPanel);
    ASSERT_NE (tip, nullptr);
    AnnotationTip explanation;
    explanation.severity = 4;
    explanation.text = "Error: wrong chord";
    getDocumentManager().showAnnotationTip (explanation);
    ASSERT_TRUE (h.waitFor ([&] { return tip->isShowing(); })) << "no banner";

    // The account menu's "Sign Out", chosen as a person does (the pointer leaves the browser
    // for the account button), signs the student out.
    ASSERT_TRUE (h.click (bar.signInButton));
    ASSERT_TRUE (h.chooseOpenMenuItem ("Sign Out")) << "no Sign Out in the account menu";
    EXPECT_TRUE (h.waitFor ([&] { return bar.signInButton.getButtonText() == "Sign In"; })) << "Sign Out did nothing";
    // Nothing of the student's stays on screen: not the graded document, not its banner.
    EXPECT_EQ (getDocumentManager().getNumDocuments(), 0);
    h.settle();
    EXPECT_FALSE (tip->isShowing()) << "the banner outlives the sign-out";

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
    auto* row = h.getBrowser()->findDocItem ({ "course-harmony-1", "set-cadences", "doc-authentic" });
    ASSERT_NE (row, nullptr);
    ASSERT_TRUE (h.openBrowserRow (*row));
    auto* grades = row->findGradeRecordList();
    ASSERT_NE (grades, nullptr);
    EXPECT_EQ (grades->getRowText(), "Grading History: 1 submission");
}

// The account menu's "Email Teacher" writes to the teacher of the course the browser shows,
// with the course's title as subject; a course whose record holds no teacher's address
// leaves the item disabled.
TEST (StudentJourney, EmailTeacherWritesToTheTeacherOfTheShownCourse)
{
    journey::Harness h;
    if (const auto why = h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (h.start()) << h.failure;
    ASSERT_TRUE (h.signIn (journey::student)) << h.failure;
    auto& bar = h.getTopBar();
    auto* browser = h.getBrowser();
    ASSERT_NE (browser, nullptr);
    ASSERT_TRUE (h.waitFor ([&] { return browser->getSelectedCourseIndex() == 0; })) << "no course shown";
    ASSERT_TRUE (h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    // The mail program lies outside: the address it would get is kept, and the journey's
    // opener goes with the journey however it ends (a later one must not reach this one's list).
    juce::StringArray opened;
    DesktopServices::setUrlOpener ([&opened] (const juce::URL& url) { opened.add (url.toString (true)); });
    const juce::ScopeGuard openerGoes { [] { DesktopServices::setUrlOpener (nullptr); } };

    ASSERT_TRUE (h.click (bar.signInButton));
    auto* item = h.findOpenMenuItem ("Email Teacher");
    ASSERT_NE (item, nullptr) << "no account menu";
    EXPECT_TRUE (journey::Harness::isMenuItemEnabled (*item));
    EXPECT_EQ (tooltipIn (*item), TopBar::emailTeacherTip);
    ASSERT_TRUE (h.chooseOpenMenuItem ("Email Teacher"));
    EXPECT_TRUE (h.waitFor ([&] { return opened.size() == 1; }, 5000));
    EXPECT_EQ (opened, juce::StringArray ("mailto:teacher@classroom.test?subject=Harmony%20I"));

    // A course record without the teacher's address (the reply named none).
    auto course = browser->getCourse (0);
    ASSERT_TRUE (course.isValid());
    course.setProperty ("mail", juce::String(), nullptr);
    ASSERT_TRUE (h.click (bar.signInButton));
    item = h.findOpenMenuItem ("Email Teacher");
    ASSERT_NE (item, nullptr);
    EXPECT_FALSE (journey::Harness::isMenuItemEnabled (*item));
    EXPECT_EQ (tooltipIn (*item), TopBar::noTeacherAddressTip);
    EXPECT_FALSE (h.chooseOpenMenuItem ("Email Teacher"));
    EXPECT_EQ (opened.size(), 1);
}

// A timed assignment that accepts repeated submissions, graded, and "Do" on its row while
// the graded document is still open: the new attempt comes with its cover sheet and the top
// bar's Timer, which starts it, as when the graded document was closed first.
TEST (StudentJourney, DoOnAGradedTimedAssignmentStillOpenStartsANewAttempt)
{
    journey::Harness h ({ "--course", VELTRANA_SAMPLE_COURSE });
    if (const auto why = h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (h.start()) << h.failure;
    ASSERT_TRUE (h.signIn (journey::student)) << h.failure;
    auto& bar = h.getTopBar();
    auto& main = h.getMainComponent();
    const auto animationsDone = [] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); };
    const auto pressDo = [&]
    {
        if (! getGlobals()->isAssignmentPanelVisible())
            if (! h.waitFor (animationsDone) || ! h.click (bar.contentButton.getButton()))
                return false;
        juce::Button* doButton = nullptr;
        return h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); }) && h.waitFor (animationsDone)
               && h.waitFor ([&] { return (doButton = h.findActionButton ("course-sample", "set-sample", "doc-roman-analysis")) != nullptr; })
               && doButton->getButtonText() == "Do" && doButton->isEnabled() && h.click (*doButton);
    };
    // The attempt in front, other than the one before (its unique id), with its cover sheet and Timer.
    const auto newAttemptShown = [&] (const juce::String& before)
    {
        auto* document = h.getActiveDocument();
        return document != nullptr && document->getInstanceIds().unique != before && ! document->hasGradeReport()
               && main.getCoverSheet() != nullptr
               && bar.timerButton.isVisible() && bar.timerButton.getButton().isEnabled();
    };

    ASSERT_TRUE (h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); }));
    ASSERT_TRUE (h.waitFor (animationsDone));
    ASSERT_TRUE (h.openAssignmentSet ("Getting started"));
    ASSERT_TRUE (pressDo()) << "no Do on the timed assignment";
    ASSERT_TRUE (h.waitFor ([&] { return newAttemptShown ({}); })) << "the assignment did not open with its Timer";
    ASSERT_TRUE (h.waitFor (animationsDone));
    auto* graded = h.getActiveDocument();
    const auto gradedAttempt = graded->getInstanceIds().unique;
    ASSERT_TRUE (h.click (bar.timerButton.getButton()));
    ASSERT_TRUE (h.waitFor ([&] { return h.getActiveDocumentView()->isAssignmentTimerRunning(); }));
    ASSERT_TRUE (h.click (bar.gradeButton.getButton()));
    ASSERT_TRUE (h.answerAlert ("Grade Document", "Grade")) << "no grade alert";
    ASSERT_TRUE (h.waitFor ([&] { return graded->hasGradeReport() && bar.gradeLabel.getText().isNotEmpty(); }));
    EXPECT_FALSE (bar.timerButton.isVisible());

    // "Do" again, the graded document in front.
    ASSERT_TRUE (pressDo()) << "no Do after the Grade";
    ASSERT_TRUE (h.waitFor ([&] { return newAttemptShown (gradedAttempt); }))
        << "no new attempt with its Timer: cover sheet " << (main.getCoverSheet() != nullptr) << ", Timer shown "
        << bar.timerButton.isVisible();
    EXPECT_FALSE (bar.gradeButton.getButton().isEnabled()) << "Grade while the cover sheet is up";
    EXPECT_TRUE (bar.gradeLabel.getText().isEmpty());
    ASSERT_TRUE (h.waitFor (animationsDone));
    auto* view = h.getActiveDocumentView();
    ASSERT_TRUE (h.click (bar.timerButton.getButton())) << "the Timer cannot be reached";
    ASSERT_TRUE (h.waitFor ([&] { return view->isAssignmentTimerRunning(); })) << "the Timer starts nothing";
    EXPECT_EQ (main.getCoverSheet(), nullptr);
    EXPECT_TRUE (bar.gradeButton.getButton().isEnabled());
}
