/*
 * Tests the dialog that edits the grading scale and the one that converts a score to an
 * assessment: their layout, the choices they offer, and what they write to the document. Most
 * tests open the dialog through its command, while some build GradingScaleDialog directly on a
 * document. Slider moves and type choices stay in the dialog until its confirming button is
 * clicked, and that click is posted, so events are pumped before the document is read. Confirmed
 * changes are expected to be a single undo step that marks the document as modified.
 */
#include "GradingTestSupport.h"

namespace
{
// Lowest values for A+ down to D-, followed by 0 for the last grade, which has no slider. The
// index is the slider's index, so entry 4 is B with 83, between B+ with 87 and B- with 80.
const std::vector<double> usValues { 97, 93, 90, 87, 83, 80, 77, 73, 70, 67, 63, 60, 0 };

// Gives an invalid tree when the document has no scale. The tree refers to the document's own
// data, so it has to be fetched again after the scale is replaced.
juce::ValueTree scaleOf (Document& document)
{
    return document.getRoot().getChildWithName (GradeKeys::gradeDistributionType);
}

// Writes a picture of the dialog when VELTRANA_SNAPSHOT_DIR names a folder.
void snapshotOf (juce::Component& dialog, const char* name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELTRANA_SNAPSHOT_DIR", {});
    if (folder.isEmpty())
        return;
    // The last argument is the scale factor: the picture has twice the dialog's width and height
    // in pixels.
    auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 2.0f);
    juce::FileOutputStream out (juce::File (folder).getChildFile (juce::String (name) + ".png"));
    // A FileOutputStream opens an existing file at its end. Going back to the start and truncating
    // replaces an older picture instead of appending to it.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// The offered types that can be chosen.
std::vector<int> enabledTypes (ScoreAssessmentDialog& dialog)
{
    // Ids are collected in the order of the box, so comparing the result with a list checks the
    // order of the types too.
    std::vector<int> ids;
    auto& box = dialog.getTypeBox();
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.isItemEnabled (box.getItemId (i)))
            ids.push_back (box.getItemId (i));
    return ids;
}
} // namespace

//==============================================================================
TEST_F (GradingWindowTest, TheDefaultScaleShowsTwelveSlidersInFourRowsOfThree)
{
    setRole (4);
    auto* document = openAssignment (2);
    ASSERT_TRUE (invoke (Commands::showGradingScale));
    auto* dialog = dynamic_cast<GradingScaleDialog*> (content().findDialog (panelIds::gradingScaleDialog));
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Grading Scale");
    EXPECT_EQ (dialog->getDocumentLabel().getText(), document->getTitle());
    // The 324 is made up of three sliders of 92 (276), two gaps of 8 (16) and a margin of 16 on
    // both sides (32).
    EXPECT_EQ (dialog->getWidth(), 3 * dialog->getLabelWidth() + 324);
    // The fourth row starts at 80 + 3 * 36 = 188 and ends at 216, which leaves 56 below it for the
    // buttons.
    EXPECT_EQ (dialog->getHeight(), 272);
    // There are 13 values but 12 rows, because the last grade is whatever falls below D- and needs
    // no minimum.
    ASSERT_EQ (dialog->getNumGradeRows(), 12);
    const juce::StringArray names { "A+", "A", "A-", "B+", "B", "B-", "C+", "C", "C-", "D+", "D", "D-" };
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        auto& slider = dialog->getSlider (i);
        auto& label = dialog->getGradeLabel (i);
        EXPECT_EQ (label.getText(), names[i]);
        EXPECT_EQ (slider.getTooltip(), "Minimum value for grade " + names[i] + ".");
        EXPECT_EQ (slider.getValue(), usValues[(size_t) i]);
        // The range limits the sliders only; the last grade's 0 lies below it and is never shown.
        EXPECT_EQ (slider.getMinimum(), 50.0);
        EXPECT_EQ (slider.getMaximum(), 100.0);
        EXPECT_TRUE (slider.isEnabled());
        // Three to a row, rows 28 high and 8 apart, below title (40), document name (24) and a gap (16).
        EXPECT_EQ (slider.getY(), 80 + (i / 3) * 36);
        EXPECT_EQ (label.getWidth(), dialog->getLabelWidth());
        EXPECT_EQ (slider.getWidth(), 92);
        // The first label of a row has no slider to its left to be measured against.
        if (i % 3 > 0)
        {
            EXPECT_EQ (label.getX(), dialog->getSlider (i - 1).getRight() + 8);
        }
    }
    // The row is centred.
    const int rowWidth = 3 * dialog->getLabelWidth() + 3 * 92 + 16;
    EXPECT_EQ (dialog->getGradeLabel (0).getX(), (dialog->getWidth() - rowWidth) / 2);
    EXPECT_TRUE (dialog->getCancelButton().isEnabled());
    // The buttons are placed from the right edge: OK ends 16 before it, and Cancel ends 8 before
    // OK.
    EXPECT_EQ (dialog->getOkButton().getRight(), dialog->getWidth() - 16);
    EXPECT_EQ (dialog->getCancelButton().getRight(), dialog->getOkButton().getX() - 8);
    snapshotOf (*dialog, "grading-scale-dialog");
}

