/*
 * Sets up roman-numeral and scale exercises in two side panels. The roman grid stores ticks only:
 * on a generate click getRomans() passes each ticked cell and chosen mode to choiceFor(), which
 * looks the degree and chord up in one of three tables. Tables, headings and cells share one row
 * order. The scale panel reads its kinds and directions straight from the toggles. Both generate()
 * methods check clefs, keys and their own choices in turn and insert nothing until these are
 * present.
 */
#include "generators/RomanScalePanels.h"

#include "analysis/ChordCode.h"

namespace
{
// Places the components side by side at their own widths, the group centred in a row as
// tall as the first one cut off the top of the area.
void centreGroupInRow (juce::Rectangle<int>& area, std::initializer_list<juce::Component*> group)
{
    int width = 0;
    for (auto* c : group)
        width += c->getWidth();
    // The first component alone sets the row height, so the group must not be empty, and the
    // others should be no taller than it.
    const auto row = centreInRow (area, width, (*group.begin())->getHeight());
    int x = row.getX();
    for (auto* c : group)
    {
        c->setTopLeftPosition (x, row.getY());
        x += c->getWidth();
    }
}

// The degree and chord codes of a roman row in one family of tables.
struct RomanRow
{
    ScaleDegreeCode degree;
    // A 0 means the row has no such chord; choiceFor() then returns an empty ChordCode, and the
    // grid hides those cells. The It row fills only the triad columns, the Fr row only the seventh
    // columns.
    int triad, seventh;
};

constexpr int dim = ChordType::diminishedTriad, mi = ChordType::minorTriad, ma = ChordType::majorTriad,
              it = ChordType::italianSixth, maj7 = ChordType::majorSeventh, min7 = ChordType::minorSeventh,
              dom7 = ChordType::dominantSeventh, half7 = ChordType::halfDiminishedSeventh,
              full7 = ChordType::diminishedSeventh, ger = ChordType::germanSixth, fre = ChordType::frenchSixth;

// Rows 0 to 6 go with the seven glyph headings, rows 7 to 10 with N6, It, Gr and Fr. The zeros
// stand in the same places in all three tables, and the constructor depends on that. The Swiss
// sixth is in none of them; choiceFor() puts it in.
constexpr RomanRow majorRomans[RomanSelectionPanel::numRows] = {
    { 18, ma, maj7 }, { 34, mi, min7 }, { 50, mi, min7 }, { 66, ma, maj7 }, { 82, ma, dom7 }, { 98, mi, min7 },
    { 114, dim, half7 }, { 33, ma, 0 }, { 67, it, 0 }, { 67, 0, ger }, { 34, 0, fre } };
constexpr RomanRow minorRomans[RomanSelectionPanel::numRows] = {
    { 18, mi, min7 }, { 34, dim, half7 }, { 49, ma, maj7 }, { 66, mi, min7 }, { 82, ma, dom7 }, { 97, ma, maj7 },
    { 114, dim, full7 }, { 33, ma, 0 }, { 67, it, 0 }, { 67, 0, ger }, { 34, 0, fre } };
// The minor degrees with the chords a major key borrows.
constexpr RomanRow mixedMinorRomans[RomanSelectionPanel::numRows] = {
    { 18, ma, maj7 }, { 34, mi, min7 }, { 49, ma, maj7 }, { 66, ma, maj7 }, { 82, ma, dom7 }, { 97, ma, maj7 },
    { 114, dim, half7 }, { 33, ma, 0 }, { 67, it, 0 }, { 67, 0, ger }, { 34, 0, fre } };

constexpr int germanRow = 9;
} // namespace

