#pragma once

#include "analysis/ChordCode.h"
#include "app/ui/Panels.h"
#include "generators/GeneratorOptionPanels.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class DocumentManager;
class DocumentShell;
class PanelFactories;
class TextResources;

namespace menc
{
class Score;
}

// What a generator panel reaches of the application: the document manager, whose main
// window takes the generated score; the shell, which shows the alerts; the text fonts of the
// accidental glyphs (null draws none).
struct GeneratorHost
{
    DocumentManager* manager = nullptr;
    DocumentShell* shell = nullptr;
    const TextResources* fonts = nullptr;
    // The user's "Score Templates" folder (four-part template categories); none when unset.
    juce::File templatesFolder {};
};

// The common part of the generator side panels: "Generate" acts only while the main window
// allows insertions (the panel stays on screen when the caret moves into a text box or a
// question, a dialog opens or the last document view closes; it then does nothing), shows
// each validation failure as one alert titled with the generator's name, and inserts the
// generated score at the caret.
class GeneratorControls : public ControlPanel, public juce::Button::Listener
{
public:
    GeneratorControls (const juce::Identifier& id, EditPanel* owner, const juce::String& title, GeneratorHost host);

    // Validates the choices and inserts a new exercise, or shows what is missing.
    virtual void generate() = 0;
    // The panel's children from the top, as laid out.
    virtual std::vector<juce::Component*> getRows() = 0;

    const GeneratorHost& getHost() const noexcept { return host; }
    GenButtonPanel& getButtonPanel() noexcept { return buttons; }
    // True when there is a main window and it allows insertions now.
    bool canGenerate() const;

    // "Generate" generates.
    void buttonClicked (juce::Button* button) override;

protected:
    // One row of a panel's layout: a child and its height, or a gap (no child).
    struct LayoutRow
    {
        juce::Component* component;
        int height;
    };
    // Gives the rows their heights from the top of the area down.
    static void layOutRows (juce::Rectangle<int> area, std::initializer_list<LayoutRow> rows);

    // Adds and shows the rows; each panel calls it once its children are made.
    void showRows();
    // The alert titled with the panel's name, with the one button "Ok".
    void alert (const juce::String& message);
    // Inserts the score when there is one.
    void insert (const std::unique_ptr<menc::Score>& score);

    // The items count and the "Generate" button, the last row of every panel.
    GenButtonPanel buttons { this };

private:
    GeneratorHost host;
};

//==============================================================================
// The first rows of the note, interval and chord panels: the clefs (with the clefs each
// measure choice, and the staffs up to a maximum above 0), then the accidentals.
class ClefAccidentalControls : public GeneratorControls
{
public:
    SectionHeader& getClefsHeader() noexcept { return clefsHeader; }
    GenClefsPanel& getClefsPanel() noexcept { return clefs; }
    SectionHeader& getAccidentalsHeader() noexcept { return accidentalsHeader; }
    GenAccidentalsPanel& getAccidentalsPanel() noexcept { return accidentals; }

protected:
    ClefAccidentalControls (const juce::Identifier& id, EditPanel* owner, const juce::String& title, GeneratorHost host,
                            const juce::String& clefsTitle, int maximumStaffs, bool showNone);

    SectionHeader clefsHeader;
    GenClefsPanel clefs;
    SectionHeader accidentalsHeader { "Allowable Accidentals" };
    GenAccidentalsPanel accidentals;
};

//==============================================================================
// Note-reading exercises: clefs, accidentals (also "None") and the items.
class PitchGeneratorControls : public ClefAccidentalControls
{
public:
    PitchGeneratorControls (EditPanel* owner, GeneratorHost host);
    ~PitchGeneratorControls() override;

    void generate() override;
    std::vector<juce::Component*> getRows() override;
    void resized() override;
};

