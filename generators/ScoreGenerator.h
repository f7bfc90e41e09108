#pragma once

#include "analysis/ChordCode.h"
#include "analysis/ChordTables.h"
#include "generators/RandomChoice.h"
#include "music/ScoreData.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class DocumentManager;
class DocumentShell;
class MainWindowBase;

namespace graph
{
class AnalysisNodeFactory;
}

namespace menc
{
class Music;
}

// The common part of every exercise generator: the skeleton of a generated score (one
// piano part, one item per measure, opening clef, key and meter, a barline closing every
// measure and a final one), its information record, the random placement of notes on a
// staff, and the insertion of the finished score into the open document.
//
// Staff positions count diatonic steps from a staff's middle line (B4 treble, D3 bass, C4
// alto, A3 tenor); -8 and +8 lie four steps beyond the outer lines.
namespace ScoreGenerator
{
//==============================================================================
// Random placement. Every function draws from the given source.

// The bottom note of an item whose top note lies span above it: a natural note such that
// the bottom stays within positions -8..+8 of the lower clef and the top within -8..+8 of
// the upper clef; the middle of the possible range is the likeliest (the mean of two
// uniform draws).
PitchWord randomPitchForClef (ClefCode upperClef, ClefCode lowerClef, const IntervalWord& span, RandomSource& random);

// Shifts every pitch of an item by one common alteration. Mode 0 makes every pitch natural;
// mode 1 allows single accidentals, any other mode also double ones. The shift keeps every
// note within the mode's limit; shifts of two steps weigh a quarter of the others.
void applyRandomAccidentals (int mode, std::vector<PitchWord>& pitches, RandomSource& random);

// The lowest note of a span starting on the pitch class under the clef: one of the octave
// placements that keep the whole span within positions -8..+8, uniformly.
PitchWord randomOctavePlacement (ClefCode clef, PitchClass pitchClass, const IntervalWord& span, RandomSource& random);

// The pitch at the low position with a double flat (mode 2 and above), flat (mode 1) or
// natural (mode 0), then the pitch at the high position with a double sharp, sharp or natural.
std::vector<PitchWord> clefPitchLimits (ClefCode clef, int lowPosition, int highPosition, int mode);

// The interval from C4 up to C4 raised by every step of the chord in turn.
IntervalWord chordSpan (const ChordPattern& chord);
IntervalWord chordPatternSpan (const ChordPattern& chord);
// The bass of the chord in its inversion above the root: the root moved down by the chord's
// steps (first inversion: all of them from the last; second: from the second-to-last; third:
// the first only; otherwise none).
PitchWord chordBassFromRoot (const ChordPattern& chord, const PitchWord& root);
// The bass of a chord on a degree of a key, placed in one of the octaves that keep the chord
// between the double-flat note at position -9 and the double-sharp note at +9 of the clef
// (the middle octaves likeliest); the empty pitch when none fits.
PitchWord randomChordPlacement (ClefCode clef, KeyCodeValue key, ScaleDegreeCode degree, const ChordPattern& chord,
                                RandomSource& random);

//==============================================================================
// The score.

// Fills the score's information: title, key, meter, tempo 120 whatever is passed, the
// copyright line, the parts' names, instrument 64, the analysis kind and the stem direction
// of each voice index (0, 1, -1 for exactly one staff, else 0, 0, 0).
void finishScore (menc::Score& score, const juce::String& lineName, int staffs, KeyCodeValue key,
                  MeterKindCode meter, int tempo, int analysisKind);

// Pitch exercise: one whole note per measure on a clef from the list, within four steps
// beyond the staff, with accidentals by mode (0 none, 1 single, 2 also double). Null for an
// empty clef list or no items.
std::unique_ptr<menc::Score> generatePitches (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                              bool clefsEachMeasure, RandomSource& random);
std::unique_ptr<menc::Score> generatePitches (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                              bool clefsEachMeasure);

// Interval exercise: two whole notes an interval from the list apart per measure, on one
// staff (two voices) or two staves (staffs 2; the upper note on the upper staff).
std::unique_ptr<menc::Score> generateIntervals (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                                bool clefsEachMeasure, const std::vector<IntervalWord>& intervals,
                                                RandomSource& random);
std::unique_ptr<menc::Score> generateIntervals (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                                bool clefsEachMeasure, const std::vector<IntervalWord>& intervals);

// Chord exercise: one chord of whole notes per measure, of a chord and inversion from the
// list, found in the chord-recognition table. A chord the table does not know adds no
// measure; null when no measure was written.
std::unique_ptr<menc::Score> generateChords (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                             bool clefsEachMeasure, const std::vector<ChordCode>& chords,
                                             RandomSource& random);
std::unique_ptr<menc::Score> generateChords (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                             bool clefsEachMeasure, const std::vector<ChordCode>& chords);

// One allowed roman-numeral chord: the key mode (1 major, 6 minor), the scale degree
// (degree * 16 + alteration: 1 lowered, 2 natural, 3 raised, measured on the major scale of
// the tonic) and the chord with its inversion.
struct RomanChoice
{
    std::int16_t mode = 1;
    ScaleDegreeCode degree = 18;
    ChordCode chord;

