// The document view on real documents and its real layout engine, driven by view-document's
// script language on views without a window, and in a window under Xvfb.

#include "WindowEvents.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/AreaFactories.h"
#include "layout/BlockAreas.h"
#include "layout/BlockTestSupport.h"
#include "layout/MarginAreas.h"
#include "layout/NotationAreas.h"
#include "layout/DocumentView.h"
#include "layout/TextAreas.h"
#include "support/DecodeGate.h"
#include "support/HostilePictures.h"
#include "tools/view-document/ViewScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The framework instance of the view tests (see keepViewTestGui).
juce::ScopedJuceInitialiser_GUI* documentViewTestGui = nullptr;

namespace
{
juce::File viewExample (const char* name)
{
    return juce::File (VELTRANA_SOURCE_DIR).getChildFile ("tools/examples/view-document").getChildFile (name);
}

viewscript::Resources& viewResources()
{
    static viewscript::Resources resources;
    static const juce::String error = resources.load (juce::File (VELTRANA_RESOURCES_DIR));
    EXPECT_TRUE (error.isEmpty()) << error;
    return resources;
}

// One framework instance for the whole run: a display connection closed and opened again
// between tests leaves the window system with stale atoms.
// The process counts as an application, so that the framework installs its X error
// handlers: an Xvfb without a window manager lacks atoms that window creation names, and
// without the handlers the first such error ends the process.
// The instance is kept in a variable of the whole program, so that it stays reachable (no
// leak report) until exit.
void keepViewTestGui()
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    if (documentViewTestGui == nullptr)
        documentViewTestGui = new juce::ScopedJuceInitialiser_GUI();
}

class DocumentViewFixture : public ::testing::Test
{
protected:
    void SetUp() override { keepViewTestGui(); }

    std::unique_ptr<viewscript::Session> openView (const char* file, bool student = false)
    {
        auto session = std::make_unique<viewscript::Session> (viewResources());
        session->host.setRole (student ? 1 : 4);
        const auto error = session->open (viewExample (file), file);
        EXPECT_TRUE (error.isEmpty()) << error;
        return session;
    }

    // Runs the script's lines and answers what they printed, one string per line.
    static juce::String runViewScript (viewscript::Session& session, const juce::String& script)
    {
        juce::StringArray lines, out;
        lines.addTokens (script, ";", "");
        for (const auto& line : lines)
        {
            const auto error = session.run (line, out);
            EXPECT_TRUE (error.isEmpty()) << line << ": " << error;
        }
        return out.joinIntoString (" | ");
    }
};

struct ViewScriptCase
{
    const char* file;
    bool student;
    const char* script;
    const char* expected; // the caret and selection lines of the last print
};

// Rows of text.vlt: "ab  cd efgh ijkl mnop" (0 to 20, line break 21), "short" (22 to 26,
// break 27), "a longer row of words here" (28 to 53, break 54), "xyz" (55 to 57), end 58.
// box.vlt: "before" (0 to 6), a text box (7) holding "inside the box" (7/0 to 7/13, end 7/14)
// from y 136.5 to 160.5, "after" (8 to 13), a question (14).
const ViewScriptCase viewScriptCases[] = {
    // Right from before "a" gives after "a", then after "b".
    { "text.vlt", false, "caret 0 before;key right;print", "caret 0 after | selection none" },
    { "text.vlt", false, "caret 0 before;key right;key right;print", "caret 1 after | selection none" },
    // A word step stops after the second space.
    { "text.vlt", false, "caret 0 before;key ctrl+right;print", "caret 3 after | selection none" },
    { "text.vlt", false, "caret 5 after;key ctrl+left;print", "caret 4 before | selection none" },
    // Left at the start and right at the end change nothing.
    { "text.vlt", false, "caret 0 before;key left;print", "caret 0 before | selection none" },
    { "text.vlt", false, "caret 58 before;key right;print", "caret 58 before | selection none" },
    // Down into a shorter row takes the edge nearest the remembered x; on the last row, the end.
    { "text.vlt", false, "caret 21 before;key down;print", "caret 26 after | selection none" },
    { "text.vlt", false, "caret 55 after;key down;print", "caret 58 before | selection none" },
    // The edge nearest x: before "b" (the same place as after "a", met first going up).
    { "text.vlt", false, "caret 23 before;key up;print", "caret 1 before | selection none" },
    // Backward and forward selections select the same areas.
    { "text.vlt", false, "caret 0 before;key shift+right;key shift+right;key shift+right;print", "caret 2 after | selection 0..3" },
    { "text.vlt", false, "caret 3 before;key shift+left;key shift+left;key shift+left;print", "caret 0 before | selection 0..3" },
    { "text.vlt", false, "caret 0 before;key shift+right;key right;print", "caret 1 after | selection none" },
    // A click within 2 units of a text box's border puts the caret on the box.
    { "box.vlt", false, "click 400 137.5;print", "caret 7 before | selection none" },
    { "box.vlt", false, "click 700 159;print", "caret 7 after | selection none" },
    { "box.vlt", false, "click 400 148;print", "caret 7/13 after | selection none" },
    // A drag leaving the anchor's buffer stops at its end.
    { "box.vlt", false, "press 128 148;drag 300 170;release 300 170;print", "caret 7/13 after | selection 7/2..7/14" },
    // Shift+click inside keeps the selection; before it, the far end stays.
    { "box.vlt", false, "click 128 148;click 160 148 shift;click 150 148 shift;print", "caret 7/5 after | selection 7/2..7/8" },
    { "box.vlt", false, "click 128 148;click 160 148 shift;click 115 148 shift;print", "caret 7/0 after | selection 7/1..7/8" },
    // A student's caret sits on whole blocks, and an arrow moves at most two steps.
    { "box.vlt", true, "caret 7/3 before;print", "caret 7 before | selection none" },
    { "box.vlt", true, "caret 7/3 before;key right;print", "caret 8 after | selection none" },
    // Home and End in a text: the row's start, its end before the line break or the end of
    // text; with Shift the selection reaches there from where the caret was.
    { "text.vlt", false, "caret 3 before;key end;print", "caret 21 before | selection none" },
    { "text.vlt", false, "caret 24 after;key home;print", "caret 22 before | selection none" },
    { "text.vlt", false, "caret 24 after;key end;print", "caret 27 before | selection none" },
    { "text.vlt", false, "caret 56 before;key end;print", "caret 58 before | selection none" },
    { "text.vlt", false, "caret 22 before;key home;print", "caret 22 before | selection none" },
    { "text.vlt", false, "caret 3 before;key shift+end;print", "caret 21 before | selection 3..21" },
    { "text.vlt", false, "caret 24 after;key shift+home;print", "caret 22 before | selection 22..25" },
    { "text.vlt", false, "caret 30 before;key shift+end;key shift+home;print", "caret 28 before | selection 28..30" },
    { "box.vlt", false, "caret 7/3 before;key end;print", "caret 7/14 before | selection none" },
    { "box.vlt", false, "caret 7/3 before;key end;type X;print", "caret 7/14 after | selection none" },
    // Outside a text they are the viewport's: the caret stays.
    { "box.vlt", false, "caret 7 before;key end;print", "key not taken | caret 7 before | selection none" },
    { "box.vlt", true, "caret 7/3 before;key home;print", "key not taken | caret 7 before | selection none" },
    // Undo and redo of a change of properties keep the caret and the selection at the change
    // (restored to the changed text when the caret went elsewhere since), and what is typed
    // next goes in there.
    { "text.vlt", false, "caret 4 before;key shift+right;key shift+right;style italic true;undo;print",
      "caret 5 after | selection 4..6" },
    { "text.vlt", false, "caret 6 before;key shift+left;key shift+left;style italic true;undo;redo;print",
      "caret 4 before | selection 4..6" },
    { "text.vlt", false, "caret 4 before;key shift+right;key shift+right;style italic true;caret 30 before;undo;print",
      "caret 5 after | selection 4..6" },
    { "text.vlt", false, "caret 4 before;key shift+right;key shift+right;style italic true;undo;caret 30 before;redo;print",
      "caret 5 after | selection 4..6" },
    { "text.vlt", false, "caret 4 before;key shift+right;key shift+right;style italic true;undo;type X;print",
      "caret 4/0 after | selection none" },
    { "text.vlt", false, "caret 30 before;style italic true;undo;print", "caret 30 before | selection none" },
    { "box.vlt", false, "caret 7/3 before;set 7 studentCanEdit true;undo;print", "caret 7/3 before | selection none" },
    { "box.vlt", false, "caret 7/3 before;set 7 studentCanEdit true;caret 2 before;undo;print", "caret 7 after | selection none" },
    { "box.vlt", false, "caret 7/3 before;set 7 studentCanEdit true;undo;type X;print", "caret 7/3 after | selection none" },
};

class DocumentViewScriptTest : public DocumentViewFixture, public ::testing::WithParamInterface<ViewScriptCase>
{
};

TEST_P (DocumentViewScriptTest, CaretAndSelectionFollowTheScript)
{
    const auto& c = GetParam();
    auto session = openView (c.file, c.student);
    auto printed = runViewScript (*session, c.script);
    // The view line is checked elsewhere.
    printed = printed.upToLastOccurrenceOf (" | view", false, false);
    EXPECT_EQ (printed, juce::String (c.expected)) << c.file << ": " << c.script;
}

INSTANTIATE_TEST_SUITE_P (Scripts, DocumentViewScriptTest, ::testing::ValuesIn (viewScriptCases));

//==============================================================================
struct FitCase
{
    double pageWidth, pageHeight;
    int pageUnit;
    int mode, width, height;
    double expected; // NaN: no zoom
};

TEST (DocumentViewZoom, FitsTheZoomToTheViewportForEachMode)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    const FitCase cases[] = {
        { 8.5, 11.0, 0, 1, 1000, 800, 1000.0 / 883.75 },       // fit width, letter
        { 8.5, 11.0, 0, 2, 1000, 800, 800.0 / 1133.75 },       // fit page: the height
        { 11.0, 8.5, 0, 2, 1000, 800, 1000.0 / 1133.75 },      // landscape: the width
        { 21.0, 29.7, 1, 1, 1000, 800, 1000.0 / (826.7716535 + 33.75) }, // centimetres
        { 8.5, 11.0, 0, 0, 1000, 800, none },                  // free zoom: nothing
        { -3.0, 11.0, 0, 1, 1000, 800, none },                 // no usable page width
        { 8.5, 11.0, 0, 1, 0, 800, none },                     // no width at all
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("document");
        juce::ValueTree page ("page");
        page.setProperty ("pageWidth", c.pageWidth, nullptr);
        page.setProperty ("pageHeight", c.pageHeight, nullptr);
        page.setProperty ("pageWHUnit", c.pageUnit, nullptr);
        tree.appendChild (page, nullptr);

        const auto zoom = DocumentView::fitZoom (tree, c.mode, c.width, c.height);
        if (std::isnan (c.expected))
            EXPECT_FALSE (zoom.has_value()) << c.pageWidth << " mode " << c.mode;
        else
        {
            ASSERT_TRUE (zoom.has_value()) << c.pageWidth << " mode " << c.mode;
            EXPECT_NEAR (*zoom, c.expected, 1e-5) << c.pageWidth << " mode " << c.mode;
        }
    }
    EXPECT_NEAR (toLayoutUnits (21.0, 1), 826.7717f, 1e-3f);
}

