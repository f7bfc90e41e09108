/*
 * Drives the editor's side panels through the caret, control presses and commands, and checks both
 * directions of their link to the document tree: a control writes a property as an undo step, and
 * a change in the tree, by undo or by a direct write, shows on the control. Each test starts with
 * openDocumentOfEveryKind(), after which the fixture's document, view, editPanel and the textBox,
 * question, image and score trees are the shared state. Where a test counts steps it calls
 * settle() and usually clears the undo history just before the edit, so that one undo must empty
 * the history. Set-up writes pass nullptr as the undo manager: they reach the panels' listeners
 * but leave no step behind.
 */
#include "ElementPanelTestSupport.h"
#include "app/Commands.h"
#include "document/BufferText.h"
#include "layout/TextAreas.h"
#include "panels/ImageControls.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include "panels/MultipleChoiceControls.h"
#include "panels/PageSetupControls.h"
#include "panels/TextControls.h"
#include "primitives/ElementStyle.h"

namespace panels_element_panels_window_test
{

namespace
{
using ElementPanelWindow = ElementPanelWindowFixture;

// An ASSERT in a helper returns from the helper only, not from the test that called it. The caller
// therefore still has to check the panel it looks up afterwards for null.
void invokePageSetupForColours()
{
    // The false asks for a synchronous call, so the command has run by the time this returns and
    // the caller can look up the panel at once.
    ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::pageSetup, 0), false));
}

// The glyph of the buffer at the index.
juce::ValueTree glyphOf (const juce::ValueTree& container, int index)
{
    // A container without a buffer gives an invalid tree instead of a null dereference. Reading a
    // style from it then fails an expectation rather than stopping the whole test run.
    auto* buffer = Element::getBuffer (container);
    return buffer != nullptr ? buffer->getElementTree (index) : juce::ValueTree();
}

// The index counts from 0, so answerOf (question, 1) is the second answer. ValueTree::getChild
// returns an invalid tree for an index out of range, which compares unequal to any real answer.
juce::ValueTree answerOf (juce::ValueTree question, int index)
{
    return MultipleChoice::getAnswersTree (question).getChild (index);
}
} // namespace

// Runs a table of caret target and role. Each row moves the caret away and back, checks the title
// and the one visible panel, and then checks the control values of the panel that row expects.
TEST_F (ElementPanelWindow, CaretIntoEachElementShowsItsPanelByRole)
{
    openDocumentOfEveryKind();
    // The enumerators index the names array below, so both must keep the same order.
    enum Target
    {
        text,
        questionText,
        answerText,
        picture,
        notation,
        questionClick
    };
    struct Row
    {
        Target target;
        int role;
        const char* title; // empty: "Nothing selected"
    };
    // Role 1 expects no panel on the targets it is tried with, while roles 0 and 4 expect the same
    // one as each other. The score has no panel even in those two roles.
    const Row rows[] = {
        { text, 0, "Text" },         { text, 4, "Text" },         { text, 1, "" },
        { questionText, 0, "Multiple Choice" }, { questionText, 4, "Multiple Choice" }, { questionText, 1, "" },
        { answerText, 0, "Multiple Choice" },   { answerText, 4, "Multiple Choice" },   { answerText, 1, "" },
        { picture, 0, "Image" },     { picture, 4, "Image" },     { picture, 1, "" },
        { notation, 0, "" },         { notation, 4, "" },
        // A teacher's click on an answer's text puts the caret into the answer.
        { questionClick, 0, "Multiple Choice" }, { questionClick, 4, "Multiple Choice" }, { questionClick, 1, "" },
    };
    const char* names[] = { "text box", "question", "answer", "image", "score", "click on question" };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (names[row.target]) + ", role " + juce::String (row.role));
        // The role is set before the caret moves, so the panel is chosen under the role of this
        // row and not under that of the row before.
        setRole (row.role);
        // Start from elsewhere: the score, then the element.
        caretBefore (findArea (score));
        // The text box and the image are reached by a click, the question and the second answer by
        // placing the caret directly. The last target clicks the first answer, so that its checks
        // cannot be met by the caret position that answerText left behind.
        switch (row.target)
        {
            case text: clickOnGlyph (textBox, 2); break;
            case questionText: caretBeforeGlyph (question, 2); break;
            case answerText: caretBeforeGlyph (answerOf (question, 1), 2); break;
            case picture: clickOn (findArea (image)); break;
            case notation: caretBefore (findArea (score)); break;
            case questionClick: clickOnGlyph (answerOf (question, 0), 2); break;
        }
        // One string decides all the expectations: an empty title also means that no panel is
        // showing and that the visible count is 0. As a juce::String it is compared by content,
        // not by pointer.
        const juce::String expected (row.title);
        EXPECT_EQ (editPanel->getTitle(), expected);
        EXPECT_EQ (editPanel->isShowingPanel(), expected.isNotEmpty());
        // Counts the visible panels among the children; the cast skips children that are not
        // panels. A count of 1 shows that the panel of the previous element was hidden and not
        // merely covered.
        int visible = 0;
        for (auto* child : editPanel->getChildren())
            if (auto* panel = dynamic_cast<ControlPanel*> (child); panel != nullptr && panel->isVisible())
            {
                ++visible;
                EXPECT_EQ (panel->getName(), expected);
            }
        EXPECT_EQ (visible, expected.isNotEmpty() ? 1 : 0);

        // Without a panel there are no values to check. The score rows pass this line but match
        // none of the branches below.
        if (row.role == 1)
            continue;
        // Values and enabled states of the panel shown.
        if (row.target == text)
        {
            // These are the values of an untouched text box: size 12, left aligned, not bold, and
            // closed to student editing.
            auto* panel = findPanel<TextControls> (panelIds::textControls);
            ASSERT_NE (panel, nullptr);
            EXPECT_EQ (panel->getTextBox(), textBox);
            EXPECT_EQ (panel->getFontControls().size.getValue(), 12.0);
            EXPECT_TRUE (panel->getStylingControls().left.getToggleState());
            EXPECT_FALSE (panel->getFontControls().bold.getToggleState());
            EXPECT_FALSE (panel->getStudentCanEditSwitch().getToggleState());
            EXPECT_TRUE (panel->getPalette().isEnabled());
        }
        else if (row.target == questionClick)
        {
            auto* panel = findPanel<MultipleChoiceControls> (panelIds::multipleChoiceControls);
            ASSERT_NE (panel, nullptr);
            // The click must make the answer the active container, not the question around it. The
            // panel then reports both: the answer being edited and the question that owns it.
            EXPECT_EQ (getDocumentManager().getActiveContainer(), answerOf (question, 0));
            EXPECT_EQ (panel->getQuestion(), question);
            EXPECT_EQ (panel->getAnswer(), answerOf (question, 0));
            EXPECT_TRUE (panel->getFontControls().isEnabled());
            EXPECT_TRUE (panel->getCorrectSwitch().isEnabled());
            EXPECT_TRUE (panel->getPointsSlider().isEnabled());
        }
        else if (row.target == questionText || row.target == answerText)
        {
            auto* panel = findPanel<MultipleChoiceControls> (panelIds::multipleChoiceControls);
            ASSERT_NE (panel, nullptr);
            // The correct switch and the remove, up and down buttons act on one answer, so they
            // are enabled only when the caret is inside an answer. Adding, font changes and the
            // palette work from the question's own text too.
            const bool onAnswer = row.target == answerText;
            EXPECT_EQ (panel->getQuestion(), question);
            EXPECT_EQ (panel->getPointsSlider().getValue(), 1.0);
            EXPECT_FALSE (panel->getMultipleCorrectSwitch().getToggleState());
            EXPECT_EQ (panel->getAnswersPerLineSlider().getValue(), 1.0);
            EXPECT_EQ (panel->getCorrectSwitch().isEnabled(), onAnswer);
            EXPECT_EQ (panel->getRemoveButton().isEnabled(), onAnswer);
            EXPECT_EQ (panel->getUpButton().isEnabled(), onAnswer);
            EXPECT_EQ (panel->getDownButton().isEnabled(), onAnswer);
            EXPECT_TRUE (panel->getAddButton().isEnabled());
            EXPECT_TRUE (panel->getFontControls().isEnabled());
            EXPECT_TRUE (panel->getPalette().isEnabled());
            // The panel shares the styling controls with the text panel's kind, but alignment is
            // switched off here, both on the question and on an answer.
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
            // The image panel holds the image tree itself, not a glyph. A new image has scale 1
            // and stands on the left.
            EXPECT_EQ (panel->getElement(), image);
            EXPECT_EQ (panel->getSizeSlider().getValue(), 1.0);
            EXPECT_TRUE (panel->getLeftButton().getToggleState());
        }
    }
}

