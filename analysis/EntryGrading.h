#pragma once

#include "analysis/AnalysisEntry.h"

#include <cstdint>
#include <string>
#include <string_view>

// Grading of a student's analysis answer (the gradee) against the teacher's answer (the
// authority). Each grader compares the two component by component; every differing
// component whose category the point distribution charges stores that deduction in the
// gradee's points and adds an error whose explanation says what was expected and what the
// entry holds. Graders write only into the gradee. Nothing fails: an empty or unrecognised
// answer is graded as wholly wrong.
//
// Before a grader runs, the caller clears the gradee's points (and, for typed answers, its
// errors); every grader first sets the gradee's slot 0 to the distribution's points per item.

// Flags of the unspecified mask: which "none" values of the authority a comparison holds
// against a gradee that gives the component.
namespace UnspecifiedFlag
{
constexpr std::uint32_t key = 0x20;
constexpr std::uint32_t chord = 0x40;             // no chord, or no triad quality
constexpr std::uint32_t seventh = 0x80;
constexpr std::uint32_t inversion = 0x100;
constexpr std::uint32_t scaleDegree = 0x200;
constexpr std::uint32_t tonicization = 0x1000;
constexpr std::uint32_t chordRoot = 0x2000;
constexpr std::uint32_t intervalOctaves = 0x80000;
constexpr std::uint32_t intervalDirection = 0x100000;
constexpr std::uint32_t chordUsage = 0x200000;
} // namespace UnspecifiedFlag

// Results of the comparisons, and the kinds of the secondary-chord and pivot reports.
namespace GradingDifference
{
constexpr int missingPart = 0;     // the gradee lacks the secondary chord or pivot
constexpr int unexpectedPart = -1; // the gradee gives one the authority lacks
constexpr int chordQuality = 1;
constexpr int scaleDegree = 2;
constexpr int inversion = 4;
constexpr int key = 8;
constexpr int chordRoot = 16;
constexpr int intervalQuality = 0x200;
constexpr int intervalDistance = 0x400;
constexpr int intervalDirection = 0x800;
constexpr int chordUsage = 0x2000;
} // namespace GradingDifference

// Ids of the grading errors.
namespace GradingError
{
constexpr int unrecognisedChord = 969;
constexpr int key = 1325;
constexpr int chordQuality = 1326;
constexpr int inversion = 1327;
constexpr int romanDegree = 1328;
constexpr int tonicization = 1329;
constexpr int chordRoot = 1330;
constexpr int chordUsage = 1332;
constexpr int intervalQuality = 1333;
constexpr int intervalDistance = 1334;
constexpr int unrecognisedInterval = 1335;
constexpr int wrongInterval = 1337;
constexpr int wrongPitch = 1338;
constexpr int wrongPitchClass = 1339;
constexpr int wrongScaleDegree = 1340;
} // namespace GradingError

// Deduction slots of the point distribution charged by the component reports.
namespace GradingSlot
{
constexpr int chordQuality = 1, inversion = 2, romanDegree = 3, chordRoot = 3, key = 4, secondaryChord = 5,
              pivotChord = 6, chordUsage = 8, intervalQuality = 1, intervalDistance = 2;
}

//==============================================================================
// Graders.

// Roman numerals. In composition mode the gradee is the analysis of the student's music and
// only chord and degree are compared.
void gradeRomanNumeral (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution,
                        bool compositionMode);
// Chord symbols (root and chord) or, when isChordSymbol is false, chord types (no root).
void gradeChordSymbol (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution,
                       bool isChordSymbol);
void gradeInterval (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution);
// Pitches (withOctave) or pitch classes. In composition mode a pitch class may carry an octave.
void gradePitch (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution,
                 bool withOctave, bool compositionMode);
void gradeScaleDegree (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution);

// Whether entry holds nothing that the grader of the analysis kind (an AssessmentKind) reads
// as an answer: the test by which that grader charges a whole item as unrecognised. An entry
// of any other kind counts as holding an answer.
bool isUnrecognisedAnswer (const AnalysisEntry& entry, int kind) noexcept;

//==============================================================================
// Comparisons: gradee value first, authority value second, then the unspecified mask; each
// answers its difference bit(s) or 0.

std::uint32_t unspecifiedMask (const AnalysisEntry& authority) noexcept;
int compareChords (const ChordCode& gradee, const ChordCode& authority, std::uint32_t mask) noexcept;
int compareKeys (PitchClass gradeeTonic, ModeCode gradeeMode, PitchClass authorityTonic, ModeCode authorityMode,
                 std::uint32_t mask) noexcept;
int compareScaleDegrees (ScaleDegreeCode gradee, ScaleDegreeCode authority, std::uint32_t mask) noexcept;
int compareChordUsages (int gradee, int authority, std::uint32_t mask) noexcept;
int compareChordRoots (const AnalysisEntry& gradee, const AnalysisEntry& authority, std::uint32_t mask) noexcept;
int compareIntervals (const IntervalWord& gradee, const IntervalWord& authority, std::uint32_t mask) noexcept;

//==============================================================================
// Component reports. Each reads its slot of the distribution: 0 or positive does nothing;
// a deduction is stored in the gradee's slot and an error is added.

void reportChordQuality (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution);
void reportInversion (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution);
void reportScaleDegree (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution);
void reportKey (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution);
// kind: a GradingDifference (chordQuality, inversion, scaleDegree, missingPart, unexpectedPart).
void reportSecondaryChord (AnalysisEntry& gradee, const AnalysisEntry& authority,
                           const PointDistribution& distribution, int kind);
// kind: a GradingDifference (key, chordQuality, inversion, scaleDegree, missingPart, unexpectedPart).
void reportPivotChord (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution,
                       int kind);
void reportChordUsage (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution);
void reportChordRoot (AnalysisEntry& gradee, const AnalysisEntry& authority, const PointDistribution& distribution,
                      bool rootExpected);
void reportIntervalQuality (AnalysisEntry& gradee, const AnalysisEntry& authority,
                            const PointDistribution& distribution);
void reportIntervalDistance (AnalysisEntry& gradee, const AnalysisEntry& authority,
                             const PointDistribution& distribution);

//==============================================================================
// Message building.

// The severity-4 error of a grading concept; its explanation is "Error: " + the label on
// one line + ". " + the message.
// Messages are UTF-8.
AnalysisError makeGradingError (int id, std::string_view message);
// Appends "Expected " + text + " but ".
void appendExpected (std::string& message, std::string_view text);
// Appends "is empty" when the gradee's typed text is empty, else "does not contain a valid "
// + the component's name.
void appendMissingComponent (const AnalysisEntry& gradee, std::string& message, std::string_view componentName);
