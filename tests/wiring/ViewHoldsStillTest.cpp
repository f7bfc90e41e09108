// The document view holds still while a person edits and scrolls it, and an image's size and
// alignment follow undo and redo: the application wired and started as main starts it, with
// its real main window and layout thread, keys, clicks and the wheel through the X server.

#include "WiredApplication.h"
#include "analysis/graph/AnalysisToken.h"
#include "app/Commands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ElementInsertion.h"
#include "app/ViewCommands.h"
#include "app/ui/EditPanel.h"
#include "document/BufferText.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/AreaBase.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"
#include "layout/PageAreas.h"
#include "music/Music.h"
#include "panels/ElementPanels.h"
#include "panels/ImageControls.h"
#include "panels/TextControls.h"
#include "primitives/ElementStyle.h"
#include "tools/progression/ProgressionText.h"
#include "support/RealInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <functional>
#include <optional>
#include <string>

namespace viewholdsstilltest
{
// The application's start-up without the outside (no password store, no audio device), with
// its own layout thread, as main runs it.
struct LayoutThreadSteps : HeadlessWindowSteps
{
    void startLayoutThread() override { StartupSteps::startLayoutThread(); }
    void stopLayoutThread() override { StartupSteps::stopLayoutThread(); }
    void waitForLayoutThread() override { StartupSteps::waitForLayoutThread(); }
};

// The application; the system's file chooser (outside the program) answers with `chosen`.
struct ChoosingApp : Veltrana3WithImport
{
    ChoosingApp() : Veltrana3WithImport (std::make_unique<LayoutThreadSteps>()) {}
    std::optional<juce::File> browseForFileToOpen (const juce::String&, const juce::File&, const juce::String&) override
    {
        return chosen;
    }
    std::optional<juce::File> chosen;
};

struct ViewHoldsStill : WiredApplication
{
    std::unique_ptr<Veltrana3WithImport> makeApplication() override { return std::make_unique<ChoosingApp>(); }

    void SetUp() override
    {
        WiredApplication::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (const auto why = input.whyItCannotRun(); why.isNotEmpty())
            GTEST_SKIP() << why;
        app->getUserData().setProperty ("role", 4, nullptr);
        window->setBounds (0, 0, 1200, 780);
        ASSERT_TRUE (pumpWindowEventsUntil ([this] { return window->isShowing() && window->getPeer() != nullptr; }));
        ASSERT_TRUE (pumpWindowEventsUntilSlidesEnd());
        ASSERT_TRUE (input.focusWindow (*window) && input.settle()) << input.lastError;
    }

    MainComponent& content() { return window->getMainComponent(); }
    juce::Viewport& viewport() { return content().getViewport(); }
    static DocumentView* frontView() { return dynamic_cast<DocumentView*> (getDocumentManager().getActiveView()); }

    // Until the layout thread has nothing left of the view and the messages it posted (the
    // end of the pass among them) have arrived.
    static bool waitForLayout (DocumentView& view)
    {
        const bool done = pumpWindowEventsUntil ([&view] {
            ScopedLayoutLock lock;
            const auto& queue = getLayoutThread().getQueue();
            return std::find (queue.begin(), queue.end(), view.getLayoutEngine()) == queue.end();
        }, 30000);
        return deliverPostedMessages() && done;
    }
    template <typename Condition>
    static bool waitFor (Condition&& condition) { return pumpWindowEventsUntil (std::forward<Condition> (condition), 10000); }

