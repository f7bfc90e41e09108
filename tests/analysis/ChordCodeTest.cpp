/*
 * Checks the two packed words of chord analysis, ChordCode for a whole chord and NoteRole for one
 * note's part in it. Both keep a kind number in the top byte and a valid bit below it, with their
 * fields in the low bits, so many expectations are plain hexadecimal arithmetic. The tests go from
 * the raw layout to the questions asked of it: named chords, inversions, missing members, and
 * which of two readings is preferred.
 */
#include "analysis/ChordCode.h"

#include <gtest/gtest.h>

TEST (ChordCode, WordLayout)
{
    // Kind 3 in the top byte, the valid bit, then inversion and code.
    EXPECT_EQ (ChordCode (ChordType::dominantSeventh, 1, 0).raw(), 0x03801A23u);
    // The missing members sit just above the inversion: 0x03842603 splits into kind 03, valid bit
    // 8, missing 4 (the fifth), inversion 2 and code 603.
    EXPECT_EQ (ChordCode (ChordType::majorTriad, 2, ChordMember::fifth).raw(), 0x03842603u);

    const ChordCode empty;
    // The default chord has the valid bit set although its code is zero, so isValid alone does not
    // tell whether a chord was recognised; isBits0To11Zero does.
    EXPECT_EQ (empty.raw(), 0x03800000u);
    EXPECT_TRUE (empty.isValid());
    EXPECT_TRUE (empty.isBits0To11Zero());

    const ChordCode chord (ChordType::halfDiminishedSeventh, 3, ChordMember::third);
    // The three hexadecimal digits of a code are size class, seventh quality and triad quality:
    // 0xA21 gives 10, 2 and 1.
    EXPECT_EQ (chord.code(), 0xA21);
    EXPECT_EQ (chord.triadQuality(), 1);
    EXPECT_EQ (chord.seventhQuality(), 2);
    EXPECT_EQ (chord.sizeClass(), 10);
    EXPECT_EQ (chord.inversion(), 3);
    EXPECT_EQ (chord.getBits12To15(), 3u);
    EXPECT_EQ (chord.missingMembers(), 2);

    // A stored word reads back as the same chord; setters stay inside their fields.
    EXPECT_EQ (ChordCode (MusicCode (chord.raw())), chord);
    // Each value is one bit too wide for its field. The extra bit must be dropped and not spill
    // into the neighbour: 0x1F is stored as F, 0x13 as 3 and 0x1602 as 602.
    ChordCode c (ChordType::majorTriad, 1, 0);
    c.setInversion (0x1F);
    c.setMissingMembers (0x13);
    c.setCode (0x1602);
    EXPECT_EQ (c.raw(), 0x0383F602u);

    // Clearing goes back to the default word, valid bit included, not to a zero word.
    c.clear();
    EXPECT_EQ (c, ChordCode());
}

