/*
 * Turns pointer and keyboard events on the score into selections, note and rest edits, and
 * in-place editing of analysis tokens. An event is first related to the region of its system area,
 * and then a press looks for the drawn item under the pointer and makes it the edit target. Drags,
 * arrow keys and typed characters act on that shared edit target, so without one they change
 * nothing. Moves become undo actions, and a run of moves of one note is gathered into the action
 * still pending. Clef and key signature are looked up from the graph whenever a staff position has
 * to become a letter or an accidental.
 */
#include "analysis/graph/AnalysisToken.h"
#include "document/LayoutLock.h"
#include "document/NotationHost.h"
#include "document/NotationUndoActions.h"
#include "document/Veltrana2DocumentProxy.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/Stamp.h"
#include "engraving/StaffState.h"

#include <iostream>

#include <algorithm>

namespace
{
// The clef and key signature in force at the note's island: the nearest tokens along its
// row, walking back from the island itself.
modern::StaffState staffStateAt (const graph::NoteNode* note)
{
    // Starts from the default state, which is what a null note, a note without an island, or a row
    // with no clef or key before it gets back.
    modern::StaffState state;
    const graph::Node* island = note != nullptr ? note->island() : nullptr;
    bool haveClef = false, haveKey = false;
    graph::VisitedNodes visited;
    std::vector<graph::Token*> tokens;
    // Stops as soon as both a clef and a key are found, at the start of the row, or at an island
    // already seen, so a row linked in a circle cannot loop forever.
    for (; island != nullptr && visited.firstVisit (island) && ! (haveClef && haveKey);
         island = island->next (graph::PartWiseLink, graph::backward))
    {
        island->findAll (tokens, graph::TokenLink, graph::forward, false);
        for (auto* token : tokens)
        {
            if (auto* clef = dynamic_cast<graph::ClefToken*> (token); clef != nullptr && ! haveClef)
            {
                state.clef = clef->clef;
                haveClef = true;
            }
            if (auto* key = dynamic_cast<graph::KeySignatureToken*> (token); key != nullptr && ! haveKey)
            {
                const int index = key->signatureIndex();
                // A signature index outside 1..15 leaves the default key in the state, yet still
                // counts as found, so an earlier signature is not used in its place.
                if (index >= 1 && index <= 15)
                    state.setKeySignature (index);
                haveKey = true;
            }
        }
    }
    return state;
}

// A difference of letters brought into -3..3.
int letterDistance (int difference)
{
    // The remainder keeps the sign of the difference and lies in -6..6, so one correction by 7 is
    // enough. For example 6 becomes -1 and -5 becomes 2: the shortest way between two letters is
    // never more than three steps.
    difference %= 7;
    if (difference > 3)
        difference -= 7;
    if (difference < -3)
        difference += 7;
    return difference;
}

bool isUpOrDown (int key)
{
    return key == PositionRecord::upKey || key == PositionRecord::downKey;
}
} // namespace

// Looks up the letter at the position under the clef in force, then that letter's entry in the
// key. A negative entry means the key says nothing about the letter, and the answer is natural.
std::int16_t Vl2NotationFlow::keyAccidentalAt (const graph::NoteNode* note, int position)
{
    const auto state = staffStateAt (note);
    const auto accidental = state.key[std::size_t (state.letterAt (position))];
    return accidental < 0 ? std::int16_t (Accidental::natural) : accidental;
}

ClefCode Vl2NotationFlow::clefAt (const graph::NoteNode* note)
{
    return staffStateAt (note).clef;
}

int Vl2NotationFlow::letterAt (const graph::NoteNode* note, int position)
{
    return staffStateAt (note).letterAt (position);
}

// Answers true when the token's editor is open afterwards. An editor already open for the token
// stays where it is and no second undo action is made; a null or locked token, or a missing host
// area, is refused before any other editor is closed.
bool Vl2NotationFlow::openAnalysisTokenEditor (graph::AnalysisToken* token, float x, float y, NotationSystemArea* area)
{
    if (token == nullptr || token->isAnalysisLocked() || hostArea == nullptr)
        return false;
    if (hostArea->hasTokenEditorFor (token))
        return true;
    hostArea->closeTokenEditors (nullptr);

    float width = 0.0f, height = 0.0f;
    // The editor is made before the undo action, so a failed creation leaves nothing in the undo
    // history. The other editors are closed by then and stay closed.
    if (! hostArea->createTokenEditor (*this, token, area, width, height))
        return false;
    // The action copies the analysis entry when it is constructed, so it has to be made before the
    // user can type into the editor. Its first perform changes nothing.
    performUndoable (new UndoAnalysisEdit (this, token));

    const float zoom = hostArea->getZoom();
    // The point is scaled by the zoom but the editor's size is already in pixels. With x 200, zoom
    // 1.5 and width 80 the left edge is at 300 - 40 = 260, which centres the editor on x; the top
    // edge lies half the editor's height below the scaled y.
    hostArea->placeTokenEditor (x * zoom - width / 2.0f, y * zoom + height / 2.0f);
    return true;
}

