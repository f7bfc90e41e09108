/*
 * Fills a HarmonyAnalysis from the callbacks of a graph walk. The constructor ties the sonority
 * builder to the analysis's sonorities and recognition table, begin sets the switches, event
 * forwards records, and end copies the builder's findings back. The analysis is held by reference
 * and must outlive the parser.
 */
#include "analysis/GraphToSonorityParser.h"

namespace mtw
{
GraphToSonorityParser::GraphToSonorityParser (const menc::Music& musicToWalk, HarmonyAnalysis& target)
    : GraphToScoreDataHandler (musicToWalk), analysis (target)
{
    sonorityBuilder.init (analysis.getSonorities(), SonorityBuilder::chordMode, &analysis.recognitionTable());
}

void GraphToSonorityParser::begin (const juce::String& title, int number, int, const juce::StringArray&)
{
    analysis.setTitle (title);
    analysis.setNumber (number);
    // A single chord with several notes turns the checks off for the whole score.
    const bool checks = ! hasChordWithSeveralNotes (music);
    analysis.setChecksEnabled (checks);
    analysis.getOptions().classifyNonHarmonicTones = checks;
    sonorityBuilder.begin (voiceList(), checks);
    // Takes effect from the first instant, since walk reads the flag after begin.
    setFollowTies (false);
}

void GraphToSonorityParser::event (Ratio, Ratio duration, const menc::ScoreDataList& records, graph::Island* island)
{
    sonorityBuilder.addEvent (duration, records, island);
}

void GraphToSonorityParser::end()
{
    analysis.setFirstMeter (sonorityBuilder.firstMeter());
    analysis.setFirstKey (sonorityBuilder.firstKey());
    // Each walk names its own voices; a second walk does not add to the first one's.
    analysis.setVoiceIds (sonorityBuilder.voiceList());
}
} // namespace mtw
