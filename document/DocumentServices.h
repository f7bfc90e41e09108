#pragma once

#include "document/AssignmentKeys.h"
#include "primitives/Colour.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The state of the copies of an assignment's attempt (DocumentManager::setCacheState, the
// cache listeners); the numbers are those the cache listeners and the browser rows use.
namespace CacheState
{
enum Value : int
{
    none = 0,           // nothing known
    savedInCache = 1,   // a copy is saved in the cache folder
    savedForUpload = 2, // saved into the upload queue
    uploadFailed = 3,   // waiting in the upload queue; the value is the last failure code
    uploaded = 4        // sent
};
} // namespace CacheState

// What changed for the main window's top bar to show again.
enum class TopBarChange : int
{
    activeView = 1,      // the front view
    signIn = 2,          // signed in or out
    role = 3,            // the user's role
    documentTitle = 4,   // the front document modified, saved or renamed
    editPanel = 5,       // the edit panel shown or hidden
    assignmentPanel = 6, // the assignment browser shown or hidden
    gradeReport = 7,     // the grade report emptied or filled
    iconStyle = 8,       // the icon-button style
    initial = 9,         // everything, once the window opens
    uploadQueue = 10,    // the number of documents waiting for upload
    assignmentTimer = 11 // the assignment timer started or stopped
};

class Document;

namespace juce
{
class Component;
}

// The one-line explanation of a marked item, as a score hands it to the main window's tip
// panel: the error's severity, the text and the colour the panel is tinted with.
struct AnnotationTip
{
    int severity = 0;
    juce::String text;
    ColourRGBA colour;
};

namespace graph
{
class Node;
class NoteNode;
}

// A background job: the work step runs on the application's job thread, the completion
// step afterwards on the message thread; then the job is deleted. The cloud client's job
// launcher runs these.
class AsyncCallbacks
{
public:
    virtual ~AsyncCallbacks() = default;
    virtual void work() = 0;
    virtual void completion() = 0;
};

// Queues jobs on the application's one-thread job pool, in order; takes ownership.
class JobLauncher
{
public:
    virtual ~JobLauncher() = default;
    virtual void launchJob (std::unique_ptr<AsyncCallbacks> job) = 0;
};

// What a document tells the document manager.
class DocumentManagerHooks
{
public:
    virtual ~DocumentManagerHooks() = default;
    // The document's modified flag changed.
    virtual void documentModifiedChanged (Document& document) = 0;
    // The user works in another element.
    virtual void setActiveElement (const juce::ValueTree& element, const juce::ValueTree& container) = 0;
    // A copy of the attempt reached the cache (CacheState::savedInCache) or the upload queue
    // (CacheState::savedForUpload).
    virtual void setCacheState (const AssignmentFileKey& key, int state, int value) = 0;
    // Start sending the upload queue.
    virtual void uploadQueuedFiles() = 0;
    // A copy of the attempt could not be written; the message is for the user.
    virtual void reportSaveFailure (const AssignmentFileKey& key, const juce::String& message) = 0;
    // The grade report was emptied (the top bar refreshes when the document is active).
    virtual void gradeReportCleared (Document& document) = 0;
    // An edit of the document was made, undone or redone (its undo manager told of a change;
    // the message comes after the change, on the message loop).
    virtual void documentEdited (Document& document) { (void) document; }
    // Whether the document is the active view's document.
    virtual bool isActiveViewDocument (const Document& document) { (void) document; return false; }
    // The top bar shows the active document's state again.
    virtual void refreshTopBar (TopBarChange change) { (void) change; }

    // Calls the main window makes for the notation elements; a manager without a main
    // window ignores them.
    // The note or analysis token being edited in a score changed (null: none); the inspector
    // panels follow.
    virtual void updateNotationPanels (graph::Node* editTarget) { (void) editTarget; }
    // Show or hide the explanation line of the main window. May be called from any thread;
    // the manager posts the change to the message thread.
    virtual void showAnnotationTip (const AnnotationTip& tip) { (void) tip; }
    virtual void hideAnnotationTip() {}
};

// A view showing a document; a document going away sets the view's document to none.
class DocumentViewBase
{
public:
    virtual ~DocumentViewBase() = default;
    virtual void setDocument (Document* document) = 0;
    // Shows an assignment's cover sheet with these texts over the page, replacing any
    // earlier one.
    virtual void insertCoverSheet (const juce::String& title, const juce::String& body, const juce::String& note) = 0;
    // Takes the cover sheet away for good: the document remembers that it was dismissed.
    virtual void removeCoverSheet() = 0;
    // Closes the in-place analysis-token editor when one is open.
    virtual void closeTokenEditor() {}
    // A timed attempt whose clock had run: the clock goes on with the time left until the
    // attempt's deadline (Document::updateAttemptClock); with none left the attempt is graded
    // as when the time runs out.
    virtual void resumeAssignmentTimer() {}
    // The cover sheet the view owns; null when it shows none.
    virtual juce::Component* getCoverSheetComponent() { return nullptr; }

    // Inserting at the caret, as the main window's insert operations use it. A view without
    // a caret keeps the defaults and inserts nothing.
    // Inserts the element tree at the caret under the layout lock, recorded as one undoable
    // step of the document's undo manager; the inserted tree, or an invalid tree when
    // nothing was inserted.
    virtual juce::ValueTree insertElementAtCaret (const juce::ValueTree& element) { (void) element; return {}; }
    // The element a margin icon attaches to: the element of the caret's area, or, without
    // one, of the first page's content area; invalid when there is none.
    virtual juce::ValueTree getMarginIconTarget() { return {}; }
    // Whether an element can go in at the caret: the caret lies in the document's top-level
    // buffer or in one of its text boxes (the element then goes in after the box).
    virtual bool isCaretInDocumentBuffer() { return false; }
};

