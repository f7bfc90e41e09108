#include "analysis/ErrorExplanations.h"

#include "analysis/Sonority.h"

juce::String explainChordMembers (const AnalysisError& error, const Sonority& p)
{
    const juce::String label = getErrorLabel (error.id, false);
    if (error.id == 969)
    {
        std::vector<PitchWord> pitches;
        p.collectPitches (pitches);
        return label + ". The notes " + juce::String (pitchListText (pitches)) + " are not recognized as a chord.";
    }
    return "Sorry, no explanation for " + label + ".";
}
