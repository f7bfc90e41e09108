/*
 * Spells chords as notes and recognises notes as chords, using constant interval tables that the
 * builder functions expand into lookup tables. A builder stores one definition per inversion
 * through ChordDefinitionTable::add; findBySteps later measures the intervals between neighbouring
 * pitches and looks for a definition with the same sequence. A table has to be filled before it is
 * searched, and among equal entries the one added first wins. A second kind of table lists chord
 * types by scale degree, which findDegreeOfChord uses to place a chord in a key. The last
 * functions turn note roles and scale degrees into labels.
 */
#include "analysis/ChordTables.h"

#include <algorithm>
#include <array>

namespace
{
// Interval codes (quality * 16 + number, all upward) of the tables below.
constexpr IntervalCode m2 = 82, M2 = 114, A2 = 130, d3 = 67, m3 = 83, M3 = 115, d4 = 68, P4 = 100,
                       A4 = 132, AA4 = 148, d5 = 69, P5 = 101, A5 = 133, m6 = 86, M6 = 118, A6 = 134,
                       d7 = 71, m7 = 87, M7 = 119;

//==============================================================================
// The other notes of a chord above its bass, by chord code and inversion. The augmented sixths
// are spelled the same whatever the inversion field says (everyInversion).
constexpr int everyInversion = 0;

// One chord in one inversion, with each interval measured from the bass and not from the note
// before it.
struct ChordNoteRow
{
    int code;
    int inversion;
    std::array<IntervalCode, 3> intervals; // 0 ends a triad's row
};

// Dominant seventh, inversion 2, shows how to read a row: m3, d5 and m6 over B give D, F and G,
// the first inversion of G7. These rows must agree with the cycles in chordStacks, which describe
// the same chords by neighbouring steps.
constexpr ChordNoteRow chordNoteRows[] = {
    { ChordType::diminishedTriad, 1, { m3, d5, 0 } },
    { ChordType::diminishedTriad, 2, { m3, M6, 0 } },
    { ChordType::diminishedTriad, 3, { A4, M6, 0 } },
    { ChordType::minorTriad, 1, { m3, P5, 0 } },
    { ChordType::minorTriad, 2, { M3, M6, 0 } },
    { ChordType::minorTriad, 3, { P4, m6, 0 } },
    { ChordType::majorTriad, 1, { M3, P5, 0 } },
    { ChordType::majorTriad, 2, { m3, m6, 0 } },
    { ChordType::majorTriad, 3, { P4, M6, 0 } },
    { ChordType::augmentedTriad, 1, { M3, A5, 0 } },
    { ChordType::augmentedTriad, 2, { M3, m6, 0 } },
    { ChordType::augmentedTriad, 3, { d4, m6, 0 } },
    { ChordType::diminishedSeventh, 1, { m3, d5, d7 } },
    { ChordType::diminishedSeventh, 2, { m3, d5, M6 } },
    { ChordType::diminishedSeventh, 3, { m3, A4, M6 } },
    { ChordType::diminishedSeventh, 4, { A2, A4, M6 } },
    { ChordType::halfDiminishedSeventh, 1, { m3, d5, m7 } },
    { ChordType::halfDiminishedSeventh, 2, { m3, P5, M6 } },
    { ChordType::halfDiminishedSeventh, 3, { M3, A4, M6 } },
    { ChordType::halfDiminishedSeventh, 4, { M2, P4, m6 } },
    { ChordType::minorSeventh, 1, { m3, P5, m7 } },
    { ChordType::minorSeventh, 2, { M3, P5, M6 } },
    { ChordType::minorSeventh, 3, { m3, P4, m6 } },
    { ChordType::minorSeventh, 4, { M2, P4, M6 } },
    { ChordType::dominantSeventh, 1, { M3, P5, m7 } },
    { ChordType::dominantSeventh, 2, { m3, d5, m6 } },
    { ChordType::dominantSeventh, 3, { m3, P4, M6 } },
    { ChordType::dominantSeventh, 4, { M2, A4, M6 } },
    { ChordType::minorMajorSeventh, 1, { m3, P5, M7 } },
    { ChordType::minorMajorSeventh, 2, { M3, A5, M6 } },
    { ChordType::minorMajorSeventh, 3, { M3, P4, m6 } },
    { ChordType::minorMajorSeventh, 4, { m2, d4, m6 } },
    { ChordType::majorSeventh, 1, { M3, P5, M7 } },
    { ChordType::majorSeventh, 2, { m3, P5, m6 } },
    { ChordType::majorSeventh, 3, { M3, P4, M6 } },
    { ChordType::majorSeventh, 4, { m2, P4, m6 } },
    { ChordType::augmentedMajorSeventh, 1, { M3, A5, M7 } },
    { ChordType::augmentedMajorSeventh, 2, { M3, P5, m6 } },
    { ChordType::augmentedMajorSeventh, 3, { m3, d4, m6 } },
    { ChordType::augmentedMajorSeventh, 4, { m2, P4, M6 } },
    { ChordType::italianSixth, everyInversion, { M3, A6, 0 } },
    { ChordType::germanSixth, everyInversion, { M3, P5, A6 } },
    { ChordType::frenchSixth, everyInversion, { M3, A4, A6 } },
    { ChordType::swissSixth, everyInversion, { M3, AA4, A6 } },
};

// Returns a pointer into the constant table, or null when the code is unknown or the inversion has
// no row, as with a wildcard inversion on a triad. An augmented sixth matches whatever its
// inversion field holds.
const ChordNoteRow* findChordNoteRow (int code, int inversion) noexcept
{
    for (const ChordNoteRow& row : chordNoteRows)
        if (row.code == code && (row.inversion == everyInversion || row.inversion == inversion))
            return &row;
    return nullptr;
}

//==============================================================================
// A chord as a cycle of intervals: the intervals between neighbouring members from the root
// upward, then the closing interval from the top member to the root an octave higher. The
// augmented sixths start on the degree under which the degree table lists them.
struct ChordStack
{
    int code;
    // Number of valid entries in cycle. Rotation wraps at this count, so the 0 that fills a
    // triad's fourth place is not used as a step.
    int members;
    std::array<IntervalCode, 4> cycle;
};

// Each cycle closes at the octave: a major triad has M3, m3 and P4, which is 4 + 3 + 5 = 12
// semitones. The Italian sixth starts on the raised fourth degree, in C on F#, giving F#-Ab d3,
// Ab-C M3 and C-F# A4.
constexpr ChordStack chordStacks[] = {
    { ChordType::diminishedTriad, 3, { m3, m3, A4, 0 } },
    { ChordType::minorTriad, 3, { m3, M3, P4, 0 } },
    { ChordType::majorTriad, 3, { M3, m3, P4, 0 } },
    { ChordType::augmentedTriad, 3, { M3, M3, d4, 0 } },
    { ChordType::diminishedSeventh, 4, { m3, m3, m3, A2 } },
    { ChordType::halfDiminishedSeventh, 4, { m3, m3, M3, M2 } },
    { ChordType::minorSeventh, 4, { m3, M3, m3, M2 } },
    { ChordType::minorMajorSeventh, 4, { m3, M3, M3, m2 } },
    { ChordType::dominantSeventh, 4, { M3, m3, m3, M2 } },
    { ChordType::majorSeventh, 4, { M3, m3, M3, m2 } },
    { ChordType::augmentedMajorSeventh, 4, { M3, M3, m3, m2 } },
    { ChordType::italianSixth, 3, { d3, M3, A4, 0 } },
    { ChordType::germanSixth, 4, { d3, M3, m3, A2 } },
    { ChordType::frenchSixth, 4, { M3, d3, M3, M2 } },
    { ChordType::swissSixth, 4, { m3, d3, M3, A2 } },
};

// The incomplete chords, each inversion spelled out: the steps between the remaining members.
struct IncompleteRow
{
    int code;
    int missing;
    int inversion;
    std::array<IntervalCode, 2> steps;
};

// An inversion whose bass would be the missing member has no row: dominant sevenths without a
// fifth skip inversion 3, and the chords without a third skip inversion 2. C, E, Bb reads as M3
// then d5, the first row.
constexpr IncompleteRow incompleteRows[] = {
    { ChordType::dominantSeventh, ChordMember::fifth, 1, { M3, d5 } },
    { ChordType::dominantSeventh, ChordMember::fifth, 2, { d5, M2 } },
    { ChordType::dominantSeventh, ChordMember::fifth, 4, { M2, M3 } },
    { ChordType::diminishedSeventh, ChordMember::third, 1, { d5, m3 } },
    { ChordType::diminishedSeventh, ChordMember::third, 3, { m3, A2 } },
    { ChordType::diminishedSeventh, ChordMember::third, 4, { A2, d5 } },
    { ChordType::halfDiminishedSeventh, ChordMember::third, 1, { d5, M3 } },
    { ChordType::halfDiminishedSeventh, ChordMember::third, 3, { M3, M2 } },
    { ChordType::halfDiminishedSeventh, ChordMember::third, 4, { M2, d5 } },
};

// Inversion k is bit k - 1, so mask 5 selects inversions 1 and 3. The inversion must be at least
// 1, since a negative shift is undefined.
constexpr bool maskSelects (int inversionMask, int inversion) noexcept
{
    return (inversionMask & (1 << (inversion - 1))) != 0;
}

// Builder order of the complete chords shared by both recognition tables.
constexpr int triadsAndSevenths[] = {
    ChordType::diminishedTriad, ChordType::minorTriad, ChordType::majorTriad, ChordType::augmentedTriad,
    ChordType::diminishedSeventh, ChordType::halfDiminishedSeventh, ChordType::minorSeventh,
    ChordType::minorMajorSeventh, ChordType::dominantSeventh, ChordType::majorSeventh,
};

constexpr int augmentedSixths[] = {
    ChordType::italianSixth, ChordType::germanSixth, ChordType::frenchSixth, ChordType::swissSixth,
};
} // namespace