    // The view's pixel of a layout point.
    static juce::Point<int> pixelOf (DocumentView& view, float x, float y)
    {
        return { juce::roundToInt (x * view.getScaleX()), juce::roundToInt (y * view.getScaleY()) };
    }
    // The bounds of the first placed area that shows the element, in layout units.
    static std::optional<AreaBox> boxOf (DocumentView& view, const juce::ValueTree& element)
    {
        ScopedLayoutLock lock (view.getLayoutEngine());
        for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
            if (a->isPlaced() && a->getBounds().isIndexable() && a->showsBufferElement() && a->getElementTree() == element)
                return a->getBounds();
        return std::nullopt;
    }
    // The caret in the view's pixels.
    static juce::Rectangle<int> caretBounds (DocumentView& view)
    {
        ScopedLayoutLock lock;
        return view.getCursor().getBounds();
    }
    bool caretInSight (DocumentView& view) { return viewport().getViewArea().contains (caretBounds (view)); }
    // Every row of a container's text, joined by newlines (its end of text left out).
    static juce::String rowsOf (const juce::ValueTree& container)
    {
        juce::String text;
        if (auto* buffer = Element::getBuffer (container))
            for (int i = 0; i + 1 < (int) buffer->size(); ++i)
                text += juce::String::charToString ((juce::juce_wchar) buffer->getElement (i)->getCharacter());
        return text;
    }
    // The element tree of the caret's area; invalid without one.
    static juce::ValueTree caretElement (DocumentView& view)
    {
        ScopedLayoutLock lock;
        auto* area = view.getCursor().getArea();
        return area != nullptr && area->showsBufferElement() ? area->getElementTree() : juce::ValueTree();
    }
    // A box in layout units in the view's pixels.
    static juce::Rectangle<int> pixelsOf (DocumentView& view, const AreaBox& box)
    {
        return juce::Rectangle<float>::leftTopRightBottom (box.minX * view.getScaleX(), box.minY * view.getScaleY(),
                                                           box.maxX * view.getScaleX(), box.maxY * view.getScaleY())
            .getSmallestIntegerContainer();
    }
    // The boxes of the laid-out pages, in their order.
    static std::vector<AreaBox> pageBoxes (DocumentView& view)
    {
        ScopedLayoutLock lock (view.getLayoutEngine());
        std::vector<AreaBox> pages;
        for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
            if (dynamic_cast<PageArea*> (a) != nullptr && a->isPlaced() && a->getBounds().isIndexable())
                pages.push_back (a->getBounds());
        return pages;
    }
    // Two scores at the caret, as the score chooser puts them in.
    void insertTwoScores()
    {
        for (int n = 0; n < 2; ++n)
        {
            menc::Score score;
            juce::String error;
            ASSERT_TRUE (progression::read ("key: C major\nmeter: 4/4\nS: E5:1/2 F5 | D5 E5\nA: G4:1/2 A4 | B4 G4\n"
                                            "T: C4:1/2 C4 | G3 G3\nB: C3:1/2 F2 | G2 C3\n",
                                            "score", score, error))
                << error;
            auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
            ASSERT_TRUE (music->walk (score, true));
            ASSERT_TRUE (window->insertScore (std::move (music)).isValid());
        }
    }
    // A new document in front, laid out, its caret put on the first page by a click.
    struct Opened
    {
        Document* document = nullptr;
        DocumentView* view = nullptr;
    };
    void openAndClickANewDocument (Opened& opened)
    {
        auto [document, viewBase] = getDocumentManager().newDocument (true);
        opened.document = document;
        opened.view = dynamic_cast<DocumentView*> (viewBase);
        ASSERT_NE (opened.view, nullptr);
        ASSERT_TRUE (waitForLayout (*opened.view));
        ASSERT_TRUE (input.click (*opened.view, pixelOf (*opened.view, 150.0f, 120.0f))) << input.lastError;
    }
    // Such a document with two scores at its start and a text box after them, its caret put
    // in the text box by a click on the box's middle.
    struct TextBoxAfterScores : Opened
    {
        DocumentBuffer* buffer = nullptr;
        juce::ValueTree textBox;
    };
    void clickIntoATextBoxAfterTwoScores (TextBoxAfterScores& made)
    {
        openAndClickANewDocument (made);
        ASSERT_FALSE (HasFatalFailure());
        auto& view = *made.view;
        auto* document = made.document;
        insertTwoScores();
        ASSERT_FALSE (HasFatalFailure());
        window->insertTextBox();
        ASSERT_TRUE (waitForLayout (view));
        made.buffer = Element::getBuffer (document->getDocumentTree());
        ASSERT_NE (made.buffer, nullptr);
        ASSERT_GE (made.buffer->size(), 3u);
        made.textBox = made.buffer->getElementTree (2);
        ASSERT_TRUE (made.textBox.hasType ("vl2textBox")) << made.textBox.getType().toString();
        const auto box = boxOf (view, made.textBox);
        ASSERT_TRUE (box.has_value());
        ASSERT_TRUE (input.click (view, pixelOf (view, (box->minX + box->maxX) / 2, (box->minY + box->maxY) / 2))) << input.lastError;
    }
    // A PNG of the size, filled with one colour, in a temporary file.
    static juce::File makePicture (int width, int height)
    {
        const auto picture = juce::File::createTempFile (".png");
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics (image).fillAll (juce::Colours::darkorange);
        juce::FileOutputStream out (picture);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return picture;
    }
    // The edit panel shown, slid in.
    void showEditPanel()
    {
        if (! content().getEditPanel().isShowingPanel())
        {
            ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::showEditPanel, 0), false));
        }
        ASSERT_TRUE (pumpWindowEventsUntilSlidesEnd());
    }

    void saveScreenshot (const juce::String& name)
    {
        if (const char* dir = std::getenv ("VELTRANA_SCREENSHOT_DIR"))
        {
            const auto picture = input.windowPicture (*window, window->getLocalBounds());
            juce::FileOutputStream out (juce::File (dir).getChildFile (name + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (picture, out);
        }
    }

    RealInput input;
    std::vector<juce::ValueTree> inserted;
};

// A text box after two scores, its caret in sight: emptying it and setting a word of it to
// 8 pt leave the view where it was, the caret still in sight.
TEST_F (ViewHoldsStill, EditsInATextBoxAfterTwoScoresLeaveTheViewWhereItWas)
{
    TextBoxAfterScores made;
    clickIntoATextBoxAfterTwoScores (made);
    ASSERT_FALSE (HasFatalFailure());
    auto* view = made.view;
    const auto textBox = made.textBox;
    ASSERT_TRUE (input.type ("Question")) << input.lastError;
    ASSERT_TRUE (waitForLayout (*view));
    saveScreenshot ("typed");

    const auto before = viewport().getViewPosition();
    ASSERT_TRUE (caretInSight (*view)) << caretBounds (*view).toString() << " in " << viewport().getViewArea().toString();
    ASSERT_TRUE (input.key ("End")) << input.lastError;
    juce::StringArray backspaces;
    for (int i = textOf (textBox).length(); --i >= 0;)
        backspaces.add ("BackSpace");
    ASSERT_TRUE (input.keys (backspaces)) << input.lastError;
    ASSERT_TRUE (waitForLayout (*view));
    EXPECT_EQ (textOf (textBox), "");
    saveScreenshot ("emptied");
    EXPECT_EQ (viewport().getViewPosition(), before);
    EXPECT_TRUE (caretInSight (*view)) << caretBounds (*view).toString() << " in " << viewport().getViewArea().toString();

    // A word of it set to 8 pt through the text controls' size box.
    ASSERT_TRUE (input.type ("Name the chord")) << input.lastError;
    ASSERT_TRUE (waitForLayout (*view));
    ASSERT_TRUE (input.key ("ctrl+shift+Left")) << input.lastError;
    ASSERT_TRUE (waitForLayout (*view));
    auto& editPanel = content().getEditPanel();
    showEditPanel();
    ASSERT_FALSE (HasFatalFailure());
    auto* text = dynamic_cast<TextControls*> (editPanel.findControlPanel (panelIds::textControls));
    ASSERT_NE (text, nullptr);
    ASSERT_TRUE (waitFor ([text] { return text->isShowing(); }));
    const auto sized = viewport().getViewPosition();
    ASSERT_TRUE (caretInSight (*view));
    auto& slider = text->getFontControls().size;
    juce::Component* sizeBox = nullptr;
    for (auto* child : slider.getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            sizeBox = child;
    ASSERT_NE (sizeBox, nullptr);
    ASSERT_TRUE (input.click (*sizeBox)) << input.lastError;
    ASSERT_TRUE (waitFor ([&] { return slider.hasKeyboardFocus (true); }));
    ASSERT_TRUE (input.type ("8\n")) << input.lastError;
    ASSERT_TRUE (waitFor ([&] { return slider.getValue() == 8.0; }));
    ASSERT_TRUE (waitForLayout (*view));
    saveScreenshot ("sized");
    {
        auto* text = Element::getBuffer (textBox);
        ASSERT_NE (text, nullptr);
        const int last = textOf (textBox).length() - 1;
        ASSERT_GT (last, 0);
        EXPECT_EQ ((double) text->getElementTree (last).getProperty ("fontSize"), 8.0) << "the word is set to 8 pt";
    }
    EXPECT_EQ (viewport().getViewPosition(), sized);
    EXPECT_TRUE (caretInSight (*view)) << caretBounds (*view).toString() << " in " << viewport().getViewArea().toString();
}

// The wheel scrolls the view wherever the pointer is over it: over a page, over the desk
// beside the pages.
TEST_F (ViewHoldsStill, TheWheelScrollsTheViewOverThePagesAndTheDeskBesideThem)
{
    Opened opened;
    openAndClickANewDocument (opened);
    ASSERT_FALSE (HasFatalFailure());
    auto* view = opened.view;
    ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::insertPageBreak, 0), false));
    ASSERT_TRUE (waitForLayout (*view));
    ASSERT_TRUE (pumpWindowEventsUntilSlidesEnd());
    saveScreenshot ("pages");
    ASSERT_GT (view->getHeight(), viewport().getViewHeight()) << "two pages are taller than the window";
    ASSERT_LT (view->getWidth() + 20, viewport().getMaximumVisibleWidth()) << "the desk shows beside the page";
    auto& port = viewport();
    const int pageRight = juce::roundToInt (view->getScaleX() * 862.5f);
    struct Case
    {
        const char* name;
        juce::Point<int> at; // in the viewport
    };
    const Case cases[] = {
        { "a page", { pageRight / 2, port.getMaximumVisibleHeight() / 2 } },
        { "the desk beside the page", { (view->getWidth() + port.getMaximumVisibleWidth()) / 2, port.getMaximumVisibleHeight() / 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        port.setViewPosition (0, 0);
        ASSERT_TRUE (input.wheel (port, c.at, 3)) << input.lastError;
        EXPECT_GT (port.getViewPositionY(), 0);
        ASSERT_TRUE (input.wheel (port, c.at, -3)) << input.lastError;
        EXPECT_EQ (port.getViewPositionY(), 0);
    }
}

// The image controls follow undo and redo of their own changes, on an image inserted just
// before as on one clicked, on a picture that goes in at its own size as on one scaled at
// insertion to fit the page: each change, ctrl+Z, ctrl+R, ctrl+Z, then the undone value
// chosen again; the picture and the panel show the same value at every step (the panel
// to its step of 0.025).
TEST_F (ViewHoldsStill, TheImageControlsFollowUndoAndRedoOfAnImageInsertedJustBefore)
{
    // 300 x 200 goes in at scale 1; 770 x 500 is wider than the page's 6.5 inch text and
    // goes in at 650 / 770, between two steps of the size.
    const auto small = makePicture (300, 200);
    const auto wide = makePicture (770, 500);
    ASSERT_FALSE (HasFailure());
    Opened opened;
    openAndClickANewDocument (opened);
    ASSERT_FALSE (HasFatalFailure());
    auto* document = opened.document;
    auto* view = opened.view;
    auto& editPanel = content().getEditPanel();
    showEditPanel();
    ASSERT_FALSE (HasFatalFailure());
    auto* panel = dynamic_cast<ImageControls*> (editPanel.findControlPanel (panelIds::imageControls));
    ASSERT_NE (panel, nullptr);
    auto& size = panel->getSizeSlider();
    juce::Button* plus = nullptr;
    for (auto* child : size.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "+")
            plus = button;
    ASSERT_NE (plus, nullptr);
    const auto redoEnabled = [this] {
        getCommandManager().commandStatusChanged();
        juce::ApplicationCommandInfo info (makeCommandId (Commands::editRedo, 0));
        window->getCommandInfo (info.commandID, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };
    // Inserts a picture by Insert > Add Image... and answers its element.
    const auto insertPicture = [&] {
        auto* buffer = Element::getBuffer (document->getDocumentTree());
        const auto before = buffer->size();
        EXPECT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::chooseImageFile, 0), false));
        EXPECT_TRUE (waitForLayout (*view));
        EXPECT_EQ (buffer->size(), before + 1);
        for (int i = 0; i < (int) buffer->size(); ++i)
            if (auto e = buffer->getElementTree (i); e.hasType ("vl2image") && ! std::any_of (inserted.begin(), inserted.end(), [&e] (auto& t) { return t == e; }))
            {
                inserted.push_back (e);
                return e;
            }
        return juce::ValueTree();
    };

    struct Case
    {
        const char* name;
        bool fresh;   // inserted just before; else clicked
        bool alignment; // the Right button; else the size's "+"
        bool scaled;  // the wide picture, scaled to fit at insertion
    };
    const Case cases[] = {
        { "size of an image inserted just before", true, false, false },
        { "alignment of an image inserted just before", true, true, false },
        { "size of a clicked image", false, false, false },
        { "alignment of a clicked image", false, true, false },
        { "size of an image scaled to fit, inserted just before", true, false, true },
        { "alignment of an image scaled to fit, inserted just before", true, true, true },
        { "size of a clicked image scaled to fit", false, false, true },
        { "alignment of a clicked image scaled to fit", false, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dynamic_cast<ChoosingApp&> (*app).chosen = c.scaled ? wide : small;
        juce::ValueTree image = insertPicture();
        ASSERT_TRUE (image.isValid());
        if (! c.fresh)
        {
            // The caret elsewhere first, then a click on the picture.
            ASSERT_TRUE (input.click (*view, pixelOf (*view, 150.0f, 40.0f))) << input.lastError;
            const auto box = boxOf (*view, image);
            ASSERT_TRUE (box.has_value());
            ASSERT_TRUE (input.click (*view, pixelOf (*view, (box->minX + box->maxX) / 2, (box->minY + box->maxY) / 2))) << input.lastError;
        }
        ASSERT_TRUE (waitFor ([&] { return panel->isShowing() && panel->getElement() == image; })) << "the panel shows the image";
        ASSERT_TRUE (pumpWindowEventsUntilSlidesEnd());

        const auto stored = [&] { return c.alignment ? (double) Element::getJustification (image) : ImageElement::getScaleFactor (image); };
        const auto shown = [&] {
            if (! c.alignment)
                return size.getValue();
            return panel->getRightButton().getToggleState() ? 1.0 : panel->getLeftButton().getToggleState() ? 0.0 : panel->getCentreButton().getToggleState() ? 2.0 : -1.0;
        };
        // The value as the panel shows it: the size to its step.
        const auto onStep = [&] (double value) {
            if (c.alignment)
                return value;
            return size.getMinimum() + size.getInterval() * std::floor ((value - size.getMinimum()) / size.getInterval() + 0.5);
        };
        const double former = stored();
        if (c.scaled && ! c.alignment)
        {
            ASSERT_NE (former, onStep (former)) << "the wide picture goes in between two steps";
        }
        ASSERT_NEAR (shown(), onStep (former), 1e-6);
        const double chosen = c.alignment ? 1.0 : shown() + size.getInterval();
        ASSERT_NE (former, chosen);
        const auto choose = [&] { return input.click (c.alignment ? static_cast<juce::Component&> (panel->getRightButton()) : *plus); };
        // The image and the panel at the value, within the time; what they hold else.
        const auto reach = [&] (double value) -> std::string {
            if (waitFor ([&] { return std::abs (stored() - value) < 1e-6 && std::abs (shown() - onStep (value)) < 1e-6; }))
                return {};
            return ("the image holds " + juce::String (stored()) + ", the panel shows " + juce::String (shown())
                    + ", not " + juce::String (value)).toStdString();
        };

        ASSERT_TRUE (choose()) << input.lastError;
        EXPECT_EQ (reach (chosen), "");
        ASSERT_TRUE (input.key ("ctrl+z")) << input.lastError;
        EXPECT_EQ (reach (former), "") << "after ctrl+Z";
        EXPECT_TRUE (redoEnabled());
        ASSERT_TRUE (input.key ("ctrl+r")) << input.lastError;
        EXPECT_EQ (reach (chosen), "") << "after ctrl+R";
        ASSERT_TRUE (input.key ("ctrl+z")) << input.lastError;
        EXPECT_EQ (reach (former), "") << "after the second ctrl+Z";
        ASSERT_TRUE (choose()) << input.lastError;
        EXPECT_EQ (reach (chosen), "") << "choosing the undone value again";
        EXPECT_FALSE (redoEnabled()) << "a new change ends the redo";
    }
    small.deleteFile();
    wide.deleteFile();
}

