/*
 * Writes a prepared copy of a document to the cache or the upload queue and reports how it went.
 * The constructor takes the snapshot and its sequence number into a PendingCopy, which the job
 * shares with a registry; work or finishPendingWrites, whichever comes first, finishes and writes
 * it once. completion then reads the outcome and informs the document and the manager. For each
 * target path, the sequence numbers decide which copy wins, whatever order the writes run in.
 */
#include "document/SaveToCache.h"

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/storage/DocumentStorage.h"
#include "document/storage/SafeFileWrite.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace
{
// Every cache and queue file write goes through here, one at a time, so that two writes
// of the same attempt never share its ".tmp" file; the sequence number of the last copy
// written to each file keeps an older copy from replacing a newer one.
std::mutex writeMutex;
// Keyed by full path, so the cache file and the queue file of one attempt have separate numbers. A
// new entry starts at 0 and nextSequence starts at 1, so the first write to a path is never
// skipped.
std::map<juce::String, juce::uint64> lastWritten;
std::atomic<juce::uint64> sequenceCounter { 0 };

juce::File attemptFile (const juce::String& folder, const AssignmentFileKey& key)
{
    if (! juce::File::isAbsolutePath (folder))
        return {};

    return juce::File (folder).getChildFile (key.getCacheFileName());
}
} // namespace

juce::uint64 SaveToCache::nextSequence()
{
    return ++sequenceCounter;
}

bool SaveToCache::writeCopy (const juce::String& folder, const AssignmentFileKey& key,
                             const juce::MemoryBlock& bytes, juce::uint64 seq, bool& wasSkipped)
{
    wasSkipped = false;
    auto target = attemptFile (folder, key);

    if (target == juce::File() || ! key.isUsableAsFileName())
        return false;

    std::scoped_lock lock (writeMutex);
    auto& last = lastWritten[target.getFullPathName()];

    // If copy 7 is already written, copy 5 is skipped and reported as a success, with wasSkipped
    // telling the two cases apart.
    if (last > seq)
    {
        wasSkipped = true;
        return true;
    }

    if (SafeFileWrite::replaceFile (target, bytes.getData(), bytes.getSize(), key.getTempFileName()).failed())
        return false;

    // The number advances only after the file was replaced, so a failed write does not block an
    // older copy that comes later.
    last = seq;
    return true;
}

void SaveToCache::removeCopy (const juce::String& folder, const AssignmentFileKey& key, juce::uint64 seq)
{
    auto target = attemptFile (folder, key);

    if (target == juce::File() || ! key.isUsableAsFileName())
        return;

    std::scoped_lock lock (writeMutex);
    auto& last = lastWritten[target.getFullPathName()];

    // Removal counts as a write. After upload 6 removes the cached file, cache copy 5 arriving
    // late finds 6 and is skipped, so it does not bring the file back; a cached copy numbered 8 is
    // left in place.
    if (last <= seq)
    {
        target.deleteFile();
        last = seq;
    }
}

struct SaveToCache::PendingCopy
{
    // Finishes the bytes and writes them, once.
    void perform()
    {
        // The lock is held until the file is written, so a second caller waits for the first and
        // then finds done set.
        std::scoped_lock lock (mutex);

        if (done)
            return;

        // Set before the work starts, so a copy that fails is not tried again by the other caller.
        done = true;

        try
        {
            // The stream must be destroyed before data is written to disk: a JUCE
            // MemoryOutputStream trims its block to the written length when it goes.
            juce::MemoryOutputStream out (data, false);

            if (! DocumentStorage::writeMagic (out))
                throw DocumentSaveError ("magic");

            prepared.writeTo (out);
        }
        catch (const DocumentSaveError&)
        {
            // Nothing could be written: the completion restores the pending save.
            failed = true;
            prepared = {};
            return;
        }

        // The serialised document is no longer needed once the bytes are finished, so its memory
        // is released before the disk write.
        prepared = {};
        auto& folder = forUpload ? queueFolder : cacheFolder;

        if (writeCopy (folder, key, data, sequence, skipped))
        {
            // The cached copy goes only after the queued file is in place, so a failed upload
            // write never leaves the attempt without the copy it had.
            if (forUpload && ! skipped)
                removeCopy (cacheFolder, key, sequence);

            return;
        }

        failed = true;

        // Graded work that did not reach the queue must not be lost: keep it in the cache.
        if (forUpload)
        {
            bool cacheSkipped = false;
            // A skipped write does not count as saved here, because the file in the cache then
            // holds a newer copy's bytes.
            savedToCacheInstead = writeCopy (cacheFolder, key, data, sequence, cacheSkipped) && ! cacheSkipped;
        }
    }

