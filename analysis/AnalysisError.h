#pragma once

#include "primitives/OpenCosts.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class TwoWayArchive;

// How serious a finding is; the markup colours follow it.
using ErrorSeverity = std::uint16_t;

namespace ErrorSeverities
{
constexpr ErrorSeverity comment = 1, remark = 2, warning = 3, error = 4;
}

// Groups of error concepts (the bits 0xF00 of an id). Lists of errors put the higher
// group first.
namespace ErrorCategory
{
constexpr int voicing = 0x100;      // 357 to 360
constexpr int motion = 0x200;       // 513 to 527
constexpr int chordContent = 0x300; // 969 to 979
constexpr int grading = 0x500;      // 1325 to 1340
}

// The label of an error concept on two lines, or with the line break replaced by a space;
// "<<No Label>>" for an id that names no concept.
juce::String getErrorLabel (int id, bool keepLineBreak = true);
// The short code shown in the score markup; "<NoLbl>" for an id that names no concept.
juce::String getErrorShortCode (int id);

// One finding of the checker or the grader, attached to an analysis entry.
class AnalysisError
{
public:
    // The empty error: every number 0, every text empty.
    AnalysisError() = default;
    AnalysisError (std::uint16_t id, ErrorSeverity severity, std::int32_t argument1, std::int32_t argument2);
    AnalysisError (std::uint16_t id, ErrorSeverity severity, const juce::String& label, const juce::String& explanation,
                   const juce::String& shortCode, std::int32_t argument1, std::int32_t argument2, bool flag);

    std::uint16_t id = 0;
    ErrorSeverity severity = 0;

    std::int32_t getArgument1() const noexcept { return argument1; }
    std::int32_t getArgument2() const noexcept { return argument2; }
    bool isFlagged() const noexcept            { return flag; }
    int getCategory() const noexcept           { return id & 0xF00; }

    juce::String getLabel (bool keepLineBreak = true) const;
    juce::String getShortCode() const { return shortCode; }
    juce::String getExplanation() const { return explanation; }
    void setExplanation (const juce::String& text) { explanation = text; }

    // True only when every field holds its empty value.
    bool isEmpty() const noexcept;

    // Equal concept, severity and arguments; the texts and the flag are not compared.
    bool operator== (const AnalysisError& other) const noexcept;

    void serialize (TwoWayArchive& archive);
    // What one takes in a counted sequence, once loaded.
    static constexpr std::uint64_t archiveElementMemory() { return prim::costs::analysisErrorMemory; }

private:
    std::int32_t argument1 = 0;
    std::int32_t argument2 = 0;
    bool flag = false;
    juce::String label;
    juce::String explanation;
    juce::String shortCode;
};

// The errors of one analysis entry, kept in the order of AnalysisEntry::compareErrors.
using AnalysisErrorList = std::vector<AnalysisError>;
