/*
 * Drives the grading commands through a test window and checks when they are enabled, what they do
 * to the document, and which alerts, dialogs, menu items and top bar texts follow. A test opens an
 * assignment, adds questions or scores, then invokes a command or sends its key press and pumps
 * window events until the posted result shows. The grade report in the document is the state that
 * links the commands: grading creates it, Show Grade Report needs it, and Continue Practice
 * removes it. Local helpers force a report to be present or absent and count the analysis tokens
 * that carry markup.
 */
#include "GradingTestSupport.h"
#include "app/FakeOpener.h"

namespace
{
using namespace Commands;

// timedFlag is a bit set on top of a type, so a timed practice is 0x201 and a timed required
// assignment 0x202. A type of 0 means the document is no assignment.
constexpr int practice = 1, required = 2, timedFlag = 0x200;

// One row of the enabling table: the state to set up first, then the expected answer of four
// commands.
struct EnablingCase
{
    const char* name;
    // The rows use 0 for signed out, 1 for a student, 2 for an assistant, 4 for a teacher and 8
    // for a developer.
    int role;
    int assignmentType;
    // Whether the document holds a grade report, and whether its assignment is graded
    // incrementally.
    bool report, incremental;
    // Expected enabled state of gradeDocument, retakePractice, continuePractice and
    // showGradeReport, in this order.
    bool grade, retake, continuePractice, showReport;
};

// Forces the report state without grading anything. An absent report is left as an empty tree in
// the document root, not as a missing one, so the commands must judge by its content.
void setGradeReport (Document& document, bool present)
{
    auto report = document.getGradeReportTree();
    if (! report.isValid())
    {
        // A ValueTree refers to shared data, so a child added to this variable after it is
        // appended to the root also shows up in the document.
        report = juce::ValueTree (GradeKeys::gradeReportType);
        document.getRoot().appendChild (report, nullptr);
    }
    // Emptying first makes repeated calls independent: the tree ends with one assessment or none,
    // whatever the last case left in it.
    report.removeAllChildren (nullptr);
    if (present)
        report.appendChild (juce::ValueTree (GradeKeys::gradeReportAssessmentType), nullptr);
}

// The analysis tokens of a score that carry grading markup.
int countMarkedTokens (const juce::ValueTree& tree)
{
    auto score = GradingWindowTest::scoreOf (tree);
    // The lock is held for the whole walk, because the nodes read below belong to the score.
    ScopedObjectLock lock (score);
    int marked = 0;
    std::unordered_set<graph::Node*> visited;
    // Follows the part-wise links from the top column. The insert fails on a column met before, so
    // links that form a ring end the walk instead of repeating it forever.
    for (auto* column = score->getMusic()->getTop(); column != nullptr && visited.insert (column).second;
         column = column->next (graph::PartWiseLink, graph::forward))
        if (auto* token = graph::columnAnalysisToken (column); token != nullptr && token->markupContainer() != nullptr)
            ++marked;
    return marked;
}
} // namespace

TEST_F (GradingWindowTest, GradingCommandsHaveTheirNamesKeysAndTargets)
{
    // An empty KeyPress stands for a command without a shortcut. Retake and Continue Practice
    // share the R key and differ only by the alt modifier, so both modifiers must be compared.
    const std::tuple<Commands::Id, const char*, juce::KeyPress> rows[] = {
        { gradeDocument, "Grade Document", juce::KeyPress ('g', juce::ModifierKeys::commandModifier, 0) },
        { retakePractice, "Retake Practice", juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0) },
        { continuePractice, "Continue Practice", juce::KeyPress ('r', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 0) },
        { showGradeReport, "Show Grade Report", {} },
        { showGradingScale, "Show Grading Scale", {} },
        { convertToAssessment, "Convert Score To Assessment", {} },
    };
    juce::Array<juce::CommandID> listed;
    // Collects the command ids the window offers as a command target, to be matched against the
    // table below.
    window->getAllCommands (listed);
    for (const auto& [id, name, key] : rows)
    {
        auto* command = Commands::getCommand (id);
        // The following lines use the pointer, so a missing command has to end the test here.
        ASSERT_NE (command, nullptr) << id;
        EXPECT_EQ (command->getName (0), name);
        EXPECT_EQ (command->getDefaultKeyPress(), key) << name;
        // "Retake Practice" has no target: no key press or menu reaches it.
        EXPECT_EQ (listed.contains (makeCommandId (id, 0)), id != retakePractice) << name;
    }
    // Looks from the key to the command as well: a default key press on the command is of no use
    // unless the manager's key mappings resolve it.
    EXPECT_EQ (getCommandManager().getKeyMappings()->findCommandForKeyPress (juce::KeyPress ('g', juce::ModifierKeys::commandModifier, 0)),
               makeCommandId (gradeDocument, 0));
}

