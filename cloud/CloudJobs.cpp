/*
 * Runs the cloud client's requests as jobs of two phases: work() talks to the service and gathers
 * results in the job's own members, then completion() hands them to the manager, its event
 * receiver and the open documents. A job carries its own copy of the access token through its
 * requests. completion() writes that copy back and calls finish() only while the session the job
 * began in is still current; otherwise stale() runs and nothing is stored. Listing requests and
 * requests for a signed address are repeated once after a re-authentication when they fail.
 */
#include "cloud/CloudJobs.h"

#include "document/DocumentManager.h"
#include "document/ElementTrees.h"

namespace CK = CloudKeys;

namespace
{
// A reply without a "response" object or without the member gives a void value, so callers test
// the type of the result and get no separate error.
juce::var replyMember (juce::DynamicObject& holder, const char* member)
{
    return holder.getProperty ("response").getProperty (member, {});
}

// Course "c1" gives "/c1"; setPath() gives "/c1/s1" for set "s1" in it. These paths tell the event
// receiver which level a finished request belongs to.
juce::String coursePath (const juce::String& courseUuid) { return "/" + courseUuid; }
juce::String setPath (const juce::String& courseUuid, const juce::String& setKey) { return "/" + courseUuid + "/" + setKey; }
} // namespace

//==============================================================================
void CloudJob::completion()
{
    // The session is compared before anything is written, so a late job cannot put an old token or
    // another user's records into the present session.
    if (! manager.isCurrentSession (session))
    {
        stale();
        return;
    }
    // The token goes back before finish(), so that a job made while finish() runs copies the
    // renewed token and not the one this job started with.
    setAccessToken (token);
    finish();
}

//==============================================================================
AsyncUserLogin::AsyncUserLogin (NetworkManager& m, const juce::String& e, const juce::String& p)
    : CloudJob (m), email (e), password (p)
{
}

// Each request passes the same token member, which a successful reply replaces, so the fetches run
// with the token that the authentication returned. Nothing reaches the manager's stored data from
// here; finish() does that.
void AsyncUserLogin::work()
{
    juce::DynamicObject holder;
    status = manager.authenticate (email, password, holder, token);
    if (status != CloudStatus::ok)
        return;

    // The user record names the user's folder: it must be an object with a usable id.
    user = replyMember (holder, "user");
    if (! user.isObject() || ! isUsableFolderName (user.getProperty (CK::uuid, {}).toString()))
    {
        // The refused record is cleared and the sign-in fails as if no reply had come, before any
        // other request is made.
        user = juce::var();
        status = CloudStatus::noResponse;
        return;
    }

    struct Fetch { const char* function; const char* member; juce::var* into; };
    const Fetch fetches[] = { { "fetch_notifications", "notification", &notification },
                              { "fetch_media", "media", &media },
                              { "fetch_courses", "courses", &courses } };
    for (const auto& fetch : fetches)
    {
        juce::DynamicObject reply;
        // Each round overwrites status, so after the loop it is that of "fetch_courses". A failed
        // notification or media fetch leaves its member void and does not fail the sign-in. The
        // courses must stay last in the table for this to hold.
        status = manager.sendRequest (fetch.function, {}, reply, token);
        if (status == CloudStatus::ok)
            *fetch.into = replyMember (reply, fetch.member);
    }

    // A course list that is no list cannot be stored.
    if (status == CloudStatus::ok && ! courses.isArray())
        status = CloudStatus::noResponse;
}

// Stores the results only when the sign-in succeeded, but reports the status in both cases. The
// user record is stored first because the steps after it read it back through getUserData().
void AsyncUserLogin::finish()
{
    if (status == CloudStatus::ok)
    {
        manager.storeUser (user);
        setUserNotification (manager.getUserData(), notification.isVoid() ? juce::String() : notification.toString());
        // A failed media fetch leaves the collections as they were.
        if (media.isArray())
        {
            manager.removeOrphanedMediaCollections (media);
            manager.storeMedia (media);
        }
        // Courses missing from the new list are removed before the list is stored. work() has
        // already made sure that the list is an array when the status is ok.
        manager.removeOrphanedCourses (courses);
        if (auto* list = courses.getArray())
            manager.storeCourses (*list);
        manager.setSignedIn (true);
        manager.rememberCredentials (email, password);

        // The messages are sent by hand because a ValueTree notifies its listeners only of values
        // that change. Listeners of permissions and role thus run again once the signed-in state
        // is set.
        auto userTree = manager.getUserData();
        userTree.sendPropertyChangeMessage (DocumentKeys::permissions);
        userTree.sendPropertyChangeMessage (CK::role);
        manager.updateCommandStates();
        if (auto* documents = manager.getDocuments())
            documents->startCacheTracking();
    }

    // Sent last, so a receiver that reacts to a successful sign-in finds the records, the role and
    // the signed-in state in place.
    if (auto* events = manager.getEvents())
        events->signInFinished (status);
}

