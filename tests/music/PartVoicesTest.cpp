/*
 * Checks how written rhythms become fractions of a whole note, and how a part's flat list of score
 * items is spread over its voices. createVoices() moves notes to the voice they name; barlines,
 * clefs, keys and meters go to the first voice and, as copies, to the others. Rests fill the start
 * of a measure for voices that enter late or stay silent. Success on a part with voices leaves
 * null entries in the list, while a refusal leaves the list whole. The object count tested at the
 * end covers those rests and copies.
 */
#include "music/ScoreData.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace menc;

namespace
{
// A rhythm record of the fields the cases set.
struct RhythmCase
{
    const char* name;
    NoteRhythm rhythm;
    Ratio expected;
};

// Zero and empty text stand for fields that were not given, so a case names just what it needs.
// The actual and normal counts and the tuplet numbers are two separate ways to give the same
// scaling.
NoteRhythm rhythm (int divisions, int duration, const char* type, int dots = 0, int actual = 0,
                   int normal = 0, const char* normalType = "", int tupletActual = 0,
                   int tupletNormal = 0)
{
    NoteRhythm r;
    r.divisions = divisions;
    r.sourceDuration = duration;
    r.type = type;
    r.dots = dots;
    r.actualNotes = actual;
    r.normalNotes = normal;
    r.normalType = normalType;
    r.tupletActualNumber = tupletActual;
    r.tupletNormalNumber = tupletNormal;
    return r;
}
} // namespace

