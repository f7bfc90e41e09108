/*
 * Feeds hand-made key, character, press and drag records to the flow's handleInput and checks what
 * they change: pitches, rests, locks, the edit target, the undo history, token editors and
 * explanations. Key and character tests need just a Score with an edit target. Pointer tests need
 * items with bounds, so PaintedScore typesets and paints, while MarkedScore registers boxes placed
 * by hand. EditorHost plays the view, and the flow holds its address until the test clears it.
 * Selection, locks and undo history carry over between events, so whether a table shares one score
 * or builds a fresh one matters to its result.
 */
#include "document/NotationUndoActions.h"

#include "analysis/graph/AnalysisMarkup.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/NotationHost.h"

#include "document/NotationScoreFixture.h"
#include "primitives/Painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace document_notation_input_test
{

namespace
{
using namespace notationfixture;
using Record = PositionRecord;

// Sets no area or coordinates, since a key acts on the edit target and not on a place on the page.
Record key (int code, int modifiers = 0)
{
    Record r;
    r.kind = Record::keyPressed;
    r.key = code;
    r.modifiers = modifiers;
    return r;
}

// The character travels in the same field as a key code; the kind alone tells the two apart, so
// typed ('g') and key ('g') are different events.
Record typed (char c)
{
    Record r;
    r.kind = Record::characterTyped;
    r.key = c;
    return r;
}

// One row of the script table: the score is prepared, the events are sent in order, and check sees
// the score afterwards. The used flag passed to check is the result of the last event alone, so a
// row with several events says nothing about what the earlier ones returned.
struct InputCase
{
    // Shown by SCOPED_TRACE when a check fails, which is the quickest way to find the row.
    const char* name;
    bool student;
    AssessmentType type;
    std::function<void (Score&)> prepare;
    // Voices count from 1 (soprano) to 4 (bass), while the index within a voice counts from 0.
    int voice, index; // the edit target
    std::vector<Record> events;
    std::function<void (Score&, bool used)> check;
};

// Replaces the whole pitch word, so an accidental the note had is lost unless it is passed again.
void setPosition (graph::NoteNode* note, int position, AccidentalCode accidental = Accidental::natural)
{
    note->pitch = StaffPitchWord (position, accidental);
}

// The loop calls prepare without testing it, and an empty std::function would throw, so rows
// without preparation name this instead.
const auto none = [] (Score&) {};

TEST (NotationInput, ScriptsOfEventsOnAScore)
{
    // Unless prepared otherwise, the soprano's first note is C5 at position 1. An octave is seven
    // positions, so command-up takes 15 to 22. A typed letter takes the nearer way: from C5 the G
    // below is three steps off (1 to -2) and the G above four, so "g" goes down.
    const std::vector<InputCase> cases {
        { "command-up moves an octave", false, 0, [] (Score& s) { setPosition (s.voice (1)[0], 15); }, 1, 0,
          { key (Record::upKey, Record::commandModifier) },
          [] (Score& s, bool) { EXPECT_EQ (s.voice (1)[0]->staffPosition(), 22); } },
        { "up at the top does nothing", false, 0, [] (Score& s) { setPosition (s.voice (1)[0], 18); }, 1, 0,
          { key (Record::upKey) },
          [] (Score& s, bool used) {
              // The key counts as used although the note can't move, and no empty action may be
              // left in the undo history.
              EXPECT_TRUE (used);
              EXPECT_EQ (s.voice (1)[0]->staffPosition(), 18);
              EXPECT_FALSE (s.undoManager().canUndo());
          } },
        { "a student's up on a rest writes a note", true, 1,
          [] (Score& s) {
              auto* n = s.voice (1)[0];
              n->pitch.setRest (true);
              // The new note is expected one step above this position, 2 + 1 = 3, so the step
              // starts from where the rest is drawn and not from the pitch word beneath it.
              n->restPosition = 2;
              // Cleared here so that the check can tell whether the key press itself asked for a
              // new analysis.
              s.flow->needsAnalysis = false;
          },
          1, 0, { key (Record::upKey) },
          [] (Score& s, bool) {
              auto* n = s.voice (1)[0];
              EXPECT_FALSE (n->isRest());
              EXPECT_EQ (n->staffPosition(), 3);
              EXPECT_EQ (n->accidental(), Accidental::natural);
              EXPECT_FALSE (s.flow->needsAnalysis);
          } },
        { "a teacher's up on a rest moves it", false, 1,
          [] (Score& s) {
              s.voice (1)[0]->pitch.setRest (true);
              // Same start as in the student's row above. The role decides the outcome: here the
              // rest stays a rest and its own position goes from 2 to 3.
              s.voice (1)[0]->restPosition = 2;
          },
          1, 0, { key (Record::upKey) },
          [] (Score& s, bool) {
              EXPECT_TRUE (s.voice (1)[0]->isRest());
              EXPECT_EQ (s.voice (1)[0]->restPosition, 3);
          } },
        // C5 is at position 1 of the treble staff.
        { "g on a C goes down to G", false, 0, none, 1, 0, { typed ('g') },
          [] (Score& s, bool) { EXPECT_EQ (s.voice (1)[0]->staffPosition(), -2); } },
        { "A on a C goes down to A", false, 0, none, 1, 0, { typed ('A') },
          [] (Score& s, bool) { EXPECT_EQ (s.voice (1)[0]->staffPosition(), -1); } },
        { "plus raises the accidental", false, 0, none, 1, 0, { typed ('+') },
          [] (Score& s, bool) { EXPECT_EQ (s.voice (1)[0]->accidental(), Accidental::sharp); } },
        { "plus on a double sharp does nothing", false, 0,
          [] (Score& s) { setPosition (s.voice (1)[0], 1, Accidental::doubleSharp); }, 1, 0, { typed ('+') },
          [] (Score& s, bool) {
              // Checking the undo history as well catches an edit that leaves the accidental alone
              // but still records an action.
              EXPECT_EQ (s.voice (1)[0]->accidental(), Accidental::doubleSharp);
              EXPECT_FALSE (s.undoManager().canUndo());
          } },
        { "r on a plain score does nothing", false, 0, none, 1, 0, { typed ('r') },
          [] (Score& s, bool) {
              EXPECT_FALSE (s.voice (1)[0]->isRest());
              EXPECT_FALSE (s.undoManager().canUndo());
          } },
        { "r by a teacher on an assessment makes a rest", false, 1, none, 1, 0, { typed ('r') },
          [] (Score& s, bool) { EXPECT_TRUE (s.voice (1)[0]->isRest()); } },
        { "r by a student does nothing", true, 1, none, 1, 0, { typed ('r') },
          [] (Score& s, bool) { EXPECT_FALSE (s.voice (1)[0]->isRest()); } },
        { "l locks a note", false, 1, none, 2, 1, { typed ('l') },
          [] (Score& s, bool) { EXPECT_TRUE (s.voice (2)[1]->locked); } },
        { "tab on the first note selects the last", false, 0, none, 1, 0, { key (Record::tabKey) },
          [] (Score& s, bool used) {
              // Tab moves the selection and yet reports the event as not used. A change that
              // returns true here would pass the second check but break this one.
              EXPECT_FALSE (used);
              EXPECT_EQ (s.flow->getEditTarget(), s.voice (4)[0]);
          } },
        { "shift-tab on the last note selects the first", false, 0, none, 4, 0,
          { key (Record::tabKey, Record::shiftModifier) },
          [] (Score& s, bool) { EXPECT_EQ (s.flow->getEditTarget(), s.voice (1)[0]); } },
        { "tab with other modifiers selects none", false, 0, none, 2, 0,
          { key (Record::tabKey, Record::commandModifier) },
          [] (Score& s, bool) { EXPECT_EQ (s.flow->getEditTarget(), nullptr); } },
        { "a student's tab with every note locked selects none", true, 1,
          [] (Score& s) { for (int v = 1; v <= 4; ++v) s.voice (v)[0]->locked = true; }, 3, 0,
          { key (Record::tabKey) },
          [] (Score& s, bool) { EXPECT_EQ (s.flow->getEditTarget(), nullptr); } },
        { "right steps along the voice", false, 0, none, 3, 0, { key (Record::rightKey), key (Record::rightKey) },
          [] (Score& s, bool used) {
              // Two presses lead from index 0 to index 2, and the last one must still report that
              // it was used.
              EXPECT_TRUE (used);
              EXPECT_EQ (s.flow->getEditTarget(), s.voice (3)[2]);
          } },
        { "left at the start is not used", false, 0, none, 3, 0, { key (Record::leftKey) },
          [] (Score& s, bool used) {
              // With no earlier chord to go to, the event is handed back and the selection stays,
              // unlike the up key at the top of its range, which is used without effect.
              EXPECT_FALSE (used);
              EXPECT_EQ (s.flow->getEditTarget(), s.voice (3)[0]);
          } },
        { "a student steps over locked chords", true, 1, [] (Score& s) { s.voice (1)[1]->locked = true; }, 1, 0,
          { key (Record::rightKey) }, [] (Score& s, bool) { EXPECT_EQ (s.flow->getEditTarget(), s.voice (1)[2]); } },
        { "up on a locked note steps forward", false, 0, [] (Score& s) { s.voice (1)[0]->locked = true; }, 1, 0,
          { key (Record::upKey) },
          [] (Score& s, bool) {
              // Position 1 is the untouched C5: the lock blocks the edit, and the key moves the
              // selection to the next note instead.
              EXPECT_EQ (s.voice (1)[0]->staffPosition(), 1);
              EXPECT_EQ (s.flow->getEditTarget(), s.voice (1)[1]);
          } },
        { "steps on one note are one action", false, 0, none, 1, 0,
          { key (Record::upKey), key (Record::upKey), key (Record::upKey) },
          [] (Score& s, bool) {
              // Three steps from position 1 give 4. A single undo has to return to 1 with nothing
              // left to undo, which holds only if the steps were merged into one action.
              EXPECT_EQ (s.voice (1)[0]->staffPosition(), 4);
              ASSERT_TRUE (s.undoManager().undo());
              EXPECT_EQ (s.voice (1)[0]->staffPosition(), 1);
              EXPECT_FALSE (s.undoManager().canUndo());
          } },
        { "events without a target are not used", false, 0, [] (Score& s) { s.flow->setEditTarget (nullptr); }, 1, 0,
          { key (Record::upKey), typed ('g') },
          [] (Score& s, bool used) {
              // Two different kinds of event are sent, but this flag covers the typed letter only;
              // the undo check covers both.
              EXPECT_FALSE (used);
              EXPECT_FALSE (s.undoManager().canUndo());
          } },
    };

    // A fresh score for each row keeps locks, selection and undo history from leaking into the
    // next one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Score score;
        score.document.getDocumentProxy().setRole (c.student ? 1 : 0);
        score.flow->Type = c.type;
        score.flow->setEditTarget (score.voice (c.voice)[std::size_t (c.index)]);
        // Runs after the edit target is set, because one row clears the target here; in the other
        // order the target would be put back before its events arrive.
        c.prepare (score);
        bool used = false;
        for (const auto& event : c.events)
            used = score.flow->handleInput (event);
        c.check (score, used);
    }
}

// A student's copy counts as graded once the proxy has a letter grade. The edit target is set
// first, so the refusals come from the grade and not from a missing target.
TEST (NotationInput, AGradedCopyTakesNoEdits)
{
    Score score;
    auto& proxy = score.document.getDocumentProxy();
    proxy.setRole (1);
    juce::ValueTree data ("data");
    data.setProperty ("letterGrade", "B", nullptr);
    // The proxy is told of the property by a direct call, as this tree is a local one and nothing
    // connects it to the proxy.
    proxy.valueTreePropertyChanged (data, "letterGrade");
    score.flow->setEditTarget (score.voice (1)[0]);
    EXPECT_FALSE (score.flow->handleInput (key (Record::upKey)));
    EXPECT_FALSE (score.flow->handleInput (typed ('g')));
    // Position 1 is where the note began, so neither the step up nor the typed letter got through.
    EXPECT_EQ (score.voice (1)[0]->staffPosition(), 1);
}

// The letter of a typed character: C 0 ... B 6.
int letterOfKey (char c)
{
    // Letters count from A in the alphabet but from C here, so A has to land on 5. For 'c' that is
    // (2 + 5) % 7 = 0, for 'g' (6 + 5) % 7 = 4 and for 'B' (1 + 5) % 7 = 6. Characters other than
    // a to g in either case give no meaningful result.
    return (c - (c >= 'a' ? 'a' : 'A') + 5) % 7;
}

// The note as it sounds: its written position read under the clef of its staff.
PitchWord soundingPitch (const graph::NoteNode& note, ClefCode clef)
{
    return pitchAtStaffPosition (clef, note.staffPosition(), note.accidental());
}

// Every letter typed on a note of every letter goes to that letter at most three steps away,
// up or down, in the treble staff (soprano) and the bass staff (bass): on a C5 "b" is B4.
TEST (NotationInput, ALetterOnANoteGoesToTheNearestNoteOfThatLetter)
{
    struct Staff
    {
        const char* name;
        int voice;
        ClefCode clef;
    };
    const Staff staves[] = { { "treble", 1, Clef::treble }, { "bass", 4, Clef::bass } };
    // Seven neighbouring start positions cover each letter once, so with both cases of the keys
    // every pair of start letter and typed letter is met on both staves.
    for (const Staff& staff : staves)
        for (int start = -3; start <= 3; ++start)
            for (const char key : std::string ("abcdefgABCDEFG"))
            {
                SCOPED_TRACE (std::string (staff.name) + " position " + std::to_string (start) + " key " + key);
                // Each key needs its own score, since the limit of three steps is measured from
                // the start position and not from where an earlier key left the note.
                Score score;
                auto* note = score.voice (staff.voice)[0];
                setPosition (note, start);
                score.flow->setEditTarget (note);
                ASSERT_TRUE (score.flow->handleInput (typed (key)));
                // The positions from three below to three above the start hold each letter exactly
                // once. This check and the letter check together therefore allow a single correct
                // position for each key.
                EXPECT_LE (std::abs (note->staffPosition() - start), 3);
                EXPECT_EQ (soundingPitch (*note, staff.clef).letter(), letterOfKey (key));
                EXPECT_FALSE (note->isRest());
            }

    // The same rule with named pitches, and with two keys in a row on one note. The second letter
    // is measured from where the first one went: from B4, D5 is two steps up and D4 five steps
    // down, so the note goes up.
    Score score;
    auto* c5 = score.voice (1)[0];
    score.flow->setEditTarget (c5);
    ASSERT_EQ (soundingPitch (*c5, Clef::treble), PitchWord::parse ("C5"));
    score.flow->handleInput (typed ('b'));
    EXPECT_EQ (soundingPitch (*c5, Clef::treble), PitchWord::parse ("B4"));
    score.flow->handleInput (typed ('d'));
    EXPECT_EQ (soundingPitch (*c5, Clef::treble), PitchWord::parse ("D5"));
}

// A four-part exercise whose upper voices rest after the first chord, as the sample
// practice leaves them: every letter typed on a rest of each voice gives a note of that
// letter at most three steps from halfway between the rest and the middle line, inside the
// voice's range (the tenor around F3, never in the second octave). The rests of the two
// voices of a staff lie apart, the upper voice's higher.
TEST (NotationInput, ALetterOnARestGivesANoteInTheVoicesRange)
{
    const juce::String practice = "key: C major\nmeter: 4/4\n"
                                  "S: E5:1/4 r r r | r:1 | r:1\n"
                                  "A: G4:1/4 r r r | r:1 | r:1\n"
                                  "T: C4:1/4 r r r | r:1 | E3:1\n"
                                  "B: C3:1/4 F3 G3 E3 | C3:1 | r:1\n";
    // One voice to try: a rest in it, the clef its staff is read under, and the lowest and highest
    // pitch a typed letter may give, both included.
    struct Voice
    {
        int number;
        std::size_t rest; // the index of one of its rests
        ClefCode clef;
        const char* lowest;
        const char* highest;
    };
    // The bass sings through the first two measures, so its rest is the last entry, index 5; the
    // other three voices already rest at index 1.
    const Voice voices[] = {
        { 1, 1, Clef::treble, "C4", "A5" },
        { 2, 1, Clef::treble, "G3", "D5" },
        { 3, 1, Clef::bass, "C3", "G4" },
        { 4, 5, Clef::bass, "E2", "C4" },
    };
    for (const Voice& voice : voices)
    {
        {
            // Checks once for each voice that the text was read as expected. A wrong index would
            // otherwise make the letter checks below run on a note instead of a rest.
            Score score (practice);
            const auto notes = score.voice (voice.number);
            ASSERT_EQ (notes.size(), 6u);
            ASSERT_TRUE (notes[voice.rest]->isRest());
        }
        for (const char key : std::string ("cdefgabCDEFGAB"))
            for (const bool student : { true, false })
            {
                SCOPED_TRACE ("voice " + std::to_string (voice.number) + " key " + key + (student ? " student" : " teacher"));
                // Typing a letter turns the rest into a note, so each pair of key and role needs
                // an untouched score.
                Score fresh (practice);
                fresh.document.getDocumentProxy().setRole (student ? 1 : 0);
                // Role and type change together: the loop compares a student on one type of score
                // with a teacher on type 0, and both must end up with a note in range.
                fresh.flow->Type = student ? 274 : 0;
                auto* rest = fresh.voice (voice.number)[voice.rest];
                // Has to be read before the key is sent, because afterwards the entry is a note.
                const int restPosition = rest->restPosition;
                fresh.flow->setEditTarget (rest);
                ASSERT_TRUE (fresh.flow->handleInput (typed (key)));
                ASSERT_FALSE (rest->isRest());
                // Integer division drops the fraction towards zero: a rest at 5 is measured from
                // 2, and one at -5 from -2. With the middle line at 0 this is the halfway point,
                // and three steps to either side hold each letter once.
                EXPECT_LE (std::abs (rest->staffPosition() - restPosition / 2), 3);
                const PitchWord pitch = soundingPitch (*rest, voice.clef);
                EXPECT_EQ (pitch.letter(), letterOfKey (key));
                // The range check adds what the distance check can't see: a note may be close to
                // the rest and still too low or too high for the voice. The failing pitch is
                // printed with the message.
                EXPECT_GE (pitch, PitchWord::parse (voice.lowest)) << pitch.toString (TextStyles::symbols);
                EXPECT_LE (pitch, PitchWord::parse (voice.highest)) << pitch.toString (TextStyles::symbols);
            }
    }

    // The voices of a staff rest apart, the upper one higher: the soprano's whole rest above
    // the alto's, the tenor's rests above the bass's notes, the bass's rest below the tenor.
    Score score (practice);
    // Index 4 is the whole rest of the second measure in both upper voices, so the two rests sound
    // together on one staff.
    EXPECT_GT (score.voice (1)[4]->restPosition, score.voice (2)[4]->restPosition);
    // These are the three quarters after the first chord, where the bass has F3, G3 and E3. A rest
    // has a restPosition and a note a staffPosition; the two can be compared because both voices
    // share the bass staff.
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_GT (score.voice (3)[i]->restPosition, score.voice (4)[i]->staffPosition());
    // In the third measure the parts are swapped: the bass rests under the tenor's E3, so now the
    // rest must be the lower of the two.
    EXPECT_LT (score.voice (4)[5]->restPosition, score.voice (3)[5]->staffPosition());
}
} // namespace

