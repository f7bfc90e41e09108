/*
 * Drives the assignment browser's tree against queued service answers and checks what its rows
 * show and do: button texts, tooltips, status icons, layout, and the fetches that clicks and
 * uploads start. The rig signs in on one course and opens its one set, so each test begins with
 * assignment rows in place. Jobs are held, so a fetch stays pending, and its fetching state
 * visible, until the test queues an answer and completes the jobs. Rows take their state from two
 * sources, the service's record and the cache state kept by the document manager.
 */
#include "cloud/BrowserTestSupport.h"

#include <gtest/gtest.h>

using namespace browsertest;

namespace
{
// A browser showing one course with one set of the assignments, the set open.
struct OpenSetRig : BrowserRig
{
    // Two fetches run in turn: signing in leaves the set fetch held, and opening the set starts
    // the assignment fetch. Each answer must be queued before the completeAll that runs its fetch,
    // and the set item exists only after the first one.
    explicit OpenSetRig (const juce::StringArray& assignments)
    {
        signIn ({ course ("c1", "Harmony I") });
        server.queue (reply (setsReply ({ "s1" })));
        jobs.completeAll();
        set = dynamic_cast<AssignmentSetItem*> (panel->getRootItem()->getSubItem (0));
        set->setOpen (true);
        server.queue (reply (assignmentsReply (assignments)));
        jobs.completeAll();
        pump();
    }

    // Null when the index is out of range or the item is of another type, so tests assert on the
    // result before using it.
    AssignmentDocItem* doc (int index) { return dynamic_cast<AssignmentDocItem*> (set->getSubItem (index)); }

    // The component over the row (made when the row shows).
    template <typename Row>
    Row* rowComponent (juce::TreeViewItem* item)
    {
        // The tree makes its row components asynchronously, so a lookup without this pump could
        // miss a row that was just opened.
        pump();
        auto* wrapper = panel->getTree().getItemComponent (item);
        if (wrapper == nullptr)
            return nullptr;
        // The row sits one level down, as a child of the component the tree returns. A child of
        // another type is passed over, so asking for the wrong row type gives null.
        for (auto* child : wrapper->getChildren())
            if (auto* row = dynamic_cast<Row*> (child))
                return row;
        return nullptr;
    }

    AssignmentSetItem* set = nullptr;
};

// Flags added to the base type 0, 1 or 2: a timed incremental practice is 1 + 512 + 1024 = 1537,
// and a single-submission required assignment is 2 + 256 = 258.
constexpr int single = 256, timed = 512, incremental = 1024;
} // namespace

