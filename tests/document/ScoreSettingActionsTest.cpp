/*
 * Performs undoable score-setting actions on a real score, then undoes and redoes them, comparing
 * the score's serialized bytes at each stage. A table of cases drives the general round trip; the
 * later tests check what it does not look at: the edit target, highlights, detached notes and the
 * count of lock-order violations. Each case builds a score of its own, so no undo history or graph
 * change carries over from one to the next.
 */
#include "document/ScoreSettingActions.h"

#include "analysis/graph/AnalysisMarkup.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/LayoutLock.h"
#include "document/NotationScoreFixture.h"
#include "engraving/House.h"
#include "music/graph/NamedValues.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace notationfixture;

// The whole score as its notation payload: graph, house copy and the score's own fields.
Bytes scoreSettingPayload (Score& score)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (score.flow->writePayload (out));
    // The bytes are copied into the returned value because the stream owns the memory behind this
    // pointer and frees it on return.
    auto* p = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

// Two more notes in the chord of the soprano's first note: a chord of three, linked in order.
std::vector<graph::NoteNode*> scoreSettingTriad (Score& score)
{
    // The chord is reached from a note it already holds, so the new notes join that chord instead
    // of forming one of their own.
    auto* first = score.voice (1)[0];
    auto* chord = first->chordToken();
    std::vector<graph::NoteNode*> notes { first };
    for (int position : { 2, 4 })
    {
        auto* note = new graph::NoteNode;
        note->pitch = StaffPitchWord (position, Accidental::natural);
        chord->addLink (note, graph::NoteLink, graph::forward);
        notes.push_back (note);
    }
    // Index 0 is the note that was there before, 1 the one at position 2, and 2 the one at
    // position 4. The rest symbol test compares this vector directly with the chord's own list, so
    // the order matters.
    return notes;
}

void scoreSettingAnalyse (Score& score)
{
    // The object lock is held for the whole analysis. Whatever the analysis prints is captured and
    // dropped to keep it out of the test output; the capture has to be ended by reading it, since
    // googletest allows one stdout capture at a time.
    ScopedObjectLock object (*score.flow);
    testing::internal::CaptureStdout();
    score.flow->runAnalysis();
    testing::internal::GetCapturedStdout();
}

struct ScoreSettingCase
{
    const char* name;
    // Runs before the first bytes are taken, so its changes belong to the state that undo must
    // give back.
    std::function<void (Score&)> prepare;
    // Runs after prepare, so it can read the prepared state, for example to pass the opposite of a
    // switch's current value.
    std::function<juce::UndoableAction* (Score&)> make;
};

TEST (ScoreSettingActions, UndoGivesBackTheSavedBytesAndRedoTheFirstPerform)
{
    const auto none = [] (Score&) {};
    const auto overrides = [] (Score& s) {
        // The tokens are filled by the analysis, so it has to run before any override is derived
        // from them.
        scoreSettingAnalyse (s);
        std::vector<graph::AnalysisToken*> all;
        graph::collectAnalysisTokens (s.music().getTop(), all);
        // A failure here leaves this lambda and not the test, because the ASSERT macros return
        // from the enclosing function.
        ASSERT_GE (all.size(), 2u);
        // Gives an override to every second token, so highlighted and plain tokens stand side by
        // side: of five tokens, 0, 2 and 4 get one and 1 and 3 do not. An empty entry is written
        // where the token has no analysis to copy.
        for (std::size_t i = 0; i < all.size(); i += 2)
            all[i]->overrideAnalysis = all[i]->automaticOrOverride().isEmpty() ? AnalysisEntry() : all[i]->automaticOrOverride();
    };
    // The on/off cases for meters and clefs pass the negation of the current value. An action that
    // set the value already present would leave the bytes equal and fail the check that performing
    // changes the payload.
    std::vector<ScoreSettingCase> cases {
        { "flat", none, [] (Score& s) { return new UndoSetNoteAccidental (s.flow.get(), s.voice (1)[1], 1); } },
        { "double flat", none, [] (Score& s) { return new UndoSetNoteAccidental (s.flow.get(), s.voice (2)[0], 0); } },
        { "sharp on a rest", [] (Score& s) { s.voice (3)[2]->pitch.setRest (true); },
          [] (Score& s) { return new UndoSetNoteAccidental (s.flow.get(), s.voice (3)[2], 3); } },
        { "show meters off", none, [] (Score& s) { return new ScoreButtonUndoAction (s.flow.get(), 1, ! s.flow->house->engraveTimeSig); } },
        { "show clefs off", none, [] (Score& s) { return new ScoreButtonUndoAction (s.flow.get(), 2, ! s.flow->house->engraveClef); } },
        { "lock layout", none, [] (Score& s) { return new ScoreButtonUndoAction (s.flow.get(), 3, true); } },
        { "display style", none, [] (Score& s) { return new UndoRedoTLDisplayStyle (s.flow.get(), 7); } },
        { "rest symbol", [] (Score& s) { scoreSettingTriad (s); },
          [] (Score& s) { return new UndoRestSymbol (s.flow.get(), s.voice (1)[0]); } },
        { "highlight overrides", overrides, [] (Score& s) { return new UndoRedoButton (s.flow.get(), 12, true); } },
    };
    // Adds kinds 1 and 3 to 11, ten cases. Kind 12 stands in the table above because it needs
    // overrides prepared first. The kind is captured by value, as the lambda runs after this loop
    // has ended.
    for (int kind = 1; kind <= 11; ++kind)
        if (kind != 2) // all theory-line positions: a switch that is not stored
            cases.push_back ({ "analysis switch", none, [kind] (Score& s) {
                                  return new UndoRedoButton (s.flow.get(), kind, ! UndoRedoButton::read (*s.flow, kind)); } });

    for (const auto& c : cases)
    {
        Score score;
        c.prepare (score);
        // Taken after prepare and before make, so it is the exact state the action finds.
        const auto saved = scoreSettingPayload (score);
        const auto savedGraph = score.bytes();
        ASSERT_TRUE (score.perform (c.make (score))) << c.name;
        const auto performed = scoreSettingPayload (score);
        // Without this check an action that does nothing would pass all the comparisons below.
        EXPECT_NE (performed, saved) << c.name;

        ASSERT_TRUE (score.undoManager().undo()) << c.name;
        EXPECT_EQ (scoreSettingPayload (score), saved) << c.name;
        EXPECT_EQ (score.bytes(), savedGraph) << c.name;
        ASSERT_TRUE (score.undoManager().redo()) << c.name;
        EXPECT_EQ (scoreSettingPayload (score), performed) << c.name;
        // The second undo shows that redo leaves the action able to restore the saved state again,
        // not just once.
        ASSERT_TRUE (score.undoManager().undo()) << c.name;
        EXPECT_EQ (scoreSettingPayload (score), saved) << c.name;
    }
}