TEST (NotatedDuration, Cases)
{
    // The type sets the base, dots lengthen it and tuplets scale it by normal / actual: a triplet
    // eighth is 1/8 * 2/3 = 1/12, a double-dotted half 1/2 * 7/4 = 7/8. Without a type, duration /
    // divisions counts quarters, so 5 at divisions 3 is 5/3 * 1/4 = 5/12, and 333 at 1000 is
    // 0.08325, rounded to 1/12. A type beats the duration: 3 at divisions 4 would be 3/16, but the
    // quarter stays 1/4. Divisions of 0 must give the empty ratio and not a division by zero.
    const RhythmCase cases[] = {
        { "quarter", rhythm (1, 1, "quarter"), Ratio (1, 4) },
        { "triplet eighth", rhythm (3, 1, "eighth", 0, 3, 2), Ratio (1, 12) },
        { "dotted quarter", rhythm (2, 3, "quarter", 1), Ratio (3, 8) },
        { "double-dotted half", rhythm (1, 3, "half", 2), Ratio (7, 8) },
        { "quarter triplet by tuplet numbers", rhythm (3, 2, "quarter", 0, 0, 0, "", 3, 2), Ratio (1, 6) },
        { "no type, duration 5 at divisions 3", rhythm (3, 5, ""), Ratio (5, 12) },
        { "type wins over a disagreeing duration", rhythm (4, 3, "quarter"), Ratio (1, 4) },
        { "type compared without case", rhythm (1, 1, "HALF"), Ratio (1, 2) },
        { "quintuplet sixteenth against four", rhythm (20, 4, "16th", 0, 5, 4), Ratio (1, 20) },
        { "triplet in eighth units written on a quarter", rhythm (6, 4, "quarter", 0, 3, 2, "eighth"), Ratio (1, 6) },
        { "no type, duration near a fraction", rhythm (1000, 333, ""), Ratio (1, 12) },
        { "nothing to measure", rhythm (0, 0, ""), Ratio::empty() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.rhythm.notatedDuration(), c.expected) << c.name << ": " << c.rhythm.notatedDuration().toString();
}

TEST (NotatedDuration, BoundedOnExtremeInput)
{
    // Many dots approach twice the base without the integers running out.
    const Ratio manyDots = rhythm (1, 1, "quarter", 100000).notatedDuration();
    // Each further dot halves what is missing to 1/2, so the true value stays below 1/2 however
    // many there are, and a result rounded up to exactly 1/2 fails.
    EXPECT_TRUE (manyDots > Ratio (1, 4) && manyDots < Ratio (1, 2)) << manyDots.toString();
    // A duration far beyond any measure gives a finite answer, not a wrapped integer.
    const Ratio huge = rhythm (1, 2147483647, "").notatedDuration();
    // The exact value is 2147483647 / 4, about 537 million whole notes. The loose bound leaves
    // room for an approximation but rejects a zero or negative result.
    EXPECT_TRUE (huge > Ratio (1000000)) << huge.toString();
}

TEST (NotatedDuration, TypeNamesAndBestFraction)
{
    // Lengths are in whole notes. A name that is not known gives the empty ratio, not zero or a
    // default length.
    EXPECT_EQ (noteTypeFromName ("long"), Ratio (4));
    EXPECT_EQ (noteTypeFromName ("256th"), Ratio (1, 256));
    EXPECT_TRUE (noteTypeFromName ("crotchet").isEmpty());
    EXPECT_EQ (bestFraction (Ratio (5, 3)), Ratio (5, 3));
    EXPECT_EQ (bestFraction (Ratio (1, 64)), Ratio (0)); // 1/64 lies nearer 0 than 1/31
    // 1/40 is 0.025, which is 0.025 away from 0 but only about 0.007 away from 1/31, so this time
    // the value is not rounded down to 0.
    EXPECT_EQ (bestFraction (Ratio (1, 40)), Ratio (1, 31));
    EXPECT_EQ (bestFraction (Ratio::empty()), Ratio (0));
}

//==============================================================================
namespace
{
const PitchWord C4 (Letter::C, Accidental::natural, 4);
const PitchWord E4 (Letter::E, Accidental::natural, 4);
const PitchWord G4 (Letter::G, Accidental::natural, 4);

// Part and staff are fixed at 1, so a test for another part overwrites them. The caller owns the
// note until an owning list takes it. The chord flag marks a further tone of the group opened by
// the note before it.
NoteData* note (Ratio beat, Ratio duration, std::int32_t voice, PitchWord pitch = C4, bool chord = false)
{
    auto* n = new NoteData();
    n->beat = beat;
    n->setDuration (duration);
    n->setPitch (pitch);
    n->part = 1;
    n->staff = 1;
    n->voice = voice;
    n->chord = chord;
    return n;
}

BarlineData* barline() { return new BarlineData (Barline::standard, 1, 1); }

// The text forms of a voice's items, one per line.
std::string itemsText (const VoiceData& voice)
{
    std::string text;
    for (int i = 0; i < voice.itemCount(); ++i)
        text += voice.itemAt (i)->toString().toStdString() + "\n";
    return text;
}

// Captures standard output while alive.
struct CaptureOut
{
    CaptureOut() : old (std::cout.rdbuf (buffer.rdbuf())) {}
    // The destructor body runs before the members are destroyed, so std::cout gets its own buffer
    // back while this one still exists, even when an ASSERT leaves the test early.
    ~CaptureOut() { std::cout.rdbuf (old); }
    // Must stay declared before old: members are initialised in declaration order, and the
    // initialiser of old already uses this buffer.
    std::ostringstream buffer;
    std::streambuf* old;
};
} // namespace

TEST (CreateVoices, SecondVoiceEnteringLateStartsWithARest)
{
    // 4/4: voice 1 four quarters, voice 2 a half from beat 3.
    PartData part (1, "Piano", 64, { 1 }, { 2, 1 });
    ScoreDataList items (true);
    items.add (note (Ratio (0), Ratio (1, 4), 1));
    items.add (note (Ratio (1, 4), Ratio (1, 4), 1));
    items.add (note (Ratio (1, 2), Ratio (1, 4), 1));
    items.add (note (Ratio (1, 2), Ratio (1, 2), 2, G4));
    items.add (note (Ratio (3, 4), Ratio (1, 4), 1));
    items.add (barline());
    ASSERT_TRUE (part.createVoices (items));
    // The list owns its entries, so those that moved must become null; otherwise the list and a
    // voice would both free the same item.
    for (auto* entry : items)
        EXPECT_EQ (entry, nullptr);

    ASSERT_EQ (part.voiceCount(), 2);
    EXPECT_EQ (part.voiceAt (0)->voiceNumber, 1);
    // Voice 2 enters at 1/2, so a rest of 1/2 fills the measure from 0. Staff 0 marks what
    // createVoices() made itself, here the rest and the barline copy, while the given G4 keeps
    // staff 1.
    EXPECT_EQ (itemsText (*part.voiceAt (1)),
               "<Note beat: 0/1 dur: 1/2 note: R part: 1 staff: 0 voice: 2>\n"
               "<Note beat: 1/2 dur: 1/2 note: G4 part: 1 staff: 1 voice: 2>\n"
               "<Barline type: standard-barline part: 1 staff: 0>\n");
    EXPECT_EQ (part.voiceAt (0)->itemCount(), 5);
    EXPECT_EQ (part.voiceAt (0)->itemAt (4)->toString(), "<Barline type: standard-barline part: 1 staff: 1>");
}

TEST (CreateVoices, SilentVoiceGetsOneRestToTheLastGroupsEnd)
{
    PartData part (1, "Piano", 64, { 1 }, { 1, 2 });
    ScoreDataList items (true);
    items.add (note (Ratio (0), Ratio (1, 2), 1));
    // A chord: its shortest tone sets the end of the group.
    items.add (note (Ratio (1, 2), Ratio (1, 2), 1, E4));
    items.add (note (Ratio (1, 2), Ratio (1, 4), 1, G4, true));
    items.add (barline());
    ASSERT_TRUE (part.createVoices (items));
    EXPECT_EQ (itemsText (*part.voiceAt (0)),
               "<Note beat: 0/1 dur: 1/2 note: C4 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/2 dur: 1/2 note: E4 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/2 dur: 1/4 chord: G4 part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n");
    // The last group starts at 1/2 and its shortest tone lasts 1/4, so the rest is 1/2 + 1/4 = 3/4
    // long, although E4 sounds on to 1.
    EXPECT_EQ (itemsText (*part.voiceAt (1)),
               "<Note beat: 0/1 dur: 3/4 note: R part: 1 staff: 0 voice: 2>\n"
               "<Barline type: standard-barline part: 1 staff: 0>\n");
    EXPECT_TRUE (part.hasChordTones());
    EXPECT_TRUE (part.voiceAt (0)->hasChordTones());
    // The part reports chord tones as soon as one voice has them, while this voice holds just a
    // rest and a barline.
    EXPECT_FALSE (part.voiceAt (1)->hasChordTones());
}

TEST (CreateVoices, LeadingAttributesMakeNoRestAndReachEveryVoice)
{
    PartData part (1, "Piano", 64, { 1 }, { 1, 2 });
    ScoreDataList items (true);
    items.add (new ClefData (Clef::bass, 1, 1));
    items.add (new KeyData (makeKeyCode (8, 1), 1, 1));
    items.add (new MeterData (MeterKind::fourFour, 1, 1));
    // Both voices have a note at 0, so neither needs a rest. The five items are the three
    // attributes, the note and the barline.
    items.add (note (Ratio (0), Ratio (1), 1));
    items.add (note (Ratio (0), Ratio (1), 2));
    items.add (barline());
    ASSERT_TRUE (part.createVoices (items));
    for (int v = 0; v < 2; ++v)
    {
        const VoiceData& voice = *part.voiceAt (v);
        ASSERT_EQ (voice.itemCount(), 5) << itemsText (voice);
        EXPECT_NE (dynamic_cast<ClefData*> (voice.itemAt (0)), nullptr);
        EXPECT_NE (dynamic_cast<KeyData*> (voice.itemAt (1)), nullptr);
        EXPECT_NE (dynamic_cast<MeterData*> (voice.itemAt (2)), nullptr);
        // The first voice gets the given clef with its staff 1, the second a copy with staff 0.
        EXPECT_EQ (voice.itemAt (0)->staff, v == 0 ? 1 : 0);
        VoiceData::InitialAttributes found;
        EXPECT_TRUE (voice.findInitialClefKeyMeter (found));
        EXPECT_EQ (found.clef->type, Clef::bass);
        EXPECT_EQ (found.meter->type, MeterKind::fourFour);
    }
    // Each voice owns its own copy.
    EXPECT_NE (part.voiceAt (0)->itemAt (0), part.voiceAt (1)->itemAt (0));
    EXPECT_EQ (countVoices (std::vector<std::unique_ptr<PartData>>()), 0);
}

TEST (CreateVoices, InitialAttributesStopAtTheFirstOtherItem)
{
    VoiceData voice (1);
    voice.add (std::make_unique<ClefData> (Clef::treble, 1, 1));
    voice.add (std::make_unique<KeyData> (makeKeyCode (8, 1), 1, 1));
    voice.add (std::make_unique<BarlineData> (Barline::standard, 1, 1));
    voice.add (std::make_unique<MeterData> (MeterKind::threeFour, 1, 1));
    VoiceData::InitialAttributes found;
    // False means that one of the three is missing, yet those found before the barline are still
    // handed back. The meter behind the barline does not count.
    EXPECT_FALSE (voice.findInitialClefKeyMeter (found));
    EXPECT_NE (found.clef, nullptr);
    EXPECT_NE (found.key, nullptr);
    EXPECT_EQ (found.meter, nullptr);

    // The first of a kind is kept.
    VoiceData twice (1);
    twice.add (std::make_unique<MeterData> (MeterKind::threeFour, 1, 1));
    // A repeated meter does not end the scan: the clef and key behind it are still found, so the
    // three may come in another order.
    twice.add (std::make_unique<MeterData> (MeterKind::sixEight, 1, 1));
    twice.add (std::make_unique<ClefData> (Clef::alto, 1, 1));
    twice.add (std::make_unique<KeyData> (makeKeyCode (9, 1), 1, 1));
    EXPECT_TRUE (twice.findInitialClefKeyMeter (found));
    EXPECT_EQ (found.meter->type, MeterKind::threeFour);
}

TEST (CreateVoices, GapIsReportedAndKept)
{
    PartData part (1, "Piano", 64, { 1 }, { 1 });
    ScoreDataList items (true);
    items.add (note (Ratio (0), Ratio (1, 4), 1));
    items.add (note (Ratio (1, 2), Ratio (1, 2), 1));
    items.add (barline());
    // The first note ends at 1/4 and the next starts at 1/2. A gap inside a voice is printed with
    // both notes, but the call still succeeds.
    CaptureOut out;
    ASSERT_TRUE (part.createVoices (items));
    EXPECT_EQ (out.buffer.str(),
               "createVoices: gap in voice 1should not happen: extent of "
               "<Note beat: 0/1 dur: 1/4 note: C4 part: 1 staff: 1 voice: 1> is less than "
               "<Note beat: 1/2 dur: 1/2 note: C4 part: 1 staff: 1 voice: 1>\n");
    // Two notes and the barline: no rest is put into the gap, unlike the silence at the start of a
    // measure.
    EXPECT_EQ (part.voiceAt (0)->itemCount(), 3);
}

TEST (CreateVoices, RestsAreNotCarriedIntoTheNextMeasure)
{
    // Measure 1: voice 2 silent; measure 2: both voices sound from the start.
    PartData part (2, "Violin", 16, { 3 }, { 3, 4 });
    ScoreDataList items (true);
    // Beats start again from 0 after a barline, so where each voice has got to must start again
    // there too.
    for (int measure = 0; measure < 2; ++measure)
    {
        auto* a = note (Ratio (0), Ratio (1, 2), 3);
        a->part = 2;
        items.add (a);
        if (measure == 1)
        {
            auto* b = note (Ratio (0), Ratio (1, 2), 4);
            b->part = 2;
            items.add (b);
        }
        items.add (new BarlineData (Barline::standard, 2, 3));
    }
    ASSERT_TRUE (part.createVoices (items));
    // Voice 4 gets its rest of 1/2 in the first measure only. In the second its note stands at 0,
    // so nothing has to be filled.
    EXPECT_EQ (itemsText (*part.voiceAt (1)),
               "<Note beat: 0/1 dur: 1/2 note: R part: 2 staff: 0 voice: 4>\n"
               "<Barline type: standard-barline part: 2 staff: 0>\n"
               "<Note beat: 0/1 dur: 1/2 note: C4 part: 2 staff: 1 voice: 4>\n"
               "<Barline type: standard-barline part: 2 staff: 0>\n");
}

TEST (CreateVoices, UnknownVoiceIsRefusedAndNothingMoves)
{
    PartData part (1, "Piano", 64, { 1 }, { 1 });
    ScoreDataList items (true);
    auto* first = note (Ratio (0), Ratio (1, 4), 1);
    items.add (first);
    // Voice 7 does not belong to the part. The note before it is valid, so a call that moved items
    // as it went would already have emptied that entry; the whole list has to be checked first.
    items.add (note (Ratio (1, 4), Ratio (1, 4), 7));
    items.add (barline());
    EXPECT_FALSE (part.createVoices (items));
    // The count comes from the voice numbers given to the part, so it is 1 although the voice
    // itself has not been made and reads as null.
    EXPECT_EQ (part.voiceCount(), 1);
    EXPECT_EQ (part.voiceAt (0), nullptr);
    // The list still holds (and will free) every item, once.
    ASSERT_EQ (items.size(), 3);
    EXPECT_EQ (items[0], first);

    // A second call on a part that has voices is refused too.
    ScoreDataList good (true);
    good.add (note (Ratio (0), Ratio (1), 1));
    good.add (barline());
    // The refusal left the part as it was, so the same part still accepts a good list.
    ASSERT_TRUE (part.createVoices (good));
    ScoreDataList again (true);
    again.add (barline());
    EXPECT_FALSE (part.createVoices (again));
    EXPECT_NE (again[0], nullptr);
}

TEST (CreateVoices, PartWithoutVoicesLeavesItemsWithTheList)
{
    PartData part (1, "Piano", 64, { 1 }, {});
    ScoreDataList items (true);
    items.add (barline());
    // With no voice to move to, the call succeeds without taking anything, and a null entry in the
    // list must not disturb it.
    items.add (nullptr);
    EXPECT_TRUE (part.createVoices (items));
    EXPECT_NE (items[0], nullptr);
    EXPECT_EQ (part.voiceCount(), 0);
}

TEST (CreateVoices, CountsOverParts)
{
    std::vector<std::unique_ptr<PartData>> parts;
    // The vectors are spelled out because make_unique cannot deduce a type for a bare braced list.
    parts.push_back (std::make_unique<PartData> (1, "A", 64, std::vector<std::int32_t> { 1 }, std::vector<std::int32_t> { 1, 2 }));
    parts.push_back (std::make_unique<PartData> (2, "B", 64, std::vector<std::int32_t> { 2 }, std::vector<std::int32_t> { 3 }));
    ScoreDataList items (true);
    items.add (note (Ratio (0), Ratio (1), 3));
    items.add (barline());
    ASSERT_TRUE (parts[1]->createVoices (items));
    // Part A has not made its voices yet, but its two voice numbers count: 2 + 1 = 3.
    EXPECT_EQ (countVoices (parts), 3);
    EXPECT_TRUE (noPartHasChordTones (parts));

    ScoreDataList chord (true);
    chord.add (note (Ratio (0), Ratio (1), 1));
    chord.add (note (Ratio (0), Ratio (1), 1, E4, true));
    chord.add (barline());
    ASSERT_TRUE (parts[0]->createVoices (chord));
    EXPECT_FALSE (noPartHasChordTones (parts));
}

namespace
{
// Seeded measures of a part of `voices` voices: in each, some voices sound (one to four notes
// each, the voices' notes interleaved by onset), some stay silent, a clef may come between
// note groups, and a barline closes it.
void addRandomMeasures (ScoreDataList& items, int voices, int measures, unsigned seed)
{
    // Unsigned 32-bit arithmetic wraps in a defined way, so a seed gives the same measures on
    // every platform.
    std::uint32_t state = seed;
    const auto next = [&state] (std::uint32_t n)
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat in short cycles, so eight of them are shifted
        // out before the remainder is taken. The result runs from 0 to n - 1, and n must not be 0.
        return (state >> 8) % n;
    };
    for (int m = 0; m < measures; ++m)
    {
        std::vector<NoteData*> notes;
        for (int v = 1; v <= voices; ++v)
        {
            if (next (3) == 0)
                continue; // silent in this measure
            const int count = 1 + int (next (4));
            // The first onset is 0 or 1/4; a voice that starts at 1/4 makes createVoices() add a
            // rest.
            Ratio at (int (next (2)), 4); // some voices enter late
            for (int n = 0; n < count; ++n)
            {
                const Ratio length (1 + int (next (2)), 8);
                notes.push_back (note (at, length, v));
                // One time in three a further 1/8 stays empty after the note. Such a gap is
                // reported by createVoices() but adds no object to the count.
                at = at + length + Ratio (int (next (3) == 0), 8); // with an occasional gap
            }
        }
        // Onsets within a voice rise strictly, so sorting keeps each voice's notes in order. The
        // stable sort also leaves notes of equal onset in voice order.
        std::stable_sort (notes.begin(), notes.end(), [] (const NoteData* a, const NoteData* b) { return a->beat < b->beat; });
        for (std::size_t i = 0; i < notes.size(); ++i)
        {
            items.add (notes[i]);
            // A clef needs a copy for every voice but the first, so it raises the expected count.
            if (next (5) == 0)
                items.add (new ClefData (Clef::bass, 1, 1));
        }
        items.add (barline());
    }
}
} // namespace