TEST (ChordCode, NamedChords)
{
    struct Case
    {
        int code;
        int triad, seventh, size;
        bool threeNotes, fourNotes, augmentedSixth;
        // The named test that must hold for this row's code, kept as a member pointer so that the
        // loop can also try it on the other rows.
        bool (ChordCode::*is)() const noexcept;
    };
    // The codes are decimal here. 2595 is 0xA23, so its row expects triad quality 3, seventh
    // quality 2 and size 10. The augmented sixths at the end use triad qualities 5 to 7.
    const Case cases[] = {
        { 1537, 1, 0, 6, true, false, false, &ChordCode::isDiminishedTriad },
        { 1538, 2, 0, 6, true, false, false, &ChordCode::isMinorTriad },
        { 1539, 3, 0, 6, true, false, false, &ChordCode::isMajorTriad },
        { 1540, 4, 0, 6, true, false, false, &ChordCode::isAugmentedTriad },
        { 2577, 1, 1, 10, false, true, false, &ChordCode::isDiminishedSeventh },
        { 2593, 1, 2, 10, false, true, false, &ChordCode::isHalfDiminishedSeventh },
        { 2594, 2, 2, 10, false, true, false, &ChordCode::isMinorSeventh },
        { 2595, 3, 2, 10, false, true, false, &ChordCode::isDominantSeventh },
        { 2610, 2, 3, 10, false, true, false, &ChordCode::isMinorMajorSeventh },
        { 2611, 3, 3, 10, false, true, false, &ChordCode::isMajorSeventh },
        { 2612, 4, 3, 10, false, true, false, &ChordCode::isAugmentedMajorSeventh },
        { 1285, 5, 0, 5, true, false, true, &ChordCode::isItalianSixth },
        { 2325, 5, 1, 9, false, true, true, &ChordCode::isGermanSixth },
        { 2854, 6, 2, 11, false, true, true, &ChordCode::isFrenchSixth },
        { 2839, 7, 1, 11, false, true, true, &ChordCode::isSwissSixth },
    };
    for (const Case& c : cases)
    {
        const ChordCode chord (c.code, 1, 0);
        EXPECT_EQ (chord.triadQuality(), c.triad) << c.code;
        EXPECT_EQ (chord.seventhQuality(), c.seventh) << c.code;
        EXPECT_EQ (chord.sizeClass(), c.size) << c.code;
        EXPECT_EQ (chord.isThreeNoteChord(), c.threeNotes) << c.code;
        EXPECT_EQ (chord.isFourNoteChord(), c.fourNotes) << c.code;
        EXPECT_EQ (chord.isAugmentedSixthChord(), c.augmentedSixth) << c.code;
        // Having three notes is not enough to be a triad: the Italian sixth has three but size
        // class 5. In the same way the other augmented sixths have four notes, yet are not seventh
        // chords, whose size class is 10.
        EXPECT_EQ (chord.isTriad(), c.size == 6) << c.code;
        EXPECT_EQ (chord.isSeventhChord(), c.size == 10) << c.code;
        EXPECT_EQ (chord.isMajorOrMinorTriad(), c.code == 1538 || c.code == 1539) << c.code;
        // Each named test recognises its own chord and no other.
        for (const Case& other : cases)
            EXPECT_EQ ((ChordCode (other.code, 2, 0).*c.is)(), other.code == c.code) << c.code << " vs " << other.code;
    }

    // Quality comes from the triad digit alone, so sevenths answer as well as triads do: 0xA21
    // ends in 1 and counts as diminished. A last digit of F is the wildcard.
    EXPECT_TRUE (ChordCode (ChordType::minorSeventh, 1, 0).hasMinorQuality());
    EXPECT_TRUE (ChordCode (ChordType::halfDiminishedSeventh, 1, 0).hasDiminishedQuality());
    EXPECT_TRUE (ChordCode (ChordType::augmentedMajorSeventh, 1, 0).hasAugmentedQuality());
    EXPECT_TRUE (ChordCode (ChordType::dominantSeventh, 1, 0).hasMajorQuality());
    EXPECT_TRUE (ChordCode (0x60F, 1, 0).hasWildcardQuality());
}

