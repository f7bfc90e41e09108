// The copy of an attempt is prepared on the message thread and finished (scores compressed,
// bytes written) on the job thread: the finished bytes are those of a synchronous save at the
// time of preparation, whatever the message thread does meanwhile, and closing or shutting
// down with a copy still waiting for its job leaves the file.

#include "DocumentTestSupport.h"
#include "NotationScoreFixture.h"

#include "document/SaveToCache.h"

#include <thread>

namespace uploadcopytest
{
using namespace doctest;
using notationfixture::Score;
namespace K = DocumentKeys;

juce::MemoryBlock syncCopyBytes (Document& document)
{
    juce::MemoryOutputStream out;
    DocumentStorage::writeMagic (out);
    DocumentStorage::writeToStorage (document.getRoot(), out);
    return out.getMemoryBlock();
}

juce::MemoryBlock preparedCopyBytes (const juce::ValueTree& root)
{
    auto prepared = DocumentStorage::prepareStorage (root);
    juce::MemoryOutputStream out;
    prepared.writeTo (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock payloadBytes (Vl2NotationFlow& flow)
{
    juce::MemoryOutputStream out;
    ScopedObjectLock lock (flow);
    EXPECT_TRUE (flow.writePayload (out));
    return out.getMemoryBlock();
}

// Moves the soprano's first note: a change the score's payload shows.
void moveFirstNote (Score& score)
{
    ScopedObjectLock lock (*score.flow);
    auto* note = score.voice (1)[0];
    note->pitch = StaffPitchWord (note->pitch.position() + 3, Accidental::sharp);
}

// A prepared payload whose finishing fails (the compression of a real one cannot be made to).
class UnfinishableNotation : public FakeNotation
{
public:
    struct Failing : PreparedPayload
    {
        bool write (juce::OutputStream&) const override { return false; }
    };
    std::unique_ptr<PreparedPayload> preparePayload() override { return std::make_unique<Failing>(); }
};

// Runs each held job's work on a thread of its own, one after the other as the one-thread
// pool does, then the completions here, as the message thread does.
void runJobsOnAThread (FakeJobLauncher& launcher)
{
    auto jobs = std::move (launcher.jobs);
    launcher.jobs.clear();
    std::thread worker ([&jobs] {
        for (auto& job : jobs)
            job->work();
    });
    worker.join();
    for (auto& job : jobs)
        job->completion();
}

// An attempt c1_s2_d3_u4 of a document holding a question, two chorale scores and a text box
// after them (so that the bytes after a prepared payload are checked too).
struct UploadCopySetup
{
    UploadCopySetup()
    {
        cache = temp.folder.getChildFile ("cache");
        queue = temp.folder.getChildFile ("queue");
        cache.createDirectory();
        queue.createDirectory();

        auto* top = document->getDocumentBuffer (true);
        top->push_back (std::make_unique<DocumentBufferElement> (MultipleChoiceElement::make(), true));
        for (auto* score : { &first, &second })
        {
            auto tree = NotationElement::make();
            document->setNotation (tree, score->flow, nullptr);
            top->push_back (std::make_unique<DocumentBufferElement> (tree, true));
        }
        auto textBox = TextBoxElement::make();
        Element::getOrCreateTextBoxBuffer (textBox, false);
        top->push_back (std::make_unique<DocumentBufferElement> (textBox, true));

        document->setInstanceIdUnique ("u4");
        juce::ValueTree assignment ("AssignmentData");
        assignment.setProperty ("assignmenttype", 2, nullptr);
        document->setAssignmentInfo (juce::ValueTree ("CourseData"), assignment, { "c1", "s2", "d3" },
                                     cache.getFullPathName(), queue.getFullPathName());
    }

    ~UploadCopySetup()
    {
        document.reset();
        fakes.jobs.jobs.clear();
    }

    juce::File queueFile() const { return queue.getChildFile ("c1_s2_d3_u4.vlt"); }
    juce::File cacheFile() const { return cache.getChildFile ("c1_s2_d3_u4.vlt"); }
    juce::File queueTemp() const { return queue.getChildFile ("c1_s2_d3_u4.tmp"); }

    TempFolder temp;
    Fakes fakes;
    Score first, second { piecetest::repeatedBars (3) };
    std::unique_ptr<Document> document = std::make_unique<Document> (fakes.services());
    juce::File cache, queue;
};

TEST (UploadCopy, APreparedScorePayloadIsThePayloadAsItWasWhenPrepared)
{
    Score score;
    const auto before = payloadBytes (*score.flow);
    std::unique_ptr<DocumentNotation::PreparedPayload> prepared;
    {
        ScopedObjectLock lock (*score.flow);
        prepared = score.flow->preparePayload();
    }
    ASSERT_NE (prepared, nullptr);

    moveFirstNote (score);
    ASSERT_NE (payloadBytes (*score.flow), before); // the change is one the payload shows

    juce::MemoryOutputStream sealed;
    bool written = false;
    std::thread worker ([&] { written = prepared->write (sealed); });
    worker.join();
    EXPECT_TRUE (written);
    EXPECT_EQ (sealed.getMemoryBlock(), before);
}

TEST (UploadCopy, APreparedDocumentFinishesToTheBytesOfASynchronousSave)
{
    UploadCopySetup setup;
    Document empty (setup.fakes.services());
    Document onlyFakes (setup.fakes.services());
    auto fakeScore = NotationElement::make();
    onlyFakes.setNotation (fakeScore, new FakeNotation ("I V I"), nullptr);
    onlyFakes.getDocumentBuffer (true)->push_back (std::make_unique<DocumentBufferElement> (fakeScore, true));

    for (auto* document : { &empty, &onlyFakes, setup.document.get() })
    {
        auto sync = syncCopyBytes (*document);
        juce::MemoryOutputStream prepared;
        DocumentStorage::writeMagic (prepared);
        prepared << preparedCopyBytes (document->getRoot());
        EXPECT_EQ (prepared.getMemoryBlock(), sync);
    }

    // A payload that cannot be finished fails as an unwritable one does.
    auto broken = NotationElement::make();
    onlyFakes.setNotation (broken, new UnfinishableNotation(), nullptr);
    onlyFakes.getDocumentBuffer()->push_back (std::make_unique<DocumentBufferElement> (broken, true));
    auto prepared = DocumentStorage::prepareStorage (onlyFakes.getRoot());
    juce::MemoryOutputStream out;
    EXPECT_THROW (prepared.writeTo (out), DocumentSaveError);
}

TEST (UploadCopy, TheJobWritesTheCopyAsItWasWhenGradedWhileTheDocumentChanges)
{
    UploadCopySetup setup;
    auto& document = *setup.document;
    ASSERT_TRUE (document.needsCacheSave());
    ASSERT_TRUE (document.saveToCacheNow().wasOk());
    const auto expected = syncCopyBytes (document); // marked queued, as stored
    ASSERT_EQ (setup.fakes.jobs.jobs.size(), 1u);
    EXPECT_FALSE (setup.queueFile().exists()); // nothing is written on the message thread

    // The user goes on working before the job runs.
    document.getDocumentTree().setProperty (K::zoom, 2.5, nullptr);
    moveFirstNote (setup.first);
    ASSERT_NE (syncCopyBytes (document), expected);

    runJobsOnAThread (setup.fakes.jobs);
    EXPECT_EQ (fileBytes (setup.queueFile()), expected);
    EXPECT_FALSE (setup.queueTemp().exists());
    EXPECT_TRUE (setup.fakes.manager.failures.isEmpty());
    ASSERT_EQ (setup.fakes.manager.cacheStates.size(), 1u);
    EXPECT_EQ (setup.fakes.manager.cacheStates[0].state, 2);
    EXPECT_EQ (setup.fakes.manager.uploads, 1);
}

TEST (UploadCopy, ClosingWithACopyWaitingForItsJobWritesItAndTheJobReportsOnce)
{
    UploadCopySetup setup;
    ASSERT_TRUE (setup.document->saveToCacheNow().wasOk());
    const auto expected = syncCopyBytes (*setup.document);

    setup.document.reset();
    EXPECT_EQ (fileBytes (setup.queueFile()), expected);
    EXPECT_FALSE (setup.queueTemp().exists());
    EXPECT_FALSE (setup.cacheFile().exists());

    setup.fakes.jobs.runAll(); // the job outlives its document and writes nothing again
    EXPECT_EQ (fileBytes (setup.queueFile()), expected);
    EXPECT_TRUE (setup.fakes.manager.failures.isEmpty());
    ASSERT_EQ (setup.fakes.manager.cacheStates.size(), 1u);
    EXPECT_EQ (setup.fakes.manager.cacheStates[0].state, 2);
    EXPECT_EQ (setup.fakes.manager.uploads, 1);
}

TEST (UploadCopy, ShuttingDownWritesCopiesWhoseJobsNeverRun)
{
    UploadCopySetup setup;
    ASSERT_TRUE (setup.document->saveToCacheNow().wasOk());
    const auto expected = syncCopyBytes (*setup.document);

    SaveToCache::finishPendingWrites(); // the application's shutdown, before the pool drops its jobs
    EXPECT_EQ (fileBytes (setup.queueFile()), expected);
    setup.fakes.jobs.jobs.clear(); // dropped unrun
    EXPECT_EQ (fileBytes (setup.queueFile()), expected);
    EXPECT_TRUE (setup.fakes.manager.cacheStates.empty());
}

TEST (UploadCopy, ASecondGradingWhileTheFirstCopyIsPendingEndsWithTheSecondWhole)
{
    UploadCopySetup setup;
    auto& document = *setup.document;
    ASSERT_TRUE (document.saveToCacheNow().wasOk());
    moveFirstNote (setup.second);
    document.getDocumentTree().setProperty (K::zoom, 3.0, nullptr);
    const auto second = syncCopyBytes (document);
    ASSERT_TRUE (document.saveToCache (true).wasOk());
    ASSERT_EQ (setup.fakes.jobs.jobs.size(), 2u);

    // The job thread writes both while the message thread closes the document, which
    // finishes whatever the thread has not reached.
    auto jobs = std::move (setup.fakes.jobs.jobs);
    setup.fakes.jobs.jobs.clear();
    std::thread worker ([&jobs] {
        for (auto& job : jobs)
            job->work();
    });
    setup.document.reset();
    worker.join();
    for (auto& job : jobs)
        job->completion();

    EXPECT_EQ (fileBytes (setup.queueFile()), second);
    EXPECT_FALSE (setup.queueTemp().exists());
    EXPECT_TRUE (setup.fakes.manager.failures.isEmpty());
    EXPECT_EQ (setup.fakes.manager.cacheStates.back().state, 2);
}

TEST (UploadCopy, ACopyThatCannotBeFinishedIsReportedAndTheSaveStaysPending)
{
    UploadCopySetup setup;
    auto& document = *setup.document;
    auto broken = NotationElement::make();
    document.setNotation (broken, new UnfinishableNotation(), nullptr);
    document.getDocumentBuffer()->push_back (std::make_unique<DocumentBufferElement> (broken, true));

    ASSERT_TRUE (document.saveToCacheNow().wasOk()); // prepared; the failure comes in the job
    EXPECT_TRUE (document.isQueuedForUpload());
    runJobsOnAThread (setup.fakes.jobs);

    EXPECT_EQ (setup.fakes.manager.failures, juce::StringArray ("Could not save document."));
    EXPECT_EQ (setup.fakes.manager.uploads, 0);
    EXPECT_FALSE (document.isQueuedForUpload());
    EXPECT_TRUE (document.needsCacheSave());
    EXPECT_TRUE (document.isSaveToCacheTimerRunning());
    EXPECT_FALSE (setup.queueFile().exists());
    EXPECT_FALSE (setup.queueTemp().exists());
}

TEST (UploadCopy, AQueueWriteFinishedAtCloseThatFailsKeepsTheWorkInTheCacheAndIsReported)
{
    UploadCopySetup setup;
    ASSERT_TRUE (setup.document->saveToCacheNow().wasOk());
    const auto expected = syncCopyBytes (*setup.document);
    setup.queue.deleteRecursively();

    setup.document.reset();
    EXPECT_EQ (fileBytes (setup.cacheFile()), expected);
    setup.fakes.jobs.runAll();

    EXPECT_EQ (setup.fakes.manager.failures, juce::StringArray ("Could not save document."));
    ASSERT_EQ (setup.fakes.manager.cacheStates.size(), 1u);
    EXPECT_EQ (setup.fakes.manager.cacheStates[0].state, 1);
    EXPECT_EQ (setup.fakes.manager.uploads, 0);
}
} // namespace uploadcopytest
