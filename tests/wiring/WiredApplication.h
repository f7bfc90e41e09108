#pragma once

// The application started as main starts it: wired by wireApplication(), the import of
// previous-generation documents in place, with its real main window (under Xvfb). Only what
// is outside is replaced: no password store, no audio device, the build's resources folder,
// settings in a temporary folder.

#include "app/AppTestSupport.h"
#include "app/WindowTestSupport.h"
#include "app/main/ApplicationWiring.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/MultipleChoiceScoring.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// The temporary folder of an assignment's copies, with its "cache" and "queue" folders made.
inline juce::File assignmentFolderIn (const juce::TemporaryFile& holder)
{
    auto folder = holder.getFile();
    folder.getChildFile ("cache").createDirectory();
    folder.getChildFile ("queue").createDirectory();
    return folder;
}

// Makes the document in the view a required assignment (its cache and queue in folder; the
// assignment record given, or a plain required one) and inserts at the caret one two-point
// question whose right answer is chosen. False when the question could not be inserted.
inline bool makeAnsweredAssignment (Document& document, DocumentView& view, const juce::File& folder,
                                    juce::ValueTree record = {})
{
    if (! record.isValid())
    {
        record = AssignmentData::make();
        record.setProperty ("assignmenttype", 2, nullptr);
    }
    document.setAssignmentInfo (CourseData::make(), record, { "course", "set", "doc" },
                                folder.getChildFile ("cache").getFullPathName(), folder.getChildFile ("queue").getFullPathName());
    auto question = MultipleChoiceElement::make();
    MultipleChoiceElement::setPointsAllowed (question, 2.0f, nullptr);
    for (int a = 0; a < 2; ++a)
    {
        auto answer = MultipleChoiceAnswerElement::make();
        MultipleChoiceAnswerElement::setIsCorrect (answer, a == 1, nullptr);
        MultipleChoiceAnswer::setSelected (answer, a == 1, nullptr);
        MultipleChoice::getAnswersTree (question).appendChild (answer, nullptr);
    }
    MultipleChoice::updateScore (question);
    return view.insertElementAtCaret (question).isValid();
}

// A new document in front, laid out, made a required assignment (its copies in folder) with
// one answered two-point question; null when that fails.
inline Document* openAnsweredAssignment (LayoutThread& layoutThread, const juce::File& folder)
{
    auto [document, viewBase] = getDocumentManager().newDocument (true);
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    EXPECT_NE (view, nullptr);
    if (view == nullptr)
        return nullptr;
    view->finishLayoutNow (layoutThread);
    EXPECT_TRUE (makeAnsweredAssignment (*document, *view, folder));
    view->finishLayoutNow (layoutThread);
    return document;
}

struct WiredApplication : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        wireApplication();
        app = makeApplication();
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
        getCommandManager().setFirstCommandTarget (window);
    }
    // The application object; a test may answer what is outside the program (the system's
    // file choosers).
    virtual std::unique_ptr<Veltrana3WithImport> makeApplication()
    {
        return std::make_unique<Veltrana3WithImport> (std::make_unique<HeadlessWindowSteps>());
    }
    void TearDown() override
    {
        if (app == nullptr)
            return;
        closeOpenDialogs (window);
        shutDownWindowApp (app);
        gui = nullptr;
    }

    ScopedConfigHome config;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Veltrana3WithImport> app;
    MainWindow* window = nullptr;
};
