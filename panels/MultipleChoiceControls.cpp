/*
 * Edits a multiple-choice question, one of its answers and the text style of one glyph, held as
 * three trees. A selection decides which of the three are current, setTrees moves the listeners,
 * refresh copies properties into the controls and updateEnabling turns off what has no target.
 * User input goes the other way through PanelEdit, as one undo step per action. Notifications of
 * those writes are ignored, so handlers that may change more than the control shows call refresh
 * themselves. The question's rule that only one answer is correct, unless several are allowed, is
 * kept by multipleCorrectClicked and correctClicked.
 */
#include "panels/MultipleChoiceControls.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include "app/ui/EditPanel.h"
#include "document/CoverSheet.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "primitives/ElementStyle.h"

namespace multipleChoicePanel
{
void styleCountSlider (juce::Slider& slider, double low, double high, double interval, const juce::String& tooltip)
{
    slider.setRange (low, high, interval);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 28, 28);
    slider.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
    slider.setTooltip (tooltip);
    // The same 92 by 28 that labelledRow in resized reserves beside a label.
    slider.setSize (92, 28);
}

void styleAnswerButton (juce::DrawableButton& button, const juce::String& tooltip, int icon, int edges, IconSource* icons)
{
    button.setTooltip (tooltip);
    button.setConnectedEdges (edges);
    if (icons != nullptr)
        if (auto drawable = icons->getIcon (icon, juce::Colours::white))
            button.setImages (drawable.get());
}

// True only for a tree strictly below the ancestor: a tree is no descendant of itself, and an
// invalid ancestor has none.
bool isDescendantOf (juce::ValueTree tree, const juce::ValueTree& ancestor)
{
    return ancestor.isValid() && tree.isAChildOf (ancestor);
}
} // namespace multipleChoicePanel

// The manager is read from h for the listener base before h is moved into host. Font and styling
// controls get this panel as their listener, so their clicks and slider changes arrive in the same
// handlers as the panel's own.
MultipleChoiceControls::MultipleChoiceControls (EditPanel* owner, ElementPanelHost h)
    : ControlPanel (panelIds::multipleChoiceControls, owner),
      ActiveDocumentElementListener (*h.manager),
      host (std::move (h)),
      font (this, this, host.icons),
      styling (this, host.icons),
      palette (7, 28, true, host.fonts)
{
    using namespace multipleChoicePanel;
    setName ("Multiple Choice");
    fitLabelToText24 (pointsLabel);
    styleCountSlider (points, 0.0, 100.0, 0.1, "The total point value of the multiple choice.");
    multipleCorrect.setTooltip ("Enable multiple correct answers for this question.");
    multipleCorrect.setComponentID (multipleCorrect.getName());
    fitToggleToText24 (multipleCorrect);
    fitLabelToText24 (answersPerLineLabel);
    styleCountSlider (answersPerLine, 1.0, 8.0, 1.0, "The number of answer columns per line.");
    answersPerLine.setValue (1.0, juce::dontSendNotification);
    fitToggleToText24 (correct);
    styleAnswerButton (add, "Add new answer.", 9, juce::Button::ConnectedOnRight, host.icons);
    styleAnswerButton (remove, "Remove this answer.", 10, juce::Button::ConnectedOnLeft, host.icons);
    styleAnswerButton (up, "Move this answer upward/leftward.", 17, juce::Button::ConnectedOnRight, host.icons);
    styleAnswerButton (down, "Move this answer downward/rightward.", 18, juce::Button::ConnectedOnLeft, host.icons);
    // Justification is not edited here.
    for (auto* button : { &styling.left, &styling.centre, &styling.right })
        button->setEnabled (false);
    palette.setSymbols (getMusicSymbolTable());
    palette.addButtonListener (this);

    for (auto* slider : { &points, &answersPerLine })
        slider->addListener (this);
    for (juce::Button* button : std::initializer_list<juce::Button*> { &multipleCorrect, &correct, &add, &remove, &up, &down })
        button->addListener (this);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &generalHeader, &pointsLabel, &points, &multipleCorrect, &answersPerLineLabel, &answersPerLine, &answerHeader,
             &correct, &add, &remove, &up, &down, &fontHeader, &font, &styling, &symbolsHeader, &palette })
        addAndMakeVisible (c);
    // Passes the members to themselves, which registers the listeners on the initial trees.
    setTrees (question, answer, glyph);
    updateEnabling();
}