TEST_F (GradingWindowTest, GradingCommandsFollowRoleKindReportTimingAndIncrementalGrading)
{
    // The flags after the type are report and incremental, then the four expectations. A student's
    // graded incremental practice (1, practice, true, true) cannot be graded again but allows the
    // other three; the same row with a required type also loses Retake Practice. The teacher and
    // developer rows expect all four off, with or without a report.
    const EnablingCase cases[] = {
        { "not an assignment", 0, 0, false, false, false, false, false, false },
        { "read-only assignment", 0, timedFlag, false, false, false, false, false, false },
        { "signed-out practice", 0, practice, false, false, true, false, false, false },
        { "student, required", 1, required, false, false, true, false, false, false },
        { "student, timed required", 1, required | timedFlag, false, false, true, false, false, false },
        { "teacher", 4, practice, false, false, false, false, false, false },
        { "assistant", 2, practice, false, false, false, false, false, false },
        { "developer", 8, required, false, false, false, false, false, false },
        { "graded practice", 0, practice, true, false, false, true, false, true },
        { "graded incremental practice", 1, practice, true, true, false, true, true, true },
        { "graded incremental required", 1, required, true, true, false, false, true, true },
        { "graded read-only, incremental", 1, 0x100, true, true, false, false, true, true },
        { "teacher, graded incremental", 4, practice, true, true, false, false, false, false },
        { "developer, graded", 8, practice, true, false, false, false, false, false },
    };
    // One document serves all the rows, so each pass must set role, type, incremental flag and
    // report anew.
    auto* document = openAssignment (practice);
    ASSERT_NE (document, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRole (c.role);
        document->getAssignmentData().setProperty ("assignmenttype", c.assignmentType, nullptr);
        document->getAssignmentData().setProperty ("incrementalgrading", c.incremental, nullptr);
        setGradeReport (*document, c.report);
        EXPECT_EQ (enabled (gradeDocument), c.grade);
        // Asked of the command itself, with the role passed in, because the window does not list
        // this command among those it handles.
        EXPECT_EQ (Commands::getCommand (retakePractice)->isEnabled (*app, window, document, c.role, 0), c.retake);
        EXPECT_EQ (enabled (continuePractice), c.continuePractice);
        EXPECT_EQ (enabled (showGradeReport), c.showReport);
        // The grading scale tests no role: any assignment with no dialog open.
        EXPECT_EQ (enabled (showGradingScale), c.assignmentType != 0);
    }
    // Nothing without a document.
    setRole (0);
    // Role 0 could grade an open practice, so it is the lack of a document that turns the commands
    // off here.
    getDocumentManager().closeDocument (*document);
    for (auto id : { gradeDocument, showGradeReport, showGradingScale, continuePractice })
        EXPECT_FALSE (enabled (id)) << id;
}

