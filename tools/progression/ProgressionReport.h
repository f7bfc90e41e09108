#pragma once

// The report of a harmony check as check-progression prints it: one line per sonority
// ("1:2+1/2  C-major  V7  PT in voice 1") and one per finding ("error 521 Unresolved Seventh at
// 1:2: ..."). Shared by the tool and the tests that read its lines.

#include "analysis/HarmonyAnalysis.h"
#include "music/ScoreData.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class HarmonyChecker;

namespace progression
{
// The composition type a four-part exercise is checked as when it is graded.
constexpr std::int16_t romanComposition = 274;

// Builds the score's music and runs the harmony checker on it as the composition type (0 for
// none), holding back what the builder and the checker print on standard output; then hands
// the checker, its music still alive, to read. False where the score does not build.
bool runChecker (const menc::Score& score, std::int16_t composition, const std::function<void (HarmonyChecker&)>& read);

// "measure:beat" of an onset; a beat between beats reads "2+1/2". With a pick-up the first
// measure is measure 0.
struct Clock
{
    Ratio measureLength, beatLength;
    bool pickup = false;

    std::string at (Ratio onset) const;
};

// The clock of a score's meter; a pick-up when the first sonority starts after 0.
Clock clockOf (const menc::ScoreInfo& info, const SonorityList& sonorities);

// The voices' non-harmonic tones: "PT in voice 2, SUS in voice 1".
std::string nonHarmonicTones (const Sonority& s);

// One line per sonority: measure:beat, key ("-" for none), roman numeral ("-" for none) and
// the non-harmonic tones, if any.
std::vector<std::string> sonorityLines (const HarmonyAnalysis& analysis, const Clock& clock);

// One line per finding, sonority by sonority: severity word, id, label, measure:beat and
// explanation.
std::vector<std::string> findingLines (const HarmonyAnalysis& analysis, const Clock& clock);

// Reads progression text (bar lines by the meter, as check-progression reads a file), checks
// it as a graded composition (or unassessed) and returns the sonority lines followed by the
// finding lines. False with error set on bad text or a score that does not build.
bool checkText (const juce::String& text, const juce::String& name, bool assessed, std::vector<std::string>& lines,
                juce::String& error);
} // namespace progression
