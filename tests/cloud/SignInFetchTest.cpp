/*
 * Checks the cloud client's sign-in, course fetches, downloads and uploads by the requests that
 * reach a fake server and by what the client stores, announces and alerts. Client wires a
 * NetworkManager to the fake server, to held jobs and to a RecordingEvents that stands for the
 * browser. A test queues the replies in the order of the expected requests, starts an action and
 * then lets the jobs run. Work and completion can be run apart, so a sign-out can be put between
 * them. The access token and the stored account carry state from one request to the next.
 */
#include "cloud/CloudJobs.h"
#include "cloud/CloudClientTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace signintest
{
using cloudtest::decodeRequest;
using cloudtest::functionOf;
using cloudtest::HeldJobs;
using cloudtest::reply;
// Client gives this address to the manager, and the upload test compares the address of the sent
// file with it.
const juce::String endpointAddress ("https://classroom.test/api/v3/index.php");

// Turns each call meant for the browser into one line of text, so that a single comparison covers
// which calls came, in what order and with what values. A grade fetch, for example, leaves
// "records c1/S1/d1 200".
struct RecordingEvents : CloudEvents
{
    void addAssignmentSets (const juce::String& path) override { lines.add ("sets " + path); }
    void addAssignmentDocuments (const juce::String& path, int status) override
    {
        lines.add ("documents " + path + " " + juce::String (status));
    }
    void addGradeRecords (const AssignmentInstanceKey& k, int status) override
    {
        lines.add ("records " + k.course + "/" + k.assignmentSet + "/" + k.document + " " + juce::String (status));
    }
    void updateDocumentItem (const AssignmentInstanceKey& k, int status, const juce::String& instance) override
    {
        // The instance stands in brackets, so a new copy, which has none, reads "item c1/S1/d1 200
        // []" and can be told from a submission.
        lines.add ("item " + k.course + "/" + k.assignmentSet + "/" + k.document + " " + juce::String (status) + " ["
                   + instance + "]");
    }
    void signInFinished (int status) override { lines.add ("signed in " + juce::String (status)); }
    juce::StringArray lines;
};

// Status 200 with a response, a refusal by "fail_code", another HTTP status, or no connection.
HttpResponse withStatus (int status, const juce::String& response, const juce::String& token)
{
    if (status == 200)
        return reply (response, token);
    // An empty response stands for a connection that never came about. This test must come before
    // the next one, since 2000 would also pass as a refusal code.
    if (status == 2000)
        return {};
    // Codes from 1000 up are refusals inside a reply: the "fail_code" is sent as text and the
    // reply still hands out its token.
    if (status >= 1000)
        return reply ("{\"fail_code\": \"" + juce::String (status) + "\"}", token);
    // What is left are plain HTTP errors, with a page in place of JSON and no token.
    return FakeCloudServer::reply (status, "<html>refused</html>");
}

const juce::String teacherUser ("{\"user\": {\"uuid\": \"u-teacher\", \"mail\": \"t@school.test\", \"first_name\": \"Ann\", "
                                "\"roles\": [\"6\", \"7\"]}}");

// The roles are given as JSON text with their brackets, for example "[\"6\", \"7\"]".
juce::String userWithRoles (const juce::String& roles)
{
    return "{\"user\": {\"uuid\": \"u-1\", \"mail\": \"s@school.test\", \"roles\": " + roles + "}}";
}

struct Client : cloudtest::CloudClientParts
{
    Client()
    {
        // The functions read the fields of this Client when they are called, so a test can switch
        // lab or mainWindow after the sign-in and the manager follows at once.
        NetworkManager::Services s;
        s.jobs = &jobs;
        s.hasMainWindow = [this] { return mainWindow; };
        s.events = [this]() -> CloudEvents* { return &events; };
        s.isLabBuild = [this] { return lab; };
        s.transport = &server;
        s.endpoint = [] { return endpointAddress; };
        manager = makeClient (s);
    }

    // Letting go of the client in the destructor's body happens while the server, the jobs and the
    // events still exist; the manager's services point to all three.
    ~Client() { releaseClient(); }

    // Signs in with the teacher's record, one notification, no media and the courses.
    void signInAs (const juce::String& user = teacherUser,
                   const juce::String& courses = "[{\"uuid\": \"c1\", \"title\": \"Harmony\", \"user_course_role\": \"s\"}]")
    {
        // The tokens k1 to k4 follow the four requests of a sign-in, so k4 is the one that the
        // first request after it must carry.
        server.queue (reply (user, "k1"));
        server.queue (reply ("{\"notification\": \"Welcome\"}", "k2"));
        server.queue (reply ("{\"media\": []}", "k3"));
        server.queue (reply ("{\"courses\": " + courses + "}", "k4"));
        // The e-mail and password are the same whatever user record the server returns, so a later
        // re-authentication can be checked against these two. The "+" and "/" in the password must
        // survive the encoding of the request.
        manager->signIn ("t@school.test", "secret+/");
        jobs.completeAll();
        // From here on sentSince() leaves out the sign-in's own requests, and the recorded lines
        // start empty for the test proper.
        sentBefore = server.sent().size();
        events.lines.clear();
    }

    // The requests sent since the sign-in.
    std::vector<HttpRequest> sentSince()
    {
        auto all = server.sent();
        // Everything from index sentBefore on is returned. After signInAs() that index is 4, and a
        // test may move it forward to look at one later upload alone.
        return std::vector<HttpRequest> (all.begin() + (long) sentBefore, all.end());
    }

    juce::StringArray alertTexts() const
    {
        juce::StringArray texts;
        // Title and message are joined as "Networking Error: Network failed.", so one list
        // comparison checks text, number and order of the alerts.
        for (const auto& a : shell.alerts)
            texts.add (a.title + ": " + a.message);
        return texts;
    }

    FakeCloudServer server;
    HeldJobs jobs;
    RecordingEvents events;
    std::unique_ptr<NetworkManager> manager;
    bool mainWindow = true, lab = false;
    size_t sentBefore = 0;
};

// Makes a saved document that can be recognised after loading: the marker is a property of its
// tree, and markerOf() reads it back to tell a cached copy from a downloaded one.
juce::MemoryBlock documentBytes (const juce::String& marker)
{
    Document document;
    document.getDocumentTree().setProperty ("marker", marker, nullptr);
    return doctest::saveBytes (document);
}

juce::String markerOf (Document* document)
{
    // No document gives "none", which the tables use for a download that opens nothing.
    return document == nullptr ? juce::String ("none") : document->getDocumentTree()["marker"].toString();
}

HttpResponse documentReply (const juce::MemoryBlock& bytes)
{
    HttpResponse r;
    r.connected = true;
    r.status = 200;
    // The length header is needed: a download answered without it ends with status 1203, as the
    // "no length" case below shows.
    r.headers.set ("Content-Length", juce::String ((juce::int64) bytes.getSize()));
    r.body = bytes;
    return r;
}
} // namespace signintest

using namespace signintest;

