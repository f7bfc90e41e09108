// The document view holds still while a person edits and scrolls it, and an image's size and
// alignment follow undo and redo: the application wired and started as main starts it, with
// its real main window and layout thread, keys, clicks and the wheel through the X server.

#include "WiredApplication.h"
#include "analysis/graph/AnalysisToken.h"
#include "app/Commands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ui/EditPanel.h"
#include "document/BufferText.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/AreaBase.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"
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
    auto [document, viewBase] = getDocumentManager().newDocument (true);
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (waitForLayout (*view));
    ASSERT_TRUE (input.click (*view, pixelOf (*view, 150.0f, 120.0f))) << input.lastError;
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
    window->insertTextBox();
    ASSERT_TRUE (waitForLayout (*view));
    auto* buffer = Element::getBuffer (document->getDocumentTree());
    ASSERT_NE (buffer, nullptr);
    ASSERT_GE (buffer->size(), 3u);
    const auto textBox = buffer->getElementTree (2);
    ASSERT_TRUE (textBox.hasType ("vl2textBox")) << textBox.getType().toString();
    const auto box = boxOf (*view, textBox);
    ASSERT_TRUE (box.has_value());
    ASSERT_TRUE (input.click (*view, pixelOf (*view, (box->minX + box->maxX) / 2, (box->minY + box->maxY) / 2))) << input.lastError;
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
    if (! editPanel.isShowingPanel())
    {
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::showEditPanel, 0), false));
    }
    ASSERT_TRUE (pumpWindowEventsUntilSlidesEnd());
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
    auto [document, viewBase] = getDocumentManager().newDocument (true);
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (waitForLayout (*view));
    ASSERT_TRUE (input.click (*view, pixelOf (*view, 150.0f, 120.0f))) << input.lastError;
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
    const auto makePicture = [] (int width, int height) {
        const auto picture = juce::File::createTempFile (".png");
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics (image).fillAll (juce::Colours::darkorange);
        juce::FileOutputStream out (picture);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return picture;
    };
    const auto small = makePicture (300, 200);
    const auto wide = makePicture (770, 500);
    ASSERT_FALSE (HasFailure());
    auto [document, viewBase] = getDocumentManager().newDocument (true);
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (waitForLayout (*view));
    ASSERT_TRUE (input.click (*view, pixelOf (*view, 150.0f, 120.0f))) << input.lastError;
    auto& editPanel = content().getEditPanel();
    if (! editPanel.isShowingPanel())
    {
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::showEditPanel, 0), false));
    }
    ASSERT_TRUE (pumpWindowEventsUntilSlidesEnd());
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
} // namespace viewholdsstilltest