void Vl2NotationFlow::MoveAnalysisTokenEditor (graph::AnalysisToken* token, bool forward, NotationSystemArea* area)
{
    // Without regions there is no first region to measure from.
    if (token == nullptr || area == nullptr || regions.empty())
        return;

    // The drawn tokens are tried in turn, and the editor goes to the first one where it
    // opens: a token whose editor cannot open (a locked one) is passed over, not stopped at.
    graph::Node* island = token->island();
    // One visited set serves both loops and holds the starting island too, so a circular row ends
    // the search after one round instead of returning to the token it came from.
    graph::VisitedNodes visited;
    visited.firstVisit (island);
    while (island != nullptr)
    {
        graph::AnalysisToken* found = nullptr;
        modern::Stamp* foundStamp = nullptr;
        Box2 bounds;
        while (found == nullptr)
        {
            island = island->next (graph::PartWiseLink, forward ? graph::forward : graph::backward);
            if (island == nullptr || ! visited.firstVisit (island))
                return;
            graph::AnalysisToken* candidate = nullptr;
            // Only the first analysis token of an island is a candidate; an island without one is
            // passed over.
            if (! island->findFirst (candidate, graph::TokenLink, graph::forward))
                continue;
            auto* s = modern::stamp (*static_cast<graph::MusicNode*> (island));
            if (s == nullptr)
                continue;
            // A candidate counts only if its stamp holds a graphic for it with bounds that are not
            // empty and not at negative x. Otherwise found stays null and the search goes on along
            // the row.
            for (auto& item : s->graphics)
                if (item->node == candidate && ! item->drawnBounds.isEmpty() && item->drawnBounds.a.x >= 0.0f
                    && item->drawnBounds.b.x >= 0.0f)
                {
                    found = candidate;
                    foundStamp = s;
                    bounds = item->drawnBounds;
                    // Orders the corners of the copy, so that a is the corner to measure from
                    // below; the graphic keeps its own bounds.
                    bounds.order();
                    break;
                }
        }

        // Turns the token's height from inches, measured upwards, into hundredths measured
        // downwards from the top of the first region. With a region height of 250 and a.y of -0.7
        // this gives 250 + 70 = 320.
        const float sy = regions.front()->size.y - 100.0f * bounds.a.y;
        std::cout << "sy = " << sy << "\n";
        int index = 0;
        for (std::size_t i = 0; i < regions.size(); ++i)
        {
            std::cout << "static_cast<NotationFlowRegion*>(i->get())->yPos = " << regions[i]->yPos << "\n";
            // The first region whose lower edge lies beyond sy holds the token. With tops 0 and
            // 300 and heights of 250, an sy of 320 fails against 250 and passes against 550,
            // giving index 1. If no region passes, the index stays 0.
            if (regions[i]->top + regions[i]->size.y > sy)
            {
                index = int (i);
                break;
            }
        }
        std::cout << "the stamp is in region " << index << "\n";

        NotationSystemArea* target = area;
        // Walks from the given area towards the wanted system, one neighbour at a time. Reaching
        // the end of the areas or one that shows another element makes target null.
        while (target != nullptr && target->getSystemIndex() != index)
        {
            std::cout << "trying to get a sibling/cousin area\n";
            auto* other = index < target->getSystemIndex() ? target->getPreviousArea() : target->getNextArea();
            if (other == nullptr || other->getElement() != static_cast<DocumentNotation*> (this))
                other = nullptr;
            target = other;
        }
        // Without an area for its system the token cannot be given an editor, so the search goes
        // on from this island to the next one.
        if (target == nullptr)
            continue;
        std::cout << "area with system " << index << " is being used to get coordinates\n";

        const float top = regions[std::size_t (index)]->top;
        // The middle of the token across, in the pixels of the target area: with left 50 and
        // bounds from 1.0 to 1.4 inches, 50 + 120 = 170. The height is measured up from the area's
        // bottom and corrected by the region's top.
        const float x = target->getLeft() + 100.0f * (bounds.a.x + bounds.b.x) / 2.0f;
        const float y = target->getBottom() - 100.0f * bounds.a.y - top;
        // The selection and drawing order change only once the editor is open. On failure the
        // outer loop carries on from the island just tried.
        if (openAnalysisTokenEditor (found, x, y, target))
        {
            setEditTarget (found);
            bringGroupToFront (foundStamp, found);
            std::cout << "Vl2NotationFlow::MoveAnalysisTokenEditor : should be redrawing notation!\n";
            return;
        }
    }
}

