#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/AnalysisOptions.h"
#include "analysis/ChordTables.h"
#include "analysis/SonorityBuilder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Everything one harmony and voice-leading check of a score produces: the sonorities, one
// entry per sonority, the score's first key and meter, whether the voice-leading checks
// apply, a copy of the options and the assessment type of the run. The sonority parser
// (mtw::GraphToSonorityParser) fills it from the music graph.
class HarmonyAnalysis
{
public:
    // Both tables must outlive the analysis.
    HarmonyAnalysis (const ChordDefinitionTable& recognitionTable, const DegreeChordTable& degreeTable,
                     const AnalysisOptions& options);
    virtual ~HarmonyAnalysis();
    HarmonyAnalysis (const HarmonyAnalysis&) = delete;
    HarmonyAnalysis& operator= (const HarmonyAnalysis&) = delete;

    // Empties the sonorities, the entries and the runs without key area; title empty; number,
    // first key, first meter and assessment type 0. The checks flag and the voice ids are
    // left for the next walk to set.
    void reset();

    const ChordDefinitionTable& recognitionTable() const noexcept { return *recognition; }
    const DegreeChordTable& degreeTable() const noexcept { return *degrees; }

    SonorityList& getSonorities() noexcept { return sonorities; }
    const SonorityList& getSonorities() const noexcept { return sonorities; }
    std::vector<AnalysisEntry>& getEntries() noexcept { return entries; }
    const std::vector<AnalysisEntry>& getEntries() const noexcept { return entries; }
    std::vector<int>& getUnassignedRuns() noexcept { return unassignedRuns; }

    KeyCodeValue getFirstKey() const noexcept { return firstKey; }
    void setFirstKey (KeyCodeValue key) noexcept { firstKey = key; }
    MeterKindCode getFirstMeter() const noexcept { return firstMeter; }
    void setFirstMeter (MeterKindCode meter) noexcept { firstMeter = meter; }

    const juce::String& getTitle() const noexcept { return title; }
    void setTitle (const juce::String& newTitle) { title = newTitle; }
    int getNumber() const noexcept { return number; }
    void setNumber (int newNumber) noexcept { number = newNumber; }

    // Voice-leading checks apply: no chord token of the score holds more than one note.
    bool checksEnabled() const noexcept { return checks; }
    void setChecksEnabled (bool enabled) noexcept { checks = enabled; }

    AnalysisOptions& getOptions() noexcept { return options; }
    const AnalysisOptions& getOptions() const noexcept { return options; }

    std::int16_t getAssessmentType() const noexcept { return assessmentType; }
    void setAssessmentType (std::int16_t type) noexcept { assessmentType = type; }
    bool isAssessed() const noexcept { return assessmentType != 0; }

    // The score's voice ids as the walk delivered them; voice v of a sonority (0 the lowest)
    // is named by the id at position count - 1 - v.
    const std::vector<std::int32_t>& getVoiceIds() const noexcept { return voiceIds; }
    void setVoiceIds (const std::vector<std::int32_t>& ids) { voiceIds = ids; }
    // The decimal id of voice v; "0" outside the list.
    juce::String voiceName (int voice) const;

private:
    const ChordDefinitionTable* recognition;
    const DegreeChordTable* degrees;
    SonorityList sonorities;
    std::vector<AnalysisEntry> entries;
    std::vector<int> unassignedRuns;
    KeyCodeValue firstKey = 0;
    MeterKindCode firstMeter = 0;
    juce::String title;
    int number = 0;
    bool checks = false;
    AnalysisOptions options;
    std::int16_t assessmentType = 0;
    std::vector<std::int32_t> voiceIds;
};
