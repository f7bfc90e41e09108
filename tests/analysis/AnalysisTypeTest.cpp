/*
 * Checks AnalysisType::acceptsKind for types -1 to 7 against styles 0 to 15, so refused pairs are
 * tested as well as accepted ones.
 */
#include "analysis/AnalysisType.h"

#include <gtest/gtest.h>

#include <set>

TEST (AnalysisType, DisplayStylesOfferedPerType)
{
    std::set<int> everyStyleButFiguredBass;
    for (int style = 0; style < 16; ++style)
        if (style != 2)
            everyStyleButFiguredBass.insert (style);

    // Types 7 and -1 accept style 0 alone, while 5 and 6 do not accept it.
    const std::pair<int, std::set<int>> accepted[] = {
        { 0, { 0 } },
        { 1, { 0, 1, 2, 3, 4, 7, 10 } },
        { 2, { 0, 3, 4 } },
        { 3, { 0, 5 } },
        { 4, everyStyleButFiguredBass },
        { 5, { 8, 9, 11, 12, 13, 14 } },
        { 6, { 8, 9, 11, 12, 13, 14 } },
        { 7, { 0 } },
        { -1, { 0 } },
    };
    for (const auto& [type, styles] : accepted)
        for (int style = 0; style < 16; ++style)
            EXPECT_EQ (AnalysisType::acceptsKind (type, style), styles.count (style) == 1)
                << "type " << type << " style " << style;
}