//==============================================================================
void ChordCode::notesFromBass (const PitchWord& bass, std::vector<PitchWord>& pitches) const
{
    const ChordNoteRow* row = findChordNoteRow (code(), inversion());
    if (row == nullptr)
        return;

    // A chord that cannot be spelled over this bass (more than a double accidental) gives no
    // notes rather than a list with holes.
    std::vector<PitchWord> notes { bass };
    for (const IntervalCode interval : row->intervals)
    {
        if (interval == 0)
            break;
        // Each note is transposed from the bass itself, matching the way the rows are written;
        // chaining from the previous note would misspell the chord.
        const PitchWord note = transposePitch (bass, IntervalWord (interval));
        if (! note.isValid())
            return;
        notes.push_back (note);
    }
    // The list is touched only after every note has proved spellable. The bass goes in front of
    // anything already there and the other notes go behind it; begin() + 1 skips the bass copy
    // that notes starts with.
    pitches.insert (pitches.begin(), bass);
    pitches.insert (pitches.end(), notes.begin() + 1, notes.end());
}

//==============================================================================
std::vector<IntervalWord> successiveIntervals (const std::vector<PitchWord>& pitches)
{
    std::vector<IntervalWord> intervals;
    // The size is unsigned, so without this check an empty list would wrap to a huge reservation.
    // Fewer than two pitches give an empty result.
    if (pitches.size() > 1)
        intervals.reserve (pitches.size() - 1);
    for (std::size_t i = 1; i < pitches.size(); ++i)
        intervals.push_back (IntervalWord::between (pitches[i - 1], pitches[i]));
    return intervals;
}

