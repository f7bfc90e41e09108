// A teacher's editing through the X server (tests/support/RealInput.h), as a person types,
// clicks and drags, with the message loop running between the events: a margin icon's drag
// undone with one ctrl+Z, typing at the top level of a new document, a click on the upper
// half of a lower voice's notehead, backspace with a marked icon while a score has the focus,
// an unreadable analysis entry, the analysis token editor taking the keyboard from a control
// of the edit panel, and the controls of the edit panel following undo and redo.

#include "RealInputTeacher.h"

#include "analysis/graph/AnalysisToken.h"
#include "app/Veltrana3.h"
#include "document/BufferText.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/ScoreSettingActions.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/AnalysisTokenEngraving.h"
#include "layout/AnalysisTokenEditor.h"
#include "layout/DocumentView.h"
#include "layout/MarginAreas.h"
#include "layout/NotationAreas.h"
#include "music/Music.h"
#include "music/graph/MusicNodes.h"
#include "panels/AnalysisDisplayControls.h"
#include "panels/MusicControls.h"
#include "panels/NotationControls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

// The file's names apart from the other journeys' (one batch compiles them together).
namespace RealInputEditingTest
{
using namespace journey;

int iconCount (const juce::ValueTree& element)
{
    const auto* ids = element.getProperty ("marginIcons").getArray();
    return ids != nullptr ? ids->size() : 0;
}

// The view's pixel of a layout point.
juce::Point<int> pixelOf (DocumentView& view, juce::Point<float> layoutPoint)
{
    return { juce::roundToInt (layoutPoint.x * view.getScaleX()), juce::roundToInt (layoutPoint.y * view.getScaleY()) };
}

std::optional<juce::Point<float>> centreOf (Harness& running, DocumentView& view, const std::function<bool (AreaBase&)>& match)
{
    const auto box = running.boxOf (view, match);
    if (! box.has_value())
        return std::nullopt;
    return juce::Point<float> ((box->minX + box->maxX) / 2, (box->minY + box->maxY) / 2);
}

bool isMarginIcon (AreaBase& a) { return dynamic_cast<MarginIconArea*> (&a) != nullptr; }

TEST_F (RealInputTeacher, TypingAndAnIconDragInANewDocument)
{
    ASSERT_TRUE (running.invoke (Commands::newDocument));
    auto* view = running.getActiveDocumentView();
    ASSERT_NE (view, nullptr);
    auto* document = view->getDocument();
    ASSERT_TRUE (running.waitForLayout (*view));

    // Typing at the top level makes a text box and goes on in it; the insert commands stay
    // at work and put the question after the box.
    ASSERT_TRUE (input.click (*view, pixelOf (*view, { 150.0f, 120.0f }))) << input.lastError;
    ASSERT_TRUE (input.type ("Title")) << input.lastError;
    ASSERT_TRUE (running.waitForLayout (*view));
    auto* buffer = Element::getBuffer (document->getDocumentTree());
    ASSERT_EQ (buffer->size(), 2u);
    const auto textBox = buffer->getElementTree (0);
    ASSERT_TRUE (textBox.hasType ("vl2textBox"));
    EXPECT_EQ (textOf (textBox), "Title");
    EXPECT_TRUE (running.getWindow().canInsert()) << "typing left the insert commands at work";
    ASSERT_TRUE (running.invoke (Commands::insertMultipleChoice));
    ASSERT_TRUE (running.waitForLayout (*view));
    ASSERT_EQ (buffer->size(), 3u);
    EXPECT_EQ (buffer->getElementTree (0), textBox);
    const auto question = buffer->getElementTree (1);
    ASSERT_TRUE (question.hasType ("MultipleChoice")) << question.getType().toString();
    EXPECT_EQ (textOf (textBox), "Title");

    // A video link's icon beside the question, dragged up to the text box in 60 moves with
    // the message loop running between them: one ctrl+Z puts it back.
    ASSERT_TRUE (running.invoke (Commands::insertStreamingVideo));
    ASSERT_TRUE (running.waitForLayout (*view));
    ASSERT_EQ (iconCount (question), 1);
    const auto grip = centreOf (running, *view, isMarginIcon);
    const auto boxCentre = centreOf (running, *view, [&textBox] (AreaBase& a) { return a.showsBufferElement() && a.getElementTree() == textBox; });
    ASSERT_TRUE (grip.has_value() && boxCentre.has_value());
    ASSERT_TRUE (input.drag (*view, pixelOf (*view, *grip), pixelOf (*view, { grip->x, boxCentre->y }), 60, 5)) << input.lastError;
    ASSERT_TRUE (running.waitForLayout (*view));
    ASSERT_EQ (iconCount (textBox), 1) << "the drag moved the icon to the text box";
    ASSERT_EQ (iconCount (question), 0);
    ASSERT_TRUE (input.key ("ctrl+z")) << input.lastError;
    // What the key brings may wait for the message loop on a busy machine, as a person would.
    EXPECT_TRUE (running.waitFor ([&] { return iconCount (question) == 1 && iconCount (textBox) == 0; }, 10000))
        << "one ctrl+Z undoes the whole drag: " << iconCount (question) << " icon(s) by the question, "
        << iconCount (textBox) << " by the text box";
    EXPECT_TRUE (running.waitForLayout (*view));
}

// The first score's element, flow and the notes of its first chord of a voice (1 soprano).
struct ScoreParts
{
    juce::ValueTree element;
    Vl2NotationFlow* flow = nullptr;

