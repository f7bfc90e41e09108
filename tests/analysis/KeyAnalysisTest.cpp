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
    { "half cadence in minor",
      "key: A minor\nS: C5 D5 B4/2\nA: A4 A4 G#4/2\nT: E4 F4 E4/2\nB: A2 D3 E3/2\n",
      { "a 12 d f1", "a 42 f4", "a 52 f5" } },
    { "applied dominant of the dominant",
      "key: C major\nS: C5 A4 G4 G4\nA: E4 C4 B3 C4\nT: G3 F#3 G3 E3\nB: C3 D3 G2 C3\n",
      { "C 12 d f1", "C 52 s52 f5", "C 52 f5", "C 12 f1" } },
    { "modulation to the dominant through the submediant",
      "key: C major\nS: E5 E5 F#5 G5 | G5 F#5 G5/2\nA: G4 A4 A4 G4 | G4 A4 B4/2\n"
      "T: C4 C4 D4 D4 | E4 D4 D4/2\nB: C3 A2 D3 B2 | C3 D3 G2/2\n",
      { "C 12 d f1", "C 62 pG 22 f4", "G 52 f5", "G 12 f1", "G 42 f4", "G 52 f5", "G 12 f1" } },
    { "modulation to the relative minor through the supertonic",
      "key: C major\nS: E5 F5 F5 E5 | E5 F5 E5 E5\nA: G4 A4 A4 G#4 | A4 A4 G#4 A4\n"
      "T: C4 C4 D4 D4 | C4 D4 B3 C4\nB: C3 F3 D3 E3 | A2 D3 E3 A2\n",
      { "C 12 d f1", "C 42 f4", "C 22 pa 42 f4", "a 52 f5", "a 12 f1", "a 42 f4", "a 52 f5", "a 12 f1" } },
    { "Neapolitan sixth",
      "key: A minor\nS: A4 Bb4 G#4 A4\nA: E4 F4 E4 E4\nT: C4 D4 B3 C4\nB: A2 D3 E3 A2\n",
      { "a 12 d f1", "a 21 f4", "a 52 f5", "a 12 f1" } },
    { "German augmented sixth",
      "key: C major\nS: C5 C5 B4 C5\nA: G4 F#4 G4 G4\nT: E4 Eb4 D4 E4\nB: C3 Ab2 G2 C3\n",
      { "C 12 d f1", "C 43 f4", "C 52 f5", "C 12 f1" } },
    { "subtonic in minor as dominant of the mediant",
      "key: A minor\nS: A4 G4 G4 G#4 | A4/1\nA: E4 D4 E4 E4 | E4/1\nT: C4 B3 C4 B3 | C4/1\nB: A2 G2 C3 E3 | A2/1\n",
      { "a 12 d f1", "a 52 s31 f4", "a 31 f4", "a 52 f5", "a 12 f1" } },
    { "cadential six-four",
      "key: C major\nS: E5 F5 E5 D5 | C5/1\nA: G4 A4 G4 G4 | E4/1\nT: C4 C4 C4 B3 | G3/1\nB: C3 F3 G2 G2 | C3/1\n",
      { "C 12 d f1", "C 42 f4", "C 12 f5 u1", "C 52 f5", "C 12 f1" } },
    { "submediant before a cadential six-four",
      "key: C major\nS: E5 E5 E5 D5 | C5/1\nA: G4 A4 G4 G4 | E4/1\nT: C4 C4 C4 B3 | G3/1\nB: C3 A2 G2 G2 | C3/1\n",
      { "C 12 d f1", "C 62 f4", "C 12 f5 u1", "C 52 f5", "C 12 f1" } },
    { "submediant opening the score keeps its tonic function",
      "key: C major\nS: E5 E5 D5 | C5/1\nA: A4 G4 G4 | E4/1\nT: C4 C4 B3 | G3/1\nB: A2 G2 G2 | C3/1\n"
      "meter: 3/4\n",
      { "C 62 d f1", "C 12 f5 u1", "C 52 f5", "C 12 f1" } },
    { "chords outside the key without a tonicization",
      "key: C major\nS: E5 F#5 E5 F#5 | D5 C5/2.\nA: G4 A4 G4 A4 | B4 G4/2.\n"
      "T: C4 C#4 C4 C#4 | G3 E4/2.\nB: C3 F#2 C3 F#2 | G2 C3/2.\n",
      { "C 12 d f1", "-", "-", "-", "C 52 f5", "C 12 f1" } },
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