// A definition starts with one step, which is already complete for a dyad; larger chords add the
// rest through addStep.
ChordDefinition::ChordDefinition (const ChordCode& chord, const IntervalWord& firstStep)
    : chordWord (chord), chordSteps { firstStep }
{
}

bool ChordDefinition::hasSteps (const std::vector<IntervalWord>& steps) const noexcept
{
    return steps == chordSteps;
}

// Each step starts from the note just reached, unlike notesFromBass. For an inverted entry the
// steps begin at its lowest note, so a major triad in inversion 2 (m3, P4) started on E gives E,
// G, C. If a note cannot be spelled, the notes before it stay in the list.
void ChordDefinition::notesFromRoot (const PitchWord& root, std::vector<PitchWord>& pitches) const
{
    pitches.push_back (root);
    PitchWord note = root;
    for (const IntervalWord& step : chordSteps)
    {
        note = transposePitch (note, step);
        if (! note.isValid())
            return;
        pitches.push_back (note);
    }
}

//==============================================================================
ChordDefinition& ChordDefinitionTable::add (const ChordCode& chord, const IntervalWord& firstStep)
{
    // Each definition is allocated separately, so the returned reference stays valid when the
    // vector grows. Callers use it to add further steps, which leaves the first step, and so the
    // bucket key, unchanged.
    entries.push_back (std::make_unique<ChordDefinition> (chord, firstStep));
    const std::uint32_t key = firstStep.raw();
    auto bucket = std::find_if (byFirstStep.begin(), byFirstStep.end(), [key] (const auto& b) { return b.first == key; });
    if (bucket == byFirstStep.end())
        bucket = byFirstStep.insert (byFirstStep.end(), { key, {} });
    // Buckets hold positions in entries, appended in rising order, so a search within a bucket
    // still meets the definitions in the order they were added.
    bucket->second.push_back (entries.size() - 1);
    return *entries.back();
}