//==============================================================================
AsyncFetchCourseLevel::AsyncFetchCourseLevel (NetworkManager& m, const juce::String& f, RequestArguments a,
                                              const juce::String& replyMemberName)
    : CloudJob (m), function (f), arguments (std::move (a)), member (replyMemberName)
{
}

// Sends the request once and replaces the items only on success. A successful reply whose member
// is missing or is no array counts as an empty list, not as a failure.
int AsyncFetchCourseLevel::attempt()
{
    juce::DynamicObject holder;
    const int result = manager.sendRequest (function, arguments, holder, token);
    if (result == CloudStatus::ok)
    {
        items.clearQuick();
        if (auto* array = holder.getProperty ("response").getProperty (member, {}).getArray())
            items = *array;
    }
    return result;
}

// For example, a first answer of 401, a re-authentication that gives 200 and a second answer of
// 200 end as 200. Any failure starts the second attempt, not just a refused token.
void AsyncFetchCourseLevel::work()
{
    status = attempt();
    if (status == CloudStatus::ok)
        return;
    // This renews the job's own token, which the second attempt then sends. When it fails, its
    // status replaces that of the first attempt and is the one reported.
    status = manager.reauthenticate (token);
    if (status != CloudStatus::ok)
        return;
    status = attempt();
}

AsyncFetchListOfAssignmentSets::AsyncFetchListOfAssignmentSets (NetworkManager& m, const juce::String& c,
                                                                const juce::String& role)
    : AsyncFetchCourseLevel (m, "fetch_assignment_sets", { { "course_uuid", c }, { "user_course_role", role } },
                             "assignment_sets"),
      courseUuid (c)
{
}

void AsyncFetchListOfAssignmentSets::finish()
{
    if (status != CloudStatus::ok)
    {
        manager.showNetworkErrorAlert (status);
        return;
    }
    // The records are stored before the event is sent, because the event carries only the path and
    // no items.
    manager.storeAssignmentSets (getItems(), courseUuid);
    if (auto* events = manager.getEvents())
        events->addAssignmentSets (coursePath (courseUuid));
}

void AsyncFetchListOfAssignmentSets::stale()
{
    if (auto* events = manager.getEvents())
        events->addAssignmentSets (coursePath (courseUuid));
}

AsyncFetchListOfAssignments::AsyncFetchListOfAssignments (NetworkManager& m, const juce::String& c,
                                                          const juce::String& s, const juce::String& role)
    : AsyncFetchCourseLevel (m, "fetch_assignments",
                             { { "course_uuid", c }, { "set_key", s }, { "user_course_role", role } }, "assignments"),
      courseUuid (c), setKey (s)
{
}

void AsyncFetchListOfAssignments::finish()
{
    if (status == CloudStatus::ok)
        manager.storeAssignments (getItems(), courseUuid, setKey);
    else
        manager.showNetworkErrorAlert (status);
    // Sent after success and failure alike; the status tells the receiver which it was. On success
    // the assignments are already stored by now.
    if (auto* events = manager.getEvents())
        events->addAssignmentDocuments (setPath (courseUuid, setKey), status);
}

void AsyncFetchListOfAssignments::stale()
{
    // The status still describes the request, but its items were not stored, so a receiver must
    // not take a status of ok here as new data.
    if (auto* events = manager.getEvents())
        events->addAssignmentDocuments (setPath (courseUuid, setKey), status);
}

AsyncFetchListOfRecords::AsyncFetchListOfRecords (NetworkManager& m, const juce::String& c, const juce::String& s,
                                                  const juce::String& d, const juce::String& role)
    : AsyncFetchCourseLevel (m, "fetch_records",
                             { { "course_uuid", c }, { "set_key", s }, { "doc_key", d }, { "user_course_role", role } },
                             "records"),
      key { c, s, d }
{
}

