/*
 * Drives the music inspector and the student's notation panel inside a real main window and checks
 * what they enable and what they write into the score. The fixture starts the application and
 * looks up both panels; openScore makes a document with a score and activates it, and
 * setEditTarget, called under the score's object lock, picks the note or token that the controls
 * act on. Clicks and posted messages have to pass through the message loop before their results
 * are read. Those results come from the score, its house and the document's undo manager, and
 * several tests also demand that the count of lock-order violations does not grow.
 */
#include "LayoutExpectations.h"
#include "app/WindowTestSupport.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ui/EditPanel.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "analysis/graph/AnalysisToken.h"
#include "analysis/TypedRoman.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/House.h"
#include "engraving/PieceFixtures.h"
#include "panels/AnalysisDisplayControls.h"
#include "panels/MusicControls.h"
#include "panels/NotationControls.h"
#include "panels/NotationPanel.h"
#include "panels/ScoreAssessmentControls.h"
#include "document/ScoreSettingActions.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct MusicControlsWindowTest : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        // The factories are filled before the window is made, so that the music inspector and the
        // notation panel exist when they are looked up below.
        registerMusicPanels (getPanelFactories());
        // JUCE's own application factory yields null, since the test constructs Veltrana3 itself.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        app = std::make_unique<Veltrana3> (std::make_unique<HeadlessWindowSteps>());
        // A fatal failure inside the helper would return from the helper only; the wrapper makes
        // SetUp stop as well, before the window pointer is used.
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
        music = dynamic_cast<MusicControls*> (window->getMainComponent().getEditPanel().findControlPanel (panelIds::musicControls));
        ASSERT_NE (music, nullptr);
        notationPanel = dynamic_cast<NotationPanel*> (window->getMainComponent().findContextualPanel (panelIds::notationPanel));
        ASSERT_NE (notationPanel, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp skipped. In that case neither the panel
        // factories nor the application were set up, so there is nothing to undo.
        if (app == nullptr)
            return;
        // The application shuts down while JUCE is still initialised; the initialiser goes after
        // it, and the panel factories are emptied last.
        shutDownWindowApp (app);
        gui = nullptr;
        getPanelFactories().clear();
    }

    void setRole (int role) { app->getUserData().setProperty ("role", role, nullptr); }

    // A new document in front holding a chorale score of the assessment type, made the
    // active element; graded adds a grade report.
    Vl2NotationFlow* openScore (AssessmentType type, bool graded = false)
    {
        // Activating the element comes last, so that the panels are brought up to date from a
        // score that already has its type and its grade report.
        document = openCaretAtEndView().document;
        element = window->insertScore (std::unique_ptr<menc::Music> (piecetest::musicOf (piecetest::repeatedBars (2))));
        auto* score = scoreOfElement (element);
        if (score == nullptr)
            return nullptr;
        if (type != 0)
        {
            ScopedObjectLock object (*score);
            // Whatever the call prints is kept out of the test's log. GoogleTest allows one
            // capture of standard output at a time, so nothing in between may start another.
            testing::internal::CaptureStdout();
            score->setAssessmentType (type);
            testing::internal::GetCapturedStdout();
        }
        // An empty "assessments" entry is enough to count as graded: with role 1 the document then
        // answers true to isStudentWork(), which the test of enabled states asserts.
        if (graded)
            document->getGradeReportTree().appendChild (juce::ValueTree ("assessments"), nullptr);
        getDocumentManager().setActiveElement (element, document->getDocumentTree());
        return score;
    }

    // Notes are found through their chord, which carries the voice number. The result is the front
    // note of the first matching chord in the order the music lists its nodes, or null when the
    // voice has none.
    graph::NoteNode* firstNote (Vl2NotationFlow& score, int voice = 1)
    {
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        score.getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        for (auto* node : nodes)
            if (auto* chord = dynamic_cast<graph::ChordToken*> (node); chord != nullptr && chord->cachedVoiceId == voice)
                return chord->noteNodes().front();
        return nullptr;
    }
    // The first token in collection order, null for a score without tokens, so callers assert the
    // result before they use it.
    graph::AnalysisToken* firstToken (Vl2NotationFlow& score)
    {
        std::vector<graph::AnalysisToken*> tokens;
        graph::collectAnalysisTokens (score.getMusic()->getTop(), tokens);
        return tokens.empty() ? nullptr : tokens.front();
    }

    bool notationPanelShown() { return window->getMainComponent().getShownContextualPanel() == notationPanel; }
    // isVisible() reads the component's own flag, so a button on a tab that is not in front can
    // still count as usable. isEnabled() also asks the parents, so switching off the whole
    // assessment panel makes each button in it unusable.
    static bool usable (juce::Component* c) { return c != nullptr && c->isVisible() && c->isEnabled(); }

    // Members are destroyed in reverse order, so the application goes before the JUCE initialiser
    // and the config home outlives both. The raw pointers below own nothing: the panels live in
    // the window, and document and score change with each openScore.
    ScopedConfigHome config;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Veltrana3> app;
    MainWindow* window = nullptr;
    MusicControls* music = nullptr;
    NotationPanel* notationPanel = nullptr;
    Document* document = nullptr;
    juce::ValueTree element;
};