// The signed-in user's cloud data: courses, their assignment sets and assignments.
class CloudData
{
public:
    virtual ~CloudData() = default;
    // The record of the key's course ("CourseData"), assignment set ("AssignmentSetData")
    // or assignment ("AssignmentData"); an invalid tree when anything is missing.
    virtual juce::ValueTree findAssignmentData (const AssignmentInstanceKey& key, const juce::Identifier& typeName) = 0;

    // Whether a user is signed in; the defaults describe a client that never is.
    virtual bool isSignedIn() { return false; }
    // Posts one file to the server under its attempt id (the unique part of its name), so
    // that the server recognises a repeated upload of the same attempt. 200 on success,
    // another status code of the server or one of the client's own codes otherwise. Runs
    // on the job thread.
    virtual int uploadFile (const juce::File&, const juce::String& /*attemptId*/) { return notSignedInCode; }
    // Tells the user at once of an upload that the server refused for good, with the
    // status's own text (message thread).
    virtual void tellUploadRefusal (int /*status*/) {}
    // Tells the user that an upload they asked for (a Grade, File > Upload...) did not send
    // their work, with the status's own text followed by uploadNotSentText (message thread).
    virtual void tellUploadNotSent (int /*status*/) {}
    // The signed-in user's cache subfolders: cached copies ("ca"), the upload queue ("q")
    // and the assignment records ("ar"); the empty file when nobody is signed in.
    virtual juce::File getCachedAssignmentsFolder() { return {}; }
    virtual juce::File getUploadQueueFolder() { return {}; }
    virtual juce::File getAssignmentRecordsFolder() { return {}; }

    static constexpr int notSignedInCode = -1;
    // The server's refusal of an upload to its demonstration course: the work there is never
    // submitted, however often it is sent.
    static constexpr int demonstrationCourseCode = 1404;
    // The server's refusal of an upload while its disk has no room: sending the same file again
    // and again would only refill the disk; the student sends it again by grading again.
    static constexpr int serverWithoutRoomCode = 1420;
    // The server's refusals of an upload that sending the same file again cannot change: the
    // assignment is not on the server (1401), its one submission was made (1402), it is past
    // its deadline (1403), it belongs to the demonstration course (1404), the student has made
    // as many uploads of the assignment as the server keeps (1405), the server keeps no more of
    // the student's uploads at all (1406), or the server has no room to keep it (1420). The
    // codes of the server's limits follow the other refusals of a submission and are no code
    // the server used before.
    static constexpr int assignmentUploadLimitCode = 1405;
    static constexpr int accountUploadLimitCode = 1406;
    static constexpr bool isLastingRefusal (int status) noexcept
    {
        return (status >= 1401 && status <= accountUploadLimitCode) || status == serverWithoutRoomCode;
    }
    // The server's answer (the web's "request timeout") to an upload whose body came slower
    // than the server's least pace, or that gave its place to another while far from its end:
    // the work is sent again at the next upload of the queue, which may pass, but the student
    // is told once why it did not go, in place of a bare network failure.
    static constexpr int connectionTooSlowCode = 408;
    static constexpr const char* connectionTooSlowText =
        "The connection to the server is too slow to send your work. It stays on this computer and is sent again "
        "with your next upload.";
    // What the user is told after the status's text when an upload ended without sending the
    // work for a reason that the next upload may not meet again (no connection, a service
    // that did not answer or could not save it).
    static constexpr const char* uploadNotSentText =
        "Your work is not sent yet. It is kept on this computer and is sent again with your next upload "
        "(File > Upload...).";
    // The server's refusal of an upload whose sign-in it does not take (401), even after the
    // client signed in again, and the refusal of that sign-in (1100, 1101: the kept password
    // no longer valid): the work is sent again at the next upload of the queue, but the
    // student is told once why it did not go, rather than seeing it held back silently.
    static constexpr int notAuthenticatedCode = 401;
    static constexpr bool isSignInRefusal (int status) noexcept
    {
        return status == notAuthenticatedCode || status == 1100 || status == 1101;
    }
    // Whether a failed upload is told to the student at once (once for each code): a lasting
    // refusal, a connection too slow, or a sign-in the server does not take.
    static constexpr bool isToldAtOnce (int status) noexcept
    {
        return isLastingRefusal (status) || status == connectionTooSlowCode || isSignInRefusal (status);
    }
    // Whether a failed upload is told with uploadNotSentText: every failure that is not told
    // at once by its own text, except an acceptance whose file could not be filed (200: the
    // server has it) and a queue left for its own account's sign-in (notSignedInCode).
    static constexpr bool isToldAsNotSent (int status) noexcept
    {
        return ! isToldAtOnce (status) && status != 200 && status != notSignedInCode;
    }
    // The user's text of a lasting refusal (untranslated); empty for any other status.
    static const char* getLastingRefusalText (int status) noexcept
    {
        switch (status)
        {
            case 1401: return "Assignment associated with this Grade Report not found on server.";
            case 1402: return "You have already submitted this assignment before.";
            case 1403: return "Late submission is not allowed.";
            case 1404: return "You cannot submit an assignment in the demo course.";
            case assignmentUploadLimitCode: return "You have reached the most uploads the server keeps for this assignment.";
            case accountUploadLimitCode: return "You have used all the upload space the server keeps for your account.";
            case serverWithoutRoomCode:
                return "The server has no room to keep your work now. It stays on this computer: grade it again later to send it.";
            default: return "";
        }
    }
};
