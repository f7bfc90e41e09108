#pragma once

// The analysed four-part chorale the notation benchmarks edit.

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include <memory>
#include <stdexcept>

namespace benchchorale
{
// The given number of bars of one four-voice bar (I V vi V), walked with the analysis nodes;
// the caller owns the result. A text that does not read or walk throws.
inline menc::Music* analysedChorale (int bars)
{
    juce::String s, a, t, b;
    for (int i = 0; i < bars; ++i)
    {
        s << "E5 D5 C5 D5 | ";
        a << "G4 G4 A4 G4 | ";
        t << "C4 B3 A3 B3 | ";
        b << "C3 G2 A2 G2 | ";
    }
    menc::Score score;
    juce::String error;
    if (! progression::read ("S: " + s + "\nA: " + a + "\nT: " + t + "\nB: " + b + "\n", "bench", score, error))
        throw std::runtime_error (error.toStdString());
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    if (! music->walk (score, true))
        throw std::runtime_error ("the chorale did not walk");
    return music.release();
}
} // namespace benchchorale
