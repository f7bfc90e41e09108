#include "document/NotationUndoActions.h"

#include "analysis/graph/AnalysisToken.h"
#include "document/NotationScoreFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace notationfixture;

int restCount (Score& score)
{
    int rests = 0;
    for (int v = 1; v <= 4; ++v)
        for (auto* n : score.voice (v))
            rests += n->isRest() ? 1 : 0;
    return rests;
}

struct ActionCase
{
    const char* name;
    std::function<void (Score&)> prepare; // changes made before the graph is saved
    std::function<juce::UndoableAction* (Score&)> make;
};

TEST (NotationUndoActions, UndoGivesBackTheSavedBytesAndRedoTheFirstPerform)
{
    const auto noPrep = [] (Score&) {};
    const auto restFirstSoprano = [] (Score& s) { s.voice (1)[0]->pitch.setRest (true); };
    const std::vector<ActionCase> cases {
        { "lock note", noPrep, [] (Score& s) { return new UndoToggleLockNote (s.flow.get(), s.voice (1)[0]); } },
        { "lock voice", noPrep, [] (Score& s) { return new UndoToggleLockVoice (s.flow.get(), s.voice (2)[1]); } },
        { "unlock voice", [] (Score& s) { for (auto* n : s.voice (3)) n->locked = n != s.voice (3)[2]; },
          [] (Score& s) { return new UndoToggleLockVoice (s.flow.get(), s.voice (3)[0]); } },
        { "note to rest", noPrep, [] (Score& s) { return new UndoToggleNoteToRest (s.flow.get(), s.voice (1)[2]); } },
        { "rest to note", restFirstSoprano, [] (Score& s) { return new UndoToggleNoteToRest (s.flow.get(), s.voice (1)[0]); } },
        { "sonority to rest", noPrep, [] (Score& s) { return new UndoToggleSonorityToRest (s.flow.get(), s.voice (4)[3]); } },
        { "chord to rest", noPrep, [] (Score& s) {
              return new UndoToggleSonorityToRest (s.flow.get(), s.voice (2)[1], s.voice (2)[1]->chordToken()); } },
        { "voice to rest", noPrep, [] (Score& s) { return new UndoToggleVoiceToRest (s.flow.get(), s.voice (3)[5]); } },
        { "all to rest from a note", noPrep, [] (Score& s) { return new UndoToggleAllToRest (s.flow.get(), s.voice (1)[1]); } },
        { "all to rest", noPrep, [] (Score& s) { return new UndoToggleAllToRest (s.flow.get(), true); } },
        { "all back to notes", [] (Score& s) { for (auto* n : s.voice (2)) n->pitch.setRest (true); },
          [] (Score& s) { return new UndoToggleAllToRest (s.flow.get(), false); } },
        { "reposition rest", restFirstSoprano, [] (Score& s) {
              return new UndoDragRepositionRest (s.flow.get(), s.voice (1)[0], 6); } },
        { "pitch change", noPrep, [] (Score& s) {
              auto* n = s.voice (1)[0];
              return new UndoDragRestOrNote (s.flow.get(), n, n->pitch, 3, Accidental::sharp, true); } },
        { "rest becomes a note", restFirstSoprano, [] (Score& s) {
              return new UndoDragRestOrNote (s.flow.get(), s.voice (1)[0], StaffPitchWord (-2, Accidental::flat), -2,
                                             Accidental::flat, false); } },
    };

    for (const auto& c : cases)
    {
        Score score;
        c.prepare (score);
        const auto saved = score.bytes();
        ASSERT_TRUE (score.perform (c.make (score))) << c.name;
        const auto performed = score.bytes();
        EXPECT_NE (performed, saved) << c.name;

        ASSERT_TRUE (score.undoManager().undo()) << c.name;
        EXPECT_EQ (score.bytes(), saved) << c.name;
        ASSERT_TRUE (score.undoManager().redo()) << c.name;
        EXPECT_EQ (score.bytes(), performed) << c.name;
        ASSERT_TRUE (score.undoManager().undo()) << c.name;
        EXPECT_EQ (score.bytes(), saved) << c.name;
    }
}