namespace
{
// Painting is run for what it leaves behind, the drawn bounds of the items, so the drawing calls
// themselves can do nothing.
class NullPainter : public bbs::Painter
{
public:
    void Paint (bbs::Portfolio*, Properties*) override {}
    void DrawPath (const VectorPath&, const Affine&) override {}
};

// A lone system with its left and bottom edges at 0, so it adds no offset to the coordinates of a
// record, and with no neighbour for a search to continue in.
class FakeArea : public NotationSystemArea
{
public:
    int getSystemIndex() const override { return 0; }
    float getLeft() const override { return 0.0f; }
    float getBottom() const override { return 0.0f; }
    NotationSystemArea* getPreviousArea() const override { return nullptr; }
    NotationSystemArea* getNextArea() const override { return nullptr; }
    DocumentNotation* getElement() const override { return nullptr; }
};

// The score typeset into one region and painted, so that hit testing finds its items.
struct PaintedScore : Score
{
    // The records made by at() hold the address of this area, so they must not be used after the
    // score is gone.
    FakeArea area;

    // The widths have to be set before typesetting, and painting has to come last, because at()
    // looks for items whose drawn bounds are not empty.
    explicit PaintedScore (const juce::String& text = piecetest::repeatedBars (2)) : Score (text)
    {
        flow->firstWidth = flow->width = 650.0f;
        // Keeps what typesetting prints out of the test log. GoogleTest allows one stdout capture
        // at a time, so a PaintedScore can't be built while a test is capturing.
        testing::internal::CaptureStdout();
        flow->typeset (false);
        testing::internal::GetCapturedStdout();
        NullPainter painter;
        flow->regions.front()->paint (painter);
    }

