/*
 * Builds the teacher's controls for preparing a score as an assessment, and the pane that edits
 * its points and deductions. The assessment type drives both: it picks the rows of the pane and
 * the groups of buttons the tab shows. A click fetches the score from MusicControls, stops at
 * student work, and then acts on the analysis token or note being edited while holding the layout
 * and object locks. Point changes go into the pane's own distribution first and then to the score
 * as undo actions. setNotation has to run before setEditTarget, which enables buttons according to
 * the type stored there.
 */
#include "panels/ScoreAssessmentControls.h"

#include "analysis/graph/AnalysisToken.h"
#include "app/Commands.h"
#include "document/Document.h"
#include "document/LayoutLock.h"
#include "document/NotationHost.h"
#include "document/ScoreSettingActions.h"
#include "panels/MusicControls.h"

#include <cmath>

//==============================================================================
std::vector<DistributionRow> distributionRows (AssessmentType type)
{
    // The index is the slot of the distribution that a row edits, and its meaning depends on the
    // type: slot 1 is chord quality for 545, interval quality for 849 and pitch for 1377.
    // Renumbering a row would make it edit another stored value. A type without a case below gets
    // this first row alone.
    std::vector<DistributionRow> rows { { 0, "Points per Item", "Point value of each item if no errors are found." } };
    const juce::String qualityShort = "Amount to subtract if the chord quality (M, m, o, +) is incorrect or missing.";
    const DistributionRow inversion { 2, "Chord Inversion", "Amount to subtract if the chord inversion is incorrect or missing." };
    const DistributionRow pitch { 1, "Pitch", "Amount to subtract if the pitch is incorrect or missing." };
    switch (type)
    {
        case 273: case 274: case 275:
            rows.push_back ({ 1, "Chord Quality", qualityShort + " The chord quality is irrespective of the roman scale degree, e.g. IV and iv are both on scale degree four." });
            rows.push_back (inversion);
            rows.push_back ({ 3, "Roman Degree", "Amount to subtract if the roman scale degree is incorrect or missing. The roman scale degree is irrespective of the chord quality, e.g. both iii and III are the third scale-degree." });
            rows.push_back ({ 4, "Key", "Amount to subtract if the key is incorrect or missing." });
            rows.push_back ({ 5, "Applied Chord", "Amount to subtract if a applied chord (secondary chord) is incorrect or missing. The error is deducted if either the applied or its target is incorrect or missing." });
            rows.push_back ({ 6, "Pivot Chord", "Amount to subtract if the pivot chord, including its key, is incorrect or missing. (The pivot chord is the 'denominator' of the pivot symbol.)" });
            rows.push_back ({ 7, "Harmonic Function", "Amount to subtract if the chord function (i.e. T PD D) is incorrect or missing." });
            rows.push_back ({ 8, "Chord Usage", "Amount to subtract if the chord's usage (e.g. Cad64) is incorrect or missing." });
            // Type 273 ends at slot 8, which makes nine rows with the points; 274 and 275 continue
            // to slot 15, which makes sixteen.
            if (type != 273)
            {
                rows.push_back ({ 9, "Parallel Motion", "Amount to subtract if a parallel octave or 5th occurs." });
                rows.push_back ({ 10, "Direct Motion", "Amount to subtract if a direct octave or 5th occurs." });
                rows.push_back ({ 11, "Melodic Intervals", "Amount to subtract if an augmented or diminished melodic interval occurs or if seventh, leading tones and Augmented 6th tones are not resolved properly." });
                rows.push_back ({ 12, "Voice Spacing", "Amount to subtract if more than an octave occurs between adjacent upper voices." });
                rows.push_back ({ 13, "Voice Overlap", "Amount to subtract if voice overlap occurs." });
                rows.push_back ({ 14, "Note Doubling", "Amount to subtract if improper doubling (e.g leading tones, chord sevenths, Augmented 6th tones) occurs." });
                rows.push_back ({ 15, "Resolutions", "Amount to subtract if improper resolution (e.g leading tones, chord sevenths, etc.) occurs." });
            }
            break;
        case 545: case 546:
            rows.push_back ({ 1, "Chord Quality", qualityShort });
            rows.push_back (inversion);
            rows.push_back ({ 3, "Chord Root", "Amount to subtract if the chord root (pitch) is incorrect or missing." });
            break;
        case 561: case 562:
            rows.push_back ({ 1, "Chord Quality", qualityShort });
            rows.push_back (inversion);
            break;
        case 849: case 850:
            rows.push_back ({ 1, "Interval Quality", "Amount to subtract if interval quality is missing or incorrect." });
            rows.push_back ({ 2, "Interval Distance", "Amount to subtract if interval distance is missing or incorrect." });
            break;
        case 1377: case 1378:
            rows.push_back (pitch);
            rows.push_back ({ 2, "Octave", "Amount to subtract if the note octave is incorrect or missing." });
            break;
        case 1393: case 1394:
            rows.push_back (pitch);
            break;
        case 1665: case 1666:
            rows.push_back ({ 1, "Inflection", "Amount to subtract if the scale degree inflection (raised/lowered) is incorrect or missing." });
            rows.push_back ({ 2, "Scale Degree", "Amount to subtract if the scale degree is incorrect or missing." });
            break;
        default:
            break;
    }
    return rows;
}