// Runs each case twice: first through the two describe functions on a bare record, then through a
// real row component, so that a row which stops following those functions is noticed.
TEST (AssignmentRows, TheRecordDecidesTheButtonTooltipAndIcon)
{
    using namespace AssignmentRowTexts;
    struct Case
    {
        const char* name;
        int type;
        bool due; // false: no due date (time 0)
        int submissions;
        // In the cases below, 1 is a copy in progress, 3 a failed upload, 4 a finished upload and
        // 0 no known state.
        int cacheState;
        const char* text;
        juce::String tooltip;
        bool enabled;
        // 0 stands for no icon; the status button then has no image.
        int icon;
        juce::String statusTooltip;
    };
    const juce::String practice ("Complete this practice assignment. It can be taken multiple times.");
    // Several cases fix which rule wins. Past due beats completed: 258 with one submission and no
    // due date gives the past due tooltip. A failed upload beats an earlier submission: state 3
    // with one submission shows icon 22, not 2. Ungraded documents show nothing for states 1 and
    // 3. Without the single flag, three submissions still leave the button enabled.
    const Case cases[] = {
        { "ungraded", 0, true, 0, 0, "Read", "Read this document.", true, 0, "" },
        { "ungraded without due date, cached copy", 0, false, 0, 1, "Read", "Read this document.", true, 0, "" },
        { "ungraded upload failed", 0, true, 0, 3, "Read", "Read this document.", true, 0, "" },
        { "ungraded with submissions", 0, true, 1, 0, "Read", "Read this document.", true, 2, submitted },
        { "practice", 1, true, 0, 0, "Try", practice, true, 0, "" },
        { "timed incremental practice", 1 + timed + incremental, true, 0, 0, "Try",
          "Complete this timed practice assignment. It can be incrementally graded and taken multiple times.", true, 0,
          "" },
        { "single-submission practice done", 1 + single, true, 1, 0, "Try", completed, false, 2, submitted },
        { "required", 2, true, 0, 0, "Do", "Complete this required assignment.", true, 0, "" },
        { "timed required in progress", 2 + timed, true, 0, 1, "Do", "Complete this timed required assignment.", true,
          15, inProgress },
        { "required without due date", 2, false, 0, 0, "Do", pastDue, false, 0, "" },
        { "past due and completed", 2 + single, false, 1, 0, "Do", pastDue, false, 2, submitted },
        { "completed", 2 + single, true, 1, 0, "Do", completed, false, 2, submitted },
        { "multiple with submissions", 2, true, 3, 0, "Do", "Complete this required assignment.", true, 2, submitted },
        { "upload failed", 2, true, 0, 3, "Do", "Complete this required assignment.", true, 22, uploadFailed },
        { "upload failed after a submission", 2, true, 1, 3, "Do", "Complete this required assignment.", true, 22,
          uploadFailed },
        { "uploaded", 2, true, 0, 4, "Do", "Complete this required assignment.", true, 2, submitted },
    };

    OpenSetRig rig (juce::StringArray { assignment ("d1") });
    auto* doc = rig.doc (0);
    ASSERT_NE (doc, nullptr);
    // Taken once for all cases. The rows are made later than this moment, and due dates two days
    // ahead keep that delay from changing a result.
    const auto now = juce::Time::getCurrentTime();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree record (DocumentKeys::assignmentDataType);
        record.setProperty (CloudKeys::assignmentType, c.type, nullptr);
        record.setProperty (CloudKeys::submissionCount, c.submissions, nullptr);
        // A missing due date is stored as time 0, which lies before now, so a required assignment
        // without one counts as past due.
        record.setProperty (CloudKeys::dueDate, c.due ? (now + juce::RelativeTime::days (2)).toMilliseconds() : 0, nullptr);

        const auto action = describeAssignmentAction (record, now);
        EXPECT_EQ (action.text, c.text);
        EXPECT_EQ (action.tooltip, c.tooltip);
        EXPECT_EQ (action.enabled, c.enabled);
        const auto status = describeAssignmentStatus (record, c.cacheState);
        EXPECT_EQ (status.icon, c.icon);
        EXPECT_EQ (status.tooltip, c.statusTooltip);

        // The same on a row made for such a record, with the cache state known before.
        for (const auto* k : { &CloudKeys::assignmentType, &CloudKeys::submissionCount, &CloudKeys::dueDate })
            doc->getRecord().setProperty (*k, record[*k], nullptr);
        // The case name without spaces, commas and hyphens gives each case a file key of its own,
        // such as "uploadfailed", while the instance stays d1, the row under test.
        if (c.cacheState != 0)
            rig.documents->setCacheState (AssignmentFileKey ({ "c1", "s1", "d1" }, juce::String (c.name).removeCharacters (" ,-")),
                                          c.cacheState, 0);
        // A new row component for the changed record.
        rig.set->setOpen (false);
        BrowserRig::pump();
        rig.set->setOpen (true);
        auto* row = rig.rowComponent<AssignmentDocItemComponent> (doc);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->getActionButton().getButtonText(), c.text);
        EXPECT_EQ (row->getActionButton().getTooltip(), c.tooltip);
        EXPECT_EQ (row->getActionButton().isEnabled(), c.enabled);
        EXPECT_EQ (row->getStatusIcon(), c.icon);
        EXPECT_EQ (row->getStatusButton().getTooltip(), c.statusTooltip);
        EXPECT_EQ (row->getStatusButton().getNormalImage() != nullptr, c.icon != 0);
        // All cases share the row of d1, so a cache state left behind would show up in the next
        // case's expectations.
        if (c.cacheState != 0)
            rig.documents->resetCache (false);
        rig.documents->startCacheTracking();
    }
}

