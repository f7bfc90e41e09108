#pragma once

#include "music/MusicCode.h"
#include "music/TheoryVocabulary.h"

#include <cstdint>
#include <string>
#include <vector>

// The 12-bit chord codes: triad quality in bits 0-3, seventh quality in bits 4-7, size class in
// bits 8-11. They are stored in documents and keep these values.
namespace ChordType
{
constexpr int none = 0;
constexpr int diminishedTriad = 1537;          // 0x601
constexpr int minorTriad = 1538;               // 0x602
constexpr int majorTriad = 1539;               // 0x603
constexpr int augmentedTriad = 1540;           // 0x604
constexpr int diminishedSeventh = 2577;        // 0xA11, fully diminished
constexpr int halfDiminishedSeventh = 2593;    // 0xA21
constexpr int minorSeventh = 2594;             // 0xA22
constexpr int dominantSeventh = 2595;          // 0xA23, major-minor
constexpr int minorMajorSeventh = 2610;        // 0xA32
constexpr int majorSeventh = 2611;             // 0xA33
constexpr int augmentedMajorSeventh = 2612;    // 0xA34
constexpr int italianSixth = 1285;             // 0x505
constexpr int germanSixth = 2325;              // 0x915
constexpr int frenchSixth = 2854;              // 0xB26
constexpr int swissSixth = 2839;               // 0xB17
} // namespace ChordType

// Inversion field values: 1 root position to 4 third inversion, 15 any.
namespace ChordInversion
{
constexpr int rootPosition = 1, first = 2, second = 3, third = 4, wildcard = 15;
}

// Bits of the missing-members field.
namespace ChordMember
{
constexpr int root = 1, third = 2, fifth = 4, seventh = 8;
}

// Kind 3: a chord. Bits 0-3 triad quality, 4-7 seventh quality, 8-11 size class (bit 0 the
// augmented-sixth family, bit 2 three notes, bit 3 four notes), 12-15 inversion, 16-19 missing
// members. Code 0 is the empty chord.
class ChordCode : public MusicCode
{
public:
    // The empty chord: valid, all fields 0.
    ChordCode() noexcept : MusicCode (chordKind) {}
    ChordCode (int code, int inversion, int missingMembers) noexcept;
    explicit ChordCode (MusicCode word) noexcept : MusicCode (word) {}

    void clear() noexcept { *this = ChordCode(); }

    int code() const noexcept           { return static_cast<int> (getBits0To11()); }
    int triadQuality() const noexcept   { return static_cast<int> (getField (0, 4)); }
    int seventhQuality() const noexcept { return static_cast<int> (getField (4, 4)); }
    int sizeClass() const noexcept      { return static_cast<int> (getField (8, 4)); }
    int inversion() const noexcept      { return static_cast<int> (getBits12To15()); }
    int missingMembers() const noexcept { return static_cast<int> (getField (16, 4)); }

    void setCode (int code) noexcept                { setField (0, 12, static_cast<std::uint32_t> (code)); }
    void setInversion (int inversion) noexcept      { setField (12, 4, static_cast<std::uint32_t> (inversion)); }
    void setMissingMembers (int members) noexcept   { setField (16, 4, static_cast<std::uint32_t> (members)); }

    // Triad quality.
    bool hasDiminishedQuality() const noexcept { return triadQuality() == 1; }
    bool hasMinorQuality() const noexcept      { return triadQuality() == 2; }
    bool hasMajorQuality() const noexcept      { return triadQuality() == 3; }
    bool hasAugmentedQuality() const noexcept  { return triadQuality() == 4; }
    bool hasWildcardQuality() const noexcept   { return triadQuality() == 15; }
    bool isSeventhWildcard() const noexcept    { return seventhQuality() == 15; }
    bool isInversionWildcard() const noexcept  { return inversion() == ChordInversion::wildcard; }
    // Triad quality, seventh quality and inversion all wildcards: any chord is accepted.
    bool isFullWildcard() const noexcept { return hasWildcardQuality() && isSeventhWildcard() && isInversionWildcard(); }

