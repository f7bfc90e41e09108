#include "document/SaveToCache.h"

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/storage/DocumentStorage.h"
#include "document/storage/SafeFileWrite.h"

#include <atomic>
#include <map>
#include <mutex>

namespace
{
// Every cache and queue file write goes through here, one at a time, so that two writes
// of the same attempt never share its ".tmp" file; the sequence number of the last copy
// written to each file keeps an older copy from replacing a newer one.
std::mutex writeMutex;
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

    if (last > seq)
    {
        wasSkipped = true;
        return true;
    }

    if (SafeFileWrite::replaceFile (target, bytes.getData(), bytes.getSize(), key.getTempFileName()).failed())
        return false;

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

    if (last <= seq)
    {
        target.deleteFile();
        last = seq;
    }
}

SaveToCache::SaveToCache (Document& doc, bool upload)
    : cacheFolder (doc.cacheFolder),
      queueFolder (doc.queueFolder),
      key (doc.getInstanceIds()),
      forUpload (upload),
      manager (doc.services.manager),
      document (&doc)
{
    if (! key.isUsableAsFileName())
        throw DocumentSaveError ("file name");

    // A cache copy keeps every resource.
    ResourceManager::clearDiscardMarks (doc.getResourceManagerTree());

    juce::MemoryOutputStream out (data, false);

    if (! DocumentStorage::writeMagic (out))
        throw DocumentSaveError ("magic");

    DocumentStorage::writeToStorage (doc.root, out);
    out.flush();
    sequence = nextSequence();
}

void SaveToCache::work()
{
    auto& folder = forUpload ? queueFolder : cacheFolder;

    if (writeCopy (folder, key, data, sequence, skipped))
    {
        if (forUpload && ! skipped)
            removeCopy (cacheFolder, key, sequence);

        return;
    }

    failed = true;

    // Graded work that did not reach the queue must not be lost: keep it in the cache.
    if (forUpload)
    {
        bool cacheSkipped = false;
        savedToCacheInstead = writeCopy (cacheFolder, key, data, sequence, cacheSkipped) && ! cacheSkipped;
    }
}

void SaveToCache::completion()
{
    if (failed)
    {
        if (forUpload)
        {
            if (auto* doc = document.get())
                doc->restorePendingUpload();

            if (manager != nullptr)
            {
                if (savedToCacheInstead)
                    manager->setCacheState (key, 1, 0);

                manager->reportSaveFailure (key, "Could not save document.");
            }
        }

        return;
    }

    if (skipped || manager == nullptr)
        return;

    manager->setCacheState (key, forUpload ? 2 : 1, 0);

    if (forUpload)
        manager->uploadQueuedFiles();
}
