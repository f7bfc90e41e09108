/*
 * Drives the assignment browser panel through a rig that joins it to a fake cloud server, a queue
 * of held background jobs and a settings tree. A test signs in, queues the server's replies and
 * then lets the held jobs finish, so the replies must be queued before the jobs run. After that it
 * reads back the rows, the fetch states and the overlay that covers the panel during a fetch. One
 * test needs a real window for its pointer events, and the last one measures how the work of
 * adding rows grows, on trees filled without the server.
 */
#include "cloud/BrowserTestSupport.h"
#include "support/CpuGrowth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace browsertest;

namespace
{
// Gives null when no course is shown (no root), when the index is past the last row, or when the
// row is of another type. Callers can therefore also use it to assert that a set is not there.
AssignmentSetItem* setRow (AssignmentPanel& panel, int index)
{
    auto* root = panel.getRootItem();
    return root != nullptr ? dynamic_cast<AssignmentSetItem*> (root->getSubItem (index)) : nullptr;
}
} // namespace

TEST (AssignmentBrowser, SignedOutShowsTheBrowserTitleOnly)
{
    BrowserRig rig;
    auto& panel = *rig.panel;
    EXPECT_EQ (panel.getTitleLabel().getText(), "Assignment Browser");
    EXPECT_TRUE (panel.getTitleLabel().isVisible());
    EXPECT_FALSE (panel.getCourseBox().isVisible());
    EXPECT_FALSE (panel.getCloseButton().isVisible());
    // Also when the main component places it as a drop-down.
    panel.setCloseButtonVisible (true);
    EXPECT_FALSE (panel.getCloseButton().isVisible());
    EXPECT_EQ (panel.getTree().getRootItem(), nullptr);
    EXPECT_EQ (panel.getTree().getName(), "AssignmentTree");
    EXPECT_EQ (panel.getIdentifier().toString(), "AssignmentPanel");
    // The position checks below all rest on this width: the course box starts at (300 - 160) / 2 =
    // 70.
    EXPECT_EQ (panel.getWidth(), 300);
    EXPECT_FALSE (panel.hasFetchingOverlay());
    // The title row: a 160 by 32 course box centred in the top 32 pixels inside an 8-pixel
    // margin; the tree 12 pixels below.
    EXPECT_EQ (panel.getCourseBox().getBounds(), juce::Rectangle<int> (70, 8, 160, 32));
    // The top is 8 + 32 + 12 = 52 and the width 300 - 2 * 8 = 284. The bottom edge is 52 + 540 =
    // 592.
    EXPECT_EQ (panel.getTree().getBounds(), juce::Rectangle<int> (8, 52, 284, 540));
}