    graph::NoteNode* firstNote (int voice) const
    {
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        flow->getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        for (auto* node : nodes)
            if (auto* chord = dynamic_cast<graph::ChordToken*> (node))
                if (chord->cachedVoiceId == voice && chord->next (graph::VoiceLink, graph::backward) == nullptr)
                    return chord->noteNodes().empty() ? nullptr : chord->noteNodes().front();
        return nullptr;
    }
    std::vector<graph::AnalysisToken*> tokens() const
    {
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        flow->getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        std::vector<graph::AnalysisToken*> found;
        for (auto* node : nodes)
            if (auto* token = dynamic_cast<graph::AnalysisToken*> (node))
                found.push_back (token);
        return found;
    }
};

TEST_F (RealInputTeacher, ClicksAndKeysOnAScore)
{
    // The alto's F4 a step under the soprano's A4.
    const auto file = running.folder().getChildFile ("voices.vlt");
    juce::String error;
    ASSERT_TRUE (writePlainScore (file, error,
                                  "key: C major\nmeter: 4/4\nS: A4:1/2 G4 | E4:1\nA: F4:1/2 E4 | C4:1\n"
                                  "T: C4:1/2 C4 | G3:1\nB: F3:1/2 C3 | C3:1\n"))
        << error;
    getDocumentManager().openWithChooser (file);
    auto* view = running.getActiveDocumentView();
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (running.waitForLayout (*view));
    running.settle();
    auto* document = view->getDocument();
    ScoreParts score;
    score.element = Element::getBuffer (document->getDocumentTree())->getElementTree (0);
    score.flow = dynamic_cast<Vl2NotationFlow*> (Element::getNotation (score.element).get());
    ASSERT_NE (score.flow, nullptr);
    auto* soprano = score.firstNote (1);
    auto* alto = score.firstNote (2);
    ASSERT_TRUE (soprano != nullptr && alto != nullptr);

    // A teacher's unreadable entry is the entry as typed, drawn marked as a student's is.
    const auto tokenAt = running.findAnalysisToken (2);
    ASSERT_TRUE (tokenAt.has_value());
    ASSERT_TRUE (input.click (*view, *tokenAt)) << input.lastError;
    ASSERT_TRUE (running.waitFor ([view] { return view->getTokenEditor() != nullptr; }));
    ASSERT_TRUE (input.type ("ii/o/o7")) << input.lastError;
    EXPECT_TRUE (view->getTokenEditor() != nullptr);
    // A click elsewhere closes the editor with the text as typed.
    ASSERT_TRUE (input.click (*view, pixelOf (*view, { 150.0f, 30.0f }))) << input.lastError;
    ASSERT_TRUE (running.waitFor ([view] { return view->getTokenEditor() == nullptr; }));
    ASSERT_TRUE (running.waitForLayout (*view));
    running.settle();
    graph::AnalysisToken* edited = nullptr;
    for (auto* token : score.tokens())
        if (token->overrideAnalysis.getText().isNotEmpty())
            edited = token;
    ASSERT_NE (edited, nullptr);
    {
        ScopedLayoutLock lock;
        ScopedObjectLock objectLock (*score.flow);
        EXPECT_EQ (edited->overrideAnalysis.getText(), "ii/o/o7");
        EXPECT_TRUE (edited->overrideAnalysis.isEmpty()) << "no readable prefix is kept";
        auto* island = edited->island();
        auto* stamp = island != nullptr ? modern::stamp (*static_cast<graph::MusicNode*> (island)) : nullptr;
        ASSERT_NE (stamp, nullptr);
        ASSERT_FALSE (stamp->graphics.empty());
        EXPECT_EQ (stamp->graphics.front()->colour, modern::refusedEntryColour());
        EXPECT_FALSE (stamp->graphics.front()->boundsUnder (Affine::identity()).isEmpty());
    }

    // A click 0.35 of a space above the alto's notehead's centre selects the alto: Up moves
    // the alto (F4 to G4), not the soprano.
    const auto altoAt = running.findDrawnNode ([alto] (graph::MusicNode& n) { return &n == alto; });
    ASSERT_TRUE (altoAt.has_value());
    const float spacePixels = score.flow->house->SpaceHeight * 100.0f * view->getScaleY();
    ASSERT_GT (spacePixels, 6.0f);
    const auto upperHalf = altoAt->translated (0, -juce::roundToInt (0.35f * spacePixels));
    const int sopranoPosition = soprano->staffPosition(), altoPosition = alto->staffPosition();
    ASSERT_EQ (sopranoPosition - altoPosition, 2);
    ASSERT_TRUE (input.click (*view, upperHalf)) << input.lastError;
    EXPECT_EQ (score.flow->getEditTarget(), alto) << "the clicked notehead's note is selected";
    ASSERT_TRUE (input.key ("Up")) << input.lastError;
    ASSERT_TRUE (running.waitForLayout (*view));
    EXPECT_EQ (alto->staffPosition(), altoPosition + 1);
    EXPECT_EQ (soprano->staffPosition(), sopranoPosition);

    // Backspace with a marked icon while the score has the focus takes the icon.
    ASSERT_TRUE (running.invoke (Commands::insertStreamingVideo));
    ASSERT_TRUE (running.waitForLayout (*view));
    ASSERT_EQ (iconCount (score.element), 1);
    const auto grip = centreOf (running, *view, isMarginIcon);
    ASSERT_TRUE (grip.has_value());
    ASSERT_TRUE (input.click (*view, pixelOf (*view, *grip))) << input.lastError;
    RealInput::pause (600); // not a double click
    ASSERT_TRUE (input.click (*view, upperHalf)) << input.lastError;
    {
        ScopedLayoutLock lock;
        ASSERT_NE (view->getSelection().getHoverArea(), nullptr) << "the icon is still marked";
        ASSERT_NE (view->getCursor().getScoreFocus(), nullptr) << "the score has the focus";
    }
    ASSERT_TRUE (input.key ("BackSpace")) << input.lastError;
    ASSERT_TRUE (running.waitForLayout (*view));
    EXPECT_EQ (Element::getLeftMarginTree (document->getDocumentTree()).getNumChildren(), 0) << "backspace took the marked icon";
    EXPECT_EQ (alto->staffPosition(), altoPosition + 1) << "the score took nothing";
}
// A score of pitches to name, as the pitch generator makes, opened from a file of that name,
// made the active element by a click on its first note, with its controls shown in the edit
// panel (by the top bar's button when the panel is hidden); failure says why they are not.
struct ScoreWithControls
{
    DocumentView* view = nullptr;
    ScoreParts score;
    MusicControls* music = nullptr;
    juce::String failure;
};

ScoreWithControls openScoreWithControls (Harness& running, RealInput& input, const juce::String& fileName)
{
    ScoreWithControls opened;
    const auto fail = [&opened] (const juce::String& why) {
        opened.failure = why;
        return opened;
    };
    const auto file = running.folder().getChildFile (fileName);
    if (! writePlainScore (file, opened.failure, cadenceProgression, AnalysisType::notes))
        return opened;
    getDocumentManager().openWithChooser (file);
    opened.view = running.getActiveDocumentView();
    if (opened.view == nullptr || ! running.waitForLayout (*opened.view))
        return fail ("the score did not open and lay out");
    running.settle();
    opened.score.element = Element::getBuffer (opened.view->getDocument()->getDocumentTree())->getElementTree (0);
    opened.score.flow = dynamic_cast<Vl2NotationFlow*> (Element::getNotation (opened.score.element).get());
    if (opened.score.flow == nullptr)
        return fail ("the document holds no score");

    const auto noteAt = running.findDrawnNode ([soprano = opened.score.firstNote (1)] (graph::MusicNode& n) { return &n == soprano; });
    if (! noteAt.has_value())
        return fail ("the first note is not drawn");
    if (! input.click (*opened.view, *noteAt))
        return fail (input.lastError);
    auto& editPanel = running.getMainComponent().getEditPanel();
    const auto resting = [] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); };
    if (! running.waitFor (resting, 5000))
        return fail ("the window kept moving");
    if (! editPanel.isShowingPanel() && ! input.click (running.getTopBar().controlsButton.getButton()))
        return fail (input.lastError);
    if (! running.waitFor ([&] {
            opened.music = running.panel<MusicControls> (panelIds::musicControls);
            return editPanel.isShowingPanel() && opened.music != nullptr && opened.music->isShowing() && resting();
        }, 10000))
        return fail ("the edit panel did not show the score's controls");
    return opened;
}