// Goes through the alert twice: Cancel must leave everything as it was, so that the second attempt
// starts from the same state and can be continued to a full grade.
TEST_F (GradingWindowTest, IncompleteItemsAskFirstAndCancelLeavesTheDocumentUngraded)
{
    auto* document = openAssignment (practice);
    // The argument says whether the question is answered; the second one, left unanswered, is what
    // makes the document incomplete.
    addQuestion (true);
    addQuestion (false);
    ASSERT_TRUE (document->hasIncompleteItems());
    ASSERT_TRUE (enabled (gradeDocument));

    // ctrl+G on the window.
    ASSERT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress ('g', juce::ModifierKeys::commandModifier, 0)));
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "Incomplete Items");
    EXPECT_EQ (alert->getMessageLabel().getText(), "One or more items are incomplete and will be marked wrong.");
    ASSERT_EQ (alert->getNumButtons(), 2);
    EXPECT_EQ (alert->getButton (0).getButtonText(), "Cancel");
    EXPECT_EQ (alert->getButton (1).getButtonText(), "Continue Grading");
    EXPECT_EQ (alert->getWidth(), 500);
    EXPECT_EQ (alert->getHeight(), 200);
    // No report may exist while the question is still open: grading has to wait for the answer.
    EXPECT_FALSE (document->hasGradeReport());

    alert->getButton (0).triggerClick();
    // triggerClick only posts the click, so events must be pumped before its effect can be seen.
    pumpWindowEventsUntil ([&] { return topAlert() == nullptr; });
    EXPECT_FALSE (document->hasGradeReport());
    EXPECT_TRUE (enabled (gradeDocument));

    ASSERT_TRUE (invoke (gradeDocument));
    // The first alert has closed, so the pointer has to be fetched again before it is used.
    alert = topAlert();
    ASSERT_NE (alert, nullptr);
    alert->getButton (1).triggerClick();
    pumpWindowEventsUntil ([&] { return document->hasGradeReport(); });
    ASSERT_TRUE (document->hasGradeReport());
    // Both questions were graded, the unanswered one as wrong.
    const auto report = document->getGradeReportTree();
    EXPECT_EQ (report.getNumChildren(), 2);
    // Each question is worth 2 points: the answered one earns 2 and the other 0, which gives 2 out
    // of 4.
    EXPECT_FLOAT_EQ ((float) report["pointsPossible"], 4.0f);
    EXPECT_FLOAT_EQ ((float) report["pointsAchieved"], 2.0f);
    // The new report swaps the two commands: grading is off from now on and showing the report is
    // on.
    EXPECT_FALSE (enabled (gradeDocument));
    EXPECT_TRUE (enabled (showGradeReport));
}

// Covers the two ways around the alert: a timed practice with an unanswered question, and an
// untimed assignment with everything answered.
TEST_F (GradingWindowTest, ATimedAssignmentOrOneWithNothingIncompleteGradesAtOnce)
{
    for (const int type : { practice | timedFlag, required })
    {
        SCOPED_TRACE (type);
        auto* document = openAssignment (type);
        // Only the required type gets an answered question. The timed practice stays incomplete,
        // so for that type it is the timing alone that suppresses the alert.
        addQuestion (type == required);
        ASSERT_EQ (document->hasIncompleteItems(), type != required);
        ASSERT_TRUE (invoke (gradeDocument));
        EXPECT_EQ (topDialog(), nullptr);
        // Checked without pumping events in between, as no alert's answer has to be awaited.
        EXPECT_TRUE (document->hasGradeReport());
        // Closed so that the next pass works on its own document only.
        getDocumentManager().closeDocument (*document);
    }
}

// The alert's answer comes after the document was closed: nothing is graded, nothing read.
TEST_F (GradingWindowTest, ContinueGradingAfterTheDocumentClosedDoesNothing)
{
    // An incomplete practice is needed here, since only that brings up an alert whose answer can
    // come late.
    auto* document = openAssignment (practice);
    addQuestion (false);
    ASSERT_TRUE (invoke (gradeDocument));
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    // Closes the document while its alert is still up; from here on the pointer must not be used.
    getDocumentManager().closeDocument (*document);
    ASSERT_EQ (getDocumentManager().getNumDocuments(), 0);
    // The click is handled during the pump below, when the document it was meant for is gone.
    alert->getButton (1).triggerClick();
    pumpWindowEventsUntil ([&] { return topDialog() == nullptr; });
    EXPECT_EQ (getDocumentManager().getNumDocuments(), 0);
    EXPECT_EQ (topDialog(), nullptr);
}