// A slider cannot pass its neighbours, which keeps the minimums in descending order. It may come
// to rest on a neighbour's value, so two grades can share the same minimum.
TEST_F (GradingWindowTest, GradingScaleSlidersKeepTheScaleInOrder)
{
    struct Move
    {
        int index; // into A+ ... D-
        // The value asked of the slider and the value it should hold afterwards.
        double value, expected;
    };
    const Move moves[] = {
        { 4, 90, 87 },  // B above B+ stops at B+
        { 4, 75, 80 },  // B below B- stops at B-
        { 4, 85, 85 },
        { 0, 120, 100 }, // A+ has nothing above; the range ends at 100
        { 11, 20, 50 },  // D- has no slider below; the range starts at 50
        { 11, 62, 62 },
        { 3, 99, 90 },   // B+ below A-
    };
    setRole (4);
    auto* document = openAssignment (1);
    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.index);
        // A fresh dialog for each move starts from the stored scale, so the moves do not build on
        // each other.
        GradingScaleDialog dialog (document, true);
        dialog.getSlider (move.index).setValue (move.value, juce::sendNotificationSync);
        // Delivers what the change posted, so the values are read after all reactions to it.
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (dialog.getSlider (move.index).getValue(), move.expected);
        // The slider and the dialog's own list of values must agree, as a limit applied to only
        // one of them would go unnoticed on screen.
        EXPECT_EQ (dialog.getValues()[(size_t) move.index], move.expected);
        // Nothing reaches the document before "OK".
        EXPECT_EQ (GradeDistribution (scaleOf (*document)).getGradeValues(), usValues);
    }
}

// Cancel goes first, while the default scale is still in place. In the other order the 85 would
// already be stored, and a Cancel that wrote it again would pass.
TEST_F (GradingWindowTest, OkWritesTheTeachersScaleAndCancelDropsIt)
{
    setRole (4);
    auto* document = openAssignment (1);
    for (const bool ok : { false, true })
    {
        ASSERT_TRUE (invoke (Commands::showGradingScale));
        auto* dialog = dynamic_cast<GradingScaleDialog*> (content().findDialog (panelIds::gradingScaleDialog));
        ASSERT_NE (dialog, nullptr);
        // Moves B from 83 to 85, which lies between its neighbours 80 and 87 and is therefore not
        // limited.
        dialog->getSlider (4).setValue (85, juce::sendNotificationSync);
        (ok ? dialog->getOkButton() : dialog->getCancelButton()).triggerClick();
        // Waits for the dialog to close, which comes after the posted click has been handled.
        pumpWindowEventsUntil ([&] { return content().findDialog (panelIds::gradingScaleDialog) == nullptr; });
        EXPECT_EQ (content().findDialog (panelIds::gradingScaleDialog), nullptr);
        auto expected = usValues;
        if (ok)
            expected[4] = 85;
        EXPECT_EQ (GradeDistribution (scaleOf (*document)).getGradeValues(), expected);
    }
}

