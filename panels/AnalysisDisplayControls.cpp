/*
 * Shows how a score's analysis is displayed and lets the user change it. setNotation copies the
 * score's settings into the controls without notifications; a user's change travels the other way,
 * from a listener method to an undoable action performed on the score that the MusicControls
 * holds. The twelve toggles are known by a kind from 1 to 12, the number that UndoRedoButton takes
 * to read or change a setting. The custom label field follows the edit target note: labelTarget is
 * the note it shows and labelShown the text last taken from or meant for that note.
 */
#include "panels/AnalysisDisplayControls.h"

#include "analysis/AnalysisType.h"
#include "app/Commands.h"
#include "document/LayoutLock.h"
#include "document/ScoreSettingActions.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/House.h"
#include "music/graph/NamedValues.h"
#include "panels/MusicControls.h"

namespace
{
struct StyleItem
{
    const char* text;
    // The score's display style plus 8, because a combo box keeps id 0 for "nothing selected".
    // Style 0 is id 8, and id 11 is style 3.
    int id;
};

// "No Symbols" must stay first: setNotation enables and disables items from index 1 on, so the
// first can always be chosen.
const StyleItem styleItems[] { { "No Symbols", 8 },     { "Roman Numerals", 9 }, { "Harmonic Function", 15 },
                               { "Figured Bass", 10 },  { "Chord Symbols", 11 }, { "Chord Types", 12 },
                               { "Intervals", 13 },     { "Pitch", 16 },          { "Pitch Class", 17 },
                               { "Scale Degree", 20 } };
} // namespace

// Returned by reference so that setNotation can both compare and replace it. The value is shared
// by all instances of the panel.
std::int16_t& AnalysisControls::rememberedAnalysisType()
{
    static std::int16_t type = 0;
    return type;
}

AnalysisControls::AnalysisControls (EditPanel* owner, MusicControls* musicControls)
    : ControlPanel (panelIds::analysisControls, owner), music (musicControls)
{
    setName ("Analysis");
    for (auto* header : { &display, &settings, &markup, &searching })
        addAndMakeVisible (*header);
    addAndMakeVisible (styleLabel);
    for (const auto& item : styleItems)
        styleBox.addItem (item.text, item.id);
    styleBox.setTextWhenNothingSelected ("Select...");
    styleBox.setTooltip ("Set theory line display style.");
    styleBox.setSize (160, 24);
    styleBox.addListener (this);
    addAndMakeVisible (styleBox);

    // A null text means that the toggle gets no tooltip; it still gets its listener and is made
    // visible in the loop below.
    const std::pair<juce::ToggleButton*, const char*> tips[] {
        { &sonorityNumbers, "Display analysis numbers above the score." },
        { &allEntries, "Make all positions in the theory line visible and available for editing." },
        { &errors, "Show error annotations." },
        { &warnings, "Show warning annotations." },
        { &remarks, "Show remark annotations." },
        { &comments, "Show comment annotations." },
        { &modulation, nullptr },
        { &outerVoices, nullptr },
        { &nhtColour, "Colorize all non-harmonic tones." },
        { &nhtLabels, "Display non-harmonic tone labels." },
        { &chordMembers, "Display 1, 3, 5, or 7 for all chord members." },
        { &highlight, "Show user modified entries." },
    };
    for (auto [toggle, tip] : tips)
    {
        if (tip != nullptr)
            toggle->setTooltip (tip);
        toggle->addListener (this);
        addAndMakeVisible (*toggle);
    }
    // Sized here because resized centres this toggle by its own size rather than giving it one;
    // the search button is treated the same way.
    fitToggleToText24 (highlight);

    customLabel.setTextToShowWhenEmpty ("Type custom NHT", juce::Colour (0xFF808080));
    customLabel.setInputRestrictions (128);
    customLabel.setTooltip ("Add a custom NHT to the selected note. Type 'none' to turn off any NHT label and coloring.");
    customLabel.addListener (this);
    // Stays disabled until setEditTarget is given a note to label.
    customLabel.setEnabled (false);
    addAndMakeVisible (customLabel);

    search.setTooltip ("Search theory line for symbols and annotations.");
    fitButtonToText28 (search);
    search.addListener (this);
    addAndMakeVisible (search);
}

juce::ToggleButton* AnalysisControls::getSwitch (int kind)
{
    // The order is the numbering: kind 1 is sonorityNumbers, kind 9 nhtColour. Moving an entry
    // would tie a toggle to another setting of UndoRedoButton.
    juce::ToggleButton* switches[] { &sonorityNumbers, &allEntries, &errors, &warnings, &remarks, &comments,
                                     &modulation, &outerVoices, &nhtColour, &nhtLabels, &chordMembers, &highlight };
    // Any number outside 1 to 12 gives null, so only callers that keep to that range may use the
    // result unchecked.
    return kind >= 1 && kind <= 12 ? switches[kind - 1] : nullptr;
}

void AnalysisControls::setNotation (Vl2NotationFlow& score)
{
    setEnabled (! (Commands::isStudent() && score.isAssessment()));

    if (score.analysisType != rememberedAnalysisType())
    {
        rememberedAnalysisType() = score.analysisType;
        // Starts at 1 to leave the first item alone. Item ids are turned back into styles for the
        // test, so id 9 asks about kind 1.
        for (int i = 1; i < styleBox.getNumItems(); ++i)
        {
            const int id = styleBox.getItemId (i);
            styleBox.setItemEnabled (id, AnalysisType::acceptsKind (score.analysisType, id - 8));
        }
    }
    // Sent without notification, as otherwise comboBoxChanged would record an undoable step just
    // for showing a score.
    if (styleBox.getSelectedId() != score.theoryLineDisplayStyle + 8)
        styleBox.setSelectedId (score.theoryLineDisplayStyle + 8, juce::dontSendNotification);

    for (int kind = 1; kind <= 12; ++kind)
        getSwitch (kind)->setToggleState (UndoRedoButton::read (score, kind), juce::dontSendNotification);

    labelScore = &score;
    setEditTarget (score.getEditTargetNote());
}