// Matching goes by spelling, not by sound: C, E, G# is M3, M3, an augmented triad in root
// position, while C, E, Ab is M3, d4, the first inversion of one on Ab. The pitches must be in
// stacking order. Returns null when nothing matches; the table owns the result.
const ChordDefinition* ChordDefinitionTable::findBySteps (const std::vector<PitchWord>& pitches) const
{
    // A chord's close stack has a few steps: they are kept in place and compared as words,
    // so every recognition looks through the table without an allocation.
    constexpr std::size_t maxLocalSteps = 8;
    const std::size_t count = pitches.size() > 1 ? pitches.size() - 1 : 0;
    // Ten or more pitches do not fit the local array, so they take the slower path that builds a
    // vector and compares it with every entry.
    if (count > maxLocalSteps)
    {
        const std::vector<IntervalWord> steps = successiveIntervals (pitches);
        for (const auto& entry : entries)
            if (entry->hasSteps (steps))
                return entry.get();
        return nullptr;
    }
    if (count == 0)
        return nullptr; // every entry has a first step
    std::array<std::uint32_t, maxLocalSteps> steps {};
    for (std::size_t i = 0; i < count; ++i)
        steps[i] = IntervalWord::between (pitches[i], pitches[i + 1]).raw();
    const auto bucket = std::find_if (byFirstStep.begin(), byFirstStep.end(),
                                      [&steps] (const auto& b) { return b.first == steps[0]; });
    if (bucket == byFirstStep.end())
        return nullptr;
    for (const std::size_t index : bucket->second)
    {
        const std::vector<IntervalWord>& own = entries[index]->steps();
        // The length test keeps a chord from matching the start of a larger one: C, E, G gives M3,
        // m3, which is also how a dominant seventh begins. It also keeps std::equal within the
        // steps filled above.
        if (own.size() == count
            && std::equal (own.begin(), own.end(), steps.begin(),
                           [] (const IntervalWord& a, std::uint32_t b) { return a.raw() == b; }))
            return entries[index].get();
    }
    return nullptr;
}

// Walks all entries in the order added, since the buckets are keyed by interval and cannot help
// here. Returns null when no entry matches.
const ChordDefinition* ChordDefinitionTable::findByChord (const ChordCode& chord) const
{
    for (const auto& entry : entries)
        if (entry->isChord (chord))
            return entry.get();
    return nullptr;
}

// Gives two notes a chord reading with the absent member recorded. E below C is a m6 and reads as
// a C major triad in first inversion without its fifth. With withOpenFifths set, P5 and P4 read as
// a major triad without its third, the P4 having the fifth in the bass.
void ChordDefinitionTable::addDyads (bool withOpenFifths)
{
    add (ChordCode (ChordType::majorTriad, 1, ChordMember::fifth), IntervalWord (M3));
    add (ChordCode (ChordType::majorTriad, 2, ChordMember::fifth), IntervalWord (m6));
    add (ChordCode (ChordType::minorTriad, 1, ChordMember::fifth), IntervalWord (m3));
    add (ChordCode (ChordType::minorTriad, 2, ChordMember::fifth), IntervalWord (M6));
    if (withOpenFifths)
    {
        add (ChordCode (ChordType::majorTriad, 1, ChordMember::third), IntervalWord (P5));
        add (ChordCode (ChordType::majorTriad, 3, ChordMember::third), IntervalWord (P4));
    }
}

//==============================================================================
void addChordPatterns (ChordDefinitionTable& table, int chordType, int inversionMask)
{
    const auto stack = std::find_if (std::begin (chordStacks), std::end (chordStacks),
                                     [chordType] (const ChordStack& s) { return s.code == chordType; });
    // An unknown chord type adds nothing and reports nothing.
    if (stack == std::end (chordStacks))
        return;

    // Inversion k starts the cycle k - 1 members higher; a chord of n members has n - 1 steps.
    const int n = stack->members;
    for (int inversion = 1; inversion <= n; ++inversion)
    {
        if (! maskSelects (inversionMask, inversion))
            continue;
        // Dominant seventh, inversion 3: the indices (2 + i) % 4 are 2, 3 and 0, so the steps are
        // m3, M2 and M3. For G7 that is D, F, G, B.
        const auto step = [&] (int i) { return IntervalWord (stack->cycle[static_cast<std::size_t> ((inversion - 1 + i) % n)]); };
        ChordDefinition& entry = table.add (ChordCode (chordType, inversion, 0), step (0));
        // Step 0 went in through add, and the loop stops before the last interval of the rotation,
        // which only leads back to the starting note an octave higher.
        for (int i = 1; i < n - 1; ++i)
            entry.addStep (step (i));
    }
}