MultipleChoiceControls::~MultipleChoiceControls()
{
    // The listeners sit on the ValueTree objects in listened, not on question, answer or glyph, so
    // they must be removed from these same objects.
    for (auto& tree : listened)
        tree.removeListener (this);
    for (auto* slider : { &points, &answersPerLine })
        slider->removeListener (this);
    for (juce::Button* button : std::initializer_list<juce::Button*> { &multipleCorrect, &correct, &add, &remove, &up, &down })
        button->removeListener (this);
}

// A glyph counts only when its container is a question or an answer; glyphs of other text belong
// to other panels.
bool MultipleChoiceControls::isInterestedIn (const juce::ValueTree& element, const juce::ValueTree& container)
{
    if (element.hasType (DocumentKeys::multipleChoiceType) || element.hasType (DocumentKeys::multipleChoiceAnswerType))
        return true;
    return element.hasType (DocumentKeys::glyphType)
           && (container.hasType (DocumentKeys::multipleChoiceType) || container.hasType (DocumentKeys::multipleChoiceAnswerType));
}

// Replaces the three trees and listens to as few as cover them. A listener on the question also
// hears its descendants, so an answer or glyph inside it is not added again, which would report
// each change twice.
void MultipleChoiceControls::setTrees (const juce::ValueTree& newQuestion, const juce::ValueTree& newAnswer,
                                       const juce::ValueTree& newGlyph)
{
    for (auto& tree : listened)
        tree.removeListener (this);
    listened.clear();
    question = newQuestion;
    answer = newAnswer;
    glyph = newGlyph;
    listened.push_back (question);
    if (! multipleChoicePanel::isDescendantOf (answer, question))
        listened.push_back (answer);
    if (glyph != question && ! multipleChoicePanel::isDescendantOf (glyph, question))
        listened.push_back (glyph);
    // Registered only after the vector is complete: listeners do not move along with a ValueTree,
    // so growth of the vector would lose them.
    for (auto& tree : listened)
        tree.addListener (this);
}

// Sorts the selection into question, answer and glyph. A glyph inside an answer selects that
// answer as well, and through it the question; a glyph directly in a question selects no answer.
void MultipleChoiceControls::activeElementChanged (Document*, const juce::ValueTree& element, const juce::ValueTree& container)
{
    if (host.isStudent())
        return;
    setVisible (true);
    if (auto* editPanel = getOwner())
        editPanel->showControlPanel (panelIds::multipleChoiceControls);

    answerSelected = false;
    glyphSelected = false;
    // Trees that the new selection does not name keep their last value. Their controls are turned
    // off by the two flags, but a new answer still takes its font size from the last glyph.
    auto newQuestion = question, newAnswer = answer, newGlyph = glyph;
    // The question of an answer is its grandparent (answer, "MultipleChoiceAnswers",
    // "MultipleChoice"); an answer outside a question edits a question of its own, which
    // belongs to no document.
    auto questionOf = [] (const juce::ValueTree& a) {
        const auto q = a.getParent().getParent();
        return q.hasType (DocumentKeys::multipleChoiceType) ? q : MultipleChoiceElement::make();
    };
    if (element.hasType (DocumentKeys::multipleChoiceType))
    {
        newQuestion = element;
    }
    else if (element.hasType (DocumentKeys::multipleChoiceAnswerType))
    {
        newAnswer = element;
        newQuestion = questionOf (element);
        answerSelected = true;
    }
    else if (element.hasType (DocumentKeys::glyphType))
    {
        newGlyph = element;
        glyphSelected = true;
        if (container.hasType (DocumentKeys::multipleChoiceAnswerType))
        {
            answerSelected = true;
            newAnswer = container;
            newQuestion = questionOf (container);
        }
        else
        {
            newQuestion = container;
        }
    }
    // Must come before the refresh calls, which read the members and not the new locals.
    setTrees (newQuestion, newAnswer, newGlyph);
    if (answerSelected)
        refresh (DocumentKeys::isCorrect);
    if (glyphSelected)
        for (const auto& key : { DocumentKeys::fontSize, DocumentKeys::color, DocumentKeys::backColor, DocumentKeys::justification,
                                 DocumentKeys::bold, DocumentKeys::italic })
            refresh (key);
    for (const auto& key : { DocumentKeys::pointsAllowed, DocumentKeys::multipleCorrect, DocumentKeys::columnsPerLine })
        refresh (key);
    updateEnabling();
}