// Starts from a clean undo history and an unmodified document, so that a single undo must bring
// back both the old scale and the unmodified state.
TEST_F (GradingWindowTest, OkOfTheScaleIsOneUndoStepThatMarksTheDocumentModified)
{
    setRole (4);
    auto* document = openAssignment (1);
    // Messages still pending from opening the document go first; delivered later, they could set
    // the modified flag that is cleared below.
    deliverPostedMessages();
    document->getUndoManager().clearUndoHistory();
    document->setModified (false);
    ASSERT_TRUE (invoke (Commands::showGradingScale));
    auto* dialog = dynamic_cast<GradingScaleDialog*> (content().findDialog (panelIds::gradingScaleDialog));
    ASSERT_NE (dialog, nullptr);
    dialog->getSlider (4).setValue (85, juce::sendNotificationSync);
    dialog->getOkButton().triggerClick();
    // The flag is waited for and then checked again, so a timeout shows up as a failure with its
    // message.
    pumpWindowEventsUntil ([&] { return document->isModified(); });
    EXPECT_TRUE (document->isModified()) << "closing would drop the new scale without asking";
    auto expected = usValues;
    expected[4] = 85;
    EXPECT_EQ (GradeDistribution (scaleOf (*document)).getGradeValues(), expected);
    ASSERT_TRUE (document->getUndoManager().undo());
    EXPECT_EQ (GradeDistribution (scaleOf (*document)).getGradeValues(), usValues);
    // The modified state follows the undo by way of messages, so it is waited for as well.
    pumpWindowEventsUntil ([&] { return ! document->isModified(); });
    EXPECT_FALSE (document->isModified());
}