TEST (AssignmentBrowser, TheTitleRowFollowsTheNumberOfCourses)
{
    struct Case
    {
        const char* name;
        juce::StringArray courses;
        juce::String title;
        bool titleShown, boxShown;
        int selected;
        bool setsFetched;
    };
    // A single course is selected without being asked for and its title takes the place of the
    // box. With two courses nothing is selected (-1) and no fetch starts until the user picks one.
    const Case cases[] = {
        { "none", {}, "No Veltrana courses associated with the account s@school.test.", true, false, -1, false },
        { "one", { course ("c1", "Harmony I") }, "Harmony I", true, false, 0, true },
        { "two", { course ("c1", "Harmony I"), course ("c2", "Counterpoint") }, "Assignments", false, true, -1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrowserRig rig;
        rig.signIn (c.courses);
        auto& panel = *rig.panel;
        EXPECT_EQ (panel.getTitleLabel().isVisible(), c.titleShown);
        if (c.titleShown)
        {
            EXPECT_EQ (panel.getTitleLabel().getText(), c.title);
        }
        EXPECT_EQ (panel.getCourseBox().isVisible(), c.boxShown);
        EXPECT_EQ (panel.getSelectedCourseIndex(), c.selected);
        // Signing in leaves the fetch of the sets held in the queue, so a waiting job is the sign
        // that a course was selected.
        EXPECT_EQ (rig.jobs.size(), c.setsFetched ? 1u : 0u);
        // The jobs have not been completed here: the root exists as soon as a course is selected,
        // before its sets arrive.
        EXPECT_EQ (panel.getRootItem() != nullptr, c.setsFetched);
        // Shown exactly in the drop-down location.
        EXPECT_FALSE (panel.getCloseButton().isVisible());
    }
}

TEST (AssignmentBrowser, TwoRefreshesListEachCourseOnceAndTheDropDownShowsClose)
{
    BrowserRig rig;
    // Location 4 is the drop-down, the place where the close button is shown. It is set before
    // signing in, so the panel is filled with the location already known.
    rig.guiSettings.setProperty (settingsKeys::assignmentPanelLocation, 4, nullptr);
    rig.signIn ({ course ("c1", "Harmony I"), course ("c2", "Counterpoint"), course ("c3", "Form") });
    // Signing in has already filled the box. This second filling must replace the three items, not
    // bring them to six.
    rig.panel->refresh();
    auto& box = rig.panel->getCourseBox();
    ASSERT_EQ (box.getNumItems(), 3);
    // Ids start at 1 because a combo box uses id 0 for "nothing selected". Id 2 below therefore
    // means course index 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (box.getItemId (i), i + 1);
    EXPECT_EQ (box.getItemText (1), "Counterpoint");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Select Course");
    EXPECT_TRUE (rig.panel->getCloseButton().isVisible());
    // The right edge keeps the 8-pixel margin: 300 - 8 = 292.
    EXPECT_EQ (rig.panel->getCloseButton().getBounds().getRight(), 292);
    EXPECT_EQ (rig.panel->getCloseButton().getY(), 8);

    // Picking a course shows it and fetches its sets; "Close" hides the drop-down.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (rig.panel->getSelectedCourseIndex(), 1);
    rig.server.queue (reply (setsReply ({ "s1", "s2" })));
    rig.jobs.completeAll();
    EXPECT_EQ (rowTexts (*rig.panel), juce::StringArray ({ "1. Set s1", "2. Set s2" }));
    rig.panel->getCloseButton().triggerClick();
    // triggerClick() posts the click as a message, so the setting changes only once the message
    // loop has run.
    BrowserRig::pump();
    EXPECT_FALSE ((bool) rig.guiSettings[settingsKeys::assignmentPanelVisible]);

    // Signing out empties everything.
    rig.client->signOut();
    rig.panel->refresh();
    EXPECT_EQ (rig.panel->getTitleLabel().getText(), "Assignment Browser");
    EXPECT_EQ (rig.panel->getCourseBox().getNumItems(), 0);
    EXPECT_EQ (rig.panel->getTree().getRootItem(), nullptr);
}

TEST (AssignmentBrowser, AFetchingSetShowsFetchingAndSwallowsClicksUntilItsCompletion)
{
    BrowserRig rig;
    rig.signIn ({ course ("c1", "Harmony I") });
    rig.server.queue (reply (setsReply ({ "s1" })));
    rig.jobs.completeAll();
    // This pointer is used through the whole test, which works because a fetch of assignments adds
    // to the set's row and does not replace it. A refresh would make new rows.
    auto* set = setRow (*rig.panel, 0);
    ASSERT_NE (set, nullptr);
    EXPECT_FALSE (rig.panel->hasFetchingOverlay());

    EXPECT_EQ (set->getFetchingText(), "");
    // Opening the row starts the fetch at once: state 1 and the overlay are there before any job
    // has run. In this test state 0 is idle, 1 is fetching and 2 is fetched.
    set->setOpen (true);
    EXPECT_TRUE (set->hasFetchState (1));
    EXPECT_EQ (set->getFetchingText(), "Fetching...");
    ASSERT_TRUE (rig.panel->hasFetchingOverlay());
    auto* overlay = rig.panel->getFetchingOverlay();
    EXPECT_EQ (overlay->getBounds(), rig.panel->getLocalBounds());
    // A disabled component still takes the hit test, so clicks land on the overlay and go no
    // further.
    EXPECT_FALSE (overlay->isEnabled());
    EXPECT_TRUE (overlay->isAlwaysOnTop());
    // The point (150, 300) lies well inside the tree's bounds, so without the overlay the tree or
    // something in it would be found here.
    EXPECT_EQ (rig.panel->getComponentAt (150, 300), overlay);

    // A failure leaves the set empty and idle; closing and reopening fetches again.
    rig.server.queue (FakeCloudServer::reply (500, "<html>down</html>"));
    rig.server.queue (FakeCloudServer::reply (500, "<html>down</html>"));
    rig.jobs.completeAll();
    // A failure goes back to 0, not on to 2, so that the set does not count as fetched with no
    // assignments.
    EXPECT_TRUE (set->hasFetchState (0));
    EXPECT_EQ (set->getNumSubItems(), 0);
    EXPECT_FALSE (rig.panel->hasFetchingOverlay());
    set->setOpen (false);
    set->setOpen (true);
    // Exactly one job: closing the set must not have started a fetch of its own.
    ASSERT_EQ (rig.jobs.size(), 1u);
    rig.server.queue (reply (assignmentsReply ({ assignment ("d1"), assignment ("d2") })));
    rig.jobs.completeAll();
    EXPECT_TRUE (set->hasFetchState (2));
    EXPECT_EQ (set->getNumSubItems(), 2);
    EXPECT_FALSE (rig.panel->hasFetchingOverlay());

    // Reopening a fetched set fetches again: an assignment published meanwhile appears after
    // the ones listed, which stay once each.
    set->setOpen (false);
    EXPECT_EQ (rig.jobs.size(), 0u) << "closing fetches";
    set->setOpen (true);
    ASSERT_EQ (rig.jobs.size(), 1u) << "reopening a fetched set does not ask the service";
    EXPECT_TRUE (rig.panel->hasFetchingOverlay());
    // The reply holds the full list again, not just what is new. The rows for d1 and d2 must be
    // recognised by key and left alone while d3 is added.
    rig.server.queue (reply (assignmentsReply ({ assignment ("d1"), assignment ("d2"), assignment ("d3") })));
    rig.jobs.completeAll();
    EXPECT_TRUE (set->hasFetchState (2));
    EXPECT_FALSE (rig.panel->hasFetchingOverlay());
    // Numbering restarts inside each set, which is why the set and its first assignment both begin
    // with "1.".
    EXPECT_EQ (rowTexts (*rig.panel), juce::StringArray ({ "1. Set s1", "1. Title d1", "2. Title d2", "3. Title d3" }));
}

// The browser shown again (Content, or the drop-down after a download) asks for the
// assignments of each open set, once, and adds the new ones; closed sets ask nothing.
TEST (AssignmentBrowser, ShownAgainTheOpenSetsFetchTheirAssignments)
{
    BrowserRig rig;
    rig.signIn ({ course ("c1", "Harmony I") });
    rig.server.queue (reply (setsReply ({ "s1", "s2" })));
    rig.jobs.completeAll();
    auto* open = setRow (*rig.panel, 0);
    ASSERT_NE (open, nullptr);
    rig.panel->setShown (true);
    // Showing the panel looks for open sets, and both are still closed.
    EXPECT_EQ (rig.jobs.size(), 0u) << "no set is open yet";
    open->setOpen (true);
    rig.server.queue (reply (assignmentsReply ({ assignment ("d1") })));
    rig.jobs.completeAll();
    ASSERT_EQ (rowTexts (*rig.panel), juce::StringArray ({ "1. Set s1", "1. Title d1", "2. Set s2" }));

    rig.panel->setShown (false);
    EXPECT_EQ (rig.jobs.size(), 0u) << "hiding fetches";
    // Counted before the panel is shown again, so that the requests made for signing in, the sets
    // and the first opening are left out of the comparison.
    const auto sentBefore = rig.sentFunctions().size();
    rig.panel->setShown (true);
    ASSERT_EQ (rig.jobs.size(), 1u);
    rig.server.queue (reply (assignmentsReply ({ assignment ("d1"), assignment ("d2") })));
    rig.jobs.completeAll();
    const auto sent = rig.sentFunctions();
    // One more request than before: the open set s1 is asked about and the closed s2 is not.
    ASSERT_EQ (sent.size(), sentBefore + 1);
    EXPECT_EQ (sent[sent.size() - 1], "fetch_assignments");
    // The new row goes under its own set, ahead of the row of s2, and does not land at the end of
    // the tree.
    EXPECT_EQ (rowTexts (*rig.panel), juce::StringArray ({ "1. Set s1", "1. Title d1", "2. Title d2", "2. Set s2" }));
    EXPECT_FALSE (rig.panel->hasFetchingOverlay());
}

TEST (AssignmentBrowser, ItemsAreFoundByKeysThatHoldSlashes)
{
    BrowserRig rig;
    // With slashes in all three keys, a joined path such as c/1/s/2/d/3 cannot be split back into
    // its parts by looking for slashes. Items must be found by comparing whole keys.
    rig.signIn ({ course ("c/1", "Harmony I") });
    rig.server.queue (reply (setsReply ({ "s/2" })));
    rig.jobs.completeAll();
    auto* set = setRow (*rig.panel, 0);
    ASSERT_NE (set, nullptr);
    set->setOpen (true);
    rig.server.queue (reply (assignmentsReply ({ assignment ("d/3", "\"submissioncount\": 1") })));
    rig.jobs.completeAll();
    EXPECT_TRUE (set->hasFetchState (2));
    EXPECT_FALSE (rig.panel->hasFetchingOverlay());
    ASSERT_EQ (set->getNumSubItems(), 1);

    auto* doc = dynamic_cast<AssignmentDocItem*> (set->getSubItem (0));
    ASSERT_NE (doc, nullptr);
    // The key is handed over as three separate parts, so nothing has to be split.
    EXPECT_EQ (rig.panel->findDocItem ({ "c/1", "s/2", "d/3" }), doc);
    doc->setOpen (true);
    auto* history = doc->findGradeRecordList();
    ASSERT_NE (history, nullptr);
    // The grade records have a fetch of their own, started by opening the list and not by opening
    // the assignment.
    history->setOpen (true);
    EXPECT_TRUE (rig.panel->hasFetchingOverlay());
    rig.server.queue (reply (recordsReply ({ "c/1_s/2_d/3_a" })));
    rig.jobs.completeAll();
    EXPECT_TRUE (history->hasFetchState (2));
    EXPECT_EQ (history->getNumSubItems(), 1);
    EXPECT_FALSE (rig.panel->hasFetchingOverlay());

    // A download of it ends its fetching state.
    doc->setFetchState (1, true);
    EXPECT_TRUE (rig.panel->hasFetchingOverlay());
    // With this status the assignment returns to state 0, while status 200 in the drop-down test
    // takes it to state 2. The overlay has to go in both cases.
    rig.panel->updateDocumentItem ({ "c/1", "s/2", "d/3" }, 1203, {});
    EXPECT_TRUE (doc->hasFetchState (0));
    EXPECT_FALSE (rig.panel->hasFetchingOverlay());
}

TEST (AssignmentBrowser, ASignOutOrRefreshDuringAFetchRemovesTheOverlay)
{
    for (const bool signOut : { true, false })
    {
        SCOPED_TRACE (signOut ? "sign-out" : "refresh");
        BrowserRig rig;
        rig.signIn ({ course ("c1", "Harmony I") });
        rig.server.queue (reply (setsReply ({ "s1" })));
        rig.jobs.completeAll();
        setRow (*rig.panel, 0)->setOpen (true);
        ASSERT_TRUE (rig.panel->hasFetchingOverlay());
        rig.server.queue (reply (assignmentsReply ({ assignment ("d1") })));
        // The work of the job is done here, but its completion is kept back. It can then be run
        // after the tree it was meant for has been replaced.
        auto late = rig.jobs.workAndKeep();

        if (signOut)
            rig.client->signOut();
        // Refreshing replaces the rows, so the set that was fetching is gone and can no longer end
        // its own fetching state. The overlay must be removed along with it.
        rig.panel->refresh();
        EXPECT_FALSE (rig.panel->hasFetchingOverlay());

        // The late completion changes nothing and clicks reach the panel's controls.
        for (auto& job : late)
            job->completion();
        EXPECT_FALSE (rig.panel->hasFetchingOverlay());
        if (! signOut)
        {
            // The refreshed tree's own set is idle and still opens.
            auto* set = setRow (*rig.panel, 0);
            EXPECT_EQ (set, nullptr); // its sets are being fetched again
            // The one waiting job is the fetch of the sets begun by the refresh. The late
            // completion has added none.
            ASSERT_EQ (rig.jobs.size(), 1u);
            rig.server.queue (reply (setsReply ({ "s1" })));
            rig.jobs.completeAll();
            ASSERT_NE (setRow (*rig.panel, 0), nullptr);
            // The new row for s1 starts idle: the late reply belonged to the old row with the same
            // key and must not mark this one as fetched.
            EXPECT_TRUE (setRow (*rig.panel, 0)->hasFetchState (0));
        }
        // The same point as in the test of the overlay itself, now expected to reach something
        // other than the overlay.
        EXPECT_NE (rig.panel->getComponentAt (150, 300), rig.panel->getFetchingOverlay());
    }
}

TEST (AssignmentBrowser, CompletionsAddRowsOnlyForTheShownCourseAndNeverTwice)
{
    BrowserRig rig;
    rig.signIn ({ course ("c1", "Harmony I"), course ("c2", "Counterpoint") });
    // Each selection leaves a fetch waiting, so two jobs are held. They take the replies in the
    // order queued: a1 and a2 for the first course, b1 for the second.
    rig.panel->selectCourse (0);
    rig.panel->selectCourse (1);
    // The first course's sets arrive after the second was chosen: they are not shown.
    rig.server.queue (reply (setsReply ({ "a1", "a2" })));
    rig.server.queue (reply (setsReply ({ "b1" })));
    rig.jobs.completeAll();
    EXPECT_EQ (rowTexts (*rig.panel), juce::StringArray ({ "1. Set b1" }));

    // A repeated completion adds nothing twice.
    rig.panel->addAssignmentSets ("/c2");
    // The path names the course that is not shown, so the call must be ignored even though that
    // course's sets have been received.
    rig.panel->addAssignmentSets ("/c1");
    EXPECT_EQ (rowTexts (*rig.panel), juce::StringArray ({ "1. Set b1" }));

    auto* set = setRow (*rig.panel, 0);
    set->setOpen (true);
    rig.server.queue (reply (assignmentsReply ({ assignment ("d1") })));
    rig.jobs.completeAll();
    rig.panel->addAssignmentDocuments ("/c2/b1", 200);
    // The set key matches the open row but the course does not. Comparing the set key alone would
    // take this call for the shown set.
    rig.panel->addAssignmentDocuments ("/c1/b1", 200);
    EXPECT_EQ (set->getNumSubItems(), 1);

    auto* doc = dynamic_cast<AssignmentDocItem*> (set->getSubItem (0));
    doc->setOpen (true);
    doc->findGradeRecordList()->setOpen (true);
    rig.server.queue (reply (recordsReply ({ "r1", "r2" })));
    rig.jobs.completeAll();
    rig.panel->addGradeRecords ({ "c2", "b1", "d1" }, 200);
    rig.panel->addGradeRecords ({ "c1", "b1", "d1" }, 200);
    EXPECT_EQ (doc->findGradeRecordList()->getNumSubItems(), 2);
    // Row 6 is the first grade record: row 0 is the set, row 1 the assignment, and rows 2 to 5 are
    // type, due date, grading policy and grading history. The text from " on " onward is left out
    // of the comparison.
    EXPECT_EQ (rowTexts (*rig.panel)[6].upToFirstOccurrenceOf (" on ", false, false), "Received B (85%)");
}

TEST (AssignmentBrowser, PropertyRowsDescribeTheAssignment)
{
    struct Case
    {
        const char* name;
        juce::String fields;
        juce::StringArray rows; // without the due date's value
        int type = -1;          // set on the stored record when not -1
    };
    // The time allowed is in seconds and is shown as minutes and seconds, so 3600 gives 60:00 and
    // 59 gives 00:59. That row is missing when the assignment is not timed. One submission takes
    // the singular, while 0 and 2 take the plural, and a missing count reads as 0. The type in the
    // first case is 2 + 256 * 7 = 1794.
    const Case cases[] = {
        { "timed incremental required",
          "\"timedassignment\": true, \"timedassignmenttime\": 3600, \"incrementalgrading\": true, "
          "\"filetype\": \"assignment\", \"submissioncount\": 1",
          { "Type: Incremental Timed Assignment", "Due date", "Time allowed: 60:00", "Grading policy: Single submission",
            "Grading History: 1 submission" },
          2 + 256 * (1 + 2 + 4) },
        { "timed 59 seconds", "\"timedassignment\": true, \"timedassignmenttime\": 59, \"filetype\": \"assignment\"",
          { "Type: Timed Assignment", "Due date", "Time allowed: 00:59", "Grading policy: Single submission",
            "Grading History: 0 submissions" } },
        { "single-submission practice", "\"filetype\": \"practice\"",
          { "Type: Practice", "Due date", "Grading policy: Single submission", "Grading History: 0 submissions" } },
        { "ungraded", "\"gradable\": false, \"submissioncount\": 2",
          { "Type: Ungraded", "Due date", "Grading policy: Multiple submission", "Grading History: 2 submissions" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrowserRig rig;
        rig.signIn ({ course ("c1", "Harmony I") });
        rig.server.queue (reply (setsReply ({ "s1" })));
        rig.jobs.completeAll();
        setRow (*rig.panel, 0)->setOpen (true);
        rig.server.queue (reply (assignmentsReply ({ assignment ("d1", c.fields) })));
        rig.jobs.completeAll();
        auto* doc = dynamic_cast<AssignmentDocItem*> (setRow (*rig.panel, 0)->getSubItem (0));
        ASSERT_NE (doc, nullptr);
        // The stored record is changed before the assignment is opened, so the rows read below
        // must agree with the changed value.
        if (c.type >= 0)
            doc->getRecord().setProperty (CloudKeys::assignmentType, c.type, nullptr);
        doc->setOpen (true);
        juce::StringArray rows;
        for (int i = 0; i < doc->getNumSubItems(); ++i)
        {
            const auto text = dynamic_cast<AssignmentTreeItemBase*> (doc->getSubItem (i))->getRowText();
            // Only the label is kept, so the expected rows need not contain a formatted date.
            rows.add (text.startsWith ("Due date: ") ? juce::String ("Due date") : text);
        }
        EXPECT_EQ (rows, c.rows);
    }
    EXPECT_EQ (formatMinutesSeconds (300), "05:00");
    // Minutes are not carried over into hours.
    EXPECT_EQ (formatMinutesSeconds (6000), "100:00");
    // The seconds are rounded before they are split: 59.5 becomes 60 and then 01:00. Rounding
    // after the split would give 00:60, and cutting off the fraction 00:59.
    EXPECT_EQ (formatMinutesSeconds (59.5), "01:00");
    // juce::Time counts months from 0, so 11 is December. The 30 seconds are there to show that
    // they are left out of the text.
    const auto due = juce::Time (2026, 11, 24, 17, 5, 30);
    EXPECT_EQ (formatBrowserTime (due), due.toString (true, true, false, false));
    EXPECT_TRUE (formatBrowserTime (due).endsWith ("5:05pm"));
}

TEST (AssignmentBrowser, AFinishedDownloadClosesTheDropDownOnly)
{
    // Location 4 is the drop-down; 1 stands for a place where the browser stays open after a
    // download.
    for (const int location : { 4, 1 })
    {
        SCOPED_TRACE (location);
        BrowserRig rig;
        rig.guiSettings.setProperty (settingsKeys::assignmentPanelLocation, location, nullptr);
        rig.signIn ({ course ("c1", "Harmony I") });
        rig.server.queue (reply (setsReply ({ "s1" })));
        rig.jobs.completeAll();
        setRow (*rig.panel, 0)->setOpen (true);
        rig.server.queue (reply (assignmentsReply ({ assignment ("d1") })));
        rig.jobs.completeAll();
        auto* doc = rig.panel->findDocItem ({ "c1", "s1", "d1" });
        ASSERT_NE (doc, nullptr);
        doc->setFetchState (1, true);
        rig.panel->updateDocumentItem ({ "c1", "s1", "d1" }, 200, {});
        EXPECT_TRUE (doc->hasFetchState (2));
        // The location 1 run also shows that the setting was true to begin with, so the false at
        // location 4 comes from the finished download.
        EXPECT_EQ ((bool) rig.guiSettings[settingsKeys::assignmentPanelVisible], location != 4);
    }
}

// A person rests the pointer on a set's disclosure triangle while the browser is rebuilt (a
// sign-out and a sign-in without a move of the mouse): the tree then follows the pointer over
// the new rows, and the rows that went are never reached again.
TEST (AssignmentBrowser, ThePointerOnARowWhenTheTreeIsRebuiltMovesOnOverTheNewRows)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
    // Marks the process as a standalone application, so that the framework installs its X
    // error handlers (a bare Xvfb has no window manager).
    struct StandaloneProcess
    {
        // The framework takes a process for a standalone application when this function pointer is
        // set. The function it points to just returns null.
        StandaloneProcess() { juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; }; }
        ~StandaloneProcess() { juce::JUCEApplicationBase::createInstance = previous; }
        // This initialiser runs before the constructor's body, so it saves the old pointer before
        // it is overwritten. The destructor puts it back, also when a failed assertion leaves the
        // test early.
        decltype (juce::JUCEApplicationBase::createInstance) previous = juce::JUCEApplicationBase::createInstance;
    } standalone;
    BrowserRig rig;
    rig.signIn ({ course ("c1", "Harmony I") });
    rig.server.queue (reply (setsReply ({ "s1", "s2" })));
    rig.jobs.completeAll();
    auto& panel = *rig.panel;
    panel.addToDesktop (0);
    // The window system shows a window some time after it is asked to, so the events have to be
    // pumped until the panel is really on screen.
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return panel.isShowing() && panel.getPeer() != nullptr; }));
    auto& tree = panel.getTree();
    auto* content = tree.getViewport()->getViewedComponent();
    ASSERT_NE (content, nullptr);

    // Each pointer event is stamped 50 ms after the one before, so the times run forward across
    // all calls.
    auto time = juce::Time::getMillisecondCounter();
    // Moves the pointer onto the disclosure triangle of the set row with this index.
    const auto pointAt = [&] (int index) -> juce::Component*
    {
        auto* set = setRow (panel, index);
        // The tree makes the components of its rows later, while messages are handled, so a row
        // just added may not have one yet.
        if (set == nullptr || ! pumpWindowEventsUntil ([&] { return tree.getItemComponent (set) != nullptr; }))
            return nullptr;
        const auto row = set->getItemPosition (false);
        // The triangle is drawn in the indent to the left of the row, so its centre is half an
        // indent before the row's x position.
        const juce::Point<int> triangle (row.getX() - tree.getIndentSize() / 2, row.getCentreY());
        // The row's position is relative to the tree's scrolled content, but the window expects
        // points relative to the panel, hence the conversion.
        panel.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                           panel.getLocalPoint (content, triangle).toFloat(), {},
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, time += 50);
        BrowserRig::pump();
        return tree.getItemComponent (set);
    };
    const auto underThePointer = [] (juce::Component* c)
    {
        // The null check matters: when pointAt() fails and nothing is under the pointer, both
        // sides would be null and compare equal.
        return c != nullptr && juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == c;
    };

    EXPECT_TRUE (underThePointer (pointAt (0)));

    // Signed out and in again, the pointer still where it was: every row is new.
    rig.client->signOut();
    panel.refresh();
    BrowserRig::pump();
    // The old rows are gone while the pointer has not moved. From here on, any use of the
    // component last under the pointer would touch a deleted row.
    EXPECT_EQ (panel.getRootItem(), nullptr);
    rig.signIn ({ course ("c1", "Harmony I") });
    rig.server.queue (reply (setsReply ({ "s1", "s2" })));
    rig.jobs.completeAll();
    BrowserRig::pump();
    ASSERT_EQ (rowTexts (panel), juce::StringArray ({ "1. Set s1", "2. Set s2" }));

    // The pointer moves on to the second row's triangle, then back to the first's.
    for (const int index : { 1, 0 })
    {
        SCOPED_TRACE (index);
        EXPECT_TRUE (underThePointer (pointAt (index)));
    }
    panel.removeFromDesktop();
}