// Checks everything a new attempt resets: the open panel, the markup of exercise scores, the
// report and the instance id. The markup of a plain score must survive.
TEST_F (GradingWindowTest, ContinuePracticeClearsTheMarkupAndReportAndStartsANewAttempt)
{
    setRole (1);
    // Continuing needs a graded assignment with incremental grading, which the second argument
    // provides.
    auto* document = openAssignment (practice, true);
    const auto score = addScore (AssessmentTypes::romanAnalysis);
    const auto plain = addScore (0);
    addQuestion (true);
    ASSERT_TRUE (invoke (gradeDocument));
    // The exercise score may count as incomplete and bring up the alert. If it does, button 1
    // continues the grading; if not, the report is already there.
    if (auto* alert = topAlert())
    {
        alert->getButton (1).triggerClick();
        pumpWindowEventsUntil ([&] { return document->hasGradeReport(); });
    }
    ASSERT_TRUE (document->hasGradeReport());
    // Grading must have left marks, or finding none after the command would prove nothing.
    ASSERT_GT (countMarkedTokens (score), 0);
    // Taken before the command runs, so that the plain score is compared with its own earlier
    // count and not with a fixed number.
    const int plainMarks = countMarkedTokens (plain);
    const auto attempt = document->getInstanceIdUnique();
    // A panel is opened only so that its closing by the command can be observed.
    content().getEditPanel().showControlPanel (panelIds::musicControls);
    ASSERT_TRUE (content().getEditPanel().isShowingPanel());
    ASSERT_TRUE (enabled (continuePractice));

    ASSERT_TRUE (window->getPeer()->handleKeyPress (
        juce::KeyPress ('r', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (content().getEditPanel().isShowingPanel());
    EXPECT_EQ (countMarkedTokens (score), 0);
    // A score that is no exercise keeps its analysis markup.
    EXPECT_EQ (countMarkedTokens (plain), plainMarks);
    EXPECT_FALSE (document->hasGradeReport());
    // A changed id is what tells the new attempt from the one that was graded.
    EXPECT_NE (document->getInstanceIdUnique(), attempt);
    EXPECT_TRUE (enabled (gradeDocument));
    EXPECT_FALSE (enabled (continuePractice));
}

// A practice of questions alone has no score to clear; it starts afresh all the same.
TEST_F (GradingWindowTest, ContinuePracticeOfQuestionsAloneStartsAfreshToo)
{
    auto* document = openAssignment (practice, true);
    addQuestion (true);
    // The only question is answered, so no alert comes up and the report can be expected at once.
    ASSERT_TRUE (invoke (gradeDocument));
    ASSERT_TRUE (document->hasGradeReport());
    const auto attempt = document->getInstanceIdUnique();
    ASSERT_TRUE (invoke (continuePractice));
    EXPECT_FALSE (document->hasGradeReport());
    EXPECT_NE (document->getInstanceIdUnique(), attempt);
    EXPECT_TRUE (enabled (gradeDocument));
}

// Runs the command three times on one graded document, with a different outcome in each block. The
// fake opener takes the place of the browser while its block lasts and records the addresses it is
// asked to open.
TEST_F (GradingWindowTest, ShowGradeReportOpensThePageOrSaysWhyNot)
{
    auto* document = openAssignment (required);
    addQuestion (true);
    ASSERT_TRUE (invoke (gradeDocument));
    ASSERT_TRUE (enabled (showGradeReport));

    {
        // Built with 0 the opener reports success; the 3 used further down makes it report a
        // failure, though it records the address either way.
        FakeOpener browser (0);
        ASSERT_TRUE (invoke (showGradeReport));
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return browser.targets().size() == 1; }));
        const auto address = browser.targets()[0];
        EXPECT_TRUE (address.startsWith ("file://"));
        // The address is a file URL, so it is turned back into a path to read the page that was
        // really written.
        const juce::File page (juce::URL (address).getLocalFile());
        EXPECT_TRUE (page.loadFileAsString().contains ("Grade Report for " + document->getTitle()));
        // The absence of an alert has no event to wait for, so a fixed time is allowed for a wrong
        // one to appear.
        pumpWindowEventsFor (300);
        EXPECT_EQ (topDialog(), nullptr);
    }

    // The page written, no browser started: the alert says so and where the page is.
    {
        FakeOpener failing (3);
        ASSERT_TRUE (invoke (showGradeReport));
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return topAlert() != nullptr; }));
        // The opener was asked once, so the failure lies in starting the browser and not in
        // writing the page.
        ASSERT_EQ (failing.targets().size(), 1);
        const juce::File page (juce::URL (failing.targets()[0]).getLocalFile());
        EXPECT_TRUE (page.existsAsFile());
        auto* alert = topAlert();
        EXPECT_EQ (alert->getTitleLabel().getText(), Commands::gradeReportFailureTitle);
        EXPECT_EQ (alert->getMessageLabel().getText(),
                   juce::String (Commands::gradeReportNoBrowserMessage) + "\n" + page.getFullPathName());
        ASSERT_EQ (alert->getNumButtons(), 2);
        EXPECT_EQ (alert->getButton (0).getButtonText(), "Copy Address");
        // The alert is closed here because the next block waits for topAlert to be non-null and
        // would otherwise find this one.
        closeDialogs();
    }

    // No page written (a file stands where its folder should be): no browser is asked, and the
    // alert names the folder.
    {
        const auto folder = Commands::getGradeReportFolder();
        // The folder has to go first, so that a plain file can take its name on the next line.
        ASSERT_TRUE (folder.deleteRecursively());
        ASSERT_TRUE (folder.replaceWithText ("in the way"));
        FakeOpener browser (0);
        ASSERT_TRUE (invoke (showGradeReport));
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return topAlert() != nullptr; }));
        EXPECT_TRUE (browser.targets().isEmpty());
        auto* alert = topAlert();
        EXPECT_EQ (alert->getTitleLabel().getText(), Commands::gradeReportFailureTitle);
        EXPECT_EQ (alert->getMessageLabel().getText(),
                   juce::String (Commands::gradeReportNotWrittenMessage) + "\n" + folder.getFullPathName());
        ASSERT_EQ (alert->getNumButtons(), 1);
        EXPECT_EQ (alert->getButton (0).getButtonText(), "Ok");
        closeDialogs();
        // Removes the blocking file, or no later report could be written to that folder.
        EXPECT_TRUE (folder.deleteFile());
    }
}

