/*
 * Builds the option components shared by the generator panels and turns the state of their
 * controls into plain values: clef codes, a staff count, an accidental mode, key signatures and an
 * item count. The getters read the toggles and sliders at the moment of the call, so there is no
 * second copy of the options to keep in step. Each constructor prepares and sizes its child
 * controls first and calls setSize last, because setSize runs resized(), which lays the children
 * out by their sizes. Glyphs are made once in the constructors, and paint() draws them beside the
 * toggles.
 */
#include "generators/GeneratorOptionPanels.h"

#include "app/ui/ButtonImages.h"
#include "app/ui/Panels.h"

namespace
{
const juce::Colour glyphColour = GeneratorGlyphs::colour;

// A text-less toggle of 24 by 24 with the tooltip.
void setUpPlainToggle (juce::ToggleButton& toggle, const juce::String& tooltip, bool ticked)
{
    // The size given here stays: resized() of the accidentals and key panels only moves these
    // toggles.
    toggle.setSize (24, 24);
    toggle.setTooltip (tooltip);
    toggle.setToggleState (ticked, juce::dontSendNotification);
}

void drawGlyph (juce::Graphics& g, const std::unique_ptr<juce::Drawable>& glyph, int x, int y)
{
    // Panels made without fonts hold null glyphs, so their paint() passes through here without
    // drawing.
    if (glyph != nullptr)
        glyph->drawAt (g, (float) x, (float) y, 1.0f);
}
} // namespace

std::unique_ptr<juce::Drawable> GeneratorGlyphs::make (const TextResources* fonts, juce::juce_wchar codePoint, float size)
{
    if (fonts == nullptr)
        return nullptr;
    return makeGlyphDrawable (*fonts, codePoint, size, glyphColour);
}

//==============================================================================
GenClefsPanel::GenClefsPanel (int maximumStaffs, bool showClefsEachMeasure)
    : staffsShown (maximumStaffs > 0), eachMeasureShown (showClefsEachMeasure)
{
    fitLabelToText (staffsLabel, staffsRowHeight);
    stylePanelSlider (staffsSlider);
    // A maximum of 1 leaves a disabled slider at 1 (a range needs two ends).
    staffsSlider.setRange (1.0, (double) std::max (maximumStaffs, 2), 1.0);
    staffsSlider.setValue (1.0, juce::dontSendNotification);
    staffsSlider.setTooltip ("Set number of staffs in score.");
    if (staffsShown)
    {
        addAndMakeVisible (staffsLabel);
        addAndMakeVisible (staffsSlider);
        staffsLabel.setEnabled (maximumStaffs >= 2);
        staffsSlider.setEnabled (maximumStaffs >= 2);
    }

    // The order must match clefCodes, because getClefs() pairs toggle i with code i.
    const char* const names[numClefs] = { "Treble", "Bass", "Alto", "Tenor" };
    for (int i = 0; i < numClefs; ++i)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (names[i]);
        toggle->setTooltip ("Allow this clef.");
        fitToggleToText24 (*toggle);
        setWidthScaled (*toggle, 0.95f);
        toggle->setToggleState (i < 3, juce::dontSendNotification);
        addAndMakeVisible (*toggle);
        clefToggles.push_back (std::move (toggle));
    }

    clefsEachMeasure.setTooltip ("Pick a new clef each measure.");
    fitToggleToText24 (clefsEachMeasure);
    // Ticked even when it is not shown; getClefsEachMeasure() checks eachMeasureShown as well, so
    // a hidden toggle still reports false.
    clefsEachMeasure.setToggleState (true, juce::dontSendNotification);
    if (eachMeasureShown)
        addAndMakeVisible (clefsEachMeasure);

    // Must follow the loop above, since getPreferredHeight() reads the first clef toggle.
    setSize (240, getPreferredHeight());
}

std::vector<ClefCode> GenClefsPanel::getClefs() const
{
    std::vector<ClefCode> clefs;
    // Nothing forces a tick, so the list is empty when the user has cleared every clef.
    for (size_t i = 0; i < clefToggles.size(); ++i)
        if (clefToggles[i]->getToggleState())
            clefs.push_back (clefCodes[i]);
    return clefs;
}

// The slider moves in steps of 1, so the cast loses nothing.
int GenClefsPanel::getStaffs() const { return staffsShown ? (int) staffsSlider.getValue() : 0; }

bool GenClefsPanel::getClefsEachMeasure() const { return eachMeasureShown && clefsEachMeasure.getToggleState(); }

int GenClefsPanel::getPreferredHeight() const
{
    return (staffsShown ? staffsRowHeight : 0) + (eachMeasureShown ? eachMeasureRowHeight : 0)
           + clefToggles.front()->getHeight();
}