//==============================================================================
TEST_F (ElementPanelWindow, BoldThenTypingGivesBoldTextAndUndoStepsBackWithTheButton)
{
    openDocumentOfEveryKind();
    clickOnGlyph (textBox, 2);
    auto* panel = findPanel<TextControls> (panelIds::textControls);
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->isVisible());
    // The reference is kept through all the undo and redo steps below, so the test also relies on
    // the panel keeping the same button object throughout.
    auto& bold = panel->getFontControls().bold;
    EXPECT_FALSE (bold.getToggleState());

    // Nothing is selected, so the press applies to the character at the caret, which is the
    // panel's current element. Text typed from there has to inherit the style.
    press (bold);
    EXPECT_TRUE (bold.getToggleState());
    EXPECT_TRUE (GlyphElement::isBold (panel->getElement()));
    view->insertTextAtCaret ("ab");
    layOut();
    const auto typed = textOf (textBox);
    // "Text..." has 7 characters and the two typed ones make 9.
    ASSERT_EQ (typed.length(), 9) << typed;
    // The starting text contains no 'a', so the first one found is the typed one. Searching for it
    // avoids assuming on which side of the clicked glyph the caret went.
    const int a = typed.indexOfChar ('a');
    ASSERT_GE (a, 0);
    EXPECT_TRUE (GlyphElement::isBold (glyphOf (textBox, a)));
    EXPECT_TRUE (GlyphElement::isBold (glyphOf (textBox, a + 1)));
    EXPECT_EQ (typed.substring (a, a + 2), "ab");
    EXPECT_TRUE (bold.getToggleState());

    // Undo, step by step: the button always shows the active character's style.
    int steps = 0;
    // undo() returns false once nothing is left, which ends the loop. The panel's element is read
    // anew on each pass because undoing a typed character can change which character is active.
    while (undo())
    {
        ++steps;
        layOut();
        EXPECT_EQ (bold.getToggleState(), GlyphElement::isBold (panel->getElement())) << "after undo " << steps;
    }
    // The two characters arrive in one call but are still undone one at a time. A total of 3 also
    // shows that opening the document left no step of its own in the history.
    EXPECT_EQ (steps, 3); // "b", "a", Bold
    EXPECT_EQ (textOf (textBox), "Text...");
    EXPECT_FALSE (bold.getToggleState());
    EXPECT_FALSE (GlyphElement::isBold (panel->getElement()));

    // Redo brings the steps back, and the button with them.
    ASSERT_TRUE (redo());
    EXPECT_TRUE (GlyphElement::isBold (panel->getElement()));
    EXPECT_TRUE (bold.getToggleState());
    // The first redo brought back Bold; these two put back "a" and "b", so the text must equal the
    // 9 characters saved earlier.
    ASSERT_TRUE (redo());
    ASSERT_TRUE (redo());
    layOut();
    EXPECT_EQ (textOf (textBox), typed);
}

// Selects one word, presses Italic twice and follows the style through three levels on each press:
// the property in the tree, the font index of the laid-out glyph, and the typeface with the
// advance measured in it.
TEST_F (ElementPanelWindow, TheItalicButtonDrawsTheSelectedWordWithTheItalicFaceAndBackUpright)
{
    openDocumentOfEveryKind();
    // "Text" of the box's "Text...", selected from the caret before it with Shift and the
    // right arrow key.
    caretBeforeGlyph (textBox, 0);
    // With the caret before glyph 0, four steps to the right select glyphs 0 to 3, the letters of
    // "Text", and leave the three dots outside the selection.
    for (int i = 0; i < 4; ++i)
        view->keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0));
    // The layout is brought up to date and queued messages are run before the selection is read
    // and the panel is used.
    layOut();
    deliverPostedMessages();
    ASSERT_EQ (view->getSelection().getSelectedCount(), 4);
    auto* panel = findPanel<TextControls> (panelIds::textControls);
    ASSERT_NE (panel, nullptr);
    auto& italic = panel->getFontControls().italic;
    const auto* fonts = getGlobals();
    ASSERT_NE (fonts, nullptr);
    // Typefaces are compared by pointer, so the glyphs have to use the very faces that the shared
    // fonts hand out.
    const auto uprightFace = fonts->getTextFont (TextResources::regularFont).getTypefacePtr();
    const auto italicFace = fonts->getTextFont (TextResources::italicFont).getTypefacePtr();
    // If both styles resolved to one face, the comparisons in the loop could not tell italic from
    // upright, so the test stops here.
    ASSERT_NE (uprightFace, italicFace);

    // Each press: the word's glyphs, and only they, take the face; each measures its advance
    // in the face it is drawn with.
    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on ? "on" : "off");
        press (italic);
        EXPECT_EQ (italic.getToggleState(), on);
        layOut();
        // Covers the 7 glyphs of "Text...". With the button on, glyphs 0 to 3 must be italic and
        // the dots at 4 to 6 must stay regular; with it off, all 7 must be regular.
        for (int i = 0; i < 7; ++i)
        {
            const bool styled = on && i < 4;
            EXPECT_EQ (GlyphElement::isItalic (glyphOf (textBox, i)), styled) << i;
            // The area is looked up again after each layOut(), so the test never holds on to a
            // glyph area from an earlier layout.
            auto* glyph = dynamic_cast<GlyphArea*> (glyphArea (textBox, i));
            ASSERT_NE (glyph, nullptr) << i;
            EXPECT_EQ (glyph->getFontIndex(), styled ? TextResources::italicFont : TextResources::regularFont) << i;
            const auto face = glyph->getFont().getTypefacePtr();
            EXPECT_EQ (face, styled ? italicFace : uprightFace) << i;
            EXPECT_EQ (face->getStyle(), styled ? "Italic" : "Regular") << i;
            const auto character = juce::String::charToString ((juce::juce_wchar) glyph->getCharacter());
            // The expected advance is measured afresh from the face at the glyph's own height. A
            // glyph that switched its face but kept its old advance would fail here and would show
            // up as uneven spacing.
            EXPECT_FLOAT_EQ (glyph->getAdvance(),
                             juce::Font (face).withHeight (glyph->getFont().getHeight()).getStringWidthFloat (character))
                << i;
        }
    }
}