//==============================================================================
// The interval grid: a perfect-class grid (qualities "d", "P", "A"; sizes 1, 4, 5, 8, 11, 12)
// and an imperfect-class grid (qualities "d", "m", "M", "A"; sizes 2, 3, 6, 7, 9, 10), every
// toggle unticked at start; the diminished unison is hidden and disabled.
class GenIntervalsPanel : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int cell = 24;
    static constexpr int rows = 6;
    static constexpr int perfectColumns = 3, imperfectColumns = 4;

    GenIntervalsPanel();

    // The upward interval of every ticked toggle, the first grid's row by row before the
    // second's.
    std::vector<IntervalWord> getIntervals() const;

    // The interval of a size in the grid's numbering: 8 is an octave, 9 to 12 a second to a
    // fifth plus an octave.
    static IntervalWord intervalOfSize (IntervalQualityCode quality, int size);

    // Toggle k of the first grid is quality column k mod 3, size row k / 3; of the second,
    // column k mod 4, row k / 4.
    juce::ToggleButton& getPerfectToggle (int index) { return *perfectToggles.at (static_cast<size_t> (index)); }
    juce::ToggleButton& getImperfectToggle (int index) { return *imperfectToggles.at (static_cast<size_t> (index)); }
    int getNumPerfectToggles() const noexcept { return (int) perfectToggles.size(); }
    int getNumImperfectToggles() const noexcept { return (int) imperfectToggles.size(); }
    // The x of the divider between the grids.
    int getDividerX() const noexcept { return (getWidth() - 216) / 2 + 100; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}

private:
    using Labels = std::vector<std::unique_ptr<juce::Label>>;
    using Toggles = std::vector<std::unique_ptr<juce::ToggleButton>>;

    Labels perfectQualityLabels, perfectSizeLabels;
    Toggles perfectToggles;
    Labels imperfectQualityLabels, imperfectSizeLabels;
    Toggles imperfectToggles;
};

// Interval exercises on one or two staves: staffs and clefs, accidentals, intervals, items.
class IntervalGeneratorControls : public ClefAccidentalControls
{
public:
    IntervalGeneratorControls (EditPanel* owner, GeneratorHost host);
    ~IntervalGeneratorControls() override;

    void generate() override;
    GenIntervalsPanel& getIntervalsPanel() noexcept { return intervals; }
    std::vector<juce::Component*> getRows() override;
    void resized() override;

private:
    SectionHeader intervalsHeader { "Allowable Intervals" };
    GenIntervalsPanel intervals;
};

//==============================================================================
// The chord grid: 13 chord rows (triads, seventh chords, augmented sixths) by 4 inversion
// columns ("Root", "1st", "2nd", "3rd"), every toggle unticked at start; the "3rd" toggles
// of the three-note chords are disabled.
class ChordSelectionPanel : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int numRows = 13, numColumns = 4;
    static constexpr int labelWidth = 36, top = 20, rowStep = 18;

    struct Row
    {
        const char* label;
        int code;
        bool fourNotes;
    };
    static const std::array<Row, numRows>& getRowTable();

    ChordSelectionPanel();

    // The chord word of every ticked toggle in toggle order: the row's chord code, the
    // column's inversion (1 root position .. 4 third inversion), no missing members.
    std::vector<ChordCode> getChords() const;

    // Toggle k is row k / 4, column k mod 4.
    juce::ToggleButton& getToggle (int row, int column) { return *toggles.at (static_cast<size_t> (row * numColumns + column)); }
    juce::Label& getRowLabel (int row) { return *rowLabels.at (static_cast<size_t> (row)); }
    juce::Label& getColumnLabel (int column) { return *columnLabels.at (static_cast<size_t> (column)); }
    int getColumnWidth() const noexcept { return (getWidth() - labelWidth) / numColumns; }

    void resized() override;
    void buttonClicked (juce::Button*) override {}

private:
    std::vector<std::unique_ptr<juce::Label>> rowLabels, columnLabels;
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;
};

// Chord exercises: clefs, accidentals, chords, items.
class ChordGeneratorControls : public ClefAccidentalControls
{
public:
    ChordGeneratorControls (EditPanel* owner, GeneratorHost host);
    ~ChordGeneratorControls() override;

    void generate() override;
    ChordSelectionPanel& getChordsPanel() noexcept { return chords; }
    std::vector<juce::Component*> getRows() override;
    void resized() override;

private:
    SectionHeader chordsHeader { "Allowable Chords" };
    ChordSelectionPanel chords;
};

//==============================================================================
// Registers the generator panels with the edit panel's factories under "PitchGeneratorControls",
// "IntervalGeneratorControls", "ChordGeneratorControls", "RomanGeneratorControls",
// "ScaleGeneratorControls" and "SATBGeneratorControls"; each panel asks host for what it
// reaches when it is made.
void registerGeneratorPanels (PanelFactories& factories, std::function<GeneratorHost()> host);
