#pragma once

#include "analysis/AssessmentType.h"
#include "analysis/PointDistribution.h"
#include "app/ui/Panels.h"
#include "document/Vl2NotationFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class MusicControls;

namespace graph
{
class Node;
}

// A row of the points pane: the distribution index it edits, its label and tooltip.
struct DistributionRow
{
    int index;
    juce::String label, tooltip;
};

// The rows of an assessment type, "Points per Item" first.
std::vector<DistributionRow> distributionRows (AssessmentType type);

// The points per item and the deductions of a score's assessment, each a slider. It opens
// on the score's "PointDistribution" (the type's defaults without a score) and writes each
// change into it as an undo step of the score's document. A deduction ranges from minus the
// points per item to 0, in steps of a twentieth of them: when the points per item drop below
// a deduction, the deduction becomes minus the points and is stored so, in the same undo
// step; what a slider shows is always what the score holds and grading deducts.
class DistributionPane : public juce::Component, public juce::Slider::Listener
{
public:
    static constexpr int rowHeight = 44, sliderWidth = 100, sliderHeight = 28, columns = 2;

    explicit DistributionPane (AssessmentType type, Vl2NotationFlow* score = nullptr);

    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;

    int getNumRows() const noexcept { return (int) sliders.size(); }
    juce::Slider& getSlider (int row) { return *sliders[(size_t) row]; }
    juce::Label& getLabel (int row) { return *labels[(size_t) row]; }
    const PointDistribution& getDistribution() const noexcept { return distribution; }

private:
    AssessmentType type;
    Vl2NotationFlow::Ptr score;
    PointDistribution distribution;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<juce::Label>> labels;
    std::vector<int> indices;

    // The range of a deduction slider for the points per item.
    static juce::NormalisableRange<double> deductionRange (double perItem);
    // Into the pane's distribution and the score (one undo step per handler).
    void store (int index, double value);
    // Stores every deduction whose slider shows another value than the distribution holds.
    void storeShownDeductions();
};

// The "Assessment" tab: prepares a score with an assessment type for students.
class ScoreAssessmentControls : public ControlPanel, public juce::Button::Listener
{
public:
    static constexpr int buttonWidth = 106;

    ScoreAssessmentControls (EditPanel* owner, MusicControls* music);

    // Takes the score's assessment type and lays out for it (the caller holds the score's lock).
    void setNotation (Vl2NotationFlow& score);
    // Enables the controls for the note or analysis token being edited.
    void setEditTarget (graph::Node* node);

    void buttonClicked (juce::Button* button) override;
    void resized() override;
    void updateLayout (AssessmentType type);

    AssessmentType getAssessmentType() const noexcept { return type; }
    // The button or toggle with the text; null when none.
    juce::Button* findButton (const juce::String& text);
    // Whether "Convert All" turned notes into rests last (the whole process remembers it).
    static bool& convertAllToRest();

private:
    bool compositionVisible() const;
    bool analysisVisible() const;

    SectionHeader draggables { "Draggables" }, locking { "Locking" }, theoryLine { "Theory Line" }, grading { "Grading" };
    juce::Label draggablesText { {}, "Convert notes to draggable items for student input." },
        lockingText { {}, "Convert notes to uneditable items for the student." },
        theoryText { {}, "Click on a theory line item to configure." };
    juce::TextButton convertNote { "Convert Note" }, convertChord { "Convert Chord" }, convertVoice { "Convert Voice" },
        convertAll { "Convert All" };
    juce::ToggleButton lockNote { "Lock Note" };
    juce::TextButton lockVoice { "Lock Voice" }, unlockVoice { "Unlock Voice" };
    juce::TextButton showAnswer { "Show Answer" }, clearAnswer { "Clear Answer" }, hideEntry { "Hide Entry" },
        unhideEntry { "Unhide Entry" };
    juce::ToggleButton friendlyKey { "Friendly Key" };
    juce::TextButton points { "Points & Errors..." };
    AssessmentType type = 275;
    MusicControls* music;
};
