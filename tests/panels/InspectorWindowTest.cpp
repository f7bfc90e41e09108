/*
 * Puts the caret or a click on one element of each kind in a shared document, under different user
 * roles, and checks which inspector the edit panel shows. A table drives the run: each row sets
 * the role, parks the caret at the score, goes to its target and compares the panel's title and
 * the visible control panels with the expected title. Rows with role 1 stop there, as no inspector
 * may appear; the others go on to check the values and enabled states of the text, question or
 * image panel. The rows only look and never edit, so each finds the document's elements as they
 * were made.
 */
#include "InspectorTestSupport.h"
#include "panels/ImageControls.h"
#include "panels/MultipleChoiceControls.h"
#include "panels/PageSetupControls.h"
#include "panels/TextControls.h"

namespace
{
using InspectorWindow = InspectorWindowFixture;

// The glyph of the buffer at the index.
juce::ValueTree glyphOf (const juce::ValueTree& container, int index)
{
    auto* buffer = Element::getBuffer (container);
    return buffer != nullptr ? buffer->getElementTree (index) : juce::ValueTree();
}

// The index counts from zero, so 1 is the second answer; an index out of range gives an invalid
// tree.
juce::ValueTree answerOf (juce::ValueTree question, int index)
{
    return MultipleChoice::getAnswersTree (question).getChild (index);
}
} // namespace

TEST_F (InspectorWindow, CaretIntoEachElementShowsItsInspectorByRole)
{
    openDocumentOfEveryKind();
    // The values index names[] below, so both lists must keep the same order.
    enum Target
    {
        text,
        questionText,
        answerText,
        picture,
        notation
    };
    struct Row
    {
        Target target;
        int role;
        const char* title; // empty: "Nothing selected"
    };
    // With roles 0 and 4 the score brings up no inspector here, so starting each row from it means
    // that a title seen afterwards comes from the row's own target.
    const Row rows[] = {
        { text, 0, "Text" },         { text, 4, "Text" },         { text, 1, "" },
        { questionText, 0, "Multiple Choice" }, { questionText, 4, "Multiple Choice" }, { questionText, 1, "" },
        { answerText, 0, "Multiple Choice" },   { answerText, 4, "Multiple Choice" },   { answerText, 1, "" },
        { picture, 0, "Image" },     { picture, 4, "Image" },     { picture, 1, "" },
        { notation, 0, "" },         { notation, 4, "" },
    };
    const char* names[] = { "text box", "question", "answer", "image", "score" };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (names[row.target]) + ", role " + juce::String (row.role));
        // The role is set before the caret moves, so that the move picks the inspector under the
        // new role.
        setRole (row.role);
        // Start from elsewhere: the score, then the element.
        caretBefore (findArea (score));
        switch (row.target)
        {
            case text: clickOnGlyph (textBox, 2); break;
            case questionText: caretBeforeGlyph (question, 2); break;
            case answerText: caretBeforeGlyph (answerOf (question, 1), 2); break;
            case picture: clickOn (findArea (image)); break;
            case notation: caretBefore (findArea (score)); break;
        }
        const juce::String expected (row.title);
        EXPECT_EQ (editPanel->getTitle(), expected);
        EXPECT_EQ (editPanel->isShowingPanel(), expected.isNotEmpty());
        // The title alone would not reveal a second panel left visible, so the visible control
        // panels are counted: one where a title is expected, otherwise none.
        int visible = 0;
        for (auto* child : editPanel->getChildren())
            if (auto* panel = dynamic_cast<ControlPanel*> (child); panel != nullptr && panel->isVisible())
            {
                ++visible;
                EXPECT_EQ (panel->getName(), expected);
            }
        EXPECT_EQ (visible, expected.isNotEmpty() ? 1 : 0);

        if (row.role == 1)
            continue;
        // Values and enabled states of the panel shown.
        if (row.target == text)
        {
            auto* panel = findPanel<TextControls> (panelIds::textControls);
            ASSERT_NE (panel, nullptr);
            EXPECT_EQ (panel->getTextBox(), textBox);
            EXPECT_EQ (panel->getFontControls().size.getValue(), 12.0);
            EXPECT_TRUE (panel->getStylingControls().left.getToggleState());
            EXPECT_FALSE (panel->getFontControls().bold.getToggleState());
            EXPECT_FALSE (panel->getStudentCanEditSwitch().getToggleState());
            EXPECT_TRUE (panel->getPalette().isEnabled());
        }
        else if (row.target == questionText || row.target == answerText)
        {
            auto* panel = findPanel<MultipleChoiceControls> (panelIds::multipleChoiceControls);
            ASSERT_NE (panel, nullptr);
            const bool onAnswer = row.target == answerText;
            EXPECT_EQ (panel->getQuestion(), question);
            EXPECT_EQ (panel->getPointsSlider().getValue(), 1.0);
            EXPECT_FALSE (panel->getMultipleCorrectSwitch().getToggleState());
            EXPECT_EQ (panel->getAnswersPerLineSlider().getValue(), 1.0);
            // These four need an answer under the caret and are off in the question's text, while
            // Add works from both places.
            EXPECT_EQ (panel->getCorrectSwitch().isEnabled(), onAnswer);
            EXPECT_EQ (panel->getRemoveButton().isEnabled(), onAnswer);
            EXPECT_EQ (panel->getUpButton().isEnabled(), onAnswer);
            EXPECT_EQ (panel->getDownButton().isEnabled(), onAnswer);
            EXPECT_TRUE (panel->getAddButton().isEnabled());
            EXPECT_TRUE (panel->getFontControls().isEnabled());
            EXPECT_TRUE (panel->getPalette().isEnabled());
            EXPECT_FALSE (panel->getStylingControls().left.isEnabled());
            if (onAnswer)
            {
                EXPECT_EQ (panel->getAnswer(), answerOf (question, 1));
                EXPECT_FALSE (panel->getCorrectSwitch().getToggleState()); // the second answer is not the correct one
            }
        }
        else if (row.target == picture)
        {
            auto* panel = findPanel<ImageControls> (panelIds::imageControls);
            ASSERT_NE (panel, nullptr);
            EXPECT_EQ (panel->getElement(), image);
            EXPECT_EQ (panel->getSizeSlider().getValue(), 1.0);
            EXPECT_TRUE (panel->getLeftButton().getToggleState());
        }
    }
}