// Loads the values, then builds one label and one slider per row. The vectors labels, sliders and
// indices are filled in step, so one position means the same row in all three; the other methods
// rely on that.
DistributionPane::DistributionPane (AssessmentType assessmentType, Vl2NotationFlow* flow) : type (assessmentType), score (flow)
{
    // The defaults come first because a score replaces them only when it already has points of its
    // own.
    distribution.setDefaultPointsAndErrors (type);
    if (score != nullptr)
    {
        // This lock ends with the block, before storeShownDeductions can take the layout lock.
        // buttonClicked takes the layout lock first and the object lock second, so holding this
        // one any longer would reverse that order.
        ScopedObjectLock object (*score);
        if (score->pointDistribution.hasPoints())
            distribution = score->pointDistribution;
    }
    // With 0 points the deductions would get a range without width, so their sliders are then
    // built for 1 point and run from -1 to 0.
    const double perItem = distribution.getValue (0) > 0.0 ? distribution.getValue (0) : 1.0;

    for (const auto& row : distributionRows (type))
    {
        auto label = std::make_unique<juce::Label> (juce::String(), row.label);
        label->setTooltip (row.tooltip);
        styleSmallLabel (*label);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);

        auto slider = std::make_unique<juce::Slider> (juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft);
        slider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 44, 28);
        slider->setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Horizontal);
        slider->setTooltip (row.tooltip);
        if (row.index == 0)
        {
            slider->setRange (0.0, 10.0, 0.1);
            slider->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFF90EE90));
        }
        else
        {
            slider->setNormalisableRange (deductionRange (perItem));
            slider->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFFFF0000));
        }
        // The range has to be set before the value, because the slider clamps the value to
        // whatever range it has at that moment. No notification is sent and the listener is added
        // afterwards, so filling the pane does not count as an edit by the user.
        slider->setValue (distribution.getValue (row.index), juce::dontSendNotification);
        slider->addListener (this);
        addAndMakeVisible (*slider);

        labels.push_back (std::move (label));
        sliders.push_back (std::move (slider));
        indices.push_back (row.index);
    }
    // A deduction the score holds beyond the item's points (written before this rule) is
    // brought to them at once, so that the pane never shows another value than grading uses.
    storeShownDeductions();
    setVisible (true);
    const int rows = (int) sliders.size();
    // The sliders must exist by now, as setSize leads to resized, which places them. The points
    // row fits in the fixed 60 pixels and the deductions go two to a line, rounded up: sixteen
    // rows have 15 deductions on 8 lines, so the height is 60 + 44 * 8 = 412. The width is 2 * 108
    // + 8 = 224.
    setSize (columns * (sliderWidth + 8) + 8, 60 + rowHeight * ((rows - 1 + 1) / 2));
}