// Only hides the panel; the trees, their listeners and the two flags stay until the next
// selection.
void MultipleChoiceControls::activeElementDeselected()
{
    setVisible (false);
    if (auto* editPanel = getOwner())
        editPanel->showControlPanel ({});
}

// "Add" and the question's settings are not listed, since they need no selected answer or glyph.
void MultipleChoiceControls::updateEnabling()
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &up, &down, &remove, &correct })
        c->setEnabled (answerSelected);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &font, &styling, &palette })
        c->setEnabled (glyphSelected);
}

// Copies one property from its tree to its control, without notification, so that showing a value
// is not taken for an edit. Keys that belong to neither question nor answer go to the font and
// styling controls, which read the glyph.
void MultipleChoiceControls::refresh (const juce::Identifier& key)
{
    if (key == DocumentKeys::pointsAllowed)
        points.setValue (readPanelNumber (question, DocumentKeys::pointsAllowed, 0.0), juce::dontSendNotification);
    else if (key == DocumentKeys::multipleCorrect)
        multipleCorrect.setToggleState (MultipleChoice::isMultipleCorrect (question), juce::dontSendNotification);
    else if (key == DocumentKeys::columnsPerLine)
        answersPerLine.setValue (readPanelNumber (question, DocumentKeys::columnsPerLine, 1.0), juce::dontSendNotification);
    else if (key == DocumentKeys::isCorrect)
        correct.setToggleState (MultipleChoiceAnswer::isCorrect (answer), juce::dontSendNotification);
    else
    {
        font.update (glyph, key);
        styling.update (glyph, key);
    }
}

// Changes of subtrees arrive here as well. A change in an answer other than the edited one matches
// none of the three trees and is ignored.
void MultipleChoiceControls::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    if (writing)
        return;
    if (tree == question)
    {
        if (key == DocumentKeys::pointsAllowed || key == DocumentKeys::multipleCorrect || key == DocumentKeys::columnsPerLine)
            refresh (key);
    }
    else if (tree == answer)
    {
        if (key == DocumentKeys::isCorrect)
            refresh (key);
    }
    else if (tree == glyph)
    {
        refresh (key);
    }
}

// The second test covers the removal of a whole subtree that holds the answer. Moving an answer is
// reported as a change of order and not as a removal, so it stays selected. The writing flag is
// not tested, so the panel's own removal passes through here too.
void MultipleChoiceControls::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    // The answer being edited left its question (removed here, by an undo or elsewhere):
    // its controls wait for the next answer.
    if (answerSelected && (child == answer || multipleChoicePanel::isDescendantOf (answer, child)))
    {
        answerSelected = false;
        updateEnabling();
    }
}

// A null undo manager is passed on: the value is then written without an undo step, where
// ImageControls would drop it.
void MultipleChoiceControls::sliderValueChanged (juce::Slider* slider)
{
    auto* undo = host.getActiveUndoManager();
    if (slider == &points)
    {
        PanelEdit edit (undo, writing);
        MultipleChoiceElement::setPointsAllowed (question, (float) points.getValue(), undo);
    }
    else if (slider == &answersPerLine)
    {
        PanelEdit edit (undo, writing);
        MultipleChoiceElement::setColumnsPerLine (question, std::clamp ((int) answersPerLine.getValue(), 1, 8), undo);
    }
    else if (slider == &font.size)
    {
        PanelEdit edit (undo, writing);
        GlyphElement::setFontSize (glyph, (float) font.size.getValue(), undo);
    }
}

