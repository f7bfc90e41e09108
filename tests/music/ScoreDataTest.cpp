/*
 * Builds notes, clefs, lists, voices, parts and a score by hand and checks defaults, text forms,
 * copying, ownership and lookup. No test depends on another: each makes its own objects, the notes
 * mostly through one helper. The text form is the main yardstick for comparing an item with its
 * copy, so it is pinned to literal strings before the copy tests lean on it. The list tests turn
 * on who deletes an item: a list built without arguments borrows until copyFrom makes it an owner,
 * while one built with true owns from the start.
 */
#include "music/ScoreData.h"

#include <gtest/gtest.h>

namespace music_score_data_test
{

using namespace menc;

namespace
{
// Part and staff are fixed at 1, and everything not set here keeps its default, so a test that
// needs marks, beams, ties or a chord flag adds them to the returned note.
std::unique_ptr<NoteData> makeNote (Ratio beat, Ratio duration, PitchWord pitch, int voice = 1)
{
    auto note = std::make_unique<NoteData>();
    note->beat = beat;
    note->setDuration (duration);
    note->setPitch (pitch);
    note->part = 1;
    note->staff = 1;
    note->voice = voice;
    return note;
}

// A natural is not spelled out in the text form: this pitch prints as C4, while a B flat in octave
// 3 prints as Bf3.
const PitchWord C4 (Letter::C, Accidental::natural, 4);

// An item class the copy does not know.
struct ForeignItem : ScoreData
{
    // Works when called directly, so the null that copyFrom leaves for this item comes from the
    // list not recognizing the class, not from a failed clone.
    std::unique_ptr<ScoreData> clone() const override { return std::make_unique<ForeignItem> (*this); }
    juce::String toString() const override { return "<Foreign>"; }
};
} // namespace

TEST (ScoreData, NoteDefaults)
{
    const NoteData note;
    EXPECT_EQ (note.part, 0);
    EXPECT_EQ (note.staff, 0);
    EXPECT_EQ (note.beat, Ratio (0));
    EXPECT_EQ (note.duration(), Ratio (0));
    // A new note holds pitch class -1 in octave 4, not a playable default such as C4.
    EXPECT_EQ (note.pitch().raw(), PitchWord (PitchClass (-1), 4).raw());
    EXPECT_FALSE (note.chord);
    EXPECT_EQ (note.voice, 0);
    EXPECT_EQ (note.node, nullptr);
    EXPECT_EQ (note.markCount(), 0);
    EXPECT_TRUE (note.beams().empty());
    EXPECT_EQ (note.rhythm.divisions, 0);
    EXPECT_TRUE (note.rhythm.type.isEmpty());
    EXPECT_FALSE (note.rhythm.tupletBracket);

    // Items other than notes take no time.
    EXPECT_EQ (ClefData (Clef::bass, 1, 2).duration(), Ratio (0));
    EXPECT_EQ (makeNote (Ratio (0), Ratio (3, 8), C4)->duration(), Ratio (3, 8));
}

TEST (ScoreData, TextForms)
{
    auto note = makeNote (Ratio (0), Ratio (1, 4), C4);
    // With no marks, beams or ties, those sections are left out entirely instead of printing as
    // empty brackets.
    EXPECT_EQ (note->toString(), "<Note beat: 0/1 dur: 1/4 note: C4 part: 1 staff: 1 voice: 1>");

    note->chord = true;
    note->beat = Ratio (3, 8);
    note->setPitch (PitchWord (Letter::B, Accidental::flat, 3));
    note->marks = { 769, 268 };
    // Each beam value carries both a level and a state: 0x8011 prints as 8th-begin and 0x8121 as
    // 16th-partial-forward.
    note->beams() = { 0x8011, 0x8121 };
    // Ties and slurs share this one list, and both print under the heading "slurs" in the order
    // they were added.
    note->ties = { Tie::tieEnd, Tie::slurBegin };
    note->staff = 2;
    note->voice = 3;
    // The chord flag changes the label in front of the pitch from "note" to "chord"; the order of
    // the sections is fixed and is part of what is checked.
    EXPECT_EQ (note->toString(),
               "<Note beat: 3/8 dur: 1/4 chord: Bf3 marks: [fermata,sfz] beams: [8th-begin,16th-partial-forward]"
               " slurs: [tie-end,slur-begin] part: 1 staff: 2 voice: 3>");

    auto rest = makeNote (Ratio (1, 2), Ratio (1, 2), PitchWord::rest(), 2);
    EXPECT_EQ (rest->toString(), "<Note beat: 1/2 dur: 1/2 note: R part: 1 staff: 1 voice: 2>");

    EXPECT_EQ (ClefData (Clef::alto, 2, 3).toString(), "<Clef type: alto-clef part: 2 staff: 3>");
    EXPECT_EQ (KeyData (104, 1, 1).toString(), "<Key type: A-minor part: 1 staff: 1>");
    // The first argument is a code, not a beat count: 7 prints as 3/4, and 1 prints as the sign C.
    EXPECT_EQ (MeterData (7, 1, 2).toString(), "<Meter type: 3/4 part: 1 staff: 2>");
    EXPECT_EQ (MeterData (1, 1, 1).toString(), "<Meter type: C part: 1 staff: 1>");
    EXPECT_EQ (BarlineData (Barline::finalDouble, 1, 1).toString(), "<Barline type: final-double-barline part: 1 staff: 1>");
    EXPECT_EQ (TempoData (96.5, "Andante", 1, 1).toString(), "<Tempo type: 96.5 marking: 'Andante' part: 1 staff: 1>");
}

TEST (ScoreData, CloneCopiesEveryField)
{
    auto note = makeNote (Ratio (1, 4), Ratio (1, 8), C4, 2);
    note->marks = { 770 };
    note->beams() = { 0x8011 };
    note->ties = { Tie::tieBegin };
    note->chord = true;
    note->rhythm.type = "eighth";
    note->rhythm.tupletActualNumber = 3;
    note->rhythm.tupletStop = true;
    note->node = reinterpret_cast<graph::Node*> (note.get()); // any address: it is only carried

    // clone returns the base type, so the cast is what shows that a whole NoteData was made and
    // not just its base part.
    const auto copy = note->clone();
    const auto* copied = dynamic_cast<const NoteData*> (copy.get());
    ASSERT_NE (copied, nullptr);
    EXPECT_NE (copied, note.get());
    // Equal text covers beat, duration, pitch, chord flag, marks, beams, ties, part, staff and
    // voice. The rhythm fields and the node do not appear in it, so they are compared one by one
    // below.
    EXPECT_EQ (copied->toString(), note->toString());
    EXPECT_EQ (copied->rhythm.type, "eighth");
    EXPECT_EQ (copied->rhythm.tupletActualNumber, 3);
    EXPECT_TRUE (copied->rhythm.tupletStop);
    EXPECT_EQ (copied->node, note->node);
    EXPECT_EQ (copied->markAt (0), 770);

    // Reading outside the marks answers 0, the code of no mark.
    note->marks = { 769, 268 };
    // Two marks make 0 and 1 the valid indexes; -1, 2 and 1000 lie outside and must give 0 without
    // reading the vector.
    const std::pair<int, int> markCases[] = { { -1, 0 }, { 0, 769 }, { 1, 268 }, { 2, 0 }, { 1000, 0 } };
    for (const auto& [index, mark] : markCases)
        EXPECT_EQ (note->markAt (index), mark) << index;
    EXPECT_EQ (NoteData().markAt (0), 0);

    const TempoData tempo (60.0, "Largo", 2, 4);
    const auto tempoCopy = tempo.clone();
    ASSERT_NE (dynamic_cast<const TempoData*> (tempoCopy.get()), nullptr);
    EXPECT_EQ (tempoCopy->toString(), tempo.toString());
}

TEST (ScoreData, TieEndAndTupletNumbers)
{
    NoteData note;
    EXPECT_FALSE (note.hasTieEnd());
    // The end of a slur must not count as the end of a tie, although both sit in the same list.
    note.ties = { Tie::tieBegin, Tie::slurEnd };
    EXPECT_FALSE (note.hasTieEnd());
    note.ties.push_back (Tie::tieEnd);
    EXPECT_TRUE (note.hasTieEnd());

    NoteRhythm rhythm;
    // Without a tuplet both numbers are 1, so scaling by them changes nothing.
    EXPECT_EQ (rhythm.tupletActual(), Ratio (1));
    EXPECT_EQ (rhythm.tupletNormal(), Ratio (1));
    rhythm.actualNotes = 3;
    rhythm.normalNotes = 2;
    EXPECT_EQ (rhythm.tupletActual(), Ratio (3));
    EXPECT_EQ (rhythm.tupletNormal(), Ratio (2));
    // Each number is chosen on its own: 5 is above 0 and wins over actualNotes 3, while -1 falls
    // back to normalNotes 2, giving 5 and 2.
    rhythm.tupletActualNumber = 5;
    rhythm.tupletNormalNumber = -1; // not above 0: the time modification counts
    EXPECT_EQ (rhythm.tupletActual(), Ratio (5));
    EXPECT_EQ (rhythm.tupletNormal(), Ratio (2));
}

TEST (ScoreDataList, CopyFromKeepsNullsAndDropsForeignItems)
{
    auto note = makeNote (Ratio (0), Ratio (1, 4), C4);
    ClefData clef (Clef::treble, 1, 1);
    KeyData key (8 + 16, 1, 1);
    MeterData meter (8, 1, 1);
    BarlineData barline (Barline::standard, 1, 1);
    TempoData tempo (120.0, "", 1, 1);
    ForeignItem foreign;

    // Has to borrow, because apart from the note its items live on the stack and the note belongs
    // to a unique_ptr; an owning list would delete them all.
    ScoreDataList source; // borrows
    for (ScoreData* item : std::initializer_list<ScoreData*> { note.get(), nullptr, &clef, &key, &meter,
                                                               &foreign, &barline, &tempo, nullptr })
        source.add (item);

    ScoreDataList copy;
    // The list still borrows at this point, so copyFrom must let go of this stack item without
    // deleting it, even though it then becomes an owner.
    copy.add (&clef); // replaced by the copy
    // copyFrom reports an unknown class on standard output. Matching the exact text also shows
    // that the foreign item is reported once and the two nulls not at all.
    testing::internal::CaptureStdout();
    copy.copyFrom (source);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Error: ScoreData variant not recognized during copy\n");

    // Dropped items leave a null in their slot, so all nine positions still line up: 1 and 8 were
    // null before, and 5 held the foreign item.
    ASSERT_EQ (copy.size(), source.size());
    EXPECT_TRUE (copy.ownsItems());
    for (int i = 0; i < source.size(); ++i)
    {
        if (source[i] == nullptr || source[i] == &foreign)
        {
            EXPECT_EQ (copy[i], nullptr) << i;
            continue;
        }
        ASSERT_NE (copy[i], nullptr) << i;
        EXPECT_NE (copy[i], source[i]) << i;
        // typeid on a dereferenced base pointer gives the class of the actual object, but throws
        // for null, which is why the null check above has to stop the test.
        EXPECT_EQ (typeid (*copy[i]), typeid (*source[i])) << i;
        EXPECT_EQ (copy[i]->toString(), source[i]->toString()) << i;
    }

    // A copy of the copy owns its own items.
    ScoreDataList second;
    second.copyFrom (copy);
    copy.clear();
    EXPECT_EQ (second[0]->toString(), note->toString());
    // Copying a list onto itself must not clear it first, or all nine entries would be lost before
    // they were read.
    second.copyFrom (second);
    EXPECT_EQ (second.size(), source.size());
    EXPECT_EQ (second[2]->toString(), clef.toString());

    // An owning list rebuilt from a selection of its own items, as a deferred walk's
    // preparation may do: the selection is copied before the old items go.
    ScoreDataList selection;
    // These pointers still belong to second. Once copyFrom has replaced its items they dangle, so
    // selection must not be read after that call.
    selection.add (second[2]);
    selection.add (nullptr);
    selection.add (second[0]);
    second.copyFrom (selection);
    ASSERT_EQ (second.size(), 3);
    EXPECT_EQ (second[0]->toString(), clef.toString());
    EXPECT_EQ (second[1], nullptr);
    EXPECT_EQ (second[2]->toString(), note->toString());
}

TEST (ScoreDataList, EditingAnOwningList)
{
    ScoreDataList owned (true);
    owned.add (new ClefData (Clef::treble, 1, 1));
    owned.add (new ClefData (Clef::bass, 1, 2));

    // Moving an item between owning lists: take it out, then add it.
    ScoreDataList other (true);
    // set hands back the old item without deleting it and leaves null in the slot, so the two
    // lists never own the clef at the same time.
    other.add (owned.set (0, nullptr));
    EXPECT_EQ (owned[0], nullptr);
    EXPECT_EQ (other.size(), 1);

    // removeAt also gives up ownership, hence the unique_ptr. The size drops from 2 to 1 because
    // the null in slot 0 still counts.
    std::unique_ptr<ScoreData> removed (owned.removeAt (1));
    EXPECT_EQ (owned.size(), 1);
    EXPECT_EQ (removed->toString(), "<Clef type: bass-clef part: 1 staff: 2>");
    // An index out of range answers null and changes nothing.
    EXPECT_EQ (owned.removeAt (5), nullptr);
    EXPECT_EQ (owned.at (-1), nullptr);

    // The move takes the ownership flag along with the items and empties the source, so nothing is
    // deleted twice.
    ScoreDataList moved (std::move (other));
    EXPECT_EQ (other.size(), 0);
    EXPECT_TRUE (moved.ownsItems());
    EXPECT_EQ (moved.indexOf (moved[0]), 0);
    EXPECT_EQ (moved.indexOf (removed.get()), -1);
}

TEST (VoiceData, MeasureOfItems)
{
    // The notes are all at beat 0, so only the barlines tell the measures apart: the six items
    // fall in measures 1, 1, 1, 2, 2 and 3.
    VoiceData voice (1);
    voice.add (std::make_unique<ClefData> (Clef::treble, 1, 1));
    voice.add (makeNote (Ratio (0), Ratio (1), C4));
    voice.add (std::make_unique<BarlineData> (Barline::standard, 1, 1));
    voice.add (makeNote (Ratio (0), Ratio (1), C4));
    voice.add (std::make_unique<BarlineData> (Barline::standard, 1, 1));
    voice.add (makeNote (Ratio (0), Ratio (1), C4));

    VoiceData other (2);
    other.add (makeNote (Ratio (0), Ratio (1), C4, 2));

    EXPECT_EQ (voice.measureOf (voice.itemAt (0)), 1);
    EXPECT_EQ (voice.measureOf (voice.itemAt (1)), 1);
    EXPECT_EQ (voice.measureOf (voice.itemAt (2)), 1); // a barline belongs to the measure it ends
    EXPECT_EQ (voice.measureOf (voice.itemAt (3)), 2);
    EXPECT_EQ (voice.measureOf (voice.itemAt (5)), 3);
    // Measures count from 1, which leaves 0 free to mean that the item is null or not in this
    // voice.
    EXPECT_EQ (voice.measureOf (other.itemAt (0)), 0);
    EXPECT_EQ (voice.measureOf (nullptr), 0);
}

TEST (Score, PartsVoicesAndStaves)
{
    // Staff and voice numbers are passed out of order on purpose: the part sorts them, and lookups
    // by index rely on that.
    auto upper = std::make_unique<PartData> (1, "Piano", std::int16_t (64), std::vector<std::int32_t> { 2, 1 },
                                             std::vector<std::int32_t> { 3, 1, 2 });
    EXPECT_EQ (upper->staffNumbers, (std::vector<std::int32_t> { 1, 2 }));
    EXPECT_EQ (upper->voiceNumbers, (std::vector<std::int32_t> { 1, 2, 3 }));
    upper->voices.push_back (std::make_unique<VoiceData> (1));
    // Voices match the sorted voice numbers by position, so the gap at the end stands for voice 3.
    upper->voices.push_back (std::make_unique<VoiceData> (2)); // voice 3 not made

    auto lower = std::make_unique<PartData> (2, "Cello", std::int16_t (43), std::vector<std::int32_t> { 3 },
                                             std::vector<std::int32_t> { 4 });
    lower->voices.push_back (std::make_unique<VoiceData> (4));

    ScoreInfo info;
    info.title = "Study";
    std::vector<std::unique_ptr<PartData>> parts;
    parts.push_back (std::move (upper));
    // A null part is dropped by the score, leaving two parts once the lower one is added.
    parts.push_back (nullptr);
    Score score (std::move (parts), info);
    score.addPart (std::move (lower));

    EXPECT_EQ (score.info.title, "Study");
    EXPECT_EQ (score.beamStyle, 1);
    ASSERT_EQ (score.parts.size(), 2u);
    EXPECT_EQ (score.staffCount(), 3);
    EXPECT_EQ (score.voiceNumbers(), (std::vector<std::int32_t> { 1, 2, 3, 4 }));

    // There is one entry for each voice number, null where no voice was made, so voice 4 stays at
    // index 3 instead of sliding to 2.
    const auto voices = score.voices();
    ASSERT_EQ (voices.size(), 4u);
    EXPECT_EQ (voices[0]->voiceNumber, 1);
    EXPECT_EQ (voices[1]->voiceNumber, 2);
    EXPECT_EQ (voices[2], nullptr);
    EXPECT_EQ (voices[3]->voiceNumber, 4);

    const PartData& part = *score.parts[0];
    // The argument is an index from 0, not a staff number: index 1 gives staff 2, and index 2 is
    // past the end and gives 0.
    EXPECT_EQ (part.staffNumber (1), 2);
    EXPECT_EQ (part.staffNumber (2), 0);
    EXPECT_EQ (part.voiceNumber (2), 3);
    EXPECT_EQ (part.voiceAt (2), nullptr);
    EXPECT_EQ (part.voiceAt (-1), nullptr);
    EXPECT_EQ (Score().staffCount(), 0);
    EXPECT_TRUE (Score().voices().empty());
}

} // namespace music_score_data_test
