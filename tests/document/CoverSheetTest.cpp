/*
 * Checks when a document puts a cover on its views and what a cover sheet looks like once painted.
 * The decision tests attach an assignment to a document with two recording views, then compare the
 * texts those views were handed; states such as dismissed or graded have to be set before
 * attaching, because attaching already builds the cover. The painting tests construct a sheet
 * directly, give it a size, render it into an image and measure where dark or white pixels lie.
 * They skip themselves when there is no display, a condition the decision tests do not have.
 */
#include "document/CoverSheet.h"
#include "document/CoverText.h"
#include "document/Document.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
const juce::String timedNote ("This is a timed assignment.  Click on the timer button located in the top bar to start.");

// Stands in for a real view by recording the calls it receives. Each insertion appends to covers,
// so the size of that list tells how often a cover was shown, and a removal only raises the
// counter without taking a cover back out.
struct CoverView : DocumentViewBase
{
    void setDocument (Document* d) override { document = d; }

    void insertCoverSheet (const juce::String& title, const juce::String& body, const juce::String& note) override
    {
        covers.push_back (CoverText { title, body, note });
    }

    void removeCoverSheet() override { ++removals; }

    Document* document = nullptr;
    std::vector<CoverText> covers;
    int removals = 0;
};

// Cloud data holding one course and one assignment under one key.
struct FakeCloud : CloudData
{
    juce::ValueTree findAssignmentData (const AssignmentInstanceKey& key, const juce::Identifier& typeName) override
    {
        // The request is noted before the key is compared, so asked also holds the lookups that
        // find nothing.
        asked.push_back ({ key, typeName.toString() });

        // An unknown key yields an invalid tree, and the document then uses the records attached
        // to it.
        if (! (key == known))
            return {};

        return typeName == juce::Identifier ("CourseData") ? course
             : typeName == juce::Identifier ("AssignmentData") ? assignment
                                                               : juce::ValueTree();
    }

    // Equal to the key that StudentDocument::attach passes, so lookups succeed until a test
    // changes this one.
    AssignmentInstanceKey known { "c1", "s2", "d3" };
    juce::ValueTree course { "CourseData" }, assignment { "AssignmentData" };
    std::vector<std::pair<AssignmentInstanceKey, juce::String>> asked;
};

juce::ValueTree assignmentOfType (int type, const juce::String& title = "Chorale 3")
{
    juce::ValueTree assignment ("AssignmentData");
    assignment.setProperty ("assignmenttype", type, nullptr);
    assignment.setProperty ("title", title, nullptr);
    return assignment;
}

juce::ValueTree courseTitled (const juce::String& title)
{
    juce::ValueTree course ("CourseData");
    course.setProperty ("title", title, nullptr);
    return course;
}

// A student's document with two views, before the assignment is attached.
DocumentServices withCloud (doctest::Fakes& fakes, CloudData* cloud)
{
    // The other services stay as the fakes supply them. With a null cloud the cover is built from
    // the attached records.
    auto services = fakes.services();
    services.cloud = cloud;
    return services;
}

// Owns the fakes, both views and the document, so that a test needs one local variable and gets
// the order of construction and destruction right.
struct StudentDocument
{
    // Members are initialised in the order of their declaration, not of this list: fakes is ready
    // when withCloud uses it, and the views exist before their addresses go to addView.
    explicit StudentDocument (CloudData* cloud = nullptr) : document (withCloud (fakes, cloud))
    {
        fakes.userData.setProperty ("role", 1, nullptr);
        fakes.userData.setProperty ("permissions", 0, nullptr);
        document.addView (&first);
        document.addView (&second);
    }

    // Attaching is enough to make the views receive their cover; the tests read covers right after
    // this call. The assignment's title is the default "Chorale 3", and an empty course title
    // leaves the "Course:" line out of the body.
    void attach (int type, const juce::String& course = "Theory I")
    {
        document.setAssignmentInfo (courseTitled (course), assignmentOfType (type), { "c1", "s2", "d3" }, {}, {});
    }

    // Has to stay above document, whose initialiser reads it.
    doctest::Fakes fakes;
    CoverView first, second; // outlive the document, which detaches them
    Document document;
};
} // namespace

TEST (CoverSheetDecision, EveryViewShowsTheCoverOfAnAssignmentWithWorkToDo)
{
    StudentDocument s;
    s.attach (2);
    // Type 2 adds no sentence about a mode, so the course line is followed by a blank line and the
    // sentence on attempts alone. The empty note marks an assignment without a timer.
    const CoverText expected { "Chorale 3", "Course: Theory I\n\nYou may take this assignment as many times as you want.", {} };

    for (auto* view : { &s.first, &s.second })
    {
        ASSERT_EQ (view->covers.size(), 1u);
        EXPECT_EQ (view->covers[0], expected);
    }
}

