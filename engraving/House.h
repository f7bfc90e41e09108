#pragma once

#include "primitives/Colour.h"

#include <cstdint>

class TwoWayArchive;

namespace modern
{
// The house style: every constant, switch and colour of typesetting and drawing. The
// application keeps one for the whole process; each typeset piece owns a copy, and every
// notation element stores its copy in its archive. Lengths are in staff spaces unless
// noted; SpaceHeight turns staff spaces into inches.
//
// Some numbers differ from the engraving defaults of common SMuFL fonts (stems 0.14
// instead of 0.12, beams 0.65 instead of 0.5): documents store these values, so they
// stay as they are.
struct House
{
    House();
    House (const House&) = default;
    House& operator= (const House&) = default;
    virtual ~House() = default;

    // Sets every field to its default, computing the derived ones.
    void setDefaults();

    // Loads or saves the 67 stored fields, depending on the archive's mode. Loading
    // leaves a field whose key is absent as it was, except for systemTopPadding (13.0
    // when showSonorityNumbers is set at that point, else 12.0), engraveClef (true) and
    // musicSpacingAlgorithm (1). A stored SpaceHeight that is not a positive finite
    // number is refused with a warning on standard output: it divides by zero wherever
    // staff spaces become inches.
    void serialize (TwoWayArchive& archive);

    // Number of fields that serialize binds.
    static constexpr int storedFieldCount = 67;

    float SpaceHeight;                    // one staff space in inches (five points)
    float StaffDistance;                  // from one staff to the next
    float DefaultStemHeight;
    std::int32_t MaxDotsToConsider;
    float StaffLineThickness;
    float NoteheadWidth;                  // of the notehead ellipse, whose height is 1.0
    float NoteheadAngle;                  // tilt of the notehead ellipse, radians
    float NoteheadWidthPrecise;           // horizontal extent of the tilted ellipse
    float StemWidth;
    float StemCapHeight;
    std::int32_t StemHeight;
    float LedgerLineExtraInner;           // ledger-line extension on the stem side
    float LedgerLineExtraOuter;           // ledger-line extension on the far side; not stored
    float LedgerLineScrunch;              // ledger steps are this fraction of staff steps
    float LedgerLineGap;                  // notes on ledger lines move this far off the staff
    float AccidentalExtraSpacing;
    float RhythmicDotSize;                // diameter
    float RhythmicDotNoteheadDistance;
    float RhythmicDotSpacing;
    float BarlineThickness;
    float NonInitialClefSize;             // scale of clefs that do not open a system
    float systemDistance;                 // extra distance between systems
    float analysisDistance;               // from the staves to the analysis line
    float topMarginPercentage;
    float instantSpacing;
    float markupTextSize;
    float sonorityNumberTextSize;
    float beamLength;
    float beamAdjRight;                   // x of a stem on the right of a notehead
    float beamAdjLeft;                    // x of a stem on the left of a notehead
    float beamAdjUp;                      // y of the stem attachment
    float beamMaxSlope;
    float beamThickness;
    float beamDistance;
    float beamStemThickness;
    bool showInScoreGraphics;
    bool showAbbreviationsAboveScore;
    bool showAnalysisMarkup;
    bool colorizeInScoreMarkup;
    bool colorizeAnalysisMarkup;
    bool showSonorityNumbers;
    float systemTopPadding;
    bool showAllAnalysisEntries;          // every theory-line position visible; not stored
    bool inStudentRole;
    bool showNHTLabels;
    bool showNHTColor;
    bool showChordMembers;
    bool showErrors;
    bool showWarnings;
    bool showRemarks;
    bool showComments;
    bool engraveTimeSig;
    bool engraveClef;
    std::int32_t musicSpacingAlgorithm;   // 1 or 2
    ColourRGBA errorColor;
    ColourRGBA warningColor;
    ColourRGBA remarkColor;
    ColourRGBA commentColor;
    ColourRGBA nonHarmonicColor;
    ColourRGBA nonHarmonicTextColor;
    ColourRGBA sonorityNumberColor;
    ColourRGBA theoryColor;
    ColourRGBA draggableColor;
    float tupletBracketSeparation;
    float tupletBracketHSeparation;
    float tupletBracketHeight;
    float tupletFontSize;
    float tupletBracketThickness;
    std::int16_t assessmentType;          // of the score being drawn
    std::int16_t theoryLineDisplayStyle;  // copied from the notation element; not stored
};
} // namespace modern
