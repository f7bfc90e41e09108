/*
 * Edits a score's staff settings, and the accidental or rest of its selected note, from one tab.
 * Seven slider rows share an index from 0 to 6 that ties together the row table, the label and
 * slider arrays, readSetting and writeSetting. setNotation fills the controls silently from the
 * score; the listener callbacks go the other way and fetch the score anew from the music controls
 * for each event. Where both locks are needed, the layout lock is taken before the score's. Edits
 * go through the score's performUndoable, except the line break, which is inserted at the document
 * view's caret.
 */
#include "panels/NotationControls.h"

#include "app/Commands.h"
#include "app/Globals.h"
#include "app/Veltrana3.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/NotationHost.h"
#include "document/ScoreSettingActions.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/House.h"
#include "layout/AreaBase.h"
#include "layout/DocumentView.h"
#include "panels/MusicControls.h"

#include <cmath>

//==============================================================================
const std::vector<int>& getNotationSymbols()
{
    static const std::vector<int> list { 0xE260, 0xE261, 0xE262, 0xE263, 0xE264, restSymbol };
    return list;
}

const TextResources* getNotationSymbolFonts() { return getApp() != nullptr ? getGlobals() : nullptr; }

// The code points do not follow the order of the accidentals: 0xE264, the last of the run, maps to
// 0, while 0xE260 maps to 1. Since 0 is a valid result, callers must test for >= 0 and not for
// non-zero.
int accidentalOfSymbol (int codePoint) noexcept
{
    switch (codePoint)
    {
        case 0xE260: return 1;
        case 0xE261: return 2;
        case 0xE262: return 3;
        case 0xE263: return 4;
        case 0xE264: return 0;
        default: return -1;
    }
}

//==============================================================================
namespace
{
struct SliderRow
{
    const char* label;
    double minimum, maximum, interval;
    const char* tooltip;
    bool typesetFlag;
};

// The position in this array is the row number in the switches of readSetting and writeSetting, so
// moving a row without its case would bind a slider to another setting. The last column goes to
// the score's typeset on the first try after a slider move.
const SliderRow sliderRows[7] {
    { "Staff Size", 2, 9, 0.25, "Set staff size.", false },
    { "Staff Spread", 0, 2, 0.1, "Set spread factor for staffed objects.", false },
    { "Staff Distance", 6, 24, 1, "Set distance between staffs.", true },
    { "System Distance", 0, 24, 1, "Set distance between systems.", true },
    { "Theory Distance", 0, 24, 1, "Set distance from lower staff to theory line.", true },
    { "Number Padding", 0, 24, 1, "Set amount of space above each system.", true },
    { "Number Size", 0, 24, 1, "Set size of theory number line.", true },
};
} // namespace

StaffAndSystemControls::StaffAndSystemControls()
{
    for (int i = 0; i < 7; ++i)
    {
        const auto& row = sliderRows[i];
        labels[i].setText (row.label, juce::dontSendNotification);
        labels[i].setFont (juce::Font (12.0f));
        fitLabelToText24 (labels[i]);
        addAndMakeVisible (labels[i]);
        stylePanelSlider (sliders[i]);
        sliders[i].setSliderStyle (juce::Slider::IncDecButtons);
        sliders[i].setRange (row.minimum, row.maximum, row.interval);
        sliders[i].setTooltip (row.tooltip);
        addAndMakeVisible (sliders[i]);
    }
    lockLayout.setTooltip ("Prevent system layout from changing when adding symbols in the theory line.");
    startNewLine.setTooltip ("Start this score on a new line.");
    showClefs.setTooltip ("Toggle the display of clefs for this notation.");
    showMeters.setTooltip ("Toggle the display of time signatures for this notation.");
    for (auto* toggle : { &lockLayout, &startNewLine, &showClefs, &showMeters })
        addAndMakeVisible (*toggle);
}

// getChildren gives direct children only, so the increment buttons inside a slider are not
// registered here. Labels match neither cast and are passed over.
void StaffAndSystemControls::addListeners (juce::Button::Listener* buttonListener, juce::Slider::Listener* sliderListener)
{
    for (auto* child : getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->addListener (buttonListener);
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            slider->addListener (sliderListener);
    }
}