void addIncompleteChordPatterns (ChordDefinitionTable& table, int chordType, int missingMember, int inversionMask)
{
    for (const IncompleteRow& row : incompleteRows)
    {
        // All three conditions must hold, so a chord type and missing member without rows add
        // nothing. The missing member is stored in the entry's chord, which lets a match report
        // that it is incomplete.
        if (row.code != chordType || row.missing != missingMember || ! maskSelects (inversionMask, row.inversion))
            continue;
        ChordDefinition& entry = table.add (ChordCode (row.code, row.inversion, row.missing), IntervalWord (row.steps[0]));
        entry.addStep (IntervalWord (row.steps[1]));
    }
}

// Complete chords go in before incomplete ones, so a complete reading would win if two entries
// ever shared the same steps. The augmented major seventh is not added here.
void buildChordRecognitionTable (ChordDefinitionTable& table)
{
    for (const int chordType : triadsAndSevenths)
        addChordPatterns (table, chordType, InversionMask::all);
    for (const int chordType : augmentedSixths)
        addChordPatterns (table, chordType, InversionMask::all);
    addIncompleteChordPatterns (table, ChordType::dominantSeventh, ChordMember::fifth, InversionMask::all);
    addIncompleteChordPatterns (table, ChordType::diminishedSeventh, ChordMember::third, InversionMask::all);
    addIncompleteChordPatterns (table, ChordType::halfDiminishedSeventh, ChordMember::third, InversionMask::all);
}

void buildChordSymbolTable (ChordDefinitionTable& table)
{
    for (const int chordType : triadsAndSevenths)
        addChordPatterns (table, chordType, InversionMask::all);
    // Added separately because triadsAndSevenths leaves this chord out. Putting it into that
    // shared list would also bring it into the recognition table and enter it twice here.
    addChordPatterns (table, ChordType::augmentedMajorSeventh, InversionMask::all);
    for (const int chordType : augmentedSixths)
        addChordPatterns (table, chordType, InversionMask::all);
}

//==============================================================================
void buildChordCodeTable (DegreeChordTable& table)
{
    using namespace ChordType;
    // The interval above the tonic is worked out from the degree code, so the two cannot disagree.
    // Lookup goes by this interval and answers with the degree.
    const auto row = [&table] (ScaleDegreeCode degree, std::vector<int> chordTypes)
    {
        table.push_back ({ degree, IntervalWord::fromScaleDegreeCode (degree), std::move (chordTypes) });
    };
    // Degrees are in decimal here: 18 is 0x12, the plain first degree, and 33 is 0x21, the lowered
    // second, the same codes that romanNumeralText switches on.
    row (18, { majorTriad, minorTriad, majorSeventh, minorMajorSeventh });
    row (33, { majorTriad, majorSeventh });
    row (34, { minorTriad, diminishedTriad, minorSeventh, halfDiminishedSeventh, frenchSixth });
    row (35, { swissSixth });
    row (49, { augmentedTriad, majorTriad, augmentedMajorSeventh, majorSeventh });
    row (50, { minorTriad, minorSeventh });
    row (66, { majorTriad, minorTriad, majorSeventh, minorSeventh });
    // The augmented sixths are filed under the degree where their interval cycle starts: 67 (0x43)
    // for the Italian and German, 34 for the French and 35 for the Swiss.
    row (67, { italianSixth, germanSixth });
    row (82, { majorTriad, minorTriad, dominantSeventh, minorSeventh });
    row (97, { majorTriad, majorSeventh });
    row (98, { minorTriad, diminishedTriad, minorSeventh, halfDiminishedSeventh });
    row (113, { majorTriad });
    row (114, { diminishedTriad, halfDiminishedSeventh, diminishedSeventh });
}

