// The checker's reading of textbook four-part progressions, as check-progression prints it:
// progression text in, the lines of its report out. Every sonority of a key gets its key and
// numeral, a complete chord struck by all voices off the beat is a chord of its own, the
// figure follows the sounding bass, a short excursion to IV is an applied chord, a pivot's
// second numeral is spelt in its own key, and textbook practice raises no false alarm.

#include "tools/progression/ProgressionReport.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace textbook_harmony_test
{
namespace
{
struct Case
{
    const char* name;
    const char* text;
    // Each is a whole line of the report, or the start of a finding line up to its ": ".
    std::vector<std::string> present;
    // No line of the report starts with any of these.
    std::vector<std::string> absent;
};

bool hasLine (const std::vector<std::string>& lines, const std::string& wanted)
{
    return std::any_of (lines.begin(), lines.end(), [&wanted] (const std::string& line)
                        { return line == wanted || line.rfind (wanted + ": ", 0) == 0; });
}

bool hasLineStarting (const std::vector<std::string>& lines, const std::string& start)
{
    return std::any_of (lines.begin(), lines.end(), [&start] (const std::string& line) { return line.rfind (start, 0) == 0; });
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

const Case cases[] = {
    // Every chord of the key in force is named.
    { "minor seventh on the tonic of a minor key, third inversion",
      "key: a minor\nS: E4:1/4 E4 D4 E4 | E4:1\nA: C4:1/4 C4 A3 B3 | C4:1\n"
      "T: A3:1/4 A3 A3 G#3 | A3:1\nB: A2:1/4 G2 F2 E2 | A2:1\n",
      { "1:2  A-minor  i42" }, {} },
    { "dominant seventh on the fourth degree of a minor key, first inversion",
      "key: a minor\nS: C5:1/4 C5 B4 A4\nA: E4:1/4 D4 E4 E4\nT: A3:1/4 A3 B3 C4\nB: A2:1/4 F#3 G#3 A3\n",
      { "1:2  A-minor  IV65" }, {} },
    { "dominant seventh on the fourth degree of a minor key, root position",
      "key: d minor\nS: F4:1/4 F4 E4 F4\nA: D4:1/4 D4 C#4 D4\nT: A3:1/4 B3 A3 A3\nB: D3:1/4 G2 A2 D3\n",
      { "1:2  D-minor  IV7" }, {} },
    { "minor seventh on the tonic of a minor key, root position",
      "key: c minor\nS: C5:1/4 Bb4 Ab4 G4 | G4:1\nA: G4:1/4 G4 F4 D4 | Eb4:1\n"
      "T: Eb4:1/4 Eb4 C4 B3 | C4:1\nB: C3:1/4 C3 F3 G3 | C3:1\n",
      { "1:2  C-minor  i7" }, {} },
    { "a tonic between two chords outside the key keeps its key",
      "key: C major\nS: E5 F#5 E5 F#5 | D5 C5/2.\nA: G4 A4 G4 A4 | B4 G4/2.\n"
      "T: C4 C#4 C4 C#4 | G3 E4/2.\nB: C3 F#2 C3 F#2 | G2 C3/2.\n",
      { "1:2  -  -", "1:3  C-major  I", "1:4  -  -" }, {} },
    // All four voices change to a complete chord off the beat: a chord of its own.
    { "off-beat chord over a moving bass",
      "key: C major\nS: E5:1/4 F5:1/8 D5 C5:1/2\nA: G4:1/4 A4:1/8 G4 E4:1/2\n"
      "T: C4:1/4 C4:1/8 B3 C4:1/2\nB: C3:1/4 F3:1/8 G3 C3:1/2\n",
      { "1:2  C-major  IV", "1:2+1/2  C-major  V" }, {} },
    { "a passing tone over a held chord stays in the beat's chord",
      "key: a minor\nmeter: 3/4\npickup: 1/4\nS: E5:1/4 | E5:1/4 D5:1/8 C5 B4:1/4 | C5:3/4\n"
      "A: C5:1/4 | A4:1/4 A4 G#4 | A4:3/4\nT: E4:1/4 | C4:1/4 F4 E4~ | E4:3/4\nB: A2:1/4 | A3:1/4 D3 E3 | A2:3/4\n",
      { "1:2  A-minor  iv", "1:2+1/2  A-minor  iv  PT in voice 1" }, {} },
    // The figure is that of the sounding bass.
    { "bass arpeggiating under a held tonic",
      "key: F major\nmeter: 3/4\nS: A4:1/4 G4 F4\nA: F4:1/4 E4 C4\nT: C4:1/4 C4 A3\nB: F3:1/8 A3 C3:1/4 F3\n",
      { "1:1  F-major  F:I", "1:1+1/2  F-major  I6" }, {} },
    // Two short excursions to IV are applied chords in the home key.
    { "applied dominant sevenths of IV keep the home key",
      "key: G major\nS: B4:1/4 B4 C5 A4 | B4 B4 C5 D5 | A4 A4 G4:1/2\n"
      "A: D4:1/4 D4 E4 D4 | D4 D4 E4 D4 | D4 C4 B3:1/2\n"
      "T: G3:1/4 F3 E3 F#3 | G3 F3 E3 G3 | F#3 F#3 G3:1/2\n"
      "B: G2:1/4 G2 C3 D3 | G2 G2 C3 B2 | D3 D3 G2:1/2\n",
      { "1:1  G-major  G:I", "1:2  G-major  V7/IV", "1:3  G-major  IV", "1:4  G-major  V", "2:1  G-major  I",
        "2:2  G-major  V7/IV", "2:3  G-major  IV", "2:4  G-major  I6", "3:1  G-major  V", "3:2  G-major  V7",
        "3:3  G-major  I" },
      {} },
    // A pivot's second numeral is spelt in the second key.
    { "pivot into the relative minor",
      "key: C major\nS: C5:1/4 B4 C5 A4 | B4 C5 B4 C5\nA: E4:1/4 D4 C4 C4 | E4 E4 D4 C4\n"
      "T: G3:1/4 G3 E3 A3 | G#3 A3 G#3 A3\nB: C3:1/4 G2 A2 F2 | E2 A2 E3 A2\n",
      { "1:4  C-major  IV=a:VI", "2:1  A-minor  V" }, {} },
    // Textbook practice raises no finding.
    { "seventh transferred to the bass resolves there",
      "key: C major\nS: C5:1/4 B4 B4 C5\nA: E4:1/4 F4 D4 C4\nT: G3:1/4 G3 G3 G3\nB: C3:1/4 G2 F2 E2\n",
      { "1:2  C-major  V7", "1:3  C-major  V42", "1:4  C-major  I6" }, { "error 521" } },
    { "seventh transferred to the bass that rises is unresolved",
      "key: C major\nS: C5:1/4 B4 B4 E5\nA: E4:1/4 F4 D4 C4\nT: G3:1/4 G3 G3 G3\nB: C3:1/4 G2 F2 G2\n",
      { "error 521 Unresolved Seventh at 1:2", "error 521 Unresolved Seventh at 1:3" }, {} },
    { "accented passing tone in the bass",
      "key: G major\nS: B4:1/4 A4 A4 A4 | G4:1\nA: D4:1/4 F#4 F#4 D4 | D4:1\n"
      "T: G3:1/4 A3 A3 A3 | B3:1\nB: G2:1/4 D3 E3 F#3 | G3:1\n",
      { "1:3  G-major  V  PT in voice 4", "1:4  G-major  V6" }, { "error 969" } },
    { "a leaping bass under no chord stays unidentified",
      "key: G major\nS: B4:1/4 A4 A4 A4 | G4:1\nA: D4:1/4 F#4 F#4 D4 | D4:1\n"
      "T: G3:1/4 A3 A3 A3 | B3:1\nB: G2:1/4 D3 B2 F#3 | G3:1\n",
      { "error 969 Unidentified Chord at 1:3" }, {} },
    { "an eighth-note neighbour on the seventh's pitch is no doubled seventh",
      "key: C major\nS: C5:1/4 B4 C5:1/2\nA: E4:1/4 F4 E4:1/2\nT: G3:1/4 G3:1/8 F3 G3:1/2\nB: C3:1/4 G2 C3:1/2\n",
      { "1:2  C-major  V7", "1:3  C-major  I" }, { "error 975", "error 521" } },
    { "a seventh doubled on the beat is a fault",
      "key: C major\nS: C5:1/4 F5 E5:1/2\nA: E4:1/4 F4 E4:1/2\nT: G3:1/4 B3 C4:1/2\nB: C3:1/4 G2 C3:1/2\n",
      { "error 975 Doubled Seventh at 1:2" }, {} },
};

class TextbookHarmony : public testing::TestWithParam<Case>
{
};

TEST_P (TextbookHarmony, ReportReadsTheProgressionRight)
{
    const Case& c = GetParam();
    std::vector<std::string> lines;
    juce::String error;
    ASSERT_TRUE (progression::checkText (c.text, "case", true, lines, error)) << error;
    for (const auto& wanted : c.present)
        EXPECT_TRUE (hasLine (lines, wanted)) << c.name << ": no line \"" << wanted << "\" in\n" << joined (lines);
    for (const auto& unwanted : c.absent)
        EXPECT_FALSE (hasLineStarting (lines, unwanted)) << c.name << ": \"" << unwanted << "\" in\n" << joined (lines);
}

INSTANTIATE_TEST_SUITE_P (Table, TextbookHarmony, testing::ValuesIn (cases), NameOfCase());
} // namespace
} // namespace textbook_harmony_test
