/*
 * Builds the side panels that set up note, interval and chord exercises, and registers factories
 * for six generator panels. getRows() says which children a panel shows and resized() gives them
 * their heights. A generate click runs the panel's generate(), which asks canGenerate(), reads the
 * child panels, stops with an alert at the first empty choice and otherwise passes the choices to
 * ScoreGenerator and the score to insert(). The two grids remember nothing but their ticks: a
 * toggle's index gives its row and column, so texts, code tables and layout must share one order.
 */
#include "generators/GeneratorPanels.h"

#include "app/ui/PanelFactories.h"
#include "document/DocumentManager.h"
#include "document/DocumentShell.h"
#include "generators/RomanScalePanels.h"
#include "generators/SATBGeneratorPanel.h"
#include "generators/ScoreGenerator.h"

namespace
{
std::unique_ptr<juce::Label> makeHeadLabel (const juce::String& text, int width, int height)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setSize (width, height);
    label->setJustificationType (juce::Justification::centred);
    return label;
}

std::unique_ptr<juce::ToggleButton> makeGridToggle (const juce::String& tooltip, int width, int height,
                                                    juce::Button::Listener* listener)
{
    auto toggle = std::make_unique<juce::ToggleButton>();
    toggle->setSize (width, height);
    toggle->setTooltip (tooltip);
    toggle->addListener (listener);
    return toggle;
}
} // namespace

//==============================================================================
GeneratorControls::GeneratorControls (const juce::Identifier& id, EditPanel* owner, const juce::String& title,
                                      GeneratorHost host_)
    : ControlPanel (id, owner), host (host_)
{
    setName (title);
}

// Looks the main window up afresh on each call, because it can be null or stop allowing insertions
// between two clicks.
bool GeneratorControls::canGenerate() const
{
    if (host.manager == nullptr)
        return false;
    auto* window = host.manager->getMainWindow();
    return window != nullptr && window->allowsInsertion();
}

void GeneratorControls::buttonClicked (juce::Button* button)
{
    if (button == &buttons.getGenerateButton())
        generate();
}

// The area is a copy that removeFromTop() shortens, so each row starts where the last one ended:
// in the pitch panel the header takes 0 to 32, the clefs 32 to 80, the gap 80 to 96. When the area
// is too short, the later rows get what is left, down to height 0.
void GeneratorControls::layOutRows (juce::Rectangle<int> area, std::initializer_list<LayoutRow> rows)
{
    for (const auto& row : rows)
    {
        const auto slice = area.removeFromTop (row.height);
        if (row.component != nullptr)
            row.component->setBounds (slice);
    }
}

// getRows() is pure virtual here, so this must run from the constructor of a concrete panel; from
// a base constructor it would not reach that panel's list. The children are members of the panels,
// and adding them passes no ownership.
void GeneratorControls::showRows()
{
    for (auto* child : getRows())
        addAndMakeVisible (child);
}

// The title is the component name set in the constructor. Without a shell the message is dropped,
// but the caller still stops and inserts nothing.
void GeneratorControls::alert (const juce::String& message)
{
    if (host.shell != nullptr)
        ScoreGenerator::showAlert (*host.shell, getName(), message);
}

// A null score is skipped without an alert. The caller keeps ownership; in this file's panels the
// score is a temporary destroyed right after the call.
void GeneratorControls::insert (const std::unique_ptr<menc::Score>& score)
{
    if (score != nullptr && host.manager != nullptr)
        ScoreGenerator::insertIntoDocument (*score, *host.manager);
}

//==============================================================================
ClefAccidentalControls::ClefAccidentalControls (const juce::Identifier& id, EditPanel* owner, const juce::String& title,
                                                GeneratorHost host, const juce::String& clefsTitle, int maximumStaffs,
                                                bool showNone)
    : GeneratorControls (id, owner, title, host),
      clefsHeader (clefsTitle),
      clefs (maximumStaffs, true),
      accidentals (showNone, host.fonts)
{
}

