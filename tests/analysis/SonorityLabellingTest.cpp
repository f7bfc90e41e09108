#include "SonorityFixtures.h"

#include "analysis/AnalysisEntry.h"

#include <gtest/gtest.h>

namespace analysis_sonority_labelling_test
{

using namespace sonority_fixtures;

namespace
{
// The checker's table with the two-note readings, open fifths included.
const ChordDefinitionTable& checkerTable()
{
    static const ChordDefinitionTable table = []
    {
        ChordDefinitionTable t;
        buildChordRecognitionTable (t);
        t.addDyads (true);
        return t;
    }();
    return table;
}

std::vector<PitchWord> stackOf (const Sonority& s)
{
    std::vector<PitchWord> pitches, stack;
    s.collectPitches (pitches);
    closeStackAboveBass (pitches, stack);
    return stack;
}

void label (Sonority& s, const ChordCode& hint = ChordCode())
{
    s.assignChord (checkerTable(), stackOf (s), hint);
}

// Member slots as pitch-class names, "-" for none.
std::string slotsText (const Sonority& s)
{
    std::string text;
    for (int slot = 0; slot < s.memberSlotCount(); ++slot)
    {
        const PitchClass pc = s.memberPitchClass (slot);
        text += (text.empty() ? "" : " ") + (pc < 0 ? std::string ("-") : pitchClassToText (pc, TextStyles::symbols));
    }
    return text;
}

// Roles of the voices by member number (1 3 5 7), "-" for none.
std::string rolesText (const Sonority& s)
{
    static const char* members[] = { "-", "1", "3", "5", "7" };
    std::string text;
    for (int v = 0; v < s.voiceCount(); ++v)
    {
        const NoteRole r = s.role (v);
        text += (text.empty() ? "" : " ") + std::string (r.isChordMember (0) && r.detail() <= 4 ? members[r.detail()] : "-");
    }
    return text;
}

const KeyCodeValue cMajor = KeyCode::fromPitchClassAndMode (2, Mode::major);
const KeyCodeValue aMinor = KeyCode::fromPitchClassAndMode (42, Mode::minor);
const KeyCodeValue cMinor = KeyCode::fromPitchClassAndMode (2, Mode::minor);
} // namespace

TEST (SonorityLabelling, CloseStackAboveBass)
{
    const auto stack = [] (const std::string& names)
    {
        auto s = makeSonority (names);
        return pitchListText (stackOf (*s));
    };
    EXPECT_EQ (stack ("C3 G3 E4 C5"), "C3 E3 G3");
    EXPECT_EQ (stack ("E3 C4 G4 E5"), "E3 G3 C4");
    EXPECT_EQ (stack ("R G4 R B2 F5 D4"), "B2 D3 F3 G3");
    EXPECT_EQ (stack ("R R"), "");

    // The stack appends to what the list already holds.
    std::vector<PitchWord> list { PitchWord::parse ("A1") };
    closeStackAboveBass ({ PitchWord::parse ("E4"), PitchWord::parse ("C4") }, list);
    EXPECT_EQ (pitchListText (list), "A1 C4 E4");
}

TEST (SonorityLabelling, NotesFromRootFollowTheSteps)
{
    const ChordDefinition* dominant = checkerTable().findByChord (ChordCode (ChordType::dominantSeventh, 1, 0));
    ASSERT_NE (dominant, nullptr);
    std::vector<PitchWord> notes { PitchWord::parse ("C1") };
    dominant->notesFromRoot (PitchWord::parse ("G3"), notes);
    EXPECT_EQ (pitchListText (notes), "C1 G3 B3 D4 F4");

    // A note that cannot be spelled ends the list instead of leaving a hole.
    const ChordDefinition* augmented = checkerTable().findByChord (ChordCode (ChordType::augmentedTriad, 1, 0));
    ASSERT_NE (augmented, nullptr);
    notes.clear();
    augmented->notesFromRoot (PitchWord::parse ("G##3"), notes);
    EXPECT_EQ (pitchListText (notes), "Gss3 Bss3"); // D triple sharp has no spelling
}

TEST (SonorityLabelling, FindRootPitchByInversion)
{
    const std::vector<PitchWord> firstInversion { PitchWord::parse ("E3"), PitchWord::parse ("G3"), PitchWord::parse ("C4") };
    EXPECT_EQ (findRootPitch (firstInversion, ChordCode (ChordType::majorTriad, 2, 0)).toString (1), "C4");
    EXPECT_EQ (findRootPitch (firstInversion, ChordCode (ChordType::majorTriad, 1, 0)).toString (1), "E3");
    // No fourth above the bass: the bass.
    EXPECT_EQ (findRootPitch (firstInversion, ChordCode (ChordType::majorTriad, 3, 0)).toString (1), "E3");
    EXPECT_TRUE (findRootPitch ({}, ChordCode (ChordType::majorTriad, 2, 0)).isEmpty());
}

TEST (SonorityLabelling, TextbookChordsInEveryInversion)
{
    struct Row { const char* voices; int chord; int inversion; int missing; const char* slots; const char* roles; };
    const Row rows[] = {
        // Major and minor triads.
        { "C3 G3 E4 C5", ChordType::majorTriad, 1, 0, "C E G -", "1 5 3 1" },
        { "E3 C4 G4 E5", ChordType::majorTriad, 2, 0, "C E G -", "3 1 5 3" },
        { "G2 E4 C5 G5", ChordType::majorTriad, 3, 0, "C E G -", "5 3 1 5" },
        { "A2 E4 A4 C5", ChordType::minorTriad, 1, 0, "A C E -", "1 5 1 3" },
        { "C3 A3 E4 A4", ChordType::minorTriad, 2, 0, "A C E -", "3 1 5 1" },
        { "E3 A3 C4 E4", ChordType::minorTriad, 3, 0, "A C E -", "5 1 3 5" },
        { "B2 F3 D4 B4", ChordType::diminishedTriad, 1, 0, "B D F -", "1 5 3 1" },
        { "D3 F3 B3 D4", ChordType::diminishedTriad, 2, 0, "B D F -", "3 5 1 3" },
        // Dominant seventh in its four positions.
        { "G2 F3 B3 D4", ChordType::dominantSeventh, 1, 0, "G B D F", "1 7 3 5" },
        { "B2 F3 G3 D4", ChordType::dominantSeventh, 2, 0, "G B D F", "3 7 1 5" },
        { "D3 F3 B3 G4", ChordType::dominantSeventh, 3, 0, "G B D F", "5 7 3 1" },
        { "F2 G3 B3 D4", ChordType::dominantSeventh, 4, 0, "G B D F", "7 1 3 5" },
        // Incomplete dominant seventh: the missing fifth's slot is filled from the full chord.
        { "G2 F3 B3 G4", ChordType::dominantSeventh, 1, 4, "G B D F", "1 7 3 1" },
        // Sevenths of other qualities.
        { "B2 D3 F3 Ab3", ChordType::diminishedSeventh, 1, 0, "B D F Ab", "1 3 5 7" },
        { "D3 Ab3 B3 F4", ChordType::diminishedSeventh, 2, 0, "B D F Ab", "3 7 1 5" },
        { "Ab2 D3 F3 B3", ChordType::diminishedSeventh, 4, 0, "B D F Ab", "7 3 5 1" },
        { "B2 A3 D4 F4", ChordType::halfDiminishedSeventh, 1, 0, "B D F A", "1 7 3 5" },
        { "F2 A3 B3 D4", ChordType::halfDiminishedSeventh, 3, 0, "B D F A", "5 7 1 3" },
        { "D3 F3 A3 B3", ChordType::halfDiminishedSeventh, 2, 0, "B D F A", "3 5 7 1" },
        { "A2 B3 D4 F4", ChordType::halfDiminishedSeventh, 4, 0, "B D F A", "7 1 3 5" },
        { "D3 C4 F4 A4", ChordType::minorSeventh, 1, 0, "D F A C", "1 7 3 5" },
        { "F3 C4 D4 A4", ChordType::minorSeventh, 2, 0, "D F A C", "3 7 1 5" },
        { "A2 C4 D4 F4", ChordType::minorSeventh, 3, 0, "D F A C", "5 7 1 3" },
        { "C3 D4 F4 A4", ChordType::minorSeventh, 4, 0, "D F A C", "7 1 3 5" },
        { "C3 E3 G3 B3", ChordType::majorSeventh, 1, 0, "C E G B", "1 3 5 7" },
        { "B2 E3 G3 C4", ChordType::majorSeventh, 4, 0, "C E G B", "7 3 5 1" },
        // The German sixth is read with the sixth above the bass as its root.
        { "Ab2 C4 Eb4 F#4", ChordType::germanSixth, 2, 0, "F# Ab C Eb", "3 5 7 1" },
        { "Ab2 C4 F#4 C5", ChordType::italianSixth, 2, 0, "F# Ab C -", "3 5 1 5" },
        { "Ab2 C4 D4 F#4", ChordType::frenchSixth, 3, 0, "D F# Ab C", "5 7 1 3" },
        // Two-note readings.
        { "C4 E4", ChordType::majorTriad, 1, 4, "C E G -", "1 3" },
        { "E4 C5", ChordType::majorTriad, 2, 4, "C E G -", "3 1" },
        { "C4 G4", ChordType::majorTriad, 1, 2, "C - G -", "1 5" },
        { "R C4 R G4", ChordType::majorTriad, 1, 2, "C - G -", "- 1 - 5" },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.voices);
        auto s = makeSonority (row.voices);
        label (*s);
        EXPECT_EQ (s->chord(), ChordCode (row.chord, row.inversion, row.missing));
        EXPECT_EQ (slotsText (*s), row.slots);
        EXPECT_EQ (rolesText (*s), row.roles);
    }
}

