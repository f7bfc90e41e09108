#pragma once

#include "document/AssignmentKeys.h"
#include "document/DocumentServices.h"

#include <juce_core/juce_core.h>

#include <memory>

class Document;

// The background job that writes a document into the cache folder or the upload queue.
// When the job is made, on the message thread, the document is prepared for storage: its
// trees are serialised and each score's archive body is walked (see
// DocumentStorage::prepareStorage). The work step compresses the scores into the finished
// bytes and writes them (crash-safe: a temporary file renamed over the target); it reads
// nothing of the document and may run after the document is gone. Writes of the same
// attempt are serialised across jobs and the destructor's synchronous save, and an older
// copy never replaces a newer one.
class SaveToCache : public AsyncCallbacks
{
public:
    // Prepares the document; throws DocumentSaveError when that fails or when the
    // attempt's ids cannot name a file.
    SaveToCache (Document& document, bool forUpload);
    ~SaveToCache() override;

    // Finishes and writes the copy, unless finishPendingWrites did so already.
    void work() override;
    void completion() override;

    bool hasFailed() const;
    // The finished bytes of the copy (empty until the copy is finished).
    const juce::MemoryBlock& getData() const;

    // Finishes and writes, on the calling thread, every copy whose job has not done so yet
    // (only those of the document when one is given), oldest first, and waits for one a
    // job is writing at the moment. The jobs' completions report as usual when they run.
    // Closing a document and shutting down call this, so that no copy is lost with a job
    // that never runs.
    static void finishPendingWrites (const Document* document = nullptr);

    // Writes a copy into the folder as the attempt's ".vlt" file, unless a newer copy
    // (a higher sequence number) is already there. Returns false when the write failed;
    // skipped is set when a newer copy made the write needless.
    static bool writeCopy (const juce::String& folder, const AssignmentFileKey& key,
                           const juce::MemoryBlock& bytes, juce::uint64 sequence, bool& skipped);
    // Removes the attempt's ".vlt" file from the folder (the queued copy replaces it).
    static void removeCopy (const juce::String& folder, const AssignmentFileKey& key, juce::uint64 sequence);
    // The sequence number of the next copy made on the message thread.
    static juce::uint64 nextSequence();

    // The copy shared by the job and finishPendingWrites.
    struct PendingCopy;

private:
    std::shared_ptr<PendingCopy> copy;
    DocumentManagerHooks* manager = nullptr;
    juce::WeakReference<Document> document;
};