namespace
{
// A browser showing one course with one set, whose record holds count assignments (and the
// first assignment count grade records), put in the client's trees as its replies leave them.
struct LargeSetRig
{
    explicit LargeSetRig (std::int64_t count)
    {
        NetworkManager::Services s;
        s.jobs = &jobs;
        client = std::make_unique<NetworkManager> (s);
        client->setSignedIn (true);
        // Made apart and put in whole: the client's trees are told of every change.
        juce::ValueTree made ("Courses");
        auto course = findOrCreateCourse (made, "c1");
        course.setProperty (DocumentKeys::title, "Harmony I", nullptr); // a course box row needs a text
        auto setTree = findOrCreateAssignmentSet (course, "b1");
        for (std::int64_t i = 0; i < count; ++i)
        {
            juce::ValueTree assignment (DocumentKeys::assignmentDataType);
            assignment.setProperty (CloudKeys::docKey, "d" + juce::String (i), nullptr);
            setTree.appendChild (assignment, nullptr);
        }
        // The grade records go into the first assignment, so count must be at least 1.
        auto first = setTree.getChild (0);
        for (std::int64_t i = 0; i < count; ++i)
        {
            juce::ValueTree record (CloudKeys::assignmentRecordDataType);
            record.setProperty (CloudKeys::instanceId, "r" + juce::String (i), nullptr);
            first.appendChild (record, nullptr);
        }
        // A ValueTree can have one parent at a time, so the course must leave the temporary tree
        // before it can join the client's.
        made.removeChild (course, nullptr);
        client->getUserCourses().appendChild (course, nullptr);
        panel = std::make_unique<AssignmentPanel> (AssignmentBrowserServices { client.get(), nullptr, guiSettings, nullptr });
        panel->setBounds (0, 0, 300, 600);
        // The order counts: refreshing selects the single course and makes the root, adding the
        // sets then makes the row from the client's tree, and after that the row can be found.
        panel->refresh();
        panel->addAssignmentSets ("/c1");
        set = panel->findSetItem ("b1");
    }

