// A teacher's assignment from a new page to a saved and reopened document, through the
// running program: the application started with the registrations of its entry point, the
// teacher signed in at the local classroom service, every step through the commands,
// panels, dialogs and the document view that a person uses.

#include "JourneyHarness.h"

#include "analysis/AssessmentType.h"
#include "document/BufferText.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/Vl2NotationFlow.h"
#include "generators/GeneratorOptionPanels.h"
#include "generators/RomanScalePanels.h"
#include "layout/BlockAreas.h"
#include "layout/MarginAreas.h"
#include "layout/PageAreas.h"
#include "musicxml/dialogs/ScoreChooserDialog.h"
#include "panels/MultipleChoiceControls.h"
#include "panels/PageSetupControls.h"
#include "panels/ScoreAssessmentDialog.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{
using namespace journey;

std::vector<juce::String> elementTypes (Document& document)
{
    std::vector<juce::String> types;
    document.forEachElement ([&] (const juce::ValueTree& tree) {
        if (! tree.hasType ("glyph"))
            types.push_back (tree.getType().toString());
    });
    return types;
}

Vl2NotationFlow::Ptr scoreOf (const juce::ValueTree& element)
{
    return Vl2NotationFlow::Ptr (dynamic_cast<Vl2NotationFlow*> (Element::getNotation (element).get()));
}

// The document as it would be stored.
juce::MemoryBlock bytesOf (Document& document)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (document.saveToStream (out).wasOk());
    return out.getMemoryBlock();
}

const char* const sentence = "Name the chords.";

// At the caret: one item of the roman-numeral generator, the dominant seventh, through its
// panel's buttons.
bool generateDominantSeventh (Harness& running)
{
    if (! running.invoke (Commands::generateScore, 2))
        return false;
    auto* roman = running.panel<RomanGeneratorControls> ("RomanGeneratorControls");
    if (roman == nullptr)
        return false;
    roman->getButtonPanel().getItemsSlider().setValue (1.0, juce::sendNotificationSync);
    return running.press (roman->getRomansPanel().getCell (4, 3)) && running.press (roman->getButtonPanel().getGenerateButton());
}
} // namespace

