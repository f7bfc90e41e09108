#pragma once

#include "analysis/ChordCode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The successive intervals of a pitch list: from each pitch to the next.
std::vector<IntervalWord> successiveIntervals (const std::vector<PitchWord>& pitches);

// One known chord reading: a chord (code, inversion and missing members) and the successive
// intervals from its bass upward in that inversion.
class ChordDefinition
{
public:
    ChordDefinition (const ChordCode& chord, const IntervalWord& firstStep);

    void addStep (const IntervalWord& step) { chordSteps.push_back (step); }

    const ChordCode& chord() const noexcept                 { return chordWord; }
    const std::vector<IntervalWord>& steps() const noexcept { return chordSteps; }

    bool hasSteps (const std::vector<IntervalWord>& steps) const noexcept;
    // Appends the root and then the root moved by each step in turn: the chord's notes from
    // the root upward. Stops at a note that cannot be spelled.
    void notesFromRoot (const PitchWord& root, std::vector<PitchWord>& pitches) const;
    // The whole stored word equals the given one.
    bool isChord (const ChordCode& chord) const noexcept { return chordWord == chord; }

private:
    ChordCode chordWord;
    std::vector<IntervalWord> chordSteps;
};

// The table through which sonorities are recognised. Entries stay in insertion order and both
// lookups answer the first match.
class ChordDefinitionTable
{
public:
    // Appends an entry with its first step; the builder appends the further steps to it.
    ChordDefinition& add (const ChordCode& chord, const IntervalWord& firstStep);

    // The first entry whose steps equal the successive intervals of the pitches; null if none.
    const ChordDefinition* findBySteps (const std::vector<PitchWord>& pitches) const;
    // The first entry whose chord word equals the given one exactly; null if none.
    const ChordDefinition* findByChord (const ChordCode& chord) const;

    // Adds the two-note readings: bare major and minor thirds and sixths as triads without
    // fifth, and, when asked, open fifths and fourths as major triads without third.
    void addDyads (bool withOpenFifths);

    int size() const noexcept { return static_cast<int> (entries.size()); }
    const ChordDefinition& operator[] (int index) const { return *entries[static_cast<std::size_t> (index)]; }

private:
    std::vector<std::unique_ptr<ChordDefinition>> entries;
    // The entries by their first step (which never changes once added), each list in table
    // order, so that a lookup compares only the entries that begin like the stack.
    std::vector<std::pair<std::uint32_t, std::vector<std::size_t>>> byFirstStep;
};

// The generators and the chord-symbol reader know the same table by these names.
using ChordPattern = ChordDefinition;
using ChordPatternTable = ChordDefinitionTable;

// Inversion mask bits of the builders: bit 0 root position ... bit 3 third inversion.
namespace InversionMask
{
constexpr int rootPosition = 1, first = 2, second = 4, third = 8, all = 15;
}

// Appends one entry per inversion of a complete chord that the mask selects, root position
// first. Unknown chord codes add nothing.
void addChordPatterns (ChordDefinitionTable& table, int chordType, int inversionMask);
// The incomplete chords: the dominant seventh without fifth, the diminished and the
// half-diminished seventh without third. The inversion whose bass would be the missing member
// is never added; other combinations add nothing.
void addIncompleteChordPatterns (ChordDefinitionTable& table, int chordType, int missingMember, int inversionMask);

// The harmony checker's table: every complete chord but the augmented-major seventh, then the
// three incomplete chords, all inversions (60 entries).
void buildChordRecognitionTable (ChordDefinitionTable& table);
// The chord-symbol reader's table: every complete chord, all inversions (55 entries).
void buildChordSymbolTable (ChordDefinitionTable& table);

// One degree of the degree-to-chord table: the degree code, the interval from the tonic up to
// the degree, and the chord types allowed on it.
struct DegreeChordEntry
{
    ScaleDegreeCode degree;
    IntervalWord interval;
    std::vector<int> chordTypes;
};

using DegreeChordTable = std::vector<DegreeChordEntry>;

// Appends the thirteen degree rows.
void buildChordCodeTable (DegreeChordTable& table);
// The chords that a minor key adds to the degree-to-chord table: the tonic minor seventh
// (natural seventh degree) and the dominant seventh on the fourth degree (raised sixth
// degree); read for minor and dorian keys only.
void buildMinorKeyChordTable (DegreeChordTable& table);

// The degree on which a chord with the given root stands in the key of the tonic: the first
// row whose interval matches the root, if it lists the chord's type. False when none does.
bool findDegreeOfChord (const DegreeChordTable& table, PitchClass rootPitchClass, const ChordCode& chord,
                        PitchClass tonicPitchClass, ScaleDegreeCode& degreeOut);

// The name of a scale degree in words ("lowered submediant", "subtonic") or its number with
// an alteration sign ("b6", "#4", "-6" in style 5).
std::string scaleDegreeToText (ScaleDegreeCode degree, TextStyle style);