//==============================================================================
RomanSelectionPanel::RomanSelectionPanel (const TextResources* fonts)
{
    fitLabelToText24 (modesLabel);
    setWidthScaled (modesLabel, 0.95f);
    addAndMakeVisible (modesLabel);
    const std::pair<juce::ToggleButton*, const char*> modeToggles[] = {
        { &major, "Allow major mode." }, { &minor, "Allow minor mode." }, { &mixed, "Allow mixed mode chords." } };
    for (const auto& [toggle, tip] : modeToggles)
    {
        toggle->setTooltip (tip);
        fitToggleToText24 (*toggle);
        setWidthScaled (*toggle, 0.95f);
        toggle->addListener (this);
        addAndMakeVisible (*toggle);
    }
    // Starts the rule that major or minor is on, which buttonClicked() keeps. Mixed starts
    // enabled, as only one of the two is on.
    major.setToggleState (true, juce::dontSendNotification);

    // The result is stored even when it is null, so that a heading's index stays its row; paint()
    // skips the null ones.
    for (int r = 0; r < 7; ++r)
        headings.push_back (GeneratorGlyphs::make (fonts, static_cast<juce::juce_wchar> (0xf801 + r), 12.0f));
    for (const char* text : { "N6", "It", "Gr", "Fr" })
    {
        auto heading = std::make_unique<juce::DrawableText>();
        heading->setText (text);
        heading->setFontHeight (12.0f);
        heading->setColour (GeneratorGlyphs::colour);
        heading->setBoundingBox (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 14.0f)));
        headings.push_back (std::move (heading));
    }
    // The first three columns are triad positions, the other four seventh-chord positions; the
    // test column < 3 in choiceFor() relies on that split.
    for (const char* text : { "53", "63", "64", "7", "65", "43", "42" })
    {
        auto label = std::make_unique<juce::Label> (juce::String(), text);
        label->setSize (cell, cell);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
        columnLabels.push_back (std::move (label));
    }
    for (int k = 0; k < numRows * numColumns; ++k)
    {
        auto toggle = std::make_unique<juce::ToggleButton>();
        toggle->setSize (cell, cell);
        toggle->setTooltip ("Allow this roman.");
        // Plain minor is asked for every cell, and the answer holds for major and mixed too: the
        // tables have matching zeros, and the German row in major still has sevenths and no
        // triads.
        const auto choice = choiceFor (k / numColumns, k % numColumns, 6, false);
        // A cell without a chord is disabled and, like the interval grid's impossible cell,
        // not shown, so that the grid offers only what can be ticked.
        toggle->setEnabled (choice.chord.code() != 0);
        addChildComponent (*toggle);
        toggle->setVisible (toggle->isEnabled());
        cells.push_back (std::move (toggle));
    }
    // Must come after the loops: setSize() calls resized(), which reads columnLabels and cells.
    // The 252 equals the row height in RomanGeneratorControls::resized().
    setSize (240, 252);
}

RomanSelectionPanel::~RomanSelectionPanel() = default;

// Gives 1 for major and 6 for minor, major first; choiceFor() tests for the 1. Clicks cannot
// switch both off.
std::vector<int> RomanSelectionPanel::getModes() const
{
    std::vector<int> modes;
    if (major.getToggleState())
        modes.push_back (1);
    if (minor.getToggleState())
        modes.push_back (6);
    return modes;
}

bool RomanSelectionPanel::isMixedAllowed() const
{
    return mixed.getToggleState();
}