TEST (DocumentViewZoom, OnlyFinitePositiveZoomsAreWrittenAndRead)
{
    Document document;
    document.getDocumentBuffer();
    auto tree = document.getDocumentTree();
    ASSERT_TRUE (tree.isValid());

    document.setZoom (1.5f);
    EXPECT_FLOAT_EQ (document.getZoom(), 1.5f);
    for (float bad : { 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        document.setZoom (bad);
        EXPECT_FLOAT_EQ (static_cast<float> (static_cast<double> (tree.getProperty ("zoom"))), 1.5f) << bad;
    }

    for (double stored : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        tree.setProperty ("zoom", stored, nullptr);
        EXPECT_FLOAT_EQ (document.getZoom(), 1.0f) << stored;
    }
    tree.setProperty ("zoom", 1.0e30, nullptr);
    EXPECT_FLOAT_EQ (document.getZoom(), Document::maxZoom);

    document.setZoomMode (2);
    EXPECT_EQ (document.getZoomMode(), 2);
    EXPECT_FALSE (document.getUndoManager().canUndo());
}

TEST_F (DocumentViewFixture, ViewSizeFollowsTheZoomAndStaysBoundedForDamagedValues)
{
    auto session = openView ("text.vlt");
    auto& view = session->getView();
    EXPECT_EQ (runViewScript (*session, "print").fromFirstOccurrenceOf ("view", true, false), "view 875 1125 zoom 1.0000 | editor none");
    // Free zoom keeps "zoom" at any size.
    EXPECT_EQ (runViewScript (*session, "zoom 2;size 300 200;size 3000 2000;print").fromFirstOccurrenceOf ("view", true, false),
               "view 1750 2250 zoom 2.0000 | editor none");
    EXPECT_EQ (runViewScript (*session, "fit width 1000 800;print").fromFirstOccurrenceOf ("view", true, false),
               "view 990 1272 zoom 1.1315 | editor none");
    EXPECT_EQ (runViewScript (*session, "fit page 1000 800;print").fromFirstOccurrenceOf ("view", true, false),
               "view 617 793 zoom 0.7056 | editor none");
    // A fit mode follows the size.
    EXPECT_EQ (runViewScript (*session, "size 1000 400;print").fromFirstOccurrenceOf ("view", true, false),
               "view 308 396 zoom 0.3528 | editor none");

    // Stored zooms that are not usable show the document at scale 1, or bounded.
    auto tree = session->getDocument().getDocumentTree();
    for (double stored : { 0.0, -3.0, std::numeric_limits<double>::quiet_NaN() })
    {
        tree.setProperty ("zoom", stored, nullptr);
        EXPECT_EQ (view.getWidth(), 875) << stored;
        EXPECT_FLOAT_EQ (view.getScaleX(), 1.0f) << stored;
    }
    tree.setProperty ("zoom", 1.0e300, nullptr);
    EXPECT_LE (view.getHeight(), DocumentView::maxPixelSize);
    EXPECT_GT (view.getWidth(), 875);
}

TEST_F (DocumentViewFixture, ADamagedFileShowsAtAUsableSizeAndViewingChangesOnlyTheZoom)
{
    auto session = openView ("damaged.vlt");
    auto tree = session->getDocument().getDocumentTree();
    const auto before = tree.createCopy();
    EXPECT_EQ (runViewScript (*session, "size 1000 800;print").fromFirstOccurrenceOf ("view", true, false),
               "view 875 1125 zoom 1.0000 | editor none");
    // The page width is negative and the gap makes the fitting divisor negative: no zoom written.
    EXPECT_TRUE (std::isnan (static_cast<double> (tree.getProperty ("zoom"))));
    runViewScript (*session, "click 200 130;key right;key shift+right;fit page 1000 800");
    EXPECT_NEAR (static_cast<double> (tree.getProperty ("zoom")), 800.0 / 1133.75, 1e-6);
    for (int i = 0; i < before.getNumProperties(); ++i)
    {
        const auto name = before.getPropertyName (i);
        if (name != juce::Identifier ("zoom") && name != juce::Identifier ("zoomMode"))
        {
            EXPECT_TRUE (before.getProperty (name).equalsWithSameType (tree.getProperty (name))) << name.toString();
        }
    }
}

TEST_F (DocumentViewFixture, ALayoutCompleteMessageAtTheSameRoundedSizeChangesNothing)
{
    auto session = openView ("text.vlt");
    auto& view = session->getView();
    runViewScript (*session, "zoom 1.5");
    const auto scale = view.getScaleX();
    const auto bounds = view.getBounds();
    // 875 x 1.50005 rounds to the same pixels.
    runViewScript (*session, "zoom 1.50005");
    view.handleCommandMessage (LayoutView::layoutComplete);
    EXPECT_EQ (view.getBounds(), bounds);
    EXPECT_EQ (view.getScaleX(), scale);
    EXPECT_FLOAT_EQ (view.getScaleX() * view.getLayoutWidth(), static_cast<float> (view.getWidth()));
}

TEST_F (DocumentViewFixture, DirtyBoxesBeyondTheProgressIndexSurviveAProgressMessage)
{
    auto session = openView ("text.vlt");
    auto& view = session->getView();
    auto& engine = *view.getLayoutEngine();
    {
        ScopedLayoutLock lock (&engine);
        engine.takeDirtyBoxes (std::numeric_limits<std::uint32_t>::max());
        const int progress = engine.getProgressIndex();
        // At the end of a layout the progress index passes every box; a pass that reported
        // progress at sequence 3 keeps the boxes of later areas.
        EXPECT_EQ (progress, -1);
    }

    // A pass that stops at a progress mark.
    auto& shared = getLayoutLockShared();
    {
        ScopedLayoutLock lock (&engine);
        auto* first = engine.firstElementArea();
        ASSERT_NE (first, nullptr);
        ASSERT_TRUE (engine.restartFrom (engine.getRoot()));
        first->markProgress();
    }
    int progress = -1;
    {
        std::unique_lock l (shared.mutex);
        shared.interruptRequested = false;
        for (int i = 0; i < 10000 && engine.getProgressIndex() == -1 && engine.hasWork(); ++i)
        {
            shared.interruptRequested = false;
            engine.runPass();
        }
        progress = engine.getProgressIndex();
        ASSERT_GE (progress, 0);
        engine.recordDirtyBox (progress + 10, AreaBox::fromBounds (1, 2, 3, 4));
        engine.recordDirtyBox (progress, AreaBox::fromBounds (5, 6, 7, 8));
    }
    view.handleCommandMessage (LayoutView::layoutProgress);
    {
        ScopedLayoutLock lock (&engine);
        bool later = false, earlier = false;
        for (const auto& d : engine.getDirtyBoxes())
        {
            later = later || (d.box == AreaBox::fromBounds (1, 2, 3, 4));
            earlier = earlier || (d.box == AreaBox::fromBounds (5, 6, 7, 8));
        }
        EXPECT_TRUE (later);
        EXPECT_FALSE (earlier);
    }
    session->settle();
    ScopedLayoutLock lock (&engine);
    for (const auto& d : engine.getDirtyBoxes())
    {
        EXPECT_FALSE (d.box == AreaBox::fromBounds (1, 2, 3, 4));
    }
}

// A click inside an empty text box puts the caret in that box, also where the box lies beside
// a score (nearer to the click than the box's only stop, its end of text at its left), and
// the typed text fills that box: the buffer keeps its elements in order.
TEST_F (DocumentViewFixture, AClickInsideAnEmptyTextBoxBesideAScoreTypesIntoThatBox)
{
    auto session = openView ("boxes.vlt");
    // [score, "Exercise one", score, empty box, "last box"].
    runViewScript (*session, "caret 0 before;score cadence.txt;caret 2 before;score cadence.txt");
    AreaBox box, score;
    {
        ScopedLayoutLock lock;
        auto& engine = *session->getView().getLayoutEngine();
        auto* boxArea = viewscript::findByPath (engine, "3");
        auto* scoreArea = viewscript::findByPath (engine, "2");
        ASSERT_NE (boxArea, nullptr);
        ASSERT_NE (scoreArea, nullptr);
        box = boxArea->getBounds();
        score = scoreArea->getBounds();
    }
    // The case: the second score stands to the right of the box, across the box's height.
    ASSERT_GT (box.width(), 100.0f);
    ASSERT_LE (box.maxX, score.minX);
    ASSERT_LE (score.minY, box.minY);
    ASSERT_GE (score.maxY, box.maxY);
    const float y = (box.minY + box.maxY) / 2.0f;
    const auto clickAt = [&] (float x)
    { return runViewScript (*session, "click " + juce::String (x) + " " + juce::String (y) + ";print").upToFirstOccurrenceOf (" | view", false, false); };
    // Just left of the box, the caret goes before the box, not before the score that comes
    // before the box in the document but stands to its right.
    EXPECT_EQ (clickAt (box.minX - 1.0f), "caret 3 before | selection none");
    for (const float x : { box.minX + 4.0f, (box.minX + box.maxX) / 2.0f, box.maxX - 4.0f })
        EXPECT_EQ (clickAt (x), "caret 3/0 before | selection none") << x;
    EXPECT_EQ (runViewScript (*session, "type new;dump"), "0 vl2notation | 1 vl2textBox \"Exercise one\" | 2 vl2notation | "
                                                          "3 vl2textBox \"new\" | 4 vl2textBox \"last box\" | 5 glyph");
}

TEST_F (DocumentViewFixture, TwoOfThreeBoldGlyphsLeaveBoldOutOfTheStyle)
{
    auto session = openView ("text.vlt");
    auto style = session->getDocument().getTypingAttributes();
    // "x" (55) plain, "y" and "z" bold.
    runViewScript (*session, "caret 55 before;key shift+right;key shift+right;key shift+right");
    EXPECT_EQ (session->getView().getSelection().getSelectedCount(), 3);
    EXPECT_EQ (session->getView().getSelection().getBoldCount(), 2);
    EXPECT_FALSE (style.hasProperty ("bold"));
    runViewScript (*session, "caret 56 before;key shift+right;key shift+right");
    EXPECT_EQ (session->getView().getSelection().getBoldCount(), 2);
    EXPECT_TRUE (static_cast<bool> (style.getProperty ("bold", false)));
    // Selecting backwards counts the same.
    runViewScript (*session, "caret 58 before;key shift+left;key shift+left;key shift+left");
    EXPECT_EQ (session->getView().getSelection().getSelectedCount(), 3);
    EXPECT_EQ (session->getView().getSelection().getBoldCount(), 2);
}

TEST_F (DocumentViewFixture, ABoxOverTwoPagesHasTwoHoverBoxes)
{
    auto session = openView ("long-box.vlt");
    runViewScript (*session, "caret 0/2 before");
    {
        ScopedLayoutLock lock;
        EXPECT_EQ (session->getView().getSelection().getHoverBoxes().size(), 2u);
    }
    // A student's view marks nothing.
    session->host.setRole (1);
    ScopedLayoutLock lock;
    session->getView().getSelection().setHoverArea (session->getView().getCursor().getArea(), true);
    EXPECT_TRUE (session->getView().getSelection().getHoverBoxes().empty());
}

TEST_F (DocumentViewFixture, AStudentClickOnACheckBoxSelectsTheAnswerButNotOnceGraded)
{
    struct ClickCase
    {
        bool student;
        bool graded;
        float x;
        bool selected;
    };
    // The second answer's check box is centred 12 units into its 325-wide column at x 437.5.
    const ClickCase cases[] = {
        { true, false, 449.5f, true },   // on the check box
        { true, false, 480.0f, false },  // on the text beside it
        { false, false, 449.5f, false }, // a teacher only moves the caret
        { true, true, 449.5f, false },   // graded
    };
    for (const auto& c : cases)
    {
        auto session = openView ("box.vlt", c.student);
        if (c.graded)
            session->getDocument().getGradeReportTree().appendChild (juce::ValueTree ("assessments"), nullptr);
        auto answers = session->getDocument().getDocumentBuffer()->getElementTree (14).getChildWithName ("MultipleChoiceAnswers");
        ASSERT_EQ (answers.getNumChildren(), 2);
        runViewScript (*session, "click " + juce::String (c.x) + " 220.5");
        EXPECT_EQ (static_cast<bool> (answers.getChild (1).getProperty ("isSelected", false)), c.selected)
            << c.student << c.graded << c.x;
        EXPECT_FALSE (static_cast<bool> (answers.getChild (0).getProperty ("isSelected", false)));
    }
}

TEST_F (DocumentViewFixture, TextInputTargetAnswersFromTheCaretsBuffer)
{
    auto session = openView ("box.vlt");
    auto& view = session->getView();
    runViewScript (*session, "click 128 148;click 160 148 shift");
    EXPECT_TRUE (view.isTextInputActive());
    EXPECT_EQ (view.getHighlightedRegion(), juce::Range<int> (2, 8));
    EXPECT_EQ (view.getTextInRange ({ 0, 6 }), "inside");
    EXPECT_EQ (view.getTextInRange ({ 11, 100 }), "box\n"); // the end of the text reads as a line end
    EXPECT_EQ (view.getTotalNumChars(), 15);
    EXPECT_EQ (view.getCaretPosition(), 8);
    EXPECT_FALSE (view.getCaretRectangleForCharIndex (8).isEmpty());
    EXPECT_TRUE (view.getCaretRectangleForCharIndex (3).isEmpty());
    EXPECT_EQ (view.getTextBounds ({ 2, 8 }).getNumRectangles(), 6);
    view.setHighlightedRegion ({ 0, 3 });
    EXPECT_EQ (view.getHighlightedRegion(), juce::Range<int> (0, 3));
    // A student has no text input.
    session->host.setRole (1);
    EXPECT_FALSE (view.isTextInputActive());
    EXPECT_TRUE (view.getHighlightedRegion().isEmpty());
}

//==============================================================================
TEST_F (DocumentViewFixture, TimeUpGradesThisViewsDocumentOnceAndNothingOnceTheViewIsGone)
{
    {
        auto session = openView ("text.vlt", true);
        auto& view = session->getView();
        view.startAssignmentTimer();
        EXPECT_EQ (view.getTimerState(), AssignmentTimerState::running);
        view.handleCommandMessage (LayoutView::assignmentTimerTick); // no time was given: time is up at the first tick
        EXPECT_EQ (view.getTimerState(), AssignmentTimerState::finished);
        view.handleCommandMessage (LayoutView::assignmentTimerTick);
        pumpWindowEventsUntil ([&] { return session->host.gradeCount != 0; });
        EXPECT_EQ (session->host.gradeCount, 1);
        EXPECT_TRUE (session->host.calls.contains ("grade text.vlt"));
    }
    {
        auto session = openView ("text.vlt", true);
        session->getView().startAssignmentTimer();
        session->getView().handleCommandMessage (LayoutView::assignmentTimerTick);
        auto& host = session->host;
        const int before = host.gradeCount;
        session->getView().setDocument (nullptr); // the view shows no document any more
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        deliverPostedMessages(); // a grade posted by mistake would have arrived now
        EXPECT_EQ (host.gradeCount, before);
    }
}

// The clock counts by the attempt's deadline on the wall clock (one the test sets), not by
// the ticks that reach the view: a late tick shows the time really left, two ticks within a
// second count it once, and the time is up at the deadline however few ticks came.
TEST_F (DocumentViewFixture, TheTimerCountsByTheDeadlineNotByTicks)
{
    constexpr juce::int64 start = 1'700'000'000'000;
    juce::int64 now = start;
    AttemptClock::set ([&now] { return now; });
    {
        auto session = openView ("text.vlt", true);
        auto& view = session->getView();
        view.getDocument()->getAssignmentData().setProperty ("timedassignmenttime", 600, nullptr);
        view.startAssignmentTimer();
        EXPECT_EQ (view.getAssignmentTimeLeft(), 600);
        EXPECT_EQ (static_cast<juce::int64> (view.getDocument()->getRoot()["assignmentDeadline"]), start + 600'000);

        const struct
        {
            juce::int64 after; // milliseconds since the start
            int left;
        } ticks[] = { { 1000, 599 }, { 1000, 599 }, { 1400, 599 }, { 60'500, 540 } };
        for (const auto& tick : ticks)
        {
            now = start + tick.after;
            view.handleCommandMessage (LayoutView::assignmentTimerTick);
            EXPECT_EQ (view.getAssignmentTimeLeft(), tick.left) << tick.after;
            EXPECT_EQ (view.getTimerState(), AssignmentTimerState::running) << tick.after;
        }
        // A wall clock set back (by a little, or by more than the whole time) shows no more
        // time than before, and counts on from there.
        for (const juce::int64 back : { 30'000, 3'600'000 })
        {
            const int before = view.getAssignmentTimeLeft();
            now -= back;
            view.handleCommandMessage (LayoutView::assignmentTimerTick);
            EXPECT_EQ (view.getAssignmentTimeLeft(), before) << back;
            now += 10'000;
            view.handleCommandMessage (LayoutView::assignmentTimerTick);
            EXPECT_EQ (view.getAssignmentTimeLeft(), before - 10) << back;
        }
        const int left = view.getAssignmentTimeLeft();
        now += 1000 * (juce::int64) left - 1;
        view.handleCommandMessage (LayoutView::assignmentTimerTick);
        EXPECT_EQ (view.getAssignmentTimeLeft(), 1);
        now += 1;
        view.handleCommandMessage (LayoutView::assignmentTimerTick);
        EXPECT_EQ (view.getTimerState(), AssignmentTimerState::finished);
        EXPECT_TRUE (pumpWindowEventsUntil ([&] { return session->host.gradeCount == 1; }));
    }
    AttemptClock::set (nullptr);
}

TEST_F (DocumentViewFixture, ClosingAViewWithEveryPointerSetWhileTheLayoutThreadRuns)
{
    for (int round = 0; round < 3; ++round)
    {
        auto session = openView ("box.vlt");
        runViewScript (*session, "click 128 148;click 160 148 shift;press 449 220");
        {
            ScopedLayoutLock lock;
            auto& view = session->getView();
            view.getSelection().setHoverArea (view.getCursor().getArea(), true);
            ASSERT_NE (view.getCursor().getArea(), nullptr);
            ASSERT_NE (view.getPressedArea(), nullptr);
            ASSERT_NE (view.getSelection().getHoverArea(), nullptr);
            view.getCursor().setScoreFocus (view.getCursor().getArea());
        }
        session->startLayoutThread();
        // Edits that make the thread lay out while the view goes.
        {
            ScopedLayoutLock lock (session->getView().getLayoutEngine());
            auto* buffer = session->getDocument().getDocumentBuffer();
            for (int i = 0; i < 20 * (round + 1); ++i)
                            {
                juce::ValueTree glyph ("glyph");
                glyph.setProperty ("character", static_cast<juce::int64> ('q'), nullptr);
                buffer->insertElement (0, makeBufferElement (glyph), nullptr);
            }
        }
        session.reset();
    }
    SUCCEED();
}

//==============================================================================
bool viewTestHasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

TEST_F (DocumentViewFixture, KeysReachTheViewInAWindowAndMoveTheCaretBar)
{
    if (! viewTestHasDisplay())
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";

    auto session = openView ("text.vlt");
    auto& view = session->getView();
    juce::DocumentWindow window ("view", juce::Colours::grey, 0, true);
    juce::Viewport viewport;
    viewport.setViewedComponent (&view, false);
    viewport.setSize (600, 400);
    window.setContentNonOwned (&viewport, true);
    window.setUsingNativeTitleBar (false);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    // The server hands the focus over when the window is mapped; other windows on the same
    // server (tests running beside this one) may take it back for a moment.
    for (int i = 0; i < 50 && ! view.hasKeyboardFocus (false); ++i)
    {
        window.toFront (true);
        view.grabKeyboardFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    session->settle();

    EXPECT_TRUE (view.getWantsKeyboardFocus());
    EXPECT_TRUE (view.hasKeyboardFocus (false));
    runViewScript (*session, "caret 0 before");
    const auto& caret = view.getCursor();
    EXPECT_TRUE (caret.isVisible());
    EXPECT_EQ (caret.getWidth(), 2);
    const int startX = caret.getX();

    // The key goes through the peer's key handling: key listeners first, then keyPressed.
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (caret.isAfter());
    EXPECT_EQ (caret.getX(), startX + juce::roundToInt (8.32f) );

    // A mouse press in the window places the caret under it.
    const auto zoomed = view.getLocalPoint (nullptr, view.getScreenPosition() + juce::Point<int> (130, 120));
    view.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), zoomed.toFloat(), {}, 0.0f, 0.0f,
                                      0.0f, 0.0f, 0.0f, &view, &view, juce::Time::getCurrentTime(), zoomed.toFloat(),
                                      juce::Time::getCurrentTime(), 1, false));
    EXPECT_NE (caret.getX(), startX + 8);
    EXPECT_TRUE (caret.getBounds().intersects (view.getLocalBounds()));

    // Ctrl+Z is not the view's: the application's key mappings get it.
    EXPECT_FALSE (view.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z')));
    window.setContentNonOwned (nullptr, false);
}
} // namespace

//==============================================================================
namespace
{
// A view that keeps the records it hands to scores instead of handing them over.
class ScoreRecordingView : public DocumentView
{
public:
    using DocumentView::DocumentView;
    std::vector<int> kinds;
    std::vector<PositionRecord> records;

protected:
    bool handToScore (const PositionRecord& record, AreaBase&) override
    {
        kinds.push_back (record.kind);
        records.push_back (record);
        return true;
    }
};

// Puts a four-bar score into the document's first buffer; the caller keeps the flow.
auto putFourBarScore (Document& document)
{
    auto* buffer = document.getDocumentBuffer();
    buffer->insertElement (0, makeBufferElement (juce::ValueTree ("vl2notation")), nullptr);
    auto flow = blocktest::scoreOf (blocktest::barsOfMusic (4), &document.getDocumentProxy());
    document.setNotation (buffer->getElementTree (0), flow.get(), nullptr);
    return flow;
}

// The bounds of the first notation system the view laid out (not indexable when there is none).
AreaBox firstSystemBounds (DocumentView& view)
{
    ScopedLayoutLock lock;
    for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
        if (dynamic_cast<Veltrana2NotationSystemArea*> (a) != nullptr)
            return a->getBounds();
    return {};
}

struct ScoreViewCase
{
    const char* script; // p press, d drag, r release, o release over the text above
    std::vector<int> kinds;
};

TEST_F (DocumentViewFixture, AScoreReceivesPressDragAndReleaseRecordsAndKeysWithItsFocus)
{
    const ScoreViewCase cases[] = {
        { "pr", { 0, 1 } },       // a click
        { "pddr", { 0, 3, 3, 1 } }, // a drag: every step, then the release
        { "po", { 0 } },          // released over another area: nothing
    };

    for (const auto& c : cases)
    {
        auto& res = viewResources();
        Vl2NotationFactory notations (res.engraving);
        DocumentServices services;
        services.notations = &notations;
        Document document (services);
        auto flow = putFourBarScore (document);

        viewscript::RecordingHost host;
        host.textResources = &res.fonts;
        LayoutThread thread;
        ScoreRecordingView view (&document, host);
        view.finishLayoutNow (thread);

        const auto system = firstSystemBounds (view);
        ASSERT_TRUE (system.isIndexable());
        const float x = system.minX + 40.0f, y = system.minY + system.height() / 2.0f;

        float dragX = x;
        for (const char step : juce::String (c.script))
        {
            if (step == 'p')
                view.pressAt (x, y, {});
            else if (step == 'd')
                view.dragTo (dragX += 10.0f, y, {});
            else if (step == 'r')
                view.releaseAt (dragX, y, {});
            else
                view.releaseAt (x, system.minY - 200.0f, {});
        }
        EXPECT_EQ (view.kinds, c.kinds) << c.script;
        ASSERT_FALSE (view.records.empty());
        // Mouse records are relative to the system: x from its left, y upwards from its bottom.
        EXPECT_EQ (view.records.front().x, static_cast<int> (x - system.minX));
        EXPECT_EQ (view.records.front().y, static_cast<int> (system.maxY - y));
        EXPECT_NE (view.records.front().area, nullptr);

        if (c.kinds.back() == 1)
        {
            // With the score's focus, keys go to the score, but not Ctrl+Z, Ctrl+S, Ctrl+R.
            view.kinds.clear();
            for (const char letter : { 'z', 's', 'r' })
                EXPECT_FALSE (view.keyPressed (juce::KeyPress (letter, juce::ModifierKeys::ctrlModifier, letter))) << letter;
            EXPECT_TRUE (view.kinds.empty());
            EXPECT_TRUE (view.keyPressed (juce::KeyPress ('a', {}, 'a')));
            EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
            EXPECT_EQ (view.kinds, (std::vector<int> { 7, 8 }));
            EXPECT_EQ (view.records.back().key, PositionRecord::leftKey);
            EXPECT_FALSE (view.getCursor().isVisible());
        }
    }
}
} // namespace

namespace
{
TEST_F (DocumentViewFixture, TheCoverSheetTakesTheViewportSizeAndItsRemovalIsRemembered)
{
    auto session = openView ("text.vlt", true);
    auto& view = session->getView();
    session->host.viewport = std::pair<int, int> { 640, 480 };

    testing::internal::CaptureStdout();
    view.insertCoverSheet ("Cadences", "Course: Harmony I", "");
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "***DocumentView: adding cover sheet\n");
    auto* sheet = view.getCoverSheetComponent();
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getParentComponent(), &view);
    EXPECT_EQ (sheet->getBounds(), juce::Rectangle<int> (0, 0, 640, 480));
    EXPECT_TRUE (session->host.calls.contains ("document-controls"));

    // The viewport grows, and so does the sheet, also with the document zoomed larger.
    session->host.viewport = std::pair<int, int> { 900, 300 };
    runViewScript (*session, "zoom 3");
    EXPECT_EQ (view.getCoverSheetComponent()->getBounds(), juce::Rectangle<int> (0, 0, 900, 300));

    session->host.calls.clear();
    view.removeCoverSheet();
    EXPECT_EQ (view.getCoverSheetComponent(), nullptr);
    EXPECT_TRUE (session->getDocument().isCoverSheetDismissed());
    EXPECT_TRUE (session->host.calls.contains ("document-controls"));

    // Without a sheet the removal still remembers and refreshes.
    auto fresh = openView ("box.vlt", true);
    fresh->host.calls.clear();
    fresh->getView().removeCoverSheet();
    EXPECT_TRUE (fresh->getDocument().isCoverSheetDismissed());
    EXPECT_TRUE (fresh->host.calls.contains ("document-controls"));

    // Starting the timer removes the sheet in the same step.
    fresh->getView().insertCoverSheet ("Timed", "", "Start the timer.");
    fresh->host.calls.clear();
    fresh->getView().startAssignmentTimer();
    EXPECT_EQ (fresh->getView().getCoverSheetComponent(), nullptr);
    EXPECT_TRUE (fresh->getView().isAssignmentTimerRunning());
    EXPECT_EQ (fresh->host.calls.indexOf ("timer-changed"), fresh->host.calls.size() - 1);
    fresh->host.calls.clear();
    fresh->getView().stopAssignmentTimer();
    EXPECT_EQ (fresh->host.calls, juce::StringArray ("timer-changed"));
}
} // namespace

namespace
{
TEST_F (DocumentViewFixture, AStyleSetOnTheStyleTreeAppliesToTheWholeSelectionWithUndo)
{
    auto session = openView ("text.vlt");
    auto& document = session->getDocument();
    auto* buffer = document.getDocumentBuffer();
    // "cd" (4 and 5) selected backwards.
    runViewScript (*session, "caret 6 before;key shift+left;key shift+left");
    document.getUndoManager().beginNewTransaction();
    document.getTypingAttributes().setProperty ("bold", true, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (static_cast<bool> (buffer->getElementTree (i).getProperty ("bold", false)), i == 4 || i == 5) << i;
    EXPECT_EQ (session->getView().getSelection().getBoldCount(), 2);

    document.getUndoManager().undo();
    EXPECT_FALSE (static_cast<bool> (buffer->getElementTree (4).getProperty ("bold", false)));
    EXPECT_FALSE (static_cast<bool> (buffer->getElementTree (5).getProperty ("bold", false)));

    // Without a selection the style tree changes nothing in the text.
    runViewScript (*session, "caret 2 before");
    document.getTypingAttributes().setProperty ("italic", true, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (static_cast<bool> (buffer->getElementTree (i).getProperty ("italic", false))) << i;
}
} // namespace

namespace
{
juce::MouseEvent pinchEvent (DocumentView& view, juce::Point<float> at, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier, 0.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now, at, now, 1, dragged);
}

TEST_F (DocumentViewFixture, TwoPressesPinchTheZoomOnlyInFreeZoom)
{
    struct PinchCase
    {
        int mode;
        float expectedZoom;
    };
    for (const auto& c : { PinchCase { 0, 2.0f }, PinchCase { 1, -1.0f }, PinchCase { 2, -1.0f } })
    {
        auto session = openView ("text.vlt");
        auto& view = session->getView();
        auto& document = session->getDocument();
        if (c.mode != 0)
            runViewScript (*session, c.mode == 1 ? "fit width 800 600" : "fit page 800 600");
        const float before = document.getZoom();

        view.mouseDown (pinchEvent (view, { 300.0f, 300.0f }, false));
        view.mouseDown (pinchEvent (view, { 400.0f, 300.0f }, false));
        EXPECT_EQ (view.getGestureState(), c.mode == 0 ? 2 : 1);
        view.mouseDrag (pinchEvent (view, { 500.0f, 300.0f }, true)); // the second press moves away
        if (c.mode == 0)
            EXPECT_FLOAT_EQ (document.getZoom(), before * c.expectedZoom);
        else
            EXPECT_FLOAT_EQ (document.getZoom(), before);
        view.mouseUp (pinchEvent (view, { 500.0f, 300.0f }, true));
        EXPECT_EQ (view.getGestureState(), 0);
    }
}
} // namespace

//==============================================================================
// Editing through the view's keys, on box.vlt: "before\n" (0 to 6), the text box (7) holding
// "inside the box" (7/0 to 7/13, its end 7/14), "after\n" (8 to 13), the question (14), the
// end of text (15).
struct ViewEditCase
{
    bool student;
    const char* script;
    const char* caret;    // the caret line after the script
    const char* boxLine;  // the dump line of element 7
    int elementCount;     // elements in the document's buffer
};

const ViewEditCase viewEditCases[] = {
    // A character at the start of a box: one glyph, the caret after it.
    { false, "caret 7/0 before;type a", "caret 7/0 after", "7 vl2textBox \"ainside the box\"", 16 },
    // A return: a newline glyph, the caret at the start of the next row.
    { false, "caret 7/0 after;key return", "caret 7/2 before", "7 vl2textBox \"i\\nnside the box\"", 16 },
    // A character between two objects: a new text box holding it, the caret after it.
    { false, "caret 7 before;type Z", "caret 7/0 after", "7 vl2textBox \"Z\"", 17 },
    // Backspace at a buffer's start and delete before its end of text change nothing.
    { false, "caret 7/0 before;key backspace", "caret 7/0 before", "7 vl2textBox \"inside the box\"", 16 },
    { false, "caret 7/13 after;key delete", "caret 7/13 after", "7 vl2textBox \"inside the box\"", 16 },
    // Backspace after a character removes it: the caret after the previous one, or before
    // the next when there is none.
    { false, "caret 7/5 after;key backspace", "caret 7/4 after", "7 vl2textBox \"insid the box\"", 16 },
    { false, "caret 7/0 after;key backspace", "caret 7/0 before", "7 vl2textBox \"nside the box\"", 16 },
    // ... or when the previous one ends a line.
    { false, "caret 7/0 after;key return;key right;key backspace", "caret 7/2 before", "7 vl2textBox \"i\\nside the box\"", 16 },
    { false, "caret 7/2 before;key delete", "caret 7/2 before", "7 vl2textBox \"inide the box\"", 16 },
    // A selection goes as a whole, and typed text replaces it.
    { false, "caret 7/0 before;key shift+right;key shift+right;key shift+right;key backspace", "caret 7/0 before",
      "7 vl2textBox \"ide the box\"", 16 },
    { false, "caret 7/0 before;key shift+right;key shift+right;type X", "caret 7/0 after", "7 vl2textBox \"Xside the box\"", 16 },
    // A selection reaching the end of text stops before it.
    { false, "caret 7/12 before;key shift+right;key shift+right;key shift+right;key delete", "caret 7/12 before",
      "7 vl2textBox \"inside the b\"", 16 },
    // A tab key is no text: the key is passed on and nothing goes in.
    { false, "caret 7/0 before;key tab", "caret 7/0 before", "7 vl2textBox \"inside the box\"", 16 },
    // Nor is a key with Alt or Ctrl held.
    { false, "caret 7/0 before;key alt+Q;key ctrl+Y;key ctrl+V", "caret 7/0 before", "7 vl2textBox \"inside the box\"", 16 },
    // Typing over a selection replaces it in one undo step.
    { false, "caret 7/0 before;key shift+right;key shift+right;type X;undo", "caret 7/2 before", "7 vl2textBox \"inside the box\"", 16 },
    // A student's keys change nothing.
    { true, "caret 7/3 before;type a;key backspace;key delete;key return", "caret 7 before", "7 vl2textBox \"inside the box\"", 16 },
    // Each character and each deletion is one undo step; the caret goes after the change.
    { false, "caret 7/5 after;key backspace;undo", "caret 7/6 before", "7 vl2textBox \"inside the box\"", 16 },
    { false, "caret 7/0 before;type ab;undo", "caret 7/0 after", "7 vl2textBox \"ainside the box\"", 16 },
    { false, "caret 7/0 before;type ab;undo;redo", "caret 7/2 before", "7 vl2textBox \"abinside the box\"", 16 },
    // (After a line's end the caret shows at that line's end.)
    { false, "caret 7 before;type Z;undo", "caret 6 before", "7 vl2textBox \"inside the box\"", 16 },
    // Nothing stands before an erasure at the start of the document: the caret goes to its start.
    { false, "caret 7/0 before;key shift+right;key shift+right;key delete;undo;undo;redo", "caret 0 before",
      "7 vl2textBox \"side the box\"", 16 },
    // Copy and paste: the copied glyphs go in before the caret, the caret after them.
    { false, "caret 7/0 before;key shift+right;key shift+right;copy;caret 7/13 after;paste", "caret 7/15 after",
      "7 vl2textBox \"inside the boxin\"", 16 },
    // Cut, then undo: the glyphs come back, the caret after them.
    { false, "caret 7/0 before;key shift+right;key shift+right;cut", "caret 7/0 before", "7 vl2textBox \"side the box\"", 16 },
    { false, "caret 7/0 before;key shift+right;key shift+right;cut;undo", "caret 7/2 before", "7 vl2textBox \"inside the box\"", 16 },
    // Text another program copied goes in as typed glyphs, a return as a newline.
    { false, "clipboard a\\nb;caret 7/0 before;paste", "caret 7/2 after", "7 vl2textBox \"a\\nbinside the box\"", 16 },
    // "\r\n" and a lone "\r" are each one newline.
    { false, "clipboard a\\r\\nb\\rc;caret 7/0 before;paste", "caret 7/4 after", "7 vl2textBox \"a\\nb\\ncinside the box\"", 16 },
    // A cut over a text box copies and erases the glyphs around it but keeps the box; the
    // paste at the document's start wraps them in a new box.
    { false, "caret 5 before;key shift+right;key shift+right;key shift+right;key shift+right;key shift+right;cut",
      "caret 4 after", "7 glyph \"e\"", 12 },
    { false, "caret 5 before;key shift+right;key shift+right;key shift+right;key shift+right;key shift+right;cut;"
      "caret 0 before;paste", "caret 0 after", "7 glyph \"t\"", 13 },
    // A student can neither cut nor paste; copy without a selection does nothing.
    { true, "caret 7/0 before;clipboard zz;paste;cut", "caret 7 before", "7 vl2textBox \"inside the box\"", 16 },
};

class ViewEditScriptTest : public DocumentViewFixture, public ::testing::WithParamInterface<ViewEditCase>
{
};

TEST_P (ViewEditScriptTest, KeysEditTheBuffersAndPlaceTheCaret)
{
    const auto& c = GetParam();
    auto session = openView ("box.vlt", c.student);
    runViewScript (*session, c.script);
    juce::StringArray out;
    ASSERT_TRUE (session->run ("print", out).isEmpty());
    ASSERT_TRUE (session->run ("dump", out).isEmpty());
    EXPECT_EQ (out[0], juce::String (c.caret)) << c.script;
    juce::String boxLine;
    int elements = 0;
    for (int i = 4; i < out.size(); ++i, ++elements)
        if (out[i].startsWith ("7 "))
            boxLine = out[i];
    EXPECT_EQ (boxLine, juce::String (c.boxLine)) << c.script;
    EXPECT_EQ (elements, c.elementCount) << c.script;
}

INSTANTIATE_TEST_SUITE_P (Edits, ViewEditScriptTest, ::testing::ValuesIn (viewEditCases));

TEST_F (DocumentViewFixture, UndoingEveryEditGivesBackTheSavedBytes)
{
    auto session = openView ("box.vlt");
    const auto save = [&] {
        juce::MemoryOutputStream stream;
        EXPECT_TRUE (session->getDocument().saveToStream (stream).wasOk());
        return stream.getMemoryBlock();
    };
    const auto before = save();
    const char* chain[] = { "caret 7/3 before", "type xy\\nz", "key backspace", "key delete", "caret 2 after",
                            "key shift+right", "key shift+right", "key backspace", "caret 12 before", "type Q" };
    for (const auto* line : chain)
    {
        juce::StringArray out;
        ASSERT_TRUE (session->run (line, out).isEmpty()) << line;
    }
    const auto edited = save();
    EXPECT_NE (edited, before);

    int steps = 0;
    for (; steps < 40 && session->getView().undo(); ++steps)
        session->settle();
    // Four characters, two deletions, one erased selection, one new text box.
    EXPECT_EQ (steps, 8);
    EXPECT_EQ (save(), before);

    for (int i = 0; i < steps; ++i)
    {
        EXPECT_TRUE (session->getView().redo());
        session->settle();
    }
    EXPECT_EQ (save(), edited);
}

// A score copied in one document and pasted into another: the paste holds a score of its
// own, read from the same payload bytes, and an edit of one leaves the other as it was.
TEST_F (DocumentViewFixture, ACopiedScorePastesAsANewScoreOfTheTargetDocument)
{
    auto& res = viewResources();
    Vl2NotationFactory notations (res.engraving);
    DocumentServices services;
    services.notations = &notations;
    viewscript::ScriptClipboard clipboard;

    Document source (services), target (services);
    {
        auto* buffer = source.getDocumentBuffer();
        buffer->insertElement (0, makeBufferElement (juce::ValueTree ("vl2notation")), nullptr);
        auto flow = blocktest::scoreOf (blocktest::barsOfMusic (2), &source.getDocumentProxy());
        source.setNotation (buffer->getElementTree (0), flow.get(), nullptr);
    }
    target.getDocumentBuffer();

    viewscript::RecordingHost sourceHost, targetHost;
    sourceHost.textResources = targetHost.textResources = &res.fonts;
    sourceHost.clipboard = targetHost.clipboard = &clipboard;
    LayoutThread thread;
    DocumentView sourceView (&source, sourceHost), targetView (&target, targetHost);
    sourceView.finishLayoutNow (thread);
    targetView.finishLayoutNow (thread);

    {
        ScopedLayoutLock lock;
        auto& caret = sourceView.getCursor();
        caret.setArea (sourceView.getLayoutEngine()->firstElementArea(), Cursor::Edge::leading);
        sourceView.getSelection().startAt (caret);
        caret.moveForward (false, true, false);
    }
    ASSERT_TRUE (sourceView.getSelection().copySelection (false));
    EXPECT_EQ (clipboard.getNumElements(), 1u);
    {
        ScopedLayoutLock lock;
        targetView.getCursor().setArea (targetView.getLayoutEngine()->firstElementArea(), Cursor::Edge::leading);
    }
    ASSERT_TRUE (targetView.getCursor().paste());
    targetView.finishLayoutNow (thread);

    const auto original = Element::getNotation (source.getDocumentBuffer()->getElementTree (0));
    const auto pasted = Element::getNotation (target.getDocumentBuffer()->getElementTree (0));
    ASSERT_NE (original, nullptr);
    ASSERT_NE (pasted, nullptr);
    EXPECT_NE (original.get(), pasted.get());
    const auto payloadOf = [] (DocumentNotation& n) {
        juce::MemoryOutputStream out;
        ScopedObjectLock lock (n);
        EXPECT_TRUE (n.writePayload (out));
        return out.getMemoryBlock();
    };
    EXPECT_EQ (payloadOf (*original), payloadOf (*pasted));

    // Undo in the target takes the paste out and leaves the source's score alone.
    const auto sourceBytes = payloadOf (*original);
    EXPECT_TRUE (targetView.undo());
    EXPECT_EQ (payloadOf (*original), sourceBytes);
    EXPECT_FALSE (target.getDocumentBuffer()->getElementTree (0).hasType ("vl2notation"));
}

// Glyphs copied from one document paste into another with every property they had.
TEST_F (DocumentViewFixture, CopiedGlyphsKeepTheirPropertiesInAnotherDocument)
{
    auto from = openView ("text.vlt");
    auto to = openView ("box.vlt");
    to->host.clipboard = from->host.clipboard;
    runViewScript (*from, "caret 56 before;key shift+right;key shift+right;copy");
    runViewScript (*to, "caret 7/0 before;paste");
    auto* box = Element::getBuffer (to->getDocument().getDocumentBuffer()->getElementTree (7));
    ASSERT_NE (box, nullptr);
    for (int i : { 56, 57 })
    {
        const auto copied = from->getDocument().getDocumentBuffer()->getElementTree (i);
        const auto pasted = box->getElementTree (i - 56);
        EXPECT_TRUE (copied.isEquivalentTo (pasted)) << pasted.toXmlString();
    }
}

//==============================================================================
namespace
{
// The bounds of the areas that show the elements at the paths, as the view's session laid
// them out.
std::vector<AreaBox> boxesOf (viewscript::Session& session, const juce::StringArray& paths)
{
    std::vector<AreaBox> boxes;
    auto& engine = *session.getView().getLayoutEngine();
    ScopedLayoutLock lock (&engine);
    for (const auto& path : paths)
    {
        auto* area = viewscript::findByPath (engine, path);
        EXPECT_NE (area, nullptr) << path;
        boxes.push_back (area != nullptr ? area->getBounds() : AreaBox {});
    }
    return boxes;
}

juce::String elementLine (viewscript::Session& session, const juce::String& index)
{
    for (const auto& line : session.dumpBuffer())
        if (line.startsWith (index + " "))
            return line;
    return {};
}
} // namespace

// The session's layout thread runs its passes only when the session settles, so every edit
// below meets the layout exactly where the test leaves it.
TEST_F (DocumentViewFixture, CharactersTypedIntoANewBoxBeforeTheLayoutRunsStayInOrder)
{
    for (const bool asText : { false, true })
    {
        SCOPED_TRACE (asText ? "insertTextAtCaret" : "keys");
        auto session = openView ("box.vlt");
        runViewScript (*session, "caret 7 before");
        auto& view = session->getView();
        // The first character makes a text box; the next two come before any layout pass has
        // given the new box's areas their places in its buffer.
        if (asText)
            view.insertTextAtCaret ("xyz");
        else
            for (const auto c : juce::String ("xyz"))
                EXPECT_TRUE (view.keyPressed (juce::KeyPress (static_cast<int> (c), {}, c)));
        session->settle();
        EXPECT_EQ (elementLine (*session, "7"), "7 vl2textBox \"xyz\"");
        EXPECT_EQ (session->describe()[0], "caret 7/2 after");
    }
}

TEST_F (DocumentViewFixture, AnInsertionWhileRestyledTextWaitsForTheLayoutLeavesNoStaleGlyphs)
{
    // The document's first character and the 26 glyphs of its third row ("a longer row of
    // words here", 28 to 53) turn bold (wider), and a line break goes in on the last row,
    // once after the layout caught up with the bold glyphs and once before it did: the
    // third row's glyphs end up in the same places.
    juce::StringArray row;
    for (int i = 28; i <= 53; ++i)
        row.add (juce::String (i));
    std::vector<AreaBox> boxes[2];
    for (const bool waiting : { false, true })
    {
        auto session = openView ("text.vlt");
        runViewScript (*session, "caret 55 before");
        auto& view = session->getView();
        const auto before = boxesOf (*session, row);
        {
            ScopedLayoutLock lock (view.getLayoutEngine());
            auto* buffer = Element::getBuffer (view.getDocumentTree());
            buffer->getElementTree (0).setProperty ("bold", true, nullptr);
            for (int i = 28; i <= 53; ++i)
                buffer->getElementTree (i).setProperty ("bold", true, nullptr);
        }
        if (! waiting)
            session->settle();
        EXPECT_TRUE (view.insertElementAtCaret (LineBreakElement::make()).isValid());
        session->settle();
        boxes[waiting ? 1 : 0] = boxesOf (*session, row);
        EXPECT_GT (boxes[waiting ? 1 : 0].back().maxX, before.back().maxX) << "bold glyphs are wider";
    }
    ASSERT_EQ (boxes[0].size(), boxes[1].size());
    for (size_t i = 0; i < boxes[0].size(); ++i)
    {
        EXPECT_FLOAT_EQ (boxes[1][i].minX, boxes[0][i].minX) << "glyph " << i;
        EXPECT_FLOAT_EQ (boxes[1][i].maxX, boxes[0][i].maxX) << "glyph " << i;
        EXPECT_FLOAT_EQ (boxes[1][i].minY, boxes[0][i].minY) << "glyph " << i;
    }
}

// A window delivers the undo manager's change messages between the moves of a drag; the
// drag stays one undoable step whether they arrive between the moves or only after it.
TEST_F (DocumentViewFixture, OneDragOfAMarginIconIsOneUndoStep)
{
    for (const bool messagesBetweenMoves : { false, true })
    {
        SCOPED_TRACE (messagesBetweenMoves ? "messages between the moves" : "messages after the drag");
        auto session = openView ("box.vlt");
        auto& view = session->getView();
        auto documentTree = view.getDocumentTree();
        auto* buffer = Element::getBuffer (documentTree);
        const auto first = buffer->getElementTree (0);
        auto icon = MarginIconElement::make();
        MarginIconElement::setClickData (icon, juce::ValueTree ("StreamingAudioLink"));
        {
            ScopedLayoutLock lock (view.getLayoutEngine());
            Element::attachMarginIcon (first, documentTree, icon);
        }
        session->settle();
        ASSERT_TRUE (deliverPostedMessages());
        auto& undo = session->getDocument().getUndoManager();
        undo.clearUndoHistory();
        const auto id = MarginIconElement::getAttachmentID (icon);
        const auto holder = [&] {
            for (int i = 0; i < static_cast<int> (buffer->size()); ++i)
                if (const auto* ids = buffer->getElementTree (i).getProperty ("marginIcons").getArray(); ids != nullptr && ids->contains (id))
                    return i;
            return -1;
        };
        ASSERT_EQ (holder(), 0);
        const auto offset = icon.getProperty ("yAdjustment");

        // From the icon down to the question in 60 moves, then released there.
        AreaBox from, to;
        {
            ScopedLayoutLock lock (view.getLayoutEngine());
            for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
                if (dynamic_cast<MarginIconArea*> (a) != nullptr)
                    from = a->getBounds();
            auto* question = viewscript::findByPath (*view.getLayoutEngine(), "14");
            ASSERT_NE (question, nullptr);
            to = question->getBounds();
        }
        ASSERT_TRUE (from.isIndexable());
        const float x = (from.minX + from.maxX) / 2, y = (from.minY + from.maxY) / 2;
        const float dropY = (to.minY + to.maxY) / 2;
        const auto button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        view.pressAt (x, y, button);
        int changedMoves = 0;
        for (int i = 1; i <= 60; ++i)
        {
            const int before = holder();
            view.dragTo (x, y + (dropY - y) * static_cast<float> (i) / 60.0f, button);
            if (messagesBetweenMoves)
            {
                // The layout runs and the messages arrive, as between two moves in a window.
                session->settle();
                ASSERT_TRUE (deliverPostedMessages (1));
            }
            changedMoves += holder() != before ? 1 : 0;
        }
        view.releaseAt (x, dropY, {});
        session->settle();
        ASSERT_TRUE (deliverPostedMessages());
        ASSERT_GT (holder(), 0) << "the drag moved the icon";
        if (messagesBetweenMoves)
        {
            EXPECT_GT (changedMoves, 1) << "the icon passed several elements on its way";
        }

        // One undo: the icon is back where it was.
        EXPECT_TRUE (view.undo());
        session->settle();
        EXPECT_EQ (holder(), 0);
        EXPECT_EQ (icon.getProperty ("yAdjustment"), offset);
        EXPECT_FALSE (view.canUndo());

        // An edit after the drag is a step of its own.
        ASSERT_TRUE (view.redo());
        session->settle();
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_GT (holder(), 0);
        {
            ScopedLayoutLock lock (view.getLayoutEngine());
            buffer->getElementTree (0).setProperty ("bold", true, &undo);
        }
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_TRUE (view.undo());
        session->settle();
        EXPECT_GT (holder(), 0) << "undoing the later edit leaves the drag";
    }
}

// Backspace and delete take, in this order, the marked margin icon, then the selection, and
// only then the score that has the keyboard's focus: a score with the focus does not swallow
// them first.
TEST_F (DocumentViewFixture, BackspaceAndDeleteTakeTheMarkedIconAndTheSelectionBeforeTheScore)
{
    enum class State
    {
        markedIcon,
        selection,
        neither
    };
    for (const int key : { juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
        for (const State state : { State::markedIcon, State::selection, State::neither })
        {
            SCOPED_TRACE ((key == juce::KeyPress::deleteKey ? "delete, " : "backspace, ")
                          + std::to_string (static_cast<int> (state)));
            auto session = openView ("box.vlt");
            auto& view = session->getView();
            auto& document = session->getDocument();
            runViewScript (*session, "caret 0 before;score cadence.txt");
            session->settle();
            auto* buffer = document.getDocumentBuffer();
            ASSERT_TRUE (buffer->getElementTree (0).hasType ("vl2notation"));
            auto margin = Element::getLeftMarginTree (document.getDocumentTree());
            {
                ScopedLayoutLock lock (view.getLayoutEngine());
                auto icon = MarginIconElement::make();
                MarginIconElement::setClickData (icon, juce::ValueTree ("StreamingAudioLink"));
                Element::attachMarginIcon (buffer->getElementTree (0), document.getDocumentTree(), icon);
            }
            view.setDocument (&document);
            session->settle();
            ASSERT_EQ (margin.getNumChildren(), 1);
            const auto size = buffer->size();
            document.getUndoManager().clearUndoHistory();

            const auto centreOf = [&] (auto isWanted) {
                ScopedLayoutLock lock (view.getLayoutEngine());
                for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
                    if (isWanted (a))
                    {
                        const auto& b = a->getBounds();
                        return juce::Point<float> ((b.minX + b.maxX) / 2.0f, (b.minY + b.maxY) / 2.0f);
                    }
                ADD_FAILURE() << "no such area";
                return juce::Point<float>();
            };
            const auto system = centreOf ([] (AreaBase* a) { return dynamic_cast<Veltrana2NotationSystemArea*> (a) != nullptr; });
            const auto iconPoint = centreOf ([] (AreaBase* a) { return dynamic_cast<MarginIconArea*> (a) != nullptr; });
            const auto click = [&] (juce::Point<float> p) {
                view.pressAt (p.x, p.y, juce::ModifierKeys::leftButtonModifier);
                view.releaseAt (p.x, p.y, {});
            };

            if (state == State::selection)
                runViewScript (*session, "caret 1 before;key shift+right;key shift+right;key shift+right");
            click (system);
            if (state == State::markedIcon)
            {
                // The icon is marked by a click, and a click on the score gives the score the
                // focus again, the caret staying on it.
                click (iconPoint);
                ASSERT_NE (view.getSelection().getHoverArea(), nullptr);
                click (system);
            }
            {
                ScopedLayoutLock lock;
                ASSERT_NE (view.getCursor().getScoreFocus(), nullptr) << "the score has the focus";
                ASSERT_EQ (view.getSelection().getHoverArea() != nullptr, state == State::markedIcon);
                ASSERT_EQ (view.getSelection().hasSelection(), state == State::selection);
            }

            EXPECT_TRUE (view.keyPressed (juce::KeyPress (key)));
            session->settle();
            EXPECT_EQ (margin.getNumChildren(), state == State::markedIcon ? 0 : 1);
            EXPECT_EQ (buffer->size(), state == State::selection ? size - 3 : size);
            EXPECT_TRUE (buffer->getElementTree (0).hasType ("vl2notation"));
            EXPECT_EQ (view.canUndo(), state != State::neither);
        }
}

// Typing at the top level of a new document makes a text box and goes on in it; the caret
// in that box still lets an element be inserted, after the box, and a margin icon attaches
// to the box.
TEST_F (DocumentViewFixture, TypingIntoANewDocumentLeavesTheInsertCommandsAtWork)
{
    auto& res = viewResources();
    Document document;
    viewscript::RecordingHost host;
    host.textResources = &res.fonts;
    LayoutThread thread;
    DocumentView view (&document, host);
    view.finishLayoutNow (thread);
    ASSERT_TRUE (view.isCaretInDocumentBuffer());

    for (const auto c : juce::String ("Ab"))
        EXPECT_TRUE (view.keyPressed (juce::KeyPress (static_cast<int> (c), {}, c)));
    view.finishLayoutNow (thread);
    auto* buffer = document.getDocumentBuffer();
    ASSERT_EQ (buffer->size(), 2u) << "one text box and the end";
    const auto box = buffer->getElementTree (0);
    ASSERT_TRUE (box.hasType ("vl2textBox"));
    EXPECT_EQ (Element::getBuffer (box)->size(), 3u) << "both characters in the one box";
    EXPECT_TRUE (view.isCaretInDocumentBuffer()) << "the insert commands stay at work";
    EXPECT_EQ (view.getMarginIconTarget(), box);

    const auto inserted = view.insertElementAtCaret (LineBreakElement::make());
    ASSERT_TRUE (inserted.isValid());
    view.finishLayoutNow (thread);
    ASSERT_EQ (buffer->size(), 3u);
    EXPECT_EQ (buffer->getElementTree (0), box);
    EXPECT_TRUE (buffer->getElementTree (1).hasType ("lineBreak")) << buffer->getElementTree (1).getType().toString();
    EXPECT_EQ (Element::getBuffer (box)->size(), 3u) << "the box keeps its text";
    // One undo takes the break out again; the typed text stays.
    EXPECT_TRUE (view.undo());
    view.finishLayoutNow (thread);
    EXPECT_EQ (buffer->size(), 2u);
    EXPECT_EQ (Element::getBuffer (box)->size(), 3u);
}

namespace
{
using testsupport::DecodeGate;

// A document whose pictures are the given PNGs, each its own image element of the stored
// width and height.
std::unique_ptr<Document> documentOfPictures (const std::vector<hostilepictures::Bytes>& pngs, int width, int height)
{
    auto document = std::make_unique<Document>();
    document->setOpenContext (Document::makeOpenContext ("scans.vlt", 1 << 20));
    for (const auto& png : pngs)
    {
        auto resource = ResourceElement::makeImageResource();
        ImageResourceElement::setImageWidth (resource, width);
        ImageResourceElement::setImageHeight (resource, height);
        document->getResourceManagerTree().appendChild (resource, nullptr);
        document->cacheImage (Resource::getId (resource), juce::MemoryBlock (png.data(), png.size()));
        EXPECT_TRUE (document->getImageProblem (Resource::getId (resource)).isEmpty())
            << document->getImageProblem (Resource::getId (resource));
        auto image = ImageElement::make();
        ImageElement::setResourceHash (image, Resource::getId (resource), nullptr);
        auto* buffer = document->getDocumentBuffer();
        buffer->insertElement (buffer->size() - 1, std::make_unique<DocumentBufferElement> (image, true), nullptr);
    }
    return document;
}
} // namespace

// A document closed while the picture its view draws is being decoded in the background: the
// decoding is held at its first progress check while the document (or first its view) is
// closed. Closing does not wait for the decoding (it returns while the decoding is held: a
// close that waited would never return), the decoding stops at the check it was held in once
// let go, and nothing is called back: neither the document nor its view is reached (the
// sanitizer tree runs this test as well).
TEST_F (DocumentViewFixture, ClosingADocumentWhileItsPictureDecodesTouchesNothingFreed)
{
    auto& res = viewResources();
    for (const bool viewFirst : { false, true })
    {
        SCOPED_TRACE (viewFirst ? "the view closed first" : "the document closed first");
        auto document = documentOfPictures ({ hostilepictures::heldZeroPng (3000, 3000) }, 3000, 300);

        viewscript::RecordingHost host;
        host.textResources = &res.fonts;
        LayoutThread thread;
        auto view = std::make_unique<DocumentView> (document.get(), host);
        view->setSize (900, 700);
        view->finishLayoutNow (thread);

        // The view's document decodes in the background; its decodings wait at the gate and
        // what it calls back is counted.
        auto& pictures = document->getPictures();
        auto gate = std::make_shared<DecodeGate>();
        auto callbacks = std::make_shared<std::atomic<int>> (0);
        pictures.setDecodeInBackground (true, [callbacks] (const juce::String&) { ++*callbacks; });
        pictures.setProgressObserver (DecodeGate::observer (gate));

        // Drawn, the picture is asked for, and its decoding waits at its first check.
        view->createComponentSnapshot (view->getLocalBounds());
        gate->waitForCheck();
        ASSERT_TRUE (pictures.isDecoding());

        if (viewFirst)
            view.reset();
        document.reset();
        EXPECT_EQ (gate->checksNow(), 1) << "closed while the decoding waits at its first check";
        if (view != nullptr)
        {
            EXPECT_EQ (view->getDocument(), nullptr) << "the view lets go of the closed document";
            view->createComponentSnapshot (view->getLocalBounds());
            view.reset();
        }

        gate->openGate();
        PictureCache::waitForStoppedDecodes();
        EXPECT_EQ (gate->checksNow(), 1) << "the decoding stopped at the check it was held in";
        EXPECT_EQ (callbacks->load(), 0) << "a stopped decoding calls nothing back";
    }
}

// Two large pictures on one screen, each decoded copy over half the budget of the document's
// pictures: drawn again after each picture is ready, round after round, each is decoded once;
// one is drawn at the size it covers, the other from the largest size that fits beside it.
TEST_F (DocumentViewFixture, TwoPicturesEachOverHalfTheBudgetOnOneScreenAreEachDecodedOnce)
{
    auto& res = viewResources();
    // Two pictures of their own: a document holds pictures of the same bytes once.
    auto zero = hostilepictures::heldZeroPng (1000, 750);
    auto document = documentOfPictures ({ zero, hostilepictures::numberedPng (zero, 1) }, 1000, 300);
    auto& pictures = document->getPictures();
    // Each drawn 400 x 300 takes 500 x 375 pixels of RGB: 562,500 bytes.
    pictures.setBudget (1u << 20);

    viewscript::RecordingHost host;
    host.textResources = &res.fonts;
    LayoutThread thread;
    DocumentView view (document.get(), host);
    view.setSize (900, 1400);
    view.finishLayoutNow (thread);
    std::atomic<int> ready { 0 };
    pictures.setDecodeInBackground (true, [&ready] (const juce::String&) { ++ready; });

    // Each ready picture asks the view to draw again: so does this loop, until a drawing asks
    // for nothing more, and then a few rounds more.
    for (int round = 0; round < 8; ++round)
    {
        const auto drawings = pictures.getDrawingCount();
        view.createComponentSnapshot (view.getLocalBounds());
        ASSERT_GT (pictures.getDrawingCount(), drawings) << "the view marks its drawings";
        pictures.waitUntilDecoded();
    }
    EXPECT_EQ (pictures.getDecodingsDone(), 2u);
    EXPECT_EQ (ready.load(), 2);
    EXPECT_GT (pictures.getHeldBytes(), pictures.getBudget() / 2) << "one is held at the size drawn, over half the budget";
    EXPECT_LE (pictures.getHeldBytes(), pictures.getBudget());
    EXPECT_EQ (pictures.getWaitingCount(), 0u);
}

//==============================================================================
// The view's key table: (key as X delivers it, role, focus) -> typed, passed on to the
// commands (the view answers false and the application's key mappings see it) or refused
// (the view keeps it and nothing changes). The keys are built as the X server delivers
// them (RealInput.KeysArriveAsTheXServerDeliversThem records the same values through it):
// a Ctrl letter carries its control character, Ctrl+= the "=".
namespace
{
enum class KeyOutcome
{
    typed,
    passedOn,
    refused
};

enum class KeyFocus
{
    text,
    score
};

struct KeyTableRow
{
    const char* name;
    juce::KeyPress key;
    int role; // 1 student, 4 teacher
    KeyFocus focus;
    KeyOutcome outcome;
};

const auto ctrlKey = juce::ModifierKeys::ctrlModifier;
const auto shiftKey = juce::ModifierKeys::shiftModifier;

const KeyTableRow keyTableRows[] = {
    { "a", juce::KeyPress ('a', {}, 'a'), 4, KeyFocus::text, KeyOutcome::typed },
    { "A", juce::KeyPress ('A', shiftKey, 'A'), 4, KeyFocus::text, KeyOutcome::typed },
    { "Return", juce::KeyPress (juce::KeyPress::returnKey, {}, '\r'), 4, KeyFocus::text, KeyOutcome::typed },
    { "Tab", juce::KeyPress (juce::KeyPress::tabKey, {}, '\t'), 4, KeyFocus::text, KeyOutcome::refused },
    { "shift+Tab", juce::KeyPress (juce::KeyPress::tabKey, shiftKey, 0), 4, KeyFocus::text, KeyOutcome::refused },
    { "ctrl+s", juce::KeyPress ('s', ctrlKey, 0x13), 4, KeyFocus::text, KeyOutcome::passedOn },
    { "ctrl+z", juce::KeyPress ('z', ctrlKey, 0x1a), 4, KeyFocus::text, KeyOutcome::passedOn },
    { "ctrl+equal", juce::KeyPress ('=', ctrlKey, '='), 4, KeyFocus::text, KeyOutcome::passedOn },
    { "Escape", juce::KeyPress (juce::KeyPress::escapeKey, {}, 27), 4, KeyFocus::text, KeyOutcome::passedOn },
    // A student's letter is not text here; whatever else it means still happens.
    { "a", juce::KeyPress ('a', {}, 'a'), 1, KeyFocus::text, KeyOutcome::passedOn },
    { "Tab", juce::KeyPress (juce::KeyPress::tabKey, {}, '\t'), 1, KeyFocus::text, KeyOutcome::refused },
    { "ctrl+g", juce::KeyPress ('g', ctrlKey, 0x07), 1, KeyFocus::text, KeyOutcome::passedOn },
    // With the score's focus its keys go to it, the commands' keys to the commands.
    { "a", juce::KeyPress ('a', {}, 'a'), 4, KeyFocus::score, KeyOutcome::typed },
    { "a", juce::KeyPress ('a', {}, 'a'), 1, KeyFocus::score, KeyOutcome::typed },
    { "equal", juce::KeyPress ('=', {}, '='), 4, KeyFocus::score, KeyOutcome::typed },
    { "Tab", juce::KeyPress (juce::KeyPress::tabKey, {}, '\t'), 4, KeyFocus::score, KeyOutcome::typed },
    { "Up", juce::KeyPress (juce::KeyPress::upKey, {}, 0), 4, KeyFocus::score, KeyOutcome::typed },
    { "ctrl+Up", juce::KeyPress (juce::KeyPress::upKey, ctrlKey, 0), 4, KeyFocus::score, KeyOutcome::typed },
    { "ctrl+s", juce::KeyPress ('s', ctrlKey, 0x13), 4, KeyFocus::score, KeyOutcome::passedOn },
    { "ctrl+z", juce::KeyPress ('z', ctrlKey, 0x1a), 4, KeyFocus::score, KeyOutcome::passedOn },
    { "ctrl+r", juce::KeyPress ('r', ctrlKey, 0x12), 4, KeyFocus::score, KeyOutcome::passedOn },
    { "ctrl+g", juce::KeyPress ('g', ctrlKey, 0x07), 1, KeyFocus::score, KeyOutcome::passedOn },
    { "ctrl+o", juce::KeyPress ('o', ctrlKey, 0x0f), 4, KeyFocus::score, KeyOutcome::passedOn },
    { "ctrl+equal", juce::KeyPress ('=', ctrlKey, '='), 1, KeyFocus::score, KeyOutcome::passedOn },
    { "ctrl+minus", juce::KeyPress ('-', ctrlKey, '-'), 4, KeyFocus::score, KeyOutcome::passedOn },
    { "ctrl+comma", juce::KeyPress (',', ctrlKey, ','), 4, KeyFocus::score, KeyOutcome::passedOn },
};

const char* outcomeName (KeyOutcome o)
{
    return o == KeyOutcome::typed ? "typed" : o == KeyOutcome::passedOn ? "passed on" : "refused";
}

TEST_F (DocumentViewFixture, TheKeyTableTypesPassesOnOrRefusesEachKeyAsXDeliversIt)
{
    for (const auto& row : keyTableRows)
    {
        SCOPED_TRACE (juce::String (row.name) + (row.role == 1 ? " student " : " teacher ")
                      + (row.focus == KeyFocus::text ? "text" : "score"));
        KeyOutcome outcome = KeyOutcome::refused;
        if (row.focus == KeyFocus::text)
        {
            auto session = openView ("text.vlt", row.role == 1);
            runViewScript (*session, "caret 0 before");
            const auto before = session->dumpBuffer();
            const bool used = session->getView().keyPressed (row.key);
            session->settle();
            const bool changed = session->dumpBuffer() != before;
            outcome = ! used ? KeyOutcome::passedOn : changed ? KeyOutcome::typed : KeyOutcome::refused;
            EXPECT_FALSE (! used && changed) << "a key passed on changed the text";
        }
        else
        {
            auto& res = viewResources();
            Vl2NotationFactory notations (res.engraving);
            DocumentServices services;
            services.notations = &notations;
            Document document (services);
            auto flow = putFourBarScore (document);
            viewscript::RecordingHost host;
            host.setRole (row.role);
            host.textResources = &res.fonts;
            LayoutThread thread;
            ScoreRecordingView view (&document, host);
            view.finishLayoutNow (thread);
            const auto system = firstSystemBounds (view);
            ASSERT_TRUE (system.isIndexable());
            // A click on the system gives the score the focus.
            view.pressAt (system.minX + 40.0f, system.minY + system.height() / 2.0f, {});
            view.releaseAt (system.minX + 40.0f, system.minY + system.height() / 2.0f, {});
            ASSERT_NE (view.getCursor().getScoreFocus(), nullptr);
            view.kinds.clear();
            const bool used = view.keyPressed (row.key);
            outcome = ! used ? KeyOutcome::passedOn : ! view.kinds.empty() ? KeyOutcome::typed : KeyOutcome::refused;
            EXPECT_FALSE (! used && ! view.kinds.empty()) << "a key passed on reached the score";
        }
        EXPECT_STREQ (outcomeName (outcome), outcomeName (row.outcome));
    }
}
} // namespace

// Along one axis, the window's new start that shows a stretch: unchanged while it is in
// sight (a stretch longer than the window: while a part of it shows), else the least move
// with the margin beyond it.
TEST (DocumentViewReveal, LeastScrollToShow)
{
    struct Case
    {
        const char* name;
        int shownStart, shownLength, start, end, expected;
    };
    const Case cases[] = {
        { "in sight", 100, 500, 200, 224, 100 },
        { "touching the window's top", 100, 500, 100, 124, 100 },
        { "touching the window's bottom", 100, 500, 576, 600, 100 },
        { "above", 100, 500, 40, 64, 32 },
        { "below", 100, 500, 700, 724, 232 },
        { "at the view's top, no room for the margin's sake", 100, 500, 4, 28, -4 },
        { "longer than the window, a part in sight", 100, 500, 50, 900, 100 },
        { "longer than the window, below it", 100, 500, 700, 1400, 700 },
        { "longer than the window, above it", 900, 500, 0, 800, 300 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DocumentView::leastScrollToShow (c.shownStart, c.shownLength, c.start, c.end, 8), c.expected) << c.name;
}

namespace
{
// A document of one text box holding a long run of words (a line break every 600
// characters), shown by a real view laid out to the end.
struct LongTextBox
{
    explicit LongTextBox (int characters)
    {
        host.textResources = &viewResources().fonts;
        host.setRole (4);
        const juce::String words ("The dominant seventh resolves down by step to the third of the tonic chord, "
                                  "while the leading tone rises to the root; the fifth may be left out. ");
        auto box = std::make_unique<DocumentBufferElement> (juce::Identifier ("vl2textBox"));
        boxBuffer = Element::getOrCreateTextBoxBuffer (box->getTree(), false);
        DocumentBuffer::ElementList elements;
        for (int i = 0; i < characters; ++i)
            elements.push_back (DocumentBufferElement::makeGlyph (i % 600 == 599 ? '\n' : words[i % words.length()], {}, 0));
        boxBuffer->insertRange (0, elements);
        document.getDocumentBuffer()->insertElement (0, std::move (box), nullptr);
        view = std::make_unique<DocumentView> (&document, host);
        view->finishLayoutNow (thread);
    }

    LayoutEngine& engine() { return *view->getLayoutEngine(); }

    // Selects the whole text of the box, the caret after its last character.
    void selectAll()
    {
        ScopedLayoutLock lock (view->getLayoutEngine());
        const auto last = juce::String (static_cast<int> (boxBuffer->size()) - 2);
        auto* first = viewscript::findByPath (engine(), "0/0");
        auto* end = viewscript::findByPath (engine(), "0/" + last);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (end, nullptr);
        auto& caret = view->getCursor();
        caret.setArea (first, Cursor::Edge::leading);
        caret.update (true);
        view->getSelection().startAt (caret);
        caret.setArea (end, Cursor::Edge::trailing);
        caret.update (true);
        view->getSelection().extendTo (caret);
    }

    // The text, every glyph's element and box, every line's and row's box, and the caret.
    juce::StringArray describe()
    {
        juce::StringArray lines;
        ScopedLayoutLock lock (view->getLayoutEngine());
        juce::String text;
        for (int i = 0; i < static_cast<int> (boxBuffer->size()); ++i)
            text << juce::String::charToString (static_cast<juce::juce_wchar> (DocumentBufferElement::getCharacter (boxBuffer->getElementTree (i))));
        lines.add (text);
        const auto boxText = [] (const AreaBox& b) {
            return juce::String (b.minX) + " " + juce::String (b.minY) + " " + juce::String (b.maxX) + " " + juce::String (b.maxY);
        };
        for (auto* a = engine().getRoot(); a != nullptr; a = a->next())
        {
            if (dynamic_cast<const GlyphArea*> (a) != nullptr)
                lines.add ("glyph " + viewscript::pathOf (a) + " " + boxText (a->getBounds()));
            else if (dynamic_cast<const TextRowArea*> (a) != nullptr)
                lines.add ("row " + boxText (a->getBounds()));
            else if (dynamic_cast<const TextRowsArea*> (a) != nullptr)
                lines.add ("line " + boxText (a->getBounds()));
        }
        // The caret's place in the text and its row (after the last character and before the
        // end of the text are one place).
        const auto caretBox = view->getCursor().getBounds();
        lines.add ("caret at " + juce::String (caretPosition()) + " " + juce::String (caretBox.getY()) + " "
                   + juce::String (caretBox.getHeight()));
        return lines;
    }

    // The caret's index in the box's text.
    int caretPosition()
    {
        auto& caret = view->getCursor();
        if (auto* p = caret.positionArea())
            return p->currentElementIndex();
        return -1;
    }

    viewscript::RecordingHost host;
    Document document;
    DocumentBuffer* boxBuffer = nullptr;
    LayoutThread thread;
    std::unique_ptr<DocumentView> view;
};

enum class LargeEdit
{
    deleteAndUndo,
    cutAndUndo,
    cutAndPaste
};

// Runs the edit on the whole text of the box and answers the children the layout linked into
// containers one at a time meanwhile.
std::uint64_t linkedChildrenFor (LongTextBox& box, LargeEdit edit)
{
    box.selectAll();
    const auto before = box.engine().getLinkedChildCount();
    if (edit == LargeEdit::deleteAndUndo)
        EXPECT_TRUE (box.view->deleteSelection());
    else
        EXPECT_TRUE (box.view->cutSelection());
    box.view->finishLayoutNow (box.thread);
    if (edit == LargeEdit::cutAndPaste)
        EXPECT_TRUE (box.view->paste());
    else
        EXPECT_TRUE (box.view->undo());
    box.view->finishLayoutNow (box.thread);
    return box.engine().getLinkedChildCount() - before;
}
} // namespace

// Deleting or cutting the whole text of a long text box and bringing it back (undo, or a paste
// of what was cut) reflows it with moves that grow with the text, not with the text times its
// lines: eight times the text costs at most about eight times the moves.
TEST_F (DocumentViewFixture, ALargeEditAndItsUndoReflowWithMovesLinearInTheText)
{
    for (const auto edit : { LargeEdit::deleteAndUndo, LargeEdit::cutAndUndo, LargeEdit::cutAndPaste })
    {
        // (One view at a time: each is laid out as the only one open.)
        constexpr int n = 2000;
        const auto smallMoves = linkedChildrenFor (*std::make_unique<LongTextBox> (n), edit);
        const auto largeMoves = linkedChildrenFor (*std::make_unique<LongTextBox> (8 * n), edit);
        EXPECT_GE (smallMoves, static_cast<std::uint64_t> (n)) << "every glyph area came back";
        EXPECT_LE (largeMoves, 9 * smallMoves) << "edit " << static_cast<int> (edit) << ": " << smallMoves << " moves at "
                                               << n << " characters, " << largeMoves << " at " << 8 * n;
    }
}

// After the whole text is deleted (or cut) and brought back, the text, every glyph's place,
// the lines and rows, and the caret (after the restored text) are as before the edit.
TEST_F (DocumentViewFixture, ALargeEditAndItsUndoRestoreTheTextLinesAndCaret)
{
    for (const auto edit : { LargeEdit::deleteAndUndo, LargeEdit::cutAndUndo, LargeEdit::cutAndPaste })
    {
        // (The text ends with a word, not with a line break.)
        LongTextBox box (2990);
        box.selectAll();
        box.view->getSelection().clear();
        const auto before = box.describe();
        ASSERT_GT (before.size(), 2990);
        ASSERT_TRUE (before[before.size() - 1].startsWith ("caret at 2990 ")) << before[before.size() - 1];
        linkedChildrenFor (box, edit);
        {
            ScopedLayoutLock lock (box.view->getLayoutEngine());
            EXPECT_EQ (box.boxBuffer->size(), 2991u);
        }
        const auto after = box.describe();
        ASSERT_EQ (after.size(), before.size()) << static_cast<int> (edit);
        for (int i = 0; i < before.size(); ++i)
            ASSERT_EQ (after[i], before[i]) << "edit " << static_cast<int> (edit) << ", line " << i;
    }
}

// A script's escapes read from the left, once each: a backslash before n (and, for the
// clipboard, before r) is a line end; any other backslash stays, and what an escape becomes is
// never read again.
TEST (ViewScriptText, EscapesAreReadFromTheLeftOnce)
{
    struct Case
    {
        const char* text;
        bool returns;
        const char* expected;
    };
    const Case cases[] = {
        { "a\\nb", false, "a\nb" },
        { "a\\r\\nb\\rc", true, "a\r\nb\rc" },
        { "a\\rb", false, "a\\rb" },
        { "\\\\n", false, "\\\n" },
        { "\\n\\n", true, "\n\n" },
        { "end\\", true, "end\\" },
        { "\\x \\t", true, "\\x \\t" },
        { "caf\xc3\xa9\\n\xc3\xa9t\xc3\xa9", false, "caf\xc3\xa9\n\xc3\xa9t\xc3\xa9" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (viewscript::withLineEscapes (juce::String::fromUTF8 (c.text), c.returns), juce::String::fromUTF8 (c.expected))
            << c.text;
}