// Centres the points on the first line and sets the deductions below in pairs; a last one without
// a partner is centred too. At the width of 224 the centre is x = 112, so a pair starts at 8 and
// 116 and a single slider at 62. A label of 16 and a slider of 28 add up to rowHeight, so a change
// to one of the three affects the others.
void DistributionPane::resized()
{
    auto area = getLocalBounds().reduced (8);
    const auto place = [this] (size_t row, int x, int y) {
        labels[row]->setBounds (x, y, sliderWidth, 16);
        sliders[row]->setBounds (x, y + 16, sliderWidth, sliderHeight);
    };
    if (sliders.empty())
        return;
    place (0, area.getCentreX() - sliderWidth / 2, area.getY());
    int y = area.getY() + rowHeight;
    for (size_t row = 1; row < sliders.size(); row += 2)
    {
        const bool two = row + 1 < sliders.size();
        const int width = two ? 2 * sliderWidth + 8 : sliderWidth;
        const int left = area.getCentreX() - width / 2;
        place (row, left, y);
        if (two)
            place (row + 1, left + sliderWidth + 8, y);
        y += rowHeight;
    }
}

// Stores the changed value and, when it was the points per item, fits the deductions to it. Going
// from 2 points to 1 with deductions of -1.5 and -0.5 stores the 1 first, narrows the ranges to
// -1..0, and then stores -1 for the first deduction, while the second stays as it is.
void DistributionPane::sliderValueChanged (juce::Slider* slider)
{
    size_t row = 0;
    while (row < sliders.size() && sliders[row].get() != slider)
        ++row;
    if (row == sliders.size())
        return;
    const int index = indices[row];
    store (index, slider->getValue());
    // A changed deduction affects no other row. Points of 0 also end here: they are stored, but
    // the deductions keep their earlier ranges, since a range from 0 to 0 would have no width.
    if (index != 0 || slider->getValue() <= 0.0)
        return;
    for (size_t r = 0; r < sliders.size(); ++r)
        if (indices[r] != 0)
            sliders[r]->setNormalisableRange (deductionRange (slider->getValue()));
    // The narrower range took the deductions beyond the new points in (silently): they are
    // stored as shown, in the same undo step as the points.
    storeShownDeductions();
}

// Maps between slider positions and values in a straight line: for 2 points, position 0.25 is -2 +
// 2 * 0.25 = -1.5, and -1.5 maps back to 0.25. The third function decides which values are legal
// in place of the interval, so a stored -0.35 survives although the step is 0.1.
juce::NormalisableRange<double> DistributionPane::deductionRange (double perItem)
{
    // A value inside the range stays as it is (the step is only the buttons' step), so that
    // a change of the points never moves a deduction that still fits; one beyond the points
    // is brought to them. Values are kept to millionths, so that steps add up to what they show.
    juce::NormalisableRange<double> range (
        -perItem, 0.0, [] (double start, double end, double proportion) { return start + (end - start) * proportion; },
        [] (double start, double end, double value) { return end > start ? (value - start) / (end - start) : 0.0; },
        [] (double start, double end, double value) { return std::round (juce::jlimit (start, end, value) * 1.0e6) / 1.0e6; });
    // Twenty button steps cross the whole range, whatever the points: 0.1 for 2 points, 0.5 for
    // 10.
    range.interval = perItem / 20.0;
    return range;
}

// Updates the pane's copy first, because storeShownDeductions compares the sliders with that copy.
// Without a score, or with one that has no documentProxy, the change stays in the pane and no undo
// action is made.
void DistributionPane::store (int index, double value)
{
    distribution.setValue (index, value);
    if (score != nullptr && score->documentProxy != nullptr)
    {
        ScopedLayoutLock layout;
        score->performUndoable (new UndoSetPointValue (score.get(), index, value));
    }
}

// Catches the values a slider clamped without a callback. The points row is left out, and
// deductions that already agree with the distribution create no undo action.
void DistributionPane::storeShownDeductions()
{
    for (size_t r = 0; r < sliders.size(); ++r)
        if (indices[r] != 0 && sliders[r]->getValue() != distribution.getValue (indices[r]))
            store (indices[r], sliders[r]->getValue());
}

//==============================================================================
bool& ScoreAssessmentControls::convertAllToRest()
{
    // One flag serves all scores and all instances of the tab, so a click in one score starts from
    // what the last click in another left behind. Callers write through the returned reference.
    static bool flag = false;
    return flag;
}