    bool operator== (const RomanChoice& other) const noexcept
    {
        return mode == other.mode && degree == other.degree && chord == other.chord;
    }
};

// Roman-numeral exercise: each item its own one-measure score of one whole-note chord in a
// clef, a key (the choice's mode on the drawn signature position 1..15, 8 no accidentals)
// and 4/4. Items whose chord is unknown or cannot be placed on the clef are left out.
std::vector<std::unique_ptr<menc::Score>> generateRomans (int items, const std::vector<ClefCode>& clefs,
                                                          const std::vector<int>& signaturePositions,
                                                          const std::vector<RomanChoice>& romans, RandomSource& random);
std::vector<std::unique_ptr<menc::Score>> generateRomans (int items, const std::vector<ClefCode>& clefs,
                                                          const std::vector<int>& signaturePositions,
                                                          const std::vector<RomanChoice>& romans);
// One measure: clef, key, meter, the pitches as one chord of the duration, a final barline;
// titled "Romans" with a roman-numeral analysis line.
std::unique_ptr<menc::Score> buildRomanScore (ClefCode clef, KeyCodeValue key, MeterKindCode meter, Ratio duration,
                                              const std::vector<PitchWord>& pitches);

// Scale codes: group * 256 + variant. The key mode of a code (0 outside 256..2047) and its
// variant (the minor form for the minor group).
ModeCode scaleKindToMode (int scaleCode) noexcept;
int scaleKindVariant (int scaleCode) noexcept;

// Scale exercise: one 4/2 measure per scale in one score, eight quarters (with the octave)
// or a half and six quarters; directions 1 ascending, 2 descending, 3 alternating (melodic
// minor always rises). With hidden key signatures the keys show C major and the notes carry
// the accidentals. Signature counts are signed accidental counts, -7..7. Null when a list is
// empty or there are no items.
std::unique_ptr<menc::Score> generateScales (int staffs, int items, bool clefsEachMeasure, bool includeOctave,
                                             bool hideKeySignatures, int directions, const std::vector<ClefCode>& clefs,
                                             const std::vector<int>& signatureCounts, const std::vector<int>& scaleCodes,
                                             RandomSource& random);
std::unique_ptr<menc::Score> generateScales (int staffs, int items, bool clefsEachMeasure, bool includeOctave,
                                             bool hideKeySignatures, int directions, const std::vector<ClefCode>& clefs,
                                             const std::vector<int>& signatureCounts, const std::vector<int>& scaleCodes);

//==============================================================================
// Into the document.

// The music graph of a score, as a score file stores it: walked with voices and stems, the
// analysis tokens removed, beam style 2. Null when the walk fails.
std::unique_ptr<menc::Music> buildMusic (const menc::Score& score, const graph::AnalysisNodeFactory& analysisNodes);

// Builds the score's graph and gives it to the main window, which inserts it as a new score
// element at the caret of the active document view. Without a main window nothing is
// inserted and nothing reported. True when the window took the graph.
bool insertIntoDocument (const menc::Score& score, MainWindowBase* window, const graph::AnalysisNodeFactory& analysisNodes);
bool insertIntoDocument (const menc::Score& score, DocumentManager& manager);

// An in-window alert with the one button "Ok"; returns at once.
void showAlert (DocumentShell& shell, const juce::String& title, const juce::String& message);
} // namespace ScoreGenerator
