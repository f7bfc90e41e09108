/*
 * Checks Sonority, its links and SonorityRuns on small chords written as note strings.
 * makeSonority turns such a string into one sonority whose voices are numbered from 0 in text
 * order, and Chain keeps several in time order, linked as they are added, so that searches can
 * walk them. Roots are given by writing member slot 0 and roles by setRole, since no chord
 * recognition runs here. The later tests compare the chain walks with the answers of SonorityRuns,
 * then take links apart again.
 */
#include "SonorityFixtures.h"

#include <gtest/gtest.h>

using namespace sonority_fixtures;

namespace
{
// The interval expected wherever no motion can be measured: a voice that rests or is missing on
// either side, the last sonority of a chain, or a step joined by a key link.
const IntervalWord noMotion { IntervalCode (15) };
}

TEST (Sonority, ConstructionFindsLowestAndHighestSoundingNotes)
{
    // Voice 0 rests and the lowest pitch, C3, lies in voice 3, so the lowest note has to be found
    // by comparing pitches and not by taking the first voice or the first sounding one.
    auto s = makeSonority ("R E3 C5 C3 C5");
    EXPECT_EQ (s->voiceCount(), 5);
    EXPECT_EQ (s->lowestNote(), s->note (3));
    // Of two equal highest pitches the first stays: only a strictly higher one replaces it.
    EXPECT_EQ (s->highestNote(), s->note (2));
    // One resting voice is enough to set hasRest and to deny isComplete; the two-voice C4 E4
    // further down, with no rest, is complete.
    EXPECT_TRUE (s->hasRest());
    EXPECT_FALSE (s->isComplete());
    EXPECT_FALSE (s->hasChord());
    // Made without a slot count, a sonority has four member slots. An unset slot reads -1 and an
    // unset role reads code 0, and both values also serve as the answer for indices out of range.
    EXPECT_EQ (s->memberSlotCount(), 4);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (s->memberPitchClass (slot), -1);
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ (s->role (v).code(), 0);

    // With nothing sounding, the outer notes are null pointers, so a caller has to test them
    // before use.
    auto silent = makeSonority ("R R");
    EXPECT_EQ (silent->lowestNote(), nullptr);
    EXPECT_EQ (silent->highestNote(), nullptr);
    EXPECT_TRUE (silent->hasRest());
    EXPECT_TRUE (makeSonority ("C4 E4")->isComplete());
}

// Readers answer an index outside the range with a neutral value and writers drop it, so callers
// may probe voices without checking the count first.
TEST (Sonority, OutOfRangeVoicesAndSlotsReadAsNothing)
{
    auto s = makeSonority ("C4 E4");
    // Two voices have the indices 0 and 1, so 2 is the first index past the end.
    for (const int voice : { -1, 2, 100 })
    {
        EXPECT_EQ (s->note (voice), nullptr);
        EXPECT_TRUE (s->pitch (voice).isRest());
        EXPECT_EQ (s->role (voice).code(), 0);
        EXPECT_FALSE (s->isRoleDoubled (voice));
        s->setRole (voice, NoteRole (17)); // ignored
    }
    for (const int slot : { -1, 4, 9 })
    {
        s->setMemberPitchClass (slot, 2); // ignored
        EXPECT_EQ (s->memberPitchClass (slot), -1);
    }
    // The lookup goes by the note record and not by its pitch: the other sonority's C4 equals
    // voice 0 in pitch and is still not found.
    EXPECT_EQ (s->indexOfNote (s->note (1)), 1);
    EXPECT_EQ (s->indexOfNote (nullptr), -1);
    auto other = makeSonority ("C4");
    EXPECT_EQ (s->indexOfNote (other->note (0)), -1);
    // Notes of different sonorities can be the same voice although they are separate records; a
    // null note belongs to no voice and gives false.
    EXPECT_TRUE (sameVoice (s->note (0), other->note (0)));
    EXPECT_FALSE (sameVoice (s->note (1), other->note (0)));
    EXPECT_FALSE (sameVoice (s->note (0), nullptr));
}