TEST (ChordCode, MissingMembersAndInversions)
{
    const ChordCode noFifth (ChordType::majorTriad, 1, ChordMember::fifth);
    // Inversions are stored counting from 1: 1 is root position, 2 the first inversion, 3 the
    // second and 4 the third.
    EXPECT_TRUE (noFifth.isRootPosition());
    EXPECT_TRUE (noFifth.hasAllMissing (ChordMember::fifth));
    // All the members asked for must be missing. Here the chord lacks the fifth (4) and the
    // question is for fifth and third (6), so the answer is no.
    EXPECT_FALSE (noFifth.hasAllMissing (ChordMember::fifth | ChordMember::third));
    EXPECT_TRUE (noFifth.hasMissingMembers());
    EXPECT_FALSE (noFifth.isComplete());
    EXPECT_FALSE (noFifth.isMajorTypeWithoutThird());

    // Only the major triad, major seventh and dominant seventh count as major types.
    EXPECT_TRUE (ChordCode (ChordType::dominantSeventh, 2, ChordMember::third).isMajorTypeWithoutThird());
    EXPECT_TRUE (ChordCode (ChordType::majorSeventh, 1, ChordMember::third | ChordMember::fifth).isMajorTypeWithoutThird());
    EXPECT_TRUE (ChordCode (ChordType::majorTriad, 3, ChordMember::third).isMajorTypeWithoutThird());
    EXPECT_FALSE (ChordCode (ChordType::minorTriad, 1, ChordMember::third).isMajorTypeWithoutThird());
    EXPECT_FALSE (ChordCode (ChordType::augmentedTriad, 1, ChordMember::third).isMajorTypeWithoutThird());
    EXPECT_FALSE (ChordCode (ChordType::majorSeventh, 1, ChordMember::fifth).isMajorTypeWithoutThird());

    const ChordCode seventh (ChordType::dominantSeventh, 4, ChordMember::fifth);
    EXPECT_TRUE (seventh.isThirdInversion());
    EXPECT_FALSE (seventh.isSecondInversion());
    EXPECT_TRUE (ChordCode (ChordType::minorTriad, 2, 0).isFirstInversion());
    EXPECT_TRUE (ChordCode (ChordType::minorTriad, 3, 0).isSecondInversion());

    // These return changed copies, so the same constant chord can serve all the checks below.
    EXPECT_EQ (seventh.inRootPosition(), ChordCode (ChordType::dominantSeventh, 1, ChordMember::fifth));
    EXPECT_EQ (seventh.withoutMissingMembers(), ChordCode (ChordType::dominantSeventh, 4, 0));
    EXPECT_EQ (seventh.inRootPositionComplete(), ChordCode (ChordType::dominantSeventh, 1, 0));

    // sameChord looks at the code and ignores inversion and missing members, whereas
    // sameChordAndInversion also needs equal missing members, despite its name.
    EXPECT_TRUE (seventh.sameChord (ChordCode (ChordType::dominantSeventh, 2, 0)));
    EXPECT_FALSE (seventh.sameChord (ChordCode (ChordType::majorSeventh, 4, ChordMember::fifth)));
    EXPECT_TRUE (seventh.sameChordAndInversion (ChordCode (ChordType::dominantSeventh, 4, ChordMember::fifth)));
    EXPECT_FALSE (seventh.sameChordAndInversion (ChordCode (ChordType::dominantSeventh, 4, 0)));
    EXPECT_FALSE (seventh.sameChordAndInversion (ChordCode (ChordType::dominantSeventh, 3, ChordMember::fifth)));
}

TEST (ChordCode, PreferredReading)
{
    const ChordCode rootPosition (ChordType::majorTriad, 1, 0);
    const ChordCode firstInversion (ChordType::majorTriad, 2, 0);
    const ChordCode incompleteTriad (ChordType::minorTriad, 1, ChordMember::fifth);
    const ChordCode seventh (ChordType::dominantSeventh, 1, 0);
    const ChordCode incompleteSeventh (ChordType::dominantSeventh, 1, ChordMember::fifth);

    // Between two complete triads the lower inversion wins, and a complete triad in either
    // position beats an incomplete triad or a seventh. The relation is strict: a chord is not
    // preferred over itself, so equal candidates do not displace each other.
    EXPECT_TRUE (rootPosition.isPreferredOver (firstInversion));
    EXPECT_FALSE (firstInversion.isPreferredOver (rootPosition));
    EXPECT_FALSE (rootPosition.isPreferredOver (rootPosition));
    EXPECT_TRUE (firstInversion.isPreferredOver (incompleteTriad));
    EXPECT_TRUE (firstInversion.isPreferredOver (seventh)); // not a three-note chord
    EXPECT_FALSE (incompleteTriad.isPreferredOver (firstInversion));
    EXPECT_FALSE (incompleteTriad.isPreferredOver (seventh));

    // Among sevenths completeness decides and inversion does not: a complete one beats its
    // incomplete form, but root position gains nothing over a complete seventh in first inversion.
    EXPECT_TRUE (seventh.isPreferredOver (incompleteSeventh));
    EXPECT_FALSE (seventh.isPreferredOver (ChordCode (ChordType::minorSeventh, 2, 0)));
    EXPECT_FALSE (seventh.isPreferredOver (rootPosition));
    EXPECT_FALSE (incompleteSeventh.isPreferredOver (incompleteSeventh));
}

