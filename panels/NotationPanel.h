#pragma once

#include "app/ui/PanelFactories.h"
#include "document/DocumentManager.h"
#include "panels/NotationControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The student's note panel across the top of the document viewport: six symbols that set
// the accidental of the selected note or turn its chord into a rest.
class NotationPanel : public ContextualPanel,
                      public juce::Button::Listener,
                      public ActiveDocumentElementListener,
                      public EditTargetFollower
{
public:
    // owner: the main component that shows and hides the panel.
    NotationPanel (juce::Component* owner, DocumentManager& manager);

    // Shown for a note, hidden for anything else.
    void selectionChanged (graph::Node* node);
    void editTargetChanged (graph::Node* target) override { selectionChanged (target); }

    bool isInterestedIn (const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementChanged (Document* document, const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementDeselected() override;

    void buttonClicked (juce::Button* button) override;
    void resized() override;

    MusicSymbolsPalette& getSymbols() noexcept { return palette; }
    const juce::ValueTree& getElement() const noexcept { return element; }

private:
    void hide();

    juce::ValueTree element { "vl2notation" };
    MusicSymbolsPalette palette;
};
