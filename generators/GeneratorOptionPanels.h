#pragma once

#include "music/MusicCode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class TextResources;

// The option components that the generator panels share: allowed clefs with the number of
// staffs, allowed accidentals, allowed key signatures, and the number of items with the
// "Generate" button. The options live only in the controls: a panel made anew shows the
// defaults again.

// The glyphs of the music text font the option components draw; without fonts (null) they
// draw nothing.
struct GeneratorGlyphs
{
    static constexpr juce::juce_wchar flat = 0xe260, sharp = 0xe262, doubleSharp = 0xe263, doubleFlat = 0xe264;
    // The colour of the glyphs and headings drawn on the dark panels.
    static inline const juce::Colour colour = juce::Colours::white;
    // The glyph as a drawable of the size; null without fonts.
    static std::unique_ptr<juce::Drawable> make (const TextResources* fonts, juce::juce_wchar codePoint, float size);
};

// Allowed clefs ("Treble", "Bass", "Alto" ticked, "Tenor" not), optionally the number of
// staffs (1 to the maximum) and whether each measure draws a new clef.
class GenClefsPanel : public juce::Component
{
public:
    static constexpr int staffsRowHeight = 28;
    static constexpr int eachMeasureRowHeight = 24;

    // A maximum above 0 shows the Staffs label and slider (range 1 to the maximum, value 1),
    // disabled when the maximum is below 2; the flag shows the "Clefs Each Measure" toggle.
    GenClefsPanel (int maximumStaffs, bool showClefsEachMeasure);

    // The codes of the ticked clefs, always in the order treble, bass, alto, tenor.
    std::vector<ClefCode> getClefs() const;
    // The slider's value when it is shown, else 0.
    int getStaffs() const;
    // The toggle's state when it is shown, else false.
    bool getClefsEachMeasure() const;

    // The height the rows need.
    int getPreferredHeight() const;

    juce::Label& getStaffsLabel() noexcept { return staffsLabel; }
    juce::Slider& getStaffsSlider() noexcept { return staffsSlider; }
    juce::ToggleButton& getClefToggle (int index) { return *clefToggles.at (static_cast<size_t> (index)); }
    juce::ToggleButton& getClefsEachMeasureToggle() noexcept { return clefsEachMeasure; }
    static constexpr int numClefs = 4;

    void resized() override;

private:
    juce::Label staffsLabel { {}, "Staffs" };
    juce::Slider staffsSlider { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    std::vector<std::unique_ptr<juce::ToggleButton>> clefToggles;
    juce::ToggleButton clefsEachMeasure { "Clefs Each Measure" };
    const std::vector<ClefCode> clefCodes { Clef::treble, Clef::bass, Clef::alto, Clef::tenor };
    bool staffsShown;
    bool eachMeasureShown;

    JUCE_DECLARE_NON_COPYABLE (GenClefsPanel)
};

// Which accidentals may appear: "None" (only where offered), single ones (the default) or
// also double ones; one radio group.
class GenAccidentalsPanel : public juce::Component
{
public:
    static constexpr int radioGroup = 200;

    // With the flag "None" is shown, but disabled until the owner enables it.
    GenAccidentalsPanel (bool showNone, const TextResources* fonts);

    // 1 when the single-accidentals toggle is ticked, else 2 when the double one is, else 0.
    int getMode() const;

    juce::ToggleButton& getNoneToggle() noexcept { return none; }
    juce::ToggleButton& getSinglesToggle() noexcept { return singles; }
    juce::ToggleButton& getDoublesToggle() noexcept { return doubles; }
    bool hasGlyphs() const noexcept { return sharp != nullptr; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::ToggleButton none { "None" };
    juce::ToggleButton singles, doubles;
    std::unique_ptr<juce::Drawable> sharp, flat, doubleSharp, doubleFlat;
    bool noneShown;

    JUCE_DECLARE_NON_COPYABLE (GenAccidentalsPanel)
};

// Allowed key signatures: a row of sharp keys with 0 to 7 sharps and a row of flat keys
// with 1 to 7 flats; up to three of either are ticked at start.
class GenKeySigsPanel : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int numKeys = 15;

    explicit GenKeySigsPanel (const TextResources* fonts);

    // The signed accidental counts of the ticked keys, ascending: flats as -7 .. -1, then
    // sharps 0 .. 7.
    std::vector<int> getKeyCounts() const;
    // Each count + 8: the tonic index of the major key with that signature.
    std::vector<int> getKeys() const;

    // Toggles 0 to 7: 0 to 7 sharps; toggles 8 to 14: 1 to 7 flats.
    juce::ToggleButton& getKeyToggle (int index) { return *keyToggles.at (static_cast<size_t> (index)); }
    juce::Label& getColumnLabel (int index) { return *columnLabels.at (static_cast<size_t> (index)); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}

private:
    std::vector<std::unique_ptr<juce::Label>> columnLabels;
    std::vector<std::unique_ptr<juce::ToggleButton>> keyToggles;
    std::unique_ptr<juce::Drawable> sharp, flat;

    JUCE_DECLARE_NON_COPYABLE (GenKeySigsPanel)
};

// The number of items (1 to 20, 4 at start) and the "Generate" button, whose clicks go to
// the listener.
class GenButtonPanel : public juce::Component
{
public:
    static constexpr int rowHeight = 28;

    explicit GenButtonPanel (juce::Button::Listener* listener);

    int getItems() const;

    juce::Label& getItemsLabel() noexcept { return itemsLabel; }
    juce::Slider& getItemsSlider() noexcept { return itemsSlider; }
    juce::TextButton& getGenerateButton() noexcept { return generate; }

    void resized() override;

private:
    juce::Label itemsLabel { {}, "Items" };
    juce::Slider itemsSlider { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::TextButton generate { "Generate" };

    JUCE_DECLARE_NON_COPYABLE (GenButtonPanel)
};