TEST (NotationUndoActions, RestsPlacedByAnEditGoBackToWhereTheyWere)
{
    Score score;
    auto* rest = score.voice (2)[0];
    rest->pitch.setRest (true);
    rest->restPosition = 11; // dragged somewhere by hand
    const auto saved = score.bytes();

    // Turning the soprano note above it into a rest places the island's rests again.
    ASSERT_TRUE (score.flow->toggleNoteToRest (score.voice (1)[0]));
    EXPECT_NE (rest->restPosition, 11);
    score.undoManager().undo();
    EXPECT_EQ (rest->restPosition, 11);
    EXPECT_EQ (score.bytes(), saved);
}

TEST (NotationUndoActions, LockToggleBuildsTheOppositeAndUndoKeepsTheFormerState)
{
    Score score;
    auto* note = score.voice (1)[0];
    note->locked = true;
    UndoToggleLockNote toggle (score.flow.get(), note);
    EXPECT_FALSE (toggle.locked);

    // Asking for the state the note already has changes nothing, and undo keeps it locked.
    ASSERT_TRUE (score.flow->setNoteLockUndoable (note, true));
    EXPECT_TRUE (note->locked);
    score.undoManager().undo();
    EXPECT_TRUE (note->locked);
}

TEST (NotationUndoActions, AllToRestsRedoesExactlyAfterUndoneAdditions)
{
    Score score;
    score.voice (2)[1]->pitch.setRest (true); // a rest that all-to-rests leaves a rest
    const auto saved = score.bytes();

    ASSERT_TRUE (score.flow->setAllToRest (true));
    const auto allRests = score.bytes();
    EXPECT_EQ (restCount (score), 4 * 8);
    score.undoManager().undo();

    // An addition made and undone in between.
    auto* n = score.voice (2)[1];
    ASSERT_TRUE (score.perform (new UndoDragRestOrNote (score.flow.get(), n, StaffPitchWord (0, Accidental::natural), 0,
                                                        Accidental::natural, false)));
    EXPECT_FALSE (n->isRest());
    score.undoManager().undo();
    EXPECT_EQ (score.bytes(), saved);

    // Redo is gone after a new action, so perform all-to-rests once more and compare the
    // undo/redo cycle: notes that were notes come back as notes, the rest stays a rest.
    ASSERT_TRUE (score.flow->setAllToRest (true));
    EXPECT_EQ (score.bytes(), allRests);
    score.undoManager().undo();
    EXPECT_EQ (score.bytes(), saved);
    EXPECT_TRUE (score.voice (2)[1]->isRest());
    score.undoManager().redo();
    EXPECT_EQ (score.bytes(), allRests);
}

TEST (NotationUndoActions, MovesThroughTheProxyArePendingUntilUndone)
{
    Score score;
    auto& proxy = score.document.getDocumentProxy();
    EXPECT_EQ (proxy.pendingAction(), nullptr);
    auto* move = new UndoDragRepositionRest (score.flow.get(), score.voice (1)[0], 4);
    ASSERT_TRUE (proxy.perform (move));
    EXPECT_EQ (proxy.pendingAction(), move);
    score.undoManager().undo();
    EXPECT_EQ (proxy.pendingAction(), nullptr);
}

TEST (NotationUndoActions, VoiceWalksEndOnACyclicChain)
{
    Score score;
    auto soprano = score.voice (1);
    auto* last = soprano.back()->chordToken();
    auto* first = soprano.front()->chordToken();
    last->addLink (first, graph::VoiceLink, graph::forward); // a damaged chain
    EXPECT_EQ (Flow::voiceChain (first).size(), 8u);
    ASSERT_TRUE (score.flow->toggleVoiceToRest (soprano[3]));
    for (auto* n : soprano)
        EXPECT_TRUE (n->isRest());
    last->removeLinksTo (first);
}
} // namespace