// Roles and member slots keep their own value per voice and slot whatever their count,
// from none to more than a chorale's, and nothing outside the count.
TEST (Sonority, RolesAndMemberSlotsHoldEveryVoiceAndSlotOfAnyCount)
{
    for (const int voices : { 0, 1, 4, 8, 9, 16 })
        for (const int slots : { 0, 4, 5, 12 })
        {
            SCOPED_TRACE (testing::Message() << voices << " voices, " << slots << " slots");
            // Builds "C3 C3 C3" for three voices, without a leading space. For no voices the text
            // stays empty and must give an empty note list.
            std::string names;
            for (int v = 0; v < voices; ++v)
                names += v == 0 ? "C3" : " C3";
            Sonority s (0, Ratio (0), notesOf (names), false, 0, slots);
            // The counts are asserted, not just expected, because the loops below use them as
            // index limits.
            ASSERT_EQ (s.voiceCount(), voices);
            ASSERT_EQ (s.memberSlotCount(), slots);
            for (int v = 0; v < voices; ++v)
                EXPECT_EQ (s.role (v).code(), 0);
            for (int slot = 0; slot < slots; ++slot)
                EXPECT_EQ (s.memberPitchClass (slot), -1);
            // Each voice gets a different nonzero code and each slot a different number from 8 up,
            // so a write landing in a neighbour's place or getting lost would show when all are
            // read back.
            for (int v = 0; v < voices; ++v)
                s.setRole (v, NoteRole (v + 1));
            for (int slot = 0; slot < slots; ++slot)
                s.setMemberPitchClass (slot, PitchClass (slot + 8));
            // Both writes aim one past the end and come before the read-back, which then proves
            // that they changed neither the last valid element nor the answer for the index
            // itself.
            s.setRole (voices, NoteRole (40));
            s.setMemberPitchClass (slots, 2);
            for (int v = 0; v < voices; ++v)
                EXPECT_EQ (s.role (v).code(), v + 1);
            for (int slot = 0; slot < slots; ++slot)
                EXPECT_EQ (s.memberPitchClass (slot), slot + 8);
            EXPECT_EQ (s.role (voices).code(), 0);
            EXPECT_EQ (s.memberPitchClass (slots), -1);
        }
}

TEST (Sonority, VoiceIntervalsMarkRestsAndMissingVoices)
{
    auto a = makeSonority ("C3 E4 G4 C5");
    auto b = makeSonority ("B2 D4 R D5");
    std::vector<IntervalWord> intervals;
    // Each voice is compared with the voice of the same index: C3 to B2 is a falling minor second,
    // C5 to D5 a rising major one. The last constructor argument is true for rising motion.
    a->voiceIntervalsTo (*b, intervals);
    ASSERT_EQ (intervals.size(), 4u);
    EXPECT_EQ (intervals[0], IntervalWord (IntervalQuality::minor, 2, 0, false));
    EXPECT_EQ (intervals[1], IntervalWord (IntervalQuality::major, 2, 0, false));
    EXPECT_EQ (intervals[2], noMotion);
    EXPECT_FALSE (intervals[2].isBits1To4FullAndBits5To8Zero()); // not the cleared interval
    EXPECT_EQ (intervals[3], IntervalWord (IntervalQuality::major, 2, 0, true));

    // Against fewer voices the missing ones count as rests.
    auto two = makeSonority ("D3 F4");
    // Emptied so that the size check below counts this call's intervals alone.
    intervals.clear();
    a->voiceIntervalsTo (*two, intervals);
    ASSERT_EQ (intervals.size(), 4u);
    EXPECT_EQ (intervals[1], IntervalWord (IntervalQuality::minor, 2, 0, true));
    EXPECT_EQ (intervals[2], noMotion);
    EXPECT_EQ (intervals[3], noMotion);

    std::vector<PitchWord> pitches;
    // The rest keeps its place in the list, so a position in it is still a voice index.
    b->collectPitches (pitches);
    EXPECT_EQ (pitchListText (pitches), "B2 D4 R D5");
}