// Registers this object as listener of each button and adds the children hidden. The updateLayout
// call at the end decides which of them appear, starting from the member's initial type until
// setNotation brings the score's own.
ScoreAssessmentControls::ScoreAssessmentControls (EditPanel* owner, MusicControls* musicControls)
    : ControlPanel (panelIds::assessmentControls, owner), music (musicControls)
{
    setName ("Assessment");
    const std::pair<juce::Button*, const char*> tips[] {
        { &convertNote, "Converts selected note to draggable item." },
        { &convertChord, "Converts selected note and all notes in the same chord to draggable items." },
        { &convertVoice, "Converts selected note and all notes in same voice to draggable items." },
        { &convertAll, "Converts all notes to draggable items." },
        { &lockNote, "Locks selected note so student cannot alter it." },
        { &lockVoice, "Locks all notes in the same voice so student cannot alter them." },
        { &unlockVoice, "Unlocks all notes in the same voice." },
        { &showAnswer, "Shows the analysis answer and makes the item ungraded." },
        { &clearAnswer, "Clears the analysis answer and makes the item graded." },
        { &hideEntry, "Hides the entry from the student and makes the item ungradable. (Hidden entries appear in dotted outline to the teacher but will be invisible to the student taking the assignment.)" },
        { &unhideEntry, "Unhides an entry so that it becomes a gradable item and visible to the student." },
        { &friendlyKey, "If the entry contains the home key or a direct modulation then the student does not have to include that key in their response." },
        { &points, nullptr },
    };
    for (auto [button, tip] : tips)
    {
        if (tip != nullptr)
            button->setTooltip (tip);
        button->addListener (this);
        addChildComponent (*button);
    }
    lockNote.setWantsKeyboardFocus (false);
    fitButtonToText28 (points);
    for (auto* label : { &draggablesText, &lockingText, &theoryText })
    {
        label->setFont (slantedFont (12.0f));
        label->setJustificationType (juce::Justification::centred);
        addChildComponent (*label);
    }
    for (auto* header : { &draggables, &locking, &theoryLine, &grading })
        addChildComponent (*header);
    updateLayout (type);
}

// Looks through the direct children only and returns the first whose text matches exactly,
// including upper and lower case. Hidden and disabled buttons are found as well.
juce::Button* ScoreAssessmentControls::findButton (const juce::String& text)
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// A combined type shows both this group and the analysis group; other types have to pass the exact
// test for a group to appear.
bool ScoreAssessmentControls::compositionVisible() const
{
    return isCombinedAssessment (type) || isCompositionAssessment (type, true);
}

bool ScoreAssessmentControls::analysisVisible() const
{
    return isCombinedAssessment (type) || isAnalysisAssessment (type, true);
}

// Type 0 means there is nothing to prepare, and students may not use the tab, so in both cases the
// whole panel is disabled, whatever setEditTarget enables on single buttons.
void ScoreAssessmentControls::setNotation (Vl2NotationFlow& score)
{
    type = score.Type;
    updateLayout (type);
    setEnabled (type != 0 && ! Commands::isStudent());
}

// Takes null when nothing is being edited; the buttons that need a note or token are then
// disabled. The checks are exact unless the type is combined. If both blocks apply, the
// composition block runs last and settles the controls they share, such as Lock Note.
void ScoreAssessmentControls::setEditTarget (graph::Node* node)
{
    auto* note = node != nullptr ? graph::nodeAs<graph::NoteNode> (node) : nullptr;
    auto* token = node != nullptr ? graph::nodeAs<graph::AnalysisToken> (node) : nullptr;
    const bool exact = ! isCombinedAssessment (type);

    if (isAnalysisAssessment (type, exact))
    {
        lockNote.setToggleState (true, juce::dontSendNotification);
        lockNote.setEnabled (false);
        for (auto* button : { &convertNote, &convertChord, &convertVoice, &convertAll, &lockVoice, &unlockVoice })
            button->setEnabled (false);
        for (auto* button : { &showAnswer, &clearAnswer, &hideEntry, &unhideEntry })
            button->setEnabled (token != nullptr);
        // The friendly key is offered only if the entry's analysis names a key directly. Its tick
        // reflects bit 1 of the token's flags, the bit that buttonClicked sets and clears.
        const bool namesKey = token != nullptr && token->automaticOrOverride().isDirect();
        friendlyKey.setEnabled (namesKey);
        friendlyKey.setToggleState (namesKey && (token->flags & 1) != 0, juce::dontSendNotification);
    }
    if (isCompositionAssessment (type, exact))
    {
        showAnswer.setEnabled (false);
        clearAnswer.setEnabled (false);
        for (auto* button : { &convertNote, &convertChord, &convertVoice, &lockVoice, &unlockVoice })
            button->setEnabled (note != nullptr);
        lockNote.setEnabled (note != nullptr);
        convertAll.setEnabled (true);
        lockNote.setToggleState (note != nullptr && note->locked, juce::dontSendNotification);
    }
}