    // The panel was given a plain pointer to the client, so it goes first.
    ~LargeSetRig() { panel.reset(); }

    // The reply of the set's assignments, and of the first one's grade records, shown anew.
    void showAssignments()
    {
        // Without clearing, a second run would find its rows already there and add nothing, and
        // the measurement would time lookups alone.
        set->clearSubItems();
        panel->addAssignmentDocuments ("/c1/b1", 200);
    }

    void showGradeRecords()
    {
        // The records hang below the first assignment's row, so that row must exist. It is added
        // here when showAssignments() has not run on this rig.
        if (set->getNumSubItems() == 0)
            panel->addAssignmentDocuments ("/c1/b1", 200);
        auto* doc = dynamic_cast<AssignmentDocItem*> (set->getSubItem (0));
        doc->addPropertyRows();
        // Looked up again on each call, after the property rows have been added, because the list
        // is one of those rows.
        list = doc->findGradeRecordList();
        list->clearSubItems();
        panel->addGradeRecords ({ "c1", "b1", "d0" }, 200);
    }

    cloudtest::HeldJobs jobs;
    std::unique_ptr<NetworkManager> client;
    juce::ValueTree guiSettings { settingsKeys::guiSettings };
    std::unique_ptr<AssignmentPanel> panel;
    // Both row pointers are owned by the tree. Clearing the set's rows also deletes the list below
    // them, so list may not be used after showAssignments() until showGradeRecords() has run
    // again.
    AssignmentSetItem* set = nullptr;
    GradeRecordListItem* list = nullptr; // of the first assignment, once its records are shown
};
} // namespace