TEST (Sonority, RolesByKind)
{
    auto s = makeSonority ("C3 G3 D4 C5 E5");
    s->setRole (0, NoteRole (17));  // root
    s->setRole (1, NoteRole (49));  // fifth
    s->setRole (2, NoteRole (121)); // 7-6 suspension
    s->setRole (3, NoteRole (17));  // root again
    s->setRole (4, NoteRole (137)); // 4-3 suspension

    // Collects into a new vector for each query, so results of one selector cannot mix with those
    // of another.
    const auto voices = [&s] (int which)
    {
        std::vector<int> v;
        s->voicesWithRole (which, v);
        return v;
    };
    // One parameter takes either a class of roles or a plain role code: 17 and 49 count as chord
    // members, 121 and 137 as non-harmonic, while 121 alone picks just voice 2.
    EXPECT_EQ (voices (Sonority::anyChordMember), (std::vector<int> { 0, 1, 3 }));
    EXPECT_EQ (voices (Sonority::anyNonHarmonic), (std::vector<int> { 2, 4 }));
    EXPECT_EQ (voices (121), (std::vector<int> { 2 }));
    EXPECT_EQ (voices (17), (std::vector<int> { 0, 3 }));
    EXPECT_EQ (voices (Sonority::noRole), (std::vector<int> {}));
    // Of the two voices with code 17 the lower index is returned; a code that no voice has gives
    // -1.
    EXPECT_EQ (s->firstVoiceWithRoleCode (17), 0);
    EXPECT_EQ (s->firstVoiceWithRoleCode (33), -1);

    // A role is doubled when another voice has the same code, so both voices with 17 are doubled
    // and the single 49 is not.
    EXPECT_TRUE (s->isRoleDoubled (0));
    EXPECT_TRUE (s->isRoleDoubled (3));
    EXPECT_FALSE (s->isRoleDoubled (1));
    EXPECT_TRUE (s->isChordToneVoice (1));
    EXPECT_TRUE (s->isNonHarmonicVoice (2));
    EXPECT_FALSE (s->isNonHarmonicVoice (1));

    // Two voices without role: code 0 is never doubled, and they are listed as role-less.
    auto bare = makeSonority ("C4 C5");
    EXPECT_FALSE (bare->isRoleDoubled (0));
    std::vector<int> none;
    bare->voicesWithRole (Sonority::noRole, none);
    EXPECT_EQ (none, (std::vector<int> { 0, 1 }));
}

TEST (Sonority, FindWalksTheChain)
{
    // Stresses 5 1 3 2 4; roots: none, C, C, G, none; voice 1 holds one note through 1-2.
    Chain chain;
    chain.add (makeSonority ("C3 E4", 0, 5));
    chain.add (makeSonority ("C3 E4", 1, 1));
    // The same note record goes into sonority 2 as well, which is how a held note is represented.
    // A fresh E4 would have the same pitch but count as another note.
    auto held = chain[1].noteList()[1];
    chain.add (std::make_unique<Sonority> (2, Ratio (2), std::vector<SonorityNotePtr> { noteOf ("E3", 0), held }, false, 0));
    chain[2].setMetricStress (3);
    chain.add (makeSonority ("G3 E4", 3, 2));
    chain.add (makeSonority ("R R", 4, 4));
    chain[4].setRest (true);
    chain[1].setMemberPitchClass (0, 2);
    chain[2].setMemberPitchClass (0, 2);
    chain[3].setMemberPitchClass (0, 34);

    // The voice column is the note's voice for the tests that look at one, but the wanted stress
    // for stressEqualToVoiceArgument: there 2 finds sonority 3, whose stress is 2. An expected -1
    // means no match.
    struct Row { int from; bool forward; int test; int voice; int expected; };
    const Row rows[] = {
        { 0, true, Sonority::weakerStress, 0, 1 },
        { 1, true, Sonority::strongerStress, 0, 2 },
        { 2, true, Sonority::notWeakerStress, 0, 4 },
        { 4, false, Sonority::notStrongerStress, 0, 3 },
        { 0, true, Sonority::otherNoteInVoice, 1, 1 },   // another record with the same pitch
        { 1, true, Sonority::otherNoteInVoice, 1, 3 },   // voice 1 is held through 2
        { 0, true, Sonority::otherPitchInVoice, 1, 4 },  // the rest differs from E4
        { 0, true, Sonority::otherPitchInVoice, 0, 2 },
        { 1, true, Sonority::strongStress, 0, 2 },
        { 0, true, Sonority::stressEqualToVoiceArgument, 2, 3 },
        { 0, true, Sonority::otherRoot, 0, 1 },          // from a chordless sonority: the next chord
        { 1, true, Sonority::otherRoot, 0, 3 },
        { 3, true, Sonority::otherRoot, 0, -1 },         // a chordless sonority is no other root
        { 0, true, Sonority::notRest, 0, 1 },
        { 3, true, Sonority::notRest, 0, -1 },
        { 4, false, Sonority::strongStress, 0, 2 },
        { 0, true, 1, 0, -1 },                           // unknown tests find nothing
        { 0, true, 12, 0, -1 },
    };
    for (const Row& row : rows)
    {
        const Sonority* found = chain[static_cast<std::size_t> (row.from)].find (row.forward, row.test, row.voice);
        EXPECT_EQ (found == nullptr ? -1 : found->index(), row.expected)
            << "from " << row.from << " test " << row.test << " voice " << row.voice;
    }

    // The first sonority has nothing before it, so each code from 0 to 12 must end in null,
    // including those that name no test.
    for (int test = 0; test <= 12; ++test)
        EXPECT_EQ (chain[0].findPrevious (test, 0), nullptr) << test;
    EXPECT_EQ (chain[0].previous(), nullptr);
    EXPECT_EQ (chain[4].next(), nullptr);
    // The search starts at the neighbour: sonority 2 is not weaker than itself, yet the answer is
    // 4, because 3 has stress 2 against its 3.
    EXPECT_EQ (chain[2].findNext (Sonority::notWeakerStress, 0), &chain[4]);
    EXPECT_EQ (chain[2].findPrevious (Sonority::weakerStress, 0), &chain[1]);

    std::vector<Sonority*> group;
    // The starting sonority is taken although it is strong itself; collecting stops before the
    // next strong one, here at stress 3.
    chain[0].collectUntilStrong (group);
    EXPECT_EQ (group, (std::vector<Sonority*> { &chain[0], &chain[1] }));
    group.clear();
    chain[2].collectUntilStrong (group);
    EXPECT_EQ (group, (std::vector<Sonority*> { &chain[2], &chain[3] }));
}