void GenClefsPanel::resized()
{
    // The rows come in the order staffs, each-measure toggle, clefs, and a row that is not shown
    // is skipped, just as getPreferredHeight() leaves out its height.
    auto area = getLocalBounds();
    if (staffsShown)
    {
        auto row = centreInRow (area, staffsLabel.getWidth() + staffsSlider.getWidth(), staffsRowHeight);
        staffsLabel.setBounds (row.removeFromLeft (staffsLabel.getWidth()));
        staffsSlider.setBounds (row.removeFromLeft (staffsSlider.getWidth()));
    }
    if (eachMeasureShown)
        clefsEachMeasure.setBounds (centreInRow (area, clefsEachMeasure.getWidth(), eachMeasureRowHeight));
    // The widths are summed first so that the clef toggles are centred as one block and then cut
    // off from its left.
    int rowWidth = 0;
    for (const auto& toggle : clefToggles)
        rowWidth += toggle->getWidth();
    auto row = centreInRow (area, rowWidth, clefToggles.front()->getHeight());
    for (auto& toggle : clefToggles)
        toggle->setBounds (row.removeFromLeft (toggle->getWidth()));
}

//==============================================================================
GenAccidentalsPanel::GenAccidentalsPanel (bool showNone, const TextResources* fonts) : noneShown (showNone)
{
    none.setTooltip ("Only allow diatonic pitches.");
    fitToggleToText24 (none);
    setUpPlainToggle (singles, "Allow sharps and flats.", true);
    setUpPlainToggle (doubles, "Allow sharps, flats, double-sharps, and double-flats.", false);
    // JUCE applies a radio group among the children of one parent, so two of these panels can
    // share the id without unticking each other's toggles.
    for (auto* toggle : { &none, &singles, &doubles })
        toggle->setRadioGroupId (radioGroup, juce::dontSendNotification);
    // Disabled until an owner that offers it enables it.
    none.setEnabled (false);
    if (noneShown)
        addAndMakeVisible (none);
    addAndMakeVisible (singles);
    addAndMakeVisible (doubles);

    sharp = GeneratorGlyphs::make (fonts, GeneratorGlyphs::sharp, 16.0f);
    flat = GeneratorGlyphs::make (fonts, GeneratorGlyphs::flat, 16.0f);
    doubleSharp = GeneratorGlyphs::make (fonts, GeneratorGlyphs::doubleSharp, 8.0f);
    doubleFlat = GeneratorGlyphs::make (fonts, GeneratorGlyphs::doubleFlat, 16.0f);
    setSize (240, 24);
}

int GenAccidentalsPanel::getMode() const
{
    if (singles.getToggleState())
        return 1;
    if (doubles.getToggleState())
        return 2;
    return 0;
}

void GenAccidentalsPanel::paint (juce::Graphics& g)
{
    // Glyphs are placed from the right edges of the toggles, so they follow resized(). At width
    // 240 without "None", singles ends at 64 and its glyphs start at 64 and 76; doubles ends at
    // 144 and its glyphs start at 144, 156, 170 and 180.
    const int x1 = singles.getRight(), y1 = singles.getY() + 6;
    drawGlyph (g, sharp, x1, y1);
    drawGlyph (g, flat, x1 + 12, y1);
    const int x2 = doubles.getRight(), y2 = doubles.getY();
    drawGlyph (g, sharp, x2, y2 + 6);
    drawGlyph (g, flat, x2 + 12, y2 + 6);
    // This glyph is made at size 8 instead of 16, hence its own offsets: 2 further right and 4
    // lower than the others.
    drawGlyph (g, doubleSharp, x2 + 24 + 2, y2 + 10);
    drawGlyph (g, doubleFlat, x2 + 36, y2 + 6);
}

void GenAccidentalsPanel::resized()
{
    const int w = getWidth();
    if (noneShown)
    {
        none.setTopLeftPosition (0, 0);
        singles.setTopLeftPosition (w / 3, 0);
        doubles.setTopLeftPosition (2 * w / 3, 0);
    }
    else
    {
        singles.setTopLeftPosition (w / 6, 0);
        doubles.setTopLeftPosition (w / 2, 0);
    }
}