// Turning the option off keeps the first correct answer and clears the later ones: if answers 1, 3
// and 4 are correct, 3 and 4 lose their mark. It is one edit, so a single undo brings back the
// option and the marks.
void MultipleChoiceControls::multipleCorrectClicked()
{
    auto* undo = host.getActiveUndoManager();
    {
        PanelEdit edit (undo, writing);
        const bool multiple = multipleCorrect.getToggleState();
        MultipleChoiceElement::setMultipleCorrect (question, multiple, undo);
        if (! multiple)
        {
            bool first = true;
            for (auto a : MultipleChoice::getAnswersTree (question))
                if (MultipleChoiceAnswer::isCorrect (a))
                {
                    if (! first)
                        MultipleChoiceAnswerElement::setIsCorrect (a, false, undo);
                    first = false;
                }
        }
    }
    // The edited answer may have been cleared by the loop, and its notification was ignored while
    // writing was set. The inner block has ended that edit by now.
    refresh (DocumentKeys::isCorrect);
}

// With several correct answers allowed this flips the edited answer. Otherwise it works like a
// radio button: if B is correct and C is clicked, C is marked and B cleared in one undo step,
// while a click on the answer that is already correct changes nothing.
void MultipleChoiceControls::correctClicked()
{
    auto* undo = host.getActiveUndoManager();
    if (answerSelected)
    {
        PanelEdit edit (undo, writing);
        if (MultipleChoice::isMultipleCorrect (question))
        {
            MultipleChoiceAnswerElement::setIsCorrect (answer, ! MultipleChoiceAnswer::isCorrect (answer), undo);
        }
        else if (! MultipleChoiceAnswer::isCorrect (answer))
        {
            MultipleChoiceAnswerElement::setIsCorrect (answer, true, undo);
            for (auto a : MultipleChoice::getAnswersTree (question))
                if (a != answer && MultipleChoiceAnswer::isCorrect (a))
                    MultipleChoiceAnswerElement::setIsCorrect (a, false, undo);
        }
    }
    // The toggle has already changed itself on the click; this sets it back to what the tree
    // holds, for example on again after a click on the only correct answer.
    refresh (DocumentKeys::isCorrect);
}

// Moves the answer one place without wrapping round. Of three answers, the last has index 2, and
// moving it down gives target 3, which is refused.
void MultipleChoiceControls::moveAnswer (int delta)
{
    if (! answerSelected)
        return;
    auto answers = MultipleChoice::getAnswersTree (question);
    const int index = answers.indexOf (answer);
    const int target = index + delta;
    // Tested before PanelEdit is made, so that a refused move begins no undo transaction.
    if (index < 0 || target < 0 || target >= answers.getNumChildren())
        return;
    auto* undo = host.getActiveUndoManager();
    PanelEdit edit (undo, writing);
    answers.moveChild (index, target, undo);
}

// Appends the text behind what the buffer already holds, then one more element from a bare glyph
// tree without the font size. In an empty buffer the nine characters of "Answer..." take 0 to 8
// and that element 9. The parameter is a handle to the same tree, so the caller's answer is the
// one filled.
void MultipleChoiceControls::fillAnswerText (juce::ValueTree a, const juce::String& text, float fontSize)
{
    auto* buffer = Element::getOrCreateAnswerBuffer (a, true);
    if (buffer == nullptr)
        return;
    juce::ValueTree style (DocumentKeys::glyphType);
    style.setProperty (DocumentKeys::fontSize, fontSize, nullptr);
    int index = (int) buffer->size();
    for (auto character : text)
        buffer->insertElement (index++, DocumentBufferElement::makeGlyph (character, style, DocumentBufferElement::noFont), nullptr);
    buffer->insertElement (index, makeBufferElement (juce::ValueTree (DocumentKeys::glyphType)), nullptr);
}