// Shows the label of the given note, or empties and disables the field when there is none. Pending
// typing is known by comparison: if the note's label was "PT" and the field already reads "PTx"
// while labelShown is still "PT", a refresh for the same note returns early.
void AnalysisControls::setEditTarget (graph::Node* node)
{
    auto* note = node != nullptr ? graph::nodeAs<graph::NoteNode> (node) : nullptr;
    // Keys typed into the editor for this note whose change is still on its way keep their
    // text: the change writes it into the note.
    if (note != nullptr && note == labelTarget && customLabel.getText() != labelShown)
        return;
    // Programmatic changes send no notification: only typing writes a label.
    labelTarget = note;
    if (note != nullptr)
    {
        customLabel.setEnabled (true);
        // A note without the property shows an empty field, which matches textEditorTextChanged:
        // it removes the property when the text is emptied.
        const auto it = note->properties.find ("CustomAnnotation");
        labelShown = it != note->properties.end() ? it->second : juce::String();
    }
    else
    {
        labelShown = {};
        customLabel.setEnabled (false);
    }
    // From here the field and labelShown agree, so a later difference between them means that the
    // user has typed.
    customLabel.setText (labelShown, juce::dontSendNotification);
}

void AnalysisControls::buttonClicked (juce::Button* button)
{
    // Stays 0 when the button is none of the twelve switches, as for the search button.
    int kind = 0;
    for (int k = 1; k <= 12; ++k)
        if (button == getSwitch (k))
            kind = k;
    Vl2NotationFlow::Ptr score (music != nullptr ? music->getScore() : nullptr);
    if (kind == 0 || score == nullptr)
        return; // "Search Analysis..." has no behaviour yet

    // The click has already flipped the toggle, so its state is the new value to apply.
    auto* action = new UndoRedoButton (score.get(), kind, button->getToggleState());
    ScopedLayoutLock layout;
    score->performUndoable (action);
}

void AnalysisControls::comboBoxChanged (juce::ComboBox* box)
{
    // With nothing selected the id is 0 and the style -8, which the test below turns away.
    const int style = box->getSelectedId() - 8;
    Vl2NotationFlow::Ptr score (music != nullptr ? music->getScore() : nullptr);
    if (style < 0 || score == nullptr)
        return;
    auto* action = new UndoRedoTLDisplayStyle (score.get(), std::int16_t (style));
    ScopedLayoutLock layout;
    score->performUndoable (action);
}

void AnalysisControls::textEditorTextChanged (juce::TextEditor& editor)
{
    Vl2NotationFlow::Ptr score (music != nullptr ? music->getScore() : nullptr);
    if (&editor != &customLabel || score == nullptr || labelTarget == nullptr)
        return;
    ScopedLayoutLock layout;
    ScopedObjectLock object (*score);
    // Asked for again under the locks, since the target may have moved on between the typing and
    // this call; the text must not land on another note.
    auto* note = score->getEditTargetNote();
    if (note == nullptr || note != labelTarget)
        return; // the editor no longer shows the target's label
    const auto text = customLabel.getText();
    // Set before the score changes, so that a setEditTarget for this note no longer takes the text
    // for pending typing.
    labelShown = text;
    // Must come before the property is touched: this state is what undo goes back to, and a later
    // capture would already hold the new label.
    auto before = ScoreState::capture (*score);
    if (text.isEmpty())
        note->properties.erase ("CustomAnnotation"); // never an empty label
    else
        graph::lookupNamedValue (*note, "CustomAnnotation") = text;
    score->annotateNote (note);
    score->requestRelayout (false, nullptr);
    // One undoable step per change of the label.
    score->performUndoable (new UndoScoreState (score.get(), std::move (before)));
}

void AnalysisControls::resized()
{
    // Each step cuts its strip off the top of area, so the order of the statements is the order on
    // screen.
    auto area = getContentBounds();
    const auto row = [&area] (juce::Component& c, int h = 24) { c.setBounds (area.removeFromTop (h)); };
    const auto pair = [&area] (juce::Component& a, juce::Component& b) {
        auto line = area.removeFromTop (24);
        // The second control takes what is left, so no pixel is lost: a width of 201 splits into
        // 100 and 101.
        a.setBounds (line.removeFromLeft (line.getWidth() / 2));
        b.setBounds (line);
    };
    row (display, 32);
    styleLabel.setBounds (area.removeFromTop (20));
    styleBox.setBounds (centreInRow (area, 160, 24));
    row (sonorityNumbers);
    row (allEntries);
    row (settings, 32);
    pair (errors, comments);
    pair (remarks, warnings);
    row (modulation);
    row (outerVoices);
    row (markup, 32);
    row (chordMembers);
    row (nhtColour);
    row (nhtLabels);
    area.removeFromTop (4);
    // Multiplied before dividing, as 4 / 5 alone is 0 in integers; a width of 200 gives 160.
    customLabel.setBounds (centreInRow (area, area.getWidth() * 4 / 5, 24));
    row (searching, 32);
    search.setBounds (centreInRow (area, search));
    area.removeFromTop (4);
    highlight.setBounds (centreInRow (area, highlight));
}
