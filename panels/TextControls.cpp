#include "panels/TextControls.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include "app/ui/EditPanel.h"
#include "document/CoverSheet.h"
#include "document/ElementTrees.h"
#include "primitives/ElementStyle.h"

namespace textPanel
{
void setIcon (juce::DrawableButton& button, IconSource* icons, int id)
{
    if (icons == nullptr)
        return;
    if (auto icon = icons->getIcon (id, juce::Colours::white))
        button.setImages (icon.get());
}

void styleIconButton (juce::DrawableButton& button, const juce::String& tooltip, int edges, IconSource* icons, int icon)
{
    button.setTooltip (tooltip);
    button.setConnectedEdges (edges);
    setIcon (button, icons, icon);
}
} // namespace textPanel

//==============================================================================
FontControls::FontControls (juce::Button::Listener* buttons, juce::Slider::Listener* sliders, IconSource* icons)
    : buttonListener (buttons), sliderListener (sliders)
{
    textPanel::styleIconButton (bold, "Make text bold.", juce::Button::ConnectedOnRight, icons, 4);
    textPanel::styleIconButton (italic, "Make text italic.", juce::Button::ConnectedOnLeft, icons, 5);
    for (auto* button : { &bold, &italic })
    {
        button->setClickingTogglesState (true);
        button->addListener (buttonListener);
        addAndMakeVisible (*button);
    }
    size.setRange (8.0, 48.0, 1.0);
    stylePanelSlider (size);
    size.setTooltip ("Set font size.");
    size.setValue (12.0, juce::dontSendNotification);
    size.addListener (sliderListener);
    addAndMakeVisible (size);
    fitLabelToText24 (sizeLabel);
    addAndMakeVisible (sizeLabel);
}

FontControls::~FontControls()
{
    bold.removeListener (buttonListener);
    italic.removeListener (buttonListener);
    size.removeListener (sliderListener);
}

void FontControls::update (const juce::ValueTree& tree, const juce::Identifier& key)
{
    if (key == DocumentKeys::fontSize)
        size.setValue (readPanelNumber (tree, DocumentKeys::fontSize, 12.0), juce::dontSendNotification);
    else if (key == DocumentKeys::bold)
        bold.setToggleState (GlyphElement::isBold (tree), juce::dontSendNotification);
    else if (key == DocumentKeys::italic)
        italic.setToggleState (GlyphElement::isItalic (tree), juce::dontSendNotification);
}

void FontControls::resized()
{
    auto row = getLocalBounds().removeFromTop (28).withSizeKeepingCentre (sizeLabel.getWidth() + 164, 28);
    bold.setBounds (row.removeFromLeft (28));
    italic.setBounds (row.removeFromLeft (28));
    row.removeFromLeft (16);
    sizeLabel.setBounds (row.removeFromLeft (sizeLabel.getWidth()));
    size.setBounds (row);
}

//==============================================================================
StylingControls::StylingControls (juce::Button::Listener* l, IconSource* icons) : listener (l)
{
    using B = juce::Button;
    textPanel::styleIconButton (left, "Left justify text.", B::ConnectedOnRight, icons, 6);
    textPanel::styleIconButton (centre, "Center justify text.", B::ConnectedOnLeft | B::ConnectedOnRight, icons, 7);
    textPanel::styleIconButton (right, "Right justify text.", B::ConnectedOnLeft, icons, 8);
    textPanel::styleIconButton (textColour, "Set text color.", B::ConnectedOnRight, icons, 11);
    textPanel::styleIconButton (backgroundColour, "Set text background color.", B::ConnectedOnLeft, icons, 12);
    for (auto* button : { &left, &centre, &right })
    {
        button->setClickingTogglesState (true);
        button->setRadioGroupId (100);
    }
    textColour.setComponentID ("TextColor");
    backgroundColour.setComponentID ("BackgroundColor");
    for (auto* button : { &left, &centre, &right, &textColour, &backgroundColour })
    {
        button->addListener (listener);
        addAndMakeVisible (*button);
    }
}

StylingControls::~StylingControls()
{
    for (auto* button : { &left, &centre, &right, &textColour, &backgroundColour })
        button->removeListener (listener);
}

void StylingControls::update (const juce::ValueTree& tree, const juce::Identifier& key)
{
    if (key != DocumentKeys::justification)
        return;
    switch (Element::getJustification (tree))
    {
        case 0: left.setToggleState (true, juce::dontSendNotification); break;
        case 1: right.setToggleState (true, juce::dontSendNotification); break;
        case 2: centre.setToggleState (true, juce::dontSendNotification); break;
        default: break;
    }
}

void StylingControls::showColourSelector (juce::Colour colour, juce::Button& button, juce::ChangeListener* changeListener)
{
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop
                                                                | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace,
                                                            4, 7);
    selector->setComponentID (button.getComponentID());
    selector->setCurrentColour (colour);
    selector->addChangeListener (changeListener);
    selector->setSize (300, 400);
    juce::CallOutBox::launchAsynchronously (std::move (selector), button.getScreenBounds(), nullptr);
}

void StylingControls::resized()
{
    auto row = getLocalBounds().removeFromTop (28).withSizeKeepingCentre (156, 28);
    left.setBounds (row.removeFromLeft (28));
    centre.setBounds (row.removeFromLeft (28));
    right.setBounds (row.removeFromLeft (28));
    row.removeFromLeft (16);
    textColour.setBounds (row.removeFromLeft (28));
    backgroundColour.setBounds (row);
}

