// Grading a score element of a document: a 100-measure four-part chorale as a Roman
// Composition, its re-analysis included, against a given analysis typed into every token
// (the computed one, with every fourth numeral changed so that items lose points). A
// document is graded at one click, so the target is well under 20 ms.

#include "bench/EngravingContexts.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "document/Vl2NotationFlow.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

namespace
{
const modern::EngravingContext& context()
{
    return benchcontext::withoutFonts();
}

void gradeRomanComposition (benchmark::State& state)
{
    auto* music = new menc::Music (graph::analysisNodeFactory());
    music->walk (scoretest::chorale (100), true);
    Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (context(), nullptr, music));
    flow->Type = AssessmentTypes::romanComposition;
    flow->pointDistribution.setDefaultPointsAndErrors (flow->Type);

    std::ostringstream diagnostics;
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());

    // The assessment set-up: the given analysis in every token, locked.
    flow->runAnalysis();
    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (music->getTop(), tokens);
    int given = 0;
    for (auto* token : tokens)
    {
        if (token->automaticAnalysis.isEmpty())
            continue;
        token->studentAnalysis = token->automaticAnalysis;
        token->studentAnalysis.clearErrors();
        if (given++ % 4 == 3)
            token->studentAnalysis.setScaleDegree (token->studentAnalysis.getScaleDegree() == 0x52 ? 0x12 : 0x52);
        token->setLocked (true);
    }

    double possible = 0.0, achieved = 0.0;
    int items = 0;
    for (auto _ : state)
    {
        juce::XmlElement root ("grades");
        root.createNewChildElement ("assessments");
        flow->GradeFlow (root, possible, achieved);
        items = root.getChildByName ("assessments")->getFirstChildElement()->getChildByName ("items")->getNumChildElements() - 1;
        diagnostics.str ({});
    }
    std::cout.rdbuf (standardOutput);

    state.counters["tokens"] = double (tokens.size());
    state.counters["given"] = double (given);
    state.counters["items"] = double (items);
    state.counters["percent"] = possible > 0.0 ? achieved / possible * 100.0 : 0.0;
}
} // namespace

BENCHMARK (gradeRomanComposition)->Unit (benchmark::kMillisecond);
