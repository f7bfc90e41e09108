#pragma once

// The real main window with a shell document view, the grading dialogs' factories, a
// music inspector with an assessment tab and a browser that the test answers; documents are
// assignments made in the test (scores and questions inserted at the view's caret, the
// assignment record set on the document).

#include "app/WindowTestSupport.h"
#include "analysis/graph/AnalysisToken.h"
#include "app/Commands.h"
#include "app/ElementInsertion.h"
#include "app/GradingCommands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ShellViewHost.h"
#include "app/Veltrana3.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/MultipleChoiceScoring.h"
#include "document/Vl2NotationFlow.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"
#include "music/Music.h"
#include "music/ScoreFixtures.h"
#include "panels/GradingScaleDialog.h"
#include "panels/ScoreAssessmentDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <unordered_set>

// The music inspector as far as the conversion needs it: tabs whose second content is the
// assessment panel.
class GradingTestMusicControls : public TabbedControlPanel
{
public:
    explicit GradingTestMusicControls (EditPanel& owner) : TabbedControlPanel (panelIds::musicControls, &owner)
    {
        getTabs().addTab ("Notation", juce::Colours::grey, new Panel (panelIds::notationControls, panelPlacement::hosted), true);
        getTabs().addTab ("Assessment", juce::Colours::grey, new Panel (panelIds::assessmentControls, panelPlacement::hosted), true);
        getTabs().setCurrentTabIndex (0);
    }
};