TEST (ScoreSettingActions, AccidentalsWriteTheirCodesAndUndoMakesTheNoteTheTargetAgain)
{
    // The action's value counts upward from double flat, with natural in the middle at 2.
    const std::pair<int, AccidentalCode> codes[] { { 0, Accidental::doubleFlat }, { 1, Accidental::flat },
                                                   { 2, Accidental::natural }, { 3, Accidental::sharp },
                                                   { 4, Accidental::doubleSharp } };
    for (auto [value, code] : codes)
    {
        Score score;
        auto* note = score.voice (1)[1];
        auto* other = score.voice (2)[0];
        ASSERT_TRUE (score.perform (new UndoSetNoteAccidental (score.flow.get(), note, value)));
        EXPECT_EQ (note->accidental(), code) << value;
        EXPECT_EQ (score.flow->getEditTargetNote(), note);
        // The target is moved to a note of another voice first; otherwise the check after undo
        // would pass even if undo never touched the target.
        score.flow->setEditTarget (other);
        ASSERT_TRUE (score.undoManager().undo());
        EXPECT_EQ (score.flow->getEditTargetNote(), note) << value;
        EXPECT_EQ (note->accidental(), Accidental::natural);
    }
}

TEST (ScoreSettingActions, SwitchUndoGivesBackTheValueReadAtTheClick)
{
    Score score;
    // The toggle's new state equals the current value: undo must not flip it.
    score.flow->house->engraveClef = true;
    // Button 2 is the clef switch. The clef is on at the click and the action writes on, so the
    // value to restore is also on. An undo that wrote the opposite of the action's new value would
    // end with the clef off.
    ASSERT_TRUE (score.perform (new ScoreButtonUndoAction (score.flow.get(), 2, true)));
    score.flow->house->engraveClef = false; // changed behind the action's back
    ASSERT_TRUE (score.undoManager().undo());
    EXPECT_TRUE (score.flow->house->engraveClef);
}

TEST (ScoreSettingActions, HighlightUndoClearsEveryHighlightOrHighlightsTheOverridesAgain)
{
    Score score;
    scoreSettingAnalyse (score);
    std::vector<graph::AnalysisToken*> all;
    graph::collectAnalysisTokens (score.music().getTop(), all);
    graph::AnalysisToken* modified = nullptr;
    // Overrides the first token that has an automatic analysis, and stops there so that exactly
    // one token counts as modified by the user. An override equal to the automatic analysis is
    // enough for that, as the check after the loop confirms.
    for (auto* token : all)
        if (! token->automaticAnalysis.isEmpty())
        {
            token->overrideAnalysis = token->automaticAnalysis;
            modified = token;
            break;
        }
    ASSERT_NE (modified, nullptr);
    ASSERT_EQ (collectUserModifiedTokens (*score.flow), std::vector<graph::AnalysisToken*> { modified });
    // Picks a token other than the modified one: the first, or the last if the first is the
    // modified one.
    graph::AnalysisToken* other = all.front() != modified ? all.front() : all.back();
    graph::lookupNamedValue (*other, "Highlighted") = "True"; // set by someone else

    ASSERT_TRUE (score.perform (new UndoRedoButton (score.flow.get(), 12, true)));
    EXPECT_EQ (modified->properties["Highlighted"], "True");
    // Undoing "on" does not return to the earlier highlights: the mark set on the other token
    // before the action is cleared too.
    ASSERT_TRUE (score.undoManager().undo());
    for (auto* token : all)
        EXPECT_TRUE (token->properties["Highlighted"].isEmpty());

    // Nothing is highlighted at this point, yet undoing "off" marks the overridden token, because
    // undo works from the overrides and not from remembered marks.
    ASSERT_TRUE (score.perform (new UndoRedoButton (score.flow.get(), 12, false)));
    ASSERT_TRUE (score.undoManager().undo());
    EXPECT_EQ (modified->properties["Highlighted"], "True");
    EXPECT_TRUE (other->properties["Highlighted"].isEmpty());
}