//==============================================================================
GenKeySigsPanel::GenKeySigsPanel (const TextResources* fonts)
{
    for (int i = 0; i < 8; ++i)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), juce::String (i));
        label->setSize (24, 24);
        addAndMakeVisible (*label);
        columnLabels.push_back (std::move (label));
    }
    // Indexes 0 to 7 are the sharp keys and 8 to 14 the flat ones, so 0 to 3 sharps and 1 to 3
    // flats start ticked.
    const bool ticked[numKeys] = { true, true, true, true, false, false, false, false,
                                   true, true, true, false, false, false, false };
    for (int i = 0; i < numKeys; ++i)
    {
        auto toggle = std::make_unique<juce::ToggleButton>();
        setUpPlainToggle (*toggle, "Allow this key.", ticked[i]);
        toggle->addListener (this);
        addAndMakeVisible (*toggle);
        keyToggles.push_back (std::move (toggle));
    }
    sharp = GeneratorGlyphs::make (fonts, GeneratorGlyphs::sharp, 16.0f);
    flat = GeneratorGlyphs::make (fonts, GeneratorGlyphs::flat, 16.0f);
    setSize (240, 72);
}

std::vector<int> GenKeySigsPanel::getKeyCounts() const
{
    std::vector<int> counts;
    // Runs backwards so that the result ascends: toggle 14 gives -7 and toggle 8 gives -1. The key
    // without accidentals comes only from toggle 0 in the second loop.
    for (int t = numKeys - 1; t >= 8; --t)
        if (keyToggles[(size_t) t]->getToggleState())
            counts.push_back (-(t - 7));
    for (int t = 0; t < 8; ++t)
        if (keyToggles[(size_t) t]->getToggleState())
            counts.push_back (t);
    return counts;
}

std::vector<int> GenKeySigsPanel::getKeys() const
{
    std::vector<int> keys;
    // Three flats give 5, no accidentals 8 and two sharps 10. The range 1 to 15 is the numbering
    // of signature positions that FourPartTemplate::prepareTranspositions takes.
    for (const int count : getKeyCounts())
        keys.push_back (count + 8);
    return keys;
}

void GenKeySigsPanel::paint (juce::Graphics& g)
{
    drawGlyph (g, sharp, 4, 28);
    drawGlyph (g, flat, 4, 52);
}

void GenKeySigsPanel::resized()
{
    // The left 24 pixels are kept for the row glyphs. At width 240 a column is 27 wide and the
    // last toggle spans 213 to 237; below a width of 216 the columns get narrower than the
    // 24-pixel toggles, which then overlap.
    const int column = (getWidth() - 24) / 8;
    for (int c = 0; c < 8; ++c)
    {
        columnLabels[(size_t) c]->setTopLeftPosition (24 + c * column, 0);
        keyToggles[(size_t) c]->setTopLeftPosition (24 + c * column, 24);
    }
    // Starts at column 1 so that each flat key stands under the label with its count; column 0 has
    // no toggle in this row.
    for (int flats = 1; flats <= 7; ++flats)
        keyToggles[(size_t) (7 + flats)]->setTopLeftPosition (24 + flats * column, 48);
}

//==============================================================================
GenButtonPanel::GenButtonPanel (juce::Button::Listener* listener)
{
    fitLabelToText (itemsLabel, rowHeight);
    stylePanelSlider (itemsSlider);
    itemsSlider.setRange (1.0, 20.0, 1.0);
    itemsSlider.setValue (4.0, juce::dontSendNotification);
    itemsSlider.setTooltip ("Set number of score items to generate.");
    fitButtonToText28 (generate);
    generate.setTooltip ("Generate score items to page.");
    // The button keeps the bare pointer and the panel never removes it, so the listener must stay
    // alive for as long as clicks can arrive.
    if (listener != nullptr)
        generate.addListener (listener);
    addAndMakeVisible (itemsLabel);
    addAndMakeVisible (itemsSlider);
    addAndMakeVisible (generate);
    setSize (240, 60);
}

int GenButtonPanel::getItems() const { return (int) itemsSlider.getValue(); }

void GenButtonPanel::resized()
{
    auto area = getLocalBounds();
    // The gap before "Generate" gives way first when the row is narrow.
    const int parts = itemsLabel.getWidth() + 92 + generate.getWidth();
    // With parts of 222, a width of 240 leaves 18 and the gap is capped at 8, a width of 226 gives
    // 4, and 222 or less gives 0.
    const int gap = juce::jlimit (0, 8, area.getWidth() - parts);
    auto row = centreInRow (area, parts + gap, rowHeight);
    itemsLabel.setBounds (row.removeFromLeft (itemsLabel.getWidth()));
    // The same 92 is counted in parts above; change both together, or the button no longer gets
    // its full width.
    itemsSlider.setBounds (row.removeFromLeft (92));
    row.removeFromLeft (gap);
    generate.setBounds (row.removeFromLeft (generate.getWidth()));
}