struct GradingWindowTest : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        registerGradingScaleDialog (getPanelFactories());
        registerScoreAssessmentDialog (getPanelFactories());
        getPanelFactories().setControlPanel (panelIds::musicControls, [] (EditPanel& owner) -> std::unique_ptr<ControlPanel>
                                             { return std::make_unique<GradingTestMusicControls> (owner); });
        previousViewMaker = getApplicationFactories().makeDocumentView;
        getApplicationFactories().makeDocumentView = [] (Document& d) { return makeShellDocumentView (d); };
        app = std::make_unique<Veltrana3> (std::make_unique<HeadlessWindowSteps>());
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
        getCommandManager().setFirstCommandTarget (window);
        folder.createDirectory();
    }

    void TearDown() override
    {
        if (app != nullptr)
        {
            closeDialogs();
            shutDownWindowApp (app);
        }
        getApplicationFactories().makeDocumentView = previousViewMaker;
        getPanelFactories().clear();
        gui = nullptr;
        folder.deleteRecursively();
    }

    void setRole (int role) { app->getUserData().setProperty ("role", role, nullptr); }
    MainComponent& content() { return window->getMainComponent(); }
    void closeDialogs()
    {
        closeOpenDialogs (window);
        EXPECT_TRUE (deliverPostedMessages());
    }
    Dialog* topDialog()
    {
        return content().hasOpenDialog() ? content().getDialog (content().getNumDialogs() - 1) : nullptr;
    }
    AlertDialog* topAlert() { return dynamic_cast<AlertDialog*> (topDialog()); }

    bool enabled (Commands::Id id)
    {
        juce::ApplicationCommandInfo info (makeCommandId (id, 0));
        window->getCommandInfo (info.commandID, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }
    // Through the application's command manager, as a key press or menu item would.
    bool invoke (Commands::Id id) { return getCommandManager().invokeDirectly (makeCommandId (id, 0), false); }
    // Convert Score To Assessment on the active score: the dialog it opens, null if none.
    ScoreAssessmentDialog* openAssessmentDialog()
    {
        if (! invoke (Commands::convertToAssessment))
            return nullptr;
        return dynamic_cast<ScoreAssessmentDialog*> (content().findDialog (panelIds::scoreAssessmentDialog));
    }
    // The type chosen in the dialog and "Convert Score" pressed.
    static void convertAs (ScoreAssessmentDialog& dialog, int type)
    {
        dialog.getTypeBox().setSelectedId (type, juce::sendNotificationSync);
        dialog.getConvertButton().triggerClick();
    }
    // Whether the assessment dialog is gone, once the window's events say so.
    bool assessmentDialogCloses()
    {
        pumpWindowEventsUntil ([&] { return content().findDialog (panelIds::scoreAssessmentDialog) == nullptr; });
        return content().findDialog (panelIds::scoreAssessmentDialog) == nullptr;
    }

    // A new document in front, shown by the shell's document view, made an assignment of
    // the type ("assignmenttype") with the incremental flag of the record.
    Document* openAssignment (int assignmentType, bool incremental = false)
    {
        auto [document, viewBase] = getDocumentManager().newDocument (true);
        view = dynamic_cast<DocumentView*> (viewBase);
        EXPECT_NE (view, nullptr);
        if (view != nullptr)
            view->finishLayoutNow (layoutThread);
        setAssignment (*document, assignmentType, incremental);
        return document;
    }
    void setAssignment (Document& document, int assignmentType, bool incremental)
    {
        folder.getChildFile ("cache").createDirectory();
        folder.getChildFile ("queue").createDirectory();
        auto record = AssignmentData::make();
        record.setProperty ("assignmenttype", assignmentType, nullptr);
        record.setProperty ("incrementalgrading", incremental, nullptr);
        document.setAssignmentInfo (CourseData::make(), record, { "course", "set", "doc" },
                                    folder.getChildFile ("cache").getFullPathName(),
                                    folder.getChildFile ("queue").getFullPathName());
    }
    // A harmonic score of four-part chorale measures, analysed, made an exercise of the
    // assessment type (0: a plain score).
    juce::ValueTree addScore (AssessmentType type, int measures = 4)
    {
        auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
        music->walk (scoretest::chorale (measures), true);
        auto tree = window->insertScore (std::move (music));
        EXPECT_TRUE (tree.isValid());
        if (auto score = scoreOf (tree))
        {
            ScopedObjectLock lock (score);
            score->runAnalysis();
            if (type != 0)
                score->setAssessmentType (type);
        }
        if (view != nullptr)
            view->finishLayoutNow (layoutThread);
        return tree;
    }
    // A two-point question of three answers, the second correct; answered or not.
    juce::ValueTree addQuestion (bool answered)
    {
        auto question = MultipleChoiceElement::make();
        MultipleChoiceElement::setPointsAllowed (question, 2.0f, nullptr);
        for (int a = 0; a < 3; ++a)
        {
            auto answer = MultipleChoiceAnswerElement::make();
            MultipleChoiceAnswerElement::setIsCorrect (answer, a == 1, nullptr);
            MultipleChoiceAnswer::setSelected (answer, answered && a == 1, nullptr);
            MultipleChoice::getAnswersTree (question).appendChild (answer, nullptr);
        }
        MultipleChoice::updateScore (question);
        auto inserted = view != nullptr ? view->insertElementAtCaret (question) : juce::ValueTree();
        EXPECT_TRUE (inserted.isValid());
        if (view != nullptr)
            view->finishLayoutNow (layoutThread);
        return inserted;
    }
    static Vl2NotationFlow::Ptr scoreOf (const juce::ValueTree& tree)
    {
        return Vl2NotationFlow::Ptr (dynamic_cast<Vl2NotationFlow*> (Element::getNotation (tree).get()));
    }
    // Makes the element the active one, as a click into it would.
    void activate (const juce::ValueTree& element, const juce::ValueTree& container)
    {
        getDocumentManager().setActiveElement (element, container);
    }

    ScopedConfigHome config;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Veltrana3> app;
    MainWindow* window = nullptr;
    DocumentView* view = nullptr;
    LayoutThread layoutThread;
    std::function<std::unique_ptr<ViewBase> (Document&)> previousViewMaker;
    juce::TemporaryFile tempFolder;
    juce::File folder { tempFolder.getFile() };
};