// Puts each control through the same cycle: act, compare the property and the control, undo to the
// old value, and redo. It then feeds the tree values that the controls cannot show.
TEST_F (ElementPanelWindow, TextControlsWriteOneUndoStepEachAndFollowTheirTree)
{
    openDocumentOfEveryKind();
    clickOnGlyph (textBox, 2);
    auto* panel = findPanel<TextControls> (panelIds::textControls);
    ASSERT_NE (panel, nullptr);
    // A ValueTree is a handle to a shared node, so this copy sees what the panel writes and what
    // undo takes back.
    auto element = panel->getElement();
    auto& font = panel->getFontControls();
    auto& styling = panel->getStylingControls();
    EXPECT_EQ (font.size.getMinimum(), 8.0);
    EXPECT_EQ (font.size.getMaximum(), 48.0);
    EXPECT_EQ (font.size.getInterval(), 1.0);

    // One row pairs an action with the property it must write and a check of the control. The
    // lambdas capture the test's locals by reference, so the table must not outlive them.
    struct Edit
    {
        const char* name;
        std::function<void()> act;
        juce::Identifier key;
        juce::var written;
        std::function<bool()> controlShowsWritten;
    };
    // Rows build on each other, because each ends with a redo. The text starts left aligned, so
    // the order centre (2), right (1), left (0) makes each press a real change of alignment.
    const Edit edits[] = {
        { "size 20", [&] { font.size.setValue (20.0, juce::sendNotificationSync); }, DocumentKeys::fontSize, 20.0f,
          [&] { return font.size.getValue() == 20.0; } },
        { "italic", [&] { press (font.italic); }, DocumentKeys::italic, true, [&] { return font.italic.getToggleState(); } },
        { "centre", [&] { press (styling.centre); }, DocumentKeys::justification, 2, [&] { return styling.centre.getToggleState(); } },
        { "right", [&] { press (styling.right); }, DocumentKeys::justification, 1, [&] { return styling.right.getToggleState(); } },
        { "left", [&] { press (styling.left); }, DocumentKeys::justification, 0, [&] { return styling.left.getToggleState(); } },
    };
    auto& undoManager = document->getUndoManager();
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        settle();
        // This is a void value when the property is not stored. Undo has to bring back that state
        // as well, not just a value that reads the same.
        const auto before = element.getProperty (edit.key);
        // With an empty history, canUndo() being false after a single undo proves that the edit
        // was one transaction.
        undoManager.clearUndoHistory();
        edit.act();
        EXPECT_EQ (element.getProperty (edit.key), edit.written);
        EXPECT_TRUE (edit.controlShowsWritten());
        ASSERT_TRUE (undo());
        EXPECT_FALSE (undoManager.canUndo()) << "one step";
        EXPECT_EQ (element.getProperty (edit.key), before);
        ASSERT_TRUE (redo());
        EXPECT_EQ (element.getProperty (edit.key), edit.written);
        EXPECT_TRUE (edit.controlShowsWritten());
        EXPECT_FALSE (undoManager.canRedo());
    }

    // A stored justification of 3 leaves the three buttons as they were; a size that is
    // not there shows 12.
    styling.centre.setToggleState (true, juce::dontSendNotification);
    // Centre was switched on by hand while the tree still held 0, the code for left. An unchanged
    // centre button therefore shows that 3 was ignored and not read as the default alignment.
    element.setProperty (DocumentKeys::justification, 3, nullptr);
    EXPECT_FALSE (styling.left.getToggleState());
    EXPECT_TRUE (styling.centre.getToggleState());
    EXPECT_FALSE (styling.right.getToggleState());
    element.removeProperty (DocumentKeys::fontSize, nullptr);
    EXPECT_EQ (font.size.getValue(), 12.0);
    // Odd stored values show the default.
    for (const auto& odd : { juce::var ("large"), juce::var (std::nan ("")), juce::var (juce::Array<juce::var> { 1, 2 }) })
    {
        // A valid 30 is written before each odd value, so that a slider at 12 must come from that
        // odd value and cannot be left over from the case before.
        element.setProperty (DocumentKeys::fontSize, 30.0f, nullptr);
        element.setProperty (DocumentKeys::fontSize, odd, nullptr);
        EXPECT_EQ (font.size.getValue(), 12.0) << odd.toString();
    }
}

// Calls the panels' change callback directly with a colour selector. The selector's component ID
// chooses the property to write, and an ID that the panel does not handle must write nothing.
TEST_F (ElementPanelWindow, ColourSelectorsWriteTheirColourAsUndoSteps)
{
    openDocumentOfEveryKind();
    clickOnGlyph (textBox, 2);
    auto* text = findPanel<TextControls> (panelIds::textControls);
    ASSERT_NE (text, nullptr);
    // The glyph is taken while the text panel is still the one in use, before the command below
    // brings up the page set-up panel.
    auto glyph = text->getElement();
    auto documentTree = document->getDocumentTree();
    invokePageSetupForColours();
    auto* pageSetup = findPanel<PageSetupControls> (panelIds::pageSetupControls);
    ASSERT_NE (pageSetup, nullptr);
    // Gets the page node that the panel writes to. If the document has none yet it is created
    // outside the undo history.
    auto page = documentTree.getOrCreateChildWithName (DocumentKeys::pageType, nullptr);

    struct Case
    {
        juce::ChangeListener* panel;
        const char* id;
        juce::ValueTree tree;
        juce::Identifier key; // none: nothing may be written
    };
    // "Page" means something to the page set-up panel but not to the text panel, and "TextColor"
    // the other way round. "Background" writes to the document's own tree, while "Page" and
    // "Border" write to its page child.
    const Case cases[] = {
        { text, "TextColor", glyph, DocumentKeys::color },
        { text, "BackgroundColor", glyph, DocumentKeys::backColor },
        { text, "Page", glyph, {} },
        { pageSetup, "Page", page, DocumentKeys::color },
        { pageSetup, "Border", page, DocumentKeys::borderColor },
        { pageSetup, "Background", documentTree, DocumentKeys::backgroundColor },
        { pageSetup, "TextColor", documentTree, {} },
    };
    // The alpha of 0x80 checks that transparency is kept. The value is above the largest signed
    // 32-bit integer, so the comparison below goes through int64 to keep it from turning negative.
    const auto colour = juce::Colour (0x80123456);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        settle();
        document->getUndoManager().clearUndoHistory();
        juce::ColourSelector selector;
        selector.setComponentID (c.id);
        // The colour is set silently and the callback is then called by hand, so the panel hears
        // of the change exactly once.
        selector.setCurrentColour (colour, juce::dontSendNotification);
        c.panel->changeListenerCallback (&selector);
        if (c.key.isNull())
        {
            // The history was cleared just before, so an empty one here means that the callback
            // made no undoable write.
            EXPECT_FALSE (document->getUndoManager().canUndo());
            continue;
        }
        EXPECT_EQ ((juce::int64) c.tree.getProperty (c.key), (juce::int64) colour.getARGB());
        ASSERT_TRUE (undo());
        // The property was absent before the edit. Undo must remove it again, since a stored
        // leftover would override the default colour.
        EXPECT_FALSE (c.tree.hasProperty (c.key));
    }
}