void StaffAndSystemControls::resized()
{
    // Two columns of 92 and a gap of 16 make 200, centred. Rows start at y = 0, 60, 120 and 180;
    // the last is followed by 8 instead of 16, so the switches stand at 232 and 264 and end at
    // 288, the height NotationControls::resized gives this component.
    const int columnWidth = 92, gap = 16, width = 2 * columnWidth + gap;
    const int left = (getWidth() - width) / 2;
    int y = 0;
    for (int pair = 0; pair < 4; ++pair)
    {
        for (int side = 0; side < 2; ++side)
        {
            const int i = pair * 2 + side;
            if (i >= 7)
                break;
            const int x = left + side * (columnWidth + gap);
            labels[i].setBounds (x, y, columnWidth, 16);
            sliders[i].setBounds (x, y + 16, columnWidth, 28);
        }
        y += 16 + 28 + (pair < 3 ? 16 : 8);
    }
    lockLayout.setBounds (left, y, columnWidth + 8, 24);
    startNewLine.setBounds (left + columnWidth + gap, y, columnWidth + 8, 24);
    y += 24 + 8;
    showClefs.setBounds (left, y, columnWidth + 8, 24);
    showMeters.setBounds (left + columnWidth + gap, y, columnWidth + 8, 24);
}

//==============================================================================
NotationControls::NotationControls (EditPanel* owner, MusicControls* musicControls)
    : ControlPanel (panelIds::notationControls, owner), palette (6, 28, false, getNotationSymbolFonts()), music (musicControls)
{
    setName ("Notation");
    addAndMakeVisible (alterations);
    palette.setSymbols (getNotationSymbols());
    addAndMakeVisible (palette);
    palette.addButtonListener (this);
    addAndMakeVisible (staffs);
    addAndMakeVisible (staffAndSystem);
    staffAndSystem.addListeners (this, this);
}

// Without a house the result is 0, which a slider then clamps into its range: Staff Size would
// show 2. The factor in row 0 is the reciprocal of the one in writeSetting, so a size of 6, stored
// as about 0.08333, reads back as 6.
double NotationControls::readSetting (const Vl2NotationFlow& score, int row)
{
    const auto* house = score.house.get();
    if (house == nullptr)
        return 0.0;
    switch (row)
    {
        case 0: return house->SpaceHeight * 71.9999999424;
        case 1: return house->instantSpacing;
        case 2: return house->StaffDistance;
        case 3: return house->systemDistance;
        case 4: return house->analysisDistance;
        case 5: return house->systemTopPadding;
        case 6: return house->sonorityNumberTextSize;
        default: return 0.0;
    }
}

// Row 0 goes through setSpaceHeight, while the other rows assign house fields directly. Row 6 sets
// two of them: a number size of 10 also makes the markup text size 20. Nothing is typeset here;
// sliderValueChanged does that afterwards.
void NotationControls::writeSetting (Vl2NotationFlow& score, int row, double value)
{
    auto* house = score.house.get();
    if (house == nullptr)
        return;
    const float v = float (value);
    switch (row)
    {
        case 0: score.setSpaceHeight (float (value * 0.0138888889)); break;
        case 1: house->instantSpacing = v; break;
        case 2: house->StaffDistance = v; break;
        case 3: house->systemDistance = v; break;
        case 4: house->analysisDistance = v; break;
        case 5: house->systemTopPadding = v; break;
        case 6: house->sonorityNumberTextSize = v; house->markupTextSize = 2.0f * v; break;
        default: break;
    }
}

void NotationControls::setNotation (Vl2NotationFlow& score)
{
    // With a notification, merely showing a score would run sliderValueChanged, which writes
    // settings and records an undo step.
    for (int i = 0; i < 7; ++i)
        staffAndSystem.sliders[i].setValue (readSetting (score, i), juce::dontSendNotification);

    const bool student = Commands::isStudent();
    const bool assessment = score.isAssessment();
    const auto* house = score.house.get();
    const bool spacing2 = house != nullptr && house->musicSpacingAlgorithm == 2;
    staffAndSystem.showMeters.setEnabled (! assessment);
    staffAndSystem.showMeters.setToggleState (house != nullptr && house->engraveTimeSig, juce::dontSendNotification);
    staffAndSystem.showClefs.setEnabled (! assessment);
    staffAndSystem.showClefs.setToggleState (house != nullptr && house->engraveClef, juce::dontSendNotification);
    // Locking needs spacing algorithm 2; with another one the switch is disabled and shown off
    // even when lockSystems is set.
    staffAndSystem.lockLayout.setEnabled (spacing2 && ! student);
    staffAndSystem.lockLayout.setToggleState (spacing2 && score.lockSystems, juce::dontSendNotification);
    staffAndSystem.startNewLine.setEnabled (! student);
}

