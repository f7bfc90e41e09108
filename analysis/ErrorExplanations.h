#pragma once

#include "analysis/AnalysisError.h"
#include "analysis/ChordCode.h"
#include "music/MusicCode.h"

#include <juce_core/juce_core.h>

class HarmonyAnalysis;
class Sonority;

// The explanation of an error that the checker records on sonority p: the label, the rule
// and the voices and pitches concerned. Voices are named through the analysis's voice ids;
// a voice outside p reads as no note. Ids without an explanation read "Sorry, no
// explanation for " label ".".
juce::String explainError (const HarmonyAnalysis& analysis, const AnalysisError& error, const Sonority& p);

// The builders of the families, chosen by explainError.
juce::String explainCrossingOrOverlap (const HarmonyAnalysis& analysis, const AnalysisError& error, const Sonority& p);
juce::String explainSpacing (const HarmonyAnalysis& analysis, const AnalysisError& error, const Sonority& p);
juce::String explainParallels (const HarmonyAnalysis& analysis, const AnalysisError& error, const Sonority& p);
juce::String explainMelodic (const HarmonyAnalysis& analysis, const AnalysisError& error, const Sonority& p);
juce::String explainChromaticChord (const AnalysisError& error);
juce::String explainOuterLeadingTone (const AnalysisError& error, const Sonority& p);

// The explanation of a chord-member error (521, 969 to 975) on sonority p. An unrecognised
// chord (969) lists the pitches of every voice of p from voice 0 up in letter form.
juce::String explainChordMembers (const AnalysisError& error, const Sonority& p);

// "major triad", "diminished seventh", "major/minor seventh", "augmented sixth"...; empty for
// a chord that is neither a triad nor a seventh chord.
juce::String chordQualityName (const ChordCode& chord);
// The inversion in words ("first inversion") or figures ("6", "65"); empty for an
// augmented-sixth chord and for codes the chord's kind does not name.
juce::String inversionName (const ChordCode& chord, TextStyle style);
// "major triad in root position without a third and fifth".
juce::String describeChordMembers (const ChordCode& chord);