TEST (TeacherJourney, ANewAssignmentIsWrittenSavedAndReopened)
{
    Harness running;
    if (const auto why = running.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (running.start()) << running.failure;
    ASSERT_TRUE (running.signIn (teacher)) << running.failure;
    auto& app = running.getApplication();

    // New Document, then a text box and a question, one after the other.
    ASSERT_TRUE (running.invoke (Commands::newDocument));
    auto* view = running.getActiveDocumentView();
    ASSERT_NE (view, nullptr);
    auto* document = view->getDocument();
    ASSERT_TRUE (running.waitForLayout (*view));
    running.clickAt (*view, 150.0f, 120.0f);
    ASSERT_TRUE (running.invoke (Commands::insertTextBox));
    ASSERT_TRUE (running.invoke (Commands::insertMultipleChoice));
    ASSERT_TRUE (running.waitForLayout (*view));
    // The caret went on after each element: the question follows the text box.
    ASSERT_EQ (elementTypes (*document), (std::vector<juce::String> { "vl2textBox", "MultipleChoice" }));
    auto* buffer = Element::getBuffer (document->getDocumentTree());
    const auto textBox = buffer->getElementTree (0);
    const auto question = buffer->getElementTree (1);

    // A video link's icon beside the question (the caret's element), dragged up to the text
    // box in one drag of 60 moves: one ctrl+Z puts it back beside the question.
    const auto iconCount = [] (const juce::ValueTree& element) {
        const auto* ids = element.getProperty (DocumentKeys::marginIcons).getArray();
        return ids != nullptr ? ids->size() : 0;
    };
    ASSERT_TRUE (running.invoke (Commands::insertStreamingVideo));
    ASSERT_TRUE (running.waitForLayout (*view));
    ASSERT_EQ (iconCount (question), 1);
    const auto iconBox = running.boxOf (*view, [] (AreaBase& a) { return dynamic_cast<MarginIconArea*> (&a) != nullptr; });
    const auto boxBox = running.boxOf (*view, [&textBox] (AreaBase& a) { return a.showsBufferElement() && a.getElementTree() == textBox; });
    ASSERT_TRUE (iconBox.has_value() && boxBox.has_value());
    const juce::Point<float> grip ((iconBox->minX + iconBox->maxX) / 2, (iconBox->minY + iconBox->maxY) / 2);
    ASSERT_TRUE (running.drag (*view, grip, { grip.x, (boxBox->minY + boxBox->maxY) / 2 }, 60));
    ASSERT_TRUE (running.waitForLayout (*view));
    ASSERT_EQ (iconCount (textBox), 1) << "the drag moved the icon to the text box";
    ASSERT_EQ (iconCount (question), 0);
    running.pressKey (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE (running.waitForLayout (*view));
    EXPECT_EQ (iconCount (question), 1) << "one ctrl+Z undoes the whole drag";
    EXPECT_EQ (iconCount (textBox), 0);

    // The sentence typed into the box lands in it.
    running.clickInto (*view, textBox);
    running.type (*view, sentence);
    ASSERT_TRUE (running.waitForLayout (*view));
    EXPECT_TRUE (textOf (textBox).startsWith (sentence)) << textOf (textBox);

    // The second answer clicked and marked correct.
    const auto second = MultipleChoice::getAnswersTree (question).getChild (1);
    running.clickOnAnswerText (*view, second);
    auto* choice = running.panel<MultipleChoiceControls> (panelIds::multipleChoiceControls);
    ASSERT_NE (choice, nullptr);
    ASSERT_EQ (choice->getAnswer(), second) << "the click chose the whole question";
    ASSERT_TRUE (choice->getCorrectSwitch().isEnabled());
    ASSERT_TRUE (running.press (choice->getCorrectSwitch()));
    EXPECT_TRUE (MultipleChoiceAnswer::isCorrect (second));
    EXPECT_FALSE (MultipleChoiceAnswer::isCorrect (MultipleChoice::getAnswersTree (question).getChild (0)));

    // After the question: a score of the roman-numeral generator, then a chorale of the chooser.
    running.clickBelowEverything (*view);
    ASSERT_TRUE (generateDominantSeventh (running));
    ASSERT_TRUE (running.waitForLayout (*view));
    ASSERT_TRUE (running.invoke (Commands::chooseScore));
    auto* chooser = running.dialog<ScoreChooserDialog> (panelIds::scoreChooserDialog);
    ASSERT_NE (chooser, nullptr);
    ASSERT_TRUE (running.waitFor ([&] { return chooser->getSelectedTable() != nullptr; }));
    auto* chorales = chooser->getSelectedTable();
    chorales->getTable().selectRow (0);
    chorales->rowClicked (0, 1, 1);
    ASSERT_TRUE (running.press (chooser->getInsertButton()));
    ASSERT_TRUE (running.waitFor ([&] { return elementTypes (*document).size() == 4; }));
    ASSERT_TRUE (running.waitForLayout (*view));
    ASSERT_EQ (elementTypes (*document),
               (std::vector<juce::String> { "vl2textBox", "MultipleChoice", "vl2notation", "vl2notation" }))
        << "each insertion goes after the one before";
    const auto chorale = buffer->getElementTree (3);

    // The chorale becomes a Roman Analysis assessment; undo and redo take it back and forth.
    running.clickOn (*view, chorale);
    ASSERT_TRUE (running.invoke (Commands::convertToAssessment));
    auto* convert = running.dialog<ScoreAssessmentDialog> (panelIds::scoreAssessmentDialog);
    ASSERT_NE (convert, nullptr);
    convert->getTypeBox().setSelectedId (AssessmentTypes::romanAnalysis, juce::sendNotificationSync);
    ASSERT_TRUE (running.press (convert->getConvertButton()));
    ASSERT_TRUE (running.waitFor ([&] { return running.dialog<ScoreAssessmentDialog> (panelIds::scoreAssessmentDialog) == nullptr; }));
    EXPECT_EQ (scoreOf (chorale)->Type, AssessmentTypes::romanAnalysis);
    EXPECT_TRUE (running.waitFor ([&] { return document->isModified(); }));
    ASSERT_TRUE (running.invoke (Commands::editUndo));
    EXPECT_EQ (scoreOf (chorale)->Type, 0) << "the conversion is no undo step";
    ASSERT_TRUE (running.invoke (Commands::editRedo));
    EXPECT_EQ (scoreOf (chorale)->Type, AssessmentTypes::romanAnalysis);

    // Page Setup: an upright Tabloid page (11 inches wide) shows at once.
    ASSERT_TRUE (running.invoke (Commands::pageSetup));
    auto* pageSetup = running.panel<PageSetupControls> (panelIds::pageSetupControls);
    ASSERT_NE (pageSetup, nullptr);
    pageSetup->getPaperBox().setSelectedId (3, juce::sendNotificationSync);
    ASSERT_TRUE (running.waitForLayout (*view));
    EXPECT_TRUE (running.waitFor ([&] { return running.pageWidth (*view) == 1100.0f; }))
        << "the page is " << running.pageWidth (*view) << " wide";

    // Close Document asks; "Save..." saves where the teacher chooses, and the document closes.
    const auto file = running.folder().getChildFile ("Chords.vlt");
    app.saveTo = file;
    ASSERT_TRUE (running.invoke (Commands::closeDocumentOrView));
    ASSERT_TRUE (running.answerAlert ("Close Document", "Save..."));
    ASSERT_TRUE (running.waitFor ([] { return getDocumentManager().getNumDocuments() == 0; }));
    ASSERT_TRUE (file.existsAsFile());

    // Open Recent brings everything back.
    ASSERT_TRUE (running.invoke (Commands::openRecent, 1));
    view = running.getActiveDocumentView();
    ASSERT_NE (view, nullptr);
    document = view->getDocument();
    ASSERT_EQ (document->getFile(), file);
    ASSERT_TRUE (running.waitForLayout (*view));
    ASSERT_EQ (elementTypes (*document),
               (std::vector<juce::String> { "vl2textBox", "MultipleChoice", "vl2notation", "vl2notation" }));
    buffer = Element::getBuffer (document->getDocumentTree());
    EXPECT_TRUE (textOf (buffer->getElementTree (0)).startsWith (sentence));
    const auto answers = MultipleChoice::getAnswersTree (buffer->getElementTree (1));
    ASSERT_GE (answers.getNumChildren(), 2);
    EXPECT_FALSE (MultipleChoiceAnswer::isCorrect (answers.getChild (0)));
    EXPECT_TRUE (MultipleChoiceAnswer::isCorrect (answers.getChild (1)));
    EXPECT_EQ (scoreOf (buffer->getElementTree (2))->Type, 0);
    EXPECT_EQ (scoreOf (buffer->getElementTree (3))->Type, AssessmentTypes::romanAnalysis);
    EXPECT_FLOAT_EQ (PageSetup::getPageWidth (document->getDocumentTree().getChildWithName (DocumentKeys::pageType)), 11.0f);
    EXPECT_EQ (running.pageWidth (*view), 1100.0f);

    // Undo right after opening changes nothing that was saved.
    const auto opened = bytesOf (*document);
    running.invoke (Commands::editUndo);
    ASSERT_TRUE (running.waitForLayout (*view));
    EXPECT_EQ (bytesOf (*document), opened);
    EXPECT_FALSE (document->isModified());
}

namespace
{
// The characters typed into the document (its text boxes included).
int typedCharacters (Document& document)
{
    int count = 0;
    document.forEachElement ([&count] (const juce::ValueTree& tree) { count += tree.hasType ("glyph") ? 1 : 0; });
    return count;
}

bool documentsHoldAScore()
{
    for (auto* document : getDocumentManager().getDocuments())
    {
        const auto types = elementTypes (*document);
        if (std::find (types.begin(), types.end(), "vl2notation") != types.end())
            return true;
    }
    return false;
}

bool tipIsShown (MainComponent& main)
{
    auto* tip = main.findContextualPanel (panelIds::tipPanel);
    return tip != nullptr && tip->isShowing();
}

// A new document in front with a generated roman-numeral exercise of one item, laid out.
DocumentView* openGeneratedExercise (Harness& running)
{
    if (! running.invoke (Commands::newDocument))
        return nullptr;
    auto* view = running.getActiveDocumentView();
    if (view == nullptr || ! running.waitForLayout (*view))
        return nullptr;
    running.clickAt (*view, 150.0f, 120.0f);
    if (! generateDominantSeventh (running))
        return nullptr;
    auto* document = view->getDocument();
    if (! running.waitFor ([&] { return documentsHoldAScore() && document->isModified(); }) || ! running.waitForLayout (*view))
        return nullptr;
    return view;
}
} // namespace

// The teacher leaves with a generated exercise open; the student who signs in next finds
// none of it: the sign-out asks about the unsaved exercise, "Cancel" keeps everything,
// "Save..." saves it where the teacher chooses and closes it.
TEST (TeacherJourney, SigningOutLeavesNothingOfTheTeacherForTheStudent)
{
    Harness running;
    if (const auto why = running.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (running.start()) << running.failure;
    ASSERT_TRUE (running.signIn (teacher)) << running.failure;
    auto& app = running.getApplication();
    auto& bar = running.getTopBar();
    auto& main = running.getMainComponent();
    auto* view = openGeneratedExercise (running);
    ASSERT_NE (view, nullptr);

    // "Sign Out" of the account menu asks; "Cancel" keeps the teacher and the exercise.
    bar.accountMenuChosen (21, -1);
    ASSERT_TRUE (running.answerAlert ("Sign Out", "Cancel")) << "no question before signing out";
    running.settle();
    EXPECT_EQ (app.getUserRole(), 4);
    EXPECT_NE (bar.signInButton.getButtonText(), "Sign In");
    EXPECT_TRUE (documentsHoldAScore());
    EXPECT_EQ (running.getActiveDocumentView(), view);

    // Asked again, "Save..." saves the exercise where the teacher chooses; the teacher is out.
    const auto file = running.folder().getChildFile ("Exercise.vlt");
    app.saveTo = file;
    bar.accountMenuChosen (21, -1);
    auto* question = running.findAlert ("Sign Out");
    ASSERT_TRUE (running.waitFor ([&] { return (question = running.findAlert ("Sign Out")) != nullptr; }));
    EXPECT_EQ (question->getMessageLabel().getText(), "Save changes made to \"Untitled.vlt\"?");
    ASSERT_TRUE (running.answerAlert ("Sign Out", "Save..."));
    ASSERT_TRUE (running.waitFor ([&] { return bar.signInButton.getButtonText() == "Sign In"; })) << "still signed in";
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (documentsHoldAScore()) << "the teacher's exercise stays open";
    EXPECT_EQ (running.findAlert ("Sign Out"), nullptr);

    // The student signs in to a window without the teacher's work and without a banner.
    ASSERT_TRUE (running.signIn (student)) << running.failure;
    running.settle();
    EXPECT_FALSE (documentsHoldAScore());
    for (auto* document : getDocumentManager().getDocuments())
        EXPECT_NE (document->getFile(), file);
    EXPECT_FALSE (tipIsShown (main));
}

// After a menu item, an alert and a button of the bar, the keys typed next reach the page
// without another click on it.
TEST (TeacherJourney, TheKeysReachThePageAfterMenusAlertsAndButtons)
{
    Harness running;
    if (const auto why = running.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (running.start()) << running.failure;
    ASSERT_TRUE (running.signIn (teacher)) << running.failure;
    ASSERT_TRUE (running.invoke (Commands::newDocument));
    auto* view = running.getActiveDocumentView();
    ASSERT_NE (view, nullptr);
    auto* document = view->getDocument();
    ASSERT_TRUE (running.waitForLayout (*view));
    ASSERT_TRUE (running.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));

    // A click on the page gives it the keys (and puts the caret there).
    const juce::Point<int> onPage ((int) (150.0f * view->getScaleX()), (int) (120.0f * view->getScaleY()));
    ASSERT_TRUE (running.click (*view, onPage)) << "the page cannot be clicked";
    ASSERT_TRUE (running.waitFor ([&] { return view->hasKeyboardFocus (true); }));
    auto& bar = running.getTopBar();
    const struct
    {
        const char* what;
        std::function<bool()> act;
    } steps[] = {
        { "the Insert menu's Add Text Box", [&] { return running.useMenuItem ("Insert", "Add Text Box"); } },
        { "the bar's Controls button", [&] { return running.click (bar.controlsButton.getButton()); } },
        { "Close Document answered Cancel", [&] {
              return running.invoke (Commands::closeDocumentOrView) && running.answerAlert ("Close Document", "Cancel");
          } },
        { "the bar's Controls button again", [&] { return running.click (bar.controlsButton.getButton()); } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        ASSERT_TRUE (step.act());
        ASSERT_TRUE (running.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
        running.settle();
        EXPECT_TRUE (running.waitFor ([&] { return view->hasKeyboardFocus (true); }, 3000))
            << "the focus is on " << (Harness::focusOwner() != nullptr ? typeid (*Harness::focusOwner()).name() : "nothing");
        // After the menu item, the text typed next lands in the new text box.
        if (&step == &steps[0])
        {
            ASSERT_TRUE (running.waitForLayout (*view));
            running.type ("b");
            EXPECT_TRUE (running.waitFor ([&] { return typedCharacters (*document) == 1; }, 3000)) << "the key did not arrive";
        }
    }
}