TEST (SonorityLabelling, UnknownStacksAndUnresolvableChords)
{
    // No reading: no chord, empty slots, no roles, even after an earlier labelling.
    auto cluster = makeSonority ("C4 C#4 D4");
    label (*cluster, ChordCode (ChordType::majorTriad, 1, 0));
    ASSERT_TRUE (cluster->hasChord());
    label (*cluster);
    EXPECT_FALSE (cluster->hasChord());
    EXPECT_EQ (slotsText (*cluster), "- - - -");
    EXPECT_EQ (rolesText (*cluster), "- - -");

    // A hint whose root-position reading the table lacks keeps the chord, without members.
    auto augmentedMajor = makeSonority ("C3 E3 G#3 B3");
    label (*augmentedMajor, ChordCode (ChordType::augmentedMajorSeventh, 1, 0));
    EXPECT_EQ (augmentedMajor->chord(), ChordCode (ChordType::augmentedMajorSeventh, 1, 0));
    EXPECT_EQ (slotsText (*augmentedMajor), "- - - -");
    EXPECT_EQ (rolesText (*augmentedMajor), "- - - -");

    // A hint overrides the notes: the major triad read over E takes its root a sixth above.
    auto hinted = makeSonority ("E3 G3 C4 D4");
    label (*hinted, ChordCode (ChordType::majorTriad, 2, 0));
    EXPECT_EQ (slotsText (*hinted), "C E G -");
    EXPECT_EQ (rolesText (*hinted), "3 5 1 -");
}