// Holds just two chords that the rows of buildChordCodeTable lack: a minor seventh on the first
// degree and a dominant seventh on the fourth. In C minor these are C, Eb, G, Bb and F, A, C, Eb.
void buildMinorKeyChordTable (DegreeChordTable& table)
{
    using namespace ChordType;
    const auto row = [&table] (ScaleDegreeCode degree, std::vector<int> chordTypes)
    {
        table.push_back ({ degree, IntervalWord::fromScaleDegreeCode (degree), std::move (chordTypes) });
    };
    row (18, { minorSeventh });
    row (66, { dominantSeventh });
}

bool findDegreeOfChord (const DegreeChordTable& table, PitchClass rootPitchClass, const ChordCode& chord,
                        PitchClass tonicPitchClass, ScaleDegreeCode& degreeOut)
{
    const IntervalWord fromTonic = intervalFromPitchClassBelow (tonicPitchClass, PitchWord (rootPitchClass, 4));
    // Only the first row with this interval is examined, so chord types for one degree belong
    // together in a single row.
    const auto entry = std::find_if (table.begin(), table.end(),
                                     [&fromTonic] (const DegreeChordEntry& e) { return e.interval == fromTonic; });
    if (entry == table.end())
        return false;

    // Inversion and missing members are dropped before comparing, because the table lists bare
    // chord types. A D minor seventh in any inversion, with tonic C, is thus found under degree
    // 34.
    const ChordCode wanted = chord.inRootPositionComplete();
    for (const int chordType : entry->chordTypes)
    {
        if (ChordCode (chordType, ChordInversion::rootPosition, 0) == wanted)
        {
            // Written only on success; when the function returns false the caller's value is
            // unchanged.
            degreeOut = entry->degree;
            return true;
        }
    }
    return false;
}

//==============================================================================
std::string NoteRole::toText() const
{
    // A code is detail * 16 + type. For a neighbour tone, 2 has no direction, 82 (5 * 16 + 2) is
    // downward and 98 (6 * 16 + 2) is upward; all share one label, so the direction is lost in the
    // text.
    switch (code())
    {
        case 2: case 82: case 98:  return "NT";
        case 3: case 83: case 99:  return "PT";
        case 4: case 84: case 100: return "ET";
        case 5: case 85: case 101: return "CT";
        case 6: case 86: case 102: return "APP";
        case 7: case 87: case 103: return "ANT";
        case 8: case 88: case 104: return "PED";
        case 9:   return "SUS";
        case 10:  return "RET";
        case 11:  return "ORN";
        case 12:  return "NHT";
        case 17:  return "1";
        case 33:  return "3";
        case 49:  return "5";
        case 65:  return "7";
        case 121: return "7-6";
        case 137: return "4-3";
        case 153: return "9-8";
        // Codes 169 and 170 share pattern 10 and differ only in type, 9 for a suspension and 10
        // for a retardation; the "R" keeps the labels apart.
        case 169: return "2-3";
        case 170: return "R2-3";
        case 185: return "2-1";
        case 202: return "R7-8";
        default:  return "";
    }
}

std::string scaleDegreeToText (ScaleDegreeCode degree, TextStyle style)
{
    if (degree == 0)
        return "";

    const int number = scaleDegreeNumber (degree);
    const int alteration = scaleDegreeAlteration (degree);
    // Masked so that option bits outside the form do not disturb the comparisons below.
    const TextStyle form = style & TextStyles::formMask;

    if (form == TextStyles::words)
    {
        static constexpr const char* names[] = { "tonic", "supertonic", "mediant", "subdominant",
                                                 "dominant", "submediant", "leading tone" };
        // Guards the index into names, which has seven entries counted from 0 while degrees count
        // from 1.
        if (number < 1 || number > 7)
            return "";
        // Has to come before the prefix is built, or the lowered seventh would read "lowered
        // leading tone".
        if (number == 7 && alteration == ScaleDegree::lowered)
            return "subtonic";
        const std::string prefix = alteration == ScaleDegree::lowered ? "lowered "
                                   : alteration == ScaleDegree::raised ? "raised "
                                                                       : "";
        return prefix + names[number - 1];
    }

    std::string sign;
    // Form 5 writes "-" and "+" where the other forms write "b" and "#": the lowered sixth is "-6"
    // or "b6". An unaltered degree gets the number alone.
    if (alteration == ScaleDegree::lowered)
        sign = form == 5 ? "-" : "b";
    else if (alteration == ScaleDegree::raised)
        sign = form == 5 ? "+" : "#";
    return sign + std::to_string (number);
}
