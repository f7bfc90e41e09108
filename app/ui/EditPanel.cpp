/*
 * Makes the hosted control panels once, in the constructor, and keeps them as hidden children, so
 * that a selection merely switches visibility. showControlPanel changes the title, the visible
 * panel and the showing flag together, and paint reads that flag to decide on the placeholder.
 * Factories must be registered before this panel is constructed, because an identifier without one
 * is passed over and not tried again.
 */
#include "app/ui/EditPanel.h"

#include "app/ui/PanelFactories.h"
#include "app/ui/ShellColours.h"
#include "document/CoverSheet.h"

const std::vector<juce::Identifier>& EditPanel::getHostedPanelIds()
{
    // Built on the first call, so the identifiers copied here exist as long as no static
    // initialiser calls this.
    static const std::vector<juce::Identifier> ids {
        panelIds::imageControls, panelIds::textControls, panelIds::musicControls,
        panelIds::streamingVideoControls, panelIds::streamingAudioControls, panelIds::multipleChoiceControls,
        panelIds::romanGeneratorControls, panelIds::intervalGeneratorControls, panelIds::pitchGeneratorControls,
        panelIds::scaleGeneratorControls, panelIds::chordGeneratorControls, panelIds::satbGeneratorControls,
        panelIds::pageSetupControls
    };
    return ids;
}

EditPanel::EditPanel (IconSource* icons) : Panel (panelIds::editPanel, panelPlacement::right)
{
    setVisible (true);
    setMouseClickGrabsKeyboardFocus (false);
    title.setFont (juce::Font (16.0f).boldened());
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);
    if (icons != nullptr)
        picture = icons->getIcon (pictureIconId, juce::Colours::white);
    if (picture != nullptr)
    {
        picture->setSize (64, 64);
        picture->replaceColour (juce::Colours::white, juce::Colours::lightgrey);
    }
    pictureWidth = 64;
    for (const auto& id : getHostedPanelIds())
        if (auto panel = getPanelFactories().makeControlPanel (id, *this))
        {
            // Added hidden; showControlPanel makes it visible later.
            addChildComponent (*panel);
            panels.push_back (std::move (panel));
        }
    // Sized last, so that the resized call this causes finds the panels in place.
    setSize (panelWidth, 0);
}

EditPanel::~EditPanel()
{
    removeAllChildren();
    panels.clear();
}

ControlPanel* EditPanel::showControlPanel (const juce::Identifier& id)
{
    setTitle ({});
    ControlPanel* found = nullptr;
    for (auto& panel : panels)
    {
        // The first match wins, and an empty identifier matches nothing.
        if (found == nullptr && id.isValid() && panel->getIdentifier() == id)
            found = panel.get();
        // The match is hidden here too and shown again after the loop, so two panels are not
        // visible at once.
        panel->setVisible (false);
    }
    showing = found != nullptr;
    if (found != nullptr)
    {
        found->setVisible (true);
        setTitle (found->getName());
    }
    repaint();
    return found;
}

ControlPanel* EditPanel::findControlPanel (const juce::Identifier& id) const
{
    for (const auto& panel : panels)
        if (panel->getIdentifier() == id)
            return panel.get();
    return nullptr;
}

void EditPanel::setTitle (const juce::String& text) { title.setText (text, juce::dontSendNotification); }

juce::Rectangle<int> EditPanel::getPictureArea() const
{
    // At width 256 this is x 96, y 100, 56 wide and 64 high; the text anchor is then (128, 196).
    return { (getWidth() - pictureWidth) / 2, pictureTop, pictureWidth - 8, pictureWidth };
}

juce::Point<int> EditPanel::getEmptyTextAnchor() const { return { getWidth() / 2, pictureTop + pictureWidth + 32 }; }

void EditPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
    if (! showing)
    {
        if (picture != nullptr)
            picture->drawWithin (g, getPictureArea().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
        const auto anchor = getEmptyTextAnchor();
        g.setFont (juce::Font (16.0f).boldened());
        g.setColour (juce::Colours::lightgrey);
        g.drawSingleLineText (getEmptyText(), anchor.x, anchor.y, juce::Justification::horizontallyCentred);
    }
    g.setColour (panelOutlineColour);
    g.drawLine (0.0f, 0.0f, 0.0f, (float) getHeight());
}

void EditPanel::resized()
{
    auto area = getLocalBounds();
    title.setBounds (area.removeFromTop (titleHeight));
    // Hidden panels are laid out as well, so showing one needs no new layout.
    for (auto& panel : panels)
        panel->setBounds (area);
}