// A student may open the dialog on a required assignment, but only to read it: the sliders and
// Cancel are disabled, and OK merely closes it.
TEST_F (GradingWindowTest, AStudentSeesTheScaleButChangesNothing)
{
    setRole (1);
    auto* document = openAssignment (2);
    ASSERT_TRUE (invoke (Commands::showGradingScale));
    auto* dialog = dynamic_cast<GradingScaleDialog*> (content().findDialog (panelIds::gradingScaleDialog));
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (dialog->getNumGradeRows(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE (dialog->getSlider (i).isEnabled());
    EXPECT_FALSE (dialog->getCancelButton().isEnabled());
    EXPECT_TRUE (dialog->getOkButton().isEnabled());
    // Disabling a slider stops the user but not setValue. The value in the dialog can therefore
    // differ from the stored one, and OK must still not write it.
    dialog->getSlider (4).setValue (85, juce::sendNotificationSync);
    dialog->getOkButton().triggerClick();
    pumpWindowEventsUntil ([&] { return content().findDialog (panelIds::gradingScaleDialog) == nullptr; });
    EXPECT_EQ (content().findDialog (panelIds::gradingScaleDialog), nullptr);
    EXPECT_EQ (GradeDistribution (scaleOf (*document)).getGradeValues(), usValues);
}

// Damaged or missing scales: rows only for grades with a name and a value, the last grade
// excepted; "OK" writes back as many values as were stored.
TEST_F (GradingWindowTest, AScaleWithMissingPartsShowsOnlyWhatItHas)
{
    // A scale as it is stored and the number of rows expected for it.
    struct Case
    {
        const char* name;
        // When false, the document has no scale at all, and OK must not create one.
        bool present;
        std::vector<juce::String> names;
        std::vector<double> values;
        // The smaller of the number of values and the number of names less one. Five names with
        // two values give 2 rows; two names with two values give 1.
        int rows;
    };
    const Case cases[] = {
        { "no scale", false, {}, {}, 0 },
        { "no names", true, {}, { 90, 80 }, 0 },
        { "one name", true, { "P" }, { 60 }, 0 },
        { "fewer values than names", true, { "A", "B", "C", "D", "F" }, { 90, 80 }, 2 },
        { "no values", true, { "A", "B", "F" }, {}, 0 },
        { "two grades", true, { "P", "F" }, { 60, 0 }, 1 },
    };
    setRole (4);
    auto* document = openAssignment (1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Drops the scale of the previous case. After the case without a scale there is none to
        // remove, and removing an invalid tree does nothing.
        document->getRoot().removeChild (scaleOf (*document), nullptr);
        if (c.present)
        {
            GradeDistribution scale;
            scale.setGradeNames (c.names);
            scale.setGradeValues (c.values);
            document->getRoot().appendChild (scale.getTree(), nullptr);
        }
        GradingScaleDialog dialog (document, true);
        // The dialog is built directly, so it has to be put into the window and laid out by hand
        // before it can be clicked.
        content().addAndMakeVisible (dialog);
        dialog.resized();
        EXPECT_EQ (dialog.getNumGradeRows(), c.rows);
        // With no rows there is no slider 0 to move, so OK is then tested on an unchanged dialog.
        if (c.rows > 0)
            dialog.getSlider (0).setValue (99, juce::sendNotificationSync);
        EXPECT_TRUE (clickAndWaitForTheClick (dialog.getOkButton()));
        const auto stored = scaleOf (*document);
        EXPECT_EQ (stored.isValid(), c.present);
        if (c.present)
        {
            // Only the first value changes and the count stays the same: { 90, 80 } becomes { 99,
            // 80 } even with five names, and { 60, 0 } becomes { 99, 0 }, keeping the value that
            // has no slider.
            auto expected = c.values;
            if (c.rows > 0)
                expected[0] = 99;
            EXPECT_EQ (GradeDistribution (stored).getGradeValues(), expected);
            EXPECT_EQ (GradeDistribution (stored).getGradeNames(), c.names);
        }
    }
}

//==============================================================================
TEST_F (GradingWindowTest, TheAssessmentDialogOffersTheTypesThatFitTheScore)
{
    struct Case
    {
        // Written straight into the score before the dialog is opened.
        std::int16_t analysisType;
        // Ids of the types that can be chosen, in the order of the box.
        std::vector<int> offered;
    };
    // Most rows offer an analysis type together with the composition type that follows it, such as
    // 273 and 274. Analysis type 4 offers just the first of each pair.
    const Case cases[] = {
        { 1, { 273, 274, 545, 546, 561, 562 } },
        { 2, { 545, 546, 561, 562 } },
        { 3, { 849, 850 } },
        { 4, { 273, 545, 561, 849, 1377, 1393, 1665 } },
        { 5, { 1377, 1378, 1393, 1394 } },
        { 6, { 1665, 1666 } },
    };
    setRole (4);
    openAssignment (0);
    // The same score is used for all the cases; only its analysisType changes.
    const auto tree = addScore (0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.analysisType);
        {
            auto score = scoreOf (tree);
            // The inner block releases the lock before the score is activated and the dialog
            // opened.
            ScopedObjectLock lock (score);
            score->analysisType = c.analysisType;
        }
        activate (tree, tree);
        auto* dialog = openAssessmentDialog();
        ASSERT_NE (dialog, nullptr);
        // The box lists all 14 types for every score, and those that do not fit are disabled
        // instead of left out. An id that is not in the list, such as 275, gives the index -1.
        EXPECT_EQ (dialog->getTypeBox().getNumItems(), 14);
        EXPECT_EQ (dialog->getTypeBox().indexOfItemId (275), -1);
        EXPECT_EQ (enabledTypes (*dialog), c.offered);
        EXPECT_EQ (dialog->getWidth(), 400);
        EXPECT_EQ (dialog->getHeight(), 200);
        // Closed so that the next case opens a new dialog, which looks at the changed
        // analysisType.
        closeDialogs();
    }
}

// Follows one dialog from nothing chosen, through a forced click on Convert, to a chosen type with
// its description, and then cancels it.
TEST_F (GradingWindowTest, TheAssessmentDialogDescribesTheChoiceAndWaitsForIt)
{
    setRole (4);
    openAssignment (0);
    const auto tree = addScore (0);
    {
        auto score = scoreOf (tree);
        ScopedObjectLock lock (score);
        // Analysis type 5 is one that allows the type 1394 selected further down.
        score->analysisType = 5;
    }
    activate (tree, tree);
    auto* dialog = openAssessmentDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Convert Score To Assessment");
    EXPECT_EQ (dialog->getTypeBox().getTextWhenNothingSelected(), "Assessment Types");
    EXPECT_FALSE (dialog->getConvertButton().isEnabled());
    // Nothing chosen: "Convert Score" (if it were pressed) converts nothing. The click is
    // posted: it has come once the button's listeners were told of it, and what it posted
    // has come after it.
    struct ClickCount : juce::Button::Listener
    {
        int clicks = 0;
        void buttonClicked (juce::Button*) override { ++clicks; }
    } counted;
    dialog->getConvertButton().addListener (&counted);
    // A disabled button ignores a triggered click, so it is enabled by hand to reach the code
    // behind it.
    dialog->getConvertButton().setEnabled (true);
    dialog->getConvertButton().triggerClick();
    ASSERT_TRUE (pumpWindowEventsUntil ([&counted] { return counted.clicks == 1; }));
    ASSERT_TRUE (deliverPostedMessages());
    // The button keeps a plain pointer to the listener, a local variable, so it has to be taken
    // off before the test ends.
    dialog->getConvertButton().removeListener (&counted);
    EXPECT_FALSE (scoreOf (tree)->isAssessment());
    // The dialog stays open, so a type can still be chosen.
    EXPECT_EQ (content().findDialog (panelIds::scoreAssessmentDialog), dialog);
    // Disabled again, or the check after the selection would pass without the selection having
    // enabled anything.
    dialog->getConvertButton().setEnabled (false);

    dialog->getTypeBox().setSelectedId (1394, juce::sendNotificationSync);
    EXPECT_TRUE (dialog->getConvertButton().isEnabled());
    EXPECT_EQ (dialog->getDescription().getText(), "Student completes a pitch composition that is compared against the authority analysis.");
    // The description row and the buttons lie inside the dialog, in their order.
    EXPECT_EQ (dialog->getDescription().getHeight(), 48);
    EXPECT_LT (dialog->getDescription().getBottom(), dialog->getConvertButton().getY());
    EXPECT_EQ (dialog->getCancelButton().getX(), dialog->getConvertButton().getRight() + 16);
    EXPECT_LE (dialog->getCancelButton().getBottom(), dialog->getHeight());
    snapshotOf (*dialog, "score-assessment-dialog");

    dialog->getCancelButton().triggerClick();
    EXPECT_TRUE (assessmentDialogCloses());
    // A type was chosen, yet cancelling has to leave the score as it was.
    EXPECT_FALSE (scoreOf (tree)->isAssessment());
}

// A score with an overridden analysis cannot become a composition. The refusal leaves the dialog
// open, and an analysis type still goes through from there.
TEST_F (GradingWindowTest, ACompositionTypeIsRefusedForAnAlteredTheoryLine)
{
    setRole (4);
    openAssignment (0);
    const auto tree = addScore (0);
    {
        auto score = scoreOf (tree);
        ScopedObjectLock lock (score);
        std::unordered_set<graph::Node*> visited;
        graph::AnalysisToken* altered = nullptr;
        // Looks for the first column whose token has an automatic analysis. The visited set ends
        // the walk if the links lead back to an earlier column.
        for (auto* column = score->getMusic()->getTop(); column != nullptr && altered == nullptr && visited.insert (column).second;
             column = column->next (graph::PartWiseLink, graph::forward))
            if (auto* token = graph::columnAnalysisToken (column); token != nullptr && ! token->automaticAnalysis.isEmpty())
                altered = token;
        ASSERT_NE (altered, nullptr);
        // The override has the same text as the automatic analysis, so it is the presence of an
        // override that counts as an alteration, not a difference in wording.
        altered->overrideAnalysis = altered->automaticAnalysis;
    }
    activate (tree, tree);
    auto* dialog = openAssessmentDialog();
    ASSERT_NE (dialog, nullptr);
    // 274 is the composition type that belongs to the analysis type 273 used below.
    convertAs (*dialog, 274);
    pumpWindowEventsUntil ([&] { return topAlert() != nullptr; });
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "Composition with Altered Theory Line");
    EXPECT_TRUE (alert->getMessageLabel().getText().startsWith ("This score will work for an analysis exercise but cannot be converted"));
    ASSERT_EQ (alert->getNumButtons(), 1);
    EXPECT_EQ (alert->getButton (0).getButtonText(), "Ok");
    EXPECT_FALSE (scoreOf (tree)->isAssessment());
    // The same dialog is used again after the alert, so it must have survived the refusal.
    EXPECT_NE (content().findDialog (panelIds::scoreAssessmentDialog), nullptr);

    // An analysis type converts the same score.
    alert->getButton (0).triggerClick();
    pumpWindowEventsUntil ([&] { return topAlert() == nullptr; });
    convertAs (*dialog, 273);
    EXPECT_TRUE (assessmentDialogCloses());
    EXPECT_EQ (scoreOf (tree)->Type, 273);
}