// Chooses the item of the combo box through its pop-up menu, as a person does (the menu takes
// the keyboard from the window while it is open); empty when done, else why not.
juce::String chooseInBox (Harness& running, RealInput& input, juce::ComboBox& box, const juce::String& itemText)
{
    if (! input.click (box))
        return input.lastError;
    if (running.findOpenMenuItem (itemText) == nullptr)
        return "the box's menu has no \"" + itemText + "\"";
    RealInput::pause (400); // a person reads the menu before choosing
    auto* item = running.findOpenMenuItem (itemText);
    if (item == nullptr || ! Harness::isMenuItemEnabled (*item))
        return "\"" + itemText + "\" cannot be chosen";
    if (! input.moveTo (*item, item->getLocalBounds().getCentre()) || ! input.sendNow())
        return input.lastError;
    RealInput::pause (100);
    if (! input.pressButton() || ! input.releaseButton() || ! input.settle())
        return input.lastError;
    return {};
}

// The analysis token editor that a click opens takes the keyboard, whatever control of the
// edit panel had it: the "Theory Line Symbols" box after a choice in it, or a slider's text
// box. What is typed then, and Return, change the clicked entry.
TEST_F (RealInputTeacher, TheTokenEditorTakesTheKeyboardFromTheEditPanel)
{
    const auto opened = openScoreWithControls (running, input, "symbols.vlt");
    ASSERT_TRUE (opened.failure.isEmpty()) << opened.failure;
    auto* view = opened.view;
    const auto& score = opened.score;
    auto* music = opened.music;

    // Clicks an analysis token, types into the editor it opens and presses Return; the text of
    // the entry it edited afterwards, or why there is none.
    const auto typeIntoToken = [&] (int n, const juce::String& typed) -> juce::String
    {
        if (! running.waitForLayout (*view))
            return "no layout";
        std::optional<juce::Point<int>> at;
        if (! running.waitFor ([&] { return (at = running.findAnalysisToken (n)).has_value(); }, 10000))
            return "no analysis token drawn";
        if (! input.click (*view, *at))
            return input.lastError;
        if (! running.waitFor ([view] { return view->getTokenEditor() != nullptr; }, 10000))
            return "no token editor opened";
        auto* token = &view->getTokenEditor()->getToken();
        if (! input.type (typed) || ! input.key ("Return"))
            return input.lastError;
        if (! running.waitFor ([view] { return view->getTokenEditor() == nullptr; }, 5000))
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return "return did not close the editor; the keyboard is with "
                   + (focused != nullptr ? juce::String (typeid (*focused).name()) + " \"" + focused->getName() + "\"" : juce::String ("nobody"));
        }
        if (! running.waitForLayout (*view))
            return "no layout";
        ScopedLayoutLock lock;
        ScopedObjectLock objectLock (*score.flow);
        return token->overrideAnalysis.getText();
    };

    // A choice in the box through its pop-up menu, which takes the keyboard from the window
    // while it is open.
    auto& analysis = music->getAnalysisControls();
    auto& styleBox = analysis.getStyleBox();
    ASSERT_TRUE (input.click (*music->getTabs().getTabbedButtonBar().getTabButton (1))) << input.lastError;
    ASSERT_TRUE (running.waitFor ([&] { return styleBox.isShowing(); }, 5000));
    struct Choice
    {
        const char* item;
        int style;
        const char* typed;
    };
    // Every position of the analysis line shown (a score of pitches has no analysis to draw).
    auto* allEntries = analysis.getSwitch (2);
    ASSERT_NE (allEntries, nullptr);
    ASSERT_TRUE (input.click (*allEntries)) << input.lastError;
    ASSERT_TRUE (running.waitFor ([&] { return allEntries->getToggleState(); }, 5000));
    const Choice choices[] = { { "Scale Degree", 12, "+4" }, { "Pitch Class", 9, "G#" } };
    int n = 1;
    for (const auto& choice : choices)
    {
        SCOPED_TRACE (choice.item);
        const auto chosen = chooseInBox (running, input, styleBox, choice.item);
        ASSERT_TRUE (chosen.isEmpty()) << chosen;
        ASSERT_TRUE (running.waitFor ([&] { return score.flow->theoryLineDisplayStyle == choice.style; }, 5000));
        EXPECT_EQ (typeIntoToken (++n, choice.typed), choice.typed);
    }

    // A slider's text box of the Notation tab, clicked into (its editor takes the keyboard).
    ASSERT_TRUE (input.click (*music->getTabs().getTabbedButtonBar().getTabButton (0))) << input.lastError;
    auto& slider = music->getNotationControls().getStaffAndSystem().sliders[0];
    ASSERT_TRUE (running.waitFor ([&] { return slider.isShowing(); }, 5000));
    const auto sliderValue = slider.getValue();
    juce::Component* textBox = nullptr;
    for (auto* child : slider.getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            textBox = child;
    ASSERT_NE (textBox, nullptr);
    ASSERT_TRUE (input.click (*textBox)) << input.lastError;
    ASSERT_TRUE (running.waitFor ([&] { return slider.hasKeyboardFocus (true); }, 2000))
        << "the slider's text box did not take the keyboard: the case shows nothing";
    EXPECT_EQ (typeIntoToken (++n, "Bb"), "Bb");
    EXPECT_EQ (slider.getValue(), sliderValue) << "the keys reached the slider";
}
// The controls of the edit panel follow undo and redo of what they changed: after ctrl+Z each
// shows the score's former value (and choosing the undone value again applies it), after
// ctrl+R the value chosen; showing a value again makes no undo step (the redo stays).
TEST_F (RealInputTeacher, TheEditPanelFollowsUndoAndRedo)
{
    const auto opened = openScoreWithControls (running, input, "follow.vlt");
    ASSERT_TRUE (opened.failure.isEmpty()) << opened.failure;
    auto* flow = opened.score.flow;
    auto* music = opened.music;
    auto& undo = opened.view->getDocument()->getUndoManager();
    auto& analysis = music->getAnalysisControls();
    auto& staffAndSystem = music->getNotationControls().getStaffAndSystem();

    struct Case
    {
        const char* name;
        int tab;                          // 0 "Notation", 1 "Analysis"
        juce::Component* control;
        const char* item;                 // the box's item to choose; null: a toggle, clicked
        int chosen;                       // the value the item stands for
        std::function<int()> stored;      // what the score holds
        std::function<int()> shown;       // what the control shows
    };
    const auto locked = [flow] (auto read) {
        return [flow, read] {
            ScopedObjectLock object (*flow);
            return (int) read (*flow);
        };
    };
    const auto toggleShows = [] (juce::ToggleButton* toggle) { return [toggle] { return (int) toggle->getToggleState(); }; };
    auto* sonorityNumbers = analysis.getSwitch (1);
    const Case cases[] {
        { "Theory Line Symbols", 1, &analysis.getStyleBox(), "Scale Degree", 12,
          locked ([] (const Vl2NotationFlow& f) { return f.theoryLineDisplayStyle; }),
          [&analysis] { return analysis.getStyleBox().getSelectedId() - 8; } },
        { "Show sonority numbers", 1, sonorityNumbers, nullptr, 0,
          locked ([] (const Vl2NotationFlow& f) { return UndoRedoButton::read (f, 1); }), toggleShows (sonorityNumbers) },
        { "Show clefs", 0, &staffAndSystem.showClefs, nullptr, 0,
          locked ([] (const Vl2NotationFlow& f) { return ScoreButtonUndoAction::read (f, 2); }), toggleShows (&staffAndSystem.showClefs) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (input.click (*music->getTabs().getTabbedButtonBar().getTabButton (c.tab))) << input.lastError;
        ASSERT_TRUE (running.waitFor ([&] { return c.control->isShowing(); }, 5000));
        const int former = c.stored();
        ASSERT_EQ (c.shown(), former);
        const int chosen = c.item != nullptr ? c.chosen : 1 - former;
        ASSERT_NE (chosen, former);
        const auto choose = [&]() -> juce::String {
            if (c.item != nullptr)
                return chooseInBox (running, input, *dynamic_cast<juce::ComboBox*> (c.control), c.item);
            return input.click (*c.control) ? juce::String() : input.lastError;
        };
        // Both the score and the control at the value, within the time; what they hold else.
        const auto reach = [&] (int value) -> std::string {
            if (running.waitFor ([&] { return c.stored() == value && c.shown() == value; }, 5000))
                return {};
            return ("the score holds " + juce::String (c.stored()) + ", the control shows " + juce::String (c.shown())
                    + ", not " + juce::String (value)).toStdString();
        };

        auto failure = choose();
        ASSERT_TRUE (failure.isEmpty()) << failure;
        EXPECT_EQ (reach (chosen), "");
        ASSERT_TRUE (input.key ("ctrl+z")) << input.lastError;
        EXPECT_EQ (reach (former), "") << "after ctrl+Z";
        EXPECT_TRUE (undo.canRedo()) << "showing the former value made an undo step";
        if (const char* dir = std::getenv ("VELTRANA_SCREENSHOT_DIR"))
        {
            auto& editPanel = running.getMainComponent().getEditPanel();
            const auto picture = input.windowPicture (editPanel, editPanel.getLocalBounds());
            juce::FileOutputStream out (juce::File (dir).getChildFile ("undone " + juce::String (c.name) + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (picture, out);
        }
        ASSERT_TRUE (input.key ("ctrl+r")) << input.lastError;
        EXPECT_EQ (reach (chosen), "") << "after ctrl+R";
        ASSERT_TRUE (input.key ("ctrl+z")) << input.lastError;
        EXPECT_EQ (reach (former), "") << "after the second ctrl+Z";
        // The undone value chosen again through the control is applied.
        failure = choose();
        ASSERT_TRUE (failure.isEmpty()) << failure;
        EXPECT_EQ (reach (chosen), "") << "choosing the undone value again";
    }
}
} // namespace RealInputEditingTest