// The switch belongs to the whole box: it writes to the textBox tree although the caret stands on
// one of its glyphs.
TEST_F (ElementPanelWindow, StudentCanEditWritesTheTextBoxAndFollowsUndo)
{
    openDocumentOfEveryKind();
    clickOnGlyph (textBox, 2);
    auto* panel = findPanel<TextControls> (panelIds::textControls);
    ASSERT_NE (panel, nullptr);
    auto& toggle = panel->getStudentCanEditSwitch();
    EXPECT_EQ (toggle.getButtonText(), "Student can edit");
    EXPECT_FALSE (toggle.getToggleState());
    press (toggle);
    EXPECT_TRUE (TextBoxElement::getStudentCanEdit (textBox));
    EXPECT_TRUE (toggle.getToggleState());
    ASSERT_TRUE (undo());
    EXPECT_FALSE (TextBoxElement::getStudentCanEdit (textBox));
    EXPECT_FALSE (toggle.getToggleState());

    // Shown on activation: a box that allows it shows the switch on.
    textBox.setProperty (DocumentKeys::studentCanEdit, true, nullptr);
    // Moving the caret to the image hides the text panel, so the click that follows is a new
    // activation of the box.
    caretBefore (findArea (image));
    EXPECT_FALSE (panel->isVisible());
    clickOnGlyph (textBox, 1);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (toggle.getToggleState());
}

// Presses three palette buttons, finds the glyph that each one added by comparing the text before
// and after, and checks its character and font.
TEST_F (ElementPanelWindow, PaletteButtonsTypeTheirSymbolAtTheCaret)
{
    openDocumentOfEveryKind();
    clickOnGlyph (textBox, 2);
    auto* panel = findPanel<TextControls> (panelIds::textControls);
    ASSERT_NE (panel, nullptr);
    auto& palette = panel->getPalette();
    // Valid button indexes run from 0 to 20, which covers the three used in the table below.
    ASSERT_EQ (palette.getNumSymbols(), 21);
    EXPECT_EQ (palette.getBounds().getWidth(), 196);
    EXPECT_EQ (palette.getBounds().getHeight(), 128);

    struct Case
    {
        int button, character, font;
    };
    // Button 16 types the plain character '3' in font 3, while buttons 0 and 10 use font 2. The
    // font therefore has to be set for each symbol and cannot be one fixed value for the palette.
    const Case cases[] = { { 0, 0xe1d2, 2 }, { 16, '3', 3 }, { 10, 0xe262, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        const auto before = textOf (textBox);
        press (palette.getSymbolButton (c.button));
        layOut();
        const auto after = textOf (textBox);
        ASSERT_EQ (after.length(), before.length() + 1);
        // Walks to the first position where the two texts differ, which is where the symbol went
        // in. If it went in before the "x" of "Text...", then "T" and "e" match and the loop stops
        // at 2. The bound covers a symbol added at the very end.
        int index = 0;
        while (index < before.length() && before[index] == after[index])
            ++index;
        const auto glyph = glyphOf (textBox, index);
        EXPECT_EQ (Element::getCharacter (glyph), c.character);
        EXPECT_EQ (GlyphElement::getFont (glyph), c.font);
        ASSERT_TRUE (undo());
        layOut();
        EXPECT_EQ (textOf (textBox), before);
        // Places the caret afresh after the undo, so the next button starts from the same text and
        // the same position.
        clickOnGlyph (textBox, 2);
    }
}

//==============================================================================
namespace
{
// Lists the correct flag of the answers in their order, so that a test can compare the marks of a
// whole question at once and notice a change to an answer it did not touch.
std::vector<bool> correctAnswers (juce::ValueTree question)
{
    std::vector<bool> result;
    for (auto answer : MultipleChoice::getAnswersTree (question))
        result.push_back (MultipleChoiceAnswer::isCorrect (answer));
    return result;
}
} // namespace

// Only glyph 1 of the first answer is made larger. A new answer at size 20 therefore took its size
// from the character at the caret and not from the start of the answer or from a default.
TEST_F (ElementPanelWindow, PlusAppendsAnAnswerInTheCaretCharactersSize)
{
    openDocumentOfEveryKind();
    // The character under the caret is 20 high.
    glyphOf (answerOf (question, 0), 1).setProperty (DocumentKeys::fontSize, 20.0f, nullptr);
    layOut();
    caretBeforeGlyph (answerOf (question, 0), 1);
    auto* panel = findPanel<MultipleChoiceControls> (panelIds::multipleChoiceControls);
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getFontControls().size.getValue(), 20.0);
    press (panel->getAddButton());
    // A new question comes with 3 answers, so the added one is the fourth, at index 3.
    ASSERT_EQ (MultipleChoice::getNumAnswers (question), 4);
    const auto added = answerOf (question, 3);
    // The placeholder has 9 characters, and the loop below checks all of them so that no part
    // keeps another size.
    EXPECT_EQ (textOf (added), "Answer...");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (Element::getFontSize (glyphOf (added, i)), 20.0f) << i;
    EXPECT_FALSE (MultipleChoiceAnswer::isCorrect (added));
    // The answer, its text and its font size must go in a single undo step.
    ASSERT_TRUE (undo());
    EXPECT_EQ (MultipleChoice::getNumAnswers (question), 3);
}