TEST_F (GradingWindowTest, ConvertingAHarmonicScoreToRomanCompositionShowsTheAssessmentTab)
{
    setRole (4);
    openAssignment (0);
    const auto tree = addScore (0);
    {
        auto score = scoreOf (tree);
        ScopedObjectLock lock (score);
        // Switched on beforehand, so that finding the labels off after the conversion shows that
        // the conversion did it.
        score->house->showNHTLabels = true;
    }
    activate (tree, tree);
    auto* music = dynamic_cast<TabbedControlPanel*> (content().getEditPanel().findControlPanel (panelIds::musicControls));
    ASSERT_NE (music, nullptr);
    // The panel has to start on another tab, or the switch to tab 1 could not be seen.
    ASSERT_EQ (music->getTabs().getCurrentTabIndex(), 0);
    ASSERT_TRUE (enabled (Commands::convertToAssessment));
    auto* dialog = openAssessmentDialog();
    ASSERT_NE (dialog, nullptr);
    convertAs (*dialog, 274);
    EXPECT_TRUE (assessmentDialogCloses());
    auto score = scoreOf (tree);
    ScopedObjectLock lock (score);
    EXPECT_EQ (score->Type, 274);
    EXPECT_FALSE (score->house->showNHTLabels);
    // The changed labels reach the screen only through a new typesetting, so the conversion has to
    // request one.
    EXPECT_TRUE (score->needsTypeset);
    EXPECT_EQ (music->getTabs().getCurrentTabIndex(), 1);
    // The active score is an assessment now, and only a plain score can be converted.
    EXPECT_FALSE (enabled (Commands::convertToAssessment));
}

