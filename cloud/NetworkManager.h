#pragma once

#include "app/AppServices.h"
#include "cloud/CloudProtocol.h"
#include "document/AssignmentKeys.h"
#include "document/DocumentServices.h"
#include "document/DocumentShell.h"
#include "document/ElementTrees.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class DocumentManager;

// The user's role bits: "role" holds one, "permissions" the OR of all the service grants.
namespace UserRole
{
constexpr int unknown = 0;
constexpr int student = 1;
constexpr int assistant = 2;
constexpr int teacher = 4;
constexpr int developer = 8;
} // namespace UserRole

// The role bit of a server role id: "3", "5" developer; "6" teacher; "7", "8" student; else 0.
int roleBitOfServerRole (const juce::String& serverRoleId);
using UserData::getRoleName;

// The assignment type code: 0 when the kind is 0, else kind + 256 × (single submission 1,
// timed 2, incremental 4).
int computeAssignmentType (int kind, bool multiple, bool timed, bool incremental);
// A title without its leading bracketed tag ("[HW3] - Cadences" is "Cadences"); a title
// that opens a bracket and never closes it is kept.
juce::String stripTitleTag (const juce::String& title);
// Whether a server-given user id can name a folder: not empty, not "." or "..", no path
// separator, colon or control character.
bool isUsableFolderName (const juce::String& name);

// Find-or-create: the first child whose key property equals the text, else a new child of
// the matching type with only the key set, appended without undo.
juce::ValueTree findOrCreateCourse (juce::ValueTree userCourses, const juce::String& uuid);
juce::ValueTree findOrCreateAssignmentSet (juce::ValueTree course, const juce::String& setKey);
juce::ValueTree findOrCreateAssignment (juce::ValueTree set, const juce::String& docKey);
juce::ValueTree findOrCreateGradeRecord (juce::ValueTree assignment, const juce::String& instanceId);
juce::ValueTree findOrCreateMediaCollection (juce::ValueTree userMedia, const juce::String& name);
juce::ValueTree findOrCreateMedia (juce::ValueTree collection, const juce::String& mediaId);

// Typed accessors of the cloud trees, with the trees' defaults.
using UserData::getUserRole;
using UserData::isStudent;
using UserData::isTeacher;
juce::String getUserPassword (const juce::ValueTree& user);
juce::String getNotification (const juce::ValueTree& user);
void setUserNotification (juce::ValueTree user, const juce::String& text);
bool isIncrementalGrading (const juce::ValueTree& assignment);
juce::String getAssignmentFileName (const juce::ValueTree& assignment);
juce::String getAssignmentFileType (const juce::ValueTree& assignment);
bool allowsMultipleSubmissions (const juce::ValueTree& assignment);
bool isTimedAssignmentRecord (const juce::ValueTree& assignment);
bool isGradable (const juce::ValueTree& assignment);
juce::String getMediaCollectionName (const juce::ValueTree& collection);
void setMediaTitle (juce::ValueTree media, const juce::String& title);


// What the cloud client tells the assignment browser and the sign-in dialog when its jobs
// complete (message thread). Item paths: "/" + course uuid for a course, "/" + course uuid
// + "/" + set key for a set.
class CloudEvents
{
public:
    virtual ~CloudEvents() = default;
    // The course's assignment sets are in the course tree now.
    virtual void addAssignmentSets (const juce::String& coursePath) = 0;
    // The set's assignments arrived (200) or could not be fetched; the set leaves its
    // fetching state either way.
    virtual void addAssignmentDocuments (const juce::String& setPath, int status) = 0;
    // The same for the grade records of an assignment.
    virtual void addGradeRecords (const AssignmentInstanceKey& key, int status) = 0;
    // A download of the assignment (instance id empty) or of a graded submission ended.
    virtual void updateDocumentItem (const AssignmentInstanceKey& key, int status, const juce::String& instanceId) = 0;
    // A sign-in ended with the status.
    virtual void signInFinished (int status) = 0;
};

// The application's cloud client: the signed-in flag, the three trees of the user's cloud
// data, the job queue and the store operations.
class NetworkManager : public NetworkManagerBase, public CloudData
{
public:
    using AsyncCallbacks = ::AsyncCallbacks;

