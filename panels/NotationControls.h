#pragma once

#include "app/ui/Panels.h"
#include "panels/MusicSymbolPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class MusicControls;
class TextResources;
class Vl2NotationFlow;

namespace graph
{
class Node;
class NoteNode;
}

// The six note symbols of the two notation hosts, in order: flat, natural, sharp, double
// sharp, double flat and quarter rest (shown in a MusicSymbolsPalette of six columns).
const std::vector<int>& getNotationSymbols();
// The fonts the symbols are drawn with: the running application's; null without one.
const TextResources* getNotationSymbolFonts();

// The accidental (0 double flat ... 4 double sharp) a symbol sets; -1 for the rest and any
// other code.
int accidentalOfSymbol (int codePoint) noexcept;
inline constexpr int restSymbol = 0xE4E5;

// The sliders and switches of the score's layout and engraving.
class StaffAndSystemControls : public juce::Component
{
public:
    StaffAndSystemControls();
    void addListeners (juce::Button::Listener* buttons, juce::Slider::Listener* sliders);
    void resized() override;

    // Rows: 0 "Staff Size", 1 "Staff Spread", 2 "Staff Distance", 3 "System Distance",
    // 4 "Theory Distance", 5 "Number Padding", 6 "Number Size".
    juce::Label labels[7];
    juce::Slider sliders[7];
    juce::ToggleButton lockLayout { "Lock layout" }, startNewLine { "Start new line" },
        showClefs { "Show clefs" }, showMeters { "Show meters" };
};

// The "Notation" tab: the note symbols and the staff and system settings of the score.
class NotationControls : public ControlPanel, public juce::Button::Listener, public juce::Slider::Listener
{
public:
    NotationControls (EditPanel* owner, MusicControls* music);

    // Shows the score's settings (the caller holds the score's lock).
    void setNotation (Vl2NotationFlow& score);
    // The symbols work on a note.
    void setEditTarget (graph::Node* node);

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void resized() override;

    MusicSymbolsPalette& getSymbols() noexcept { return palette; }
    StaffAndSystemControls& getStaffAndSystem() noexcept { return staffAndSystem; }

    // The slider's value written into the score's house copy (row as in StaffAndSystemControls).
    static void writeSetting (Vl2NotationFlow& score, int row, double value);
    static double readSetting (const Vl2NotationFlow& score, int row);

private:
    SectionHeader alterations { "Note Alterations" };
    MusicSymbolsPalette palette;
    SectionHeader staffs { "Staffs & Systems" };
    StaffAndSystemControls staffAndSystem;
    MusicControls* music;
};