// Handles all buttons of the tab. Token commands are tried first; a button that is none of them
// falls through to the note commands, even while a token is being edited.
void ScoreAssessmentControls::buttonClicked (juce::Button* button)
{
    // The counted pointer holds on to the score for the whole handler. A null music gives a null
    // score and returns below, which is why music can be used without a check after that.
    Vl2NotationFlow::Ptr score (music != nullptr ? music->getScore() : nullptr);
    if (score == nullptr)
        return;
    if (auto* document = music->getDocument(); document != nullptr && document->isStudentWork())
        return; // a graded copy

    if (button == &points)
    {
        // The call-out box takes ownership of the pane and outlives this handler, so the pane
        // keeps its own counted pointer to the score. It opens before the locks below are taken,
        // as the pane does its own locking.
        auto pane = std::make_unique<DistributionPane> (type, score.get());
        juce::CallOutBox::launchAsynchronously (std::move (pane), button->getScreenBounds(), nullptr);
        return;
    }

    ScopedLayoutLock layout;
    ScopedObjectLock object (*score);
    // The editors are closed before the edit target is read, so the pointers below come from the
    // state that closing leaves.
    if (score->hostArea != nullptr)
        score->hostArea->closeTokenEditors (nullptr);

    graph::Node* target = score->getEditTargetNode();
    auto* note = score->getEditTargetNote();
    auto* token = target != nullptr ? graph::nodeAs<graph::AnalysisToken> (target) : nullptr;

    if (token != nullptr)
    {
        // The snapshot has to precede the first change to the token, as it is what the undo action
        // receives further down.
        auto before = ScoreState::capture (*score);
        bool changed = true;
        if (button == &showAnswer)
        {
            // Two things encode the state of an entry: a filled studentAnalysis with a lock is a
            // shown answer, an empty one with a lock is a hidden entry, and an unlocked token is
            // an item to be graded.
            token->studentAnalysis = token->automaticOrOverride();
            token->setLocked (true);
        }
        else if (button == &clearAnswer)
        {
            token->studentAnalysis.clear();
            token->setLocked (false);
        }
        else if (button == &hideEntry)
        {
            token->studentAnalysis.clear();
            token->setLocked (true);
        }
        else if (button == &unhideEntry)
            token->setLocked (false);
        else if (button == &friendlyKey)
        {
            // The toggle has already flipped when the click arrives, so its state is the wanted
            // one. Ticking copies only the tonic and mode of the answer's key into the student's
            // analysis; unticking clears that analysis entirely, not just the key.
            if (friendlyKey.getToggleState())
            {
                const auto& shown = token->automaticOrOverride();
                token->studentAnalysis.setKeyParts (shown.getKeyTonic(), shown.getKeyMode());
                token->studentAnalysis.setTonicization (1);
                token->flags |= 1;
            }
            else
            {
                token->studentAnalysis.clear();
                token->flags &= ~1;
            }
        }
        else
            changed = false;
        if (changed)
        {
            score->requestRelayout (false, nullptr);
            // The token has already been changed at this point, so the action is handed the state
            // from before. Returning here keeps a token command from reaching the note commands.
            score->performUndoable (new UndoScoreState (score.get(), std::move (before)));
            return;
        }
    }

    if (button == &convertAll)
    {
        if (note != nullptr)
        {
            // The flag is read from the note before the toggle changes it: a sounding note gives
            // true, a rest gives false. Without a note, the flag itself is flipped and applied, so
            // the first such click in a fresh process turns everything into rests.
            convertAllToRest() = ! note->isRest();
            score->toggleAllToRest (note);
        }
        else
        {
            convertAllToRest() = ! convertAllToRest();
            score->setAllToRest (convertAllToRest());
        }
        return;
    }
    // Convert All is the one note command that works without a selected note; the rest need one.
    if (note == nullptr)
        return;
    if (button == &convertNote)
        score->toggleNoteToRest (note);
    else if (button == &convertChord)
    {
        // A note without a chord token, or alone in it, has no chord partners to convert, so the
        // sonority is used instead. From two notes on, the chord token decides.
        auto* chord = note->chordToken();
        if (chord == nullptr || chord->noteNodes().size() < 2)
            score->toggleSonorityToRest (note);
        else
            score->toggleChordToRest (note, chord);
    }
    else if (button == &convertVoice)
        score->toggleVoiceToRest (note);
    else if (button == &lockNote)
        score->setNoteLockUndoable (note, lockNote.getToggleState());
    else if (button == &lockVoice)
        score->setVoiceLockUndoable (note, true);
    else if (button == &unlockVoice)
        score->setVoiceLockUndoable (note, false);
}