TEST (SonorityLabelling, CopyChordFromMarksTheOwnVoices)
{
    auto chord = makeSonority ("C3 G3 E4 C5");
    label (*chord);
    auto passing = makeSonority ("C3 G3 F4 C5");
    passing->setRole (2, NoteRole (3));
    passing->copyChordFrom (*chord);
    EXPECT_EQ (passing->chord(), chord->chord());
    EXPECT_EQ (slotsText (*passing), "C E G -");
    EXPECT_EQ (rolesText (*passing), "1 5 - 1");
    EXPECT_EQ (passing->role (2).code(), 0);
}

TEST (SonorityLabelling, CopyChordFromTakesTheInversionOfItsOwnBass)
{
    auto chord = makeSonority ("C3 G3 E4 C5");
    label (*chord);
    ASSERT_TRUE (chord->chord().isRootPosition());
    struct Row
    {
        const char* voices;
        int inversion;
    };
    const Row rows[] = {
        { "E3 G3 E4 C5", ChordInversion::first },        // the bass moved to the third
        { "G2 G3 E4 C5", ChordInversion::second },       // to the fifth
        { "C3 G3 E4 C5", ChordInversion::rootPosition }, // held
        { "D3 G3 E4 C5", ChordInversion::rootPosition }, // a passing bass is no member: kept
    };
    for (const Row& row : rows)
    {
        auto weak = makeSonority (row.voices);
        weak->copyChordFrom (*chord);
        EXPECT_EQ (weak->chord().code(), chord->chord().code()) << row.voices;
        EXPECT_EQ (weak->chord().inversion(), row.inversion) << row.voices;
    }
}

