/*
 * Exercises how a document attempt travels to disk: first as a copy in a cache folder, then, once
 * graded, as a file in a queue folder. An asynchronous save serialises the document at the call
 * and leaves the write to a job, which the fake job list holds until `runAll()`, so a test can
 * look at the state before and after the write. The fake manager records the cache states, uploads
 * and failures that follow. A document with a save still pending also writes its cache copy when
 * it is destroyed, so the tests keep folders and ids usable until then.
 */
#include "DocumentTestSupport.h"

#include "document/SaveToCache.h"

using namespace doctest;
namespace K = DocumentKeys;

namespace
{
// An assignment attempt c1_s2_d3_u4 with its cache and queue folders.
struct AssignmentSetup
{
    // Declare the setup before the document in a test: locals are destroyed in reverse order, and
    // the document's destructor still uses the fakes and the folders.
    AssignmentSetup()
    {
        cache = temp.folder.getChildFile ("ca");
        queue = temp.folder.getChildFile ("q");
        cache.createDirectory();
        queue.createDirectory();
    }

    // The attempt id is set on its own and the other three ids come with the assignment info;
    // together they give the stem c1_s2_d3_u4. Type 2 leaves a cache save pending, while type 0
    // makes a document that has none.
    std::unique_ptr<Document> makeDocument (int assignmentType = 2)
    {
        auto document = std::make_unique<Document> (fakes.services());
        document->setInstanceIdUnique ("u4");
        juce::ValueTree assignment ("AssignmentData");
        assignment.setProperty ("assignmenttype", assignmentType, nullptr);
        document->setAssignmentInfo (juce::ValueTree ("CourseData"), assignment, { "c1", "s2", "d3" },
                                     cache.getFullPathName(), queue.getFullPathName());
        return document;
    }

    juce::File cacheFile() const { return cache.getChildFile ("c1_s2_d3_u4.vlt"); }
    juce::File queueFile() const { return queue.getChildFile ("c1_s2_d3_u4.vlt"); }

    TempFolder temp;
    Fakes fakes;
    juce::File cache, queue;
};

// Serialises the root as it stands, with no pass that marks or drops resources, so comparing a
// cache or queue file with it also shows that nothing was left out.
juce::MemoryBlock documentFile (Document& document)
{
    juce::MemoryOutputStream out;
    DocumentStorage::writeMagic (out);
    DocumentStorage::writeToStorage (document.getRoot(), out);
    return out.getMemoryBlock();
}
} // namespace

TEST (AssignmentKeys, FileNamesAndStems)
{
    AssignmentFileKey key ("c1", "s2", "d3", "u4");
    EXPECT_EQ (key.getTempFileName(), "c1_s2_d3_u4.tmp");
    EXPECT_EQ (key.getCacheFileName(), "c1_s2_d3_u4.vlt");
    // The instance part alone gives a prefix that ends in an underscore, with neither attempt id
    // nor extension.
    EXPECT_EQ (makeCacheFileName (key.instance), "c1_s2_d3_");

    struct Case
    {
        const char* stem;
        AssignmentFileKey key;
    };
    // Only the first three underscores separate parts: in c1_s2_d3_u_4_x the rest, u_4_x, is the
    // attempt id. Parts the stem lacks come back empty.
    const Case cases[] = {
        { "c1_s2_d3_u4", key },
        { "c1_s2_d3_u_4_x", { "c1", "s2", "d3", "u_4_x" } },
        { "c1_s2", { "c1", "s2", "", "" } },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AssignmentFileKey::fromFileStem (c.stem), c.key) << c.stem;

    auto ids = key.toInstanceIds();
    EXPECT_EQ (instanceIdsToPath (ids), "/c1/s2/d3/u4");
    EXPECT_EQ (AssignmentFileKey::fromInstanceIds (ids), key);

    EXPECT_TRUE (key.isUsableAsFileName());
    for (auto* bad : { "../x", "a/b", "a\\b", "c:", "new\nline" })
        EXPECT_FALSE (AssignmentFileKey (bad, "s", "d", "u").isUsableAsFileName()) << bad;
}