void NotationControls::setEditTarget (graph::Node* node)
{
    palette.setEnabled (node != nullptr && graph::nodeAs<graph::NoteNode> (node) != nullptr);
}

void NotationControls::buttonClicked (juce::Button* button)
{
    Vl2NotationFlow::Ptr score (music != nullptr ? music->getScore() : nullptr);
    if (score == nullptr || score->documentProxy == nullptr)
        return;

    if (auto* symbol = dynamic_cast<MusicSymbolButton*> (button))
    {
        graph::NoteNode* note = nullptr;
        {
            // The score's lock covers only the lookup and ends at the brace, because the layout
            // lock is taken further down and must come before the score's, not after it.
            ScopedObjectLock object (*score);
            note = score->getEditTargetNote();
        }
        if (note == nullptr)
            return;
        juce::UndoableAction* action = nullptr;
        if (const int accidental = accidentalOfSymbol (symbol->getCode()); accidental >= 0)
            action = new UndoSetNoteAccidental (score.get(), note, accidental);
        else if (symbol->getCode() == restSymbol)
            action = new UndoRestSymbol (score.get(), note);
        if (action != nullptr)
        {
            ScopedLayoutLock layout;
            score->performUndoable (action);
        }
        return;
    }

    auto& controls = staffAndSystem;
    const int kind = button == &controls.showMeters ? 1 : button == &controls.showClefs ? 2 : button == &controls.lockLayout ? 3 : 0;
    if (kind != 0)
    {
        // A toggle button has already flipped when its click arrives, so getToggleState gives the
        // new state.
        auto* action = new ScoreButtonUndoAction (score.get(), kind, button->getToggleState());
        ScopedLayoutLock layout;
        score->performUndoable (action);
        return;
    }

    if (button == &controls.startNewLine)
    {
        auto* view = dynamic_cast<DocumentView*> (getActiveDocumentView (getDocumentManager()));
        if (view == nullptr)
            return;
        // The layout lock first, then the score's: the score's area and the caret stay put
        // while the line break goes in.
        ScopedLayoutLock layout;
        ScopedObjectLock object (*score);
        auto* area = dynamic_cast<AreaBase*> (score->hostArea);
        if (area == nullptr)
            return; // a score not laid out yet
        // The break goes in where the caret stands, so the caret is first moved to the start of
        // the score's area.
        view->getCursor().placeAtAreaStart (area);
        view->insertElementAtCaretLocked (LineBreakElement::make());
    }
}

void NotationControls::sliderValueChanged (juce::Slider* slider)
{
    int row = -1;
    for (int i = 0; i < 7; ++i)
        if (slider == &staffAndSystem.sliders[i])
            row = i;
    Vl2NotationFlow::Ptr score (music != nullptr ? music->getScore() : nullptr);
    if (row < 0 || score == nullptr)
        return;

    ScopedLayoutLock layout;
    ScopedObjectLock object (*score);
    // Taken before the first write, because the undo step needs the old settings; captured later,
    // it would hold the new value.
    auto before = ScoreState::capture (*score);
    writeSetting (*score, row, slider->getValue());
    // A score not laid out yet is typeset by its first layout.
    bool typeset = score->hostArea == nullptr || score->typeset (sliderRows[row].typesetFlag);
    // A setting that cannot be typeset is lowered one interval at a time until typeset succeeds or
    // the slider stops moving. A staff size of 9 is followed by 8.75, 8.5 and so on; at the
    // minimum of 2, asking for 1.75 leaves 2, the difference of 0 is below 0.125 and the loop
    // ends.
    while (! typeset)
    {
        const double before = slider->getValue();
        // The slider's value changes at once but its listeners are called later; a synchronous
        // notification would re-enter this method inside the loop with both locks held.
        slider->setValue (before - slider->getInterval(), juce::sendNotificationAsync);
        if (std::abs (slider->getValue() - before) < slider->getInterval() / 2)
            break; // at its minimum
        writeSetting (*score, row, slider->getValue());
        typeset = score->typeset (false);
    }
    score->requestRelayout (false, nullptr);
    score->performUndoable (new UndoScoreState (score.get(), std::move (before)));
}

void NotationControls::resized()
{
    auto area = getContentBounds();
    alterations.setBounds (area.removeFromTop (32));
    palette.setBounds (centreInRow (area, 168, 28));
    area.removeFromTop (24);
    staffs.setBounds (area.removeFromTop (32));
    staffAndSystem.setBounds (area.getX(), area.getY(), area.getWidth(), 288);
}