// Symbol buttons come first, because they type at the caret and do not edit this panel's trees.
// The other branches compare addresses, which includes the buttons inside the font and styling
// controls.
void MultipleChoiceControls::buttonClicked (juce::Button* button)
{
    if (auto* symbol = dynamic_cast<MusicSymbolButton*> (button))
    {
        typeMusicSymbolAtCaret (host, *symbol);
        return;
    }
    if (button == &multipleCorrect)
        return multipleCorrectClicked();
    if (button == &correct)
        return correctClicked();
    if (button == &up)
        return moveAnswer (-1);
    if (button == &down)
        return moveAnswer (1);
    // Only opens the selector; the chosen colour comes back later through changeListenerCallback.
    if (button == &styling.textColour)
        return StylingControls::showColourSelector (Element::getTextColor (glyph), *button, this);
    if (button == &styling.backgroundColour)
        return StylingControls::showColourSelector (Element::getBackColor (glyph), *button, this);

    auto* undo = host.getActiveUndoManager();
    if (button == &add)
    {
        auto newAnswer = MultipleChoiceAnswerElement::make();
        // The text goes in without undo while the answer is still outside the question. The
        // undoable step is then just appendChild, and undoing it takes the answer away with its
        // text.
        fillAnswerText (newAnswer, juce::String ("Answer") + "...", Element::getFontSize (glyph));
        auto answers = MultipleChoice::getAnswersTree (question);
        PanelEdit edit (undo, writing);
        answers.appendChild (newAnswer, undo);
    }
    else if (button == &remove)
    {
        if (! answerSelected)
            return;
        auto answers = MultipleChoice::getAnswersTree (question);
        // An answer that is no longer in the question's list leaves nothing to remove and begins
        // no transaction.
        if (answers.indexOf (answer) < 0)
            return;
        {
            PanelEdit edit (undo, writing);
            answers.removeChild (answer, undo);
        }
        // The removal is also reported to valueTreeChildRemoved, which may have done both of these
        // already; doing them twice changes nothing.
        answerSelected = false;
        updateEnabling();
    }
    else if (button == &font.bold)
    {
        PanelEdit edit (undo, writing);
        // The button has switched before this call, so its state is the wanted value and not the
        // old one.
        GlyphElement::setBold (glyph, font.bold.getToggleState(), undo);
    }
    else if (button == &font.italic)
    {
        PanelEdit edit (undo, writing);
        GlyphElement::setItalic (glyph, font.italic.getToggleState(), undo);
    }
}

// The selector's component ID tells which of the two colours it edits. The colour goes to the
// glyph that is current when the message arrives, and each message handled is an undo step of its
// own.
void MultipleChoiceControls::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr)
        return;
    auto* undo = host.getActiveUndoManager();
    const auto id = selector->getComponentID();
    if (id == "TextColor")
    {
        PanelEdit edit (undo, writing);
        GlyphElement::setColor (glyph, selector->getCurrentColour(), undo);
    }
    else if (id == "BackgroundColor")
    {
        PanelEdit edit (undo, writing);
        GlyphElement::setBackColor (glyph, selector->getCurrentColour(), undo);
    }
}

void MultipleChoiceControls::resized()
{
    auto area = getContentBounds();
    // The label keeps the width it was fitted to in the constructor, and the slider gets the
    // remaining 92.
    auto labelledRow = [&area] (juce::Label& label, juce::Slider& slider) {
        auto row = centreInRow (area, label.getWidth() + 92, 28);
        label.setBounds (row.removeFromLeft (label.getWidth()));
        slider.setBounds (row);
    };
    generalHeader.setBounds (area.removeFromTop (32));
    labelledRow (pointsLabel, points);
    area.removeFromTop (8);
    multipleCorrect.setBounds (centreInRow (area, multipleCorrect));
    area.removeFromTop (8);
    labelledRow (answersPerLineLabel, answersPerLine);
    area.removeFromTop (24);
    answerHeader.setBounds (area.removeFromTop (32));
    correct.setBounds (centreInRow (area, correct));
    area.removeFromTop (8);
    // Four buttons of 28 and the gap of 16 between the two pairs make 128.
    auto buttons = centreInRow (area, 128, 28);
    add.setBounds (buttons.removeFromLeft (28));
    remove.setBounds (buttons.removeFromLeft (28));
    buttons.removeFromLeft (16);
    up.setBounds (buttons.removeFromLeft (28));
    down.setBounds (buttons.removeFromLeft (28));
    area.removeFromTop (24);
    fontHeader.setBounds (area.removeFromTop (32));
    font.setBounds (area.removeFromTop (28));
    area.removeFromTop (16);
    styling.setBounds (area.removeFromTop (28));
    area.removeFromTop (24);
    symbolsHeader.setBounds (area.removeFromTop (32));
    palette.setBounds (centreInRow (area, palette.getPreferredWidth(), palette.getPreferredHeight()));
}
