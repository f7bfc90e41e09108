/*
 * Nested switches over plain numbers decide which display styles an analysis type offers, with no
 * state kept.
 */
#include "analysis/AnalysisType.h"

bool AnalysisType::acceptsKind (int analysisType, int displayStyle) noexcept
{
    switch (analysisType)
    {
        case blank:
            // An exclusion, not a list: even a style number without a named constant, such as 6,
            // passes here.
            return displayStyle != TheoryLineDisplay::figuredBass;
        case notes:
        case scaleDegrees:
            switch (displayStyle)
            {
                case 8: case 9: case 11: case 12: case 13: case 14: return true;
                default: return false;
            }
        case romanNumerals:
            switch (displayStyle)
            {
                case 0: case 1: case 2: case 3: case 4: case 7: case 10: return true;
                default: return false;
            }
        case chordSymbols:
            return displayStyle == 0 || displayStyle == 3 || displayStyle == 4;
        case intervals:
            return displayStyle == 0 || displayStyle == 5;
        default:
            // An unknown analysis type still gets style 0: 99 with 0 is true, 99 with 1 false.
            return displayStyle == TheoryLineDisplay::noSymbols;
    }
}