    // A record at the centre of the note as drawn.
    Record at (graph::NoteNode* note, int kind)
    {
        Record r;
        r.kind = kind;
        r.area = &area;
        for (auto* item : flow->items)
            if (item->node == note && ! item->drawnBounds.isEmpty())
            {
                auto box = item->drawnBounds;
                box.order();
                // Records count in hundredths of the drawing unit. The centre is half the sum of
                // the two edges, and half of 100 gives the factor 50: edges at 10.0 and 10.5 give
                // 20.5 * 50 = 1025.
                r.x = int (std::lround ((box.a.x + box.b.x) * 50.0f));
                // The region's top is added after the scaling, since it is already in hundredths.
                r.y = int (std::lround ((box.a.y + box.b.y) * 50.0f + flow->regions.front()->top));
                return r;
            }
        // A fatal assertion can't be used in a function that returns a value, so the failure is
        // noted and the test goes on with a record without coordinates.
        ADD_FAILURE() << "the note was not drawn";
        return r;
    }
};

// The free note is selected first, so the press on the locked one has a visible effect in both
// rounds: a teacher's selection moves to it, a student's is cleared. The events count as used
// either way.
TEST (NotationInput, PressesSelectWhatIsDrawnUnlessAStudentMeetsALock)
{
    for (const bool student : { true, false })
    {
        PaintedScore score;
        score.document.getDocumentProxy().setRole (student ? 1 : 0);
        auto* locked = score.voice (2)[1];
        locked->locked = true;
        auto* free = score.voice (1)[2];

        EXPECT_TRUE (score.flow->handleInput (score.at (free, Record::pressed)));
        EXPECT_EQ (score.flow->getEditTarget(), free);
        EXPECT_TRUE (score.flow->handleInput (score.at (locked, Record::pressed)));
        EXPECT_EQ (score.flow->getEditTarget(), student ? nullptr : locked);

        // Far to the left of anything drawn. For the teacher this press clears the locked note;
        // for the student the selection is already empty and must stay so.
        Record outside;
        outside.area = &score.area;
        outside.x = -5000;
        EXPECT_TRUE (score.flow->handleInput (outside));
        EXPECT_EQ (score.flow->getEditTarget(), nullptr);
    }
}

// The alto's F4 a step under the soprano's A4: the two noteheads touch, and the allowance
// below a notehead reaches into the one under it. A press anywhere on a notehead, its upper
// half too, selects that notehead's note, again and again.
TEST (NotationInput, APressOnANoteheadSelectsItsNoteAlsoUnderTheNoteAbove)
{
    PaintedScore score ("S: A4:1/4 A4 A4 A4 |\nA: F4:1/4 F4 F4 F4 |\nT: C4:1/4 C4 C4 C4 |\nB: F3:1/4 F3 F3 F3 |\n");
    auto* soprano = score.voice (1)[0];
    auto* alto = score.voice (2)[0];
    const float space = score.flow->house->SpaceHeight;
    // Works from the drawn bounds in drawing units, unlike at(), because the cases add an offset
    // in staff spaces before they scale to hundredths.
    const auto centreOf = [&] (graph::NoteNode* note) {
        for (auto* item : score.flow->items)
            if (item->node == note && ! item->drawnBounds.isEmpty())
            {
                auto box = item->drawnBounds;
                box.order();
                return Vec2 ((box.left() + box.right()) / 2.0f, (box.bottom() + box.top()) / 2.0f);
            }
        ADD_FAILURE() << "the note was not drawn";
        return Vec2 (0.0f, 0.0f);
    };
    const Vec2 sopranoCentre = centreOf (soprano), altoCentre = centreOf (alto);
    // A4 is at position -1 and F4 at -3, and a position is half a space, so the centres lie one
    // space apart. The cases depend on this: 0.4 above the alto's centre is only 0.6 below the
    // soprano's.
    ASSERT_NEAR (sopranoCentre.y - altoCentre.y, space, 0.1f * space) << "the noteheads are a step apart";

    struct Case
    {
        const char* name;
        graph::NoteNode* on;
        float spaces; // above the notehead's centre
    };
    // The order matters, for one score is used throughout and each press meets the selection left
    // by the one before. The repeated rows check that a press on the selected note keeps it, and
    // the last row that the selection comes back from the soprano.
    const Case cases[] = {
        { "alto, upper half", alto, 0.4f },  { "alto, upper half again", alto, 0.4f },
        { "alto, above centre", alto, 0.15f }, { "alto, centre", alto, 0.0f },
        { "alto, lower half", alto, -0.4f }, { "soprano, lower half", soprano, -0.4f },
        { "soprano, lower half again", soprano, -0.4f }, { "soprano, upper half", soprano, 0.4f },
        { "alto, upper half after the soprano", alto, 0.3f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Vec2 centre = centreOf (c.on);
        Record r;
        r.kind = Record::pressed;
        r.area = &score.area;
        r.x = int (std::lround (centre.x * 100.0f));
        // The offset is added before scaling, as spaces and centre share the drawing unit; y grows
        // upwards, so a positive offset means the upper half.
        r.y = int (std::lround ((centre.y + c.spaces * space) * 100.0f + score.flow->regions.front()->top));
        EXPECT_TRUE (score.flow->handleInput (r));
        EXPECT_EQ (score.flow->getEditTarget(), c.on);
    }
}

// The press selects the note, and the drags then move it without a new press. Both rounds start
// from the same position because the undo at the end of the first one puts the note back.
TEST (NotationInput, ADragAcrossPositionsIsOneAction)
{
    PaintedScore score;
    auto* note = score.voice (1)[1];
    auto press = score.at (note, Record::pressed);
    ASSERT_TRUE (score.flow->handleInput (press));
    ASSERT_EQ (score.flow->getEditTarget(), note);
    const int start = note->staffPosition();

    auto drag = press;
    drag.kind = Record::dragged;
    // One position is half a space, and 100 hundredths times one half gives the factor 50.
    const float halfSpace = score.flow->house->SpaceHeight * 50.0f; // 1/100 inch

    // In the program the document answers the undo manager's change broadcast (by opening
    // a new transaction) between two drag events; the drag stays one action either way.
    for (const bool broadcastBetweenEvents : { false, true })
    {
        for (int step = 1; step <= 3; ++step)
        {
            // Measured from the press and not from the last drag, so the three events ask for one,
            // two and three positions above the start.
            drag.y = press.y + int (std::lround (step * halfSpace));
            EXPECT_TRUE (score.flow->handleInput (drag));

            // Called directly in place of the broadcast, so that its moment between two drags is
            // fixed and needs no message loop.
            if (broadcastBetweenEvents)
                score.document.changeListenerCallback (&score.undoManager());
        }
        EXPECT_EQ (note->staffPosition(), start + 3) << broadcastBetweenEvents;
        // If the drags had become separate actions, one undo would give back just the last step,
        // and the next two checks would fail.
        ASSERT_TRUE (score.undoManager().undo());
        EXPECT_EQ (note->staffPosition(), start) << broadcastBetweenEvents;
        EXPECT_FALSE (score.undoManager().canUndo()) << broadcastBetweenEvents;
    }

    // A drag with a locked target, or outside every region, changes nothing.
    note->locked = true;
    // The record still points three positions up, so a drag that was wrongly accepted would move
    // the note and show in the last check.
    EXPECT_FALSE (score.flow->handleInput (drag));
    note->locked = false;
    // The lock is taken off first, so this refusal can only come from the missing area.
    drag.area = nullptr;
    EXPECT_FALSE (score.flow->handleInput (drag));
    EXPECT_EQ (note->staffPosition(), start);
}
} // namespace

namespace
{
// The view's editors of analysis tokens, as records.
class EditorHost : public NotationHost
{
public:
    void restartLayout() override {}
    void repaint() override {}
    bool isTypesettingPending() const override { return false; }
    void setNotation (DocumentNotation&) override {}
    // Not 1, so that a position computed without the zoom would come out wrong in the tests.
    float getZoom() const override { return 2.0f; }
    // The null test matters when no editor is open: open is null then, and asking about a null
    // token would otherwise give true.
    bool hasTokenEditorFor (const graph::AnalysisToken* token) const override { return open == token && open != nullptr; }
    // The editor of keep stays open; passing null closes whichever is open.
    void closeTokenEditors (const graph::AnalysisToken* keep) override
    {
        if (open != keep)
            open = nullptr;
        ++closes;
    }
    // The size goes back through w and h, and the caller works out the place from it before it
    // calls placeTokenEditor.
    bool createTokenEditor (DocumentNotation&, graph::AnalysisToken* token, NotationSystemArea*, float& w, float& h) override
    {
        created = token;
        w = 40.0f;
        h = 10.0f;
        ++creations;
        return true;
    }
    void placeTokenEditor (float left, float top) override
    {
        open = created;
        placed = { left, top };
    }