//==============================================================================
PitchGeneratorControls::PitchGeneratorControls (EditPanel* owner, GeneratorHost host)
    : ClefAccidentalControls (panelIds::pitchGeneratorControls, owner, "Pitch Generator", host, "Allowable Clefs", 0, true)
{
    // The pitch exercise offers all three accidental choices.
    accidentals.getNoneToggle().setEnabled (true);
    showRows();
}

PitchGeneratorControls::~PitchGeneratorControls() = default;

// Must name the same children as resized(): one missing here would get bounds but never be shown.
// Gaps appear only in resized().
std::vector<juce::Component*> PitchGeneratorControls::getRows()
{
    return { &clefsHeader, &clefs, &accidentalsHeader, &accidentals, &buttons };
}

void PitchGeneratorControls::resized()
{
    layOutRows (getContentBounds(), { { &clefsHeader, 32 }, { &clefs, 48 }, { nullptr, 16 },
                                      { &accidentalsHeader, 32 }, { &accidentals, 24 }, { nullptr, 24 },
                                      { &buttons, 60 } });
}

// Leaves silently before validating, so that a click that could not insert anyway raises no alert
// about missing clefs.
void PitchGeneratorControls::generate()
{
    if (! canGenerate())
        return;
    const auto clefCodes = clefs.getClefs();
    if (clefCodes.empty())
        return alert ("Please select one or more clefs.");
    insert (ScoreGenerator::generatePitches (clefs.getStaffs(), buttons.getItems(), accidentals.getMode(), clefCodes,
                                             clefs.getClefsEachMeasure()));
}

//==============================================================================
GenIntervalsPanel::GenIntervalsPanel()
{
    // These texts must keep the order of the code arrays in getIntervals(): qualities by column,
    // sizes by row. A toggle knows nothing but its index, so swapping two texts here would make a
    // tick select another interval than the one shown.
    const char* const perfectQualities[] = { "d", "P", "A" };
    const char* const perfectSizes[] = { "1", "4", "5", "8", "11", "12" };
    const char* const imperfectQualities[] = { "d", "m", "M", "A" };
    const char* const imperfectSizes[] = { "2", "3", "6", "7", "9", "10" };
    const auto fill = [this] (Labels& qualityLabels, const char* const* qualities, int columns, Labels& sizeLabels,
                              const char* const* sizes, Toggles& toggles)
    {
        for (int c = 0; c < columns; ++c)
            qualityLabels.push_back (makeHeadLabel (qualities[c], cell, cell));
        for (int r = 0; r < rows; ++r)
            sizeLabels.push_back (makeHeadLabel (sizes[r], cell, cell));
        for (int k = 0; k < rows * columns; ++k)
            toggles.push_back (makeGridToggle ("Allow this interval.", cell, cell, this));
        for (auto* labels : { &qualityLabels, &sizeLabels })
            for (auto& label : *labels)
                addAndMakeVisible (*label);
        for (auto& toggle : toggles)
            addAndMakeVisible (*toggle);
    };
    fill (perfectQualityLabels, perfectQualities, perfectColumns, perfectSizeLabels, perfectSizes, perfectToggles);
    fill (imperfectQualityLabels, imperfectQualities, imperfectColumns, imperfectSizeLabels, imperfectSizes, imperfectToggles);
    // No diminished unison.
    perfectToggles.front()->setVisible (false);
    // Toggle 0 is hidden rather than left out, because removing it would shift the index of the 17
    // after it, and with it their quality and size.
    perfectToggles.front()->setEnabled (false);
    // setSize() calls resized(), which indexes the label and toggle vectors, so they must be
    // filled first. The height is 24 * 7 = 168, this panel's row height in
    // IntervalGeneratorControls::resized().
    setSize (240, cell * (rows + 1));
}

