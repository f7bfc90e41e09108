#pragma once

#include "panels/TextControls.h"

// The inspector of multiple-choice questions: points, several correct answers or one,
// answers per line; the answer under the caret (correct or not, add, remove, move); font,
// styling and music symbols of the character under the caret. Follows its question, answer
// and character trees, so an undo or an edit from elsewhere shows at once. Never shown to a
// signed-in student.
class MultipleChoiceControls : public ControlPanel,
                               public juce::Button::Listener,
                               public juce::Slider::Listener,
                               public juce::ChangeListener,
                               public ActiveDocumentElementListener,
                               public juce::ValueTree::Listener
{
public:
    MultipleChoiceControls (EditPanel* owner, ElementPanelHost host);
    ~MultipleChoiceControls() override;

    bool isInterestedIn (const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementChanged (Document*, const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementDeselected() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;

    // Appends to the answer's buffer one glyph of the size per character of the text, then
    // an end of text; no undo (the answer is new).
    static void fillAnswerText (juce::ValueTree answer, const juce::String& text, float fontSize);

    const juce::ValueTree& getQuestion() const noexcept { return question; }
    const juce::ValueTree& getAnswer() const noexcept { return answer; }
    const juce::ValueTree& getGlyph() const noexcept { return glyph; }
    bool isAnswerSelected() const noexcept { return answerSelected; }

    juce::Slider& getPointsSlider() noexcept { return points; }
    juce::ToggleButton& getMultipleCorrectSwitch() noexcept { return multipleCorrect; }
    juce::Slider& getAnswersPerLineSlider() noexcept { return answersPerLine; }
    juce::ToggleButton& getCorrectSwitch() noexcept { return correct; }
    juce::DrawableButton& getAddButton() noexcept { return add; }
    juce::DrawableButton& getRemoveButton() noexcept { return remove; }
    juce::DrawableButton& getUpButton() noexcept { return up; }
    juce::DrawableButton& getDownButton() noexcept { return down; }
    FontControls& getFontControls() noexcept { return font; }
    StylingControls& getStylingControls() noexcept { return styling; }
    MusicSymbolsPalette& getPalette() noexcept { return palette; }

private:
    void setTrees (const juce::ValueTree& newQuestion, const juce::ValueTree& newAnswer, const juce::ValueTree& newGlyph);
    void refresh (const juce::Identifier& key);
    void updateEnabling();
    void multipleCorrectClicked();
    void correctClicked();
    void moveAnswer (int delta);

    ElementPanelHost host;
    SectionHeader generalHeader { "General" };
    juce::Label pointsLabel { {}, "Points" };
    juce::Slider points { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::ToggleButton multipleCorrect { "Multiple Correct Answers" };
    juce::Label answersPerLineLabel { {}, "Answers Per Line" };
    juce::Slider answersPerLine { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    SectionHeader answerHeader { "Answer Configuration" };
    juce::ToggleButton correct { "Is Correct Answer" };
    juce::DrawableButton add { "Plus", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton remove { "Minus", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton up { "Up", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton down { "Down", juce::DrawableButton::ImageOnButtonBackground };
    SectionHeader fontHeader { "Font & Styling" };
    FontControls font;
    StylingControls styling;
    SectionHeader symbolsHeader { "Music Symbols" };
    MusicSymbolsPalette palette;
    juce::ValueTree question { "MultipleChoice" };
    juce::ValueTree answer { "MultipleChoiceAnswer" };
    juce::ValueTree glyph { "glyph" };
    // Trees the panel is registered with (the answer only when it is not inside the question).
    std::vector<juce::ValueTree> listened;
    bool answerSelected = false, glyphSelected = false;
    bool writing = false;
};