    graph::AnalysisToken* created = nullptr;
    graph::AnalysisToken* open = nullptr;
    std::pair<float, float> placed;
    int creations = 0, closes = 0;
};

TEST (NotationInput, TheTokenEditorOpensOnceAndRecordsTheEntry)
{
    Score score;
    EditorHost host;
    score.flow->hostArea = &host;
    auto* token = graph::columnAnalysisToken (score.voice (1)[0]->island());
    ASSERT_NE (token, nullptr);

    // The lock must stop the call before the host is asked for an editor, hence the check that
    // nothing was created.
    token->analysisLocked = true;
    EXPECT_FALSE (score.flow->openAnalysisTokenEditor (token, 100.0f, 50.0f, nullptr));
    EXPECT_EQ (host.creations, 0);

    token->analysisLocked = false;
    ASSERT_TRUE (score.flow->openAnalysisTokenEditor (token, 100.0f, 50.0f, nullptr));
    EXPECT_EQ (host.open, token);
    // The zoom doubles the point to (200, 100). Half the editor's width of 40 is taken off to
    // centre it, giving 180, and half its height of 10 is added, giving 105.
    EXPECT_EQ (host.placed, std::make_pair (100.0f * 2.0f - 20.0f, 50.0f * 2.0f + 5.0f));
    // Opening already puts the edit on the proxy as its pending action, before anything has been
    // typed.
    EXPECT_NE (dynamic_cast<UndoAnalysisEdit*> (score.document.getDocumentProxy().pendingAction()), nullptr);

    // Already open: nothing new is made or recorded.
    EXPECT_TRUE (score.flow->openAnalysisTokenEditor (token, 0.0f, 0.0f, nullptr));
    EXPECT_EQ (host.creations, 1);
    // The host is declared after the score and so destroyed before it; without this the flow would
    // be left with a dangling pointer.
    score.flow->hostArea = nullptr;
}
} // namespace

namespace
{
// Both moves have nowhere to go and must end without printing or creating anything. One host
// serves both scores, so its count of creations has to stay 0 to the end.
TEST (NotationInput, MovingTheTokenEditorStopsWithoutRegionsOrTokens)
{
    Score plain; // not typeset: no regions
    EditorHost host;
    plain.flow->hostArea = &host;
    FakeArea area;
    auto* token = graph::columnAnalysisToken (plain.voice (1)[0]->island());
    ASSERT_NE (token, nullptr);
    testing::internal::CaptureStdout();
    plain.flow->MoveAnalysisTokenEditor (token, true, &area);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ (host.creations, 0);
    plain.flow->hostArea = nullptr;

    // Built before the next capture starts, because its constructor captures stdout itself.
    PaintedScore painted;
    painted.flow->hostArea = &host;
    auto* first = graph::columnAnalysisToken (painted.voice (1)[0]->island());
    testing::internal::CaptureStdout();
    painted.flow->MoveAnalysisTokenEditor (first, false, &painted.area); // nothing before the first
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ (host.creations, 0);

    painted.flow->hostArea = nullptr;
}

// A move must pass over locked tokens in one go and open the first one it may edit, in either
// direction. Where there is none, the editor that was open stays.
TEST (NotationInput, MovingTheTokenEditorPassesOverTokensItCannotOpen)
{
    // I IV V I | vi ii V I: every entry names a chord of its own, so every token is drawn.
    PaintedScore score ("S: E5 F5 D5 E5 | C5 D5 B4 C5 |\nA: G4 A4 G4 G4 | A4 A4 G4 G4 |\n"
                        "T: C4 C4 B3 C4 | E4 F4 D4 E4 |\nB: C3 F3 G3 C3 | A2 D3 G2 C3 |\n");
    // The entries analysed, typeset and painted: each token is drawn under its chord.
    testing::internal::CaptureStdout();
    // The constructor has already typeset the score, but before this analysis. Typesetting and
    // painting again gives the tokens their bounds with the entries in place.
    score.flow->runAnalysis();
    score.flow->typeset (false);
    testing::internal::GetCapturedStdout();
    NullPainter painter;
    score.flow->regions.front()->paint (painter);
    EditorHost host;
    score.flow->hostArea = &host;
    std::vector<graph::AnalysisToken*> tokens;
    for (auto* note : score.voice (1))
        tokens.push_back (graph::columnAnalysisToken (note->island()));
    // The cases use fixed indices up to 4, so a shorter list would be read past its end.
    ASSERT_GE (tokens.size(), 5u);
    for (auto* token : tokens)
        ASSERT_NE (token, nullptr);

    // The tokens to lock, where the move starts, its direction and the index where the editor
    // should open next.
    struct Case { const char* name; std::vector<std::size_t> locked; std::size_t from; bool forward; std::size_t lands; };
    // The size is an index no token has, so it can stand for "nowhere". With eight chords it is 8,
    // and last is 7.
    const std::size_t none = tokens.size(), last = tokens.size() - 1;
    const auto laterThan = [&] (std::size_t first)
    {
        std::vector<std::size_t> later;
        for (std::size_t i = first + 1; i < tokens.size(); ++i)
            later.push_back (i);
        return later;
    };
    // With eight tokens the row that locks 3 and last starts from 5 and lands on 6: the locked 3
    // lies behind the start and the locked 7 beyond the landing. laterThan (1) locks 2 to 7, which
    // leaves a forward move from 1 no place to land.
    const Case cases[] {
        { "the next one when it opens", {}, 0, true, 1 },
        { "over one locked entry", { 1 }, 0, true, 2 },
        { "over two locked entries", { 1, 2 }, 0, true, 3 },
        { "back over a locked entry", { 1 }, 2, false, 0 },
        { "back over two locked entries", { 2, 3 }, 4, false, 1 },
        { "nothing editable after it", {}, last, true, none },
        { "only locked entries after it", { 3, last }, last - 2, true, last - 1 },
        { "every later entry locked", laterThan (1), 1, true, none },
        { "every earlier entry locked", { 0, 1 }, 2, false, none },
    };
    for (const Case& c : cases)
    {
        // The tokens are shared by the cases, so the locks of the one before have to be lifted
        // first.
        for (auto* token : tokens)
            token->analysisLocked = false;
        for (const std::size_t i : c.locked)
            tokens[i]->analysisLocked = true;
        // Puts the host in the state of an open editor without going through the flow, and resets
        // the count so that it covers this move alone.
        host.open = tokens[c.from];
        host.creations = 0;
        testing::internal::CaptureStdout();
        score.flow->MoveAnalysisTokenEditor (tokens[c.from], c.forward, &score.area);
        testing::internal::GetCapturedStdout();
        if (c.lands == none)
        {
            EXPECT_EQ (host.creations, 0) << c.name;
            EXPECT_EQ (host.open, tokens[c.from]) << c.name;
        }
        else
        {
            // Exactly one creation shows that no editor was made for the locked tokens on the way.
            EXPECT_EQ (host.creations, 1) << c.name;
            EXPECT_EQ (host.open, tokens[c.lands]) << c.name;
            // The selection follows the editor, so the token itself becomes the edit target node.
            EXPECT_EQ (score.flow->getEditTargetNode(), tokens[c.lands]) << c.name;
        }
    }
    score.flow->hostArea = nullptr;
}
} // namespace

namespace
{
// A score with hand-placed items: a note, the first instant's analysis token and its two
// markup tokens (a warning "Hidden fifths.", displayed, and an error "Parallel fifths.").
struct MarkedScore : Score
{
    FakeArea area;
    EditorHost host;
    graph::NoteNode* note = nullptr;
    graph::AnalysisToken* token = nullptr;
    graph::MarkupTokenContainer* container = nullptr;
    // Owns the items, while the flow is given plain pointers to them; they must be taken out of
    // the flow before this vector is destroyed.
    std::vector<std::unique_ptr<modern::Stamp::Graphic>> graphics;

