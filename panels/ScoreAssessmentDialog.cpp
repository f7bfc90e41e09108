#include "panels/ScoreAssessmentDialog.h"

#include "analysis/graph/AnalysisToken.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "app/ui/EditPanel.h"
#include "app/ui/ShellColours.h"
#include "document/DocumentManager.h"
#include "document/LayoutLock.h"
#include "document/ScoreSettingActions.h"
#include "document/Vl2NotationFlow.h"

#include <unordered_set>

namespace
{
Vl2NotationFlow::Ptr scoreOf (const juce::ValueTree& element)
{
    return Vl2NotationFlow::Ptr (dynamic_cast<Vl2NotationFlow*> (Element::getNotation (element).get()));
}

MainWindow* mainWindow()
{
    return getApp() != nullptr ? dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()) : nullptr;
}

// The music inspector shows its assessment tab.
void selectAssessmentTab (MainWindow& window)
{
    auto* music = dynamic_cast<TabbedControlPanel*> (window.getMainComponent().getEditPanel().findControlPanel (panelIds::musicControls));
    if (music == nullptr)
        return;
    auto& tabs = music->getTabs();
    for (int i = 0; i < tabs.getNumTabs(); ++i)
    {
        auto* content = tabs.getTabContentComponent (i);
        auto* panel = dynamic_cast<Panel*> (content);
        if ((panel != nullptr && panel->getIdentifier() == panelIds::assessmentControls)
            || (content != nullptr && content->getComponentID() == panelIds::assessmentControls.toString()))
        {
            tabs.setCurrentTabIndex (i);
            return;
        }
    }
}
} // namespace

const std::vector<AssessmentType>& ScoreAssessmentDialog::getOfferedTypes()
{
    static const std::vector<AssessmentType> types { 273, 274, 545, 546, 561, 562, 849, 850, 1377, 1378, 1393, 1394, 1665, 1666 };
    return types;
}

ScoreAssessmentDialog::ScoreAssessmentDialog (const juce::ValueTree& scoreElement)
    : Dialog (panelIds::scoreAssessmentDialog, true), element (scoreElement)
{
    addAndMakeVisible (title);
    styleTitleLabel (title, "Convert Score To Assessment");

    addAndMakeVisible (typeBox);
    typeBox.setTooltip ("Select an assessment type.");
    typeBox.setTextWhenNothingSelected ("Assessment Types");
    const juce::Font font;
    int widest = 0;
    for (auto type : getOfferedTypes())
    {
        typeBox.addItem (getAssessmentTypeName (type), type);
        widest = std::max (widest, font.getStringWidth (getAssessmentTypeName (type)));
    }
    typeBox.setSize (widest + 64, 32);

    addAndMakeVisible (cancelButton);
    fitButtonToText (cancelButton, 32);
    addAndMakeVisible (convertButton);
    convertButton.setTooltip ("Convert this notation into an assessment. This action cannot be undone.");
    fitButtonToText (convertButton, 32);
    convertButton.setEnabled (false);

    addAndMakeVisible (description);
    styleReadOnlyTextEditor (description);
    description.setTooltip ("Display information about the assessment type.");
    description.setColour (juce::TextEditor::outlineColourId, juce::Colour (137, 137, 137));

    // Types that do not fit the score's analysis type cannot be chosen; without a score
    // none can.
    int analysisType = 0;
    if (auto score = scoreOf (element))
    {
        ScopedObjectLock lock (score);
        analysisType = score->analysisType;
    }
    for (auto type : getOfferedTypes())
        typeBox.setItemEnabled (type, isAssessmentTypeCompatible (type, analysisType));

    cancelButton.addListener (this);
    convertButton.addListener (this);
    typeBox.addListener (this);
    setSize (400, 200);
    setVisible (true);
}

ScoreAssessmentDialog::~ScoreAssessmentDialog()
{
    typeBox.removeListener (this);
    cancelButton.removeListener (this);
    convertButton.removeListener (this);
}

void ScoreAssessmentDialog::comboBoxChanged (juce::ComboBox*)
{
    convertButton.setEnabled (typeBox.getSelectedId() != 0);
    description.setText (getAssessmentTypeDescription ((AssessmentType) typeBox.getSelectedId()), true);
}

void ScoreAssessmentDialog::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
        close();
    else if (button == &convertButton)
        convert();
}

bool ScoreAssessmentDialog::hasAlteredTheoryLine (Vl2NotationFlow& score)
{
    auto* music = score.getMusic();
    if (music == nullptr)
        return false;
    // Along the top row, one column per instant; a row whose links run in a circle ends.
    std::unordered_set<graph::Node*> visited;
    for (auto* column = music->getTop(); column != nullptr && visited.insert (column).second;
         column = column->next (graph::PartWiseLink, graph::forward))
        if (auto* token = graph::columnAnalysisToken (column); token != nullptr && ! token->overrideAnalysis.isEmpty())
            return true;
    return false;
}

void ScoreAssessmentDialog::convert()
{
    const auto code = (AssessmentType) typeBox.getSelectedId();
    auto score = scoreOf (element);
    if (code == 0 || score == nullptr)
        return;

    auto* window = mainWindow();
    ScoreState before;
    {
        ScopedObjectLock lock (score);
        if (isCompositionAssessment (code, true) && hasAlteredTheoryLine (*score))
        {
            if (window != nullptr)
                window->getMainComponent().showDialog (std::make_unique<AlertDialog> (AlertDialogRecord (
                    "Composition with Altered Theory Line",
                    "This score will work for an analysis exercise but cannot be converted to a composition assessment "
                    "because its user altered theory line will no longer match an automatic analysis of the student's answer.",
                    "Ok")));
            return;
        }

        before = ScoreState::capture (*score);
        if (score->house != nullptr)
            score->house->showNHTLabels = false;
        score->applyAnnotationSettings (false);
        score->setAssessmentType (code);
        if (getApp() != nullptr)
            getDocumentManager().updateActive();
        if (window != nullptr)
            selectAssessmentTab (*window);
    }
    {
        ScopedLayoutLock layoutLock;
        ScopedObjectLock lock (score);
        score->requestRelayout (false, nullptr);
        // One undoable step, so that the document counts as modified and undo gives the
        // plain score back.
        score->performUndoable (new UndoScoreState (score.get(), std::move (before)));
    }
    close();
}

void ScoreAssessmentDialog::resized()
{
    auto area = getContentBounds();
    title.setBounds (area.removeFromTop (40));
    typeBox.setBounds (centreInRow (area, typeBox));
    area.removeFromTop (16);
    description.setBounds (area.removeFromTop (48));
    area.removeFromTop (16);
    auto row = area.removeFromTop (32);
    convertButton.setBounds (row.removeFromLeft (convertButton.getWidth()));
    row.removeFromLeft (16);
    cancelButton.setBounds (row.removeFromLeft (cancelButton.getWidth()));
}

void registerScoreAssessmentDialog (PanelFactories& factories)
{
    factories.setPanel (panelIds::scoreAssessmentDialog, [] () -> std::unique_ptr<Panel>
    {
        auto* window = mainWindow();
        return std::make_unique<ScoreAssessmentDialog> (window != nullptr ? window->getActiveContainer() : juce::ValueTree());
    });
}
