#pragma once

#include "analysis/GraphToScoreDataHandler.h"
#include "analysis/HarmonyAnalysis.h"
#include "analysis/SonorityBuilder.h"

namespace mtw
{
// The harmony checker's walk: fills a HarmonyAnalysis with the sonorities of a score, one
// per instant, every chord recognised by the analysis's table. Tied notes are read at every
// instant with their written durations.
class GraphToSonorityParser : public menc::GraphToScoreDataHandler
{
public:
    GraphToSonorityParser (const menc::Music& music, HarmonyAnalysis& analysis);

    const SonorityBuilder& builder() const noexcept { return sonorityBuilder; }

protected:
    // Title and number into the analysis; the checks flag and the non-harmonic-tone switch
    // from the texture test; voice mode when the checks apply.
    void begin (const juce::String& title, int number, int partCount, const juce::StringArray& partNames) override;
    void event (Ratio onset, Ratio duration, const menc::ScoreDataList& records, graph::Island* island) override;
    // The first key and meter and the voice ids of this walk into the analysis.
    void end() override;

private:
    HarmonyAnalysis& analysis;
    SonorityBuilder sonorityBuilder;
};
} // namespace mtw