TEST (NoteRole, WordLayout)
{
    // 121 is 0x79: the low digit 9 is the type, suspension, and the high digit 7 is the detail,
    // the 7-6 pattern. The two-argument constructor takes the detail first and the type second.
    const NoteRole suspension76 (121);
    EXPECT_EQ (suspension76.raw(), 0x04800079u);
    EXPECT_EQ (suspension76.type(), NoteRole::suspension);
    EXPECT_EQ (suspension76.detail(), NoteRole::pattern76);
    EXPECT_EQ (NoteRole (NoteRole::pattern76, NoteRole::suspension), suspension76);
    EXPECT_EQ (NoteRole().raw(), 0x04800000u);
    EXPECT_EQ (NoteRole (NoteRole::third, NoteRole::chordMember).code(), 33);
    EXPECT_EQ (NoteRole (0x1FF).code(), 0xFF); // masked to the role code
    EXPECT_TRUE (NoteRole (65).is (65));
}

TEST (NoteRole, Predicates)
{
    // Chord members have type 1 in the low digit and the member in the high one: 17 is 0x11 (root)
    // and 49 is 0x31 (fifth). The default role, 0, is neither a chord member nor non-harmonic.
    const NoteRole rootTone (17), fifthTone (49), none;
    EXPECT_TRUE (rootTone.isChordMember());
    EXPECT_TRUE (rootTone.isRoot());
    EXPECT_FALSE (rootTone.isThird());
    EXPECT_TRUE (fifthTone.isFifth());
    EXPECT_TRUE (fifthTone.isChordMember (NoteRole::fifth));
    EXPECT_FALSE (fifthTone.isChordMember (NoteRole::seventh));
    EXPECT_FALSE (none.isChordMember());

    // 98 is 0x62 and 82 is 0x52: both have type 2, the neighbour tone, with different details.
    // Asking for the bare type matches both, while asking for 98 separates them.
    const NoteRole neighbourUp (98), neighbourDown (82), passing (3);
    EXPECT_FALSE (rootTone.isNonHarmonic());
    EXPECT_FALSE (none.isNonHarmonic());
    EXPECT_TRUE (neighbourUp.isNonHarmonic());
    EXPECT_TRUE (neighbourUp.isNonHarmonic (98));
    EXPECT_FALSE (neighbourDown.isNonHarmonic (98)); // above 14 the whole code must match
    EXPECT_TRUE (neighbourDown.isNonHarmonic (NoteRole::neighbourTone));
    EXPECT_FALSE (passing.isNonHarmonic (NoteRole::neighbourTone));
    EXPECT_TRUE (NoteRole (12).isNonHarmonic (12));

    // 170 is 0xAA, type 10 with detail 10, and 137 below is 0x89, type 9 with detail 8.
    const NoteRole retardation23 (170);
    EXPECT_TRUE (retardation23.isRetardation());
    EXPECT_TRUE (retardation23.isRetardation (NoteRole::pattern23));
    EXPECT_FALSE (retardation23.isRetardation (NoteRole::pattern78));
    EXPECT_FALSE (retardation23.isSuspension());
    EXPECT_TRUE (NoteRole (137).isSuspension (NoteRole::pattern43));
    // A detail of 0 means any detail, so this holds although the stored detail is not 0.
    EXPECT_TRUE (retardation23.hasType (NoteRole::retardation, 0));
}
