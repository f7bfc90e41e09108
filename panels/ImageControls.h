/*
 * Declares the inspector as a listener on both sides: of its own slider and buttons, and of the
 * document's active element and that element's tree. The selection callbacks choose the tree,
 * valueTreePropertyChanged carries its values to the controls, and the two control callbacks carry
 * the user's input back.
 */
#pragma once

#include "app/ui/Panels.h"
#include "document/DocumentManager.h"
#include "panels/ElementPanels.h"

// The inspector of an image: its size factor and its horizontal alignment. Follows the
// image's tree, so an undo moves the controls back. Never shown to a signed-in student.
class ImageControls : public ControlPanel,
                      public juce::Button::Listener,
                      public juce::Slider::Listener,
                      public juce::ValueTree::Listener,
                      public ActiveDocumentElementListener
{
public:
    ImageControls (EditPanel* owner, ElementPanelHost host);
    ~ImageControls() override;

    bool isInterestedIn (const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementChanged (Document*, const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementDeselected() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;

    const juce::ValueTree& getElement() const noexcept { return element; }
    juce::Slider& getSizeSlider() noexcept { return size; }
    juce::DrawableButton& getLeftButton() noexcept { return left; }
    juce::DrawableButton& getCentreButton() noexcept { return centre; }
    juce::DrawableButton& getRightButton() noexcept { return right; }

private:
    // Moves the tree listener along with the element; the controls are refreshed by the caller.
    void setElement (const juce::ValueTree& newElement);

    ElementPanelHost host;
    SectionHeader sizeHeader { "Image Size" };
    juce::Slider size { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    SectionHeader alignmentHeader { "Alignment" };
    juce::DrawableButton left { "Left", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton centre { "Center", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton right { "Right", juce::DrawableButton::ImageOnButtonBackground };
    // Starts as a tree of its own outside a document, so there is something valid to read and
    // listen to before an image is selected.
    juce::ValueTree element { "vl2image" };
    // Set by PanelEdit while this panel writes; valueTreePropertyChanged returns at once while it
    // is true.
    bool writing = false;
};