TEST (CoverSheetDecision, NoCoverWhenDismissedGradedQueuedOrNoAssignment)
{
    struct Case
    {
        const char* name;
        int type;
        bool dismissed, graded, queued;
        size_t covers;
    };

    // A timed assignment (770) overrides only the dismissal: dismissed it still gets a cover,
    // queued it gets none, just like type 2. The value 1026 shows that being graded also stops the
    // cover when the incremental flag is set.
    const Case cases[] {
        { "work to do", 2, false, false, false, 1 },
        { "dismissed", 2, true, false, false, 0 },
        { "timed, dismissed: returns every time", 770, true, false, false, 1 },
        { "graded", 2, false, true, false, 0 },
        { "graded incrementally", 1026, false, true, false, 0 },
        { "queued for upload", 2, false, false, true, 0 },
        { "timed, queued", 770, false, false, true, 0 },
        { "no assignment", 0, false, false, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StudentDocument s;
        // A ValueTree is a handle to shared data, so properties set on this local variable change
        // the document's own root.
        auto root = s.document.getRoot();
        root.setProperty ("coverSheetDismissed", c.dismissed, nullptr);
        root.setProperty ("queuedForUpload", c.queued, nullptr);

        // One assessment in the report tree is what makes the document count as graded here.
        if (c.graded)
            s.document.getGradeReportTree().appendChild (juce::ValueTree ("GradeReportAssessment"), nullptr);

        // Comes after the state is set up, since the cover is decided during this call.
        s.attach (c.type);
        EXPECT_EQ (s.first.covers.size(), c.covers);
        EXPECT_EQ (s.second.covers.size(), c.covers);
    }
}

TEST (CoverSheetDecision, TimedCoverReturnsWheneverTheTextIsBuilt)
{
    StudentDocument s;
    // First of the two covers counted below; buildCoverText adds the second although the dismissal
    // was stored in between.
    s.attach (770, "");
    s.document.getRoot().setProperty ("coverSheetDismissed", true, nullptr);
    s.document.buildCoverText();
    ASSERT_EQ (s.first.covers.size(), 2u);
    EXPECT_EQ (s.first.covers[1], (CoverText { "Chorale 3", "You may take this assignment only one time.", timedNote }));
}

TEST (CoverSheetDecision, RecordsComeFromTheCloudDataWhenItHasThem)
{
    // Declared before the document that is given its address, so it is destroyed after it.
    FakeCloud cloud;
    cloud.course = courseTitled ("Harmony II");
    cloud.assignment = assignmentOfType (1025, "From the server");

    StudentDocument s (&cloud);

    // The attached records differ from the cloud's in title, course and type, so each part of the
    // cover shows its source. Had the attached type 2 been used, the body would lack the PRACTICE
    // MODE sentence that 1025 brings.
    s.attach (2, "Attached course");
    ASSERT_EQ (s.first.covers.size(), 1u);
    EXPECT_EQ (s.first.covers[0].title, "From the server");
    EXPECT_EQ (s.first.covers[0].body,
               "Course: Harmony II\n\nThis assignment is in PRACTICE MODE and can be incrementally graded as you work "
               "on it.  You may take this assignment as many times as you want.");
    ASSERT_FALSE (cloud.asked.empty());
    EXPECT_EQ (cloud.asked[0].first, cloud.known);

    // Records the cloud data lacks are those attached to the document.
    cloud.known = { "other", "s2", "d3" };
    // The cloud now knows another key, so its lookup fails and the same document goes back to
    // "Chorale 3" and "Attached course".
    s.document.buildCoverText();
    ASSERT_EQ (s.first.covers.size(), 2u);
    EXPECT_EQ (s.first.covers[1].title, "Chorale 3");
    EXPECT_EQ (s.first.covers[1].body, "Course: Attached course\n\nYou may take this assignment as many times as you want.");
}

//==============================================================================
namespace
{
// Draws a 10 by 10 square filled with the requested colour. That makes the icon easy to find among
// the painted pixels, and its size on the sheet shows whether it was scaled.
struct FakeIcons : IconSource
{
    std::unique_ptr<juce::Drawable> getIcon (int id, juce::Colour colour) override
    {
        requests.push_back ({ id, colour });
        auto square = std::make_unique<juce::DrawableRectangle>();
        square->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
        square->setFill (colour);
        return square;
    }

    std::vector<std::pair<int, juce::Colour>> requests;
};

// An empty DISPLAY counts as none, the same as an unset one.
bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

// The sheet needs its size before this call, because the image takes its dimensions from it. Child
// components are painted too, which is why the button's text shows up in the image.
juce::Image paintSheet (CoverSheet& sheet)
{
    juce::Image image (juce::Image::RGB, sheet.getWidth(), sheet.getHeight(), true);
    juce::Graphics g (image);
    sheet.paintEntireComponent (g, false);
    return image;
}

// The bounds of the pixels that satisfy the test; empty when none does.
template <typename Test>
juce::Rectangle<int> boundsOfPixels (const juce::Image& image, Test&& test)
{
    juce::Rectangle<int> bounds;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                // Each pixel is a rectangle of one by one, so right and bottom lie one past the
                // last match: pixels at x 3 and 7 give left 3, right 8 and width 5.
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }

    return bounds;
}

// The sheet's background has brightness 250 / 255, about 0.98, and is far from dark. Pale pixels
// at the smoothed edges of letters are not counted either, so measured text can be slightly
// smaller than its layout.
bool isDark (juce::Colour c) { return c.getBrightness() < 0.5f; }

// The bounds of the dark pixels above the component (the button draws its own text).
juce::Rectangle<int> textAbove (const juce::Image& image, const juce::Component& below)
{
    // The clip starts at the sheet's origin, so the resulting bounds can be compared with
    // component positions directly.
    return boundsOfPixels (image.getClippedImage ({ 0, 0, image.getWidth(), below.getY() }), isDark);
}
} // namespace

