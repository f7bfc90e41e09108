#pragma once

#include "document/AssignmentKeys.h"
#include "document/DocumentServices.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <unordered_map>
#include <vector>

class DocumentManager;

// The upload queue's names. A queued attempt is "<course>_<set>_<document>_<unique>.vlt"
// in the queue folder; once the server accepted it, it is renamed into the records folder
// under the same name. The rename is the commit: a name present in the records folder is
// never sent again. When the rename fails after an acceptance, an acceptance note
// "<name>.accepted" beside the queued file remembers it durably, and only the rename is
// retried.
namespace UploadQueue
{
inline const juce::String documentExtension (".vlt");
inline const juce::String acceptedNoteExtension (".accepted");
inline const juce::String codesFileName ("codes.xml");

// The note that says the server accepted the queued file.
juce::File getAcceptedNote (const juce::File& queuedFile);

// The key of a cache file name ("a_b_c_d.vlt"); false when the stem does not split into
// four parts.
bool parseFileKey (const juce::File& file, AssignmentFileKey& key);

// The "codes" element with one "fail" child per failed attempt, the last failure first.
std::unique_ptr<juce::XmlElement> makeCodesElement (const std::vector<std::pair<AssignmentFileKey, int>>& failed);
// "codes.xml" as the completion writes it (UTF-8, lines wrapped at 60 characters).
juce::String formatCodes (const juce::XmlElement& codes);
} // namespace UploadQueue

// The file and network steps of one upload job. The job's decisions are made from these
// answers only, so that a test can stop the job after any step and start again.
class UploadQueueSteps
{
public:
    struct QueuedFile
    {
        juce::File file;
        juce::int64 modified = 0;
    };

    virtual ~UploadQueueSteps() = default;

    // The ".vlt" files of the queue folder, oldest first (files of equal age by name).
    virtual std::vector<QueuedFile> listQueue (const juce::File& queueFolder) = 0;
    virtual bool isInRecords (const juce::File& recordsFolder, const juce::String& name) = 0;
    virtual bool hasAcceptedNote (const juce::File& queuedFile) = 0;

    // Steps that change something.
    virtual int upload (const juce::File& queuedFile, const juce::String& attemptId) = 0;
    virtual bool moveToRecords (const juce::File& queuedFile, const juce::File& recordsFolder) = 0;
    virtual bool writeAcceptedNote (const juce::File& queuedFile) = 0;
    virtual void removeAcceptedNote (const juce::File& queuedFile) = 0;
    virtual void removeQueuedFile (const juce::File& queuedFile) = 0;
    virtual bool writeCodes (const juce::File& queueFolder, const juce::XmlElement& codes) = 0;
};

// The steps on the real folders, uploading through the cloud client.
class FileUploadSteps : public UploadQueueSteps
{
public:
    explicit FileUploadSteps (CloudData& cloudClient) : cloud (cloudClient) {}

    std::vector<QueuedFile> listQueue (const juce::File& queueFolder) override;
    bool isInRecords (const juce::File& recordsFolder, const juce::String& name) override;
    bool hasAcceptedNote (const juce::File& queuedFile) override;
    int upload (const juce::File& queuedFile, const juce::String& attemptId) override;
    bool moveToRecords (const juce::File& queuedFile, const juce::File& recordsFolder) override;
    bool writeAcceptedNote (const juce::File& queuedFile) override;
    void removeAcceptedNote (const juce::File& queuedFile) override;
    void removeQueuedFile (const juce::File& queuedFile) override;
    bool writeCodes (const juce::File& queueFolder, const juce::XmlElement& codes) override;

private:
    CloudData& cloud;
};

// The job that sends the upload queue, oldest first, and moves each accepted file into
// the records folder. Its completion reports every attempt to the document manager and
// writes "codes.xml". An attempt the server refused for good (held back: file stem -> the
// refusal's code) stays in the queue unsent and is reported with that code again. A file the
// cloud client does not send because the queue's account is no longer the signed-in one
// stays queued; the completion then leaves "codes.xml" as it was, and reports to the manager
// only while the queue is still the signed-in user's.
class UploadFilesInQueue : public AsyncCallbacks
{
public:
    using HeldBack = std::unordered_map<juce::String, int>;

    UploadFilesInQueue (DocumentManager& manager, std::unique_ptr<UploadQueueSteps> steps,
                        const juce::File& queueFolder, const juce::File& recordsFolder, HeldBack heldBack = {});

    void work() override;
    void completion() override;

    const std::vector<AssignmentFileKey>& getSent() const noexcept { return sent; }
    const std::vector<std::pair<AssignmentFileKey, int>>& getFailed() const noexcept { return failed; }

private:
    juce::WeakReference<DocumentManager> manager;
    std::unique_ptr<UploadQueueSteps> steps;
    juce::File queueFolder, recordsFolder;
    HeldBack heldBack;
    std::vector<AssignmentFileKey> sent;
    std::vector<std::pair<AssignmentFileKey, int>> failed;
    // Some file was not sent because its queue's account was no longer the signed-in one.
    bool overtaken = false;
};