// Follows the correct marks of four answers through multiple mode, the switch back to single mode
// with its undo and redo, and the rules of single mode.
TEST_F (ElementPanelWindow, CorrectAnswersInMultipleAndSingleMode)
{
    openDocumentOfEveryKind();
    auto* panel = findPanel<MultipleChoiceControls> (panelIds::multipleChoiceControls);
    ASSERT_NE (panel, nullptr);
    caretBeforeGlyph (answerOf (question, 0), 1);
    press (panel->getAddButton());
    layOut();
    // The first answer is marked from the start, and adding a fourth does not move the mark.
    ASSERT_EQ (correctAnswers (question), (std::vector<bool> { true, false, false, false }));

    // Several correct: the switch toggles the stored value.
    press (panel->getMultipleCorrectSwitch());
    EXPECT_TRUE (MultipleChoice::isMultipleCorrect (question));
    // Traced from true, false, false, false: toggling index 1 gives true, true, false, false;
    // index 3 gives true, true, false, true; index 0 then clears the first mark, which leaves 1
    // and 3.
    for (const int index : { 1, 3, 0 })
    {
        caretBeforeGlyph (answerOf (question, index), 1);
        EXPECT_EQ (panel->getAnswer(), answerOf (question, index));
        press (panel->getCorrectSwitch());
        EXPECT_EQ (panel->getCorrectSwitch().getToggleState(), MultipleChoiceAnswer::isCorrect (answerOf (question, index)));
    }
    ASSERT_EQ (correctAnswers (question), (std::vector<bool> { false, true, false, true }));

    // Switched off: only the first of the correct ones stays; one undo step.
    press (panel->getMultipleCorrectSwitch());
    EXPECT_FALSE (MultipleChoice::isMultipleCorrect (question));
    // Answers 1 and 3 were marked. The one earlier in the list keeps its mark, so 3 is cleared.
    EXPECT_EQ (correctAnswers (question), (std::vector<bool> { false, true, false, false }));
    EXPECT_FALSE (panel->getMultipleCorrectSwitch().getToggleState());
    // The mode and the mark removed from answer 3 come back together. Split into two steps, an
    // undo could leave a single-choice question with two correct answers.
    ASSERT_TRUE (undo());
    EXPECT_TRUE (MultipleChoice::isMultipleCorrect (question));
    EXPECT_EQ (correctAnswers (question), (std::vector<bool> { false, true, false, true }));
    // The panel follows its trees: the undo shows on the switches at once.
    EXPECT_TRUE (panel->getMultipleCorrectSwitch().getToggleState());
    ASSERT_TRUE (redo());
    EXPECT_FALSE (panel->getMultipleCorrectSwitch().getToggleState());

    // Single mode: the correct answer cannot be unmarked; marking another moves the mark.
    caretBeforeGlyph (answerOf (question, 1), 1);
    settle();
    // Earlier edits are still in the history, so canUndo() could not show whether this press wrote
    // anything. Comparing the number of actions before and after can.
    const int before = document->getUndoManager().getNumActionsInCurrentTransaction();
    press (panel->getCorrectSwitch());
    // The click itself would flip the switch off, so the panel has to put it back on when it
    // refuses the change.
    EXPECT_TRUE (panel->getCorrectSwitch().getToggleState());
    EXPECT_EQ (correctAnswers (question), (std::vector<bool> { false, true, false, false }));
    EXPECT_EQ (document->getUndoManager().getNumActionsInCurrentTransaction(), before);
    caretBeforeGlyph (answerOf (question, 2), 1);
    EXPECT_FALSE (panel->getCorrectSwitch().getToggleState());
    press (panel->getCorrectSwitch());
    EXPECT_TRUE (panel->getCorrectSwitch().getToggleState());
    EXPECT_EQ (correctAnswers (question), (std::vector<bool> { false, false, true, false }));
    // Marking answer 2 and unmarking answer 1 are one step, so a single undo moves the mark back.
    ASSERT_TRUE (undo());
    EXPECT_EQ (correctAnswers (question), (std::vector<bool> { false, true, false, false }));
}

// Moves answers up and down, including at both ends of the list, and then removes the active one.
// Undo follows each change that succeeds.
TEST_F (ElementPanelWindow, AnswersMoveWithinTheirListAndMinusEndsTheAnswerControls)
{
    openDocumentOfEveryKind();
    auto* panel = findPanel<MultipleChoiceControls> (panelIds::multipleChoiceControls);
    ASSERT_NE (panel, nullptr);
    // Comparing ValueTrees asks whether they are the same node, not whether their contents match.
    // Answers with identical placeholder text can therefore still be told apart in the order
    // checks.
    const auto first = answerOf (question, 0), second = answerOf (question, 1), third = answerOf (question, 2);
    auto answers = MultipleChoice::getAnswersTree (question);
    // Reads the current children on each call. It looks at exactly three of them, so it is used
    // only while the question has three answers.
    auto order = [&] { return std::vector<juce::ValueTree> { answers.getChild (0), answers.getChild (1), answers.getChild (2) }; };
    const std::vector<juce::ValueTree> original { first, second, third };

    caretBeforeGlyph (first, 1);
    // The first answer cannot go further up and the last one, below, cannot go further down.
    // Neither press may wrap round to the other end.
    press (panel->getUpButton());
    EXPECT_EQ (order(), original);
    caretBeforeGlyph (third, 1);
    press (panel->getDownButton());
    EXPECT_EQ (order(), original);
    // The history has not been cleared in this test, so it being empty shows that the two refused
    // moves wrote nothing and that placing the caret is not an edit.
    EXPECT_FALSE (document->getUndoManager().canUndo());

    // The third answer is still active from the attempt to move it down, so it now changes places
    // with the second.
    press (panel->getUpButton());
    EXPECT_EQ (order(), (std::vector<juce::ValueTree> { first, third, second }));
    ASSERT_TRUE (undo());
    EXPECT_EQ (order(), original);
    // The undo moved answers about, so the layout is refreshed before the caret is placed among
    // their glyphs.
    layOut();

    caretBeforeGlyph (second, 1);
    // Moving the second answer down must give the same order as moving the third one up.
    press (panel->getDownButton());
    EXPECT_EQ (order(), (std::vector<juce::ValueTree> { first, third, second }));
    ASSERT_TRUE (undo());
    layOut();

    caretBeforeGlyph (second, 1);
    ASSERT_TRUE (panel->getRemoveButton().isEnabled());
    press (panel->getRemoveButton());
    EXPECT_EQ (MultipleChoice::getNumAnswers (question), 2);
    // The handle keeps the removed node alive, so it can still be asked where it belongs.
    EXPECT_FALSE (second.isAChildOf (question));
    // The list names Component* explicitly because the controls can be of different types, from
    // which no common pointer type would be deduced.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &panel->getCorrectSwitch(), &panel->getRemoveButton(),
                                                                       &panel->getUpButton(), &panel->getDownButton() })
        EXPECT_FALSE (c->isEnabled());
    // A second press has no answer to remove.
    press (panel->getRemoveButton());
    EXPECT_EQ (MultipleChoice::getNumAnswers (question), 2);
    // Undo puts the same node back at its old index, so the order matches by identity. It does not
    // make that answer active again, which is why the answer controls stay disabled.
    ASSERT_TRUE (undo());
    EXPECT_EQ (order(), original);
    EXPECT_FALSE (panel->getCorrectSwitch().isEnabled()) << "until another answer is active";
}

// Sets the two sliders of the question inside and outside their ranges and compares what the
// slider shows with what the tree stores. Both have to hold the corrected value.
TEST_F (ElementPanelWindow, GeneralControlsWriteTheQuestionWithinTheirRanges)
{
    openDocumentOfEveryKind();
    caretBeforeGlyph (question, 1);
    auto* panel = findPanel<MultipleChoiceControls> (panelIds::multipleChoiceControls);
    ASSERT_NE (panel, nullptr);
    auto& points = panel->getPointsSlider();
    auto& perLine = panel->getAnswersPerLineSlider();
    struct Case
    {
        juce::Slider& slider;
        double set;
        double shown;
        juce::Identifier key;
        juce::var stored;
    };
    // Columns are limited to 1 to 8, so 0 becomes 1 and 9 becomes 8. Points are limited to 0 to
    // 100 in steps of 0.1, so 12.34 becomes 12.3 and 250 becomes 100. The order matters: the last
    // row replaces 100 with 0, and the undo after the loop relies on that.
    const Case cases[] = {
        { perLine, 3.0, 3.0, DocumentKeys::columnsPerLine, 3 },   { perLine, 0.0, 1.0, DocumentKeys::columnsPerLine, 1 },
        { perLine, 9.0, 8.0, DocumentKeys::columnsPerLine, 8 },   { points, 12.34, 12.3, DocumentKeys::pointsAllowed, 12.3f },
        { points, 250.0, 100.0, DocumentKeys::pointsAllowed, 100.0f }, { points, -1.0, 0.0, DocumentKeys::pointsAllowed, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.toString() + " " + juce::String (c.set));
        // The synchronous notification runs the panel's listener before setValue returns, so the
        // tree can be read on the next lines.
        c.slider.setValue (c.set, juce::sendNotificationSync);
        EXPECT_NEAR (c.slider.getValue(), c.shown, 1e-9);
        // The tolerance is wider than the slider's because points are expected at float precision.
        EXPECT_NEAR ((double) question.getProperty (c.key), (double) c.stored, 1e-5);
    }
    EXPECT_EQ (points.getInterval(), 0.1);
    // There is no settle() between the rows, yet this takes back only the last of them, from 0 to
    // 100. Each slider change has to start its own step.
    ASSERT_TRUE (undo());
    EXPECT_NEAR (points.getValue(), 100.0, 1e-9) << "the slider follows the undo";
    // Odd stored values show the defaults.
    question.setProperty (DocumentKeys::pointsAllowed, "many", nullptr);
    EXPECT_EQ (points.getValue(), 0.0);
    question.setProperty (DocumentKeys::columnsPerLine, "wide", nullptr);
    EXPECT_EQ (perLine.getValue(), 1.0);
}