    // Size class.
    bool isTriad() const noexcept            { return sizeClass() == 6; }
    bool isSeventhChord() const noexcept     { return sizeClass() == 10; }
    bool isThreeNoteChord() const noexcept   { return (sizeClass() & 4) != 0; }
    bool isFourNoteChord() const noexcept    { return (sizeClass() & 8) != 0; }
    bool isAugmentedSixthChord() const noexcept { return (sizeClass() & 1) != 0; }

    // The named chords.
    bool isDiminishedTriad() const noexcept        { return code() == ChordType::diminishedTriad; }
    bool isMinorTriad() const noexcept             { return code() == ChordType::minorTriad; }
    bool isMajorTriad() const noexcept             { return code() == ChordType::majorTriad; }
    bool isAugmentedTriad() const noexcept         { return code() == ChordType::augmentedTriad; }
    bool isMajorOrMinorTriad() const noexcept      { return isMajorTriad() || isMinorTriad(); }
    bool isDiminishedSeventh() const noexcept      { return code() == ChordType::diminishedSeventh; }
    bool isHalfDiminishedSeventh() const noexcept  { return code() == ChordType::halfDiminishedSeventh; }
    bool isMinorSeventh() const noexcept           { return code() == ChordType::minorSeventh; }
    bool isDominantSeventh() const noexcept        { return code() == ChordType::dominantSeventh; }
    bool isMinorMajorSeventh() const noexcept      { return code() == ChordType::minorMajorSeventh; }
    bool isMajorSeventh() const noexcept           { return code() == ChordType::majorSeventh; }
    bool isAugmentedMajorSeventh() const noexcept  { return code() == ChordType::augmentedMajorSeventh; }
    bool isItalianSixth() const noexcept           { return code() == ChordType::italianSixth; }
    bool isGermanSixth() const noexcept            { return code() == ChordType::germanSixth; }
    bool isFrenchSixth() const noexcept            { return code() == ChordType::frenchSixth; }
    bool isSwissSixth() const noexcept             { return code() == ChordType::swissSixth; }

    // Missing members.
    bool hasAllMissing (int mask) const noexcept { return (missingMembers() & mask) == mask; }
    bool hasMissingMembers() const noexcept      { return missingMembers() != 0; }
    bool isComplete() const noexcept             { return missingMembers() == 0; }
    // A major triad, major seventh or dominant seventh without its third: such a chord stays
    // incomplete when it is read in root position.
    bool isMajorTypeWithoutThird() const noexcept;

    // Inversion.
    bool isRootPosition() const noexcept   { return inversion() == ChordInversion::rootPosition; }
    bool isFirstInversion() const noexcept  { return inversion() == ChordInversion::first; }
    bool isSecondInversion() const noexcept { return inversion() == ChordInversion::second; }
    bool isThirdInversion() const noexcept  { return inversion() == ChordInversion::third; }

    bool sameChord (const ChordCode& other) const noexcept { return code() == other.code(); }
    // Code, inversion and missing members.
    bool sameChordAndInversion (const ChordCode& other) const noexcept { return getField (0, 20) == other.getField (0, 20); }

    ChordCode inRootPosition() const noexcept         { return ChordCode (code(), ChordInversion::rootPosition, missingMembers()); }
    ChordCode withoutMissingMembers() const noexcept  { return ChordCode (code(), inversion(), 0); }
    ChordCode inRootPositionComplete() const noexcept { return ChordCode (code(), ChordInversion::rootPosition, 0); }

    // Chooses between two readings of the same notes: a complete three-note chord beats any
    // other kind or an incomplete reading, and a lower inversion of its own kind; a complete
    // four-note chord beats an incomplete four-note reading.
    bool isPreferredOver (const ChordCode& other) const noexcept;