// Picks a table, then a chord from it. With mixed chords, mode 1 reads the minor table, so row 5
// gives { 97, ma, maj7 } instead of { 98, mi, min7 } while the choice keeps mode 1; mode 6 reads
// mixedMinorRomans, where row 3 is major instead of minor. A row outside the table is clamped.
ScoreGenerator::RomanChoice RomanSelectionPanel::choiceFor (int row, int column, int mode, bool mixedChords)
{
    const RomanRow* table = mode == 1 ? (mixedChords ? minorRomans : majorRomans)
                                      : (mixedChords ? mixedMinorRomans : minorRomans);
    const RomanRow& entry = table[juce::jlimit (0, numRows - 1, row)];
    const bool triad = column < 3;
    // Columns 0 to 2 give inversions 1 to 3 and columns 3 to 6 give 1 to 4, so the 65 column,
    // index 4, becomes 4 - 2 = 2, the first inversion.
    int inversion = triad ? column + 1 : column - 2;
    ScaleDegreeCode degree = entry.degree;
    int code = triad ? entry.triad : entry.seventh;
    // In major the German row gets its own degree and chord, and its inversions move one further,
    // wrapping after 4: 1, 2, 3, 4 become 2, 3, 4, 1. The column labelled 7 thus gives inversion 2
    // and the one labelled 42 gives 1. The triad columns stay empty.
    if (row == germanRow && mode == 1)
    {
        degree = 35;
        code = triad ? 0 : ChordType::swissSixth;
        inversion = inversion % 4 + 1;
    }
    ScoreGenerator::RomanChoice choice;
    choice.mode = static_cast<std::int16_t> (mode);
    choice.degree = degree;
    choice.chord = code == 0 ? ChordCode() : ChordCode (code, inversion, 0);
    return choice;
}

std::vector<ScoreGenerator::RomanChoice> RomanSelectionPanel::getRomans (const std::vector<int>& modes, bool mixedChords) const
{
    std::vector<ScoreGenerator::RomanChoice> romans;
    // Goes cell by cell and, within a cell, mode by mode, so two ticked cells with both modes give
    // four choices.
    for (size_t k = 0; k < cells.size(); ++k)
        if (cells[k]->getToggleState() && cells[k]->isEnabled())
            for (int mode : modes)
                romans.push_back (choiceFor ((int) k / numColumns, (int) k % numColumns, mode, mixedChords));
    return romans;
}

// Runs after the toggle has changed. Switching one mode off switches the other on and frees mixed;
// switching the second mode on clears and locks mixed, which is offered for a single mode only.
// From the start, clicking minor gives both modes; clicking major then leaves minor alone, with
// mixed free but unticked.
void RomanSelectionPanel::buttonClicked (juce::Button* button)
{
    if (button != &major && button != &minor)
        return;
    auto& other = button == &major ? minor : major;
    if (! button->getToggleState())
    {
        other.setToggleState (true, juce::dontSendNotification);
        mixed.setEnabled (true);
    }
    else if (other.getToggleState())
    {
        mixed.setToggleState (false, juce::dontSendNotification);
        mixed.setEnabled (false);
    }
}

void RomanSelectionPanel::paint (juce::Graphics& g)
{
    for (int r = 0; r < numRows; ++r)
        if (auto* heading = headings[(size_t) r].get())
        {
            const float x = r < 7 ? 4.0f : 6.0f;
            // Follows the cells in resized(), which start at 44 + 18 * r: a glyph sits 5 lower, a
            // text 1 lower.
            const float y = (float) (r < 7 ? 49 + 18 * r : 45 + 18 * r);
            heading->drawAt (g, x, y, 1.0f);
        }
}

void RomanSelectionPanel::resized()
{
    const int w = getWidth();
    int x = (w - (modesLabel.getWidth() + major.getWidth() + minor.getWidth() + mixed.getWidth())) / 2;
    for (juce::Component* c : { (juce::Component*) &modesLabel, (juce::Component*) &major, (juce::Component*) &minor,
                                (juce::Component*) &mixed })
    {
        c->setTopLeftPosition (x, 0);
        x += c->getWidth();
    }
    const int b = (w - 24) / numColumns;
    for (int c = 0; c < numColumns; ++c)
    {
        columnLabels[(size_t) c]->setTopLeftPosition (24 + c * b, 24);
        for (int r = 0; r < numRows; ++r)
            getCell (r, c).setTopLeftPosition (24 + c * b, 44 + 18 * r);
    }
}

//==============================================================================
ClefKeyControls::ClefKeyControls (const juce::Identifier& id, EditPanel* owner, const juce::String& title,
                                  GeneratorHost host)
    : GeneratorControls (id, owner, title, host), keys (host.fonts)
{
}

