// The rules of voice leading and chord usage on short progressions read from voice lines,
// built into a music graph as an imported score would be and checked by the harmony checker.

#include "ProgressionAnalysisFixture.h"
#include "analysis/ErrorExplanations.h"
#include "analysis/HarmonyChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{
using namespace progression_analysis;

// One recorded error: its sonority, id, severity and arguments.
struct Found
{
    int sonority, id, severity, argument1, argument2;
    bool operator== (const Found&) const = default;
    bool operator< (const Found& o) const
    {
        return std::tie (sonority, id, severity, argument1, argument2)
             < std::tie (o.sonority, o.id, o.severity, o.argument1, o.argument2);
    }
};

void PrintTo (const Found& f, std::ostream* os)
{
    *os << "{" << f.sonority << ", " << f.id << ", " << f.severity << ", " << f.argument1 << ", " << f.argument2 << "}";
}

std::vector<Found> errorsOf (const HarmonyAnalysis& analysis)
{
    std::vector<Found> found;
    const auto& entries = analysis.getEntries();
    for (std::size_t s = 0; s < entries.size(); ++s)
        for (int i = 0; i < entries[s].getErrorCount(); ++i)
        {
            const AnalysisError e = entries[s].getError (i);
            found.push_back ({ int (s), e.id, e.severity, e.getArgument1(), e.getArgument2() });
        }
    std::sort (found.begin(), found.end());
    return found;
}

// A checked progression: its graph and the checker that ran over it.
struct Checked
{
    std::unique_ptr<menc::Music> music;
    std::unique_ptr<HarmonyChecker> checker;
};

Checked check (const juce::String& text, std::int16_t assessment, const AnalysisOptions& options = {})
{
    Checked c;
    c.music = musicOf (scoreOf (text));
    c.checker = std::make_unique<HarmonyChecker> (options);
    testing::internal::CaptureStdout();
    c.checker->run (*c.music, assessment);
    testing::internal::GetCapturedStdout();
    return c;
}

constexpr std::int16_t romanComposition = 274;

struct RuleCase
{
    const char* name;
    const char* text;
    std::vector<Found> expected; // assessed
};

// Each progression is in C major, 4/4, one quarter per chord unless its lines say otherwise.
const RuleCase ruleCases[] = {
    { "parallel fifths between bass and tenor",
      "S: C5 F4\nA: E4 D4\nT: G3 A3\nB: C3 D3", { { 0, 514, 4, 0, 1 } } },
    { "fifth to twelfth is a contrary fifth; the tenor and alto overlap",
      "S: C5 F5\nA: E4 D5\nT: G3 A4\nB: C3 D3", { { 0, 525, 4, 0, 1 }, { 1, 358, 4, 1, 2 }, { 1, 358, 4, 2, 3 } } },
    { "fifth to octave",
      "S: C5 A4\nA: E4 F4\nT: G3 D4\nB: C3 D3", {} },
    { "soprano leaps a fourth into an octave over a rising bass",
      "S: D4 G4\nA: A3 B3\nT: D3 D3\nB: F2 G2", { { 0, 516, 4, 0, 3 } } },
    { "alto leaps a fourth into an octave over a rising tenor",
      "S: A4 C5\nA: D4 G4\nT: F3 G3\nB: D3 E3", {} },
    { "augmented second in the tenor",
      "S: D4 E4\nA: A3 B3\nT: F3 G#3\nB: D3 B2", { { 0, 520, 4, 1, 0 } } },
    { "augmented unison in the alto",
      "S: D5 D5\nA: F4 F#4\nT: A3 A3\nB: D3 D3", {} },
    { "diminished fifth in the soprano",
      "S: B4 F5\nA: D4 F4\nT: G3 A3\nB: G2 D3", {} },
    { "soprano and alto more than an octave apart",
      "S: E5\nA: C4\nT: G3\nB: C3", { { 0, 360, 4, 2, 3 } } },
    { "bass and tenor two octaves apart",
      "S: G4\nA: E4\nT: C4\nB: C2", {} },
    { "alto and soprano an exact octave apart",
      "S: E5\nA: E4\nT: G3\nB: C3", {} },
    { "a held crossing is recorded where it began",
      "S: E4/2.\nA: G4/2.\nT: G3 G3 C4\nB: C3 E3 G3", { { 0, 357, 4, 2, 3 } } },
    { "notes that form no chord",
      "S: D4\nA: C#4\nT: C4\nB: C3", { { 0, 969, 4, 0, 0 } } },
};