void ScoreAssessmentControls::resized() { updateLayout (type); }

// Stores the type before anything else, because both visibility checks read it. It then shows or
// hides each group and stacks the visible ones from the top, so a hidden group takes up no space.
// It also runs on every resize and may be repeated freely.
void ScoreAssessmentControls::updateLayout (AssessmentType newType)
{
    type = newType;
    const bool composition = compositionVisible(), analysis = analysisVisible();
    for (juce::Component* c : std::initializer_list<juce::Component*> { &draggables, &draggablesText, &convertNote, &convertChord, &convertVoice,
                                                                         &convertAll, &locking, &lockingText, &lockNote, &lockVoice, &unlockVoice })
        c->setVisible (composition);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &theoryLine, &theoryText, &showAnswer, &clearAnswer, &hideEntry,
                                                                         &unhideEntry, &friendlyKey })
        c->setVisible (analysis);
    grading.setVisible (composition || analysis);
    points.setVisible (composition || analysis);

    auto area = getContentBounds();
    // A row is 106 + 4 + 106 = 216 wide. A null component leaves its half empty, which keeps Lock
    // Note and Friendly Key in the left column instead of centring them.
    const auto pairRow = [&area] (juce::Component* a, juce::Component* b) {
        auto row = centreInRow (area, 2 * buttonWidth + 4, 28);
        if (a != nullptr)
            a->setBounds (row.removeFromLeft (buttonWidth));
        row.removeFromLeft (4);
        if (b != nullptr)
            b->setBounds (row.removeFromLeft (buttonWidth));
    };
    if (composition)
    {
        draggables.setBounds (area.removeFromTop (32));
        draggablesText.setBounds (area.removeFromTop (16));
        area.removeFromTop (4);
        pairRow (&convertNote, &convertChord);
        area.removeFromTop (4);
        pairRow (&convertVoice, &convertAll);
        area.removeFromTop (12);
        locking.setBounds (area.removeFromTop (32));
        lockingText.setBounds (area.removeFromTop (16));
        pairRow (&lockNote, nullptr);
        area.removeFromTop (4);
        pairRow (&lockVoice, &unlockVoice);
    }
    if (analysis)
    {
        // Only a combined type has the composition group above this one and needs the gap; on its
        // own, the analysis group starts at the top.
        if (isCombinedAssessment (type))
            area.removeFromTop (12);
        theoryLine.setBounds (area.removeFromTop (32));
        theoryText.setBounds (area.removeFromTop (16));
        area.removeFromTop (4);
        pairRow (&showAnswer, &clearAnswer);
        area.removeFromTop (4);
        pairRow (&hideEntry, &unhideEntry);
        area.removeFromTop (4);
        pairRow (&friendlyKey, nullptr);
    }
    if (composition || analysis)
    {
        area.removeFromTop (12);
        grading.setBounds (area.removeFromTop (32));
        points.setBounds (centreInRow (area, points));
    }
}
