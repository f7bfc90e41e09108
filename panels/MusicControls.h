#pragma once

#include "app/ui/PanelFactories.h"
#include "app/ui/Panels.h"
#include "document/DocumentManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Document;
class Vl2NotationFlow;
class NotationControls;
class AnalysisControls;
class ScoreAssessmentControls;

namespace graph
{
class Node;
}

// The score of a "vl2notation" element tree, or null.
Vl2NotationFlow* scoreOfElement (const juce::ValueTree& element);

// The inspector of a score: the tabs "Notation", "Analysis" and "Assessment". It follows the
// active "vl2notation" element of the document manager and the note or analysis token being
// edited, and hands both to its tabs. The tabs take the score from the element whenever
// they act, so that a score replaced since (student mode, a deleted element) is never used.
class MusicControls : public TabbedControlPanel,
                      public ActiveDocumentElementListener,
                      public EditTargetFollower
{
public:
    // manager: whose active element the panel follows.
    MusicControls (EditPanel* owner, DocumentManager& manager);
    ~MusicControls() override;

    // Selects the first tab whose panel carries the identifier; no tab (-1) when none does.
    void showTab (const juce::Identifier& id);
    // Hands the note or analysis token being edited (null: none) to the three tabs.
    void setActiveElement (graph::Node* target);
    void editTargetChanged (graph::Node* target) override { setActiveElement (target); }

    bool isInterestedIn (const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementChanged (Document* document, const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementDeselected() override;
    // An edit, undo or redo of the document: every tab shows the score's values again.
    void activeElementEdited (Document* document, const juce::ValueTree& element, const juce::ValueTree& container) override;

    const juce::ValueTree& getElement() const noexcept { return element; }
    Document* getDocument() const noexcept { return document; }
    // The score of the element, or null.
    Vl2NotationFlow* getScore() const;

    NotationControls& getNotationControls() const;
    AnalysisControls& getAnalysisControls() const;
    ScoreAssessmentControls& getAssessmentControls() const;

    void resized() override;

private:
    // Enables the tabs unless the document is a graded student's, and has them show the
    // score's values and its edit target (values set without notification: nothing is
    // written into the score).
    void showScore();

    juce::ValueTree element { "vl2notation" };
    Document* document = nullptr;
};

// Registers "MusicControls", "NotationPanel" and "TipPanel" with the factories.
void registerMusicPanels (PanelFactories& factories);
