#pragma once

#include "app/ui/Panels.h"

#include <functional>
#include <map>
#include <memory>

// The panels of the layers above the shell, made by factories that the program's entry
// point registers before the application starts, keyed by their panel identifiers. Without
// a factory the panel is absent. Message thread only.
class PanelFactories
{
public:
    using ControlPanelFactory = std::function<std::unique_ptr<ControlPanel> (EditPanel&)>;
    using ContextualPanelFactory = std::function<std::unique_ptr<ContextualPanel> (juce::Component& owner)>;
    using PanelFactory = std::function<std::unique_ptr<Panel>()>;

    void setControlPanel (const juce::Identifier& id, ControlPanelFactory factory);
    void setContextualPanel (const juce::Identifier& id, ContextualPanelFactory factory);
    void setPanel (const juce::Identifier& id, PanelFactory factory);
    void clear();

    // A new panel; null when no factory is registered or the factory made none.
    std::unique_ptr<ControlPanel> makeControlPanel (const juce::Identifier& id, EditPanel& owner) const;
    std::unique_ptr<ContextualPanel> makeContextualPanel (const juce::Identifier& id, juce::Component& owner) const;
    std::unique_ptr<Panel> makePanel (const juce::Identifier& id) const;
    // Whether a factory of a panel (not an inspector or contextual panel) is registered.
    bool hasPanel (const juce::Identifier& id) const { return panels.count (id.toString()) != 0; }
    // Whether a factory of an inspector panel, or of a contextual panel, is registered.
    bool hasControlPanel (const juce::Identifier& id) const { return controlPanels.count (id.toString()) != 0; }
    bool hasContextualPanel (const juce::Identifier& id) const { return contextualPanels.count (id.toString()) != 0; }

private:
    std::map<juce::String, ControlPanelFactory> controlPanels;
    std::map<juce::String, ContextualPanelFactory> contextualPanels;
    std::map<juce::String, PanelFactory> panels;
};

PanelFactories& getPanelFactories();

// The assignment browser as the main component places it: its "Close" button shows only
// in the drop-down location.
class AssignmentBrowserPanel : public Panel
{
public:
    AssignmentBrowserPanel() : Panel (panelIds::assignmentPanel, panelPlacement::left) {}
    virtual void setCloseButtonVisible (bool visible) = 0;
    // Rebuilds the browser from the sign-in state (the user's permissions changed).
    virtual void refresh() {}
    // The index of the course the browser shows among the user's courses; -1 for none.
    virtual int getSelectedCourseIndex() const { return -1; }
    // The record of the user's course with the index; invalid when there is none.
    virtual juce::ValueTree getCourse (int index) const
    {
        (void) index;
        return {};
    }
};

struct AnnotationTip;

// The tip panel as the main component feeds it.
class TipPanelBase : public ContextualPanel
{
public:
    explicit TipPanelBase (juce::Component* owner) : ContextualPanel (panelIds::tipPanel, owner) {}
    virtual void setTip (const AnnotationTip& tip) = 0;
};

namespace graph
{
class Node;
}

// A panel that follows the note or analysis token being edited in the active score (the
// music inspector and the notation panel); the main window hands it each new target.
class EditTargetFollower
{
public:
    virtual ~EditTargetFollower() = default;
    virtual void editTargetChanged (graph::Node* target) = 0;
};

// An inspector panel that the shell hands the element to edit (the streaming links'
// controls, which the main window shows when such a link is selected or inserted).
class ElementControlPanel : public ControlPanel
{
public:
    using ControlPanel::ControlPanel;
    virtual void setElement (const juce::ValueTree& element) = 0;
};