// The runs answer as the walks of find do, whatever sonority is asked first: through held
// notes, repeated pitches of new notes, rests, voices a sonority lacks, chordless sonorities
// between chords of one root, and at the chain's end.
TEST (Sonority, RunsAnswerAsTheWalks)
{
    struct Step { const char* notes; PitchClass root; };
    const Step steps[] = {
        { "C3 E4", 2 }, { "C3 E4", 2 }, { "C3 E4", PitchClasses::none }, { "R E4", 2 }, { "R R", PitchClasses::none },
        { "R R", 34 }, { "G2 D4", 34 }, { "G2 D4", PitchClasses::none }, { "C3 E4", 2 }, { "C3", 2 },
        { "C3 R", PitchClasses::none }, { "C3 R", 2 },
    };
    Chain chain;
    for (const Step& step : steps)
    {
        // The index is the number of items before this one is added, so it equals the position in
        // the chain, which the comparisons by index below rely on.
        auto& s = chain.add (makeSonority (step.notes, static_cast<int> (chain.items.size())));
        if (step.root != PitchClasses::none)
            s.setMemberPitchClass (0, step.root);
    }
    // The upper voice of the first two is one held note.
    auto held = chain[0].noteList()[1];
    // Assigning destroys the old sonority 1 and with it the links to both neighbours and its root,
    // so the lines below connect it again on both sides and set the root anew.
    chain.items[1] = std::make_unique<Sonority> (1, Ratio (1), std::vector<SonorityNotePtr> { chain[1].noteList()[0], held },
                                                 false, 0);
    Sonority::connect (chain[0], chain[1]);
    Sonority::connect (chain[1], chain[2]);
    chain[1].setMemberPitchClass (0, 2);

    const int count = static_cast<int> (chain.items.size());
    std::vector<std::vector<int>> orders (3);
    for (int i = 0; i < count; ++i)
    {
        orders[0].push_back (i);
        orders[1].push_back (count - 1 - i);
        // With 12 steps this visits 3, 8, 1, 6, 11, 4 and so on, each index once, because 5 and 12
        // share no factor. A number of steps divisible by 5 would leave some out.
        orders[2].push_back ((i * 5 + 3) % count);
    }
    const auto indexOf = [] (const Sonority* s) { return s == nullptr ? -1 : s->index(); };
    for (const auto& order : orders)
    {
        // A new object for each order, so that what one order has already asked cannot help the
        // next.
        SonorityRuns runs;
        for (const int i : order)
        {
            const Sonority& s = chain[static_cast<std::size_t> (i)];
            // Voice 2 exists in none of these sonorities and voice 1 is missing from the tenth, so
            // missing voices are compared too.
            for (int voice = 0; voice < 3; ++voice)
                EXPECT_EQ (indexOf (runs.nextOtherPitch (s, voice)), indexOf (s.findNext (Sonority::otherPitchInVoice, voice)))
                    << "sonority " << i << " voice " << voice << " first asked " << order.front();
            EXPECT_EQ (indexOf (runs.nextOtherRoot (s)), indexOf (s.findNext (Sonority::otherRoot, 0)))
                << "sonority " << i << " first asked " << order.front();
        }
    }
    // The walks themselves, for some of the rows: the held note and the new note of one pitch
    // are one run, the rests another; the chordless sonorities do not end a root's run.
    EXPECT_EQ (indexOf (chain[0].findNext (Sonority::otherPitchInVoice, 1)), 4);
    EXPECT_EQ (indexOf (chain[4].findNext (Sonority::otherPitchInVoice, 1)), 6);
    EXPECT_EQ (indexOf (chain[0].findNext (Sonority::otherRoot, 0)), 5);
    EXPECT_EQ (indexOf (chain[6].findNext (Sonority::otherRoot, 0)), 8);
    EXPECT_EQ (indexOf (chain[8].findNext (Sonority::otherRoot, 0)), -1);
}