    // The inversion figures: "6", "64", "65", "43", "42", "7"... A root-position triad has none
    // unless forced ("53"); the Italian sixth always shows "53" there.
    std::string figureText (bool forceRootFigure) const;
    // The roman numeral of the chord on a degree, lower case for minor and diminished chords;
    // the key's mode decides whether a lowered or raised degree shows its sign.
    std::string romanNumeralText (ScaleDegreeCode degree, KeyCodeValue key) const;
    // The roman numeral with its quality marks and figures: "vii/o7", "viio6", "+III", "Ger65";
    // "*" for a chord of wildcard quality.
    std::string romanNumeralWithQuality (ScaleDegreeCode degree, KeyCodeValue key) const;
    // The chord's name: "Mm", "om", "M" (compact), "major-minor seventh" (words), "It"...
    std::string nameText (TextStyle style) const;
    // A chord symbol: the root's name in symbols (none for root -1), the chord's name (the
    // compact form when symbols is true) and its inversion figures.
    std::string symbolText (PitchClass root, bool symbols) const;

    // Appends the chord's notes over the bass, bass first, for a code and inversion that the
    // chord-note table knows; otherwise leaves the list unchanged.
    void notesFromBass (const PitchWord& bass, std::vector<PitchWord>& pitches) const;
};

// Kind 4: the role of a note in its sonority. Bits 0-3 the role type, bits 4-7 a detail: the
// member of a chord tone, the measured direction of a non-harmonic tone, or the pattern of a
// suspension or retardation. Both fields together are the 8-bit role code.
class NoteRole : public MusicCode
{
public:
    enum Type
    {
        none = 0,
        chordMember = 1,
        neighbourTone = 2,
        passingTone = 3,
        escapeTone = 4,
        changingTone = 5,
        appoggiatura = 6,
        anticipation = 7,
        pedalTone = 8,
        suspension = 9,
        retardation = 10,
        ornament = 11,
        nonHarmonicTone = 12
    };

    // Details: the members of a chord tone, the directions of types 2-8, the patterns of
    // suspensions and retardations.
    enum Detail
    {
        root = 1, third = 2, fifth = 3, seventh = 4,
        downward = 5, upward = 6,
        pattern76 = 7, pattern43 = 8, pattern98 = 9, pattern23 = 10, pattern21 = 11, pattern78 = 12
    };

    NoteRole() noexcept : MusicCode (noteRoleKind) {}
    explicit NoteRole (int roleCode) noexcept;
    NoteRole (int detail, int type) noexcept;
    explicit NoteRole (MusicCode word) noexcept : MusicCode (word) {}

    int code() const noexcept   { return static_cast<int> (getField (0, 8)); }
    int type() const noexcept   { return static_cast<int> (getField (0, 4)); }
    int detail() const noexcept { return static_cast<int> (getField (4, 4)); }
    bool is (int roleCode) const noexcept { return code() == roleCode; }

    // The type matches and, unless detail is 0, the detail too.
    bool hasType (int type, int detail) const noexcept;
    // Member 0 means any member.
    bool isChordMember (int member = 0) const noexcept { return hasType (chordMember, member); }
    bool isRoot() const noexcept  { return isChordMember (root); }
    bool isThird() const noexcept { return isChordMember (third); }
    bool isFifth() const noexcept { return isChordMember (fifth); }
    // which 0: any non-harmonic type; which above 14: that exact role code; else that type.
    bool isNonHarmonic (int which = 0) const noexcept;
    // Pattern 0 means any pattern.
    bool isSuspension (int pattern = 0) const noexcept  { return hasType (suspension, pattern); }
    bool isRetardation (int pattern = 0) const noexcept { return hasType (retardation, pattern); }

    // The label shown for the role: "NT", "7-6", "R2-3", "3"...; empty for other codes.
    std::string toText() const;
};

// The harmonic function of a chord on a scale degree: tonic, predominant, dominant or 0.
HarmonicFunctionCode harmonicFunctionOfChord (const ChordCode& chord, ScaleDegreeCode degree) noexcept;