//==============================================================================
RomanGeneratorControls::RomanGeneratorControls (EditPanel* owner, GeneratorHost host)
    : ClefKeyControls (panelIds::romanGeneratorControls, owner, "Roman Generator", host), romans (host.fonts)
{
    showRows();
}

RomanGeneratorControls::~RomanGeneratorControls() = default;

std::vector<juce::Component*> RomanGeneratorControls::getRows()
{
    return { &clefsHeader, &clefs, &keysHeader, &keys, &romansHeader, &romans, &buttons };
}

void RomanGeneratorControls::resized()
{
    layOutRows (getContentBounds(), { { &clefsHeader, 32 }, { &clefs, 24 }, { nullptr, 16 },
                                      { &keysHeader, 32 }, { &keys, 72 }, { nullptr, 16 },
                                      { &romansHeader, 32 }, { &romans, 252 }, { nullptr, 24 },
                                      { &buttons, 60 } });
}

void RomanGeneratorControls::generate()
{
    if (! canGenerate())
        return;
    const int items = buttons.getItems();
    const auto clefCodes = clefs.getClefs();
    if (clefCodes.empty())
        return alert ("Please select one or more clefs.");
    const auto signatures = keys.getKeys();
    if (signatures.empty())
        return alert ("Please select one or more key signatures.");
    const auto modes = romans.getModes();
    if (modes.empty())
        return alert ("Please select one or more modes.");
    const auto choices = romans.getRomans (modes, romans.isMixedAllowed());
    if (choices.empty())
        return alert ("Please select one or more roman chords.");
    // One click can insert several scores here. canGenerate() was asked once, before the loop;
    // insert() skips null scores, and an empty result inserts nothing.
    for (const auto& score : ScoreGenerator::generateRomans (items, clefCodes, signatures, choices))
        insert (score);
}

//==============================================================================
namespace
{
struct ScaleKindEntry
{
    const char* text;
    bool ticked;
    int code;
};

// The position ties a toggle to its code: toggle k is built from entry k, and getScaleKinds()
// reads entry k's code back.
constexpr ScaleKindEntry scaleKindTable[GenScaleTypesPanel::numKinds] = {
    { "Major", true, 256 },     { "Nat.Minor", true, 512 }, { "Mel.Minor", true, 513 },
    { "Har.Minor", false, 514 }, { "Dorian", false, 768 },   { "Phrygian", false, 1024 },
    { "Lydian", false, 1280 },  { "Mixolydian", false, 1536 }, { "Locrian", false, 1792 } };
} // namespace

GenScaleTypesPanel::GenScaleTypesPanel()
{
    for (const auto& entry : scaleKindTable)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (entry.text);
        toggle->setToggleState (entry.ticked, juce::dontSendNotification);
        toggle->setTooltip ("Allow this kind of scale.");
        fitToggleToText24 (*toggle);
        addAndMakeVisible (*toggle);
        toggles.push_back (std::move (toggle));
    }
    setSize (240, preferredHeight);
}

int GenScaleTypesPanel::scaleCodeOf (int index)
{
    return scaleKindTable[juce::jlimit (0, numKinds - 1, index)].code;
}

std::vector<int> GenScaleTypesPanel::getScaleKinds() const
{
    std::vector<int> kinds;
    for (int k = 0; k < numKinds; ++k)
        if (toggles[(size_t) k]->getToggleState())
            kinds.push_back (scaleCodeOf (k));
    return kinds;
}

void GenScaleTypesPanel::resized()
{
    // Two columns of equal width: three names a row do not fit the panel's width.
    auto area = getLocalBounds();
    for (int k = 0; k < numKinds; k += 2)
    {
        auto line = area.removeFromTop (24);
        const int columnWidth = line.getWidth() / 2;
        toggles[(size_t) k]->setTopLeftPosition (line.getX(), line.getY());
        // With nine kinds the last line holds one toggle; without this test k = 8 would read past
        // the end of the vector.
        if (k + 1 < numKinds)
            toggles[(size_t) k + 1]->setTopLeftPosition (line.getX() + columnWidth, line.getY());
    }
}

