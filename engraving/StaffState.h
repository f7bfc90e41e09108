#pragma once

#include "engraving/ChordState.h"
#include "music/TheoryVocabulary.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace modern
{
// The engraving state of one staff row for one typesetting pass: the clef in force, the
// voice summaries of the previous and the current island, and the accidentals of the
// measure, from which each note learns whether it shows its accidental.
//
// Carry rules: a note shows nothing when its accidental is the one in force for its letter
// and either the letter has shown no accidental since the last reset, or the note's exact
// staff position last showed that accidental. Otherwise it shows its accidental, which then
// holds for the letter and the position. Letters are 0 (C) to 6 (B); accidentals 0 double
// flat to 4 double sharp, -1 none.
struct StaffState
{
    using Accidentals = std::array<std::int16_t, 7>;

    // The accidental a note record shows: its code, or -1 for none and for a rest. Updates
    // the letter's and the position's memory when something is shown.
    int accidentalToShow (const ChordState::NoteRecord& record);

    // Sets the key accidentals from a signature index (1 to 15; index - 8 sharps when
    // positive, flats when negative): natural for the letters the signature leaves alone.
    // An index outside 1 to 15 changes nothing, writes an "Error: " line and answers false.
    bool setKeySignature (int signatureIndex);

    // Starts a measure: the key's accidentals hold for every letter; nothing is altered and
    // no position remembers anything.
    void resetMeasure();

    // After an island: what it showed holds from the next island on.
    void commitIsland();

    // The letter of a staff position under the row's clef. Without a known clef the staff
    // reads as treble (B on the middle line).
    int letterAt (int position) const noexcept;

    ClefCode clef = 0;
    std::vector<VoiceStemInfo> previousVoices;
    std::vector<VoiceStemInfo> currentVoices;
    Accidentals current { -1, -1, -1, -1, -1, -1, -1 };
    Accidentals inForce { -1, -1, -1, -1, -1, -1, -1 };
    std::array<bool, 7> altered {};
    Accidentals key { -1, -1, -1, -1, -1, -1, -1 };
    // The accidental last shown at each staff position since the last reset; a position
    // without an entry has shown nothing.
    std::map<int, std::int16_t> positionMemory;
    KeyCodeValue analysisKey = 0;
    std::int16_t analysisFunction = 0;
    bool cadential64Label = false;
    bool neapolitan6Label = false;
};

// The clef whose lines and key-signature places a row uses: the clef itself when it is one
// of the known clefs, else treble.
ClefCode clefForStaffGeometry (ClefCode clef) noexcept;
} // namespace modern