TEST (AssignmentRows, RowsLayTheirButtonsAtTheRightEnd)
{
    OpenSetRig rig (juce::StringArray { assignment ("d1", "\"submissioncount\": 1") });
    auto* doc = rig.doc (0);
    auto* row = rig.rowComponent<AssignmentDocItemComponent> (doc);
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getHeight(), 32);
    EXPECT_EQ (row->getActionButton().getName(), "action");
    EXPECT_EQ (row->getStatusButton().getName(), "status");
    // The button is 64 wide and ends 2 before the right edge: in a row 300 wide it spans 234 to
    // 298. Vertically, 2 + 28 + 2 fills the height of 32.
    EXPECT_EQ (row->getActionButton().getBounds(), juce::Rectangle<int> (row->getWidth() - 66, 2, 64, 28));
    // The status button is 28 square with a gap of 8 before the action button: in a row 300 wide
    // it spans 198 to 226.
    EXPECT_EQ (row->getStatusButton().getBounds(), juce::Rectangle<int> (row->getWidth() - 66 - 8 - 28, 2, 28, 28));
    EXPECT_EQ (row->getKey(), (AssignmentInstanceKey { "c1", "s1", "d1" }));
    // Clicks on the row itself reach the tree; only its buttons take them.
    bool self = true, children = false;
    row->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    doc->setOpen (true);
    auto* history = doc->findGradeRecordList();
    // Opening the list starts the fetch of its records, answered by the reply queued next.
    history->setOpen (true);
    rig.server.queue (reply (recordsReply ({ "c1_s1_d1_a" })));
    rig.jobs.completeAll();
    auto* record = doc->findGradeRecordItem ("c1_s1_d1_a");
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record, history->getSubItem (0));
    EXPECT_EQ (doc->findGradeRecordItem ("other"), nullptr);
    auto* view = rig.rowComponent<GradeRecordItemComponent> (record);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getViewButton().getButtonText(), "View");
    EXPECT_EQ (view->getViewButton().getTooltip(), "View the graded document.");
    EXPECT_EQ (view->getViewButton().getBounds(), juce::Rectangle<int> (view->getWidth() - 66, 2, 64, 28));

    // "View" downloads the graded submission: the row fetches until the completion.
    view->getViewButton().triggerClick();
    BrowserRig::pump();
    EXPECT_TRUE (record->hasFetchState (1));
    EXPECT_TRUE (rig.panel->hasFetchingOverlay());
    // The download ends in a refusal here, which shows that a failed completion also clears the
    // row's fetching state and the overlay.
    rig.server.queue (refusal (1201));
    rig.server.queue (refusal (1201));
    rig.server.queue (refusal (1201));
    rig.jobs.completeAll();
    EXPECT_TRUE (record->hasFetchState (0));
    EXPECT_FALSE (rig.panel->hasFetchingOverlay());
    EXPECT_TRUE (rig.sentFunctions().contains ("get_signed_url_of_submitted_document"));
}

TEST (AssignmentRows, AnUploadOfThisAssignmentDisablesASingleSubmissionAndCountsIt)
{
    // Two assignments, so that an upload for d2 can be shown to leave the row of d1 alone.
    OpenSetRig rig (juce::StringArray { assignment ("d1", "\"filetype\": \"assignment\""), assignment ("d2", "\"filetype\": \"assignment\"") });
    auto* doc = rig.doc (0);
    doc->setOpen (true);
    auto* history = doc->findGradeRecordList();
    history->setOpen (true);
    rig.server.queue (reply (recordsReply ({})));
    rig.jobs.completeAll();
    auto* row = rig.rowComponent<AssignmentDocItemComponent> (doc);
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getActionButton().getButtonText(), "Do");
    EXPECT_TRUE (row->getActionButton().isEnabled());
    EXPECT_EQ (history->getCountText(), "0 submissions");

    // Another assignment's upload changes nothing.
    rig.documents->setCacheState (AssignmentFileKey ({ "c1", "s1", "d2" }, "u1"), 4, 0);
    EXPECT_TRUE (row->getActionButton().isEnabled());
    EXPECT_EQ (row->getStatusIcon(), 0);
    EXPECT_EQ (history->getCountText(), "0 submissions");

    // The row component is the same one throughout, and the checks follow without a pump: a cache
    // state change must reach an existing row within the call.
    rig.documents->setCacheState (AssignmentFileKey ({ "c1", "s1", "d1" }, "u1"), 3, 0);
    EXPECT_EQ (row->getStatusIcon(), 22);
    // The same file key goes from failed to uploaded, which adds one submission: the count goes
    // from 0 to 1 and its text turns singular.
    rig.documents->setCacheState (AssignmentFileKey ({ "c1", "s1", "d1" }, "u1"), 4, 0);
    EXPECT_EQ (row->getStatusIcon(), 2);
    EXPECT_EQ (row->getStatusButton().getTooltip(), AssignmentRowTexts::submitted);
    EXPECT_FALSE (row->getActionButton().isEnabled());
    EXPECT_EQ (row->getActionButton().getTooltip(), AssignmentRowTexts::completed);
    EXPECT_EQ (history->getCountText(), "1 submission");
}

