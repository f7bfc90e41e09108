// A teacher types the answers of a chorale made a Roman Analysis through the X server
// (tests/support/RealInput.h): Tab, ctrl+Right and ctrl+Left take the token editor over an
// entry that cannot be edited (a locked one) to the next entry that can.

#include "RealInputTeacher.h"

#include "analysis/AssessmentType.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"
#include "layout/AnalysisTokenEditor.h"
#include "layout/DocumentView.h"
#include "music/Music.h"
#include "musicxml/dialogs/ScoreChooserDialog.h"
#include "panels/ScoreAssessmentDialog.h"

#include <gtest/gtest.h>

// The file's names apart from the other journeys' (one batch compiles them together).
namespace RealInputLockedEntryTest
{
using namespace journey;

// The analysis tokens of the score under a sonority, in score order.
std::vector<graph::AnalysisToken*> entriesOf (Vl2NotationFlow& score)
{
    ScopedLayoutLock lock;
    ScopedObjectLock objectLock (score);
    std::vector<graph::AnalysisToken*> tokens, entries;
    graph::collectAnalysisTokens (score.getMusic()->getTop(), tokens);
    for (auto* token : tokens)
        if (! token->noteNodes.isEmpty())
            entries.push_back (token);
    return entries;
}

class RealInputLockedEntry : public RealInputTeacher
{
protected:
    // A new document with the chorale of the chooser whose file is `file`, made a Roman
    // Analysis; its score, or null with a failure.
    Vl2NotationFlow* choraleAsRomanAnalysis (const juce::String& file)
    {
        if (! running.invoke (Commands::newDocument))
            return nullptr;
        view = running.getActiveDocumentView();
        if (view == nullptr || ! running.waitForLayout (*view))
            return nullptr;
        if (! running.invoke (Commands::chooseScore))
            return nullptr;
        auto* chooser = running.dialog<ScoreChooserDialog> (panelIds::scoreChooserDialog);
        if (chooser == nullptr || ! running.waitFor ([&] { return chooser->getSelectedTable() != nullptr; }))
            return nullptr;
        auto* table = chooser->getSelectedTable();
        bool found = false;
        for (int row = 0; row < table->getNumRows() && ! found; ++row)
        {
            table->getTable().selectRow (row);
            table->rowClicked (row, 1, 1);
            found = chooser->getSelectedScorePath().endsWith (file);
        }
        if (! found)
        {
            ADD_FAILURE() << "the chooser lists no " << file;
            return nullptr;
        }
        if (! running.press (chooser->getInsertButton()))
            return nullptr;
        juce::ValueTree element;
        const auto findScore = [&] {
            view->getDocument()->forEachElement ([&] (const juce::ValueTree& tree) {
                if (tree.hasType ("vl2notation") && ! element.isValid())
                    element = tree;
            });
            return element.isValid();
        };
        if (! running.waitFor (findScore) || ! running.waitForLayout (*view))
            return nullptr;
        running.clickOn (*view, element);
        if (! running.invoke (Commands::convertToAssessment))
            return nullptr;
        auto* convert = running.dialog<ScoreAssessmentDialog> (panelIds::scoreAssessmentDialog);
        if (convert == nullptr)
            return nullptr;
        convert->getTypeBox().setSelectedId (AssessmentTypes::romanAnalysis, juce::sendNotificationSync);
        if (! running.press (convert->getConvertButton())
            || ! running.waitFor ([&] { return running.dialog<ScoreAssessmentDialog> (panelIds::scoreAssessmentDialog) == nullptr; })
            || ! running.waitForLayout (*view))
            return nullptr;
        return dynamic_cast<Vl2NotationFlow*> (Element::getNotation (element).get());
    }

    // Clicks the n-th drawn entry (from 1) and waits until its editor has the keyboard.
    bool openEditorAt (int n)
    {
        if (! running.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); })
            || ! running.waitForLayout (*view) || ! input.focusWindow (running.getWindow()) || ! input.settle())
            return false;
        std::optional<juce::Point<int>> at;
        if (! running.waitFor ([&] { return (at = running.findAnalysisToken (n)).has_value(); }))
            return false;
        if (! input.click (*view, *at))
            return false;
        return running.waitFor ([&] {
            auto* editor = view->getTokenEditor();
            return editor != nullptr && editor->getTextEditor().hasKeyboardFocus (false);
        }, 15000);
    }

    const graph::AnalysisToken* editedToken()
    {
        auto* editor = view->getTokenEditor();
        return editor != nullptr ? &editor->getToken() : nullptr;
    }

    DocumentView* view = nullptr;
};

// Chorale 005 made a Roman Analysis has eight entries, the second locked (drawn dotted). The
// seven numerals typed with Tab between them at 0 ms land in the seven entries that can be
// edited, and the locked one keeps what it had; ctrl+Right and ctrl+Left pass over it too.
TEST_F (RealInputLockedEntry, TabAndCtrlArrowsPassOverALockedEntry)
{
    auto* score = choraleAsRomanAnalysis ("005.xml");
    ASSERT_NE (score, nullptr) << running.failure;
    const auto entries = entriesOf (*score);
    ASSERT_EQ (entries.size(), 8u);
    std::vector<std::size_t> editable;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (! entries[i]->isAnalysisLocked())
            editable.push_back (i);
    ASSERT_TRUE (entries[1]->isAnalysisLocked()) << "the chorale's second entry is locked";
    ASSERT_EQ (editable.size(), 7u);
    juce::String lockedText;
    {
        ScopedLayoutLock lock;
        ScopedObjectLock objectLock (*score);
        lockedText = entries[1]->studentAnalysis.getText();
    }

    // ctrl+Right from the first entry goes to the third, ctrl+Left back to the first.
    ASSERT_TRUE (openEditorAt (1)) << input.lastError;
    ASSERT_EQ (editedToken(), entries[0]);
    ASSERT_TRUE (input.key ("ctrl+Right")) << input.lastError;
    EXPECT_TRUE (running.waitFor ([&] { return editedToken() == entries[2]; }, 5000)) << "ctrl+Right stopped at the locked entry";
    ASSERT_TRUE (input.key ("ctrl+Left")) << input.lastError;
    EXPECT_TRUE (running.waitFor ([&] { return editedToken() == entries[0]; }, 5000)) << "ctrl+Left stopped at the locked entry";

    // Seven numerals, Tab between them, at 0 ms.
    const juce::StringArray answers { "I", "IV", "V", "vi", "ii", "V7", "I" };
    ASSERT_TRUE (input.type (answers.joinIntoString ("\t"), 0)) << input.lastError;
    ASSERT_TRUE (input.key ("Return")) << input.lastError;
    ASSERT_TRUE (running.waitFor ([&] { return view->getTokenEditor() == nullptr; }, 5000)) << "return did not close the editor";
    ASSERT_TRUE (running.waitForLayout (*view));

    ScopedLayoutLock lock;
    ScopedObjectLock objectLock (*score);
    juce::StringArray typed;
    for (const std::size_t i : editable)
        typed.add (entries[i]->studentAnalysis.getText());
    EXPECT_EQ (typed.joinIntoString ("|"), answers.joinIntoString ("|"));
    EXPECT_EQ (entries[1]->studentAnalysis.getText(), lockedText) << "the locked entry took a key";
}
} // namespace RealInputLockedEntryTest
