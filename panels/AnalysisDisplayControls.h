#pragma once

#include "app/ui/Panels.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MusicControls;
class Vl2NotationFlow;

namespace graph
{
class Node;
}

// The "Analysis" tab: what the theory line shows, which findings the checker shows, how
// non-chord tones are marked, a custom non-chord-tone label for the selected note and the
// highlight of user-modified analysis entries.
class AnalysisControls : public ControlPanel,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener,
                         public juce::TextEditor::Listener
{
public:
    AnalysisControls (EditPanel* owner, MusicControls* music);

    // Shows the score's settings (the caller holds the score's lock).
    void setNotation (Vl2NotationFlow& score);
    // The custom-label editor follows the note being edited.
    void setEditTarget (graph::Node* node);

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void resized() override;

    // The switch of a kind (1 to 12, as UndoRedoButton numbers them); null for others.
    juce::ToggleButton* getSwitch (int kind);
    juce::ComboBox& getStyleBox() noexcept { return styleBox; }
    juce::Label& getStyleLabel() noexcept { return styleLabel; }
    juce::TextEditor& getCustomLabel() noexcept { return customLabel; }
    juce::TextButton& getSearchButton() noexcept { return search; }

    // The analysis type whose combo items were last enabled (shared by the process).
    static std::int16_t& rememberedAnalysisType();

private:
    SectionHeader display { "Analysis Display" }, settings { "Analysis Settings" }, markup { "Note Markup" },
        searching { "Searching" };
    juce::Label styleLabel { {}, "Theory Line Symbols" };
    juce::ComboBox styleBox;
    juce::ToggleButton sonorityNumbers { "Show sonority numbers" }, allEntries { "Show all analysis entries" },
        errors { "Show errors" }, warnings { "Show warnings" }, remarks { "Show remarks" }, comments { "Show comments" },
        modulation { "Allow modulation" }, outerVoices { "Check outer voice resolutions" },
        nhtColour { "Color non-chord tones" }, nhtLabels { "Label non-chord tones" }, chordMembers { "Show chord members" };
    juce::TextEditor customLabel;
    juce::TextButton search { "Search Analysis..." };
    juce::ToggleButton highlight { "Highlight Overrides" };
    MusicControls* music;
    // The note whose label the editor shows; a change of text writes only into it.
    graph::Node* labelTarget = nullptr;
    Vl2NotationFlow* labelScore = nullptr;
    // The label the editor last showed or wrote: other text in the editor is typing whose
    // change has not been written yet, which showing the note's label again would lose.
    juce::String labelShown;
};
