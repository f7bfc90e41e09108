// Typesetting a four-part chorale of about 100 systems (20 pages at 6.5 inches): the
// engraving pass, the cutting into justified systems and their measuring, with the beams,
// tuplet numbers and ties of every system, as a score is typeset anew after every edit.
// Every measure holds a triplet of eighths, a run of four beamed eighths and, in the soprano,
// a tie across the bar line; the analysed cases add a roman numeral and its figures (V7)
// under every instant. Target: well under 100 ms.

#include "bench/EngravingContexts.h"
#include "analysis/graph/AnalysisToken.h"
#include "engraving/EngravingContext.h"
#include "engraving/Piece.h"
#include "music/Music.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>

namespace
{
const modern::EngravingContext& context()
{
    return benchcontext::withFonts();
}

// Gives the analysis token of every column along the top row a dominant seventh in C major.
int addRomanNumerals (graph::MusicGraph& music)
{
    AnalysisEntry entry;
    entry.setChordType (ChordCode (ChordType::dominantSeventh, ChordInversion::rootPosition, 0));
    entry.setScaleDegree (0x52);
    entry.setKeyParts (PitchClasses::make (0, Accidental::natural), Mode::major);
    int count = 0;
    graph::VisitedNodes visited;
    for (graph::Node* island = music.getTop(); island != nullptr && visited.firstVisit (island);
         island = island->next (graph::PartWiseLink, graph::forward))
        if (graph::AnalysisToken* token = graph::columnAnalysisToken (island))
        {
            token->automaticAnalysis = entry;
            ++count;
        }
    return count;
}

std::unique_ptr<modern::Piece> chorale (int measures, bool withRomanNumerals)
{
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    music->walk (scoretest::chorale (measures, true), true);
    music->assignBeams (2, true);
    if (withRomanNumerals && addRomanNumerals (*music) == 0)
        std::cout << "The chorale has no analysis tokens.\n";
    return std::make_unique<modern::Piece> (music.release(), modern::House(), &context());
}

constexpr int measures = 400;
// With a numeral under every instant the columns are wider: this many measures make about
// 100 systems.
constexpr int analysedMeasures = 200;

void typesetChorale (benchmark::State& state, bool reengraveAll, int measures = ::measures,
                     bool withRomanNumerals = false)
{
    auto piece = chorale (measures, withRomanNumerals);
    std::vector<modern::System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    piece->engraveAll = true;
    piece->layoutSystemsJustified (systems, 6.5f, 6.5f, breaks, widths);
    if (! piece->isReadyToTypeset())
        state.SkipWithError ("glyph fonts missing");
    for (auto _ : state)
    {
        piece->engraveAll = reengraveAll;
        piece->layoutSystemsJustified (systems, 6.5f, 6.5f, breaks, widths);
        benchmark::DoNotOptimize (systems.data());
    }
    state.counters["systems"] = double (systems.size());
    state.counters["measures"] = measures;
}

// Every stamp engraved anew, as after opening a score or changing the house style.
void typesetChoraleEngravingEverything (benchmark::State& state)
{
    typesetChorale (state, true);
}

// Only the clef islands engraved again, as after an edit that marked nothing else dirty.
void typesetChoraleAfterAnEdit (benchmark::State& state)
{
    typesetChorale (state, false);
}
// The same with the analysis row filled: a roman numeral with figures under every instant.
void typesetAnalysedChoraleEngravingEverything (benchmark::State& state)
{
    typesetChorale (state, true, analysedMeasures, true);
}

void typesetAnalysedChoraleAfterAnEdit (benchmark::State& state)
{
    typesetChorale (state, false, analysedMeasures, true);
}
} // namespace

BENCHMARK (typesetChoraleEngravingEverything)->Unit (benchmark::kMillisecond);
BENCHMARK (typesetChoraleAfterAnEdit)->Unit (benchmark::kMillisecond);
BENCHMARK (typesetAnalysedChoraleEngravingEverything)->Unit (benchmark::kMillisecond);
BENCHMARK (typesetAnalysedChoraleAfterAnEdit)->Unit (benchmark::kMillisecond);