TEST_F (MusicControlsWindowTest, AScoreShowsMusicAndAnUnknownTabSelectsNone)
{
    auto* score = openScore (0);
    ASSERT_NE (score, nullptr);
    EXPECT_TRUE (music->isVisible());
    EXPECT_EQ (music->getName(), "Music");
    EXPECT_EQ (music->getTabs().getNumTabs(), 3);
    EXPECT_EQ (music->getTabs().getTabNames(), juce::StringArray ({ "Notation", "Analysis", "Assessment" }));
    // showTab takes a panel name such as "AnalysisControls", not the title written on the tab. An
    // unknown name deselects, giving index -1, instead of leaving the previous tab in front.
    music->showTab ("AnalysisControls");
    EXPECT_EQ (music->getTabs().getCurrentTabIndex(), 1);
    music->showTab ("AssessmentControls");
    EXPECT_EQ (music->getTabs().getCurrentTabIndex(), 2);
    music->showTab ("NoSuchControls");
    EXPECT_EQ (music->getTabs().getCurrentTabIndex(), -1);
}

// Enabled states of the three tabs for every role, kind of score and edit target.
TEST_F (MusicControlsWindowTest, EnabledStatesFollowRoleScoreAndTarget)
{
    // The two lowest bits of the type tell the kinds apart, as the masks further down use them:
    // 273 & 3 is 1 (analysis), 274 & 3 is 2 (composition), 275 & 3 is 3 (both). Type 0 is a plain
    // score without assessment.
    struct ScoreKind
    {
        const char* name;
        AssessmentType type;
        bool graded;
    };
    const ScoreKind kinds[] { { "plain", 0, false },       { "analysis", 273, false }, { "composition", 274, false },
                              { "combined", 275, false },  { "graded", 275, true } };
    // Two roles, five kinds and three targets make 30 passes, each with a document of its own.
    // Role 4 is the teacher here and role 1 the student.
    for (int role : { 4, 1 })
        for (const auto& kind : kinds)
            for (int target = 0; target < 3; ++target) // none, note, token
            {
                setRole (role);
                auto* score = openScore (kind.type, kind.graded);
                ASSERT_NE (score, nullptr);
                const bool student = role == 1;
                if (student && kind.graded)
                {
                    // If the report did not turn the document into student work, the locked state
                    // expected below would have no cause, so the pass stops here.
                    ASSERT_TRUE (document->isStudentWork());
                }
                // Notes and tokens are different classes, so both are cast to their common base to
                // give the conditional expression one type.
                graph::Node* node = target == 1 ? static_cast<graph::Node*> (firstNote (*score))
                                  : target == 2 ? static_cast<graph::Node*> (firstToken (*score)) : nullptr;
                ASSERT_TRUE (target == 0 || node != nullptr);
                {
                    // The block confines the object lock to the change of target; it is released
                    // before the controls are read.
                    ScopedObjectLock object (*score);
                    score->setEditTarget (node);
                }
                const auto label = juce::String (kind.name) + (student ? " student " : " teacher ") + juce::String (target);
                auto& notation = music->getNotationControls();
                auto& analysis = music->getAnalysisControls();
                auto& assessment = music->getAssessmentControls();

                // Three steps of permission: only a student on graded work loses all editing; a
                // student on any assessed score also loses the analysis tab; the assessment tab
                // needs a teacher and an assessed score. A student on the ungraded 273 score thus
                // has editable true but analysisOn and assessmentOn false, and keeps the notation
                // tab.
                const bool editable = ! (student && kind.graded);
                const bool assessing = kind.type != 0;
                const bool analysisOn = editable && ! (student && assessing);
                const bool assessmentOn = editable && assessing && ! student;
                EXPECT_EQ (notation.isEnabled(), editable) << label;
                EXPECT_EQ (notation.getSymbols().isEnabled(), editable && target == 1) << label;
                EXPECT_EQ (notation.getStaffAndSystem().showClefs.isEnabled(), editable && ! assessing) << label;
                // Locking the layout depends on the spacing algorithm the score came with, so this
                // is read from its house and not assumed.
                const bool spacing2 = score->house->musicSpacingAlgorithm == 2;
                EXPECT_EQ (notation.getStaffAndSystem().lockLayout.isEnabled(), editable && spacing2 && ! student) << label;
                EXPECT_EQ (notation.getStaffAndSystem().startNewLine.isEnabled(), editable && ! student) << label;
                EXPECT_EQ (analysis.isEnabled(), analysisOn) << label;
                EXPECT_EQ (analysis.getCustomLabel().isEnabled(), analysisOn && target == 1) << label;
                EXPECT_EQ (assessment.isEnabled(), assessmentOn) << label;
                if (! kind.graded || ! student)
                {
                    // For a teacher with a token selected on the combined score, 275 has both bits
                    // set: "Convert All" and "Hide Entry" are usable, "Convert Note" is not
                    // because it wants a note, and "Show Answer" is not because it wants exactly
                    // 273.
                    const bool composition = (kind.type & 2) != 0, analysed = (kind.type & 1) != 0;
                    EXPECT_EQ (usable (assessment.findButton ("Convert Note")), assessmentOn && composition && target == 1) << label;
                    EXPECT_EQ (usable (assessment.findButton ("Convert All")), assessmentOn && composition) << label;
                    EXPECT_EQ (usable (assessment.findButton ("Hide Entry")), assessmentOn && analysed && target == 2) << label;
                    EXPECT_EQ (usable (assessment.findButton ("Show Answer")), assessmentOn && kind.type == 273 && target == 2) << label;
                    EXPECT_EQ (usable (assessment.findButton ("Points & Errors...")), assessmentOn) << label;
                }
                // The student's panel comes up for a note even on graded work, where the notation
                // tab itself is disabled.
                EXPECT_EQ (notationPanelShown(), student && target == 1) << label;
                // From here on score and node must not be used; the next pass opens a fresh
                // document and fetches its own.
                getDocumentManager().closeDocument (*document);
            }
    EXPECT_EQ (getLockOrderViolations(), 0);
}