    std::mutex mutex;
    const Document* owner = nullptr; // compared only, never followed
    DocumentStorage::PreparedStorage prepared;
    juce::String cacheFolder, queueFolder;
    AssignmentFileKey key;
    juce::MemoryBlock data;
    bool forUpload = false;
    juce::uint64 sequence = 0;
    bool done = false;
    bool failed = false;
    bool skipped = false;
    bool savedToCacheInstead = false;
};

namespace
{
// The copies whose jobs exist, for finishPendingWrites.
std::mutex pendingMutex;
std::vector<std::weak_ptr<SaveToCache::PendingCopy>> pendingCopies;

void registerPendingCopy (const std::shared_ptr<SaveToCache::PendingCopy>& copy)
{
    std::scoped_lock lock (pendingMutex);
    // Entries of finished jobs are dropped at each registration, so the list does not grow over a
    // long session.
    std::erase_if (pendingCopies, [] (const auto& entry) { return entry.expired(); });
    pendingCopies.push_back (copy);
}
} // namespace

void SaveToCache::finishPendingWrites (const Document* owner)
{
    // Strong references are collected under the registry lock and performed after it is released.
    // Slow writes so do not stop new copies from registering, and a copy lives on even if its job
    // is destroyed meanwhile.
    std::vector<std::shared_ptr<PendingCopy>> copies;
    {
        std::scoped_lock lock (pendingMutex);

        for (auto& entry : pendingCopies)
            if (auto copy = entry.lock(); copy != nullptr && (owner == nullptr || copy->owner == owner))
                copies.push_back (std::move (copy));
    }

    std::sort (copies.begin(), copies.end(), [] (const auto& a, const auto& b) { return a->sequence < b->sequence; });

    for (auto& copy : copies)
        copy->perform();
}

SaveToCache::SaveToCache (Document& doc, bool upload)
    : copy (std::make_shared<PendingCopy>()),
      manager (doc.services.manager),
      document (&doc)
{
    copy->owner = &doc;
    copy->cacheFolder = doc.cacheFolder;
    copy->queueFolder = doc.queueFolder;
    copy->key = doc.getInstanceIds();
    copy->forUpload = upload;

    // Checked before anything in the document is touched or a copy is registered.
    if (! copy->key.isUsableAsFileName())
        throw DocumentSaveError ("file name");

    // A cache copy keeps every resource.
    ResourceManager::clearDiscardMarks (doc.getResourceManagerTree());

    copy->prepared = DocumentStorage::prepareStorage (doc.root);
    // The number is taken along with the snapshot, so it follows the order in which documents were
    // captured, not the order in which jobs run. Registering comes last, when finishPendingWrites
    // can find a complete copy.
    copy->sequence = nextSequence();
    registerPendingCopy (copy);
}

SaveToCache::~SaveToCache() = default;

bool SaveToCache::hasFailed() const
{
    std::scoped_lock lock (copy->mutex);
    return copy->failed;
}

const juce::MemoryBlock& SaveToCache::getData() const
{
    // The lock covers only taking the reference. perform fills the bytes once, so they stay
    // unchanged for a caller that reads them after the copy is finished.
    std::scoped_lock lock (copy->mutex);
    return copy->data;
}

void SaveToCache::work()
{
    copy->perform();
}

void SaveToCache::completion()
{
    // The outcome is copied out so that the document and the manager are called without the lock.
    // key and forUpload are fixed since construction and need none.
    bool failed, skipped, savedToCacheInstead;
    {
        std::scoped_lock lock (copy->mutex);
        failed = copy->failed;
        skipped = copy->skipped;
        savedToCacheInstead = copy->savedToCacheInstead;
    }

    const auto& key = copy->key;
    const bool forUpload = copy->forUpload;

    if (failed)
    {
        // Only a failed upload is reported; a failed cache save ends here quietly. The document
        // may be gone by now, and then only the manager hears of it.
        if (forUpload)
        {
            if (auto* doc = document.get())
                doc->restorePendingUpload();

            if (manager != nullptr)
            {
                if (savedToCacheInstead)
                    manager->setCacheState (key, CacheState::savedInCache, 0);

                manager->reportSaveFailure (key, "Could not save document.");
            }
        }

        return;
    }

    // A skipped copy leaves the state alone, because the file on disk belongs to a newer copy.
    if (skipped || manager == nullptr)
        return;

    manager->setCacheState (key, forUpload ? CacheState::savedForUpload : CacheState::savedInCache, 0);

    if (forUpload)
        manager->uploadQueuedFiles();
}