//==============================================================================
GenScaleFormattingPanel::GenScaleFormattingPanel()
{
    const std::tuple<juce::ToggleButton*, bool, const char*> table[] = {
        { &octave, true, "Include octave note in scales." },
        { &hideKeys, false, "Notes display accidentals rather than conform to key signatures." },
        { &ascending, true, "Include ascending scale forms." },
        { &descending, false, "Include descending scale forms." } };
    for (const auto& [toggle, on, tip] : table)
    {
        toggle->setToggleState (on, juce::dontSendNotification);
        toggle->setTooltip (tip);
        fitToggleToText24 (*toggle);
        addAndMakeVisible (*toggle);
    }
    ascending.addListener (this);
    descending.addListener (this);
    setSize (240, preferredHeight);
}

GenScaleFormattingPanel::~GenScaleFormattingPanel() = default;

// The ticks add up to 1 for ascending, 2 for descending and 3 for both; clicks cannot bring it to
// 0.
int GenScaleFormattingPanel::getDirections() const
{
    return (ascending.getToggleState() ? 1 : 0) + (descending.getToggleState() ? 2 : 0);
}

// Unticking one direction ticks the other, so a click on the only ticked direction swaps the two,
// and unticking one of two leaves the other as it was.
void GenScaleFormattingPanel::buttonClicked (juce::Button* button)
{
    if (button == &ascending && ! ascending.getToggleState())
        descending.setToggleState (true, juce::dontSendNotification);
    else if (button == &descending && ! descending.getToggleState())
        ascending.setToggleState (true, juce::dontSendNotification);
}

void GenScaleFormattingPanel::resized()
{
    // The two longer names each take a row of their own.
    auto area = getLocalBounds();
    octave.setTopLeftPosition (area.getX(), area.removeFromTop (24).getY());
    hideKeys.setTopLeftPosition (area.getX(), area.removeFromTop (24).getY());
    centreGroupInRow (area, { &ascending, &descending });
}

//==============================================================================
ScaleGeneratorControls::ScaleGeneratorControls (EditPanel* owner, GeneratorHost host)
    : ClefKeyControls (panelIds::scaleGeneratorControls, owner, "Scale Generator", host)
{
    showRows();
}

ScaleGeneratorControls::~ScaleGeneratorControls() = default;

std::vector<juce::Component*> ScaleGeneratorControls::getRows()
{
    return { &clefsHeader, &clefs, &keysHeader, &keys, &typesHeader, &types, &formattingHeader, &formatting, &buttons };
}

void ScaleGeneratorControls::resized()
{
    layOutRows (getContentBounds(), { { &clefsHeader, 32 }, { &clefs, 24 }, { nullptr, 16 },
                                      { &keysHeader, 32 }, { &keys, 72 }, { nullptr, 16 },
                                      { &typesHeader, 32 }, { &types, GenScaleTypesPanel::preferredHeight }, { nullptr, 16 },
                                      { &formattingHeader, 32 }, { &formatting, GenScaleFormattingPanel::preferredHeight }, { nullptr, 24 },
                                      { &buttons, 60 } });
}

void ScaleGeneratorControls::generate()
{
    if (! canGenerate())
        return;
    const auto clefCodes = clefs.getClefs();
    if (clefCodes.empty())
        return alert ("Please select one or more clefs.");
    const auto counts = keys.getKeyCounts();
    if (counts.empty())
        return alert ("Please select one or more key signatures.");
    const auto kinds = types.getScaleKinds();
    if (kinds.empty())
        return alert ("Please select one or more scales.");
    // The directions need no check of their own, because the formatting panel keeps one ticked.
    // Keys go in as the values of getKeyCounts(), not those of getKeys() as in the roman panel.
    insert (ScoreGenerator::generateScales (clefs.getStaffs(), buttons.getItems(), clefs.getClefsEachMeasure(),
                                            formatting.includeOctave(), formatting.hideKeySignatures(),
                                            formatting.getDirections(), clefCodes, counts, kinds));
}