TEST (ScoreSettingActions, RestSymbolKeepsTheFirstNoteAsARestAndTheOthersOutOfTheChord)
{
    Score score;
    auto triad = scoreSettingTriad (score);
    auto* chord = triad[0]->chordToken();
    // An analysis token that refers to a note the rest takes out.
    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (score.music().getTop(), tokens);
    ASSERT_FALSE (tokens.empty());
    tokens[0]->noteNodes.add (triad[2]);
    // Saved with the extra token reference in place, so undo has to restore that reference as well
    // as the chord.
    const auto saved = score.bytes();

    // An accidental on a note the rest removes, before it.
    ASSERT_TRUE (score.perform (new UndoSetNoteAccidental (score.flow.get(), triad[2], 3)));
    // The action is given the middle note, but the first note of the chord is the one that stays
    // and becomes the rest.
    ASSERT_TRUE (score.perform (new UndoRestSymbol (score.flow.get(), triad[1])));
    EXPECT_EQ (chord->noteNodes(), std::vector<graph::NoteNode*> { triad[0] });
    EXPECT_TRUE (triad[0]->isRest());
    EXPECT_TRUE (triad[1]->links.isEmpty());
    EXPECT_FALSE (tokens[0]->noteNodes.contains (triad[2]));
    EXPECT_EQ (score.flow->getEditTarget(), nullptr);
    // The two notes taken out, triad[1] and triad[2], are held by the flow while they are outside
    // the graph.
    EXPECT_EQ (score.flow->detachedNodes.size(), 2u);

    // The removed note is still alive: undoing both and redoing both touches it safely.
    ASSERT_TRUE (score.undoManager().undo());
    EXPECT_EQ (chord->noteNodes(), triad);
    EXPECT_TRUE (score.flow->detachedNodes.empty());
    ASSERT_TRUE (score.undoManager().undo());
    EXPECT_EQ (score.bytes(), saved);
    ASSERT_TRUE (score.undoManager().redo());
    ASSERT_TRUE (score.undoManager().redo());
    // The sharp is seen on the original node, so the redone accidental reached the same object and
    // not a copy of it.
    EXPECT_EQ (triad[2]->accidental(), Accidental::sharp);
    EXPECT_EQ (chord->noteNodes().size(), 1u);
    score.undoManager().clearUndoHistory(); // the score still keeps the removed notes
    EXPECT_EQ (score.flow->detachedNodes.size(), 2u);
}

TEST (ScoreSettingActions, RestSymbolWithoutChordChangesNothing)
{
    Score score;
    graph::NoteNode loose;
    const auto saved = score.bytes();
    // The note has no chord to work on, so the action reports failure and perform returns false.
    EXPECT_FALSE (score.perform (new UndoRestSymbol (score.flow.get(), &loose)));
    EXPECT_EQ (score.bytes(), saved);
}

TEST (ScoreSettingActions, LayoutLockAskedForOutOfOrderIsCountedAndDoesNotHang)
{
    Score score;
    // The counter is not reset by the test, so the checks compare with this starting value.
    const int before = getLockOrderViolations();
    {
        ScopedLayoutLock layout;
        ScopedLayoutLock again; // would hang: refused and counted
        EXPECT_FALSE (again.ownsLock());
    }
    EXPECT_EQ (getLockOrderViolations(), before + 1);
    {
        // Layout lock first, object lock second is the accepted order; taking them the other way
        // round adds one to the count.
        ScopedObjectLock object (*score.flow);
        ScopedLayoutLock layout; // the wrong order
    }
    EXPECT_EQ (getLockOrderViolations(), before + 2);
    {
        // With the locks in the accepted order, an action that itself sets the layout lock runs to
        // the end without adding a violation.
        ScopedLayoutLock layout;
        ScopedObjectLock object (*score.flow);
        ScopedUndoInProgress undoing;
        EXPECT_TRUE (score.flow->performUndoable (new ScoreButtonUndoAction (score.flow.get(), 3, true)));
    }
    EXPECT_EQ (getLockOrderViolations(), before + 2);
}
} // namespace
