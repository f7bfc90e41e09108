#pragma once

#include "generators/GeneratorPanels.h"
#include "generators/ScoreGenerator.h"

#include <memory>
#include <vector>

//==============================================================================
// The first rows of the roman and scale panels: the clefs, then the key signatures.
class ClefKeyControls : public GeneratorControls
{
public:
    GenClefsPanel& getClefsPanel() noexcept { return clefs; }
    GenKeySigsPanel& getKeySigsPanel() noexcept { return keys; }

protected:
    ClefKeyControls (const juce::Identifier& id, EditPanel* owner, const juce::String& title, GeneratorHost host);

    SectionHeader clefsHeader { "Allowable Clefs" };
    GenClefsPanel clefs { 0, false };
    SectionHeader keysHeader { "Allowable Key Signatures" };
    GenKeySigsPanel keys;
};

//==============================================================================
// The roman-numeral grid: the modes ("Major" on, "Minor" off, "Mixed" off) and eleven rows
// (I to VII, N6, It, Gr, Fr) by seven columns (triads 53, 63, 64; seventh chords 7, 65, 43,
// 42), every cell unticked at start; the cells with no chord are disabled. Mixed is
// available exactly while one mode is on.
class RomanSelectionPanel : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int numRows = 11, numColumns = 7, cell = 24;

    explicit RomanSelectionPanel (const TextResources* fonts);
    ~RomanSelectionPanel() override;

    // 1 when Major is on, then 6 when Minor is on.
    std::vector<int> getModes() const;
    bool isMixedAllowed() const;
    // One choice per ticked cell (in cell order) and mode (in the given order).
    std::vector<ScoreGenerator::RomanChoice> getRomans (const std::vector<int>& modes, bool mixed) const;
    // The choice of one cell in one mode; a chord code of 0 for the cells with no chord.
    static ScoreGenerator::RomanChoice choiceFor (int row, int column, int mode, bool mixed);

    juce::Label& getModesLabel() noexcept { return modesLabel; }
    juce::ToggleButton& getMajorToggle() noexcept { return major; }
    juce::ToggleButton& getMinorToggle() noexcept { return minor; }
    juce::ToggleButton& getMixedToggle() noexcept { return mixed; }
    juce::ToggleButton& getCell (int row, int column) { return *cells.at (static_cast<size_t> (row * numColumns + column)); }
    juce::Label& getColumnLabel (int column) { return *columnLabels.at (static_cast<size_t> (column)); }
    // The heading of a row, drawn in paint; null for the glyph rows without fonts.
    juce::Drawable* getRowHeading (int row) { return headings.at (static_cast<size_t> (row)).get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::Label modesLabel { {}, "Modes:" };
    juce::ToggleButton major { "Major" }, minor { "Minor" }, mixed { "Mixed" };
    std::vector<std::unique_ptr<juce::Drawable>> headings;
    std::vector<std::unique_ptr<juce::Label>> columnLabels;
    std::vector<std::unique_ptr<juce::ToggleButton>> cells;

    JUCE_DECLARE_NON_COPYABLE (RomanSelectionPanel)
};

// Roman-numeral exercises: clefs, key signatures, romans, items; every item its own score.
class RomanGeneratorControls : public ClefKeyControls
{
public:
    RomanGeneratorControls (EditPanel* owner, GeneratorHost host);
    ~RomanGeneratorControls() override;

    void generate() override;
    RomanSelectionPanel& getRomansPanel() noexcept { return romans; }
    std::vector<juce::Component*> getRows() override;
    void resized() override;

private:
    SectionHeader romansHeader { "Allowable Romans" };
    RomanSelectionPanel romans;
};

//==============================================================================
// The nine scale forms, each a toggle: "Major", "Nat.Minor" and "Mel.Minor" ticked at start.
class GenScaleTypesPanel : public juce::Component
{
public:
    static constexpr int numKinds = 9;
    // Five rows of two toggles.
    static constexpr int preferredHeight = 120;

    GenScaleTypesPanel();

    // The scale codes (group * 256 + variant) of the ticked toggles, in toggle order.
    std::vector<int> getScaleKinds() const;
    static int scaleCodeOf (int index);

    juce::ToggleButton& getToggle (int index) { return *toggles.at (static_cast<size_t> (index)); }

    void resized() override;

private:
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;

    JUCE_DECLARE_NON_COPYABLE (GenScaleTypesPanel)
};

// How scales are written: the octave note, hidden key signatures, ascending and descending
// forms (at least one direction is always on).
class GenScaleFormattingPanel : public juce::Component, public juce::Button::Listener
{
public:
    // The octave and key-signature toggles a row each, then both directions.
    static constexpr int preferredHeight = 72;

    GenScaleFormattingPanel();
    ~GenScaleFormattingPanel() override;

    bool includeOctave() const { return octave.getToggleState(); }
    bool hideKeySignatures() const { return hideKeys.getToggleState(); }
    // 1 ascending only, 2 descending only, 3 both.
    int getDirections() const;

    juce::ToggleButton& getOctaveToggle() noexcept { return octave; }
    juce::ToggleButton& getHideKeysToggle() noexcept { return hideKeys; }
    juce::ToggleButton& getAscendingToggle() noexcept { return ascending; }
    juce::ToggleButton& getDescendingToggle() noexcept { return descending; }

    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::ToggleButton octave { "Include 8va Note" }, hideKeys { "Hide Keysigs" };
    juce::ToggleButton ascending { "Ascending" }, descending { "Descending" };

    JUCE_DECLARE_NON_COPYABLE (GenScaleFormattingPanel)
};

// Scale exercises: clefs, key signatures, scale forms, formatting, items; one score.
class ScaleGeneratorControls : public ClefKeyControls
{
public:
    ScaleGeneratorControls (EditPanel* owner, GeneratorHost host);
    ~ScaleGeneratorControls() override;

    void generate() override;
    GenScaleTypesPanel& getScaleTypesPanel() noexcept { return types; }
    GenScaleFormattingPanel& getFormattingPanel() noexcept { return formatting; }
    std::vector<juce::Component*> getRows() override;
    void resized() override;

private:
    SectionHeader typesHeader { "Allowable Scale Forms" };
    GenScaleTypesPanel types;
    SectionHeader formattingHeader { "Scale Formatting" };
    GenScaleFormattingPanel formatting;
};