    MarkedScore()
    {
        flow->hostArea = &host;
        note = voice (1)[0];
        token = graph::columnAnalysisToken (note->island());
        container = new graph::MarkupTokenContainer;
        container->setParentAnalysisToken (token);
        // Severity 3 becomes markup 0 and severity 4 markup 1, so the warning is displayed at
        // first and the error is the other one.
        const std::pair<ErrorSeverity, const char*> errors[] { { 3, "Hidden fifths." }, { 4, "Parallel fifths." } };
        for (const auto& [severity, text] : errors)
        {
            auto* markup = new graph::MarkupToken;
            markup->annotation = AnalysisError (std::uint16_t (600 + severity), severity, "", text, "", 0, 0, false);
            graph::addMarkupToken (container, markup);
        }
        container->validIndecies.add (0);
        container->validIndecies.add (1);
        container->indexToDisplay = 0;
        // The order fixes the place of each item: note, token, markup 0 and markup 1 start at 10,
        // 11, 12 and 13. The casts give the list one common element type.
        for (graph::MusicNode* node : { static_cast<graph::MusicNode*> (note), static_cast<graph::MusicNode*> (token),
                                        static_cast<graph::MusicNode*> (markup (0)), static_cast<graph::MusicNode*> (markup (1)) })
        {
            auto graphic = std::make_unique<modern::Stamp::Graphic>();
            graphic->node = node;
            // The size is read before the item is added, so it is the item's own index. Boxes half
            // a unit wide leave a gap of half a unit, and they don't overlap.
            const float left = 10.0f + float (graphics.size());
            graphic->drawnBounds = Box2 (left, 10.0f, left + 0.5f, 10.5f);
            flow->registerItem (graphic.get());
            graphics.push_back (std::move (graphic));
        }
    }
    // Runs while the graphics and the host still exist. The flow belongs to the base and outlives
    // both, so its pointers to them are dropped here.
    ~MarkedScore()
    {
        flow->clearItems();
        flow->hostArea = nullptr;
    }