    // What the manager reaches outside itself.
    struct Services
    {
        JobLauncher* jobs = nullptr;
        DocumentShell* shell = nullptr;
        std::function<bool()> hasMainWindow;
        // The main window's listener of the user tree (null: none); role changes that do
        // not notify all leave it out.
        std::function<juce::ValueTree::Listener*()> mainWindowListener;
        // The user's application-data folder, which holds one folder per user.
        std::function<juce::File()> applicationDataFolder;
        // Tells the command manager that command states changed.
        std::function<void()> commandStatusChanged;
        // The document manager that opens downloads and keeps the cache states (null: none).
        DocumentManager* documents = nullptr;
        // The browser and the sign-in dialog (null: none); told only while there is a main
        // window.
        std::function<CloudEvents*()> events;
        // A lab build keeps no credentials and never re-authenticates.
        std::function<bool()> isLabBuild;
        // The transport and the endpoint of the requests; the application's when unset.
        HttpTransport* transport = nullptr;
        std::function<juce::String()> endpoint;
    };

    // The application's services (the application object must exist).
    static Services makeApplicationServices();

    explicit NetworkManager (Services services);
    ~NetworkManager() override;

    // The queue: runs the job's work on the job thread, its completion on the message
    // thread, then deletes it.
    void launchJob (std::unique_ptr<AsyncCallbacks> job);

    bool isSignedIn() override { return signedIn; }
    juce::String getMediaPlayerBaseUrl() const override { return ::getMediaPlayerBaseUrl(); }
    void setSignedIn (bool state) { signedIn = state; }
    juce::ValueTree getUserData() override { return userData; }
    juce::ValueTree getUserCourses() { return userCourses; }
    juce::ValueTree getUserMedia() override { return userMedia; }
    void updateCommandStates();

    // Store operations (message thread), each from a reply value.
    void storeUser (const juce::var& user);
    void storeCourse (const juce::var& course);
    void storeAssignmentSet (const juce::var& set, const juce::String& courseUuid);
    void storeAssignment (const juce::var& assignment, const juce::String& courseUuid, const juce::String& setKey);
    void storeGradeRecord (const juce::var& record, const juce::String& courseUuid, const juce::String& setKey,
                           const juce::String& docKey);
    void storeMedia (const juce::var& media);
    // The same for a reply's whole list, in time linear in the list and the tree's children.
    void storeCourses (const juce::Array<juce::var>& courses);
    void storeAssignmentSets (const juce::Array<juce::var>& sets, const juce::String& courseUuid);
    void storeAssignments (const juce::Array<juce::var>& assignments, const juce::String& courseUuid, const juce::String& setKey);
    void storeGradeRecords (const juce::Array<juce::var>& records, const juce::String& courseUuid, const juce::String& setKey,
                            const juce::String& docKey);
    void removeOrphanedCourses (const juce::var& courses);
    void removeOrphanedMediaCollections (const juce::var& media);

    juce::ValueTree findAssignmentData (const AssignmentInstanceKey& key, const juce::Identifier& typeName) override;

    void setUserPermissions (int permissions, bool notifyAll);
    void setUserRole (int role, bool notifyAll) override;
    bool hasRole (int role) const;

    // The user's folder (named by "uuid") and its "ca", "q" and "ar" subfolders; the empty
    // file when the id cannot name a folder. Nothing is created.
    juce::File getUserFolder();
    juce::File getCachedAssignmentsFolder() override;
    juce::File getUploadQueueFolder() override;
    juce::File getAssignmentRecordsFolder() override;

    // The media items, one section per collection that has items.
    void addMediaMenuItems (juce::PopupMenu& menu) const override;

    // Shows the status's text under "Networking Error"; nothing without a main window.
    void showNetworkErrorAlert (int status);

    //==========================================================================
    // Sign-in and sign-out (message thread). signIn queues the job; 200.
    int signIn (const juce::String& email, const juce::String& password);
    void signOut() override;
    // Whether e-mail and password of the last successful sign-in are kept for
    // re-authentication; forgetCredentials wipes them.
    bool hasStoredCredentials() const;
    void forgetCredentials();
    // Keeps them (not in a lab build), and notes the user tree's account as the one whose
    // sign-in completed in the current session: the account whose upload queue may be sent.
    // Message thread, after the user record was stored.
    void rememberCredentials (const juce::String& email, const juce::String& password);
    // The password kept by rememberCredentials (empty when none is kept).
    juce::String getRememberedPassword() const;