// Takes one conversion through undo and redo, and watches the document's modified state along with
// the score's type.
TEST_F (GradingWindowTest, ConvertingIsOneUndoStepThatMarksTheDocumentModified)
{
    setRole (4);
    auto* document = openAssignment (0);
    const auto tree = addScore (0);
    activate (tree, tree);
    // Pending messages are delivered before the history and the flag are reset, so that nothing
    // from adding the score is counted as part of the conversion.
    deliverPostedMessages();
    document->getUndoManager().clearUndoHistory();
    document->setModified (false);
    auto* dialog = openAssessmentDialog();
    ASSERT_NE (dialog, nullptr);
    convertAs (*dialog, 273);
    pumpWindowEventsUntil ([&] { return document->isModified(); });
    EXPECT_TRUE (document->isModified()) << "closing would drop the conversion without asking";
    EXPECT_EQ (scoreOf (tree)->Type, 273);

    ASSERT_TRUE (document->getUndoManager().undo());
    {
        auto score = scoreOf (tree);
        ScopedObjectLock lock (score);
        EXPECT_EQ (score->Type, 0);
        // The conversion may change more than the type, so the undo is also checked on the locked
        // systems.
        EXPECT_FALSE (score->lockSystems);
    }
    pumpWindowEventsUntil ([&] { return ! document->isModified(); });
    EXPECT_FALSE (document->isModified());
    EXPECT_TRUE (enabled (Commands::convertToAssessment));
    // The redo has to bring back the type without the dialog being involved.
    ASSERT_TRUE (document->getUndoManager().redo());
    EXPECT_EQ (scoreOf (tree)->Type, 273);
}

// Right after the conversion the view draws every empty answer box of the student's
// analysis in the answer box's own grey, not in the colour the teacher's answers had there
// before, as it does once the document is opened again.
TEST_F (GradingWindowTest, ConvertingDrawsTheEmptyAnswerBoxesGreyAtOnce)
{
    setRole (4);
    openAssignment (0);
    const auto tree = addScore (0);
    activate (tree, tree);
    auto* dialog = openAssessmentDialog();
    ASSERT_NE (dialog, nullptr);
    convertAs (*dialog, 273);
    ASSERT_TRUE (assessmentDialogCloses());
    // The boxes are examined in the finished layout, so the one due after the conversion is
    // completed first.
    view->finishLayoutNow (layoutThread);
    // The view paints the score as the screen shows it.
    view->createComponentSnapshot (view->getLocalBounds());

    auto score = scoreOf (tree);
    ScopedObjectLock lock (score);
    ASSERT_EQ (score->Type, 273);
    int boxes = 0;
    // Visits the stamps of every column in every system. A row without a stamp is skipped, and so
    // is the graphic at index 0 of each stamp.
    for (const auto& system : score->systems)
        for (const auto& column : system.columns)
            for (int k = 0; k < column.rowCount(); ++k)
                if (const modern::Stamp* stamp = column.stampAt (k))
                    for (std::size_t i = 1; i < stamp->graphics.size(); ++i)
                    {
                        const auto& graphic = *stamp->graphics[i];
                        // The cast gives null for a graphic whose node is not an analysis token,
                        // and such graphics are skipped below.
                        auto* token = dynamic_cast<graph::AnalysisToken*> (graphic.node);
                        // Leaves only the empty boxes the student has to fill: a locked token or
                        // one that already has an answer for the current role may be drawn in
                        // another colour.
                        if (token == nullptr || token->isAnalysisLocked() || ! token->analysisForRole().isEmpty())
                            continue;
                        ++boxes;
                        EXPECT_EQ (graphic.colour, colours::darkgray) << "system column " << k;
                    }
    // Without this count the test would pass if the loops had found no empty box at all.
    EXPECT_GT (boxes, 4);
}
