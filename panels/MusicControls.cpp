/*
 * Keeps a three-tab score inspector in step with the active notation element, and registers the
 * panel factories. Activation stores the element and its document, asks the owner to show the
 * panel, then hands score and edit target to the tabs; an edit of the same element repeats just
 * that last step. The score is looked up from the element on each use and not stored. Deselection
 * puts back an empty element and a null document.
 */
#include "panels/MusicControls.h"

#include "app/Veltrana3.h"
#include "app/ui/EditPanel.h"
#include "document/Document.h"
#include "document/Vl2NotationFlow.h"
#include "panels/AnalysisDisplayControls.h"
#include "panels/NotationControls.h"
#include "panels/NotationPanel.h"
#include "panels/ScoreAssessmentControls.h"
#include "panels/TipPanel.h"

Vl2NotationFlow* scoreOfElement (const juce::ValueTree& element)
{
    if (! element.hasType ("vl2notation"))
        return nullptr;
    // The cast gives null both for an element without notation and for notation of another class.
    // The raw pointer holds no reference, so code that goes on using the score takes a Ptr first,
    // as showScore() does.
    return dynamic_cast<Vl2NotationFlow*> (Element::getNotation (element).get());
}

MusicControls::MusicControls (EditPanel* owner, DocumentManager& manager)
    : TabbedControlPanel (panelIds::musicControls, owner), ActiveDocumentElementListener (manager)
{
    setName ("Music");
    auto& tabs = getTabs();
    // The order is fixed: the getters below fetch the tabs by index 0, 1 and 2 and dereference the
    // cast unchecked. The final true makes the tab component delete the panels.
    tabs.addTab ("Notation", juce::Colours::transparentBlack, new NotationControls (owner, this), true);
    tabs.addTab ("Analysis", juce::Colours::transparentBlack, new AnalysisControls (owner, this), true);
    tabs.addTab ("Assessment", juce::Colours::transparentBlack, new ScoreAssessmentControls (owner, this), true);
}

MusicControls::~MusicControls() = default;

NotationControls& MusicControls::getNotationControls() const
{
    return *dynamic_cast<NotationControls*> (const_cast<MusicControls*> (this)->getTabs().getTabContentComponent (0));
}

AnalysisControls& MusicControls::getAnalysisControls() const
{
    return *dynamic_cast<AnalysisControls*> (const_cast<MusicControls*> (this)->getTabs().getTabContentComponent (1));
}

ScoreAssessmentControls& MusicControls::getAssessmentControls() const
{
    return *dynamic_cast<ScoreAssessmentControls*> (const_cast<MusicControls*> (this)->getTabs().getTabContentComponent (2));
}

Vl2NotationFlow* MusicControls::getScore() const { return scoreOfElement (element); }

void MusicControls::showTab (const juce::Identifier& id)
{
    auto& tabs = getTabs();
    int found = -1;
    for (int i = 0; i < tabs.getNumTabs() && found < 0; ++i)
        if (auto* panel = dynamic_cast<ControlPanel*> (tabs.getTabContentComponent (i)); panel != nullptr && panel->getIdentifier() == id)
            found = i;
    tabs.setCurrentTabIndex (found, true);
}

void MusicControls::setActiveElement (graph::Node* target)
{
    getNotationControls().setEditTarget (target);
    getAnalysisControls().setEditTarget (target);
    getAssessmentControls().setEditTarget (target);
}

bool MusicControls::isInterestedIn (const juce::ValueTree& tree, const juce::ValueTree&)
{
    return tree.hasType ("vl2notation");
}

void MusicControls::activeElementChanged (Document* newDocument, const juce::ValueTree& tree, const juce::ValueTree&)
{
    // Both members must be set before showScore(), which reads the document to decide on enabling
    // and the element to find the score.
    element = tree;
    document = newDocument;
    setVisible (true);
    if (auto* owner = getOwner())
        owner->showControlPanel (panelIds::musicControls);
    showScore();
}

void MusicControls::activeElementEdited (Document* editedDocument, const juce::ValueTree& tree, const juce::ValueTree&)
{
    // Comparing ValueTrees asks whether they share the same underlying node, so an edit to another
    // element with equal contents is ignored.
    if (tree == element && editedDocument == document)
        showScore();
}

void MusicControls::showScore()
{
    // Having no document counts as editable. For student work the tabs are disabled and handed no
    // score.
    const bool editable = document == nullptr || ! document->isStudentWork();
    for (int i = 0; i < getTabs().getNumTabs(); ++i)
        getTabs().getTabContentComponent (i)->setEnabled (editable);
    if (! editable)
        return;

    // The Ptr keeps the score alive during the calls below. It is declared before the lock, so the
    // lock is released before the reference is dropped.
    Vl2NotationFlow::Ptr score (getScore());
    if (score == nullptr)
        return;
    ScopedObjectLock object (*score);
    getNotationControls().setNotation (*score);
    getAnalysisControls().setNotation (*score);
    getAssessmentControls().setNotation (*score);
    setActiveElement (score->getEditTargetNode());
}

void MusicControls::activeElementDeselected()
{
    getAnalysisControls().setEditTarget (nullptr);
    setVisible (false);
    element = juce::ValueTree ("vl2notation");
    document = nullptr;
    // Clears the owner's display only if the owner finds this very object under the identifier; an
    // instance it does not hold leaves the display alone.
    if (auto* owner = getOwner(); owner != nullptr && owner->findControlPanel (panelIds::musicControls) == this)
        owner->showControlPanel ({});
}

void MusicControls::resized() { getTabs().setBounds (getLocalBounds()); }

void registerMusicPanels (PanelFactories& factories)
{
    // The document manager is fetched when a panel is made, not at registration.
    factories.setControlPanel (panelIds::musicControls, [] (EditPanel& owner) -> std::unique_ptr<ControlPanel> {
        return std::make_unique<MusicControls> (&owner, getDocumentManager());
    });
    factories.setContextualPanel (panelIds::notationPanel, [] (juce::Component& owner) -> std::unique_ptr<ContextualPanel> {
        return std::make_unique<NotationPanel> (&owner, getDocumentManager());
    });
    factories.setContextualPanel (panelIds::tipPanel, [] (juce::Component& owner) -> std::unique_ptr<ContextualPanel> {
        return std::make_unique<TipPanel> (&owner);
    });
}