TEST (CoverSheet, UntimedSheetHasACentredOkButtonThatDismissesIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    CoverView view;
    FakeIcons icons;
    CoverSheet sheet (view, &icons, "Chorale 3", "Course: Theory I\n\nThis assignment is ungraded.", {});
    sheet.setSize (800, 600);

    EXPECT_TRUE (icons.requests.empty());
    ASSERT_EQ (sheet.getNumChildComponents(), 1);
    auto* button = dynamic_cast<juce::TextButton*> (sheet.getChildComponent (0));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "OK");
    EXPECT_TRUE (button->isVisible());
    // Moving the bounds to the origin compares the size alone; the horizontal position is checked
    // next, (800 - 50) / 2 = 375.
    EXPECT_EQ (button->getBounds().withPosition (0, 0), juce::Rectangle<int> (50, 25));
    EXPECT_EQ (button->getX(), 375);

    const auto image = paintSheet (sheet);
    EXPECT_EQ (image.getPixelAt (0, 0), sheet.getBackground());
    EXPECT_EQ (sheet.getBackground(), juce::Colour (235, 250, 250));

    // The text ends above the button: 16 below the body's layout, whose last line ends a
    // little above the layout's bottom.
    const auto text = textAbove (image, *button);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (button->getY() - text.getBottom(), 16);
    EXPECT_LE (button->getY() - text.getBottom(), 16 + 10);
    EXPECT_GT (text.getHeight(), 25 + 8 + 3 * 10); // title and three body lines

    // Calls the handler directly, so no mouse event or message loop is needed.
    sheet.buttonClicked (button);
    EXPECT_EQ (view.removals, 1);
}

TEST (CoverSheet, TimedSheetShowsTheWhiteTimerIconBesideItsNoteAndNoButton)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    CoverView view;
    FakeIcons icons;
    CoverSheet sheet (view, &icons, "Quiz 1", "You may take this assignment only one time.", timedNote);
    sheet.setSize (1000, 700);

    ASSERT_EQ (icons.requests.size(), 1u);
    EXPECT_EQ (icons.requests[0].first, 19);
    EXPECT_EQ (icons.requests[0].second, juce::Colours::white);
    EXPECT_EQ (sheet.getNumChildComponents(), 0);

    const auto image = paintSheet (sheet);
    // The background cannot pass as white: its brightness is about 0.98 and its saturation 15 /
    // 250 = 0.06, both outside these limits.
    const auto icon = boundsOfPixels (image, [] (juce::Colour c) { return c.getBrightness() > 0.99f && c.getSaturation() < 0.01f; });
    EXPECT_NEAR (icon.getWidth(), 32, 1);
    EXPECT_NEAR (icon.getHeight(), 32, 1);

    // The note lies right of the icon, 8 apart, on the same top line.
    const auto noteArea = boundsOfPixels (image.getClippedImage ({ icon.getRight(), icon.getY(), 1000 - icon.getRight(), icon.getHeight() }), isDark);
    ASSERT_FALSE (noteArea.isEmpty());
    // The clipped image begins at the icon's right edge, so this x is the gap itself. It may be
    // one less than 8 through rounding, or a little more where the first letter starts late.
    EXPECT_GE (noteArea.getX(), 8 - 1);
    EXPECT_LE (noteArea.getX(), 8 + 4);
}

TEST (CoverSheet, EmptyBodyLeavesTitleAndButton)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    CoverView view;
    // Without a note no icon is needed, so a null icon source will do.
    CoverSheet sheet (view, nullptr, "Title only", {}, {});
    sheet.setSize (400, 300);
    ASSERT_EQ (sheet.getNumChildComponents(), 1);
    const auto* button = sheet.getChildComponent (0);
    EXPECT_EQ (button->getX(), 175);

    const auto text = textAbove (paintSheet (sheet), *button);
    ASSERT_FALSE (text.isEmpty());
    // 16 below the title's layout; its descenders may reach into the layout's last pixel row.
    EXPECT_GE (button->getY() - text.getBottom(), 15);
    EXPECT_LT (text.getHeight(), 25);
    // Title height 25 and a gap of 8 and 8 below the block: the button starts 41 below the title's top.
    EXPECT_NEAR (button->getY() - (300 - (25 + 25 + 16)) * 0.4f, 25 + 16, 1.0f);
}
