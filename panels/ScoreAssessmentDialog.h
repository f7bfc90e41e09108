#pragma once

#include "app/ui/PanelFactories.h"
#include "app/ui/Panels.h"

#include "analysis/AssessmentType.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Vl2NotationFlow;

// Turns a score into an exercise: the teacher picks an assessment type among those that
// fit the score's analysis type, reads its description and confirms with "Convert Score".
// The conversion cannot be undone.
class ScoreAssessmentDialog : public Dialog,
                              public juce::TextEditor::Listener,
                              public juce::Button::Listener,
                              public juce::ComboBox::Listener
{
public:
    // The types offered, in their order; "Figured Bass" (275) is not among them.
    static const std::vector<AssessmentType>& getOfferedTypes();

    // element: the score's "vl2notation" tree (an element without a score offers nothing
    // it could convert).
    explicit ScoreAssessmentDialog (const juce::ValueTree& element);
    ~ScoreAssessmentDialog() override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;

    juce::Label& getTitleLabel() noexcept { return title; }
    juce::ComboBox& getTypeBox() noexcept { return typeBox; }
    juce::TextButton& getConvertButton() noexcept { return convertButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextEditor& getDescription() noexcept { return description; }

private:
    // Whether the score's theory line holds entries the user typed over the automatic
    // analysis (the caller holds the score's lock).
    static bool hasAlteredTheoryLine (Vl2NotationFlow& score);
    void convert();

    juce::Label title;
    juce::ComboBox typeBox;
    juce::TextButton cancelButton { "Cancel" }, convertButton { "Convert Score" };
    juce::TextEditor description;
    juce::ValueTree element;

    JUCE_DECLARE_NON_COPYABLE (ScoreAssessmentDialog)
};

// Registers the dialog's factory: the score of the main window's active container.
void registerScoreAssessmentDialog (PanelFactories& factories);