TEST_F (MusicControlsWindowTest, NotationTabShowsAndWritesTheHouseCopy)
{
    setRole (4);
    auto* score = openScore (0);
    ASSERT_NE (score, nullptr);
    score->house->SpaceHeight = 0.0833333f;
    score->house->musicSpacingAlgorithm = 2;
    // The two house fields were written behind the panel's back, so the element is activated again
    // to make the controls read them.
    getDocumentManager().setActiveElement (element, document->getDocumentTree());
    auto& controls = music->getNotationControls().getStaffAndSystem();
    // The space height of about one twelfth appears as exactly 6, so the control shows it in
    // another unit and without the rounding error of the float.
    EXPECT_DOUBLE_EQ (controls.sliders[0].getValue(), 6.0);
    EXPECT_TRUE (controls.lockLayout.isEnabled());

    // A synchronous notification runs the slider's listeners before setValue returns, so the house
    // can be read at once without pumping messages.
    controls.sliders[6].setValue (10.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (score->house->sonorityNumberTextSize, 10.0f);
    EXPECT_FLOAT_EQ (score->house->markupTextSize, 20.0f);

    // "Show clefs": undo gives back the value read at the click.
    const bool clefs = score->house->engraveClef;
    controls.showClefs.setToggleState (! clefs, juce::sendNotificationSync);
    EXPECT_EQ (score->house->engraveClef, ! clefs);
    ASSERT_TRUE (document->getUndoManager().undo());
    EXPECT_EQ (score->house->engraveClef, clefs);

    // "Start new line" on a score that has not been laid out inserts nothing.
    const int children = document->getDocumentTree().getNumChildren();
    EXPECT_TRUE (clickAndWaitForTheClick (controls.startNewLine));
    EXPECT_EQ (document->getDocumentTree().getNumChildren(), children);

    // Accidentals through the symbols: double flat writes 0; undo makes the note the target again.
    auto* note = firstNote (*score);
    {
        ScopedObjectLock object (*score);
        score->setEditTarget (note);
    }
    auto& symbols = music->getNotationControls().getSymbols();
    EXPECT_TRUE (clickAndWaitForTheClick (symbols.getSymbolButton (4)));
    EXPECT_EQ (note->accidental(), Accidental::doubleFlat);
    {
        // With the target cleared first, only the undo can account for the note being the target
        // again.
        ScopedObjectLock object (*score);
        score->setEditTarget (nullptr);
    }
    ASSERT_TRUE (document->getUndoManager().undo());
    EXPECT_EQ (score->getEditTargetNote(), note);
    EXPECT_EQ (getLockOrderViolations(), 0);
}

TEST_F (MusicControlsWindowTest, AnalysisTabLabelsReadAsWordsAndFitTheirBounds)
{
    auto* score = openScore (0);
    ASSERT_NE (score, nullptr);
    music->showTab ("AnalysisControls");
    auto& analysis = music->getAnalysisControls();
    // The label can be measured only once the tab is on screen and has a size. The wait can run
    // out without that, hence the assertion after it.
    pumpWindowEventsUntil ([&] { return analysis.isShowing() && analysis.getWidth() > 0; });
    ASSERT_TRUE (analysis.isShowing());

    auto& label = analysis.getStyleLabel();
    EXPECT_EQ (label.getText(), "Theory Line Symbols");
    const auto border = label.getBorderSize();
    // The text has the label's width less its border to itself; anything longer would be squeezed
    // or cut when drawn.
    EXPECT_LE (label.getFont().getStringWidthFloat (label.getText()), (float) (label.getWidth() - border.getLeftAndRight()));
    EXPECT_LE (label.getFont().getHeight(), (float) (label.getHeight() - border.getTopAndBottom()));

    layoutexpect::expectChildrenInside (analysis);
    layoutexpect::expectSiblingsApart (analysis, [] (const juce::Component&) { return true; });
}

TEST_F (MusicControlsWindowTest, AnalysisTabStoresStylesAndNeverWritesAnEmptyLabel)
{
    setRole (4);
    auto* score = openScore (0);
    ASSERT_NE (score, nullptr);
    auto& analysis = music->getAnalysisControls();
    // The stored style is the item's id less 8: 15 gives 7 and 20 gives 12.
    analysis.getStyleBox().setSelectedId (15, juce::sendNotificationSync);
    EXPECT_EQ (score->theoryLineDisplayStyle, 7);
    analysis.getStyleBox().setSelectedId (20, juce::sendNotificationSync);
    EXPECT_EQ (score->theoryLineDisplayStyle, 12);

    EXPECT_FALSE (analysis.getCustomLabel().isEnabled());
    EXPECT_TRUE (analysis.getCustomLabel().isEmpty());

    auto* note = firstNote (*score);
    {
        ScopedObjectLock object (*score);
        score->setEditTarget (note);
    }
    EXPECT_TRUE (analysis.getCustomLabel().isEnabled());
    // The editor's change reaches the note through the message loop, so the property is waited for
    // and not read straight away.
    analysis.getCustomLabel().setText ("pt", true);
    pumpWindowEventsUntil ([&] { return note->properties["CustomAnnotation"] == "pt"; });
    EXPECT_EQ (note->properties["CustomAnnotation"], "pt");
    // The selection moves on and the panel closes: the label stays as it was.
    {
        ScopedObjectLock object (*score);
        // The note of voice 2 has no custom label. A panel that wrote its field back while
        // refreshing or closing would leave an empty one there or wipe the "pt" of the first note.
        score->setEditTarget (firstNote (*score, 2));
    }
    getDocumentManager().setActiveElement ({}, {});
    pumpWindowEventsUntil ([&] { return ! music->isVisible(); });
    EXPECT_EQ (note->properties["CustomAnnotation"], "pt");
    // Counting the entries tells a missing property from an empty one, which a comparison of texts
    // would not.
    EXPECT_TRUE (firstNote (*score, 2)->properties.count ("CustomAnnotation") == 0);
    EXPECT_FALSE (music->isVisible());
}

TEST_F (MusicControlsWindowTest, AssessmentButtonsOnATokenAndConvertAllBothWays)
{
    setRole (4);
    auto* score = openScore (275);
    ASSERT_NE (score, nullptr);
    auto& assessment = music->getAssessmentControls();
    auto* token = firstToken (*score);
    {
        ScopedObjectLock object (*score);
        score->setEditTarget (token);
    }
    // On the combined type 275 both answer buttons stay off even with a token selected, while
    // hiding and unhiding an entry remain possible.
    EXPECT_FALSE (assessment.findButton ("Show Answer")->isEnabled());
    EXPECT_FALSE (assessment.findButton ("Clear Answer")->isEnabled());
    EXPECT_TRUE (assessment.findButton ("Hide Entry")->isEnabled());
    EXPECT_TRUE (assessment.findButton ("Unhide Entry")->isEnabled());

    {
        ScopedObjectLock object (*score);
        score->setEditTarget (nullptr);
    }
    // Gives the rests and the total of notes in voices 1 to 4. The nodes are collected anew for
    // each count, so the result holds even if a conversion replaced some of them.
    const auto countRests = [this, score] {
        int rests = 0, notes = 0;
        for (int voice = 1; voice <= 4; ++voice)
        {
            std::vector<graph::Node*> nodes;
            std::vector<graph::Link*> links;
            score->getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
            for (auto* node : nodes)
                if (auto* n = dynamic_cast<graph::NoteNode*> (node); n != nullptr && n->chordToken()->cachedVoiceId == voice)
                {
                    ++notes;
                    rests += n->isRest() ? 1 : 0;
                }
        }
        return std::pair (rests, notes);
    };
    const int before = countRests().first;
    // The direction of "Convert All" is static state shared by all such panels and may be left
    // over from earlier use. Starting from false, the first click turns all counted notes into
    // rests and the second brings back the earlier number of rests.
    ScoreAssessmentControls::convertAllToRest() = false;
    EXPECT_TRUE (clickAndWaitForTheClick (*assessment.findButton ("Convert All")));
    EXPECT_EQ (countRests().first, countRests().second);
    EXPECT_TRUE (clickAndWaitForTheClick (*assessment.findButton ("Convert All")));
    EXPECT_EQ (countRests().first, before);
    EXPECT_EQ (getLockOrderViolations(), 0);
}

TEST_F (MusicControlsWindowTest, StudentsNotationPanelRestsAChordAndLeavesLockedNotesAlone)
{
    setRole (1);
    auto* score = openScore (0);
    ASSERT_NE (score, nullptr);
    auto* first = firstNote (*score);
    auto* chord = first->chordToken();
    // Two notes are linked to the first note's chord by hand, so that it has three and the effect
    // of a rest on a whole chord can be seen.
    std::vector<graph::NoteNode*> triad { first };
    for (int position : { 2, 4 })
    {
        auto* note = new graph::NoteNode;
        note->pitch = StaffPitchWord (position, Accidental::natural);
        chord->addLink (note, graph::NoteLink, graph::forward);
        triad.push_back (note);
    }
    {
        // The target is one of the added notes, not the front one. The rest must still fall to the
        // whole chord: the front note stays and becomes the rest, the others leave the chord, and
        // their pointers in triad are not used again.
        ScopedObjectLock object (*score);
        score->setEditTarget (triad[1]);
    }
    ASSERT_TRUE (notationPanelShown());
    EXPECT_TRUE (clickAndWaitForTheClick (notationPanel->getSymbols().getSymbolButton (5)));
    EXPECT_EQ (chord->noteNodes(), std::vector<graph::NoteNode*> { first });
    EXPECT_TRUE (first->isRest());
    EXPECT_FALSE (notationPanelShown()); // the target was cleared

    // A locked note is not changed.
    auto* locked = firstNote (*score, 2);
    locked->locked = true;
    {
        ScopedObjectLock object (*score);
        score->setEditTarget (locked);
    }
    // A copy taken before the click. The raw words are compared afterwards, so a change to any
    // part of the pitch would show.
    const auto word = locked->pitch;
    EXPECT_TRUE (clickAndWaitForTheClick (notationPanel->getSymbols().getSymbolButton (2)));
    EXPECT_EQ (locked->pitch.raw(), word.raw());

    // A barline hides the panel.
    {
        ScopedObjectLock object (*score);
        score->setEditTarget (firstNote (*score, 3));
    }
    EXPECT_TRUE (notationPanelShown());
    // This barline never enters the score; it is handed straight to the panel as the new
    // selection. The note of voice 3 had just brought the panel up, so its hiding is a real
    // change.
    graph::BarlineToken barline;
    notationPanel->selectionChanged (&barline);
    EXPECT_FALSE (notationPanelShown());
    EXPECT_EQ (getLockOrderViolations(), 0);
}
TEST_F (MusicControlsWindowTest, EveryHandlerKeepsTheLockOrderAndItsSwitchesUndo)
{
    setRole (4);
    auto* score = openScore (275);
    ASSERT_NE (score, nullptr);
    // The count so far is the baseline, so that only violations added by this test's own handlers
    // fail it.
    const int violations = getLockOrderViolations();
    // Runs the message loop for 20 milliseconds, so that updates posted by the handlers are
    // carried out before the next group of controls is used.
    const auto pumpMessages = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };
    {
        ScopedObjectLock object (*score);
        score->setEditTarget (firstNote (*score));
    }
    // Every switch of the analysis tab: one undo step each, undone in turn.
    auto& analysis = music->getAnalysisControls();
    for (int kind = 1; kind <= 12; ++kind)
    {
        const bool before = UndoRedoButton::read (*score, kind);
        EXPECT_TRUE (clickAndWaitForTheClick (*analysis.getSwitch (kind))) << kind;
        // Kind 12 has to leave an undo step like the others, but its value is not required to
        // differ after the click.
        if (kind != 12)
        {
            EXPECT_NE (UndoRedoButton::read (*score, kind), before) << kind;
        }
        // Undoing at once puts the score back for the next switch, and a click that recorded
        // nothing fails here.
        ASSERT_TRUE (document->getUndoManager().undo()) << kind;
        EXPECT_EQ (UndoRedoButton::read (*score, kind), before) << kind;
    }
    EXPECT_TRUE (clickAndWaitForTheClick (analysis.getSearchButton()));
    analysis.getStyleBox().setSelectedId (10, juce::sendNotificationSync);
    // The notation tab's switches and sliders.
    auto& staff = music->getNotationControls().getStaffAndSystem();
    for (auto* toggle : { &staff.showMeters, &staff.showClefs })
        EXPECT_TRUE (clickAndWaitForTheClick (*toggle));
    // One interval is the smallest step a slider can hold, enough to make its value differ and its
    // handler run.
    for (auto& slider : staff.sliders)
        slider.setValue (slider.getValue() + slider.getInterval(), juce::sendNotificationSync);
    pumpMessages();
    // The assessment tab's buttons on a note, then on a token.
    auto& assessment = music->getAssessmentControls();
    for (const char* text : { "Convert Note", "Convert Chord", "Convert Voice", "Lock Note", "Lock Voice", "Unlock Voice" })
    {
        ASSERT_NE (assessment.findButton (text), nullptr) << text;
        EXPECT_TRUE (clickAndWaitForTheClick (*assessment.findButton (text))) << text;
    }
    {
        ScopedObjectLock object (*score);
        score->setEditTarget (firstToken (*score));
    }
    for (const char* text : { "Hide Entry", "Unhide Entry", "Friendly Key" })
    {
        EXPECT_TRUE (clickAndWaitForTheClick (*assessment.findButton (text))) << text;
    }
    EXPECT_EQ (getLockOrderViolations(), violations);
    // Everything recorded undoes without trouble.
    while (document->getUndoManager().canUndo())
        if (! document->getUndoManager().undo())
            break;
    EXPECT_EQ (getLockOrderViolations(), violations);
}