//==============================================================================
TextControls::TextControls (EditPanel* owner, ElementPanelHost h)
    : ControlPanel (panelIds::textControls, owner),
      ActiveDocumentElementListener (*h.manager),
      host (std::move (h)),
      font (this, this, host.icons),
      styling (this, host.icons),
      palette (7, 28, true, host.fonts)
{
    setName ("Text");
    studentCanEdit.setTooltip ("Set whether a student can edit the text box.");
    studentCanEdit.setComponentID (studentCanEdit.getName());
    fitToggleToText24 (studentCanEdit);
    studentCanEdit.addListener (this);
    palette.setSymbols (getMusicSymbolTable());
    palette.addButtonListener (this);
    for (auto* c : getRows())
        addAndMakeVisible (c);
    element.addListener (this);
}

TextControls::~TextControls()
{
    element.removeListener (this);
    textBox.removeListener (this);
    studentCanEdit.removeListener (this);
}

std::vector<juce::Component*> TextControls::getRows()
{
    return { &fontHeader, &font, &stylingHeader, &styling, &textBoxHeader, &studentCanEdit, &symbolsHeader, &palette };
}

bool TextControls::isInterestedIn (const juce::ValueTree& e, const juce::ValueTree& container)
{
    return e.hasType (DocumentKeys::glyphType) && container.hasType (DocumentKeys::textBoxType);
}

void TextControls::setElement (const juce::ValueTree& newElement)
{
    if (newElement == element)
        return;
    element.removeListener (this);
    element = newElement;
    element.addListener (this);
}

void TextControls::setTextBox (const juce::ValueTree& newTextBox)
{
    if (newTextBox == textBox)
        return;
    textBox.removeListener (this);
    textBox = newTextBox;
    textBox.addListener (this);
}

void TextControls::activeElementChanged (Document*, const juce::ValueTree& newElement, const juce::ValueTree& container)
{
    if (host.isStudent())
        return;
    setVisible (true);
    if (auto* editPanel = getOwner())
        editPanel->showControlPanel (panelIds::textControls);
    setElement (newElement);
    setTextBox (container);
    for (const auto& key : { DocumentKeys::fontSize, DocumentKeys::color, DocumentKeys::backColor, DocumentKeys::justification,
                             DocumentKeys::bold, DocumentKeys::italic })
        refresh (key);
    studentCanEdit.setToggleState (TextBoxElement::getStudentCanEdit (textBox), juce::dontSendNotification);
}

void TextControls::activeElementDeselected()
{
    setVisible (false);
    if (auto* editPanel = getOwner())
        editPanel->showControlPanel ({});
}

void TextControls::refresh (const juce::Identifier& key)
{
    font.update (element, key);
    styling.update (element, key);
}

void TextControls::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    if (writing)
        return;
    if (tree == textBox)
    {
        if (key == DocumentKeys::studentCanEdit)
            studentCanEdit.setToggleState (TextBoxElement::getStudentCanEdit (textBox), juce::dontSendNotification);
        return;
    }
    refresh (key);
}

void TextControls::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &font.size)
        return;
    PanelEdit edit (host.getActiveUndoManager(), writing);
    GlyphElement::setFontSize (element, (float) font.size.getValue(), host.getActiveUndoManager());
}

void TextControls::buttonClicked (juce::Button* button)
{
    if (auto* symbol = dynamic_cast<MusicSymbolButton*> (button))
    {
        typeMusicSymbolAtCaret (host, *symbol);
        return;
    }
    if (button == &styling.textColour)
    {
        StylingControls::showColourSelector (Element::getTextColor (element), *button, this);
        return;
    }
    if (button == &styling.backgroundColour)
    {
        StylingControls::showColourSelector (Element::getBackColor (element), *button, this);
        return;
    }

    auto* undo = host.getActiveUndoManager();
    if (button == &studentCanEdit)
    {
        if (! textBox.isValid())
        {
            studentCanEdit.setToggleState (false, juce::dontSendNotification);
            return;
        }
        PanelEdit edit (undo, writing);
        TextBoxElement::setStudentCanEdit (textBox, studentCanEdit.getToggleState(), undo);
        return;
    }
    // A justification button turned off by the radio group is no choice of the user.
    if ((button == &styling.left || button == &styling.centre || button == &styling.right) && ! button->getToggleState())
        return;
    PanelEdit edit (undo, writing);
    if (button == &font.bold)
        GlyphElement::setBold (element, font.bold.getToggleState(), undo);
    else if (button == &font.italic)
        GlyphElement::setItalic (element, font.italic.getToggleState(), undo);
    else if (button == &styling.left)
        GlyphElement::setJustification (element, 0, undo);
    else if (button == &styling.centre)
        GlyphElement::setJustification (element, 2, undo);
    else if (button == &styling.right)
        GlyphElement::setJustification (element, 1, undo);
}

void TextControls::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr)
        return;
    const auto id = selector->getComponentID();
    auto* undo = host.getActiveUndoManager();
    if (id == "TextColor")
    {
        PanelEdit edit (undo, writing);
        GlyphElement::setColor (element, selector->getCurrentColour(), undo);
    }
    else if (id == "BackgroundColor")
    {
        PanelEdit edit (undo, writing);
        GlyphElement::setBackColor (element, selector->getCurrentColour(), undo);
    }
}

void TextControls::resized()
{
    auto area = getContentBounds();
    fontHeader.setBounds (area.removeFromTop (32));
    font.setBounds (area.removeFromTop (28));
    area.removeFromTop (24);
    stylingHeader.setBounds (area.removeFromTop (32));
    styling.setBounds (area.removeFromTop (28));
    area.removeFromTop (24);
    textBoxHeader.setBounds (area.removeFromTop (32));
    studentCanEdit.setBounds (centreInRow (area, studentCanEdit));
    area.removeFromTop (24);
    symbolsHeader.setBounds (area.removeFromTop (32));
    palette.setBounds (centreInRow (area, palette.getPreferredWidth(), palette.getPreferredHeight()));
}