namespace
{
using namespace notationfixture;

// The document answers every change broadcast of its undo manager by opening a new
// transaction; in the application that happens between any two user events.
void deliverChangeBroadcast (Score& score)
{
    score.document.changeListenerCallback (&score.undoManager());
}

TEST (NotationUndoActions, PendingActionOutlastsTheDocumentsChangeBroadcast)
{
    Score score;
    auto& proxy = score.document.getDocumentProxy();
    auto* move = new UndoDragRepositionRest (score.flow.get(), score.voice (1)[0], 4);
    ASSERT_TRUE (proxy.perform (move));
    deliverChangeBroadcast (score);
    EXPECT_EQ (proxy.pendingAction(), move);

    // Undo, then redo, of the pending action.
    score.undoManager().undo();
    deliverChangeBroadcast (score);
    EXPECT_EQ (proxy.pendingAction(), nullptr);
    score.undoManager().redo();
    deliverChangeBroadcast (score);
    EXPECT_EQ (proxy.pendingAction(), move);

    // A newer action of the same size that did not go through the proxy ends it.
    score.undoManager().perform (new UndoToggleLockNote (score.flow.get(), score.voice (2)[0]));
    deliverChangeBroadcast (score);
    EXPECT_EQ (proxy.pendingAction(), nullptr);
}

TEST (NotationUndoActions, UndonePendingActionStaysEndedAfterAnotherEdit)
{
    Score score;
    auto& proxy = score.document.getDocumentProxy();
    auto* move = new UndoDragRepositionRest (score.flow.get(), score.voice (1)[0], 4);
    ASSERT_TRUE (proxy.perform (move));
    deliverChangeBroadcast (score);
    score.undoManager().undo();
    deliverChangeBroadcast (score);

    // Same size, same depth of history: only the undo tells the two states apart.
    score.undoManager().perform (new UndoToggleLockNote (score.flow.get(), score.voice (2)[0]));
    deliverChangeBroadcast (score);
    EXPECT_EQ (proxy.pendingAction(), nullptr);

    // Undoing that edit and making another one deletes the undone move; asking for the
    // pending action afterwards must not touch it.
    score.undoManager().undo();
    score.undoManager().perform (new UndoToggleLockNote (score.flow.get(), score.voice (3)[0]));
    deliverChangeBroadcast (score);
    EXPECT_EQ (proxy.pendingAction(), nullptr);
}

// The in-place editor stays open across events, so the document's change broadcast may come
// between opening the edit and committing it.
TEST (NotationUndoActions, AnalysisEditUndoesToTheOpenedEntryAndRedoesTheCommittedOne)
{
    for (const bool broadcastBeforeCommit : { false, true })
    {
        SCOPED_TRACE (broadcastBeforeCommit ? "broadcast before the commit" : "no broadcast");
        Score score;
        auto* token = graph::columnAnalysisToken (score.voice (1)[0]->island());
        ASSERT_NE (token, nullptr);
        const auto opened = score.bytes();

        auto* edit = new UndoAnalysisEdit (score.flow.get(), token);
        ASSERT_TRUE (score.perform (edit));
        EXPECT_EQ (score.bytes(), opened);
        if (broadcastBeforeCommit)
            deliverChangeBroadcast (score);
        token->overrideAnalysis.setKeyParts (PitchClass (2), ModeCode (1));
        score.flow->finishAnalysisEdit();
        const auto committed = score.bytes();
        ASSERT_NE (committed, opened);

        score.undoManager().undo();
        EXPECT_EQ (score.bytes(), opened);
        score.undoManager().redo();
        EXPECT_EQ (score.bytes(), committed);

        // Once the score is an assessment the plain score's edit cannot be undone.
        score.flow->Type = 1;
        EXPECT_FALSE (edit->undo());
        EXPECT_FALSE (edit->perform());
        EXPECT_EQ (score.bytes(), committed);
    }
}
} // namespace