    graph::MarkupToken* markup (int i) { return container->markupTokens[i]; }
    // Records the tips shown and counts how often the line was hidden, which is how the tests see
    // the explanations.
    doctest::FakeManager& manager() { return fakes.manager; }

    // A press at the middle of the item of node; nothing is hit for null.
    Record pressOn (const graph::MusicNode* node)
    {
        Record r;
        r.kind = Record::pressed;
        r.area = &area;
        // Stays in force for null and for a node without an item, so such a press hits nothing.
        r.x = r.y = -5000;
        for (std::size_t i = 0; i < graphics.size(); ++i)
            if (graphics[i]->node == node)
            {
                // Centre of box i in hundredths: it runs from 10 + i to 10.5 + i. For markup 1,
                // with index 3, the middle is 13.25, which gives 1325.
                r.x = int (1025 + 100 * i);
                r.y = 1025;
            }
        return r;
    }

    // Has to be called before the press, as the role and the grade decide whether a token opens
    // its editor or shows its markup.
    void makeGradedCopy()
    {
        auto& proxy = document.getDocumentProxy();
        proxy.setRole (1);
        juce::ValueTree data ("data");
        data.setProperty ("letterGrade", "B", nullptr);
        proxy.valueTreePropertyChanged (data, "letterGrade");
    }
};

TEST (NotationInput, PressesShowAndHideExplanations)
{
    // The values index the targets array in the loop below, so the two must keep the same order.
    enum Pressed { nothing, theNote, theToken, displayedMarkup, otherMarkup };
    struct Case
    {
        const char* name;
        bool graded, showMarkup, clearDisplayedId;
        Pressed pressed;
        // A nonzero value expects one tip and no hiding; 0 expects the line to be hidden once and
        // no tip.
        int severity; // of the tip shown; 0 when the line is hidden instead
        const char* text;
        int displayedAfter;
        bool relayout, editorOpen;
    };
    // Each row starts with markup 0 displayed. Pressing markup 1 displays it in both kinds of
    // copy, but asks for a new layout in the ungraded one alone. Pressing a graded token explains
    // its displayed markup instead of opening the editor, and hides the line if markup display is
    // off or the markup holds no error.
    const Case cases[] {
        { "markup not displayed: shown, displayed, laid out", false, true, false, otherMarkup, 4, "Parallel fifths.", 1, true, false },
        { "displayed markup: shown without relayout", false, true, false, displayedMarkup, 3, "Hidden fifths.", 0, false, false },
        { "a note hides the line", false, true, false, theNote, 0, "", 0, false, false },
        { "nothing hides the line", false, true, false, nothing, 0, "", 0, false, false },
        { "a token opens its editor and hides the line", false, true, false, theToken, 0, "", 0, false, true },
        { "graded token: its displayed markup", true, true, false, theToken, 3, "Hidden fifths.", 0, false, false },
        { "graded token without markup display", true, false, false, theToken, 0, "", 0, false, false },
        { "graded token whose markup has no error", true, true, true, theToken, 0, "", 0, false, false },
        { "graded markup: prefixed, displayed, no relayout", true, true, false, otherMarkup, 4, "Error: Parallel fifths.", 1, false, false },
        { "graded note hides the line", true, true, false, theNote, 0, "", 0, false, false },
        { "graded nothing hides the line", true, true, false, nothing, 0, "", 0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkedScore score;
        if (c.graded)
            score.makeGradedCopy();
        score.flow->house->showAnalysisMarkup = c.showMarkup;
        if (c.clearDisplayedId)
            score.markup (0)->annotation.id = 0;
        // A note in another voice is selected beforehand, so that the last check can tell a
        // cleared selection from one the press never touched.
        score.flow->setEditTarget (score.voice (2)[0]);
        // Reset so that a true value afterwards comes from the press.
        score.flow->needsTypeset = false;

        const graph::MusicNode* targets[] { nullptr, score.note, score.token, score.markup (0), score.markup (1) };
        // Used in all rows, also where the press hits nothing.
        EXPECT_TRUE (score.flow->handleInput (score.pressOn (targets[c.pressed])));

        auto& manager = score.manager();
        if (c.severity != 0)
        {
            ASSERT_EQ (manager.tips.size(), 1u);
            EXPECT_EQ (manager.tips.front().severity, c.severity);
            EXPECT_EQ (manager.tips.front().text, c.text);
            // Showing a tip must not also hide the line, which would take the explanation away
            // again.
            EXPECT_EQ (manager.tipHides, 0);
        }
        else
        {
            EXPECT_TRUE (manager.tips.empty());
            EXPECT_EQ (manager.tipHides, 1);
        }
        EXPECT_EQ (score.container->indexToDisplay, c.displayedAfter);
        EXPECT_EQ (score.flow->needsTypeset, c.relayout);
        EXPECT_EQ (score.host.open != nullptr, c.editorOpen);
        // A press on the token or on markup still clears the selected note, because getEditTarget
        // answers with notes and gives null here.
        EXPECT_EQ (score.flow->getEditTarget(), c.pressed == theNote ? score.note : nullptr);
    }
}

// Differs from a press on a free note of a graded copy, which hides the line once: with the lock
// the selection is cleared, but the explanation line is neither filled nor hidden.
TEST (NotationInput, AGradedPressOnALockedNoteSelectsAndExplainsNothing)
{
    MarkedScore score;
    score.makeGradedCopy();
    score.note->locked = true;
    score.flow->setEditTarget (score.voice (2)[0]);
    EXPECT_TRUE (score.flow->handleInput (score.pressOn (score.note)));
    EXPECT_EQ (score.flow->getEditTarget(), nullptr);
    EXPECT_TRUE (score.manager().tips.empty());
    EXPECT_EQ (score.manager().tipHides, 0);
}
} // namespace

} // namespace document_notation_input_test