TEST (AssignmentRows, AnUploadEmptiesAFetchedHistorySoThatItIsFetchedAgain)
{
    OpenSetRig rig (juce::StringArray { assignment ("d1") });
    auto* doc = rig.doc (0);
    doc->setOpen (true);
    auto* history = doc->findGradeRecordList();
    history->setOpen (true);
    rig.server.queue (reply (recordsReply ({ "r1" })));
    rig.jobs.completeAll();
    ASSERT_EQ (history->getNumSubItems(), 1);
    ASSERT_NE (rig.rowComponent<AssignmentDocItemComponent> (doc), nullptr);

    // No jobs are completed before the checks below, so the new fetch is still held and its state
    // can be seen.
    rig.documents->setCacheState (AssignmentFileKey ({ "c1", "s1", "d1" }, "u1"), 4, 0);
    // Emptied and, being open, fetching anew.
    EXPECT_EQ (history->getNumSubItems(), 0);
    EXPECT_TRUE (history->isOpen());
    EXPECT_TRUE (history->hasFetchState (1));
    EXPECT_TRUE (rig.panel->hasFetchingOverlay());
    rig.server.queue (reply (recordsReply ({ "r1", "r2" })));
    rig.jobs.completeAll();
    EXPECT_EQ (history->getNumSubItems(), 2);
    EXPECT_FALSE (rig.panel->hasFetchingOverlay());
}

TEST (AssignmentRows, DoBringsAnOpenCopyToTheFrontAndDownloadsOtherwise)
{
    OpenSetRig rig (juce::StringArray { assignment ("d1") });
    auto* doc = rig.doc (0);
    auto* row = rig.rowComponent<AssignmentDocItemComponent> (doc);
    ASSERT_NE (row, nullptr);

    // A cached copy open in a view behind another one.
    const AssignmentFileKey key ({ "c1", "s1", "d1" }, "u1");
    const auto cache = rig.client->getCachedAssignmentsFolder();
    ASSERT_TRUE (cache.createDirectory());
    mgrtest::writeText (cache.getChildFile (key.getCacheFileName()), "copy");
    auto [assignmentDocument, assignmentView] = rig.documents->newDocument (true);
    // These ids tie the open document to d1; the click finds the view to bring forward through
    // them.
    assignmentDocument->setInstanceIds (key);
    // A second new document takes the front, so the click has a visible effect to check.
    auto* other = rig.documents->newDocument (true).second;
    ASSERT_EQ (rig.documents->getActiveView(), other);

    row->getActionButton().triggerClick();
    BrowserRig::pump();
    EXPECT_EQ (rig.documents->getActiveView(), assignmentView);
    // No held job means that no request was started.
    EXPECT_EQ (rig.jobs.size(), 0u);

    // In front already: nothing happens.
    row->getActionButton().triggerClick();
    BrowserRig::pump();
    EXPECT_EQ (rig.documents->getActiveView(), assignmentView);
    EXPECT_EQ (rig.jobs.size(), 0u);
    EXPECT_TRUE (doc->hasFetchState (0));

    // Not open: a download, with the row fetching until its completion.
    rig.documents->closeView (*assignmentView);
    row->getActionButton().triggerClick();
    BrowserRig::pump();
    // The job is left held to the end of the test, so the row and the overlay are checked while
    // still fetching.
    EXPECT_EQ (rig.jobs.size(), 1u);
    EXPECT_TRUE (doc->hasFetchState (1));
    EXPECT_TRUE (rig.panel->hasFetchingOverlay());
}
