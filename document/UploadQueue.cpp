#include "document/UploadQueue.h"

#include "document/DocumentManager.h"
#include "document/storage/SafeFileWrite.h"

#include <algorithm>

namespace UploadQueue
{
juce::File getAcceptedNote (const juce::File& queuedFile)
{
    return queuedFile.getSiblingFile (queuedFile.getFileName() + acceptedNoteExtension);
}

bool parseFileKey (const juce::File& file, AssignmentFileKey& key)
{
    const auto stem = file.getFileNameWithoutExtension();
    int separators = 0;

    for (auto c : stem)
        separators += c == '_' ? 1 : 0;

    if (separators < 3)
        return false;

    key = AssignmentFileKey::fromFileStem (stem);
    return true;
}

std::unique_ptr<juce::XmlElement> makeCodesElement (const std::vector<std::pair<AssignmentFileKey, int>>& failed)
{
    auto codes = std::make_unique<juce::XmlElement> ("codes");

    for (auto& [key, code] : failed)
    {
        auto* fail = new juce::XmlElement ("fail");
        fail->setAttribute ("course", key.instance.course);
        fail->setAttribute ("assignmentSet", key.instance.assignmentSet);
        fail->setAttribute ("document", key.instance.document);
        fail->setAttribute ("uniqueID", key.unique);
        fail->setAttribute ("code", code);
        codes->prependChildElement (fail);
    }

    return codes;
}

juce::String formatCodes (const juce::XmlElement& codes)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return codes.toString (format);
}
} // namespace UploadQueue

//==============================================================================
std::vector<UploadQueueSteps::QueuedFile> FileUploadSteps::listQueue (const juce::File& queueFolder)
{
    std::vector<QueuedFile> files;

    if (! queueFolder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator (queueFolder, false, "*.vlt", juce::File::findFiles))
        if (entry.getFile().hasFileExtension (UploadQueue::documentExtension))
            files.push_back ({ entry.getFile(), entry.getModificationTime().toMilliseconds() });

    std::sort (files.begin(), files.end(), [] (const QueuedFile& a, const QueuedFile& b) {
        return a.modified != b.modified ? a.modified < b.modified
                                        : a.file.getFileName() < b.file.getFileName();
    });
    return files;
}

bool FileUploadSteps::isInRecords (const juce::File& recordsFolder, const juce::String& name)
{
    return recordsFolder.getChildFile (name).existsAsFile();
}

bool FileUploadSteps::hasAcceptedNote (const juce::File& queuedFile)
{
    return UploadQueue::getAcceptedNote (queuedFile).existsAsFile();
}

int FileUploadSteps::upload (const juce::File& queuedFile, const juce::String& attemptId)
{
    return cloud.uploadFile (queuedFile, attemptId);
}

bool FileUploadSteps::moveToRecords (const juce::File& queuedFile, const juce::File& recordsFolder)
{
    if (! recordsFolder.isDirectory() && ! recordsFolder.createDirectory())
        return false;

    // Both folders lie in the user's cache folder: the rename is one atomic step.
    return queuedFile.moveFileTo (recordsFolder.getChildFile (queuedFile.getFileName()));
}

bool FileUploadSteps::writeAcceptedNote (const juce::File& queuedFile)
{
    const juce::String text ("accepted\n");
    return SafeFileWrite::replaceFile (UploadQueue::getAcceptedNote (queuedFile), text.toRawUTF8(),
                                      text.getNumBytesAsUTF8())
        .wasOk();
}

void FileUploadSteps::removeAcceptedNote (const juce::File& queuedFile)
{
    UploadQueue::getAcceptedNote (queuedFile).deleteFile();
}

void FileUploadSteps::removeQueuedFile (const juce::File& queuedFile)
{
    queuedFile.deleteFile();
}

bool FileUploadSteps::writeCodes (const juce::File& queueFolder, const juce::XmlElement& codes)
{
    const auto text = UploadQueue::formatCodes (codes);
    return SafeFileWrite::replaceFile (queueFolder.getChildFile (UploadQueue::codesFileName), text.toRawUTF8(),
                                      text.getNumBytesAsUTF8())
        .wasOk();
}

//==============================================================================
UploadFilesInQueue::UploadFilesInQueue (DocumentManager& m, std::unique_ptr<UploadQueueSteps> s,
                                        const juce::File& queue, const juce::File& records, HeldBack held)
    : manager (&m), steps (std::move (s)), queueFolder (queue), recordsFolder (records), heldBack (std::move (held))
{
}

void UploadFilesInQueue::work()
{
    constexpr int accepted = 200;

    for (auto& queued : steps->listQueue (queueFolder))
    {
        const auto& file = queued.file;
        AssignmentFileKey key;

        // A name that is no attempt's is never sent.
        if (! UploadQueue::parseFileKey (file, key))
            continue;

        // Already committed: this attempt is never sent again.
        if (steps->isInRecords (recordsFolder, file.getFileName()))
        {
            steps->removeQueuedFile (file);
            steps->removeAcceptedNote (file);
            sent.push_back (key);
            continue;
        }

        if (! steps->hasAcceptedNote (file))
        {
            // Refused for good and not saved for upload since: sending it again would only be
            // refused again.
            if (const auto held = heldBack.find (key.getFileStem()); held != heldBack.end())
            {
                failed.emplace_back (key, held->second);
                continue;
            }

            const auto code = steps->upload (file, key.unique);

            if (code != accepted)
            {
                // Not sent: the queue's account is no longer the signed-in one.
                overtaken = overtaken || code == CloudData::notSignedInCode;
                failed.emplace_back (key, code);
                continue;
            }

            if (steps->moveToRecords (file, recordsFolder))
            {
                sent.push_back (key);
                continue;
            }

            // Remember the acceptance so that only the move is tried again.
            steps->writeAcceptedNote (file);
            failed.emplace_back (key, accepted);
            continue;
        }

        if (steps->moveToRecords (file, recordsFolder))
        {
            steps->removeAcceptedNote (file);
            sent.push_back (key);
        }
        else
        {
            failed.emplace_back (key, accepted);
        }
    }
}

void UploadFilesInQueue::completion()
{
    // The manager keeps the states of the signed-in user's queue only.
    if (auto* m = manager.get(); m != nullptr && m->isCurrentUploadQueue (queueFolder))
        m->uploadFinished (sent, failed);

    // Files left unsent for their account keep the codes of their last attempt.
    if (! overtaken)
        steps->writeCodes (queueFolder, *UploadQueue::makeCodesElement (failed));
}
