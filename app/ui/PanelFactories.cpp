/*
 * Stores factory functions in three separate maps keyed by the identifier's text and calls one
 * whenever a panel is asked for, handing the new panel to the caller. As the maps are separate,
 * one identifier can stand in several of them without a clash.
 */
#include "app/ui/PanelFactories.h"

namespace
{
template <typename Map, typename Factory>
void store (Map& map, const juce::Identifier& id, Factory factory)
{
    // An empty function removes the entry, so the maps hold callable factories and the make
    // methods can call what they find without testing it.
    if (factory)
        map[id.toString()] = std::move (factory);
    else
        map.erase (id.toString());
}
} // namespace

void PanelFactories::setControlPanel (const juce::Identifier& id, ControlPanelFactory factory) { store (controlPanels, id, std::move (factory)); }
void PanelFactories::setContextualPanel (const juce::Identifier& id, ContextualPanelFactory factory) { store (contextualPanels, id, std::move (factory)); }
void PanelFactories::setPanel (const juce::Identifier& id, PanelFactory factory) { store (panels, id, std::move (factory)); }

void PanelFactories::clear()
{
    controlPanels.clear();
    contextualPanels.clear();
    panels.clear();
}

std::unique_ptr<ControlPanel> PanelFactories::makeControlPanel (const juce::Identifier& id, EditPanel& owner) const
{
    const auto it = controlPanels.find (id.toString());
    return it != controlPanels.end() ? it->second (owner) : nullptr;
}

std::unique_ptr<ContextualPanel> PanelFactories::makeContextualPanel (const juce::Identifier& id, juce::Component& owner) const
{
    const auto it = contextualPanels.find (id.toString());
    return it != contextualPanels.end() ? it->second (owner) : nullptr;
}

std::unique_ptr<Panel> PanelFactories::makePanel (const juce::Identifier& id) const
{
    const auto it = panels.find (id.toString());
    return it != panels.end() ? it->second() : nullptr;
}

PanelFactories& getPanelFactories()
{
    // Made on first use, so registration does not depend on the order of static initialisation.
    static PanelFactories factories;
    return factories;
}
