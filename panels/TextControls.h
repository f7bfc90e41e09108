#pragma once

#include "app/ui/Panels.h"
#include "document/DocumentManager.h"
#include "panels/ElementPanels.h"
#include "panels/MusicSymbolPalette.h"

// Bold, italic and the font size of the character under the caret.
class FontControls : public juce::Component
{
public:
    FontControls (juce::Button::Listener* buttonListener, juce::Slider::Listener* sliderListener, IconSource* icons);
    ~FontControls() override;

    // "fontSize", "bold" and "italic" set their control from the tree, without notification.
    void update (const juce::ValueTree& tree, const juce::Identifier& key);

    juce::DrawableButton bold { "Bold", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton italic { "Italic", juce::DrawableButton::ImageOnButtonBackground };
    juce::Slider size { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::Label sizeLabel { {}, "Size" };

    void resized() override;

private:
    juce::Button::Listener* buttonListener;
    juce::Slider::Listener* sliderListener;
};

// Justification and the text and background colours of the character under the caret.
class StylingControls : public juce::Component
{
public:
    StylingControls (juce::Button::Listener* listener, IconSource* icons);
    ~StylingControls() override;

    // "justification" 0, 1, 2 turns on the left, right, centre button (no notification);
    // other values and keys change nothing.
    void update (const juce::ValueTree& tree, const juce::Identifier& key);
    // A colour selector with alpha for the colour, named by the button's component ID, in a
    // call-out box at the button; the listener hears every change.
    static void showColourSelector (juce::Colour colour, juce::Button& button, juce::ChangeListener* listener);

    juce::DrawableButton left { "Left", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton centre { "Center", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton right { "Right", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton textColour { "Text", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton backgroundColour { "Background", juce::DrawableButton::ImageOnButtonBackground };

    void resized() override;

private:
    juce::Button::Listener* listener;
};

// The inspector of a text box's characters: font, styling, whether a student may edit the
// box, and the music-symbol palette that types a symbol at the caret. Never shown to a
// signed-in student.
class TextControls : public ControlPanel,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     public juce::ChangeListener,
                     public ActiveDocumentElementListener,
                     public juce::ValueTree::Listener
{
public:
    TextControls (EditPanel* owner, ElementPanelHost host);
    ~TextControls() override;

    bool isInterestedIn (const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementChanged (Document*, const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementDeselected() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;

    const juce::ValueTree& getElement() const noexcept { return element; }
    const juce::ValueTree& getTextBox() const noexcept { return textBox; }
    FontControls& getFontControls() noexcept { return font; }
    StylingControls& getStylingControls() noexcept { return styling; }
    juce::ToggleButton& getStudentCanEditSwitch() noexcept { return studentCanEdit; }
    MusicSymbolsPalette& getPalette() noexcept { return palette; }
    // The rows from the top, as laid out.
    std::vector<juce::Component*> getRows();

private:
    void setElement (const juce::ValueTree& newElement);
    void setTextBox (const juce::ValueTree& newTextBox);
    void refresh (const juce::Identifier& key);
    void typeSymbol (const MusicSymbolButton& button);

    ElementPanelHost host;
    SectionHeader fontHeader { "Font" };
    FontControls font;
    SectionHeader stylingHeader { "Styling" };
    StylingControls styling;
    SectionHeader textBoxHeader { "Text Box" };
    juce::ToggleButton studentCanEdit { "Student can edit" };
    SectionHeader symbolsHeader { "Music Symbols" };
    MusicSymbolsPalette palette;
    juce::ValueTree element { "glyph" };
    juce::ValueTree textBox;
    bool writing = false;
};