// A repaint asked for while a typesetting is pending is dropped, not kept for later.
void Vl2NotationFlow::repaintAreas()
{
    if (hostArea != nullptr && ! hostArea->isTypesettingPending())
        hostArea->repaint();
}

namespace
{
// The two overloads give performMove one name for the moved note, which the two action types hold
// in differently named members.
graph::NoteNode* movedNote (const UndoDragRestOrNote& action) { return action.note; }
graph::NoteNode* movedNote (const UndoDragRepositionRest& action) { return action.rest; }

// Performs a move of a note or rest, extending the pending move of the same note instead
// of recording a second action.
template <class Action, class Update>
bool performMove (Vl2NotationFlow& flow, graph::NoteNode* note, Update&& update, Action* fresh)
{
    auto* proxy = flow.documentProxy;
    if (proxy != nullptr)
        if (auto* pending = dynamic_cast<Action*> (proxy->pendingAction()))
            if (pending->element.get() == &flow && movedNote (*pending) == note)
            {
                // The fresh action is not handed to performUndoable on this path, so it must be
                // deleted here. The caller must not use it after this call on either path.
                delete fresh;
                // Only the new values change; the old ones still date from the start of the run. A
                // drag from position 2 through 3 and 4 to 5 is therefore one action, and undo goes
                // straight back to 2.
                update (*pending);
                ScopedUndoInProgress inside;
                // The pending action is performed again directly, since passing it through
                // performUndoable would record it a second time.
                return pending->perform();
            }
    return flow.performUndoable (fresh);
}

// Makes markup the displayed markup token of its container; true when that changed.
bool displayMarkup (graph::MarkupToken& markup)
{
    auto* container = markup.parentContainer;
    if (container == nullptr)
        return false;
    const auto begin = container->markupTokens.begin();
    const auto end = container->markupTokens.end();
    const auto at = std::find (begin, end, &markup);
    // Markup that is missing from its container's list, or displayed already, changes nothing. The
    // false answer lets the caller spare itself a new layout.
    if (at == end || container->indexToDisplay == std::int32_t (at - begin))
        return false;
    container->indexToDisplay = std::int32_t (at - begin);
    return true;
}
} // namespace