TEST (CloudSignIn, EachStepDecidesTheOutcome)
{
    struct Case
    {
        const char* name;
        HttpResponse authentication;
        // These are the statuses of the three fetches after the authentication. For the courses,
        // -1 stands for a reply with status 200 whose "courses" is an object and not a list.
        int notifications, media, courses;
        int status;
        bool signedIn;
        const char* notification;
        size_t requests;
    };
    // The authentication and the courses decide. A failing notification or media fetch costs no
    // more than its own data, while a user record without a usable uuid ends the sign-in after one
    // request with 2001.
    const Case cases[] = {
        { "all 200", reply (teacherUser, "k1"), 200, 200, 200, 200, true, "Welcome", 4 },
        { "notifications 500", reply (teacherUser, "k1"), 500, 200, 200, 200, true, "", 4 },
        { "courses 401", reply (teacherUser, "k1"), 200, 200, 401, 401, false, "", 4 },
        { "media 500 only", reply (teacherUser, "k1"), 200, 500, 200, 200, true, "Welcome", 4 },
        { "wrong password", withStatus (1100, "", "k1"), 200, 200, 200, 1100, false, "", 1 },
        { "authentication 401", FakeCloudServer::reply (401, "no"), 200, 200, 200, 401, false, "", 1 },
        { "user no object", reply ("{\"user\": \"u-1\"}", "k1"), 200, 200, 200, 2001, false, "", 1 },
        { "uuid leaves folder", reply ("{\"user\": {\"uuid\": \"../x\", \"roles\": [\"7\"]}}", "k1"), 200, 200, 200, 2001,
          false, "", 1 },
        { "uuid empty", reply ("{\"user\": {\"roles\": [\"7\"]}}", "k1"), 200, 200, 200, 2001, false, "", 1 },
        { "courses no list", reply (teacherUser, "k1"), 200, 200, -1, 2001, false, "", 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Client client;
        // A token left from earlier must not go along with "authenticate"; the check of the first
        // request's token would show it.
        setAccessToken ("old");
        client.server.queue (c.authentication);
        // The replies are queued even for cases that end at the authentication. The number of sent
        // requests then proves that the client stopped by itself and did not run out of answers.
        client.server.queue (withStatus (c.notifications, "{\"notification\": \"Welcome\"}", "k2"));
        client.server.queue (withStatus (c.media, "{\"media\": [{\"collection_name\": \"A\", \"files\": []}]}", "k3"));
        client.server.queue (c.courses == -1 ? reply ("{\"courses\": {}}", "k4")
                                             : withStatus (c.courses, "{\"courses\": [{\"uuid\": \"c1\"}, {\"uuid\": \"c2\"}]}", "k4"));
        // The return value tells that the sign-in was launched, so it is 200 in the failing cases
        // too. The outcome arrives later through signInFinished().
        EXPECT_EQ (client.manager->signIn ("t@school.test", "secret"), 200);
        EXPECT_TRUE (client.events.lines.isEmpty());
        client.jobs.completeAll();

        EXPECT_EQ (client.events.lines, juce::StringArray ("signed in " + juce::String (c.status)));
        EXPECT_EQ (client.manager->isSignedIn(), c.signedIn);
        EXPECT_EQ (client.manager->hasStoredCredentials(), c.signedIn);
        auto user = client.manager->getUserData();
        EXPECT_EQ (getNotification (user), c.notification);
        // The password is not left in the user data, not even after a successful sign-in;
        // hasStoredCredentials() above reports the kept account separately.
        EXPECT_EQ (getUserPassword (user), "");
        EXPECT_EQ (client.manager->getUserCourses().getNumChildren(), c.signedIn ? 2 : 0);
        EXPECT_EQ (UserData::getPermissions (user), c.signedIn ? 5 : 0);
        EXPECT_EQ (getUserRole (user), c.signedIn ? 4 : 0);
        EXPECT_EQ (client.documents->isCacheTracking(), c.signedIn);
        EXPECT_EQ (client.manager->getUserMedia().getNumChildren(), c.signedIn && c.media == 200 ? 1 : 0);

        // "authenticate" with an empty token, each fetch with the token of the reply before.
        const auto sent = client.server.sent();
        // This assertion must stop the case on a wrong count, because the loop below uses the
        // index on a table of four names.
        ASSERT_EQ (sent.size(), c.requests);
        const char* functions[] = { "authenticate", "fetch_notifications", "fetch_media", "fetch_courses" };
        // A failed fetch keeps the token it was sent with.
        const int statuses[] = { 200, c.notifications, c.media };
        // Follows the token through the replies. With notifications 500 the requests carry "",
        // "k1", "k1" and "k3": the failed fetch brings no new token, so the media fetch goes out
        // with the same one again.
        juce::String expectedToken;
        for (size_t i = 0; i < sent.size(); ++i)
        {
            const auto request = decodeRequest (sent[i]);
            EXPECT_EQ (request.json["function"].toString(), functions[i]);
            EXPECT_TRUE (request.hasToken);
            EXPECT_EQ (request.token, expectedToken);
            // The last request is left out because no further request follows that could carry its
            // token, and the table of statuses has three entries.
            if (i < 3 && statuses[i] == 200)
                expectedToken = "k" + juce::String ((int) i + 1);
        }
        // The field for the token is sent even when it is empty, and it stands at the end of the
        // body.
        EXPECT_TRUE (sent[0].body.toString().endsWith ("&access_token="));
        EXPECT_EQ (decodeRequest (sent[0]).json["data"]["password"].toString(), "secret");
    }
    EXPECT_EQ (getNetworkStatusMessage (401), "User authentication failed, access denied.");
}

TEST (CloudSignIn, SignOutEmptiesEverythingAndClosesDocumentsOfStudentsOnly)
{
    struct Case { const char* roles; int permissions; bool closes; };
    // The table shows how roles add up: "7" gives 1, "6" adds 4 and "3" adds 8, while "2" gives
    // nothing. Documents are closed for exactly the value 1, a student without any further role.
    const Case cases[] = { { "[\"7\"]", 1, true }, { "[\"6\", \"7\"]", 5, false }, { "[\"2\"]", 0, false },
                           { "[\"3\", \"7\"]", 9, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.roles);
        Client client;
        client.signInAs (userWithRoles (c.roles));
        ASSERT_TRUE (client.manager->isSignedIn());
        ASSERT_EQ (UserData::getPermissions (client.manager->getUserData()), c.permissions);
        // One open document makes the difference visible: it is gone after a student's sign-out
        // and still there for the others.
        client.documents->newDocument (false);
        struct Changes : juce::ValueTree::Listener
        {
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override { names.add (p.toString()); }
            juce::StringArray names;
        } changes;
        // The handle is taken before the sign-out and the listener hangs on it. It hears of the
        // changes only if the sign-out empties this same tree; a new tree put in its place would
        // leave the listener silent.
        auto listened = client.manager->getUserData();
        listened.addListener (&changes);

        client.manager->signOut();
        auto user = client.manager->getUserData();
        EXPECT_FALSE (client.manager->isSignedIn());
        // The default of -1 tells a missing property from one that is there and set to 0.
        EXPECT_EQ ((int) user.getProperty ("role", -1), 0);
        EXPECT_EQ ((int) user.getProperty ("permissions", -1), 0);
        // Role and permissions are the two that remain, so the e-mail, the uuid and the rest of
        // the account are gone.
        EXPECT_EQ (user.getNumProperties(), 2);
        EXPECT_EQ (client.manager->getUserCourses().getNumChildren(), 0);
        EXPECT_EQ (client.manager->getUserMedia().getNumProperties(), 0);
        EXPECT_EQ (getAccessToken(), "");
        EXPECT_FALSE (client.manager->hasStoredCredentials());
        EXPECT_FALSE (client.documents->isCacheTracking());
        EXPECT_EQ (client.documents->getNumDocuments(), c.closes ? 0 : 1);
        EXPECT_TRUE (changes.names.contains ("permissions"));
        EXPECT_TRUE (changes.names.contains ("role"));
        listened.removeListener (&changes);
    }
}

namespace signintest
{
// One kind of level fetch: how to launch it, what it stores and what the browser hears.
struct LevelKind
{
    const char* function;
    std::function<void (NetworkManager&)> launch;
    juce::String reply;         // the successful "response"
    // Counts the entries found at the place where the reply belongs. The prepared replies hold two
    // entries, so 2 means stored and 0 means that nothing was kept.
    std::function<int (NetworkManager&)> stored;
    juce::String eventOk;       // the browser's line after 200 ("" none)
    juce::String eventFailed;   // after a failure ("" none); "%" stands for the status
};

std::vector<LevelKind> levelKinds()
{
    // The fetch of assignment sets differs from the other two: its line for the browser has no
    // status, and a failure is not announced to the browser at all, hence the empty last text.
    return {
        { "fetch_assignment_sets", [] (NetworkManager& m) { m.fetchAssignmentSets ("c1", "s"); },
          "{\"assignment_sets\": [{\"set_key\": \"S1\", \"title\": \"Week 1\"}, {\"set_key\": \"S2\"}]}",
          [] (NetworkManager& m) { return m.getUserCourses().getChild (0).getNumChildren(); }, "sets /c1", "" },
        { "fetch_assignments", [] (NetworkManager& m) { m.fetchAssignments ("c1", "S1", "s"); },
          "{\"assignments\": [{\"doc_key\": \"d1\", \"title\": \"[HW] Quiz\"}, {\"doc_key\": \"d2\"}]}",
          [] (NetworkManager& m)
          {
              // The sign-in stored the course alone, so set S1 is not known before this fetch.
              // Finding two children under it shows that storing the assignments also made the
              // level above them.
              auto set = m.findAssignmentData ({ "c1", "S1", "d1" }, CloudKeys::assignmentSetDataType);
              return set.getNumChildren();
          },
          "documents /c1/S1 200", "documents /c1/S1 %" },
        { "fetch_records", [] (NetworkManager& m) { m.fetchGradeRecords ("c1", "S1", "d1", "s"); },
          "{\"records\": [{\"instanceid\": \"i1\", \"letter_grade\": \"A\"}, {\"instanceid\": \"i2\"}]}",
          [] (NetworkManager& m)
          {
              // Here both the set and the assignment are unknown before the fetch, and storing the
              // records has to make them.
              auto assignment = m.findAssignmentData ({ "c1", "S1", "d1" }, DocumentKeys::assignmentDataType);
              return assignment.getNumChildren();
          },
          "records c1/S1/d1 200", "records c1/S1/d1 %" },
    };
}
} // namespace signintest

TEST (CloudFetches, OneReauthenticationThenTheSecondAttemptDecides)
{
    // A 0 in place of a status means that no such reply is queued, because the client should not
    // get as far as that request.
    struct Case
    {
        const char* name;
        int first, reauthentication, second;
        bool lab;
        int status;
        const char* alert;   // "" none
        const char* token;   // accessToken after the completion
        size_t requests;
    };
    // Any failed first attempt leads to one re-authentication, be it 401, a refusal such as 1303
    // or no connection. If that fails, its own status is reported and the token is left empty. If
    // it succeeds, the second attempt decides: with "second fails" the status is 500 and the token
    // stays r1, the one from the new sign-in.
    const Case cases[] = {
        { "first 200", 200, 0, 0, false, 200, "", "f1", 1 },
        { "401 then 200", 401, 200, 200, false, 200, "", "f2", 3 },
        { "no stream", 2000, 2000, 0, false, 2000, "Unable to create a network stream.", "", 2 },
        { "lab build", 500, 0, 0, true, 1102, "Network failed.", "k4", 1 },
        { "password changed", 401, 1100, 0, false, 1100, "Login failed. Check your user id and password.", "", 2 },
        { "second fails", 401, 200, 500, false, 500, "Network failed.", "r1", 3 },
        { "refusal then 200", 1303, 200, 200, false, 200, "", "f2", 3 },
    };
    for (const auto& kind : levelKinds())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (kind.function) + " " + c.name);
            Client client;
            client.signInAs();
            // The lab flag is set after the sign-in, so the account has been kept. The
            // re-authentication is still not made, and 1102 takes the place of the 500 that the
            // server sent.
            client.lab = c.lab;
            client.server.queue (withStatus (c.first, kind.reply, "f1"));
            if (c.reauthentication != 0)
                client.server.queue (withStatus (c.reauthentication, teacherUser, "r1"));
            if (c.second != 0)
                client.server.queue (withStatus (c.second, kind.reply, "f2"));
            kind.launch (*client.manager);
            client.jobs.completeAll();

            const auto sent = client.sentSince();
            ASSERT_EQ (sent.size(), c.requests);
            EXPECT_EQ (functionOf (sent[0]), kind.function);
            EXPECT_EQ (decodeRequest (sent[0]).token, "k4");
            if (c.requests >= 2)
            {
                const auto again = decodeRequest (sent[1]);
                EXPECT_EQ (again.json["function"].toString(), "authenticate");
                // Like a first sign-in, the re-authentication goes out with an empty token and not
                // with the one just turned down.
                EXPECT_EQ (again.token, "");
                EXPECT_EQ (again.json["data"]["email"].toString(), "t@school.test");
                EXPECT_EQ (again.json["data"]["password"].toString(), "secret+/");
            }
            if (c.requests == 3)
            {
                EXPECT_EQ (functionOf (sent[2]), kind.function);
                EXPECT_EQ (decodeRequest (sent[2]).token, "r1");
            }

            EXPECT_EQ (kind.stored (*client.manager), c.status == 200 ? 2 : 0);
            EXPECT_EQ (getAccessToken(), c.token);
            // Tests for the empty string, which stands for "no alert" in the table.
            if (*c.alert == 0)
                EXPECT_TRUE (client.shell.alerts.empty());
            else
                EXPECT_EQ (client.alertTexts(), juce::StringArray (juce::String ("Networking Error: ") + c.alert));
            // Puts the final status into the template: "documents /c1/S1 %" becomes "documents
            // /c1/S1 500" when the second attempt fails.
            const auto expectedEvent = c.status == 200 ? kind.eventOk : kind.eventFailed.replace ("%", juce::String (c.status));
            EXPECT_EQ (client.events.lines, expectedEvent.isEmpty() ? juce::StringArray() : juce::StringArray (expectedEvent));
            // Nothing of the re-authentication is stored.
            EXPECT_TRUE (client.manager->isSignedIn());
            // The re-authentication brought a full user record, but the role and the signed-in
            // state are those of the first sign-in, and a failed fetch signs nobody out.
            EXPECT_EQ (getUserRole (client.manager->getUserData()), 4);
        }
    }
}

