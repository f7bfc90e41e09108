// Key analysis: key areas, tonicizations, pivot chords, applied chords, the entries written
// from them and the chord functions, on short four-part progressions.

#include "ProgressionAnalysisFixture.h"

#include "analysis/HarmonyAnalysis.h"
#include "analysis/KeyAnalysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace progression_analysis;

namespace
{
std::string hex (int value)
{
    char text[8];
    std::snprintf (text, sizeof (text), "%x", value);
    return text;
}

// One entry in a line: "-" without key area, else the key, the degree in hex, "s" and the
// applied-to degree for a secondary chord, "p" and the second key with its degree for a pivot,
// "d" for a direct tonicization, and "f" with the chord function.
std::string describe (const AnalysisEntry& e)
{
    std::string text;
    if (e.getPivotFromRegion() < 0)
        text = "-";
    else
    {
        text = keyNameOf (e.getKeyTonic(), e.getKeyMode(), TextStyles::symbols) + " " + hex (e.getScaleDegree());
        if (e.isSecondary())
            text += " s" + hex (e.getScaleDegree2());
        if (e.isPivot())
            text += " p" + keyNameOf (e.getKeyTonic2(), e.getKeyMode2(), TextStyles::symbols) + " "
                    + hex (e.getScaleDegree2());
        if (e.isDirect())
            text += " d";
    }
    if (e.getChordFunction() != 0)
        text += " f" + std::to_string (e.getChordFunction());
    if (e.getChordUsage() != 0)
        text += " u" + std::to_string (e.getChordUsage());
    return text;
}

std::vector<std::string> describeAll (const HarmonyAnalysis& analysis)
{
    std::vector<std::string> lines;
    for (const auto& e : analysis.getEntries())
        lines.push_back (describe (e));
    return lines;
}

Analysed analyseKeys (const juce::String& text, const AnalysisOptions& options = {})
{
    Analysed result = analyse (text, options);
    testing::internal::CaptureStdout();
    result.analysis->analyzeKeys();
    testing::internal::GetCapturedStdout();
    return result;
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : " | ") + line;
    return text;
}

struct ProgressionCase
{
    const char* name;
    const char* text;
    std::vector<std::string> expected;
};

class KeyAnalysisProgressions : public testing::TestWithParam<ProgressionCase>
{
};

TEST_P (KeyAnalysisProgressions, KeysDegreesFlagsAndFunctions)
{
    const auto& c = GetParam();
    const Analysed a = analyseKeys (c.text);
    EXPECT_EQ (joined (describeAll (*a.analysis)), joined (c.expected)) << c.name;
}

const ProgressionCase progressionCases[] = {
    { "authentic cadence",
      "key: C major\nS: E5 F5 D5 C5\nA: G4 A4 G4 E4\nT: C4 C4 B3 G3\nB: C3 F3 G3 C3\n",
      { "C 12 d f1", "C 42 f4", "C 52 f5", "C 12 f1" } },
};

INSTANTIATE_TEST_SUITE_P (Table, KeyAnalysisProgressions, testing::ValuesIn (progressionCases),
                          [] (const testing::TestParamInfo<ProgressionCase>& info)
                          {
                              std::string name;
                              for (const char* p = info.param.name; *p != 0; ++p)
                                  name += std::isalnum ((unsigned char) *p) ? *p : '_';
                              return name;
                          });
} // namespace