// Undo and redo of a change of properties leave the caret, the selection, the element's
// panel and the view at the change: a word set in italics in a text box after two scores,
// then ctrl+Z, and the next key goes into that box; a picture's size and alignment, then
// ctrl+Z and ctrl+R, and the picture keeps its panel and the caret.
TEST_F (ViewHoldsStill, UndoAndRedoOfAPropertyChangeKeepTheCaretThePanelAndTheView)
{
    const auto picture = makePicture (300, 200);
    dynamic_cast<ChoosingApp&> (*app).chosen = picture;
    TextBoxAfterScores made;
    clickIntoATextBoxAfterTwoScores (made);
    ASSERT_FALSE (HasFatalFailure());
    auto* view = made.view;
    auto* buffer = made.buffer;
    const auto textBox = made.textBox;
    ASSERT_TRUE (input.keys ({ "End", "shift+Home" })) << input.lastError;
    ASSERT_TRUE (input.type ("Name the chord")) << input.lastError;
    ASSERT_TRUE (waitForLayout (*view));
    ASSERT_EQ (textOf (textBox), "Name the chord");
    showEditPanel();
    ASSERT_FALSE (HasFatalFailure());
    auto& editPanel = content().getEditPanel();
    auto* text = dynamic_cast<TextControls*> (editPanel.findControlPanel (panelIds::textControls));
    ASSERT_NE (text, nullptr);
    ASSERT_TRUE (input.key ("ctrl+shift+Left")) << input.lastError;
    ASSERT_TRUE (waitForLayout (*view));
    ASSERT_TRUE (waitFor ([text] { return text->isShowing(); }));
    const auto lastGlyph = [&] { return Element::getBuffer (textBox)->getElementTree (textOf (textBox).length() - 1); };
    const auto elements = buffer->size();
    const auto before = viewport().getViewPosition();
    ASSERT_TRUE (input.click (text->getFontControls().italic)) << input.lastError;
    ASSERT_TRUE (waitFor ([&] { return (bool) lastGlyph().getProperty ("italic", false); })) << "the word is in italics";
    ASSERT_TRUE (input.key ("ctrl+z")) << input.lastError;
    ASSERT_TRUE (waitFor ([&] { return ! (bool) lastGlyph().getProperty ("italic", false); })) << "ctrl+Z takes the italics back";
    ASSERT_TRUE (waitForLayout (*view));
    EXPECT_EQ (viewport().getViewPosition(), before);
    EXPECT_TRUE (caretInSight (*view)) << caretBounds (*view).toString() << " in " << viewport().getViewArea().toString();
    ASSERT_TRUE (input.type ("X")) << input.lastError;
    ASSERT_TRUE (waitForLayout (*view));
    saveScreenshot ("undone-italics-typed");
    EXPECT_EQ (textOf (textBox), "Name the X") << "the key replaces the word it was given back";
    EXPECT_EQ (buffer->size(), elements) << "no new text box";
    EXPECT_EQ (viewport().getViewPosition(), before);

    // A picture after the text box; its panel.
    ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::chooseImageFile, 0), false));
    ASSERT_TRUE (waitForLayout (*view));
    ASSERT_EQ (buffer->size(), elements + 1);
    const auto image = buffer->getElementTree (3);
    ASSERT_TRUE (image.hasType ("vl2image")) << image.getType().toString();
    auto* panel = dynamic_cast<ImageControls*> (editPanel.findControlPanel (panelIds::imageControls));
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (waitFor ([&] { return panel->isShowing() && panel->getElement() == image; })) << "the panel shows the image";
    juce::Button* plus = nullptr;
    for (auto* child : panel->getSizeSlider().getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "+")
            plus = button;
    ASSERT_NE (plus, nullptr);
    struct Case
    {
        const char* name;
        bool alignment; // the Right button; else the size's "+"
    };
    for (const auto& c : { Case { "size", false }, Case { "alignment", true } })
    {
        SCOPED_TRACE (c.name);
        const auto stored = [&] { return c.alignment ? (double) Element::getJustification (image) : ImageElement::getScaleFactor (image); };
        const double former = stored();
        const auto shown = viewport().getViewPosition();
        ASSERT_TRUE (input.click (c.alignment ? static_cast<juce::Component&> (panel->getRightButton()) : *plus)) << input.lastError;
        ASSERT_TRUE (waitFor ([&] { return stored() != former; }));
        const double chosen = stored();
        for (const auto* step : { "ctrl+z", "ctrl+r" })
        {
            SCOPED_TRACE (step);
            ASSERT_TRUE (input.key (step)) << input.lastError;
            ASSERT_TRUE (waitFor ([&] { return stored() == (juce::String (step) == "ctrl+z" ? former : chosen); }));
            ASSERT_TRUE (waitForLayout (*view));
            EXPECT_TRUE (panel->isShowing()) << "the image keeps its panel";
            EXPECT_EQ (panel->getElement(), image);
            EXPECT_EQ (caretElement (*view), image) << "the caret stays at the picture";
            EXPECT_EQ (viewport().getViewPosition(), shown);
        }
    }
    saveScreenshot ("undone-picture");
    picture.deleteFile();
}