// A refusal is a failure whatever its "fail_code" says: one that reads as success (200,
// "+200"), as no connection (0) or as no number at all stores nothing and shows the
// refusal's own text.
TEST (CloudFetches, ARefusalIsAFailureWhateverItsCode)
{
    // These are raw JSON values, so the list mixes texts, numbers and a boolean. Several of them
    // turn into 200 or 0 when read as a number, which must not make the refusal look like a
    // success or a lost connection.
    const char* codes[] = { "\"+200\"", "200", "\" 200 \"", "200.0", "\"x\"", "0", "\"\"", "true", "-200" };
    for (const auto& kind : signintest::levelKinds())
    {
        for (const char* code : codes)
        {
            SCOPED_TRACE (juce::String (kind.function) + " " + code);
            const auto refusal = reply ("{\"fail_code\": " + juce::String (code) + "}", "f1");
            Client client;
            client.signInAs();
            // The same refusal comes before and after a working re-authentication. The three
            // requests show that such a code is handled like any other failure, with one new
            // sign-in and one more attempt.
            client.server.queue (refusal);
            client.server.queue (withStatus (200, teacherUser, "r1"));
            client.server.queue (refusal);
            kind.launch (*client.manager);
            client.jobs.completeAll();
            EXPECT_EQ (client.sentSince().size(), 3u);
            EXPECT_EQ (kind.stored (*client.manager), 0);
            EXPECT_EQ (client.alertTexts(),
                       juce::StringArray ("Networking Error: The server refused the request without a valid reason code."));
            // Whatever the code was, the browser gets 2002, for example "records c1/S1/d1 2002".
            const auto expectedEvent = kind.eventFailed.replace ("%", "2002");
            EXPECT_EQ (client.events.lines, expectedEvent.isEmpty() ? juce::StringArray() : juce::StringArray (expectedEvent));
        }
    }
}

TEST (CloudFetches, EmptyOrMissingListsStillTellTheBrowser)
{
    // An empty list, a missing one and a number in its place all count as a fetch without entries:
    // no alert, nothing stored, and the browser is still told so that it can end its waiting
    // state.
    const char* replies[] = { "{\"assignment_sets\": []}", "{}", "{\"assignment_sets\": 3}" };
    for (auto* response : replies)
    {
        SCOPED_TRACE (response);
        Client client;
        client.signInAs();
        client.server.queue (reply (response, "f1"));
        client.manager->fetchAssignmentSets ("c1", "s");
        client.jobs.completeAll();
        EXPECT_EQ (client.events.lines, juce::StringArray ("sets /c1"));
        EXPECT_EQ (client.manager->getUserCourses().getChild (0).getNumChildren(), 0);
        EXPECT_TRUE (client.shell.alerts.empty());
    }
    // Without a main window the reply is stored and nobody is told.
    Client client;
    client.signInAs();
    // The recorder is still there to be called, so the missing line comes from hasMainWindow()
    // alone.
    client.mainWindow = false;
    client.server.queue (reply ("{\"assignment_sets\": [{\"set_key\": \"S1\"}]}", "f1"));
    client.manager->fetchAssignmentSets ("c1", "s");
    client.jobs.completeAll();
    EXPECT_TRUE (client.events.lines.isEmpty());
    EXPECT_EQ (client.manager->getUserCourses().getChild (0).getNumChildren(), 1);
}

TEST (CloudFetches, AJobOfAnEndedSessionOnlyEndsTheFetchingMarks)
{
    // The interruption happens after the launch (before the work) or after the work.
    struct Interruption { const char* name; bool afterWork; bool signInAgain; };
    // A job has two halves, the work that talks to the server and the completion that stores the
    // result. The table ends the session before the first half or between the two.
    const Interruption interruptions[] = { { "sign-out before work", false, false },
                                           { "sign-out after work", true, false },
                                           { "another sign-in", true, true } };
    for (const auto& kind : levelKinds())
    {
        for (const auto& i : interruptions)
        {
            SCOPED_TRACE (juce::String (kind.function) + " " + i.name);
            Client client;
            client.signInAs();
            client.server.queue (reply (kind.reply, "f1"));
            kind.launch (*client.manager);
            // workAll() runs the first half and leaves the completion pending, so the fetched list
            // is already in the job when the session ends.
            if (i.afterWork)
                client.jobs.workAll();
            if (i.signInAgain)
            {
                // The new sign-in brings no courses of its own. Any course found afterwards would
                // therefore come from the old job.
                client.server.queue (reply (userWithRoles ("[\"7\"]"), "n1"));
                client.server.queue (reply ("{\"notification\": \"\"}", "n2"));
                client.server.queue (reply ("{\"media\": []}", "n3"));
                client.server.queue (reply ("{\"courses\": []}", "n4"));
                client.manager->signIn ("s@school.test", "pw");
            }
            else
            {
                client.manager->signOut();
            }
            client.jobs.completeAll();

            EXPECT_EQ (client.manager->getUserCourses().getNumChildren(), 0);
            // The old fetch was answered with the token f1. It must not replace the token of the
            // new session or bring one back after a sign-out.
            EXPECT_EQ (getAccessToken(), i.signInAgain ? "n4" : "");
            EXPECT_TRUE (client.shell.alerts.empty());
            const int status = 200;
            juce::StringArray expected;
            if (i.signInAgain)
                expected.add ("signed in 200");
            // The browser hears the usual line with status 200, even when the session ended before
            // the work. This takes away the mark for a running fetch and does not mean that
            // anything was stored.
            const auto mark = kind.eventFailed.isEmpty() ? kind.eventOk : kind.eventFailed.replace ("%", juce::String (status));
            // The old job was launched before the second sign-in, so its line comes first and
            // "signed in 200" follows.
            expected.insert (0, mark);
            EXPECT_EQ (client.events.lines, expected);
        }
    }
}