    // Job thread: "authenticate" with an emptied token; the status.
    int authenticate (const juce::String& email, const juce::String& password, juce::DynamicObject& holder,
                      juce::String& token);
    // Job thread: authenticates again with the kept credentials; only the token changes.
    // 1102 in a lab build or without kept credentials, nothing sent.
    int reauthenticate (juce::String& token);

    // Course content, each a queued job; 200.
    int fetchAssignmentSets (const juce::String& courseUuid, const juce::String& userCourseRole);
    int fetchAssignments (const juce::String& courseUuid, const juce::String& setKey, const juce::String& userCourseRole);
    int fetchGradeRecords (const juce::String& courseUuid, const juce::String& setKey, const juce::String& docKey,
                           const juce::String& userCourseRole);
    // Document downloads: the assignment itself, or one graded submission of it.
    void fetchNewDocument (const juce::String& courseUuid, const juce::String& setKey, const juce::String& docKey);
    void fetchSubmittedDocument (const juce::String& courseUuid, const juce::String& setKey, const juce::String& docKey,
                                 const juce::String& instanceId) override;
    // Job thread: sends one queued file as "file_object" under its own name (the service
    // keys on the name, which holds the attempt id), with the shared access token. A file is
    // sent only under the account whose queue holds it: while another account, or none, is
    // signed in, or a sign-in or sign-out began since that account's sign-in completed, it
    // is not sent (notSignedInCode) and waits for its own account's next upload. Answered
    // 401, it authenticates again once with the queue account's kept credentials and sends
    // the file again with the new token, which becomes the shared one while the session
    // lasts; a failed re-authentication is the result (401 when none was made).
    int uploadFile (const juce::File& file, const juce::String& attemptId) override;
    // The refusal in a "Networking Error" alert with the status's text.
    void tellUploadRefusal (int status) override { showNetworkErrorAlert (status); }
    // The failure's text and that the work is kept, not yet sent, in a "Networking Error" alert.
    void tellUploadNotSent (int status) override;

    // Job thread: one request, or one signed download, through the manager's transport.
    int sendRequest (const juce::String& function, const RequestArguments& arguments, juce::DynamicObject& holder,
                     juce::String& token);
    int downloadDocument (const juce::String& address, juce::MemoryBlock& document);

    // Sign-ins and sign-outs each start a new session; a job made in an earlier one changes
    // nothing when it completes.
    juce::uint64 getSession() const noexcept { return session.load(); }
    bool isCurrentSession (juce::uint64 s) const noexcept { return session.load() == s; }

    // The browser and dialog while there is a main window, else null.
    CloudEvents* getEvents();
    DocumentManager* getDocuments() const noexcept { return services.documents; }
    bool isLabBuild() const { return services.isLabBuild && services.isLabBuild(); }

private:
    // Job thread: authenticates with the given credentials; only the token changes. 1102 in
    // a lab build or without credentials, nothing sent.
    int reauthenticateAs (const juce::String& email, const juce::String& password, juce::String& token);
    // The message in a "Networking Error" alert; nothing without a main window.
    void showNetworkingError (const juce::String& message);
    HttpTransport& transport();
    juce::String endpoint();
    // A reply's item written into the tree found or made for it.
    static void fillCourse (juce::ValueTree course, const juce::var& c);
    static void fillAssignment (juce::ValueTree tree, const juce::var& a);
    static void fillGradeRecord (juce::ValueTree record, const juce::var& r);

    Services services;
    std::atomic<juce::uint64> session { 0 };
    mutable std::mutex credentialsLock;
    juce::String storedEmail, storedPassword;
    // The account whose sign-in completed last (empty after a sign-out), and the session in
    // which it did; guarded by credentialsLock.
    juce::String signedInAccount;
    juce::uint64 signedInSession = 0;
    bool signedIn = false;
    juce::ValueTree userData;
    juce::ValueTree userCourses;
    juce::ValueTree userMedia;

    JUCE_DECLARE_NON_COPYABLE (NetworkManager)
};

// A job of the cloud client: copies the shared access token when made; its completion first
// writes the copy back (whatever the outcome of the work), then calls finish().
class TokenHoldingJob : public AsyncCallbacks
{
public:
    TokenHoldingJob() : token (getAccessToken()) {}
    void completion() final
    {
        setAccessToken (token);
        finish();
    }

protected:
    virtual void finish() = 0;
    juce::String token;
};

// The application's cloud client, or null (before start-up or in a build without one).
NetworkManager* getCloudClient();
// showNetworkErrorAlert on the application's client; message thread only.
void showNetworkErrorAlert (int status);