// Makes the answer node itself active, with no character at the caret. The panel must find the
// question from that answer and must not go on using the question it showed last.
TEST_F (ElementPanelWindow, AnActiveAnswerTreeEditsItsOwnQuestion)
{
    openDocumentOfEveryKind();
    auto* panel = findPanel<MultipleChoiceControls> (panelIds::multipleChoiceControls);
    ASSERT_NE (panel, nullptr);
    // A second question, in another document, was edited last.
    auto* other = getDocumentManager().newDocument (true).first;
    ASSERT_NE (other, nullptr);
    auto otherQuestion = MultipleChoiceElement::make();
    other->getDocumentTree().appendChild (otherQuestion, nullptr);
    other->setActiveElement (otherQuestion, otherQuestion);
    // The panel now holds a question from the other document. That is the stale state which the
    // rest of the test has to overcome.
    EXPECT_EQ (panel->getQuestion(), otherQuestion);

    getDocumentManager().bringToFront (*dynamic_cast<ViewBase*> (view));
    const auto answer = answerOf (question, 2);
    // The answer is passed both as container and as element. With no character active there is
    // nothing to style or to type after, so the font controls and the palette are disabled while
    // the answer's own controls stay on.
    document->setActiveElement (answer, answer);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getQuestion(), question);
    EXPECT_EQ (panel->getAnswer(), answer);
    EXPECT_TRUE (panel->getCorrectSwitch().isEnabled());
    EXPECT_FALSE (panel->getFontControls().isEnabled());
    EXPECT_FALSE (panel->getPalette().isEnabled());
    panel->getPointsSlider().setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (MultipleChoice::getPointsAllowed (question), 5.0f);
    // Shows that the 5 points did not go to the question that the panel held before.
    EXPECT_EQ (MultipleChoice::getPointsAllowed (otherQuestion), 0.0f);
    press (panel->getCorrectSwitch());
    // The question is in single mode with its first answer marked, so marking the third also
    // clears the first.
    EXPECT_EQ (correctAnswers (question), (std::vector<bool> { false, false, true }));

    // An answer outside any question edits nothing of a document.
    auto stray = MultipleChoiceAnswerElement::make();
    document->setActiveElement (stray, stray);
    // Holds for an invalid tree and for a detached question alike. Either way the panel has let go
    // of the real question, so the 7 below cannot reach a document.
    EXPECT_FALSE (panel->getQuestion().getParent().isValid());
    panel->getPointsSlider().setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (MultipleChoice::getPointsAllowed (question), 5.0f);
}

//==============================================================================
namespace
{
// Runs the page set-up command as the menu does.
void invokePageSetup()
{
    // Runs synchronously, so the panel has already read the active document when the test goes on.
    ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::pageSetup, 0), false));
}
} // namespace

// Writes page sizes straight into the tree, runs the command for each row and checks the paper,
// orientation and size label that the panel reads back.
TEST_F (ElementPanelWindow, PageSetupRecognisesThePaperOfTheActiveDocument)
{
    openDocumentOfEveryKind();
    auto page = document->getDocumentTree().getOrCreateChildWithName (DocumentKeys::pageType, nullptr);
    struct Case
    {
        // These are juce::var so that a row can hold damaged data, such as text or nothing at all,
        // beside the normal numbers.
        juce::var width, height, unit;
        const char* paper; // the paper box's text
        const char* orientation;
        const char* label;
    };
    // A paper is recognised either way round: 11 by 8.5 is Letter turned, and a width above the
    // height reads as landscape. Unit 0 is inches and 1 is centimetres. The order matters, since
    // the 10 by 12 row keeps the paper of the row before it; its orientation and label still come
    // from the real size.
    const Case cases[] = {
        { 8.5, 11.0, 0, "Letter", "Portrait", "8.5x11 inches" },
        { 11.0, 8.5, 0, "Letter", "Landscape", "11x8.5 inches" },
        { 21.0, 29.7, 1, "A4", "Portrait", "21x29.7 cm" },
        { 8.5, 14.0, 0, "Legal", "Portrait", "8.5x14 inches" },
        { 17.0, 11.0, 0, "Tabloid", "Landscape", "17x11 inches" },
        // Not in the table: the paper box keeps Tabloid.
        { 10.0, 12.0, 0, "Tabloid", "Portrait", "10x12 inches" },
        // Damaged values read as the defaults.
        { "wide", juce::var(), 0, "Letter", "Portrait", "8.5x11 inches" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        page.setProperty (DocumentKeys::pageWidth, c.width, nullptr);
        page.setProperty (DocumentKeys::pageHeight, c.height, nullptr);
        page.setProperty (DocumentKeys::pageWHUnit, c.unit, nullptr);
        // Removing the property makes it truly absent, which differs from a property that is
        // present and holds a void value.
        if (c.height.isVoid())
            page.removeProperty (DocumentKeys::pageHeight, nullptr);
        invokePageSetup();
        auto* panel = findPanel<PageSetupControls> (panelIds::pageSetupControls);
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (panel->isVisible());
        EXPECT_EQ (editPanel->getTitle(), "Page Setup");
        EXPECT_EQ (panel->getPaperBox().getText(), c.paper);
        EXPECT_EQ (panel->getOrientationBox().getText(), c.orientation);
        EXPECT_EQ (panel->getSizeLabel().getText(), c.label);
    }
    // The rows were written without the undo manager, so a step in the history could only have
    // come from the panel.
    EXPECT_FALSE (document->getUndoManager().canUndo()) << "reading writes nothing";
}

// Every control of the page set-up panel stands inside the panel's content area: none is
// cut off by the panel's edge (the row "Background...", "Use Defaults" is wider than the
// others).
TEST_F (ElementPanelWindow, PageSetupControlsStandInsideThePanel)
{
    openDocumentOfEveryKind();
    invokePageSetup();
    auto* panel = findPanel<PageSetupControls> (panelIds::pageSetupControls);
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->isVisible());
    // A child's getBounds() is relative to its parent, the panel, so it can be compared directly
    // with the content area.
    const auto content = panel->getContentBounds();
    // An empty area would mean that the panel was never laid out, and each child below would then
    // report the same failure.
    ASSERT_FALSE (content.isEmpty());
    for (auto* child : panel->getChildren())
        if (child->isVisible())
        {
            EXPECT_TRUE (content.contains (child->getBounds()))
                << child->getComponentID() << " " << child->getName() << " at " << child->getBounds().toString()
                << " outside " << content.toString();
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                // A button may be narrower than its ideal width, but not below three quarters of
                // it. For an ideal width of 100 the limit is 75.
                EXPECT_GE (button->getWidth(), button->getBestWidthForHeight (button->getHeight()) * 3 / 4)
                    << button->getButtonText() << " squeezed";
            }
        }
}