// Checks both the enabled state and what happens when the command is performed regardless of it,
// for several kinds of active container.
TEST_F (GradingWindowTest, ConvertScoreIsActiveOnlyOnAPlainScore)
{
    // Type 0 opens a document that is no assignment.
    openAssignment (0);
    const auto plain = addScore (0);
    const auto exercise = addScore (AssessmentTypes::romanAnalysis);
    auto text = ElementInsertion::makeTextBox();
    // A score element whose score could not be read (a damaged file).
    auto damaged = NotationElement::make();

    // The last column is the expected state. The empty tree in the first row is invalid and stands
    // for no active container.
    const std::tuple<const char*, juce::ValueTree, bool> rows[] = {
        { "nothing active", {}, false },
        { "plain score", plain, true },
        { "caret in a text box", text, false },
        { "assessment", exercise, false },
        { "score element without its score", damaged, false },
    };
    for (const auto& [name, container, active] : rows)
    {
        SCOPED_TRACE (name);
        activate (container, container);
        EXPECT_EQ (enabled (convertToAssessment), active);
        // Performing it when inactive shows nothing.
        Commands::getCommand (convertToAssessment)->perform (*app, window, nullptr, 0);
        EXPECT_EQ (content().findDialog (panelIds::scoreAssessmentDialog) != nullptr, active);
        // A dialog left open would make the next row find one that it did not open.
        closeDialogs();
    }
}