// What a part will make is counted without making it, and the count is exactly what the
// voices receive beyond the list's own items; a context that cannot pay for it refuses
// before anything moves.
TEST (CreateVoices, TheObjectsToMakeAreCountedBeforeAndChargedOnce)
{
    struct Row
    {
        int voices, measures;
        unsigned seed;
    };
    const Row rows[] = { { 2, 8, 2 }, { 4, 12, 3 }, { 7, 20, 4 }, { 16, 5, 5 } };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.voices);
        std::vector<std::int32_t> voiceNumbers;
        for (int v = 1; v <= row.voices; ++v)
            voiceNumbers.push_back (v);
        ScoreDataList items (true);
        addRandomMeasures (items, row.voices, row.measures, row.seed);
        const int given = items.size();

        PartData part (1, "Piano", 64, { 1 }, voiceNumbers);
        // In the late-entry case above, six given items become 5 + 3 = 8 in two voices, so two
        // objects are made: one rest and one barline copy.
        const std::uint64_t toMake = part.objectsToMake (items);
        // The rows have at least two voices, so the barlines alone need copies. A count above 0
        // also keeps the charge below from exceeding the allowance.
        EXPECT_GT (toMake, 0u);

        // Refused by one object: nothing moves, nothing is charged.
        prim::OpenContext tight ("tight", 0);
        const auto allowance = tight.getAllowance (prim::OpenContext::Cost::objects);
        // This leaves room for toMake - 1 objects, one too few.
        ASSERT_TRUE (tight.charge (prim::OpenContext::Cost::objects, allowance - toMake + 1, "taken"));
        EXPECT_FALSE (part.createVoices (items, tight));
        EXPECT_TRUE (tight.wasRefused());
        // The spent amount is unchanged, so the cost is asked for as a whole before the first
        // object is made, not piece by piece.
        EXPECT_EQ (tight.getSpent (prim::OpenContext::Cost::objects), allowance - toMake + 1);
        EXPECT_EQ (part.voiceAt (0), nullptr);
        for (const ScoreData* item : items)
            EXPECT_NE (item, nullptr);

        // Paid exactly: the voices hold the list's items and what was counted.
        prim::OpenContext open ("open", 0);
        // The same part and list as in the refused call, which can work only because that call
        // moved nothing.
        ASSERT_TRUE (part.createVoices (items, open));
        EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::objects), toMake);
        std::uint64_t held = 0;
        for (int v = 0; v < part.voiceCount(); ++v)
            held += std::uint64_t (part.voiceAt (v)->itemCount());
        // Given items and made objects each end up in one voice, so a lost item or an uncounted
        // copy would break this sum.
        EXPECT_EQ (held, std::uint64_t (given) + toMake);
    }
}
