/*
 * Runs a DocumentManager's cache records and upload queue against a fake cloud client, with real
 * files in temporary folders. A scan turns the files it finds into entries: state 1 for the cache
 * folder, 3 for the upload queue and 4 for the records of accepted attempts, while state 2 marks
 * work just saved for upload. Uploading launches a job that is held until the test runs it; the
 * job sends queued files, moves accepted ones to the records and writes refusals to "codes.xml",
 * which the next scan reads back. Tracking has to be started before states are recorded, and a
 * reset ends it.
 */
#include "ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace document_upload_queue_test
{

using namespace mgrtest;

namespace
{
constexpr juce::int64 dayMs = 24 * 60 * 60 * 1000;

// Writes each notification as one string, such as "c1_s1_d1_u1 3 500" for key, state and value, so
// a test can compare both content and order with a plain list.
struct CacheRecorder : CacheListener
{
    using CacheListener::CacheListener;

    void cacheStateChanged (const AssignmentFileKey& key, int state, int value) override
    {
        calls.add (key.getFileStem() + " " + juce::String (state) + " " + juce::String (value));
    }

    void cacheCleared() override { calls.add ("cleared"); }

    juce::StringArray calls;
};

// Member order matters here. The cloud needs the temporary folder, the services are built from the
// fakes and the cloud, and the manager needs the shell and the services. The recorder comes last,
// so it is destroyed before the manager it listens to.
struct Cache
{
    // Called from the initializer of the services member, so it may use only members declared
    // before that one.
    DocumentServices withCloud()
    {
        auto s = fakes.services();
        s.cloud = &cloud;
        return s;
    }

    // The queue holds attempts waiting to be sent, the records folder those already accepted, and
    // the cache folder attempts not yet saved for upload.
    juce::File q() { return cloud.getUploadQueueFolder(); }
    juce::File ar() { return cloud.getAssignmentRecordsFolder(); }
    juce::File ca() { return cloud.getCachedAssignmentsFolder(); }

    // A cache file of the given age in days.
    juce::File put (const juce::File& folder, const juce::String& name, double ageDays = 1, const char* content = "Q3s1 body")
    {
        auto f = writeText (folder.getChildFile (name), content);
        // Set after writing, since writing would make the file new again. The product needs 64
        // bits: 366 days are 31,622,400,000 ms, beyond the range of a 32-bit int. Fractions work
        // too, 0.5 being 43,200,000 ms.
        f.setLastModificationTime (juce::Time (juce::Time::currentTimeMillis() - (juce::int64) (ageDays * dayMs)));
        return f;
    }

    juce::StringArray names (const juce::File& folder)
    {
        juce::StringArray list;
        // Lists files directly in the folder, without subfolders. The directory gives no fixed
        // order, so the names are sorted before they are compared.
        for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
            list.add (f.getFileName());
        list.sort (false);
        return list;
    }

    void runJobs()
    {
        // Launched jobs wait in the fake launcher until this call, which lets a test look at the
        // state between launch and run.
        fakes.jobs.runAll();
    }

    mgrtest::TempFolder temp;
    FakeCloudClient cloud { temp.folder };
    doctest::Fakes fakes;
    DocumentServices services = withCloud();
    FakeShell shell;
    DocumentManager manager { shell, services };
    CacheRecorder recorder { manager };
};

// Its file stem is c1_s1_d1_u1. The instance part covers the first three ids, which all attempts
// at one assignment document share; the last id tells the attempts apart.
const AssignmentFileKey keyA ("c1", "s1", "d1", "u1");
} // namespace

TEST (CacheState, SameStateTwiceNotifiesOnceAndSignOutStopsRecording)
{
    Cache t;
    t.manager.startCacheTracking();
    t.manager.setCacheState (keyA, 1, 0);
    t.manager.setCacheState (keyA, 1, 0);
    t.manager.setCacheState (keyA, 1, 7); // a value change alone is not announced
    // A change of state is announced together with its value, so 500 arrives here although the 7
    // before it did not.
    t.manager.setCacheState (keyA, 3, 500);
    EXPECT_EQ (t.recorder.calls, juce::StringArray ({ "c1_s1_d1_u1 1 0", "c1_s1_d1_u1 3 500" }));
    // The query takes the instance ids without the attempt. The entry has moved from state 1 to 3,
    // so state 1 is no longer found.
    EXPECT_TRUE (t.manager.hasCacheState (keyA.instance, 3));
    EXPECT_FALSE (t.manager.hasCacheState (keyA.instance, 1));

    t.manager.resetCache (false);
    EXPECT_EQ (t.recorder.calls[2], "cleared");
    // Ignored because the reset ended tracking: there is still no fourth call and no entry.
    t.manager.setCacheState (keyA, 2, 0);
    EXPECT_EQ (t.recorder.calls.size(), 3);
    EXPECT_EQ (t.manager.getNumCacheEntries(), 0u);

    t.manager.startCacheTracking();
    t.manager.setCacheState (keyA, 2, 0);
    // The reset dropped the earlier entry, so state 2 counts as new and becomes the fourth call.
    EXPECT_EQ (t.recorder.calls[3], "c1_s1_d1_u1 2 0");
}

TEST (CacheScan, KeepsRecentAttemptsAndDeletesEverythingElse)
{
    Cache t;
    t.put (t.ca(), "c1_s1_d1_u1.vlt");
    // At 366 days this file goes, while the queued one at 364 days below stays, so the age limit
    // lies between the two.
    t.put (t.ca(), "c1_s1_d1_old.vlt", 366);
    // Recent and well named, but deleted because it is empty.
    t.put (t.ca(), "c1_s1_d1_empty.vlt", 1, "");
    t.put (t.ca(), "notes.txt");
    t.put (t.ca(), "short_name.vlt"); // does not split into four parts
    t.put (t.ca(), "c1_s1_d1_u1.tmp");
    t.ca().getChildFile ("sub").createDirectory();
    t.put (t.q(), "c1_s1_d2_u2.vlt", 364);
    t.put (t.q(), "c1_s1_d2_u3.vlt", 2);
    t.put (t.q(), "c1_s1_d2_old.vlt", 400);
    // This note stays because its attempt is still in the queue.
    t.put (t.q(), "c1_s1_d2_u3.vlt.accepted");
    t.put (t.q(), "c1_s1_d2_gone.vlt.accepted"); // its file is no longer queued
    // The bytes are marked as UTF-8 because a juce::String built from a plain char pointer expects
    // ASCII.
    t.put (t.q(), juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd weird \x01.bin")));
    // Only the first three underscores separate ids; the rest belong to the attempt id, so the
    // name still gives four parts.
    t.put (t.ar(), "c2_s2_d2_u_with_underscores.vlt");
    t.put (t.ar(), "c2_s2_d2_empty.vlt", 1, "");
    // The first entry names a queued attempt and sets its value to 503. The second names an
    // attempt in the records folder and has to be ignored.
    writeText (t.q().getChildFile ("codes.xml"),
               "<codes><fail course=\"c1\" assignmentSet=\"s1\" document=\"d2\" uniqueID=\"u2\" code=\"503\"/>"
               "<fail course=\"c2\" assignmentSet=\"s2\" document=\"d2\" uniqueID=\"u_with_underscores\" code=\"9\"/></codes>");

    t.manager.startCacheTracking();

    EXPECT_EQ (t.names (t.ca()), juce::StringArray ({ "c1_s1_d1_u1.vlt" }));
    EXPECT_TRUE (t.ca().getChildFile ("sub").isDirectory());
    // The file "codes.xml" is gone from the queue as well: the scan takes its values over and
    // removes it.
    EXPECT_EQ (t.names (t.q()), juce::StringArray ({ "c1_s1_d2_u2.vlt", "c1_s1_d2_u3.vlt", "c1_s1_d2_u3.vlt.accepted" }));
    EXPECT_EQ (t.names (t.ar()), juce::StringArray ({ "c2_s2_d2_u_with_underscores.vlt" }));
    // One entry from the cache folder, two from the queue and one from the records.
    EXPECT_EQ (t.manager.getNumCacheEntries(), 4u);
    EXPECT_EQ (t.manager.getQueuedUploadCount(), 2);

    struct Expected
    {
        AssignmentFileKey key;
        int state, value;
    };
    const Expected expected[] = {
        { { "c1", "s1", "d1", "u1" }, 1, 0 },
        { { "c1", "s1", "d2", "u2" }, 3, 503 },
        { { "c1", "s1", "d2", "u3" }, 3, 0 },
        { { "c2", "s2", "d2", "u_with_underscores" }, 4, 0 }, // codes apply to the queue only
    };

    for (auto& e : expected)
    {
        auto* entry = t.manager.findCacheEntry (e.key);
        ASSERT_NE (entry, nullptr) << e.key.getFileStem();
        EXPECT_EQ (entry->state, e.state) << e.key.getFileStem();
        EXPECT_EQ (entry->value, e.value) << e.key.getFileStem();
        // The entry's time is the modification time of its file, looked up in the folder that
        // matches the state. One second of tolerance allows for file systems that store coarser
        // times.
        EXPECT_NEAR ((double) entry->time,
                     (double) t.cloud.root.getChildFile (e.state == 1 ? "ca" : e.state == 3 ? "q" : "ar")
                         .getChildFile (e.key.getCacheFileName()).getLastModificationTime().toMilliseconds(), 1000.0);
    }

    // A second scan counts the queue again instead of adding to it.
    t.manager.scanCache();
    EXPECT_EQ (t.manager.getQueuedUploadCount(), 2);
    // The files are still in the queue folder, but the count is that of the tracked queue and
    // drops to zero with the reset.
    t.manager.resetCache (false);
    EXPECT_EQ (t.manager.getQueuedUploadCount(), 0);
}

TEST (CacheScan, CorruptCodesLeaveEveryValueAtZero)
{
    // An element cut off, bytes that are no XML, and well-formed XML under the wrong root. The
    // last names the queued attempt with code 5, so reading it in spite of its root would show as
    // a 5.
    const char* corrupt[] = { "<codes><fail course=\"c1\"", "\x01\x02 not xml", "<other><fail course=\"c1\" assignmentSet=\"s1\" "
                                                                             "document=\"d1\" uniqueID=\"u1\" code=\"5\"/></other>" };

    for (auto* text : corrupt)
    {
        Cache t;
        t.put (t.q(), "c1_s1_d1_u1.vlt");
        writeText (t.q().getChildFile ("codes.xml"), text);
        t.manager.startCacheTracking();
        auto* entry = t.manager.findCacheEntry (keyA);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->value, 0);
        // The file is removed even when nothing could be read from it.
        EXPECT_FALSE (t.q().getChildFile ("codes.xml").exists());
    }
}

TEST (CacheScan, HostileCodesAreRefusedBeforeTheyAreParsed)
{
    // Each would stop the scan in the framework's parser: a stack overflow behind a stray
    // quote, a read past the end, a loop without end; and bytes that are not UTF-8.
    std::string deep = "<codes><fail course=\"c1\" code=5 \"";
    // Adds 31,000 opening tags, 93,000 bytes, none of them closed.
    for (int i = 0; i < 31000; ++i)
        deep += "<b>";
    // The second and third texts hold a complete entry for the queued attempt with code 5, so a
    // value of 5 would show that the text had been parsed after all.
    const std::string hostile[] = {
        deep,
        "<codes><fail course=\"c1\" assignmentSet=\"s1\" document=\"d1\" uniqueID=\"u1\" code=\"5\"/>&#x7",
        "<codes><?p?>text<fail course=\"c1\" assignmentSet=\"s1\" document=\"d1\" uniqueID=\"u1\" code=\"5\"/></codes>",
        "<codes><fail course=\"c1\xE9\" assignmentSet=\"s1\" document=\"d1\" uniqueID=\"u1\" code=\"5\"/></codes>",
    };

    for (const std::string& text : hostile)
    {
        Cache t;
        t.put (t.q(), "c1_s1_d1_u1.vlt");
        // Written as raw bytes, because one of the texts is not valid UTF-8 and has to reach the
        // disk unchanged.
        ASSERT_TRUE (t.q().getChildFile ("codes.xml").replaceWithData (text.data(), text.size()));
        t.manager.startCacheTracking();
        auto* entry = t.manager.findCacheEntry (keyA);
        // Failure messages show 40 characters of the text, as the first one runs to more than
        // 90,000.
        ASSERT_NE (entry, nullptr) << text.substr (0, 40);
        EXPECT_EQ (entry->value, 0) << text.substr (0, 40);
        EXPECT_FALSE (t.q().getChildFile ("codes.xml").exists()) << text.substr (0, 40);
    }
}

TEST (CacheScan, NewestCopyOfAnAssignment)
{
    Cache t;
    juce::File found;
    // With no file for the instance the search reports false.
    EXPECT_FALSE (t.manager.findNewestCacheFile (keyA.instance, found));
    t.put (t.ca(), "c1_s1_d1_a.vlt", 3);
    t.put (t.ca(), "c1_s1_d1_b.vlt", 1);
    t.put (t.ca(), "c1_s1_d1_c.vlt", 2);
    // Newer than the rest, but d10 is not d1: the ids have to match whole, not as a prefix.
    t.put (t.ca(), "c1_s1_d10_z.vlt", 0.5); // another document
    t.put (t.ca(), "c1_s1_d1_n.txt", 0.5);
    // Of the ages 3, 1 and 2 days, b is the newest at 1. The half-day-old text file does not count
    // because of its extension. No tracking was started, so the search does not depend on it.
    ASSERT_TRUE (t.manager.findNewestCacheFile (keyA.instance, found));
    EXPECT_EQ (found.getFileName(), "c1_s1_d1_b.vlt");
}

TEST (UploadQueue, SendsOldestFirstAndRecordsTheOutcome)
{
    Cache t;
    t.put (t.q(), "c1_s1_d1_new.vlt", 1);
    t.put (t.q(), "c1_s1_d1_old.vlt", 5);
    t.put (t.q(), "c1_s1_d1_mid.vlt", 3);
    t.put (t.q(), "c1_s1_d1_refused.vlt", 4);
    // The fake cloud answers with the code given for a file name; the two names without one are
    // accepted.
    t.cloud.codes["c1_s1_d1_refused.vlt"] = 500;
    t.cloud.codes["c1_s1_d1_new.vlt"] = 404;
    t.manager.startCacheTracking();
    EXPECT_EQ (t.manager.getQueuedUploadCount(), 4);

    t.manager.uploadQueuedFiles();
    t.runJobs();

    // By age in days the order is 5, 4, 3, 1. A refusal does not stop the run: mid and new are
    // sent after it.
    EXPECT_EQ (t.cloud.uploaded,
               juce::StringArray ({ "c1_s1_d1_old.vlt", "c1_s1_d1_refused.vlt", "c1_s1_d1_mid.vlt", "c1_s1_d1_new.vlt" }));
    EXPECT_EQ (t.cloud.accepted, juce::StringArray ({ "old", "mid" })); // the attempt ids
    EXPECT_EQ (t.names (t.ar()), juce::StringArray ({ "c1_s1_d1_mid.vlt", "c1_s1_d1_old.vlt" }));
    EXPECT_EQ (t.names (t.q()), juce::StringArray ({ "c1_s1_d1_new.vlt", "c1_s1_d1_refused.vlt", "codes.xml" }));
    EXPECT_EQ (t.manager.getQueuedUploadCount(), 2);
    // Only the accepted attempts are announced. The refused ones stay in state 3, and their new
    // code is a change of value alone.
    EXPECT_EQ (t.recorder.calls, juce::StringArray ({ "c1_s1_d1_old 4 0", "c1_s1_d1_mid 4 0" }));
    EXPECT_EQ (t.manager.findCacheEntry ({ "c1", "s1", "d1", "new" })->value, 404);

    // The failures, last first.
    auto codes = juce::parseXML (t.q().getChildFile ("codes.xml"));
    ASSERT_NE (codes, nullptr);
    juce::StringArray fails;
    // Each failure becomes one string, such as "new 404c1s1d1", so ids, code and order are
    // compared together.
    for (auto* fail : codes->getChildIterator())
        fails.add (fail->getStringAttribute ("uniqueID") + " " + fail->getStringAttribute ("code")
                   + fail->getStringAttribute ("course") + fail->getStringAttribute ("assignmentSet")
                   + fail->getStringAttribute ("document"));
    EXPECT_EQ (fails, juce::StringArray ({ "new 404c1s1d1", "refused 500c1s1d1" }));

    // Now everything goes through: no children, nothing queued.
    t.cloud.codes.clear();
    // Neither 500 nor 404 holds an attempt back, so both are sent again and now accepted.
    t.manager.uploadQueuedFiles();
    t.runJobs();
    codes = juce::parseXML (t.q().getChildFile ("codes.xml"));
    ASSERT_NE (codes, nullptr);
    EXPECT_TRUE (codes->hasTagName ("codes"));
    // The file is written even without failures, which clears the refusals of the run before.
    EXPECT_EQ (codes->getNumChildElements(), 0);
    EXPECT_EQ (t.manager.getQueuedUploadCount(), 0);
    EXPECT_EQ (t.names (t.q()), juce::StringArray ({ "codes.xml" }));
}

// A refusal that sending again cannot change keeps the attempt in the queue unsent, also
// after the program starts again (its code is in "codes.xml"), until the attempt is saved
// for upload again; every other failure is sent again at each upload of the queue.
TEST (UploadQueue, ALastingRefusalIsNotSentAgainUntilSavedAgain)
{
    // The flag tells whether the attempt is sent again. Codes 1401 to 1406 hold it back; 1400 and
    // 1407 are listed to fix both ends of that range.
    const std::pair<int, bool> cases[] = { { 1303, true }, { 500, true }, { 1400, true },   { 1401, false },
                                           { 1402, false }, { 1403, false }, { 1404, false }, { 1405, false },
                                           { 1406, false }, { 1407, true } };
    for (const auto& [code, sentAgain] : cases)
    {
        SCOPED_TRACE (code);
        Cache t;
        t.put (t.q(), "c1_s1_d1_u1.vlt", 2);
        t.put (t.q(), "c1_s1_d2_u2.vlt", 1);
        t.cloud.codes["c1_s1_d1_u1.vlt"] = code;
        // The second attempt gets a refusal that does not last, so it is sent on each run and
        // shows that the job worked even when the first attempt is held.
        t.cloud.codes["c1_s1_d2_u2.vlt"] = 1303;
        t.manager.startCacheTracking();
        t.manager.uploadQueuedFiles();
        t.runJobs();
        // Also the sending order, as u1 is a day older than u2.
        const juce::StringArray both ({ "c1_s1_d1_u1.vlt", "c1_s1_d2_u2.vlt" });
        ASSERT_EQ (t.cloud.uploaded, both);

        t.cloud.uploaded.clear();
        t.manager.uploadQueuedFiles();
        t.runJobs();
        const auto expected = sentAgain ? both : juce::StringArray ("c1_s1_d2_u2.vlt");
        EXPECT_EQ (t.cloud.uploaded, expected);
        EXPECT_EQ (t.names (t.q()), juce::StringArray ({ "c1_s1_d1_u1.vlt", "c1_s1_d2_u2.vlt", "codes.xml" }))
            << "a refused attempt stays in the queue";
        EXPECT_EQ (t.manager.getQueuedUploadCount(), 2);
        ASSERT_NE (t.manager.findCacheEntry (keyA), nullptr);
        EXPECT_EQ (t.manager.findCacheEntry (keyA)->value, code) << "the held attempt keeps its refusal";

        // The program started again: the refusal is read back and still holds.
        DocumentManager again (t.shell, t.services);
        again.startCacheTracking();
        t.cloud.uploaded.clear();
        again.uploadQueuedFiles();
        t.runJobs();
        EXPECT_EQ (t.cloud.uploaded, expected);

        // Saved for upload again (graded again), the attempt is sent once more.
        again.setCacheState (keyA, CacheState::savedForUpload, 0);
        t.cloud.uploaded.clear();
        again.uploadQueuedFiles();
        t.runJobs();
        EXPECT_EQ (t.cloud.uploaded, both);
    }
}

TEST (UploadQueue, NothingIsSentWhileSignedOut)
{
    Cache t;
    t.put (t.q(), "c1_s1_d1_u1.vlt");
    t.cloud.signedIn = false;
    t.manager.uploadQueuedFiles();
    // No job is launched at all, which is stricter than a job that runs and sends nothing.
    EXPECT_TRUE (t.fakes.jobs.jobs.empty());
}

namespace
{
// The real steps, except that moving into the records folder fails a given number of times.
struct StickyMove : FileUploadSteps
{
    // The counter is held by reference because each job gets a new object of this type; a copy
    // would start again at the full number of failures. It has to outlive the job.
    StickyMove (CloudData& c, int& failures) : FileUploadSteps (c), left (failures) {}
    bool moveToRecords (const juce::File& f, const juce::File& records) override
    {
        // With 2 failures left, the first two calls return false without touching the file, and
        // from the third on the real move is done.
        return left-- > 0 ? false : FileUploadSteps::moveToRecords (f, records);
    }
    int& left;
};
} // namespace

TEST (UploadQueue, AnAcceptedFileThatCouldNotMoveIsOnlyMovedLater)
{
    Cache t;
    t.put (t.q(), "c1_s1_d1_u1.vlt");
    t.manager.startCacheTracking();
    int failures = 2;

    auto runOnce = [&] {
        // Built by hand instead of through the manager, so that the failing steps can be passed
        // in. Work and completion then run one after the other on the test's own thread.
        UploadFilesInQueue job (t.manager, std::make_unique<StickyMove> (t.cloud, failures), t.q(), t.ar());
        job.work();
        job.completion();
    };

    runOnce();
    EXPECT_EQ (t.cloud.accepted, juce::StringArray ({ "u1" }));
    // The note beside the queued file records the acceptance, so a later run knows not to send the
    // file again. The entry stays in state 3, with value 200 for an upload that succeeded but has
    // not been moved.
    EXPECT_TRUE (t.q().getChildFile ("c1_s1_d1_u1.vlt.accepted").existsAsFile());
    EXPECT_EQ (t.manager.findCacheEntry (keyA)->state, 3);
    EXPECT_EQ (t.manager.findCacheEntry (keyA)->value, 200);

    // The note survives a sign-in scan; the next job tries the move only.
    t.manager.resetCache (false);
    t.manager.startCacheTracking();
    runOnce();
    runOnce();
    // Three runs and a new scan in between, but a single upload.
    EXPECT_EQ (t.cloud.uploaded.size(), 1);
    EXPECT_EQ (t.names (t.ar()), juce::StringArray ({ "c1_s1_d1_u1.vlt" }));
    // The acceptance note has gone together with the queued file.
    EXPECT_EQ (t.names (t.q()), juce::StringArray ({ "codes.xml" }));
    EXPECT_EQ (t.manager.findCacheEntry (keyA)->state, 4);
}

TEST (UploadQueue, AnAttemptAlreadyInTheRecordsIsNeverSentAgain)
{
    Cache t;
    // The two copies differ in content, so the test can tell which one survives.
    t.put (t.q(), "c1_s1_d1_u1.vlt", 1, "queued copy");
    t.put (t.ar(), "c1_s1_d1_u1.vlt", 2, "recorded copy");
    // An ordinary attempt next to it shows that the job did run and send.
    t.put (t.q(), "c1_s1_d1_u2.vlt", 1);
    t.manager.startCacheTracking();
    t.manager.uploadQueuedFiles();
    t.runJobs();

    EXPECT_EQ (t.cloud.uploaded, juce::StringArray ({ "c1_s1_d1_u2.vlt" }));
    // The recorded copy is kept and the queued one is dropped, not moved over it.
    EXPECT_EQ (t.ar().getChildFile ("c1_s1_d1_u1.vlt").loadFileAsString(), "recorded copy");
    EXPECT_EQ (t.names (t.q()), juce::StringArray ({ "codes.xml" }));
    EXPECT_EQ (t.manager.findCacheEntry (keyA)->state, 4);
}

namespace
{
// A type of its own, so the test's catch clause takes the simulated crash and no other exception.
struct Crash
{
};

// The real steps; after the given number of changing steps the job stops dead, as a
// process would in a crash. Records the last step done.
struct CrashingSteps : FileUploadSteps
{
    CrashingSteps (CloudData& c, int stopAfterSteps) : FileUploadSteps (c), left (stopAfterSteps) {}

    // Called once the real step has taken effect, so a crash leaves that step done and the next
    // one not begun. With a count of 3 the first two calls return and the third throws; a count
    // larger than the number of steps never throws. The name is stored before the throw, so the
    // test can still read it.
    void step (const juce::String& what)
    {
        last = what;
        if (--left == 0)
            throw Crash {};
    }

    int upload (const juce::File& f, const juce::String& id) override
    {
        auto code = FileUploadSteps::upload (f, id);
        // The attempt id goes into the name because the test later compares it with each attempt
        // to find the one accepted just before the crash.
        step (code == 200 ? "accepted " + id : "refused");
        return code;
    }
    bool moveToRecords (const juce::File& f, const juce::File& r) override
    {
        auto ok = FileUploadSteps::moveToRecords (f, r);
        // Counts as a step whether or not the move succeeded.
        step ("move");
        return ok;
    }
    bool writeAcceptedNote (const juce::File& f) override
    {
        auto ok = FileUploadSteps::writeAcceptedNote (f);
        step ("note");
        return ok;
    }
    void removeAcceptedNote (const juce::File& f) override { FileUploadSteps::removeAcceptedNote (f); step ("unnote"); }
    void removeQueuedFile (const juce::File& f) override { FileUploadSteps::removeQueuedFile (f); step ("drop"); }
    bool writeCodes (const juce::File& q, const juce::XmlElement& codes) override
    {
        auto ok = FileUploadSteps::writeCodes (q, codes);
        step ("codes");
        return ok;
    }

    int left;
    juce::String last;
};
} // namespace

TEST (UploadQueue, ACrashBetweenAnyTwoStepsLosesNoUploadAndRepeatsOnlyAnUnmovedAcceptance)
{
    const juce::StringArray attempts { "a1", "a2", "a3" };

    // Each round crashes one step later than the one before. The loop has no upper bound of its
    // own and ends with the first round that runs through.
    for (int k = 1;; ++k)
    {
        mgrtest::TempFolder temp;
        juce::String lastStep;
        bool crashed = false;
        // Stands for the cloud after the restart. It works on the same folder as the first run and
        // later takes over its list of accepted attempts, so uploads are counted across the crash.
        FakeCloudClient service (temp.folder);

        {
            Cache t;
            // Redirects the fixture to the folder shared by both runs, before any file is put
            // there. The fixture's own folder would disappear with it at the end of this block.
            t.cloud.root = temp.folder;
            for (int i = 0; i < attempts.size(); ++i)
                t.put (t.q(), "c_s_d_" + attempts[i] + ".vlt", 3 - i);
            // The code is set on the first cloud client only, so the run after the restart accepts
            // a2.
            t.cloud.codes["c_s_d_a2.vlt"] = 503; // one refusal on the first run

            t.manager.startCacheTracking();
            auto steps = std::make_unique<CrashingSteps> (t.cloud, k);
            // The job takes ownership of the steps; this pointer stays valid while the job lives
            // and is read before the block ends.
            auto* stepsSeen = steps.get();
            UploadFilesInQueue job (t.manager, std::move (steps), t.q(), t.ar());

            try
            {
                // A crash in the work skips the completion too, as the end of the process would.
                job.work();
                job.completion();
            }
            catch (const Crash&)
            {
                crashed = true;
            }

            lastStep = stepsSeen->last;
            service.accepted = t.cloud.accepted;
        }

        // A fresh manager after the restart, signed in against the same folders.
        {
            doctest::Fakes fakes;
            auto services = fakes.services();
            services.cloud = &service;
            FakeShell shell;
            DocumentManager manager (shell, services);
            manager.startCacheTracking();
            manager.uploadQueuedFiles();
            fakes.jobs.runAll();

            const auto q = service.getUploadQueueFolder(), ar = service.getAssignmentRecordsFolder();
            juce::StringArray recorded;
            for (auto& f : ar.findChildFiles (juce::File::findFiles, false))
                recorded.add (f.getFileName());
            recorded.sort (false);
            // Wherever the crash fell, all three attempts end up in the records, and none is left
            // in the queue.
            EXPECT_EQ (recorded, juce::StringArray ({ "c_s_d_a1.vlt", "c_s_d_a2.vlt", "c_s_d_a3.vlt" })) << "k " << k;

            auto left = q.findChildFiles (juce::File::findFiles, false);
            EXPECT_EQ (left.size(), 1) << "k " << k;
            EXPECT_EQ (left.getFirst().getFileName(), "codes.xml") << "k " << k;
            EXPECT_EQ (manager.getQueuedUploadCount(), 0);

            for (auto& id : attempts)
            {
                // A repeat is expected in one place: the cloud has accepted the attempt, but the
                // crash came before that was noted on disk. If the last step was "accepted a1", a1
                // counts 2 and the others 1.
                const int expected = crashed && lastStep == "accepted " + id ? 2 : 1;
                int count = 0;
                for (auto& a : service.accepted)
                    count += a == id ? 1 : 0;
                EXPECT_EQ (count, expected) << "k " << k << " " << id << " after " << lastStep;
            }
        }

        if (! crashed)
            break; // every step was reached
    }
}

TEST (UploadQueue, GradedWorkSavedWhileOfflineIsSentAtTheNextSignIn)
{
    Cache t;
    t.cloud.signedIn = false;
    t.ca().createDirectory();
    t.q().createDirectory();
    auto* document = t.manager.newDocument (true).first;
    juce::ValueTree assignment ("AssignmentData");
    assignment.setProperty ("assignmenttype", 2, nullptr);
    document->setAssignmentInfo (juce::ValueTree ("CourseData"), assignment, keyA.instance,
                                 t.ca().getFullPathName(), t.q().getFullPathName());
    // Read back from the document, since the test does not choose the attempt id.
    const auto key = document->getInstanceIds();

    // Started before saving, as states set without tracking are not recorded.
    t.manager.startCacheTracking();
    ASSERT_TRUE (document->saveToCacheNow().wasOk());
    t.runJobs();
    // The save is recorded as state 2 with value 0, and nothing has been sent.
    EXPECT_EQ (t.recorder.calls, juce::StringArray ({ key.getFileStem() + " 2 0" }));
    EXPECT_TRUE (t.q().getChildFile (key.getCacheFileName()).existsAsFile());
    EXPECT_TRUE (t.cloud.uploaded.isEmpty());

    // Signed in again: the scan finds it waiting, the upload sends it once.
    t.cloud.signedIn = true;
    t.manager.resetCache (false);
    t.manager.startCacheTracking();
    // The reset forgot state 2; the scan finds the file in the queue folder and enters it as 3.
    EXPECT_EQ (t.manager.findCacheEntry (key)->state, 3);
    t.manager.uploadQueuedFiles();
    t.runJobs();
    // The second round finds the queue empty, so the attempt is still accepted just once.
    t.manager.uploadQueuedFiles();
    t.runJobs();
    EXPECT_EQ (t.cloud.accepted, juce::StringArray ({ key.unique }));
    EXPECT_EQ (t.manager.findCacheEntry (key)->state, 4);
    EXPECT_TRUE (t.ar().getChildFile (key.getCacheFileName()).existsAsFile());
}

} // namespace document_upload_queue_test