// Home and End in a text box move the caret to its row's start and end, with Shift they
// select to there; the view stays, the text box in sight.
TEST_F (ViewHoldsStill, HomeAndEndInATextBoxMoveAndSelectToTheRowsEnds)
{
    TextBoxAfterScores made;
    clickIntoATextBoxAfterTwoScores (made);
    ASSERT_FALSE (HasFatalFailure());
    auto* view = made.view;
    const auto textBox = made.textBox;
    // The box's first text replaced by two rows.
    ASSERT_TRUE (input.keys ({ "End", "shift+Home" })) << input.lastError;
    ASSERT_TRUE (input.type ("Alpha beta\nGamma delta")) << input.lastError;
    ASSERT_TRUE (waitForLayout (*view));
    ASSERT_EQ (rowsOf (textBox), "Alpha beta\nGamma delta");
    const auto before = viewport().getViewPosition();
    struct Step
    {
        const char* keys;
        const char* text; // the text box's text after the keys
    };
    const Step steps[] = {
        { "Home X", "Alpha beta\nXGamma delta" },
        { "End Y", "Alpha beta\nXGamma deltaY" },
        { "Up End W", "Alpha betaW\nXGamma deltaY" },
        { "Home shift+End Z", "Z\nXGamma deltaY" },
        { "Down End shift+Home V", "Z\nV" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.keys);
        ASSERT_TRUE (input.keys (juce::StringArray::fromTokens (step.keys, " ", ""))) << input.lastError;
        ASSERT_TRUE (waitForLayout (*view));
        EXPECT_EQ (rowsOf (textBox), juce::String (step.text));
        EXPECT_EQ (viewport().getViewPosition(), before);
        EXPECT_TRUE (caretInSight (*view));
    }
    saveScreenshot ("home-end");
}