// Works through the paper, orientation, flow and margin controls, checking the values written to
// the tree, the label, and what undo brings back. The steps depend on each other, so their order
// must stay.
TEST_F (ElementPanelWindow, PageSetupWritesPaperFlowAndMarginsAsUndoSteps)
{
    openDocumentOfEveryKind();
    auto documentTree = document->getDocumentTree();
    auto page = documentTree.getOrCreateChildWithName (DocumentKeys::pageType, nullptr);
    page.setProperty (DocumentKeys::pageWidth, 10.0, nullptr);
    page.setProperty (DocumentKeys::pageHeight, 12.0, nullptr);
    invokePageSetup();
    auto* panel = findPanel<PageSetupControls> (panelIds::pageSetupControls);
    ASSERT_NE (panel, nullptr);
    auto& paper = panel->getPaperBox();
    auto& orientation = panel->getOrientationBox();
    // The panel follows the active document from its start: the new document's Letter
    // page was recognised then, and the unknown size leaves the box.
    EXPECT_EQ (paper.getText(), "Letter");

    struct Step
    {
        std::function<void()> act;
        float width, height;
        int unit;
        const char* label;
    };
    // Starting from Letter: landscape gives 11 by 8.5; Tabloid keeps the landscape setting and
    // gives 17 by 11; A4 gives 29.7 by 21 and changes the unit to centimetres; portrait turns that
    // to 21 by 29.7.
    const Step steps[] = {
        // Landscape turns the paper the box shows.
        { [&] { orientation.setSelectedId (2, juce::sendNotificationSync); }, 11.0f, 8.5f, 0, "11x8.5 inches" },
        { [&] { paper.setSelectedId (3, juce::sendNotificationSync); }, 17.0f, 11.0f, 0, "17x11 inches" },
        { [&] { paper.setSelectedId (4, juce::sendNotificationSync); }, 29.7f, 21.0f, 1, "29.7x21 cm" },
        { [&] { orientation.setSelectedId (1, juce::sendNotificationSync); }, 21.0f, 29.7f, 1, "21x29.7 cm" },
    };
    auto& undoManager = document->getUndoManager();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        // Closes off the step before, so that each choice can be undone alone further down.
        settle();
        step.act();
        EXPECT_EQ (PageSetup::getPageWidth (page), step.width);
        EXPECT_EQ (PageSetup::getPageHeight (page), step.height);
        EXPECT_EQ (PageSetup::getPageUnit (page), step.unit);
        EXPECT_EQ (panel->getSizeLabel().getText(), step.label);
        EXPECT_TRUE (undoManager.canUndo());
    }
    // Each choice is one step: undo goes back through them.
    settle();
    // The first undo takes back the turn to portrait and the second the choice of A4. Width,
    // height and unit belong to one step, so the page returns to 17 by 11 in inches and never to a
    // mix of both papers.
    ASSERT_TRUE (undo());
    EXPECT_EQ (PageSetup::getPageWidth (page), 29.7f);
    EXPECT_EQ (panel->getSizeLabel().getText(), "29.7x21 cm");
    ASSERT_TRUE (undo());
    EXPECT_EQ (PageSetup::getPageWidth (page), 17.0f);
    EXPECT_EQ (PageSetup::getPageUnit (page), 0);

    // A size not in the table keeps the paper; "Landscape" writes that paper turned.
    page.setProperty (DocumentKeys::pageWidth, 10.0, nullptr);
    page.setProperty (DocumentKeys::pageHeight, 12.0, nullptr);
    invokePageSetup();
    // The box shows A4, the last paper chosen, although the undos had taken the page back to 17 by
    // 11. The size 10 by 12 matches no paper, so it does not change the box.
    EXPECT_EQ (paper.getText(), "A4");
    EXPECT_EQ (orientation.getText(), "Portrait");
    EXPECT_EQ (panel->getSizeLabel().getText(), "10x12 inches");
    // The unknown 10 by 12 is replaced and not turned: the result is the A4 of the box in
    // landscape, with its own unit.
    orientation.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (PageSetup::getPageWidth (page), 29.7f);
    EXPECT_EQ (PageSetup::getPageHeight (page), 21.0f);
    EXPECT_EQ (PageSetup::getPageUnit (page), 1);
    EXPECT_EQ (panel->getSizeLabel().getText(), "29.7x21 cm");

    // Flow: the items write their layout codes.
    auto& flow = panel->getFlowBox();
    EXPECT_EQ (flow.getItemText (0), "Vertical");
    // The codes do not follow the positions in the list: "Vertical" is the first item but is
    // stored as 1. "One Continuous" comes just before "Vertical", so the undo after the loop has
    // to return to 0.
    for (const auto& [item, layout] : std::vector<std::pair<const char*, int>> { { "Horizontal", 2 }, { "One Continuous", 0 }, { "Vertical", 1 } })
    {
        // Finds the item by its text, so the test does not depend on the position or the ID of the
        // entries.
        for (int i = 0; i < flow.getNumItems(); ++i)
            if (flow.getItemText (i) == item)
                flow.setSelectedItemIndex (i, juce::sendNotificationSync);
        EXPECT_EQ (documentTree.getProperty (DocumentKeys::layout), juce::var (layout)) << item;
    }
    ASSERT_TRUE (undo());
    EXPECT_EQ (documentTree.getProperty (DocumentKeys::layout), juce::var (0));
    EXPECT_EQ (flow.getText(), "One Continuous");

    // Margins, in their range and steps.
    struct Margin
    {
        int slider;
        juce::Identifier key;
    };
    // Pairs the slider index with the property it writes: 0 left, 1 right, 2 top, 3 bottom. Two
    // sliders wired to each other's margins would fail here.
    const Margin margins[] = { { 0, DocumentKeys::leftMarginWidth }, { 1, DocumentKeys::rightMarginWidth },
                               { 2, DocumentKeys::topMarginHeight }, { 3, DocumentKeys::bottomMarginHeight } };
    for (const auto& m : margins)
    {
        auto& slider = panel->getMarginSlider (m.slider);
        // 1.6 is not on a step of the slider and becomes 1.5. The 3.0 below is over the limit and
        // becomes 2.0. The two changes are separate steps, so one undo goes from 2.0 back to 1.5.
        slider.setValue (1.6, juce::sendNotificationSync);
        EXPECT_EQ (slider.getValue(), 1.5);
        EXPECT_EQ ((float) page.getProperty (m.key), 1.5f) << m.key.toString();
        slider.setValue (3.0, juce::sendNotificationSync);
        EXPECT_EQ ((float) page.getProperty (m.key), 2.0f) << m.key.toString();
        ASSERT_TRUE (undo());
        EXPECT_EQ (slider.getValue(), 1.5) << "the slider follows the undo";
    }
}

