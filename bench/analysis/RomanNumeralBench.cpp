// A typed roman numeral is parsed on every keystroke of the token editor, and the editor
// looks up the key in effect when it opens: both should take well under 0.1 ms, the key
// search also at the end of a 400-token analysis row whose only key is on its first token.

#include "analysis/AnalysisRowFixture.h" // the test fixture of tests/analysis
#include "analysis/RomanNumeralGrammar.h"
#include "analysis/graph/KeyInEffect.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const char* const romanExamples[] = {
    "V7/V",  "C:IV=G:I", "V/V/V", "I=IV=V", "V9",    "Ger65",  "vii/o7", "ii/o", "vi/o", "vio",
    "vio7",  "viio7",    "Cad64", "Cx:V",   "Q",     "I+",     "b",      "b6",   "C",    "F",
    "C:V",   "c:i",      "Bb:IV", "F#m:iv", "Ebmajor:V", "Dm", "V",      "bVII", "X:V",  "It6",
    "I64",   "V65",
};

void BM_ParseRomanExamples (benchmark::State& state)
{
    std::vector<juce::String> texts;
    for (const char* text : romanExamples)
        texts.emplace_back (text);
    const KeyCodeValue key = parseKeyName ("c");

    AnalysisEntry entry;
    juce::String error;
    for (auto _ : state)
        for (const auto& text : texts)
        {
            error.clear();
            benchmark::DoNotOptimize (parseRomanNumeral (entry, text, ParseFlags::studentEntry, key, error));
        }
    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (texts.size()));
}
BENCHMARK (BM_ParseRomanExamples)->Unit (benchmark::kMicrosecond);

void BM_KeyInEffectAtEndOfRow (benchmark::State& state)
{
    const int length = static_cast<int> (state.range (0));
    analysistest::AnalysisRow row (length);
    row.tokens.front()->automaticAnalysis = analysistest::entryInKey (parseKeyName ("Eb"));
    const graph::AnalysisToken* last = row.tokens.back();

    for (auto _ : state)
        benchmark::DoNotOptimize (keyInEffectAt (last, KeySource::automaticOrOverride));
}
BENCHMARK (BM_KeyInEffectAtEndOfRow)->Arg (400)->Unit (benchmark::kMicrosecond);
} // namespace