// An open dialog turns its own command off, which is what keeps a second one from opening; closing
// it turns the command on again.
TEST_F (GradingWindowTest, ShowGradingScaleOpensTheDialogOnceAndNeedsAnAssignment)
{
    openAssignment (required);
    ASSERT_TRUE (enabled (showGradingScale));
    ASSERT_TRUE (invoke (showGradingScale));
    auto* dialog = dynamic_cast<GradingScaleDialog*> (content().findDialog (panelIds::gradingScaleDialog));
    ASSERT_NE (dialog, nullptr);
    EXPECT_FALSE (enabled (showGradingScale));
    closeDialogs();
    EXPECT_TRUE (enabled (showGradingScale));
}

// The menus name the commands, active by the same rules.
TEST_F (GradingWindowTest, TheMenusHoldTheGradingItems)
{
    // Flattens a menu into strings: an enabled command item gives its name, a disabled one its
    // name followed by " off". As contains compares whole strings, finding "Grade Document" also
    // proves that the item is enabled.
    const auto items = [] (const juce::String& menuName)
    {
        juce::StringArray found;
        auto* model = getMainMenuModel();
        if (model == nullptr)
            return found;
        // The iterator refers to the menu: it is kept alive while iterated.
        const auto menu = model->getMenuForIndex (0, menuName);
        // The second argument makes the iterator go into submenus as well.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            // Items without a command manager have no command info to look up and are left out.
            if (item.commandManager == nullptr)
                continue;
            const auto* info = item.commandManager->getCommandForID (item.itemID);
            found.add ((info != nullptr ? info->shortName : juce::String()) + (item.isEnabled ? "" : " off"));
        }
        return found;
    };
    setRole (1);
    openAssignment (practice);
    addQuestion (true);
    auto file = items ("File");
    EXPECT_TRUE (file.contains ("Grade Document"));
    EXPECT_TRUE (file.contains ("Continue Practice off"));
    EXPECT_TRUE (file.contains ("Show Grade Report off"));
    EXPECT_TRUE (items ("View").contains ("Show Grading Scale"));

    setRole (4);
    // Holds both when the item is missing and when it is listed as disabled, since the disabled
    // text differs.
    EXPECT_FALSE (items ("File").contains ("Grade Document"));
    // The item is disabled because no score is active, not because of the role.
    EXPECT_TRUE (items ("Teacher").contains ("Convert Score To Assessment off"));
}

// The top bar shows the student's grade as soon as ctrl+G has graded the front document.
TEST_F (GradingWindowTest, GradingShowsTheGradeInTheTopBar)
{
    setRole (1);
    openAssignment (required);
    addQuestion (true);
    addQuestion (true);
    auto& bar = content().getTopBar();
    // The label has to be empty first, so that the text found later must come from this grading.
    EXPECT_EQ (bar.gradeLabel.getText(), "");
    ASSERT_TRUE (invoke (gradeDocument));
    // Both answers are right, which gives 4 of 4 points. 100% lies above the 97 that the default
    // scale asks for an A+.
    EXPECT_EQ (bar.gradeLabel.getText(), "100% A+");
    EXPECT_FALSE (bar.gradeButton.getButton().isEnabled());
}