// The rows of a reply are added in work linear in the reply: each record is looked up among
// the rows shown without a walk of them all. A reply holding a record twice shows it once.
TEST (AssignmentBrowser, RowsOfAReplyAreAddedInLinearWork)
{
    // Made before the rigs, as they create components, and so destroyed after them.
    const WithGui gui;
    std::map<std::int64_t, std::unique_ptr<LargeSetRig>> rigs; // one of each size, shown anew by each run
    // Builds a rig the first time a size is asked for and hands out the same one afterwards, so
    // the thousands of records are not made again for each run.
    const auto rigOf = [&rigs] (std::int64_t count)
    {
        auto& rig = rigs[count];
        if (rig == nullptr)
            rig = std::make_unique<LargeSetRig> (count);
        return rig.get();
    };
    // From 1,000 to 8,000 rows linear work grows about 8 times, while walking all shown rows for
    // each record would grow about 64 times.
    const auto documents = cpugrowth::measure (1000, rigOf, [] (LargeSetRig* rig) { rig->showAssignments(); });
    EXPECT_LE (documents.ratio(), cpugrowth::growthLimit)
        << "assignments, 1,000 against 8,000: " << documents.describe();
    const auto records = cpugrowth::measure (1000, rigOf, [] (LargeSetRig* rig) { rig->showGradeRecords(); });
    EXPECT_LE (records.ratio(), cpugrowth::growthLimit)
        << "grade records, 1,000 against 8,000: " << records.describe();
    // Checks that the large size was really filled. A list that stayed empty would also look fast.
    EXPECT_EQ (rigs[8000]->set->getNumSubItems(), 8000);
    EXPECT_EQ (rigs[8000]->list->getNumSubItems(), 8000);
    rigs.clear();

    LargeSetRig rig (3);
    auto set = findOrCreateAssignmentSet (findOrCreateCourse (rig.client->getUserCourses(), "c1"), "b1");
    // The records become d0, d1, d2, d1. A copy is needed because the original already has a
    // parent.
    set.appendChild (set.getChild (1).createCopy(), nullptr);
    rig.showAssignments();
    // Run again without clearing first, so repeats are tested both within a reply and against the
    // rows already shown.
    rig.panel->addAssignmentDocuments ("/c1/b1", 200);
    ASSERT_EQ (rig.set->getNumSubItems(), 3);
    // The first of the two d1 records decides the place: d1 stays at index 1, before d2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (dynamic_cast<AssignmentDocItem*> (rig.set->getSubItem (i))->getKey().document, "d" + juce::String (i));
}