TEST (SonorityLabelling, FiguredBass)
{
    struct Row
    {
        const char* voices;
        ChordCode hint; // empty: recognised from the notes
        int suspendedVoice; int suspensionCode;
        KeyCodeValue key;
        const char* figures;
    };
    const ChordCode none;
    const Row rows[] = {
        { "C3 G3 E4 C5", none, -1, 0, cMajor, "" },
        { "E3 C4 G4 E5", none, -1, 0, cMajor, "6" },
        { "G2 E4 C5 G5", none, -1, 0, cMajor, "6\n4" },
        { "G2 F3 B3 D4", none, -1, 0, cMajor, "7" },
        { "B2 F3 G3 D4", none, -1, 0, cMajor, "6\n5" },
        { "D3 F3 B3 G4", none, -1, 0, cMajor, "4\n3" },
        { "F2 G3 B3 D4", none, -1, 0, cMajor, "4\n2" },
        // Raised third in minor: the accidental alone; altered sevenths keep their figures.
        { "E3 B3 E4 G#4", none, -1, 0, aMinor, "s" },
        { "E3 D4 G#4 B4", none, -1, 0, aMinor, "7\ns" },
        { "G#2 D3 E3 B3", none, -1, 0, aMinor, "6\n5" },
        { "C3 G3 E4 C5", none, -1, 0, cMinor, "n" },
        { "E3 G3 C4 E4", none, -1, 0, cMinor, "6" }, // the raised bass itself is not figured
        // Augmented sixth: the third above the bass goes without saying.
        { "Ab2 C4 Eb4 F#4", none, -1, 0, cMinor, "s6\n5" },
        // Suspensions: the row of the suspended note shows prefix and resolution.
        { "C3 G3 F4 C5", ChordCode (ChordType::majorTriad, 1, 0), 2, 137, cMajor, "4-3" },
        { "E3 B3 A4 E5", ChordCode (ChordType::majorTriad, 1, 0), 2, 137, aMinor, "4-3" },
        { "E3 G3 D4 G4", ChordCode (ChordType::majorTriad, 2, 0), 2, 121, cMajor, "7-6\n6" },
        { "C3 G3 D4 E4", ChordCode (ChordType::majorTriad, 1, 0), 2, 153, cMajor, "9-8" },
        { "D3 G3 C4", ChordCode (ChordType::majorTriad, 2, 0), 0, 169, cMajor, "6\n2-3" },
        // A suspension of an unlisted pattern adds nothing.
        { "C3 G3 F4 C5", ChordCode (ChordType::majorTriad, 1, 0), 2, 170, cMajor, "" },
        // A passing tone in the bass and a resting bass have no figures.
        { "D3 G3 C4 E4", ChordCode (ChordType::majorTriad, 1, 0), 0, 3, cMajor, "" },
        { "R G3 C4 E4", none, -1, 0, cMajor, "" },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.voices);
        auto s = makeSonority (row.voices);
        label (*s, row.hint);
        if (row.suspendedVoice >= 0)
            s->setRole (row.suspendedVoice, NoteRole (row.suspensionCode));
        EXPECT_EQ (s->figuredBassText (row.key), row.figures);
    }

    // A 2-3 suspension in the bass of a chord without third: nothing to figure over.
    auto openFifth = makeSonority ("D3 G3 C4");
    openFifth->setChord (ChordCode (ChordType::majorTriad, 2, 0));
    openFifth->setMemberPitchClass (0, 2);
    openFifth->setMemberPitchClass (2, 34);
    openFifth->setRole (0, NoteRole (169));
    EXPECT_EQ (openFifth->figuredBassText (cMajor), "");
}

