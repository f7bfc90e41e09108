#pragma once

#include "document/AssignmentKeys.h"
#include "document/DocumentServices.h"

#include <juce_core/juce_core.h>

class Document;

// The background job that writes a document into the cache folder or the upload queue.
// The document is serialised on the message thread when the job is made; the work step
// only writes those bytes (crash-safe: a temporary file renamed over the target) and may
// run after the document is gone. Writes of the same attempt are serialised across jobs
// and the destructor's synchronous save, and an older copy never replaces a newer one.
class SaveToCache : public AsyncCallbacks
{
public:
    // Serialises the document; throws DocumentSaveError when that fails or when the
    // attempt's ids cannot name a file.
    SaveToCache (Document& document, bool forUpload);

    void work() override;
    void completion() override;

    bool hasFailed() const noexcept { return failed; }
    const juce::MemoryBlock& getData() const noexcept { return data; }

    // Writes a copy into the folder as the attempt's ".vlt" file, unless a newer copy
    // (a higher sequence number) is already there. Returns false when the write failed;
    // skipped is set when a newer copy made the write needless.
    static bool writeCopy (const juce::String& folder, const AssignmentFileKey& key,
                           const juce::MemoryBlock& bytes, juce::uint64 sequence, bool& skipped);
    // Removes the attempt's ".vlt" file from the folder (the queued copy replaces it).
    static void removeCopy (const juce::String& folder, const AssignmentFileKey& key, juce::uint64 sequence);
    // The sequence number of the next copy made on the message thread.
    static juce::uint64 nextSequence();

private:
    juce::String cacheFolder, queueFolder;
    AssignmentFileKey key;
    juce::MemoryBlock data;
    bool forUpload = false;
    bool failed = false;
    bool skipped = false;
    bool savedToCacheInstead = false;
    juce::uint64 sequence = 0;
    DocumentManagerHooks* manager = nullptr;
    juce::WeakReference<Document> document;
};
