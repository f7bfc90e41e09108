/*
 * Sets up the analysis object, empties it between runs and turns voice numbers into printable ids.
 */
#include "analysis/HarmonyAnalysis.h"

HarmonyAnalysis::HarmonyAnalysis (const ChordDefinitionTable& recognitionTable, const DegreeChordTable& degreeTable,
                                  const AnalysisOptions& analysisOptions)
    : recognition (&recognitionTable), degrees (&degreeTable), options (analysisOptions)
{
}

HarmonyAnalysis::~HarmonyAnalysis()
{
    reset();
}

void HarmonyAnalysis::reset()
{
    entries.clear();
    tonicizations.clear();
    keyAreas.clear();
    repeatMarks.clear();
    clearSonorities (sonorities);
    unassignedRuns.clear();
    title = juce::String();
    number = 0;
    firstKey = 0;
    firstMeter = 0;
    assessmentType = 0;
}

juce::String HarmonyAnalysis::voiceName (int voice) const
{
    // Voices count from the lowest, ids the other way round: with four ids, voice 0 reads position
    // 3. Voice 4 gives -1 and voice -1 gives 4, both answered with "0".
    const int position = static_cast<int> (voiceIds.size()) - 1 - voice;
    if (position < 0 || position >= static_cast<int> (voiceIds.size()))
        return "0";
    return juce::String (voiceIds[static_cast<std::size_t> (position)]);
}