// Splits a grid size into a number from 1 to 8 and added octaves. Size 5 gives 5 and 0, size 8
// gives 8 and 0, and size 12 gives 11 % 7 + 1 = 5 and 10 / 7 = 1, a fifth plus an octave.
IntervalWord GenIntervalsPanel::intervalOfSize (IntervalQualityCode quality, int size)
{
    // 8 is kept apart because the formula would turn it into 7 % 7 + 1 = 1, a unison.
    const int number = size == 8 ? 8 : ((size - 1) % 7) + 1;
    const int octaves = size <= 8 ? 0 : (size - 2) / 7;
    return IntervalWord (quality, number, octaves, true);
}

// Decodes the ticks by index alone. Toggle 10 of the second grid has column 10 % 4 = 2 and row 10
// / 4 = 2, a major sixth. Without a tick the vector is empty, which generate() reports.
std::vector<IntervalWord> GenIntervalsPanel::getIntervals() const
{
    static constexpr IntervalQualityCode perfectQualities[] = { IntervalQuality::diminished, IntervalQuality::perfect,
                                                                IntervalQuality::augmented };
    static constexpr int perfectSizes[] = { 1, 4, 5, 8, 11, 12 };
    static constexpr IntervalQualityCode imperfectQualities[] = { IntervalQuality::diminished, IntervalQuality::minor,
                                                                  IntervalQuality::major, IntervalQuality::augmented };
    static constexpr int imperfectSizes[] = { 2, 3, 6, 7, 9, 10 };
    std::vector<IntervalWord> intervals;
    for (size_t k = 0; k < perfectToggles.size(); ++k)
        if (perfectToggles[k]->getToggleState())
            intervals.push_back (intervalOfSize (perfectQualities[k % perfectColumns], perfectSizes[k / perfectColumns]));
    for (size_t k = 0; k < imperfectToggles.size(); ++k)
        if (imperfectToggles[k]->getToggleState())
            intervals.push_back (intervalOfSize (imperfectQualities[k % imperfectColumns], imperfectSizes[k / imperfectColumns]));
    return intervals;
}

void GenIntervalsPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::silver);
    // At width 240 this is 12 + 100 = 112, between the first grid's right edge at 96 and the
    // second grid's size labels at 116.
    const float x = (float) getDividerX();
    g.drawLine (x, 4.0f, x, (float) (getHeight() - 4));
}

// Sets positions only; the sizes were fixed when the children were made. The first grid hangs on
// the left edge and the second on the right, so extra width opens up between them.
void GenIntervalsPanel::resized()
{
    const int w = getWidth();
    for (int c = 0; c < perfectColumns; ++c)
        perfectQualityLabels[(size_t) c]->setTopLeftPosition (cell + c * cell, 0);
    for (int c = 0; c < imperfectColumns; ++c)
        imperfectQualityLabels[(size_t) c]->setTopLeftPosition (w - 100 + c * cell, 0);
    for (int r = 0; r < rows; ++r)
    {
        const int y = cell + r * cell;
        perfectSizeLabels[(size_t) r]->setTopLeftPosition (0, y);
        imperfectSizeLabels[(size_t) r]->setTopLeftPosition (w - 124, y);
        for (int c = 0; c < perfectColumns; ++c)
            perfectToggles[(size_t) (r * perfectColumns + c)]->setTopLeftPosition (cell + c * cell, y);
        for (int c = 0; c < imperfectColumns; ++c)
            imperfectToggles[(size_t) (r * imperfectColumns + c)]->setTopLeftPosition (w - 100 + c * cell, y);
    }
}

//==============================================================================
IntervalGeneratorControls::IntervalGeneratorControls (EditPanel* owner, GeneratorHost host)
    : ClefAccidentalControls (panelIds::intervalGeneratorControls, owner, "Interval Generator", host,
                              "Staffs & Allowable Clefs", 2, false)
{
    showRows();
}

IntervalGeneratorControls::~IntervalGeneratorControls() = default;

std::vector<juce::Component*> IntervalGeneratorControls::getRows()
{
    return { &clefsHeader, &clefs, &accidentalsHeader, &accidentals, &intervalsHeader, &intervals, &buttons };
}