TEST (SonorityLabelling, RomanNumeralWithQuality)
{
    struct Row { ChordCode chord; ScaleDegreeCode degree; KeyCodeValue key; const char* text; };
    const Row rows[] = {
        { ChordCode (ChordType::halfDiminishedSeventh, 1, 0), 0x72, cMajor, "vii/o7" },
        { ChordCode (ChordType::halfDiminishedSeventh, 2, 0), 0x22, cMinor, "ii/o65" },
        { ChordCode (ChordType::diminishedSeventh, 1, 0), 0x72, cMinor, "viio7" },
        { ChordCode (ChordType::diminishedTriad, 2, 0), 0x72, cMajor, "viio6" },
        { ChordCode (ChordType::swissSixth, 2, 0), 0x23, cMajor, "Ger65" },
        { ChordCode (ChordType::germanSixth, 2, 0), 0x43, cMajor, "Ger65" },
        { ChordCode (ChordType::italianSixth, 1, 0), 0x43, cMajor, "It53" },
        { ChordCode (ChordType::augmentedTriad, 1, 0), 0x31, cMinor, "+III" },
        { ChordCode (ChordType::augmentedTriad, 1, 0), 0x32, cMinor, "+#III" },
        { ChordCode (ChordType::dominantSeventh, 4, 0), 0x52, cMajor, "V42" },
        { ChordCode (ChordType::minorTriad, 3, 0), 0x22, cMajor, "ii64" },
        { ChordCode (0x60F, 2, 0), 0x52, cMajor, "*6" },
    };
    for (const Row& row : rows)
        EXPECT_EQ (row.chord.romanNumeralWithQuality (row.degree, row.key), row.text) << row.text;
}

TEST (SonorityLabelling, EntryRomanText)
{
    AnalysisEntry direct;
    direct.setKeyParts (2, Mode::major);
    direct.setTonicization (AnalysisEntry::direct);
    direct.setChordType (ChordCode (ChordType::dominantSeventh, 1, 0));
    direct.setScaleDegree (0x52);
    EXPECT_EQ (direct.toRomanText(), "C:V7");

    // Without the direct flag the key is not written.
    AnalysisEntry plain = direct;
    plain.setTonicization (0);
    EXPECT_EQ (plain.toRomanText(), "V7");

    AnalysisEntry secondary = plain;
    secondary.addTonicization (AnalysisEntry::secondary);
    secondary.setChordType2 (ChordCode (ChordType::majorTriad, 1, 0));
    secondary.setScaleDegree2 (0x52);
    EXPECT_EQ (secondary.toRomanText(), "V7/V");

    // A pivot: the second reading in the new key; without its own chord it repeats the first.
    AnalysisEntry pivot;
    pivot.setKeyParts (2, Mode::major);
    pivot.setSecondKey (34, Mode::major);
    pivot.setTonicization (AnalysisEntry::direct | AnalysisEntry::pivot);
    pivot.setChordType (ChordCode (ChordType::minorTriad, 1, 0));
    pivot.setScaleDegree (0x62);
    pivot.setScaleDegree2 (0x22);
    EXPECT_EQ (pivot.toRomanText(), "C:vi=G:ii");
    pivot.setChordType2 (ChordCode (ChordType::minorSeventh, 2, 0));
    EXPECT_EQ (pivot.toRomanText(), "C:vi=G:ii65");
}

} // namespace analysis_sonority_labelling_test