// The score as it would be stored.
juce::MemoryBlock scoreBytes (Vl2NotationFlow& score)
{
    // Comparing these bytes covers what is saved with the score and leaves out passing state such
    // as the selection. The object lock keeps the score still while it is written, and the block
    // returned is a copy that outlives the stream.
    juce::MemoryOutputStream out;
    ScopedObjectLock object (score);
    EXPECT_TRUE (writeNotationPayload (out, &score));
    return out.getMemoryBlock();
}

TEST_F (MusicControlsWindowTest, DirectScoreEditsAreUndoStepsThatMarkTheDocumentModified)
{
    setRole (4);
    auto* score = openScore (273);
    ASSERT_NE (score, nullptr);
    auto& assessment = music->getAssessmentControls();
    auto& analysis = music->getAnalysisControls();
    auto& staff = music->getNotationControls().getStaffAndSystem();
    // The lock ends with the lambda, so the clicks that follow run without holding it.
    const auto target = [&] (graph::Node* node) {
        ScopedObjectLock object (*score);
        score->setEditTarget (node);
    };
    // A failed assertion leaves only this lambda. The loop below carries on and then also reports
    // that the edit changed nothing.
    const auto press = [&] (const char* text) {
        auto* button = assessment.findButton (text);
        ASSERT_TRUE (usable (button)) << text;
        EXPECT_TRUE (clickAndWaitForTheClick (*button));
    };
    // Whatever prepare does is wiped from the undo history before the original bytes are taken;
    // act is the edit under test. For "Clear Answer", prepare shows the answer, so that clearing
    // it has something to change.
    struct Edit
    {
        std::string name;
        std::function<void()> prepare, act;
    };
    // The analysis names the key at the first token, so that "Friendly Key" applies there.
    graph::AnalysisToken* keyToken = nullptr;
    {
        ScopedObjectLock object (*score);
        testing::internal::CaptureStdout();
        score->runAnalysis();
        testing::internal::GetCapturedStdout();
        std::vector<graph::AnalysisToken*> tokens;
        graph::collectAnalysisTokens (score->getMusic()->getTop(), tokens);
        for (auto* token : tokens)
            if (keyToken == nullptr && token->automaticOrOverride().isDirect())
                keyToken = token;
    }
    ASSERT_NE (keyToken, nullptr);
    // Selecting the token belongs to each edit's preparation because the loop clears the target
    // after every edit.
    const auto onToken = [&] { target (keyToken); };
    std::vector<Edit> edits;
    // The text is captured by value, as is the row further down, because the loop variable is gone
    // by the time the edit runs. The things captured by reference live until the end of the test.
    for (const char* text : { "Show Answer", "Hide Entry", "Friendly Key" })
        edits.push_back ({ text, onToken, [&, text] { press (text); } });
    // Clear Answer and Unhide Entry take back what Show Answer and Hide Entry did.
    edits.push_back ({ "Clear Answer", [&] { onToken(); press ("Show Answer"); }, [&] { press ("Clear Answer"); } });
    edits.push_back ({ "Unhide Entry", [&] { onToken(); press ("Hide Entry"); }, [&] { press ("Unhide Entry"); } });
    for (int row = 0; row < 7; ++row)
        edits.push_back ({ "slider " + std::to_string (row), [] {}, [&, row] {
            auto& slider = staff.sliders[(size_t) row];
            slider.setValue (slider.getValue() + 2 * slider.getInterval(), juce::sendNotificationSync);
        } });
    // The note is looked up again at each use and not kept, so no pointer has to survive an undo
    // or redo. The wait lets the editor's change arrive before the edited bytes are taken.
    edits.push_back ({ "custom label", [&] { target (firstNote (*score)); }, [&] {
        analysis.getCustomLabel().setText ("pt", true);
        pumpWindowEventsUntil ([&] { return firstNote (*score)->properties["CustomAnnotation"] == "pt"; });
    } });

    auto& undoManager = document->getUndoManager();
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        edit.prepare();
        // Messages still waiting from the preparation are delivered before the history is cleared
        // and the mark removed; delivered later, their effects would count as part of the edit.
        deliverPostedMessages();
        undoManager.clearUndoHistory();
        document->setModified (false);
        const auto original = scoreBytes (*score);
        edit.act();
        deliverPostedMessages();
        const auto edited = scoreBytes (*score);
        EXPECT_NE (original, edited) << "the edit changed nothing that is stored";
        EXPECT_TRUE (document->isModified()) << "closing would ask nothing";
        ASSERT_TRUE (undoManager.canUndo());

        // Undo gives the score of before and takes the modified mark away; redo the edit.
        while (undoManager.canUndo())
            ASSERT_TRUE (undoManager.undo());
        // The modified mark may follow the undo through a posted message, so the queue is emptied
        // before it is read; the same holds after the redo.
        deliverPostedMessages();
        EXPECT_EQ (scoreBytes (*score), original);
        EXPECT_FALSE (document->isModified());
        while (undoManager.canRedo())
            ASSERT_TRUE (undoManager.redo());
        deliverPostedMessages();
        EXPECT_EQ (scoreBytes (*score), edited);
        EXPECT_TRUE (document->isModified());
        target (nullptr);
    }
    EXPECT_EQ (getLockOrderViolations(), 0);
}
} // namespace

