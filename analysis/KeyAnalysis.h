#pragma once

#include "analysis/ChordCode.h"
#include "music/MusicCode.h"
#include "music/TheoryVocabulary.h"

#include <cstdint>
#include <vector>

class Sonority;

// A sonority seen in one key area: its degree there (0 when the chord does not fit the key),
// its chord, and for an applied chord the degree of the key it is applied to with the triad
// quality of the chord it resolves to.
struct KeyDegree
{
    ScaleDegreeCode degree = 0;
    ChordCode chord;
    ScaleDegreeCode tonicizedDegree = 0;
    std::int16_t targetQuality = 0;
};

// One candidate key of a score with every sonority's degree in it. The first area of an
// analysis is always the home key.
class KeyArea
{
public:
    KeyArea (PitchClass keyTonic, ModeCode keyMode) noexcept : tonic (keyTonic), mode (keyMode) {}

    PitchClass tonic = PitchClasses::none;
    ModeCode mode = Mode::none;
    int index = -1;             // position in the analysis's list once renumbered
    int uses = 0;               // tonicizations confirming the key
    bool modeDecided = false;   // the confirming chords fixed the mode
    std::vector<KeyDegree> degrees; // one per sonority

    // 0 without a tonic or a mode.
    KeyCodeValue keyCode() const noexcept { return KeyCode::fromPitchClassAndMode (tonic, mode); }
    // A non-zero degree at the sonority.
    bool fits (int sonority) const noexcept
    {
        return sonority >= 0 && sonority < static_cast<int> (degrees.size()) && degrees[(size_t) sonority].degree != 0;
    }
    // Fits, or is an applied chord of a degree of the key.
    bool fitsOrTonicized (int sonority) const noexcept
    {
        return fits (sonority)
               || (sonority >= 0 && sonority < static_cast<int> (degrees.size())
                   && degrees[(size_t) sonority].tonicizedDegree != 0);
    }
    ScaleDegreeCode degreeAt (int sonority) const noexcept
    {
        return sonority >= 0 && sonority < static_cast<int> (degrees.size()) ? degrees[(size_t) sonority].degree : 0;
    }
};

// A dominant-type chord (from) and the chord it resolves to (to), confirming a key area.
struct Tonicization
{
    KeyArea* area = nullptr; // owned by the analysis
    Sonority* from = nullptr;
    Sonority* to = nullptr;
};

// The last two harmonies of a phrase, as sonority indexes.
struct Cadence
{
    int final = -1;
    int penultimate = -1;
};

// The root motion from one root to another as an interval class: the ascending interval
// within the octave, a fifth or more turned into its complement downward. The empty interval
// when either root is missing.
IntervalWord normalisedRootMotion (PitchClass fromRoot, PitchClass toRoot) noexcept;