TEST (SaveToCache, ADocumentThatIsNoAssignmentIsNotCached)
{
    AssignmentSetup setup;
    auto document = setup.makeDocument (0);
    auto result = document->saveToCache (false);
    EXPECT_EQ (result.getErrorMessage(), "Document has already been uploaded.");
    EXPECT_TRUE (setup.fakes.jobs.jobs.empty());
    EXPECT_TRUE (document->saveToCacheSync().failed());
    // Destroying the document must not write a cache copy either, as no save is pending.
    document.reset();
    EXPECT_EQ (setup.cache.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (SaveToCache, ACacheSaveWritesTheAttemptAndKeepsEveryResource)
{
    AssignmentSetup setup;
    auto document = setup.makeDocument();
    auto resource = ResourceElement::makeImageResource();
    document->getResourceManagerTree().appendChild (resource, nullptr);
    document->prepareForSave(); // an earlier file save marked it unused
    EXPECT_TRUE (ResourceManager::isMarkedDiscardable (resource));

    ASSERT_TRUE (document->saveToCache (false).wasOk());
    ASSERT_EQ (setup.fakes.jobs.jobs.size(), 1u);
    // The write happens here; until now the job was only queued.
    setup.fakes.jobs.runAll();

    EXPECT_EQ (fileBytes (setup.cacheFile()), documentFile (*document));
    EXPECT_FALSE (setup.cache.getChildFile ("c1_s2_d3_u4.tmp").exists());
    ASSERT_EQ (setup.fakes.manager.cacheStates.size(), 1u);
    EXPECT_EQ (setup.fakes.manager.cacheStates[0].state, 1);
    EXPECT_EQ (setup.fakes.manager.cacheStates[0].key, AssignmentFileKey ("c1", "s2", "d3", "u4"));
    EXPECT_EQ (setup.fakes.manager.uploads, 0);

    Document loaded (setup.fakes.services());
    ASSERT_TRUE (loadBytes (loaded, fileBytes (setup.cacheFile())).wasOk());
    // The resource is still marked discardable, yet a cache copy keeps it, unlike a file save.
    EXPECT_EQ (loaded.getResourceManagerTree().getNumChildren(), 1);
}

TEST (SaveToCache, GradingQueuesTheAttemptAndRemovesTheCacheCopy)
{
    AssignmentSetup setup;
    auto document = setup.makeDocument();
    ASSERT_TRUE (document->saveToCache (false).wasOk());
    setup.fakes.jobs.runAll();
    ASSERT_TRUE (setup.cacheFile().existsAsFile());

    ASSERT_TRUE (document->saveToCacheNow().wasOk());
    // Both flags change at the call, before the job has written anything.
    EXPECT_TRUE (document->isQueuedForUpload());
    EXPECT_FALSE (document->needsCacheSave());
    setup.fakes.jobs.runAll();

    EXPECT_FALSE (setup.cacheFile().exists());
    EXPECT_EQ (fileBytes (setup.queueFile()), documentFile (*document));
    EXPECT_EQ (setup.fakes.manager.cacheStates.back().state, 2);
    EXPECT_EQ (setup.fakes.manager.uploads, 1);

    // Nothing is pending any more; an explicit queue save still writes.
    EXPECT_EQ (document->saveToCache (false).getErrorMessage(), "Document has already been uploaded.");
    EXPECT_TRUE (document->saveToCache (true).wasOk());
    // `runAll()` had emptied the list and the refused save added nothing, so the one job is that
    // of the explicit queue save.
    EXPECT_EQ (setup.fakes.jobs.jobs.size(), 1u);
}

TEST (SaveToCache, AQueueWriteThatFailsRestoresThePendingSaveAndKeepsTheWork)
{
    AssignmentSetup setup;
    auto document = setup.makeDocument();
    // With its folder gone the queue file cannot be written, while the cache folder remains for
    // the fallback copy.
    setup.queue.deleteRecursively();

    ASSERT_TRUE (document->saveToCacheNow().wasOk()); // the write happens in the job
    setup.fakes.jobs.runAll();

    EXPECT_EQ (setup.fakes.manager.failures, juce::StringArray ("Could not save document."));
    EXPECT_EQ (setup.fakes.manager.uploads, 0);
    // The flags set at the call are rolled back and the timer runs again, so the attempt is not
    // taken as handed in.
    EXPECT_TRUE (document->needsCacheSave());
    EXPECT_FALSE (document->isQueuedForUpload());
    EXPECT_TRUE (document->isSaveToCacheTimerRunning());
    EXPECT_TRUE (setup.cacheFile().existsAsFile()); // the graded work is on disk
}

TEST (SaveToCache, ADocumentThatCannotBeSerialisedKeepsItsPendingSave)
{
    AssignmentSetup setup;
    auto document = setup.makeDocument();
    // A `var` holding an object has no binary form in a value tree stream. Serialising happens at
    // the call, so the error is returned at once and no job is queued.
    document->getRoot().setProperty ("broken", new juce::DynamicObject(), nullptr);

    EXPECT_EQ (document->saveToCache (false).getErrorMessage(), "Could not save document.");
    EXPECT_EQ (document->saveToCacheNow().getErrorMessage(), "Could not save document.");
    EXPECT_TRUE (document->needsCacheSave());
    EXPECT_FALSE (document->isQueuedForUpload());
    EXPECT_TRUE (setup.fakes.jobs.jobs.empty());
    // The save is still pending, so the destructor will serialise the tree once more.
    document->getRoot().removeProperty ("broken", nullptr);
}

TEST (SaveToCache, IdsThatWouldLeaveTheFolderAreRefused)
{
    AssignmentSetup setup;
    auto document = setup.makeDocument();
    document->setInstanceIds ({ "..", "..", "escape/x", "u" });
    EXPECT_EQ (document->saveToCache (false).getErrorMessage(), "Could not save document.");
    EXPECT_TRUE (document->saveToCacheSync().failed());
    // Usable ids again before the destructor's save builds a file name from them.
    document->setInstanceIds ({ "c1", "s2", "d3", "u4" });
}

TEST (SaveToCache, AFolderThatCannotBeWrittenFailsSilently)
{
    AssignmentSetup setup;
    auto document = setup.makeDocument();
    setup.cache.deleteRecursively();
    ASSERT_TRUE (document->saveToCache (false).wasOk());
    // The call succeeded because serialising did; the write fails only here, reports no state and
    // does not create the folder anew.
    setup.fakes.jobs.runAll();
    EXPECT_TRUE (setup.fakes.manager.cacheStates.empty());
    EXPECT_EQ (setup.fakes.manager.uploads, 0);
    EXPECT_FALSE (setup.cache.exists());

    // The synchronous save writes before it returns, so the same failure reaches the caller.
    EXPECT_EQ (document->saveToCacheSync().getErrorMessage(), "Could not save document.");
    EXPECT_TRUE (setup.fakes.manager.cacheStates.empty());
    setup.cache.createDirectory();
}

TEST (SaveToCache, ClosingWritesTheCacheCopyAndAnOlderJobNeverReplacesIt)
{
    AssignmentSetup setup;
    auto document = setup.makeDocument();
    ASSERT_TRUE (document->saveToCache (false).wasOk()); // an older copy, still queued
    document->getDocumentTree().setProperty (K::zoom, 2.5, nullptr);
    // Taken before the reset, as the document is gone when the files are compared.
    auto newer = documentFile (*document);

    document.reset(); // the destructor's save
    ASSERT_EQ (fileBytes (setup.cacheFile()), newer);
    ASSERT_EQ (setup.fakes.manager.cacheStates.size(), 1u);
    EXPECT_EQ (setup.fakes.manager.cacheStates[0].state, 1);

    setup.fakes.jobs.runAll(); // the job outlives its document
    // The queued job holds the bytes from before the zoom changed. It must notice that a newer
    // copy was written, leave the file alone and report no second state.
    EXPECT_EQ (fileBytes (setup.cacheFile()), newer);
    EXPECT_EQ (setup.fakes.manager.cacheStates.size(), 1u);
}

TEST (SaveToCache, EditsStartTheCacheTimerOnlyWhileASaveIsPending)
{
    AssignmentSetup setup;
    auto plain = std::make_unique<Document> (setup.fakes.services());
    plain->getUndoManager().beginNewTransaction();
    plain->getDocumentTree().setProperty (K::zoom, 2.0, &plain->getUndoManager());
    // The undo manager announces changes asynchronously; this delivers the message now, without a
    // running message loop.
    plain->getUndoManager().dispatchPendingMessages();
    EXPECT_FALSE (plain->isSaveToCacheTimerRunning());

    auto document = setup.makeDocument();
    document->getUndoManager().beginNewTransaction();
    document->getDocumentTree().setProperty (K::zoom, 2.0, &document->getUndoManager());
    document->getUndoManager().dispatchPendingMessages();
    EXPECT_TRUE (document->isSaveToCacheTimerRunning());

    document->saveToCacheNow();
    // The timer stops at the call, not when the job has run.
    EXPECT_FALSE (document->isSaveToCacheTimerRunning());
    setup.fakes.jobs.runAll();
}