namespace
{
// The points pane of the call-out that "Points & Errors..." opened, or null.
DistributionPane* shownPointsPane()
{
    // A call-out can be a window of its own on the desktop and not a child of the main window, so
    // the search goes through the desktop's components and then the call-out's direct children.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* callout = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            for (auto* child : callout->getChildren())
                if (auto* pane = dynamic_cast<DistributionPane*> (child))
                    return pane;
    return nullptr;
}

// The slider's own "+" or "-" button, as the pane shows it.
juce::Button* stepButton (juce::Slider& slider, const juce::String& text)
{
    // A slider with step buttons keeps them as child components that carry the sign as their text.
    // Null means that the slider has no such button.
    for (auto* child : slider.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}
} // namespace

// "Points & Errors..." on a Roman Analysis score: six times "-" and five times "+" on the
// points per item of its pane. Every slider shows what the score stores, also in the pane
// the button opens again, and grading deducts exactly that.
TEST_F (MusicControlsWindowTest, ThePointsPaneShowsWhatTheScoreStoresAndGradingDeducts)
{
    setRole (4);
    auto* score = openScore (273);
    ASSERT_NE (score, nullptr);
    music->showTab ("AssessmentControls");
    auto* open = music->getAssessmentControls().findButton ("Points & Errors...");
    ASSERT_TRUE (usable (open));
    // A row's position in the pane need not be its place in the score's distribution, so stored
    // values are looked up through the row's index.
    const auto rows = distributionRows (273);
    const auto expectShownIsStored = [&] (DistributionPane& pane, const std::string& when) {
        ASSERT_EQ (pane.getNumRows(), (int) rows.size());
        for (int row = 0; row < pane.getNumRows(); ++row)
        {
            auto& slider = pane.getSlider (row);
            const double stored = score->pointDistribution.getValue (rows[(size_t) row].index);
            EXPECT_EQ (slider.getValue(), stored) << when << ": " << rows[(size_t) row].label;
            EXPECT_EQ (slider.getTextFromValue (slider.getValue()), slider.getTextFromValue (stored)) << when;
        }
    };

    // The pane as the button makes it for the score, its buttons clicked. (The call-out the
    // button puts it in goes away whenever the window under it is moved, which the display
    // of the tests may do at any time.)
    DistributionPane pane (273, score);
    // Row 0 holds the points per item. In steps of 0.1 it goes from 1.0 down to 0.4 with six
    // clicks and back up to 0.9 with five. Repeated steps add small floating-point errors, hence
    // the tolerance in the checks below.
    auto& perItem = pane.getSlider (0);
    for (auto [text, times] : { std::pair ("-", 6), std::pair ("+", 5) })
        for (int i = 0; i < times; ++i)
        {
            auto* button = stepButton (perItem, text);
            ASSERT_NE (button, nullptr) << text;
            ASSERT_TRUE (clickAndWaitForTheClick (*button));
        }
    EXPECT_NEAR (perItem.getValue(), 0.9, 1.0e-9);
    EXPECT_NEAR (score->pointDistribution.getValue (0), 0.9, 1.0e-9);
    // The deductions that did not fit into 0.4 points were brought to -0.4 and kept so.
    EXPECT_DOUBLE_EQ (pane.getSlider (1).getValue(), -0.4); // Chord Quality
    EXPECT_DOUBLE_EQ (pane.getSlider (4).getValue(), -0.4); // Key
    EXPECT_DOUBLE_EQ (pane.getSlider (7).getValue(), 0.0);  // Harmonic Function
    expectShownIsStored (pane, "after the clicks");

    // Opened again by the button: the same values.
    EXPECT_TRUE (clickAndWaitForTheClick (*open));
    ASSERT_TRUE (pumpWindowEventsUntil ([] { return shownPointsPane() != nullptr; })) << "no points pane";
    auto* reopened = shownPointsPane();
    expectShownIsStored (*reopened, "reopened");
    // Both deductions are copied now, because the pane goes away with its call-out and the grading
    // check below still needs them.
    const double quality = reopened->getSlider (1).getValue(), key = reopened->getSlider (4).getValue();
    // Dismissing takes effect through the message loop, so the next line waits until the pane can
    // no longer be found.
    reopened->findParentComponentOfClass<juce::CallOutBox>()->dismiss();
    ASSERT_TRUE (pumpWindowEventsUntil ([] { return shownPointsPane() == nullptr; })) << "the call-out stayed";

    // A student's answer in the wrong key and of the wrong quality loses what the pane showed.
    auto* token = firstToken (*score);
    ASSERT_NE (token, nullptr);
    {
        // The layout lock is taken before the object lock and, by the order of destruction,
        // released after it.
        ScopedLayoutLock layout;
        ScopedObjectLock object (*score);
        // The two answers differ in key (C against G) and in quality (major against minor) but not
        // in degree, so just two deductions apply.
        token->automaticAnalysis = roman ("C:I");
        token->studentAnalysis = roman ("G:i");
        juce::XmlElement root ("gradereport");
        root.createNewChildElement ("assessments");
        double possible = 0.0, achieved = 0.0;
        testing::internal::CaptureStdout();
        EXPECT_TRUE (score->gradeInto (root, possible, achieved));
        testing::internal::GetCapturedStdout();
    }
    const auto& charged = token->studentAnalysis.getPointsAndErrors();
    EXPECT_NEAR (charged.getValue (0), 0.9, 1.0e-9);
    EXPECT_EQ (charged.getValue (1), quality);
    EXPECT_EQ (charged.getValue (4), key);
    // Deductions are stored as negative numbers and therefore added: 0.9 - 0.4 - 0.4 leaves 0.1
    // points.
    EXPECT_NEAR (charged.getPointsAchieved(), 0.9 + quality + key, 1.0e-9);
}