TEST (Sonority, LinksAndRootMotion)
{
    Chain chain;
    chain.add (makeSonority ("C3 E4", 0));
    chain.add (makeSonority ("G2 D4", 1));
    chain.add (makeSonority ("C3 E4", 2));
    // Linked sonorities without roots give the empty interval, whereas the last one, having no
    // next, gives noMotion.
    EXPECT_EQ (chain[0].rootMotionToNext(), IntervalWord::empty());
    EXPECT_EQ (chain[2].rootMotionToNext(), noMotion);

    chain[0].setMemberPitchClass (0, 2);  // C
    chain[1].setMemberPitchClass (0, 34); // G
    // The new link takes the place of the one made when the sonorities were added, and its
    // ownership passes to the chain.
    Sonority::connect (chain[0], chain[1], std::make_unique<ProgressionLink> (chain[0], chain[1], 7));
    // C up to G is a fifth, as an interval class a fourth down; the bass falls a fourth.
    EXPECT_EQ (chain[0].rootMotionToNext(), IntervalWord (IntervalQuality::perfect, 4, 0, false));
    // nextLink gives the base type, so the cast also verifies which kind of link is in force
    // before its fields are read.
    auto* progression = dynamic_cast<ProgressionLink*> (chain[0].nextLink());
    ASSERT_NE (progression, nullptr);
    EXPECT_EQ (progression->bassMotion, IntervalWord (IntervalQuality::perfect, 4, 0, false));
    EXPECT_EQ (progression->value, 7);
    EXPECT_EQ (chain[1].previousLink(), progression);
    EXPECT_EQ (chain[1].previous(), &chain[0]);

    // A key link still joins the two as neighbours, while the root motion read across it is
    // noMotion.
    Sonority::connect (chain[1], chain[2], std::make_unique<KeyLink> (nullptr));
    EXPECT_EQ (chain[1].rootMotionToNext(), noMotion);
    EXPECT_EQ (chain[2].previous(), &chain[1]);

    // A sonority never becomes its own neighbour.
    Sonority::connect (chain[2], chain[2], std::make_unique<SonorityLink>());
    EXPECT_EQ (chain[2].nextLink(), nullptr);
    EXPECT_EQ (chain[2].previous(), &chain[1]);

    // Destroying the middle sonority detaches both neighbours.
    chain.items[1].reset();
    // Without this detaching the neighbours would keep pointers to a destroyed sonority.
    EXPECT_EQ (chain[0].nextLink(), nullptr);
    EXPECT_EQ (chain[2].previousLink(), nullptr);
    EXPECT_EQ (chain[0].next(), nullptr);
}

TEST (Sonority, WithoutChordOrSoundingNotesItsLabelsAndOuterPitchesAreEmpty)
{
    auto silent = makeSonority ("R R");
    EXPECT_TRUE (silent->lowestPitch().isEmpty());
    EXPECT_TRUE (silent->highestPitch().isEmpty());
    EXPECT_EQ (silent->figuredBassText (24), "");

    // A chromatic cluster is no chord, so it has no figures, but the outer pitches come from the
    // notes alone and remain readable.
    auto chordless = makeSonority ("C4 C#4 D4");
    EXPECT_FALSE (chordless->hasChord());
    EXPECT_EQ (chordless->figuredBassText (24), "");
    EXPECT_EQ (chordless->lowestPitch(), PitchWord::parse ("C4"));
    EXPECT_EQ (chordless->highestPitch(), PitchWord::parse ("D4"));
}