// This panel passes a staff maximum of 2 and gives its clefs 76, where the pitch and chord panels
// pass 0 and give 48. The grid's 168 must follow cell * (rows + 1).
void IntervalGeneratorControls::resized()
{
    layOutRows (getContentBounds(), { { &clefsHeader, 32 }, { &clefs, 76 }, { nullptr, 16 },
                                      { &accidentalsHeader, 32 }, { &accidentals, 24 }, { nullptr, 16 },
                                      { &intervalsHeader, 32 }, { &intervals, 168 }, { nullptr, 24 },
                                      { &buttons, 60 } });
}

void IntervalGeneratorControls::generate()
{
    if (! canGenerate())
        return;
    const auto clefCodes = clefs.getClefs();
    if (clefCodes.empty())
        return alert ("Please select one or more clefs.");
    const auto allowed = intervals.getIntervals();
    if (allowed.empty())
        return alert ("Please select one or more intervals.");
    insert (ScoreGenerator::generateIntervals (clefs.getStaffs(), buttons.getItems(), accidentals.getMode(), clefCodes,
                                               clefs.getClefsEachMeasure(), allowed));
}

//==============================================================================
const std::array<ChordSelectionPanel::Row, ChordSelectionPanel::numRows>& ChordSelectionPanel::getRowTable()
{
    // Built once, on the first call. An entry's position is its grid row, so moving one moves its
    // label, code and toggles together; a new row also needs a higher numRows. fourNotes is false
    // for d, m, M, + and It, which have three notes.
    static const std::array<Row, numRows> table { {
        { "d", ChordType::diminishedTriad, false },
        { "m", ChordType::minorTriad, false },
        { "M", ChordType::majorTriad, false },
        { "+", ChordType::augmentedTriad, false },
        { "dd", ChordType::diminishedSeventh, true },
        { "dm", ChordType::halfDiminishedSeventh, true },
        { "mm", ChordType::minorSeventh, true },
        { "Mm", ChordType::dominantSeventh, true },
        { "MM", ChordType::majorSeventh, true },
        { "It", ChordType::italianSixth, false },
        { "Gr", ChordType::germanSixth, true },
        { "Fr", ChordType::frenchSixth, true },
        { "Sw", ChordType::swissSixth, true },
    } };
    return table;
}

ChordSelectionPanel::ChordSelectionPanel()
{
    for (const auto& row : getRowTable())
        rowLabels.push_back (makeHeadLabel (row.label, labelWidth - 4, rowStep));
    for (const char* head : { "Root", "1st", "2nd", "3rd" })
        columnLabels.push_back (makeHeadLabel (head, 40, top));
    for (int k = 0; k < numRows * numColumns; ++k)
        toggles.push_back (makeGridToggle ("Allow this chord.", 32, 24, this));
    // A three-note chord has no third inversion. Its toggle is disabled but stays visible, unlike
    // the interval grid's diminished unison, and keeps its index: in row 0 that is toggle 3.
    for (int r = 0; r < numRows; ++r)
        if (! getRowTable()[(size_t) r].fourNotes)
            getToggle (r, numColumns - 1).setEnabled (false);
    for (auto* labels : { &rowLabels, &columnLabels })
        for (auto& label : *labels)
        {
            // Replaces the centred alignment that makeHeadLabel() sets.
            label->setJustificationType (juce::Justification::centredLeft);
            addAndMakeVisible (*label);
        }
    for (auto& toggle : toggles)
        addAndMakeVisible (*toggle);
    // Comes last because it triggers resized(), which reads all three vectors. The lowest toggles
    // end at 20 + 12 * 18 + 24 = 260, inside the 264.
    setSize (240, 264);
}

std::vector<ChordCode> ChordSelectionPanel::getChords() const
{
    std::vector<ChordCode> chords;
    // Toggle 30 is row 30 / 4 = 7, the dominant seventh, and column 30 % 4 = 2, so its inversion
    // is rootPosition + 2, the second inversion.
    for (size_t k = 0; k < toggles.size(); ++k)
        if (toggles[k]->getToggleState())
            chords.emplace_back (getRowTable()[k / numColumns].code, ChordInversion::rootPosition + (int) (k % numColumns), 0);
    return chords;
}