// Answers whether the event was used. Presses are dealt with first because a graded copy still
// accepts them; every other kind is refused for such a copy.
bool Vl2NotationFlow::handleInput (const PositionRecord& event)
{
    const bool student = documentProxy != nullptr && documentProxy->isStudentRole();
    const bool readOnly = documentProxy != nullptr && documentProxy->isStudentWithLetterGrade();
    // Edits ask for a new analysis except when a student works in an assessment. Without a
    // document proxy the user counts as neither a student nor the holder of a graded copy.
    const bool reanalyse = ! (student && isAssessment());

    // Makes a new action for every move and leaves it to performMove whether that one is recorded
    // or only its values pass into the pending one.
    const auto moveNote = [&] (graph::NoteNode* note, StaffPitchWord word, int position, int accidental, bool analyse) {
        const auto p = std::int16_t (position);
        const auto a = std::int16_t (accidental);
        return performMove<UndoDragRestOrNote> (
            *this, note,
            [&] (UndoDragRestOrNote& action) {
                action.newWord = word;
                action.newStaffPosition = p;
                action.newAccidental = a;
            },
            new UndoDragRestOrNote (this, note, word, p, a, analyse));
    };
    const auto moveRest = [&] (graph::NoteNode* rest, int position) {
        const auto p = std::int16_t (position);
        return performMove<UndoDragRepositionRest> (
            *this, rest, [&] (UndoDragRepositionRest& action) { action.newPosition = p; },
            new UndoDragRepositionRest (this, rest, p));
    };

    // The region of the area's system; the pointer in inches relative to the region.
    const NotationFlowRegion* region = nullptr;
    if (event.area != nullptr)
    {
        const int index = event.area->getSystemIndex();
        // An index outside the regions leaves region null. Presses then use a top of 0, while
        // drags are refused further down.
        if (index >= 0 && index < int (regions.size()))
            region = regions[std::size_t (index)].get();
    }
    const float top = region != nullptr ? region->top : 0.0f;
    const Vec2 point (float (event.x) / 100.0f, (float (event.y) - top) / 100.0f);

    if (event.kind == PositionRecord::pressed)
    {
        auto* item = findTopmostAt (point);
        // A press on empty space ends whatever was going on: editors are closed, the annotation is
        // hidden and the target is cleared. On a graded copy only the last two happen.
        if (item == nullptr)
        {
            if (! readOnly && hostArea != nullptr)
                hostArea->closeTokenEditors (nullptr);
            hideAnnotation();
            setEditTarget (nullptr);
            if (! readOnly)
                repaintAreas();
            return true;
        }
        auto* note = dynamic_cast<graph::NoteNode*> (item->node);
        auto* token = dynamic_cast<graph::AnalysisToken*> (item->node);
        auto* markup = dynamic_cast<graph::MarkupToken*> (item->node);
        const auto explain = [this] (const graph::MarkupToken& m) {
            showAnnotation (int (m.annotation.severity), m.annotation.getExplanation());
        };

        if (readOnly)
        {
            // A graded copy: a press selects and explains, nothing else.
            repaintAreas();
            // A locked note on a graded copy clears the selection and returns early, so the
            // annotation on view is left as it is.
            if (note != nullptr && note->locked)
            {
                setEditTarget (nullptr);
                return true;
            }
            setEditTarget (note);
            bool shown = false;
            if (token != nullptr && house != nullptr && house->showAnalysisMarkup)
            {
                auto* container = token->markupContainer();
                // A pressed analysis token explains the markup its container displays at the
                // moment, and only if the house shows analysis markup and the annotation has a
                // nonzero id. Otherwise the annotation is hidden below.
                if (auto* displayed = container != nullptr ? container->displayedMarkupToken() : nullptr;
                    displayed != nullptr && displayed->annotation.id != 0)
                {
                    explain (*displayed);
                    shown = true;
                }
            }
            else if (markup != nullptr)
            {
                explain (*markup);
                displayMarkup (*markup); // drawn at the next layout
                shown = true;
            }
            if (! shown)
                hideAnnotation();
            return true;
        }
        // A student cannot select a locked note; a pressed analysis token becomes the target.
        if (token != nullptr)
            setEditTarget (token);
        else
            setEditTarget (note != nullptr && ! (student && note->locked) ? note : nullptr);

        bool opened = false, shown = false;
        if (token != nullptr && event.area != nullptr)
        {
            // Orders a copy of the bounds and converts it to area pixels by the same sums as
            // MoveAnalysisTokenEditor, so a pressed token and one reached by moving get their
            // editors in the same place.
            auto bounds = item->drawnBounds;
            bounds.order();
            const float x = event.area->getLeft() + 100.0f * (bounds.a.x + bounds.b.x) / 2.0f;
            const float y = event.area->getBottom() - 100.0f * bounds.a.y - top;
            opened = openAnalysisTokenEditor (token, x, y, event.area);
        }
        else if (markup != nullptr)
        {
            explain (*markup);
            shown = true;
            // A new layout is needed only when a different markup token is now displayed; pressing
            // the displayed one again just explains it.
            if (displayMarkup (*markup))
                requestRelayout (false, nullptr);
        }
        // When the editor was opened, openAnalysisTokenEditor has already closed the others, and
        // closing here would take away the new one as well.
        if (! opened && hostArea != nullptr)
            hostArea->closeTokenEditors (nullptr);
        if (! shown)
            hideAnnotation();
        repaintAreas();
        return true;
    }

    if (readOnly)
        return false;

    auto* target = editTarget;

    if (event.kind == PositionRecord::dragged)
    {
        // hitTestNode needs the region's system and the house, so a drag is refused without them,
        // as it is for a missing or locked target.
        if (target == nullptr || target->locked || region == nullptr || region->system == nullptr || house == nullptr)
            return false;
        // Here y is measured from the region's yPos and not from its top as for point above,
        // because hitTestNode works on the system and not on the whole flow.
        const Vec2 p (float (event.x) / 100.0f, float (event.y) / 100.0f - region->yPos);
        const int position = std::clamp (hitTestNode (*region->system, target, p, *house), -18, 18);
        // A dragged note takes the accidental that the key gives its new position, so one set by
        // hand is lost once the note moves.
        const int accidental = keyAccidentalAt (target, position);
        if (! target->isRest())
        {
            // The pointer sends many drags within one staff position; only a change of position
            // makes a move.
            if (position != target->staffPosition())
                moveNote (target, target->pitch, position, accidental, reanalyse);
        }
        else if (position != target->restPosition)
        {
            // A student's drag writes a new pitch word into the rest, without a new analysis,
            // while for anyone else only the rest's place on the staff moves.
            if (student)
                moveNote (target, StaffPitchWord (position, AccidentalCode (accidental)), position, accidental, false);
            else
                moveRest (target, position);
        }
        return true;
    }

    // The moves were already made during the drag, so a release has nothing left to do but report
    // whether there was a target.
    if (event.kind == PositionRecord::released)
        return target != nullptr;

    if (event.kind == PositionRecord::keyPressed || event.key == PositionRecord::tabKey)
    {
        if (target == nullptr)
            return false;

        if (event.key == PositionRecord::tabKey)
        {
            std::vector<graph::NoteNode*> list;
            // Gathers the notes sounding at the target's instant, leaving out the locked ones for
            // a student, so Tab cannot select what a press would refuse.
            for (auto* chord : instantChords (target->island()))
                for (auto* note : chord->noteNodes())
                    if (! (student && note->locked))
                        list.push_back (note);

            graph::NoteNode* selected = nullptr;
            const auto at = std::find (list.begin(), list.end(), target);
            if (! list.empty())
            {
                // Tab goes to the previous note in the list and Shift+Tab to the next, both
                // wrapping round. From the first of four notes Tab selects the fourth and
                // Shift+Tab the second. An empty list or other modifiers leave selected null,
                // which clears the target.
                if (event.modifiers == 0)
                    selected = at == list.end() || at == list.begin() ? list.back() : *(at - 1);
                else if (event.modifiers == PositionRecord::shiftModifier)
                    selected = at == list.end() || at + 1 == list.end() ? list.front() : *(at + 1);
            }
            setEditTarget (selected);
            bringToFront (selected);
            repaintAreas();
            return false;
        }

        if (isUpOrDown (event.key) && ! target->locked)
        {
            const int sign = event.key == PositionRecord::upKey ? 1 : -1;
            // With the command modifier a step is an octave, which is seven staff positions, and
            // otherwise one position.
            const int step = sign * ((event.modifiers & PositionRecord::commandModifier) != 0 ? 7 : 1);
            if (target->isRest())
            {
                const int position = std::clamp (target->restPosition + step, -18, 18);
                if (student)
                {
                    // An octave step gives a student's rest a natural, and a single step gives it
                    // the accidental from the key.
                    const int accidental = std::abs (step) == 7 ? int (Accidental::natural) : keyAccidentalAt (target, position);
                    moveNote (target, StaffPitchWord (position, AccidentalCode (accidental)), position, accidental, false);
                }
                else
                    moveRest (target, position);
            }
            else
            {
                const int current = target->staffPosition();
                // A note at either limit stays there, but the key counts as used and is not passed
                // on.
                if ((current <= -18 && step < 0) || (current > 17 && step > 0))
                    return true;
                const int position = current + step;
                // An octave up or down keeps the letter, so the note keeps its accidental. A
                // single step reaches another letter and takes the key's accidental for it.
                const int accidental = std::abs (step) == 7 ? int (target->accidental()) : keyAccidentalAt (target, position);
                moveNote (target, target->pitch, position, accidental, reanalyse);
            }
            bringToFront (target);
            repaintAreas();
            return true;
        }

        if (! isUpOrDown (event.key) && event.key != PositionRecord::leftKey && event.key != PositionRecord::rightKey)
            return false;

        // Only the left key goes backward. Up and down get here when the target is locked and
        // count as forward, like the right key.
        const int direction = event.key == PositionRecord::leftKey ? graph::backward : graph::forward;
        graph::Node* chord = target->chordToken();
        graph::VisitedNodes visited;
        visited.firstVisit (chord);
        auto hasUnlockedNote = [] (graph::Node* c) {
            for (auto* n : static_cast<graph::ChordToken*> (c)->noteNodes())
                if (! n->locked)
                    return true;
            return false;
        };
        // Follows the voice to the next chord in that direction. For a student it passes over
        // chords in which every note is locked; for others the first chord reached will do.
        do
        {
            chord = chord != nullptr ? chord->nextOfKind (graph::VoiceLink, direction, graph::NodeKind::ChordToken) : nullptr;
            if (chord != nullptr && ! visited.firstVisit (chord))
                chord = nullptr; // a chain that runs into itself ends here
        } while (student && chord != nullptr && ! hasUnlockedNote (chord));

        auto* reached = static_cast<graph::ChordToken*> (chord);
        // At the end of the voice the target stays as it was and the key is reported as unused.
        if (reached == nullptr)
            return false;
        const auto notes = reached->noteNodes();
        if (notes.empty())
            return false;
        nextOrder();
        bringChordNoteToFront (reached, true);
        setEditTarget (notes.front());
        repaintAreas();
        return true;
    }

    if (event.kind == PositionRecord::characterTyped)
    {
        if (target == nullptr)
            return false;

        const int c = event.key;
        const bool letter = (c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G');
        const bool accidentalKey = c == '+' || c == '=' || c == '-' || c == '_';

        if (letter && ! target->locked && Type != 1394 && Type != 1378)
        {
            // Numbers the letters from C as 0 to B as 6, to match letterAt: 'c' gives (2 + 5) % 7
            // = 0 and 'a' gives 5.
            const int letterIndex = (c - (c >= 'a' ? 'a' : 'A') + 5) % 7;
            if (target->isRest())
            {
                // A rest of a voice that shares its staff is drawn away from the middle line,
                // so that the voices' rests stand apart; the voice sings about halfway between.
                // The letter goes nearest that place: on a grand staff around D5, G4, F3 and
                // B2 for soprano, alto, tenor and bass.
                const int from = target->restPosition / 2;
                // From position 1 on a B (6), typing C gives 0 - 6 = -6, which becomes 1, so the
                // note lands on position 2, the C just above. Halving a place within 18 gives at
                // most 9 and the letter adds at most 3, so no octave correction is needed.
                const int position = from + letterDistance (letterIndex - letterAt (target, from));
                const int accidental = keyAccidentalAt (target, position);
                moveNote (target, StaffPitchWord (position, AccidentalCode (accidental)), position, accidental, reanalyse);
            }
            else
            {
                const int current = target->staffPosition();
                // Picks the nearest place with the typed letter, at most three steps away. Typing
                // the letter the note already has keeps its position but resets its accidental to
                // the key's.
                int position = current - letterDistance (letterAt (target, current) - letterIndex);
                // A place beyond the limit moves an octave back: a B at 18 with C typed would go
                // to 19 and lands on 12 instead.
                if (position > 18)
                    position -= 7;
                if (position < -18)
                    position += 7;
                moveNote (target, target->pitch, position, keyAccidentalAt (target, position), reanalyse);
            }
        }
        else if (target->locked || target->isRest() || ! accidentalKey)
        {
            // The commands below are for preparing an assessment. A student, or anyone outside an
            // assessment, has the character swallowed without effect.
            if (student || ! isAssessment())
                return true;
            if (c == 'r' && ! target->locked)
                toggleNoteToRest (target);
            else if (c == 'R' && ! target->locked)
                toggleVoiceToRest (target);
            else if (c == 'l')
            {
                // Unlike r and R, the lock commands also work on a locked note, since otherwise a
                // lock could not be taken off again.
                toggleNoteLock (target);
                if (target->locked)
                    return true;
            }
            else if (c == 'L')
                toggleVoiceLock (target);
        }
        else
        {
            const int current = int (target->accidental());
            const int wanted = current + (c == '+' || c == '=' ? 1 : -1);
            // Accidentals run from 0 to 4 and each key moves one step within them: + on 2 gives 3,
            // and + on 4 changes nothing. The staff position stays the same.
            if (wanted >= 0 && wanted <= 4)
                moveNote (target, target->pitch, target->staffPosition(), wanted, reanalyse);
        }
        bringToFront (target);
        repaintAreas();
        return true;
    }

    return false;
}
