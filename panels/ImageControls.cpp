/*
 * Binds a size slider and three alignment buttons to the tree of the selected image. A selection
 * puts the listener on the new tree and then feeds two properties through
 * valueTreePropertyChanged, the path that later changes and undo also take. In the other direction
 * the slider and buttons write through PanelEdit, whose flag keeps the panel from reacting to its
 * own write. Controls are set without notification, so showing a value does not write it back.
 */
#include "panels/ImageControls.h"

#include "app/ui/EditPanel.h"
#include "document/CoverSheet.h"
#include "document/ElementTrees.h"
#include "primitives/ElementStyle.h"

// The listener base takes the manager out of h before h is moved into host; bases are constructed
// before members, so the order holds.
ImageControls::ImageControls (EditPanel* owner, ElementPanelHost h)
    : ControlPanel (panelIds::imageControls, owner), ActiveDocumentElementListener (*h.manager), host (std::move (h))
{
    setName ("Image");
    size.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 52, 28);
    size.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
    size.setRange (0.2, 5.0, 0.025);
    size.setValue (1.0, juce::dontSendNotification);
    size.setTooltip ("Set image size.");
    size.addListener (this);

    struct Row
    {
        juce::DrawableButton& button;
        const char* tooltip;
        int edges;
        int icon;
    };
    const Row rows[] = {
        { left, "Left justify image.", juce::Button::ConnectedOnRight, 6 },
        { centre, "Center justify image.", juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, 7 },
        { right, "Right justify image.", juce::Button::ConnectedOnLeft, 8 },
    };
    for (const auto& row : rows)
    {
        row.button.setTooltip (row.tooltip);
        row.button.setConnectedEdges (row.edges);
        row.button.setClickingTogglesState (true);
        // The shared group makes the three buttons exclusive: turning one on turns the other two
        // off.
        row.button.setRadioGroupId (100);
        if (host.icons != nullptr)
            if (auto icon = host.icons->getIcon (row.icon, juce::Colours::white))
                row.button.setImages (icon.get());
        row.button.addListener (this);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*> { &sizeHeader, &size, &alignmentHeader, &left, &centre, &right })
        addAndMakeVisible (c);
    element.addListener (this);
}

ImageControls::~ImageControls()
{
    element.removeListener (this);
    size.removeListener (this);
    for (auto* button : { &left, &centre, &right })
        button->removeListener (this);
}

bool ImageControls::isInterestedIn (const juce::ValueTree& e, const juce::ValueTree&)
{
    return e.hasType (DocumentKeys::imageType);
}

// The listener is taken off before the assignment, because reassigning a ValueTree that has
// listeners also tells them that it was redirected.
void ImageControls::setElement (const juce::ValueTree& newElement)
{
    if (newElement == element)
        return;
    element.removeListener (this);
    element = newElement;
    element.addListener (this);
}

void ImageControls::activeElementChanged (Document*, const juce::ValueTree& newElement, const juce::ValueTree&)
{
    if (host.isStudent())
        return;
    setVisible (true);
    if (auto* editPanel = getOwner())
        editPanel->showControlPanel (panelIds::imageControls);
    // Selecting the same image again leaves the listener alone, but the two calls below still
    // bring the controls up to date.
    setElement (newElement);
    valueTreePropertyChanged (element, DocumentKeys::justification);
    valueTreePropertyChanged (element, DocumentKeys::scaleFactor);
}

// The element and its listener stay, so the hidden controls keep following the last image.
void ImageControls::activeElementDeselected()
{
    setVisible (false);
    if (auto* editPanel = getOwner())
        editPanel->showControlPanel ({});
}

void ImageControls::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    // A ValueTree listener also hears changes in subtrees, so a change that is not of the image
    // itself is dropped.
    if (writing || tree != element)
        return;
    if (key == DocumentKeys::scaleFactor)
    {
        // A stored factor outside 0.2 to 5 shows as the nearest limit; the tree keeps its number
        // until the slider is moved.
        size.setValue (readPanelNumber (element, DocumentKeys::scaleFactor, 1.0), juce::dontSendNotification);
    }
    else if (key == DocumentKeys::justification)
    {
        // The stored numbers do not follow the order on screen: 1 is right and 2 is centre.
        // Another number leaves the buttons as they were.
        switch (Element::getJustification (element))
        {
            case 0: left.setToggleState (true, juce::dontSendNotification); break;
            case 1: right.setToggleState (true, juce::dontSendNotification); break;
            case 2: centre.setToggleState (true, juce::dontSendNotification); break;
            default: break;
        }
    }
}

void ImageControls::sliderValueChanged (juce::Slider* slider)
{
    auto* undo = host.getActiveViewUndoManager();
    // Without an undo manager from the active view the change is dropped; it is not written
    // without undo.
    if (slider != &size || undo == nullptr)
        return;
    PanelEdit edit (undo, writing);
    ImageElement::setScaleFactor (element, (float) size.getValue(), undo);
}

void ImageControls::buttonClicked (juce::Button* button)
{
    auto* undo = host.getActiveViewUndoManager();
    if (undo == nullptr)
        return;
    // Choosing centre while left is on writes 2; a call for left, which is now off, ends at the
    // test below.
    const int justification = button == &left ? 0 : button == &centre ? 2 : button == &right ? 1 : -1;
    // A button turned off by the radio group is no choice of the user.
    if (justification < 0 || ! button->getToggleState())
        return;
    PanelEdit edit (undo, writing);
    ImageElement::setJustification (element, justification, undo);
}

void ImageControls::resized()
{
    auto area = getContentBounds();
    sizeHeader.setBounds (area.removeFromTop (32));
    size.setBounds (centreInRow (area, 116, 28));
    area.removeFromTop (24);
    alignmentHeader.setBounds (area.removeFromTop (32));
    auto buttons = centreInRow (area, 84, 28);
    left.setBounds (buttons.removeFromLeft (28));
    centre.setBounds (buttons.removeFromLeft (28));
    right.setBounds (buttons.removeFromLeft (28));
}