void AsyncFetchListOfRecords::finish()
{
    if (status == CloudStatus::ok)
        manager.storeGradeRecords (getItems(), key.course, key.assignmentSet, key.document);
    else
        manager.showNetworkErrorAlert (status);
    // Grade records belong to one document, so the event names it by its full key instead of a
    // path.
    if (auto* events = manager.getEvents())
        events->addGradeRecords (key, status);
}

void AsyncFetchListOfRecords::stale()
{
    if (auto* events = manager.getEvents())
        events->addGradeRecords (key, status);
}

//==============================================================================
AsyncFetchAssignmentDocument::AsyncFetchAssignmentDocument (NetworkManager& m, const juce::String& c,
                                                            const juce::String& s, const juce::String& d,
                                                            const juce::String& i)
    : CloudJob (m), courseUuid (c), setKey (s), docKey (d), instanceId (i)
{
}

// The keys come from the service and end up in a file name, so each is checked by itself first and
// the combined name afterwards.
bool AsyncFetchAssignmentDocument::keysNameACacheFile (const AssignmentInstanceKey& key)
{
    for (const auto* part : { &key.course, &key.assignmentSet, &key.document })
        if (! isUsableFolderName (*part) || part->containsChar ('_'))
            return false;
    return AssignmentFileKey (key, "0").isUsableAsFileName();
}

// Called with retry false, it sends the request and on failure calls itself once with retry true,
// which re-authenticates and sends again. The second call returns its result whatever it is, so
// there are at most two requests. Called with retry true, it starts with the re-authentication.
int AsyncFetchAssignmentDocument::getSignedUrl (const juce::String& function, const RequestArguments& arguments,
                                                bool retry)
{
    if (retry)
    {
        const int result = manager.reauthenticate (token);
        if (result != CloudStatus::ok)
            return result;
    }
    juce::DynamicObject holder;
    const int result = manager.sendRequest (function, arguments, holder, token);
    if (result == CloudStatus::ok)
    {
        // The address is kept in the job because work() downloads from it and finish() takes the
        // document's name from it.
        signedAddress = replyMember (holder, "signed_url").toString();
        return result;
    }
    return retry ? result : getSignedUrl (function, arguments, true);
}

int AsyncFetchAssignmentDocument::getSignedUrlOfNewDocument (const juce::String& c, const juce::String& s,
                                                             const juce::String& d, bool retry)
{
    return getSignedUrl ("get_signed_url_of_new_document", { { "course_uuid", c }, { "set_key", s }, { "doc_key", d } },
                         retry);
}

int AsyncFetchAssignmentDocument::getSignedUrlOfSubmittedDocument (const juce::String& c, const juce::String& s,
                                                                   const juce::String& d, const juce::String& i,
                                                                   bool retry)
{
    return getSignedUrl ("get_signed_url_of_submitted_document",
                         { { "course_uuid", c }, { "set_key", s }, { "doc_key", d }, { "instance_id", i } }, retry);
}

void AsyncFetchAssignmentDocument::work()
{
    // Ids that cannot name a cache file of their own would share one with another
    // assignment, or leave the folder: nothing is requested.
    if (! keysNameACacheFile ({ courseUuid, setKey, docKey }))
    {
        status = CloudStatus::downloadFailed;
        return;
    }
    // An empty instance id asks for the assignment itself, any other for that submission. Both
    // start without a re-authentication.
    status = instanceId.isEmpty() ? getSignedUrlOfNewDocument (courseUuid, setKey, docKey, false)
                                  : getSignedUrlOfSubmittedDocument (courseUuid, setKey, docKey, instanceId, false);
    if (status != CloudStatus::ok)
        return;
    status = manager.downloadDocument (signedAddress, documentBytes);
}

// With set key "s1", an address ending in "/s1/My%20Work.vlt?x=1" gives "My Work.vlt".
juce::String AsyncFetchAssignmentDocument::fileNameFromUrl (const juce::String& address, const juce::String& set)
{
    if (set.isEmpty())
        return {};
    const auto marker = set + "/";
    const int found = address.indexOf (marker);
    if (found < 0)
        return {};
    const int start = found + marker.length();
    const int end = address.indexOf (start, ".vlt?");
    if (end < 0)
        return {};
    // The 4 keeps ".vlt" and drops the "?". Decoding can bring in characters such as "/", so the
    // result must pass plainDocumentName() before it is used as a name.
    return juce::URL::removeEscapeChars (address.substring (start, end + 4));
}