// An element inserted at a caret near the window's bottom is brought into sight: a text
// box, a picture.
TEST_F (ViewHoldsStill, AnElementInsertedNearTheWindowsBottomIsInSight)
{
    const auto picture = makePicture (300, 200);
    dynamic_cast<ChoosingApp&> (*app).chosen = picture;
    struct Case
    {
        const char* name;
        Commands::Id command;
        const char* type;
    };
    for (const auto& c : { Case { "Add Text Box", Commands::insertTextBox, "vl2textBox" },
                           Case { "Add Image...", Commands::chooseImageFile, "vl2image" } })
    {
        SCOPED_TRACE (c.name);
        Opened opened;
        openAndClickANewDocument (opened);
        ASSERT_FALSE (HasFatalFailure());
        auto* document = opened.document;
        auto* view = opened.view;
        // Page breaks make the document taller than the window; the caret after the first.
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::insertPageBreak, 0), false));
        ASSERT_TRUE (waitForLayout (*view));
        insertTwoScores();
        ASSERT_FALSE (HasFatalFailure());
        // A line break after them: what comes next goes in below them.
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::insertLineBreak, 0), false));
        ASSERT_TRUE (waitForLayout (*view));
        ASSERT_GT (view->getHeight(), viewport().getViewHeight());
        // The caret's bottom just above the window's bottom.
        const auto caret = caretBounds (*view);
        viewport().setViewPosition (0, std::max (0, caret.getBottom() + 4 - viewport().getViewHeight()));
        ASSERT_TRUE (caretInSight (*view)) << caretBounds (*view).toString() << " in " << viewport().getViewArea().toString();
        auto* buffer = Element::getBuffer (document->getDocumentTree());
        const auto count = buffer->size();
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (c.command, 0), false));
        ASSERT_TRUE (waitForLayout (*view));
        ASSERT_EQ (buffer->size(), count + 1);
        const auto element = caretElement (*view);
        ASSERT_TRUE (element.hasType (c.type)) << element.getType().toString();
        const auto box = boxOf (*view, element);
        ASSERT_TRUE (box.has_value());
        saveScreenshot (juce::String ("inserted-") + c.type);
        EXPECT_TRUE (viewport().getViewArea().contains (pixelsOf (*view, *box)))
            << pixelsOf (*view, *box).toString() << " in " << viewport().getViewArea().toString();
        getDocumentManager().closeDocument (*document);
    }
    picture.deleteFile();
}