TEST (CloudSignIn, ASignInOvertakenBySignOutSignsNobodyIn)
{
    Client client;
    client.server.queue (reply (teacherUser, "k1"));
    client.server.queue (reply ("{\"notification\": \"Hi\"}", "k2"));
    client.server.queue (reply ("{\"media\": []}", "k3"));
    client.server.queue (reply ("{\"courses\": [{\"uuid\": \"c1\"}]}", "k4"));
    client.manager->signIn ("t@school.test", "secret");
    // All four replies are fetched before the sign-out, so the job holds a complete and successful
    // sign-in that its completion has to drop.
    client.jobs.workAll();
    client.manager->signOut();
    client.jobs.completeAll();
    EXPECT_FALSE (client.manager->isSignedIn());
    EXPECT_FALSE (client.manager->hasStoredCredentials());
    EXPECT_EQ (client.manager->getUserCourses().getNumChildren(), 0);
    EXPECT_EQ (getUserRole (client.manager->getUserData()), 0);
    EXPECT_EQ (getAccessToken(), "");
    EXPECT_FALSE (client.documents->isCacheTracking());
}

TEST (CloudSignIn, ReauthenticationNeedsKeptCredentials)
{
    // The status 1102 with no request at all means that the client had no account it may use and
    // did not ask the server.
    struct Case { const char* name; bool lab; bool signedOut; int status; size_t requests; };
    const Case cases[] = { { "kept", false, false, 200, 1 }, { "lab build", true, false, 1102, 0 },
                           { "after sign-out", false, true, 1102, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Client client;
        client.signInAs();
        EXPECT_TRUE (client.manager->hasStoredCredentials());
        client.lab = c.lab;
        if (c.signedOut)
            client.manager->signOut();
        // An empty user record is enough here. At a full sign-in the same reply would fail with
        // 2001, since there the uuid is needed.
        client.server.queue (reply ("{\"user\": {}}", "again"));
        // The token is passed in and out: success replaces "mine" with the reply's token, and a
        // failure leaves it as it was.
        juce::String token ("mine");
        EXPECT_EQ (client.manager->reauthenticate (token), c.status);
        EXPECT_EQ (client.sentSince().size(), c.requests);
        EXPECT_EQ (token, c.status == 200 ? "again" : "mine");
    }
    // A lab build keeps nothing at sign-in.
    Client lab;
    // Here the flag is set before the sign-in, unlike in the table above, which shows the second
    // half of the rule: the account is not kept in the first place.
    lab.lab = true;
    lab.signInAs();
    EXPECT_TRUE (lab.manager->isSignedIn());
    EXPECT_FALSE (lab.manager->hasStoredCredentials());
}

TEST (CloudDocuments, NamesFromAddressesAndRecords)
{
    struct Case { const char* address; const char* set; const char* name; };
    // The name is the part between the set's folder and the "?", with "%20" and "+" read as
    // blanks. Without a query, without the folder or with an empty set the result is empty. The
    // decoded name can hold separators, as in "../../etc.vlt"; plainDocumentName() below deals
    // with those.
    const Case cases[] = {
        { "https://files.test/c1/SET7/Cadences%20Quiz.vlt?sig=1&exp=2", "SET7", "Cadences Quiz.vlt" },
        { "https://files.test/SET7/a+b.vlt?x", "SET7", "a b.vlt" },
        { "https://files.test/SET7/Quiz.vlt", "SET7", "" },
        { "https://files.test/other/Quiz.vlt?x", "SET7", "" },
        { "https://files.test/SET7/Quiz.vlt?x", "", "" },
        { "https://files.test/SET7/..%2F..%2Fetc.vlt?x", "SET7", "../../etc.vlt" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AsyncFetchAssignmentDocument::fileNameFromUrl (c.address, c.set), c.name) << c.address;

    struct Graded { const char* fileName; const char* name; };
    // The mark goes in front of the first ".vlt", so "a.vlt.vlt" becomes "a_graded.vlt.vlt". A
    // name without that ending gets it at the very front, as "_gradedCadences" shows.
    const Graded graded[] = { { "Cadences.vlt", "Cadences_graded.vlt" }, { "Cadences", "_gradedCadences" },
                              { "a.vlt.vlt", "a_graded.vlt.vlt" }, { "", "_graded" } };
    for (const auto& g : graded)
    {
        juce::ValueTree assignment (DocumentKeys::assignmentDataType);
        assignment.setProperty (CloudKeys::fileName, g.fileName, nullptr);
        EXPECT_EQ (AsyncFetchAssignmentDocument::gradedFileName (assignment), g.name) << g.fileName;
    }

    struct Plain { const char* name; const char* result; };
    // A name is kept if it is a plain file name; blanks inside are fine. Empty names, "..",
    // separators of either kind, a colon or a control character such as a tab give the document
    // key with ".vlt" instead, here "d9.vlt".
    const Plain plain[] = { { "Quiz.vlt", "Quiz.vlt" }, { "../../etc.vlt", "d9.vlt" }, { "/tmp/x.vlt", "d9.vlt" },
                            { "", "d9.vlt" }, { "..", "d9.vlt" }, { "a\\b.vlt", "d9.vlt" }, { "C:x.vlt", "d9.vlt" },
                            { "Cadences Quiz.vlt", "Cadences Quiz.vlt" }, { "tab\t.vlt", "d9.vlt" } };
    for (const auto& p : plain)
        EXPECT_EQ (AsyncFetchAssignmentDocument::plainDocumentName (p.name, "d9"), p.result) << p.name;

    struct Keys { AssignmentInstanceKey key; bool usable; };
    // The keys are joined with underscores to name a file, as in "ab12_s3_d9_x7", so an underscore
    // inside a key would blur where one key ends and the next begins. Separators, colons, ".." and
    // empty keys are turned down as well.
    const Keys keys[] = { { { "ab12", "s3", "d9" }, true }, { { "ab_12", "s3", "d9" }, false },
                          { { "ab12", "s_3", "d9" }, false }, { { "ab12", "s3", "d_9" }, false },
                          { { "ab12", "s/3", "d9" }, false }, { { "", "s3", "d9" }, false },
                          { { "ab12", "s3", ".." }, false }, { { "ab12", "s3", "d:9" }, false } };
    for (const auto& k : keys)
        EXPECT_EQ (AsyncFetchAssignmentDocument::keysNameACacheFile (k.key), k.usable)
            << k.key.course << "/" << k.key.assignmentSet << "/" << k.key.document;

    // Reading goes the other way and splits the stem at its underscores. Parts that are not there
    // come out empty, as in "ab12_s3".
    const auto read = AssignmentFileKey::fromFileStem ("ab12_s3_d9_x7");
    EXPECT_EQ (read, AssignmentFileKey ("ab12", "s3", "d9", "x7"));
    EXPECT_EQ (AssignmentFileKey::fromFileStem ("ab12_s3"), AssignmentFileKey ("ab12", "s3", "", ""));
}

namespace signintest
{
// Puts an assignment record under course c1, as a fetch of assignments would. Its file name
// differs from the one in the download address, so a test can see which of the two named the
// opened document.
void storeQuiz (NetworkManager& manager, const juce::String& setKey, const juce::String& docKey)
{
    manager.storeAssignment (juce::JSON::parse ("{\"doc_key\": \"" + docKey + "\", \"title\": \"Quiz\", "
                                                "\"filename\": \"Cadences.vlt\", \"file_type\": \"assignment\"}"),
                             "c1", setKey);
}

// Fetches document d1 of set S1 as the assignment browser does: a new copy, or the submission
// of the instance when one is named; every job the fetch starts is run.
void fetchQuiz (Client& client, const juce::String& instance)
{
    if (instance.isEmpty())
        client.manager->fetchNewDocument ("c1", "S1", "d1");
    else
        client.manager->fetchSubmittedDocument ("c1", "S1", "d1", instance);
    // The address request and the download follow from one launch, so nothing more has to be
    // started here.
    client.jobs.completeAll();
}
} // namespace signintest

TEST (CloudDocuments, DownloadsOpenTheRightCopy)
{
    // The fields roles, instance and cached describe the situation, and the rest say which copy
    // opens, under what name and with how many alerts.
    struct Case
    {
        const char* name;
        const char* roles;
        const char* instance;
        bool cached;
        bool isDocument;
        const char* opened;      // marker of the opened document, "none"
        const char* fileName;
        int roleAfter;
        size_t alerts;
    };
    // The cached copy is taken in one situation only: a student without further roles who fetches
    // a new copy. Teachers and graded submissions get the downloaded document even when the cache
    // holds one.
    const Case cases[] = {
        { "student with cache", "[\"7\"]", "", true, true, "cached", "Cadences Quiz.vlt", 1, 0 },
        { "student without cache", "[\"7\"]", "", false, true, "downloaded", "Cadences Quiz.vlt", 1, 0 },
        { "teacher with cache", "[\"6\", \"7\"]", "", true, true, "downloaded", "Cadences Quiz.vlt", 1, 0 },
        { "graded with cache", "[\"7\"]", "i1", true, true, "downloaded", "Cadences_graded.vlt", 1, 0 },
        { "teacher graded", "[\"6\"]", "i1", false, true, "downloaded", "Cadences_graded.vlt", 1, 0 },
        { "no role of the service's", "[\"2\"]", "", false, true, "downloaded", "Cadences Quiz.vlt", 1, 0 },
        { "no document", "[\"7\"]", "", false, false, "none", "", 1, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Client client;
        client.signInAs (userWithRoles (c.roles));
        storeQuiz (*client.manager, "S1", "d1");
        if (c.cached)
        {
            const auto bytes = documentBytes ("cached");
            // The file name is made of course, set, document and a unique ID, which is how the
            // cache finds the copy that belongs to this assignment.
            mgrtest::writeFile (client.manager->getCachedAssignmentsFolder().getChildFile ("c1_S1_d1_u7.vlt"),
                                bytes.getData(), bytes.getSize());
        }
        const juce::String address ("https://files.test/c1/S1/Cadences%20Quiz.vlt?sig=a%2Fb&exp=9");
        // The address has escaped characters in its path and in its query. It must be requested
        // exactly as received, since decoding "%2F" would change the signature's text.
        client.server.queue (reply ("{\"signed_url\": \"" + address + "\"}", "g1"));
        // The 21 bytes are the text without its closing null. The server reports success, so the
        // failure lies in loading the file and not in the network.
        juce::MemoryBlock garbage ("not a document at all", 21);
        client.server.queue (documentReply (c.isDocument ? documentBytes ("downloaded") : garbage));

        const juce::String instance (c.instance);
        fetchQuiz (client, instance);

        const auto sent = client.sentSince();
        // Both requests are made even when the cached copy is the one that opens.
        ASSERT_EQ (sent.size(), 2u);
        const auto request = decodeRequest (sent[0]);
        EXPECT_EQ (request.json["function"].toString(),
                   instance.isEmpty() ? "get_signed_url_of_new_document" : "get_signed_url_of_submitted_document");
        EXPECT_EQ (request.json["data"]["doc_key"].toString(), "d1");
        EXPECT_EQ (request.json["data"]["instance_id"].toString(), instance);
        // The address is asked for with a POST to the service, the document with a GET from the
        // address it returned.
        EXPECT_FALSE (sent[1].post);
        EXPECT_EQ (sent[1].address, address);
        EXPECT_EQ (getAccessToken(), "g1");
        // The browser is told 200 for this item even when the download was no document; that
        // failure shows in the alerts.
        EXPECT_EQ (client.events.lines, juce::StringArray ("item c1/S1/d1 200 [" + instance + "]"));

        const auto opened = client.documents->getDocuments();
        EXPECT_EQ (opened.size(), c.opened == juce::String ("none") ? 0u : 1u);
        Document* document = opened.empty() ? nullptr : opened.front();
        EXPECT_EQ (markerOf (document), c.opened);
        if (document != nullptr)
        {
            // A new copy is named after the address, "Cadences Quiz.vlt", and a graded submission
            // after the stored record, "Cadences_graded.vlt".
            EXPECT_EQ (document->getFile().getFileName(), c.fileName);
            EXPECT_EQ (document->getInstanceIds().instance, (AssignmentInstanceKey { "c1", "S1", "d1" }));
            EXPECT_TRUE (document->getAssignmentData().isValid());
            EXPECT_EQ (client.documents->getActiveDocument(), document);
        }
        // The role is 1 after the download, also in the teacher's cases. The test of equal names
        // below sets it back by hand for this reason.
        EXPECT_EQ (getUserRole (client.manager->getUserData()), c.roleAfter);
        ASSERT_EQ (client.shell.alerts.size(), c.alerts);
        if (c.alerts == 2)
        {
            // The loading error comes first and the general alert about the download second, so
            // the order in the list matters.
            EXPECT_EQ (client.shell.alerts[0].title, "Loading Error");
            EXPECT_EQ (client.alertTexts()[1], "Networking Error: File downloading failed for unknown reasons.");
        }
    }
}

TEST (CloudDocuments, FailuresAndUnsafeKeys)
{
    struct Case
    {
        const char* name;
        AssignmentInstanceKey key;
        std::vector<HttpResponse> replies;
        int status;
        size_t requests;
    };
    // Keys that cannot name a cache file are turned down before any request, hence the 0. The
    // address is also checked before it is used: one that is not https leaves it at a single
    // request. The three cases of 1203 differ in how far the client got.
    const Case cases[] = {
        { "underscore in set", { "c1", "S_1", "d1" }, {}, 1203, 0 },
        { "separator in document", { "c1", "S1", "../d1" }, {}, 1203, 0 },
        { "address 401 twice", { "c1", "S1", "d1" },
          { FakeCloudServer::reply (401, "x"), reply ("{}", "r1"), FakeCloudServer::reply (401, "x") }, 401, 3 },
        { "no length", { "c1", "S1", "d1" },
          { reply ("{\"signed_url\": \"https://files.test/S1/Q.vlt?a\"}", "g1"), FakeCloudServer::reply (200, "abc") }, 1203, 2 },
        { "address not https", { "c1", "S1", "d1" },
          { reply ("{\"signed_url\": \"file:///etc/passwd\"}", "g1") }, 1203, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Client client;
        client.signInAs();
        // The replies are queued as the table lists them, so an empty list means that the client
        // should not reach the server.
        for (const auto& r : c.replies)
            client.server.queue (r);
        client.manager->fetchNewDocument (c.key.course, c.key.assignmentSet, c.key.document);
        client.jobs.completeAll();
        EXPECT_EQ (client.sentSince().size(), c.requests);
        EXPECT_EQ (client.events.lines, juce::StringArray ("item " + c.key.course + "/" + c.key.assignmentSet + "/"
                                                           + c.key.document + " " + juce::String (c.status) + " []"));
        // One alert appears whatever the reason, with the text that belongs to the status reported
        // to the browser.
        EXPECT_EQ (client.alertTexts(), juce::StringArray ("Networking Error: " + getNetworkStatusMessage (c.status)));
        EXPECT_EQ (client.documents->getNumDocuments(), 0);
    }
}

TEST (CloudDocuments, SameNamesKeepTheirOwnViews)
{
    Client client;
    client.signInAs (userWithRoles ("[\"6\"]"));
    struct Download { const char* set; const char* doc; const char* marker; };
    // All three downloads end in the file name "Quiz.vlt". The first and the third are the same
    // assignment, the second belongs to another set, so the file name alone cannot decide which
    // view to reuse.
    const Download downloads[] = { { "S1", "d1", "first" }, { "S2", "d2", "second" }, { "S1", "d1", "again" } };
    for (const auto& d : downloads)
    {
        storeQuiz (*client.manager, d.set, d.doc);
        client.server.queue (reply (juce::String ("{\"signed_url\": \"https://files.test/") + d.set + "/Quiz.vlt?s=1\"}", "g"));
        client.server.queue (documentReply (documentBytes (d.marker)));
        client.manager->fetchNewDocument ("c1", d.set, d.doc);
        client.jobs.completeAll();
        // The download leaves the user in another role, so the teacher's role is set again for the
        // next round to start like the first.
        client.manager->setUserRole (UserRole::teacher, true);
    }
    // The repeated download replaced the first assignment's document in its view; the second
    // assignment of the same name kept its own.
    const auto views = client.documents->getViews();
    ASSERT_EQ (views.size(), 2u);
    juce::StringArray shown;
    for (auto* view : views)
        shown.add (markerOf (view->getDocument()) + " " + view->getDocument()->getInstanceIds().instance.document);
    // Sorting takes the order of the views out of the comparison, which is about the pairs of
    // document and assignment.
    shown.sort (false);
    EXPECT_EQ (shown, juce::StringArray ({ "again d1", "second d2" }));
}

TEST (CloudDocuments, UploadSendsTheFileWithTheTokenAndTheQueueFilesIt)
{
    Client client;
    client.signInAs (userWithRoles ("[\"7\"]"));
    // Replaces the k4 of the sign-in, so the body shows that the upload reads the token at the
    // time of sending.
    setAccessToken ("kept");
    const auto queued = mgrtest::writeText (client.manager->getUploadQueueFolder().getChildFile ("c1_S1_d1_u7.vlt"),
                                            "Q3S1 work");
    // The reply also carries a token. An upload must not take it over, which the check for "kept"
    // further down proves.
    client.server.queue (reply ("{\"stored\": true}", "ignored"));

    UploadFilesInQueue job (*client.documents, std::make_unique<FileUploadSteps> (*client.manager),
                            client.manager->getUploadQueueFolder(), client.manager->getAssignmentRecordsFolder());
    // The two halves are called by hand, first the sending and then the filing, without a job
    // queue in between.
    job.work();
    job.completion();

    const auto sent = client.sentSince();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (sent[0].post);
    EXPECT_EQ (sent[0].address, endpointAddress);
    EXPECT_TRUE (sent[0].contentType.startsWith ("multipart/form-data; boundary="));
    const auto body = sent[0].body.toString();
    EXPECT_TRUE (body.contains ("name=\"file_object\"; filename=\"c1_S1_d1_u7.vlt\""));
    EXPECT_TRUE (body.contains ("Content-Type: application/octet-stream"));
    EXPECT_TRUE (body.contains ("Q3S1 work"));
    // The service takes uploads from signed-in users only: the token goes along, before the
    // file's part.
    EXPECT_TRUE (body.contains ("Content-Disposition: form-data; name=\"access_token\"\r\n\r\nkept\r\n"));
    // The order of the parts is a rule of its own: the server has to know the token before the
    // file's content arrives.
    EXPECT_LT (body.indexOf ("access_token"), body.indexOf ("file_object"));
    EXPECT_FALSE (body.contains ("app_version"));
    EXPECT_EQ (getAccessToken(), "kept");
    // After an accepted upload the file has left the queue folder and lies under the same name in
    // the records folder.
    EXPECT_FALSE (queued.existsAsFile());
    EXPECT_TRUE (client.manager->getAssignmentRecordsFolder().getChildFile ("c1_S1_d1_u7.vlt").existsAsFile());

    // A refusal keeps the file queued and reaches the queue as its status.
    const auto second = mgrtest::writeText (client.manager->getUploadQueueFolder().getChildFile ("c1_S1_d2_u8.vlt"), "x");
    client.server.queue (reply ("{\"fail_code\": 1303}", "ignored"));
    // Called directly, the upload returns the refusal's code and moves nothing. The "fail_code" is
    // a number here and a text elsewhere; both are read.
    EXPECT_EQ (client.manager->uploadFile (second, "u8"), 1303);
    EXPECT_TRUE (second.existsAsFile());
}

// The queue's upload through the client: a refusal that sending again cannot change (a
// second submission, the server's limit of uploads for one assignment or for the account, a
// server without room) is told at once in one "Networking Error" alert with the text of what
// was reached and is not sent again; a file the service could not save (1303) is sent again
// at the next upload, and each upload that leaves it unsent says so.
TEST (CloudDocuments, ARefusalForGoodIsToldOnceAndNotSentAgain)
{
    struct Case { int code; const char* text; };
    // Sending again cannot change these four answers, so the client has to tell them apart from
    // 1303, which is worth another attempt.
    const Case cases[] = { { 1402, "You have already submitted this assignment before." },
                           { 1405, "You have reached the most uploads the server keeps for this assignment." },
                           { 1406, "You have used all the upload space the server keeps for your account." },
                           { 1420, "The server has no room to keep your work now. It stays on this computer: grade it again later to send it." } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        Client client;
        client.signInAs (userWithRoles ("[\"7\"]"));
        client.documents->startCacheTracking();
        const auto queue = client.manager->getUploadQueueFolder();
        auto refused = mgrtest::writeText (queue.getChildFile ("c1_S1_d1_u2.vlt"), "Q3S1 refused attempt");
        // The change time is set two minutes back, so this file is the older one and goes out
        // first. Without it both would have nearly the same time, and the replies could reach the
        // wrong file.
        refused.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2));
        mgrtest::writeText (queue.getChildFile ("c1_S1_d2_u3.vlt"), "Q3S1 other work");
        // Reads the file names out of the multipart bodies, from 'filename="' to the next quote,
        // so a test can see which files were sent and in what order.
        const auto uploadedNames = [&client]
        {
            juce::StringArray names;
            for (const auto& request : client.sentSince())
                names.add (request.body.toString().fromFirstOccurrenceOf ("filename=\"", false, false).upToFirstOccurrenceOf ("\"", false, false));
            return names;
        };
        const juce::String notSaved ("Networking Error: Server cannot save the file. Your work is not sent yet. It is kept "
                                     "on this computer and is sent again with your next upload (File > Upload...).");
        juce::StringArray expectedAlert (juce::String ("Networking Error: ") + c.text, notSaved);

        client.server.queue (reply ("{\"fail_code\": " + juce::String (c.code) + "}", "ignored"));
        client.server.queue (reply ("{\"fail_code\": 1303}", "ignored"));
        client.documents->uploadQueuedFiles();
        // The uploads of the queue run on the jobs of the documents' fakes and not on client.jobs,
        // so these have to be run instead.
        client.fakes.jobs.runAll();
        EXPECT_EQ (uploadedNames(), juce::StringArray ({ "c1_S1_d1_u2.vlt", "c1_S1_d2_u3.vlt" }));
        EXPECT_EQ (client.alertTexts(), expectedAlert);
        // A file refused for good still counts as queued, since its work has not reached the
        // server.
        EXPECT_EQ (client.documents->getQueuedUploadCount(), 2);

        // The next upload of the queue sends the 1303 file alone, refused again: the refusal
        // for good is not told again, the work not sent is.
        client.sentBefore = client.server.sent().size();
        client.server.queue (reply ("{\"fail_code\": 1303}", "ignored"));
        client.documents->uploadQueuedFiles();
        client.fakes.jobs.runAll();
        EXPECT_EQ (uploadedNames(), juce::StringArray ("c1_S1_d2_u3.vlt"));
        // The expected list grows by one: the earlier alerts stay in the record, and the file that
        // was not saved is reported again while the refusal is not.
        expectedAlert.add (notSaved);
        EXPECT_EQ (client.alertTexts(), expectedAlert);
        EXPECT_TRUE (refused.existsAsFile()) << "the refused work stays on the disk";

        // Accepted at last: the retried file leaves the queue; the refused one is still not
        // sent, and is held back with its refusal for File > Upload...
        client.sentBefore = client.server.sent().size();
        client.server.queue (reply ("{\"stored\": true}", "ignored"));
        client.documents->uploadQueuedFiles();
        client.fakes.jobs.runAll();
        EXPECT_EQ (uploadedNames(), juce::StringArray ("c1_S1_d2_u3.vlt"));
        EXPECT_EQ (client.documents->getQueuedUploadCount(), 1);
        EXPECT_EQ (client.alertTexts(), expectedAlert);
        // Each entry pairs the file with the code of its refusal, so a later dialog can give the
        // reason for it.
        const auto held = client.documents->getHeldBackUploads();
        ASSERT_EQ (held.size(), 1u);
        EXPECT_EQ (held[0].first.getFileStem(), "c1_S1_d1_u2");
        EXPECT_EQ (held[0].second, c.code);
    }
}

// An upload the student asked for (a Grade, or File > Upload... and its "Upload", which
// both upload the queue) that does not send the work says so in words at each attempt, with
// the reason: the work is kept on this computer and not yet sent. A service that is down
// (no connection), one that answers with an error page, or one that could not save the file.
TEST (CloudDocuments, AnUploadThatSendsNothingTellsTheWorkIsKeptAtEachAttempt)
{
    struct Case
    {
        const char* name;
        // The answer is made anew for each of the two attempts.
        std::function<HttpResponse()> answer;
        const char* reason;
    };
    // The three reasons come from different places: no connection, an HTTP error and a code inside
    // a reply. The sentence about the kept work is the same after each.
    const Case cases[] = {
        { "service down", [] { return HttpResponse(); }, "Unable to create a network stream." },
        { "error page", [] { return FakeCloudServer::reply (500, "<html>Internal Server Error</html>"); }, "Network failed." },
        { "not saved", [] { return reply ("{\"fail_code\": 1303}", "ignored"); }, "Server cannot save the file." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Client client;
        client.signInAs (userWithRoles ("[\"7\"]"));
        const auto queued = mgrtest::writeText (client.manager->getUploadQueueFolder().getChildFile ("c1_S1_d1_u7.vlt"),
                                                "Q3S1 queued work");
        const juce::String told = juce::String ("Networking Error: ") + c.reason
                                  + " Your work is not sent yet. It is kept on this computer and is sent again with "
                                    "your next upload (File > Upload...).";
        juce::StringArray expected;
        // The second attempt is the point of the test: an alert told once would leave the list one
        // entry short.
        for (int attempt = 1; attempt <= 2; ++attempt)
        {
            client.sentBefore = client.server.sent().size();
            client.server.queue (c.answer());
            client.documents->uploadQueuedFiles();
            client.fakes.jobs.runAll();
            EXPECT_EQ (client.sentSince().size(), 1u);
            // The same text is added at each turn, so after two attempts the list holds it twice.
            expected.add (told);
            EXPECT_EQ (client.alertTexts(), expected) << "attempt " << attempt;
            EXPECT_TRUE (queued.existsAsFile());
            EXPECT_EQ (client.documents->getQueuedUploadCount(), 1);
        }

        // Sent at last: nothing more is told.
        client.server.queue (reply ("{\"stored\": true}", "ignored"));
        client.documents->uploadQueuedFiles();
        client.fakes.jobs.runAll();
        EXPECT_FALSE (queued.existsAsFile());
        EXPECT_EQ (client.documents->getQueuedUploadCount(), 0);
        EXPECT_EQ (client.alertTexts(), expected);
    }
}

// The queue's upload through the client, cut off by the service for its pace (408 with the
// service's page): the student is told once that the connection is too slow, not a bare
// network failure; the work stays in the queue and is sent again at each upload of the queue
// (nothing told again) until it is taken.
TEST (CloudDocuments, AnUploadCutOffForItsPaceIsToldOnceAndSentAgain)
{
    Client client;
    client.signInAs (userWithRoles ("[\"7\"]"));
    client.documents->startCacheTracking();
    const auto queue = client.manager->getUploadQueueFolder();
    const auto slow = mgrtest::writeText (queue.getChildFile ("c1_S1_d1_u2.vlt"), "Q3S1 slow attempt");
    const auto uploadedNames = [&client]
    {
        juce::StringArray names;
        for (const auto& request : client.sentSince())
            names.add (request.body.toString().fromFirstOccurrenceOf ("filename=\"", false, false).upToFirstOccurrenceOf ("\"", false, false));
        return names;
    };
    // The status 408 comes with a page and not with JSON, so the client can go by nothing but the
    // HTTP status when it chooses its text.
    const auto cutOff = []
    { return FakeCloudServer::reply (408, "<html><body><h1>408</h1><p>the request did not arrive in time</p></body></html>"); };
    const juce::StringArray expectedAlert ("Networking Error: The connection to the server is too slow to send your work. "
                                           "It stays on this computer and is sent again with your next upload.");

    // One reply and one request: a cut-off upload is not tried again within the same run, as the
    // list of names below shows.
    client.server.queue (cutOff());
    client.documents->uploadQueuedFiles();
    client.fakes.jobs.runAll();
    EXPECT_EQ (uploadedNames(), juce::StringArray ("c1_S1_d1_u2.vlt"));
    EXPECT_EQ (client.alertTexts(), expectedAlert);
    EXPECT_EQ (client.documents->getQueuedUploadCount(), 1);
    EXPECT_TRUE (client.documents->getHeldBackUploads().empty()) << "a slow connection is no refusal for good";

    // The next upload of the queue sends it again; cut off again, nothing more is told.
    client.sentBefore = client.server.sent().size();
    // Here the alert list must not grow, unlike after a service that is down, where each attempt
    // adds one.
    client.server.queue (cutOff());
    client.documents->uploadQueuedFiles();
    client.fakes.jobs.runAll();
    EXPECT_EQ (uploadedNames(), juce::StringArray ("c1_S1_d1_u2.vlt"));
    EXPECT_EQ (client.alertTexts(), expectedAlert);
    EXPECT_TRUE (slow.existsAsFile()) << "the work stays on the disk";

    // Taken at last: it leaves the queue.
    client.sentBefore = client.server.sent().size();
    // The file has gone out three times by now, and acceptance is what takes it off the queue.
    client.server.queue (reply ("{\"stored\": true}", "ignored"));
    client.documents->uploadQueuedFiles();
    client.fakes.jobs.runAll();
    EXPECT_EQ (uploadedNames(), juce::StringArray ("c1_S1_d1_u2.vlt"));
    EXPECT_EQ (client.documents->getQueuedUploadCount(), 0);
    EXPECT_FALSE (slow.existsAsFile());
    EXPECT_EQ (client.alertTexts(), expectedAlert);
}

TEST (CloudDocuments, ADownloadOutlivedBySignOutOpensNothing)
{
    // Sign-out comes either before the job has asked the server or after address and document have
    // both been fetched; the result has to be the same.
    for (const bool afterWork : { false, true })
    {
        SCOPED_TRACE (afterWork ? "after work" : "before work");
        Client client;
        client.signInAs (userWithRoles ("[\"6\"]"));
        storeQuiz (*client.manager, "S1", "d1");
        client.server.queue (reply ("{\"signed_url\": \"https://files.test/S1/Quiz.vlt?s=1\"}", "g1"));
        client.server.queue (documentReply (documentBytes ("late")));
        client.manager->fetchNewDocument ("c1", "S1", "d1");
        if (afterWork)
            client.jobs.workAll();
        client.manager->signOut();
        client.jobs.completeAll();
        EXPECT_EQ (client.documents->getNumDocuments(), 0);
        // The browser still gets its line, so that the item's running mark ends. The 200 does not
        // mean that a document was opened.
        EXPECT_EQ (client.events.lines, juce::StringArray ("item c1/S1/d1 200 []"));
        // The address reply handed out g1, which must not be stored once the session has ended.
        EXPECT_EQ (getAccessToken(), "");
        EXPECT_EQ (getUserRole (client.manager->getUserData()), 0);
        EXPECT_EQ (client.manager->getUserCourses().getNumChildren(), 0);
        EXPECT_TRUE (client.shell.alerts.empty());
    }
}

// Every kind of request that a job sends after the sign-in, answered 401 (the service no
// longer takes the token: it expired, or the service forgot it), signs in again once with the
// kept account and sends the request again with the new token; the second answer decides. The
// course levels have their own table above; here the document addresses and the upload.
TEST (CloudDocuments, EveryRequestKindSignsInAgainOnceWhenAnswered401)
{
    const auto refused = [] { return FakeCloudServer::reply (401, "<html>User authentication failed.</html>"); };
    struct Kind
    {
        const char* name;
        const char* function;   // "" for the upload
        const char* instance;
    };
    const Kind kinds[] = { { "new document", "get_signed_url_of_new_document", "" },
                           { "graded submission", "get_signed_url_of_submitted_document", "i1" },
                           { "upload", "", "" } };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        Client client;
        client.signInAs (userWithRoles ("[\"7\"]"));
        client.documents->startCacheTracking();
        // The empty function name marks the upload, which has no JSON function to compare.
        const bool upload = *kind.function == 0;
        const auto queued = client.manager->getUploadQueueFolder().getChildFile ("c1_S1_d1_u7.vlt");
        // The replies stand in the order of the requests: the 401, then the new sign-in with r1,
        // then the answer to the second attempt, which each branch adds for its own kind.
        client.server.queue (refused());
        client.server.queue (reply (userWithRoles ("[\"7\"]"), "r1"));
        if (upload)
        {
            mgrtest::writeText (queued, "Q3S1 queued work");
            client.server.queue (reply ("{\"stored\": true}", "ignored"));
            client.documents->uploadQueuedFiles();
            client.fakes.jobs.runAll();
        }
        else
        {
            storeQuiz (*client.manager, "S1", "d1");
            // The second attempt is answered with g2, and the download that follows makes the
            // fourth reply.
            client.server.queue (reply ("{\"signed_url\": \"https://files.test/S1/Quiz.vlt?s=1\"}", "g2"));
            client.server.queue (documentReply (documentBytes ("downloaded")));
            fetchQuiz (client, kind.instance);
        }

        const auto sent = client.sentSince();
        // An upload takes three requests: refused, signed in again, sent again. A document takes
        // one more for the file itself.
        ASSERT_EQ (sent.size(), upload ? 3u : 4u);
        // A document request carries its token in the form that decodeRequest() reads. An upload
        // is multipart, so the token is cut out between the header of its part and the next line
        // break.
        const auto tokenOf = [upload] (const HttpRequest& request)
        {
            if (! upload)
                return decodeRequest (request).token;
            return request.body.toString().fromFirstOccurrenceOf ("name=\"access_token\"\r\n\r\n", false, false)
                .upToFirstOccurrenceOf ("\r\n", false, false);
        };
        if (! upload)
        {
            EXPECT_EQ (functionOf (sent[0]), kind.function);
        }
        EXPECT_EQ (tokenOf (sent[0]), "k4");
        const auto again = decodeRequest (sent[1]);
        EXPECT_EQ (again.json["function"].toString(), "authenticate");
        EXPECT_EQ (again.json["data"]["email"].toString(), "t@school.test");
        EXPECT_EQ (again.json["data"]["password"].toString(), "secret+/");
        if (! upload)
        {
            EXPECT_EQ (functionOf (sent[2]), kind.function);
        }
        EXPECT_EQ (tokenOf (sent[2]), "r1") << "the second attempt carries the new sign-in's token";
        EXPECT_TRUE (client.shell.alerts.empty()) << client.alertTexts().joinIntoString ("; ");
        if (upload)
        {
            EXPECT_TRUE (sent[2].body.toString().contains ("Q3S1 queued work"));
            EXPECT_FALSE (queued.existsAsFile());
            EXPECT_TRUE (client.manager->getAssignmentRecordsFolder().getChildFile ("c1_S1_d1_u7.vlt").existsAsFile());
            EXPECT_EQ (client.documents->getQueuedUploadCount(), 0);
            // The token ends differently for the two kinds. An upload's reply does not replace it,
            // so r1 stays, while the document address brings its own and leaves g2.
            EXPECT_EQ (getAccessToken(), "r1") << "the next upload uses the new token";
        }
        else
        {
            EXPECT_EQ (markerOf (client.documents->getActiveDocument()), "downloaded");
            EXPECT_EQ (getAccessToken(), "g2");
        }
    }
}

// A queued file goes out only under the account whose queue holds it. The upload of the
// first student's queue waits while that student signs out and a second signs in (or the
// second signs in over the first); when it runs, the service would answer 401 and take the
// second student's sign-in. Nothing of the first student's work is sent under the second
// account: it stays in the first student's queue, the second student's queue state is
// untouched, and the first student's next upload sends it under their own sign-in.
TEST (CloudDocuments, AQueuedFileGoesOnlyUnderTheAccountWhoseQueueItIs)
{
    const auto refused = [] { return FakeCloudServer::reply (401, "<html>User authentication failed.</html>"); };
    const juce::String first ("{\"user\": {\"uuid\": \"u-first\", \"mail\": \"a@school.test\", \"roles\": [\"7\"]}}");
    const juce::String second ("{\"user\": {\"uuid\": \"u-second\", \"mail\": \"b@school.test\", \"roles\": [\"7\"]}}");
    const auto tokenOf = [] (const HttpRequest& request)
    {
        return request.body.toString().fromFirstOccurrenceOf ("name=\"access_token\"\r\n\r\n", false, false)
            .upToFirstOccurrenceOf ("\r\n", false, false);
    };
    for (const bool signOutFirst : { true, false })
    {
        SCOPED_TRACE (signOutFirst ? "signed out, then another signed in" : "another signed in over the first");
        Client client;
        // A sign-in whose replies hand out the tokens prefix1 to prefix4.
        const auto signIn = [&client] (const juce::String& user, const juce::String& email, const juce::String& prefix)
        {
            // The last digit is the step of the sign-in, so the token in use afterwards is a4 for
            // the first student and b4 for the second.
            client.server.queue (reply (user, prefix + "1"));
            client.server.queue (reply ("{\"notification\": \"\"}", prefix + "2"));
            client.server.queue (reply ("{\"media\": []}", prefix + "3"));
            client.server.queue (reply ("{\"courses\": []}", prefix + "4"));
            client.manager->signIn (email, "pass-" + prefix);
            // This runs the sign-in's jobs and leaves the waiting upload alone, because that one
            // lies in the other job list, client.fakes.jobs.
            client.jobs.completeAll();
        };
        signIn (first, "a@school.test", "a");
        // Both folders are read while the first student is signed in. After the change of account
        // the manager would name those of the second.
        const auto firstQueue = client.manager->getUploadQueueFolder();
        const auto firstRecords = client.manager->getAssignmentRecordsFolder();
        const auto queued = mgrtest::writeText (firstQueue.getChildFile ("c1_S1_d1_u7.vlt"), "Q3S1 the first student's work");
        // The code of its last attempt, which the first student's next sign-in reads.
        const juce::String lastCodes ("<codes><fail course=\"c1\" assignmentSet=\"S1\" document=\"d1\" uniqueID=\"u7\" "
                                      "code=\"1303\"/></codes>");
        const auto codes = mgrtest::writeText (firstQueue.getChildFile ("codes.xml"), lastCodes);
        client.documents->uploadQueuedFiles();
        // The upload is launched but has not run, which is the state in which the account changes.
        ASSERT_EQ (client.fakes.jobs.jobs.size(), 1u);

        if (signOutFirst)
            client.manager->signOut();
        signIn (second, "b@school.test", "b");
        ASSERT_EQ (client.manager->getUserData()["uuid"].toString(), "u-second");
        client.sentBefore = client.server.sent().size();
        // These replies would let a wrong upload go through: the 401, the second student's new
        // sign-in and an acceptance. If the job sent anything, it would succeed and the checks
        // below would catch it.
        client.server.queue (refused());
        client.server.queue (reply (second, "b5"));
        client.server.queue (reply ("{\"stored\": true}", "ignored"));
        client.fakes.jobs.runAll();

        for (const auto& request : client.sentSince())
            EXPECT_FALSE (request.body.toString().contains ("the first student's work"))
                << "sent with the token " << tokenOf (request) << " of the second student";
        EXPECT_TRUE (client.sentSince().empty());
        EXPECT_TRUE (queued.existsAsFile());
        EXPECT_FALSE (firstRecords.getChildFile ("c1_S1_d1_u7.vlt").existsAsFile());
        EXPECT_EQ (codes.loadFileAsString(), lastCodes) << "the last attempt's code is kept";
        EXPECT_EQ (client.documents->getQueuedUploadCount(), 0) << "the second student's queue state is untouched";
        EXPECT_TRUE (client.shell.alerts.empty()) << client.alertTexts().joinIntoString ("; ");
        // The value b4 shows that no re-authentication took place, as that would have left b5.
        EXPECT_EQ (getAccessToken(), "b4");

        // The first student back: the next upload sends the work under the first's own sign-in.
        client.server.dropQueued();
        client.manager->signOut();
        signIn (first, "a@school.test", "a");
        client.sentBefore = client.server.sent().size();
        client.server.queue (reply ("{\"stored\": true}", "ignored"));
        client.documents->uploadQueuedFiles();
        client.fakes.jobs.runAll();
        const auto sent = client.sentSince();
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_TRUE (sent[0].body.toString().contains ("the first student's work"));
        // The work goes out with the token of the first student's new sign-in and not with one
        // from the session in which it was queued.
        EXPECT_EQ (tokenOf (sent[0]), "a4");
        EXPECT_FALSE (queued.existsAsFile());
        EXPECT_TRUE (firstRecords.getChildFile ("c1_S1_d1_u7.vlt").existsAsFile());
        EXPECT_EQ (client.documents->getQueuedUploadCount(), 0);
    }
}

// An upload still refused after the one re-authentication, or whose re-authentication fails,
// stays in the queue and is sent again at the next upload, and the student is told once why:
// a submission is never held back silently. A lab build (or a client without the kept
// account) makes no re-authentication: the 401 stands.
TEST (CloudDocuments, AnUploadRefusedItsSignInIsToldOnceAndStaysQueued)
{
    const auto refused = [] { return FakeCloudServer::reply (401, "<html>User authentication failed.</html>"); };
    struct Case
    {
        const char* name;
        bool lab, forgetAccount;
        std::vector<HttpResponse> replies;
        size_t requests;
        int code;
        const char* alert;
    };
    // The counts show how far each case gets: 3 with a sign-in and a second refusal, 2 when the
    // sign-in itself fails, 1 when none is tried. The alert names the last failure, so a wrong
    // kept password shows the login text and not the 401.
    const Case cases[] = {
        { "refused again after signing in again", false, false,
          { refused(), reply (userWithRoles ("[\"7\"]"), "r1"), refused() }, 3, 401,
          "User authentication failed, access denied." },
        { "the kept password no longer valid", false, false,
          { refused(), reply ("{\"fail_code\": \"1100\"}", "x") }, 2, 1100,
          "Login failed. Check your user id and password." },
        { "lab build", true, false, { refused() }, 1, 401, "User authentication failed, access denied." },
        { "no kept account", false, true, { refused() }, 1, 401, "User authentication failed, access denied." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Client client;
        client.signInAs (userWithRoles ("[\"7\"]"));
        client.documents->startCacheTracking();
        // Set after the sign-in, so in the lab case the account is there and the flag alone
        // prevents the re-authentication. The case without a kept account drops it explicitly
        // instead.
        client.lab = c.lab;
        if (c.forgetAccount)
            client.manager->forgetCredentials();
        const auto queued = mgrtest::writeText (client.manager->getUploadQueueFolder().getChildFile ("c1_S1_d1_u7.vlt"),
                                                "Q3S1 queued work");
        for (const auto& r : c.replies)
            client.server.queue (r);
        client.documents->uploadQueuedFiles();
        client.fakes.jobs.runAll();
        EXPECT_EQ (client.sentSince().size(), c.requests);
        EXPECT_TRUE (queued.existsAsFile());
        EXPECT_EQ (client.documents->getQueuedUploadCount(), 1);
        EXPECT_TRUE (client.documents->getHeldBackUploads().empty()) << "it is sent again at the next upload";
        const juce::StringArray expectedAlert (juce::String ("Networking Error: ") + c.alert);
        EXPECT_EQ (client.alertTexts(), expectedAlert);

        // The next upload of the queue sends it again; refused the same way, nothing more is told.
        client.sentBefore = client.server.sent().size();
        // The same replies are queued once more, because the next upload should go through the
        // same steps again.
        for (const auto& r : c.replies)
            client.server.queue (r);
        client.documents->uploadQueuedFiles();
        client.fakes.jobs.runAll();
        // An equal count also shows that a failed re-authentication does not drop the kept
        // account. If it did, the case with the invalid password would stop after one request this
        // time.
        EXPECT_EQ (client.sentSince().size(), c.requests);
        EXPECT_EQ (client.alertTexts(), expectedAlert);
        EXPECT_TRUE (queued.existsAsFile());
    }
}
