#pragma once

// What the analysis benchmarks and the growth rows share: the chord tables an analysis reads
// and the music graph of a score, built quietly (the builder's lines on standard output are
// dropped).

#include "analysis/ChordTables.h"
#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

struct AnalysedChorale
{
    ChordDefinitionTable recognition;
    DegreeChordTable degrees;
    std::unique_ptr<menc::Music> music;

    explicit AnalysedChorale (const menc::Score& score)
    {
        buildChordRecognitionTable (recognition);
        buildChordCodeTable (degrees);
        music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
        std::ostringstream quiet;
        auto* const old = std::cout.rdbuf (quiet.rdbuf());
        const bool built = music->walk (score, true);
        std::cout.rdbuf (old);
        if (! built)
            throw std::runtime_error ("the chorale did not build");
    }
};