void PrintTo (const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class RuleTable : public testing::TestWithParam<RuleCase>
{
};

TEST_P (RuleTable, RecordsExactlyTheBreaches)
{
    const RuleCase& c = GetParam();
    const Checked checked = check (c.text, romanComposition);
    std::vector<Found> expected = c.expected;
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (errorsOf (*checked.checker), expected);
}

INSTANTIATE_TEST_SUITE_P (Progressions, RuleTable, testing::ValuesIn (ruleCases),
                          [] (const testing::TestParamInfo<RuleCase>& info)
                          {
                              std::string name;
                              for (const char* p = info.param.name; *p != 0; ++p)
                                  if (std::isalnum (static_cast<unsigned char> (*p)))
                                      name += *p;
                              return name;
                          });

// The chords that need a key: the progression is walked and its chords analysed, then every
// sonority is placed in C major with the given degrees before the rules run.
struct KeyedCase
{
    const char* name;
    const char* text;
    std::vector<std::pair<int, ScaleDegreeCode>> degrees; // sonority, degree code
    std::vector<Found> expected;
};

void PrintTo (const KeyedCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<Found> checkInC (const KeyedCase& c, std::int16_t assessment, int secondarySonority = -1)
{
    Analysed analysed = analyse (c.text);
    HarmonyAnalysis& analysis = *analysed.analysis;
    analysis.setAssessmentType (assessment);
    analysis.makeEntries();
    for (auto& entry : analysis.getEntries())
        entry.setKey (KeyCode::fromPitchClassAndMode (parsePitchClassText ("C"), 1));
    for (const auto& [sonority, degree] : c.degrees)
        analysis.getEntries().at (std::size_t (sonority)).setScaleDegree (degree);
    if (secondarySonority >= 0)
        analysis.getEntries().at (std::size_t (secondarySonority)).addTonicization (AnalysisEntry::secondary);
    analysis.checkSonorities();
    return errorsOf (analysis);
}

const KeyedCase keyedCases[] = {
    { "German sixth straight to a root-position dominant",
      "S: F#4 G4\nA: C4 B3\nT: Eb3 D3\nB: Ab2 G2", {}, { { 0, 514, 4, 0, 1 }, { 0, 977, 4, 2, 0 } } },
    { "Italian sixth with its fifth in one voice",
      "S: r D4\nA: F#3 G3\nT: C3 B2\nB: Ab2 G2", {}, { { 0, 979, 4, 2, 1 } } },
    { "Neapolitan in root position",
      "S: Db4 B3\nA: Ab3 G3\nT: F3 D3\nB: Db3 G2", { { 0, 0x21 } }, { { 0, 976, 3, 0, 0 } } },
    { "Neapolitan sixth with doubled root",
      "S: Db5 B4\nA: Ab4 G4\nT: Db4 D4\nB: F3 G3", { { 0, 0x21 } }, { { 0, 978, 4, 17, 0 } } },
    { "dominant with doubled leading tone",
      "S: B4 C5\nA: D4 C4\nT: B3 E3\nB: G2 C3", { { 0, 0x52 } }, { { 0, 974, 4, 3, 1 } } },
    { "leading tone in the soprano falls to the fifth",
      "S: B4 G4\nA: D4 E4\nT: G3 G3\nB: G2 C3", { { 0, 0x52 } }, { { 0, 527, 4, 3, 0 } } },
};

class KeyedTable : public testing::TestWithParam<KeyedCase>
{
};

TEST_P (KeyedTable, RecordsExactlyTheBreaches)
{
    const KeyedCase& c = GetParam();
    std::vector<Found> expected = c.expected;
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (checkInC (c, romanComposition), expected);
}

INSTANTIATE_TEST_SUITE_P (ChromaticAndLeadingTone, KeyedTable, testing::ValuesIn (keyedCases),
                          [] (const testing::TestParamInfo<KeyedCase>& info)
                          {
                              std::string name;
                              for (const char* p = info.param.name; *p != 0; ++p)
                                  if (std::isalnum (static_cast<unsigned char> (*p)))
                                      name += *p;
                              return name;
                          });
} // namespace