void ChordSelectionPanel::resized()
{
    const int column = getColumnWidth();
    for (int c = 0; c < numColumns; ++c)
        columnLabels[(size_t) c]->setTopLeftPosition (labelWidth + c * column, 0);
    for (int r = 0; r < numRows; ++r)
    {
        const int y = top + rowStep * r;
        rowLabels[(size_t) r]->setTopLeftPosition (4, y);
        for (int c = 0; c < numColumns; ++c)
            getToggle (r, c).setTopLeftPosition (labelWidth + c * column, y);
    }
}

//==============================================================================
ChordGeneratorControls::ChordGeneratorControls (EditPanel* owner, GeneratorHost host)
    : ClefAccidentalControls (panelIds::chordGeneratorControls, owner, "Chord Generator", host, "Allowable Clefs", 0, false)
{
    showRows();
}

ChordGeneratorControls::~ChordGeneratorControls() = default;

std::vector<juce::Component*> ChordGeneratorControls::getRows()
{
    return { &clefsHeader, &clefs, &accidentalsHeader, &accidentals, &chordsHeader, &chords, &buttons };
}

void ChordGeneratorControls::resized()
{
    layOutRows (getContentBounds(), { { &clefsHeader, 32 }, { &clefs, 48 }, { nullptr, 16 },
                                      { &accidentalsHeader, 32 }, { &accidentals, 24 }, { nullptr, 16 },
                                      { &chordsHeader, 32 }, { &chords, 264 }, { nullptr, 24 },
                                      { &buttons, 60 } });
}

void ChordGeneratorControls::generate()
{
    if (! canGenerate())
        return;
    const auto clefCodes = clefs.getClefs();
    if (clefCodes.empty())
        return alert ("Please select one or more clefs.");
    const auto allowed = chords.getChords();
    if (allowed.empty())
        return alert ("Please select one or more chords.");
    insert (ScoreGenerator::generateChords (clefs.getStaffs(), buttons.getItems(), accidentals.getMode(), clefCodes,
                                            clefs.getClefsEachMeasure(), allowed));
}

//==============================================================================
void registerGeneratorPanels (PanelFactories& factories, std::function<GeneratorHost()> host)
{
    // hostNow is copied into six factory lambdas. Through the shared pointer they all use one host
    // function, which lives as long as any of them; a plain capture would copy the function and
    // its state for each.
    const auto shared = std::make_shared<std::function<GeneratorHost()>> (std::move (host));
    // Runs when a panel is made, not when it is registered; the panel then keeps its copy of the
    // host, so later changes do not reach it. An empty function gives a host of null pointers,
    // with which canGenerate() is false.
    const auto hostNow = [shared] { return *shared ? (*shared)() : GeneratorHost {}; };
    factories.setControlPanel (panelIds::pitchGeneratorControls, [hostNow] (EditPanel& owner)
    {
        return std::make_unique<PitchGeneratorControls> (&owner, hostNow());
    });
    factories.setControlPanel (panelIds::intervalGeneratorControls, [hostNow] (EditPanel& owner)
    {
        return std::make_unique<IntervalGeneratorControls> (&owner, hostNow());
    });
    factories.setControlPanel (panelIds::chordGeneratorControls, [hostNow] (EditPanel& owner)
    {
        return std::make_unique<ChordGeneratorControls> (&owner, hostNow());
    });
    factories.setControlPanel (panelIds::romanGeneratorControls, [hostNow] (EditPanel& owner)
    {
        return std::make_unique<RomanGeneratorControls> (&owner, hostNow());
    });
    factories.setControlPanel (panelIds::scaleGeneratorControls, [hostNow] (EditPanel& owner)
    {
        return std::make_unique<ScaleGeneratorControls> (&owner, hostNow());
    });
    factories.setControlPanel (panelIds::satbGeneratorControls, [hostNow] (EditPanel& owner)
    {
        return std::make_unique<SATBGeneratorControls> (&owner, hostNow());
    });
}