// Stores three colours on two trees, the page and the document, and checks that one press removes
// them all and one undo restores them all.
TEST_F (ElementPanelWindow, UseDefaultsRemovesTheColoursInOneStep)
{
    openDocumentOfEveryKind();
    auto documentTree = document->getDocumentTree();
    auto page = documentTree.getOrCreateChildWithName (DocumentKeys::pageType, nullptr);
    // These values do not fit a signed 32-bit integer, so they are stored as int64 and stay
    // positive.
    page.setProperty (DocumentKeys::color, (juce::int64) 0xff102030, nullptr);
    page.setProperty (DocumentKeys::borderColor, (juce::int64) 0xff405060, nullptr);
    documentTree.setProperty (DocumentKeys::backgroundColor, (juce::int64) 0xff708090, nullptr);
    invokePageSetup();
    auto* panel = findPanel<PageSetupControls> (panelIds::pageSetupControls);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getDefaultsButton().getButtonText(), "Use Defaults");
    EXPECT_EQ (panel->getPageButton().getButtonText(), "Page...");
    // The properties have to be removed and not overwritten with the default colours; the
    // hasProperty checks tell these two cases apart.
    press (panel->getDefaultsButton());
    EXPECT_FALSE (page.hasProperty (DocumentKeys::color));
    EXPECT_FALSE (page.hasProperty (DocumentKeys::borderColor));
    EXPECT_FALSE (documentTree.hasProperty (DocumentKeys::backgroundColor));
    // The readers give the defaults, not transparent black.
    EXPECT_EQ (Element::getColor (page), juce::Colours::white);
    EXPECT_EQ (Element::getBorderColor (page), juce::Colour (211, 211, 211));
    EXPECT_EQ (PageSetup::getBackgroundColor (documentTree), juce::Colour (235, 250, 250));
    ASSERT_TRUE (undo());
    EXPECT_FALSE (document->getUndoManager().canUndo()) << "one step";
    EXPECT_EQ ((juce::int64) page.getProperty (DocumentKeys::color), (juce::int64) 0xff102030);
    EXPECT_EQ ((juce::int64) page.getProperty (DocumentKeys::borderColor), (juce::int64) 0xff405060);
    EXPECT_EQ ((juce::int64) documentTree.getProperty (DocumentKeys::backgroundColor), (juce::int64) 0xff708090);
}

// The panel outlives the document it showed, so its controls can still be operated. With no active
// document none of them may write to the tree that the panel last held.
TEST_F (ElementPanelWindow, WithNoDocumentOpenPageSetupWritesNothing)
{
    openDocumentOfEveryKind();
    invokePageSetup();
    auto* panel = findPanel<PageSetupControls> (panelIds::pageSetupControls);
    ASSERT_NE (panel, nullptr);
    // This handle keeps the tree alive after its document has closed, so that it can still be
    // compared at the end.
    auto documentTree = panel->getDocumentTree();
    ASSERT_EQ (documentTree, document->getDocumentTree());
    // createCopy() makes an independent deep copy. A plain ValueTree copy would share the node and
    // always compare equal to it.
    const auto before = documentTree.createCopy();
    // With the document marked as unmodified, closing has no unsaved changes to deal with.
    document->setModified (false);
    getDocumentManager().closeAllDocuments();
    settle();
    ASSERT_EQ (getDocumentManager().getActiveDocument(), nullptr);
    panel->getMarginSlider (0).setValue (2.0, juce::sendNotificationSync);
    panel->getPaperBox().setSelectedId (2, juce::sendNotificationSync);
    panel->getFlowBox().setSelectedId (3, juce::sendNotificationSync);
    press (panel->getDefaultsButton());
    // isEquivalentTo compares types, properties and children in depth, so a stray write anywhere
    // in the document tree would show.
    EXPECT_TRUE (documentTree.isEquivalentTo (before));
}

//==============================================================================
TEST_F (ElementPanelWindow, ImageSizeAndAlignment)
{
    openDocumentOfEveryKind();
    // Written before the click, so the panel has to read the alignment when the image becomes
    // active. The codes are 0 for left, 1 for right and 2 for centre.
    image.setProperty (DocumentKeys::justification, 1, nullptr);
    clickOn (findArea (image));
    auto* panel = findPanel<ImageControls> (panelIds::imageControls);
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->isVisible());
    EXPECT_EQ (editPanel->getTitle(), "Image");
    EXPECT_TRUE (panel->getRightButton().getToggleState());
    EXPECT_FALSE (panel->getLeftButton().getToggleState());
    EXPECT_FALSE (panel->getCentreButton().getToggleState());

    auto& size = panel->getSizeSlider();
    struct Case
    {
        double set, shown;
    };
    // The scale is limited to 0.2 to 5, so 7 becomes 5 and 0.1 becomes 0.2. A value between two
    // steps goes to the nearest, 1.2374 to 1.225, and 2.5 stays as it is.
    for (const auto& c : { Case { 7.0, 5.0 }, Case { 0.1, 0.2 }, Case { 1.2374, 1.225 }, Case { 2.5, 2.5 } })
    {
        size.setValue (c.set, juce::sendNotificationSync);
        EXPECT_NEAR (size.getValue(), c.shown, 1e-9) << c.set;
        EXPECT_NEAR (ImageElement::getScaleFactor (image), c.shown, 1e-6) << c.set;
    }
    // Each value in the loop was its own step, so this goes from 2.5 back to 1.225, the value of
    // the row before.
    ASSERT_TRUE (undo());
    EXPECT_NEAR (size.getValue(), 1.225, 1e-6) << "the slider follows the undo";
    ASSERT_TRUE (redo());
    EXPECT_NEAR (size.getValue(), 2.5, 1e-6);

    // The image starts on the right, so the order left, centre, right makes each press a real
    // change. Ending on right also sets up the out-of-range check after the loop.
    const std::pair<juce::Button*, int> buttons[] = { { &panel->getLeftButton(), 0 }, { &panel->getCentreButton(), 2 },
                                                      { &panel->getRightButton(), 1 } };
    for (const auto& [button, justification] : buttons)
    {
        settle();
        document->getUndoManager().clearUndoHistory();
        press (*button);
        EXPECT_EQ (Element::getJustification (image), justification);
        EXPECT_TRUE (button->getToggleState());
        ASSERT_TRUE (undo());
        EXPECT_FALSE (document->getUndoManager().canUndo()) << "one step";
        ASSERT_TRUE (redo());
    }
    // A stored value out of range leaves the buttons.
    image.setProperty (DocumentKeys::justification, 5, nullptr);
    // Right is still on from the last row of the table, and the stored 5 must neither clear it nor
    // choose another button.
    EXPECT_TRUE (panel->getRightButton().getToggleState());
    // An odd size shows the default.
    image.setProperty (DocumentKeys::scaleFactor, "big", nullptr);
    // The slider stood at 2.5, so showing 1 means that the unreadable text was replaced by the
    // default and not ignored.
    EXPECT_EQ (size.getValue(), 1.0);
}

} // namespace panels_element_panels_window_test