// An item of a Roman Composition whose chord still holds a rest: one chord of the roman-
// numeral generator's kind ("A: ii6", D4 F#4 B4 as one chord in the treble clef), converted,
// its top note made a rest by the teacher. The student who leaves the rest and grades loses
// the item as unfinished (969, "Sonority contains 1 incomplete note."), not as a wrong chord.
TEST_F (GradingWindowTest, ARestLeftInAChordGradesTheItemAsIncomplete)
{
    // Prepares the score as the teacher would, switches to the student role, grades, and then
    // reads the deductions from the report.
    auto* document = openAssignment (required);
    scoretest::ScoreMaker m;
    m.part ({ 1 }, { 1 });
    const KeyCodeValue aMajor = makeKeyCode (8 + 3, Mode::major);
    m.clef (1, 1).key (1, 1, aMajor).meter (1, 1);
    // The three notes share onset 0 and length 1; the two added with chordNote join the first in
    // one chord.
    m.note (1, 1, Ratio (0), Ratio (1), scoretest::pitch (Letter::D, 4));
    m.chordNote (1, 1, Ratio (0), Ratio (1), scoretest::pitch (Letter::F, 4, Accidental::sharp));
    m.chordNote (1, 1, Ratio (0), Ratio (1), scoretest::pitch (Letter::B, 4));
    m.barline (1, 1);
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    music->walk (m.score, true);
    const auto tree = window->insertScore (std::move (music));
    ASSERT_TRUE (tree.isValid());
    auto score = scoreOf (tree);
    ASSERT_NE (score, nullptr);
    {
        ScopedLayoutLock lock;
        ScopedObjectLock objectLock (score);
        // The analysis runs while all three notes still sound, so it sees the complete chord. Run
        // after the note became a rest, it would work from a different sonority.
        score->runAnalysis();
        score->setAssessmentType (AssessmentTypes::romanComposition);
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        score->getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        graph::NoteNode* top = nullptr;
        // Picks the note with the highest staff position, here the B4, without relying on the
        // order in which the nodes were collected.
        for (auto* node : nodes)
            if (auto* note = dynamic_cast<graph::NoteNode*> (node))
                if (top == nullptr || note->staffPosition() > top->staffPosition())
                    top = note;
        ASSERT_NE (top, nullptr);
        ASSERT_TRUE (score->toggleNoteToRest (top));
        ASSERT_TRUE (top->isIncomplete());
    }
    // The block above has released both locks before the layout is finished here.
    view->finishLayoutNow (layoutThread);

    setRole (1);
    ASSERT_TRUE (invoke (gradeDocument));
    // The last button is the one that continues. No alert is also accepted, as the wait below only
    // looks for the report.
    if (auto* alert = topAlert())
        alert->getButton (alert->getNumButtons() - 1).triggerClick(); // "Continue Grading"
    pumpWindowEventsUntil ([&] { return document->hasGradeReport(); });
    ASSERT_TRUE (document->hasGradeReport());

    const auto report = document->getGradeReportTree();
    ASSERT_EQ (report.getNumChildren(), 1);
    const auto assessment = report.getChild (0);
    EXPECT_EQ (assessment[GradeKeys::assessmentName].toString(), "Roman Composition");
    juce::Array<juce::ValueTree> items;
    // An assessment can have children of other kinds, so only the composition items are collected.
    for (const auto& item : assessment)
        if (item[GradeKeys::itemType].toString() == "compositionItem")
            items.add (item);
    ASSERT_EQ (items.size(), 1);
    // An item worth nothing would also achieve 0 points, so it must first be shown to be worth
    // something.
    EXPECT_GT ((double) items[0][GradeKeys::pointsPossible], 0.0);
    EXPECT_EQ ((double) items[0][GradeKeys::pointsAchieved], 0.0);
    juce::StringArray deductions;
    for (const auto& deduction : items[0])
        deductions.add (deduction[GradeKeys::name].toString() + ": " + deduction[GradeKeys::text].toString());
    // One deduction, the unfinished chord's, and none of a wrong quality, inversion or root.
    ASSERT_EQ (deductions.size(), 1) << deductions.joinIntoString ("\n");
    EXPECT_TRUE (deductions[0].endsWith ("Sonority contains 1 incomplete note.")) << deductions[0];
    EXPECT_FALSE (deductions[0].contains ("Incorrect")) << deductions[0];
}
