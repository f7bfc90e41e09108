// An analysis answer typed into the in-place token editor and saved at once with the save
// key, through the running program: keys go through the window's peer to the editor that has
// the keyboard focus, as a person's keyboard sends them, with nothing delivered in between.

#include "JourneyHarness.h"

#include "analysis/graph/AnalysisMarkup.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/Vl2NotationFlow.h"
#include "layout/AnalysisTokenEditor.h"
#include "music/Music.h"

#include <gtest/gtest.h>

namespace
{
Vl2NotationFlow* firstScore (Document& document)
{
    Vl2NotationFlow* first = nullptr;
    document.forEachElement ([&] (const juce::ValueTree& tree) {
        if (first == nullptr)
            first = dynamic_cast<Vl2NotationFlow*> (Element::getNotation (tree).get());
    });
    return first;
}

// The score's analysis tokens in order (the caller holds the score's lock).
std::vector<graph::AnalysisToken*> tokensOf (Vl2NotationFlow& score)
{
    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (score.getMusic()->getTop(), tokens);
    return tokens;
}

// The answers typed into the analysis tokens of the first score of the document file (the
// tokens' order in the graph, which is not the order on the page).
juce::StringArray typedEntries (const juce::File& file)
{
    juce::StringArray texts;
    auto stream = file.createInputStream();
    if (stream == nullptr || stream->getTotalLength() < 4)
        return texts;
    stream->skipNextBytes (4); // the magic
    Vl2NotationFactory scores (getGlobals()->fontSet);
    DocumentServices services;
    services.notations = &scores;
    Document saved (services);
    if (saved.loadFromStream (*stream, Document::makeOpenContext ("test file", (*stream).getTotalLength())).failed())
        return texts;
    if (auto* score = firstScore (saved))
    {
        ScopedObjectLock lock (*score);
        for (auto* token : tokensOf (*score))
            if (token->studentAnalysis.getText().isNotEmpty())
                texts.add (token->studentAnalysis.getText());
    }
    return texts;
}
// The application started with the exercise written to the file and the account signed in;
// false (with the reason in `error`) otherwise.
bool startWithExercise (journey::Harness& h, const juce::File& file, const journey::Account& account, juce::String& error)
{
    if (! journey::writeRomanNumeralExercise (file, error))
        return false;
    if (! h.start() || ! h.signIn (account))
    {
        error = h.failure;
        return false;
    }
    return true;
}

// Clicks the n-th analysis token of the front view and waits until its editor has the
// keyboard focus; false when it does not come.
bool openTokenEditor (journey::Harness& h, DocumentView& view, int n)
{
    std::optional<juce::Point<int>> token;
    return h.waitFor ([&] { return (token = h.findAnalysisToken (n)).has_value(); }) && h.click (view, *token)
           && h.waitFor ([&] { return view.getTokenEditor() != nullptr && view.getTokenEditor()->getTextEditor().hasKeyboardFocus (false); });
}
} // namespace

TEST (TokenEntryJourney, TheSaveKeyWithTheTokenEditorOpenSavesWhatWasTyped)
{
    journey::Harness h;
    if (const auto why = h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    const auto file = h.folder().getChildFile ("entry.vlt");
    juce::String error;
    ASSERT_TRUE (startWithExercise (h, file, journey::teacher, error)) << error;
    getDocumentManager().openWithChooser (file);
    auto* view = h.getActiveDocumentView();
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (h.waitForLayout (*view));
    ASSERT_TRUE (typedEntries (file).isEmpty());

    // A click opens the first token's editor; "IV" typed and the save key pressed at once.
    ASSERT_TRUE (openTokenEditor (h, *view, 1)) << "no token editor";
    h.type ("IV");
    h.pressKey (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0));

    // One press: the editor is closed and the file holds the answer.
    EXPECT_EQ (view->getTokenEditor(), nullptr);
    EXPECT_EQ (typedEntries (file), juce::StringArray ("IV")) << "the save key did not save the typed answer";
    h.settle();
    EXPECT_FALSE (h.getActiveDocument()->isModified());

    // The menu's Save As, with the second token's editor open and "V" just typed.
    ASSERT_TRUE (openTokenEditor (h, *view, 2)) << "no token editor";
    h.type ("V");
    const auto copy = h.folder().getChildFile ("entry copy.vlt");
    h.getApplication().saveTo = copy;
    ASSERT_TRUE (h.invoke (Commands::saveDocumentAs));
    auto saved = typedEntries (copy);
    saved.sort (false);
    EXPECT_EQ (saved, juce::StringArray ("IV", "V")) << "Save As did not save the typed answer";
}

// A student's answer typed and graded at once through the menu's Grade Document, with the
// editor still open: the answer is graded as typed (whether the bare numeral is right is not
// the question here).
TEST (TokenEntryJourney, GradingWithTheTokenEditorOpenGradesWhatWasTyped)
{
    journey::Harness h;
    if (const auto why = h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    const auto file = h.folder().getChildFile ("graded.vlt");
    juce::String error;
    ASSERT_TRUE (startWithExercise (h, file, journey::student, error)) << error;

    // A timed assignment of the student's, opened as the download's completion opens it;
    // the top bar's Timer button starts it.
    auto assignment = AssignmentData::make();
    assignment.setProperty ("assignmenttype", 0x200 | 2, nullptr);
    assignment.setProperty ("timedassignmenttime", 600, nullptr);
    const AssignmentInstanceKey key { "course", "set", "graded" };
    auto stream = file.createInputStream();
    ASSERT_NE (stream, nullptr);
    auto [document, opened] = getDocumentManager().openFromStream (*stream, file.getFileName(), false, &key);
    ASSERT_NE (document, nullptr);
    document->setAssignmentInfo (CourseData::make(), assignment, key, h.folder().getChildFile ("cache").getFullPathName(),
                                 h.folder().getChildFile ("queue").getFullPathName());
    getDocumentManager().bringToFront (*opened);
    auto* view = h.getActiveDocumentView();
    ASSERT_EQ (view, dynamic_cast<DocumentView*> (opened));
    ASSERT_TRUE (h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    ASSERT_TRUE (h.click (h.getTopBar().timerButton.getButton())) << "the timer button cannot be reached";
    ASSERT_TRUE (h.waitFor ([&] { return view->isAssignmentTimerRunning(); }));
    ASSERT_TRUE (h.waitForLayout (*view));

    ASSERT_TRUE (openTokenEditor (h, *view, 1)) << "no token editor";
    h.type ("I");
    ASSERT_TRUE (h.invoke (Commands::gradeDocument));

    ASSERT_TRUE (h.waitFor ([&] { return document->hasGradeReport(); })) << "not graded";
    EXPECT_EQ (view->getTokenEditor(), nullptr);
    auto* score = firstScore (*document);
    ASSERT_NE (score, nullptr);
    ScopedObjectLock lock (*score);
    const AnalysisEntry* answer = nullptr;
    for (auto* token : tokensOf (*score))
        if (token->studentAnalysis.getText().isNotEmpty())
        {
            EXPECT_EQ (answer, nullptr) << "more than one answer";
            answer = &token->studentAnalysis;
        }
    ASSERT_NE (answer, nullptr) << "the typed answer was not graded";
    EXPECT_EQ (answer->getText(), "I");
    EXPECT_GT (answer->getPointsAndErrors().getValue (0), 0.0) << "the answer was not graded";
}