// Zooming in eight steps at page 40 of 45 keeps page 40 in sight: the place under the caret
// when it is in sight, else the window's centre. Outside a text, End and Home take the view
// to the document's end and top, and it stays there.
TEST_F (ViewHoldsStill, ZoomingInAtPageFortyKeepsPageFortyInSight)
{
    auto [document, viewBase] = getDocumentManager().newDocument (true);
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (waitForLayout (*view));
    // 39 page breaks, a text box on page 40, five more page breaks.
    auto* buffer = Element::getBuffer (document->getDocumentTree());
    {
        ScopedLayoutLock lock (view->getLayoutEngine());
        std::vector<juce::ValueTree> elements;
        for (int i = 0; i < 45; ++i)
            elements.push_back (i == 39 ? ElementInsertion::makeTextBox() : PageBreakElement::make());
        const juce::ValueTree* first = elements.data();
        ASSERT_EQ (buffer->insertElements (first, elements.data() + elements.size(), 0, &document->getUndoManager()), 45);
    }
    const auto textBox = buffer->getElementTree (39);
    ASSERT_TRUE (textBox.hasType ("vl2textBox"));
    ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::zoomActualSize, 0), false));
    ASSERT_TRUE (waitForLayout (*view));
    const auto pages = pageBoxes (*view);
    ASSERT_GE (pages.size(), 45u);
    const auto page40 = pages[39];
    const auto box = boxOf (*view, textBox);
    ASSERT_TRUE (box.has_value());
    ASSERT_TRUE (box->minY >= page40.minY && box->maxY <= page40.maxY) << "the text box is on page 40";
    auto& port = viewport();

    // Outside a text: the caret on page 1, among the page breaks.
    port.setViewPosition (0, 0);
    ASSERT_TRUE (input.click (*view, pixelOf (*view, 150.0f, 120.0f))) << input.lastError;
    ASSERT_TRUE (waitForLayout (*view));
    ASSERT_TRUE (waitFor ([view] { return view->hasKeyboardFocus (false); })) << "the page has the keys";
    const int bottom = view->getHeight() - port.getViewHeight();
    // A change of the viewport's size right after a key, before anything the key posted
    // arrives (the edit panel, sliding in after the click, changes it in steps): the key
    // still takes the view there.
    struct ResizeAfterKey : juce::KeyListener
    {
        explicit ResizeAfterKey (juce::Viewport& p) : port (&p) {}
        juce::Component::SafePointer<juce::Viewport> port;
        bool armed = false;
        int resizes = 0;
        bool keyPressed (const juce::KeyPress&, juce::Component*) override
        {
            if (std::exchange (armed, false))
                juce::MessageManager::callAsync ([this, port = port] {
                    if (port == nullptr)
                        return;
                    const auto size = port->getBounds();
                    port->setBounds (size.withTrimmedRight (1));
                    port->setBounds (size);
                    ++resizes;
                });
            return false;
        }
    } resizeAfterKey (port);
    view->addKeyListener (&resizeAfterKey);
    struct Press
    {
        const char* key;
        int y;
        bool resized;
    };
    const Press presses[] = { { "End", bottom, false }, { "Home", 0, false }, { "End", bottom, true }, { "Home", 0, true } };
    for (const auto& press : presses)
    {
        SCOPED_TRACE (juce::String (press.key) + (press.resized ? ", the viewport resized after it" : ""));
        const int resizes = resizeAfterKey.resizes;
        resizeAfterKey.armed = press.resized;
        ASSERT_TRUE (input.key (press.key)) << input.lastError;
        ASSERT_TRUE (waitForLayout (*view));
        if (press.resized)
        {
            ASSERT_TRUE (waitFor ([&] { return resizeAfterKey.resizes == resizes + 1; })) << "the viewport changed its size";
        }
        EXPECT_TRUE (waitFor ([&port, y = press.y] { return port.getViewPositionY() == y; }))
            << "the view stands at " << port.getViewPositionY() << ", not " << press.y;
        ASSERT_TRUE (waitForLayout (*view));
        EXPECT_EQ (port.getViewPositionY(), press.y) << "and stays there";
        saveScreenshot (juce::String ("key-") + press.key + (press.resized ? "-resized" : ""));
    }
    view->removeKeyListener (&resizeAfterKey);

    struct Case
    {
        const char* name;
        bool caretOnPage40; // else the caret stays on page 1, out of sight
    };
    for (const auto& c : { Case { "the caret on page 40", true }, Case { "the window's centre on page 40", false } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::zoomActualSize, 0), false));
        ASSERT_TRUE (waitForLayout (*view));
        const auto page = pixelsOf (*view, page40);
        // The text box (near the page's top) or the page's middle in the window's middle.
        port.setViewPosition (0, (c.caretOnPage40 ? pixelsOf (*view, *box) : page).getCentreY() - port.getViewHeight() / 2);
        if (c.caretOnPage40)
        {
            ASSERT_TRUE (input.click (*view, pixelOf (*view, (box->minX + box->maxX) / 2, (box->minY + box->maxY) / 2))) << input.lastError;
            ASSERT_TRUE (waitForLayout (*view));
            ASSERT_TRUE (caretInSight (*view));
            ASSERT_TRUE (page.contains (caretBounds (*view))) << "the caret is on page 40";
        }
        else
        {
            ASSERT_FALSE (caretInSight (*view));
        }
        double zoom = document->getZoom();
        for (int i = 0; i < 8; ++i)
            zoom = ZoomSteps::stepIn (zoom);
        for (int i = 0; i < 8; ++i)
        {
            ASSERT_TRUE (input.key ("ctrl+equal")) << input.lastError;
        }
        ASSERT_TRUE (waitFor ([&] { return std::abs (document->getZoom() - zoom) < 1e-4; })) << document->getZoom() << " not " << zoom;
        ASSERT_TRUE (waitForLayout (*view));
        saveScreenshot (c.caretOnPage40 ? "zoomed-caret" : "zoomed-centre");
        const auto shown = port.getViewArea();
        const auto pageNow = pixelsOf (*view, page40);
        EXPECT_TRUE (shown.intersects (pageNow)) << pageNow.toString() << " in " << shown.toString();
        if (c.caretOnPage40)
        {
            EXPECT_TRUE (caretInSight (*view)) << caretBounds (*view).toString() << " in " << shown.toString();
            EXPECT_TRUE (pageNow.contains (caretBounds (*view)));
        }
        else
        {
            EXPECT_TRUE (pageNow.contains (shown.getCentre())) << "the centre stays on page 40";
        }
    }
}
} // namespace viewholdsstilltest