// "hw1.vlt" becomes "hw1_graded.vlt". Without ".vlt" the search gives -1, which jmax turns into 0,
// so "hw1" becomes "_gradedhw1".
juce::String AsyncFetchAssignmentDocument::gradedFileName (const juce::ValueTree& assignment)
{
    const auto name = getAssignmentFileName (assignment);
    const int at = juce::jmax (0, name.indexOf (".vlt"));
    return name.substring (0, at) + "_graded" + name.substring (at);
}

// An empty name from fileNameFromUrl() also ends here as the key with ".vlt", so "d1" gives
// "d1.vlt".
juce::String AsyncFetchAssignmentDocument::plainDocumentName (const juce::String& name, const juce::String& key)
{
    if (isUsableFolderName (name) && ! juce::File::isAbsolutePath (name) && name.trim() == name)
        return name;
    return key + ".vlt";
}

// Returns false when the stream does not open as a document, and then nothing has been tied,
// cached or shown, so the caller can try another source. The manager's documents must exist;
// finish() checks that.
bool AsyncFetchAssignmentDocument::openAndShow (juce::InputStream& stream, const juce::String& name, bool downloaded,
                                                const AssignmentInstanceKey& key, const juce::ValueTree& course,
                                                const juce::ValueTree& assignment)
{
    auto* documents = manager.getDocuments();
    auto [document, view] = documents->openFromStream (stream, name, downloaded, &key);
    if (document == nullptr)
        return false;

    // The document gets its key and folders before saveToCache() is called on it below.
    document->setAssignmentInfo (course, assignment, key, manager.getCachedAssignmentsFolder().getFullPathName(),
                                 manager.getUploadQueueFolder().getFullPathName());
    // Only a fresh download is written to the cache; a copy that was read from there is not
    // written again.
    if (downloaded)
        document->saveToCache (false);
    if (view != nullptr)
        documents->bringToFront (*view);
    // A teacher works in an assignment opened here as a student; so does an account that the
    // service gave no role: it is no author of the course, and its view hides the answers.
    if (const auto role = getUserRole (manager.getUserData()); role == UserRole::teacher || role == UserRole::unknown)
        manager.setUserRole (UserRole::student, true);
    return true;
}

void AsyncFetchAssignmentDocument::finish()
{
    const AssignmentInstanceKey key { courseUuid, setKey, docKey };
    // The row is updated before the alert or the opening of the document, so it hears of the
    // outcome on every path through this method.
    if (auto* events = manager.getEvents())
        events->updateDocumentItem (key, status, instanceId);

    if (status != CloudStatus::ok)
    {
        manager.showNetworkErrorAlert (status);
        return;
    }

    auto* documents = manager.getDocuments();
    if (documents == nullptr)
        return;

    const auto course = manager.findAssignmentData (key, DocumentKeys::courseDataType);
    const auto assignment = manager.findAssignmentData (key, DocumentKeys::assignmentDataType);
    const auto name = plainDocumentName (instanceId.isEmpty() ? fileNameFromUrl (signedAddress, setKey)
                                                              : gradedFileName (assignment),
                                         docKey);

    // A student goes on with the newest cached copy of a new assignment.
    juce::File cached;
    // Each of these conditions falls through to the downloaded bytes: no cached copy, a file that
    // cannot be read, or one that does not open. A graded submission skips the cache and opens as
    // downloaded.
    if (instanceId.isEmpty() && UserData::getPermissions (manager.getUserData()) < UserRole::teacher
        && documents->findNewestCacheFile (key, cached))
        if (auto stream = cached.createInputStream())
            if (openAndShow (*stream, name, false, key, course, assignment))
                return;

    // The stream reads documentBytes without copying them, so the member must stay unchanged until
    // openAndShow() returns.
    juce::MemoryInputStream stream (documentBytes, false);
    if (! openAndShow (stream, name, true, key, course, assignment))
        manager.showNetworkErrorAlert (CloudStatus::downloadFailed);
}

void AsyncFetchAssignmentDocument::stale()
{
    if (auto* events = manager.getEvents())
        events->updateDocumentItem ({ courseUuid, setKey, docKey }, status, instanceId);
}
