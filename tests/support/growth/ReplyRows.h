#pragma once

// Growth rows (support/GrowthCase.h) of the classroom service's replies stored into the
// user's course tree as a fetch's completion stores them, on the message thread: n and 8n
// grade records of one assignment, assignments of one set, assignment sets of one course, and
// courses; and signing in (the sign-in job against a classroom service in memory, the one of
// tests/cloud/) whose replies hold the user of n roles, n courses (signed in twice), and media
// of n entries that name one collection and of n collections.

#include "cloud/CloudJobs.h"
#include "cloud/CloudProtocol.h"
#include "cloud/CloudTestSupport.h"
#include "cloud/NetworkManager.h"
#include "primitives/StrictJson.h"
#include "support/GrowthCase.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
// A reply's list: [{"<key>":"k-<i>", ...extra}, ...]
inline growth::Bytes replyListOf (std::uint64_t count, const std::string& key, const std::string& extra)
{
    std::string text = "[";
    text.reserve (count * (key.size() + extra.size() + 24) + 2);
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",{\"" : "{\"") + key + "\":\"k-" + std::to_string (i) + "\"" + extra + "}";
    text += "]";
    return growth::bytesOf (text);
}

// The reply read as the service's replies are read (ending the process when it is no JSON).
inline juce::var replyOf (const growth::Bytes& bytes)
{
    juce::var reply;
    if (parseStrictJson (bytes.data(), bytes.size(), reply).failed())
        _exit (1);
    return reply;
}

// The reply's list read, then stored whole, as the fetch's completion stores it.
template <typename Store>
void storeReplyList (const growth::Bytes& bytes, Store&& store)
{
    const auto list = replyOf (bytes);
    if (! list.isArray())
        _exit (1);
    NetworkManager manager ({});
    store (manager, *list.getArray());
    growth::keep (manager.getUserCourses().getNumChildren());
}

// The media reply: `entries` entries {"collectionName": ..., "files": [{"mediaID", "title"}]},
// each naming the collection "Videos", or each a collection of its own.
inline growth::Bytes mediaReplyOf (std::uint64_t entries, bool oneCollection)
{
    std::string text = "[";
    for (std::uint64_t i = 0; i < entries; ++i)
        text += std::string (i > 0 ? "," : "") + "{\"collectionName\":\"" + (oneCollection ? "Videos" : "c-" + std::to_string (i))
                + "\",\"files\":[{\"mediaID\":\"m-" + std::to_string (i) + "\",\"title\":\"Cadences\"}]}";
    return growth::bytesOf (text + "]");
}

// The replies of a sign-in: the user (an object), the media list and the course list, each
// as its JSON text.
struct SignInReplies
{
    std::string user = "{\"uuid\":\"u-1\",\"mail\":\"ada@example.org\",\"first_name\":\"Ada\",\"roles\":[\"6\"]}";
    std::string media = "[]";
    std::string courses = "[]";
};

// Signs in `times` times against a classroom service in memory that answers with the replies
// given, as the sign-in job does (its work, then its completion on this thread, the message
// thread's stand-in); a sign-in that fails ends the process with 2.
inline void signInAgainst (const SignInReplies& replies, int times = 1)
{
    const auto ok = [] (const std::string& response)
    { return FakeCloudServer::reply (200, "{\"response\":" + response + ",\"access_token\":\"t\"}"); };
    FakeCloudServer server;
    NetworkManager::Services services;
    services.transport = &server;
    services.endpoint = [] { return juce::String ("https://classroom.example.org/api/"); };
    NetworkManager manager (services);
    for (int signIn = 0; signIn < times; ++signIn)
    {
        server.queue (ok ("{\"user\":" + replies.user + "}"));
        server.queue (ok ("{\"notification\":\"\"}"));
        server.queue (ok ("{\"media\":" + replies.media + "}"));
        server.queue (ok ("{\"courses\":" + replies.courses + "}"));
        AsyncUserLogin job (manager, "ada@example.org", "secret");
        job.work();
        job.completion();
        if (! manager.isSignedIn() || job.getStatus() != CloudStatus::ok)
            _exit (2);
    }
    growth::keep (manager.getUserMedia().getNumChildren() + manager.getUserCourses().getNumChildren());
}

// The sign-in whose reply of the one kind is the bytes.
inline void signInWithUser (const growth::Bytes& bytes)
{
    SignInReplies replies;
    replies.user.assign (bytes.begin(), bytes.end());
    signInAgainst (replies);
}

inline void signInWithMedia (const growth::Bytes& bytes)
{
    SignInReplies replies;
    replies.media.assign (bytes.begin(), bytes.end());
    signInAgainst (replies);
}

// Twice: the second sign-in finds every course the first stored.
inline void signInTwiceWithCourses (const growth::Bytes& bytes)
{
    SignInReplies replies;
    replies.courses.assign (bytes.begin(), bytes.end());
    signInAgainst (replies, 2);
}

// The user reply: {"uuid", "mail", "first_name", "roles": ["7", "6", ...]} of `roles` roles.
inline growth::Bytes userOfRoles (std::uint64_t roles)
{
    std::string text = "{\"uuid\":\"u-1\",\"mail\":\"a@b.org\",\"first_name\":\"Ada\",\"roles\":[";
    for (std::uint64_t i = 0; i < roles; ++i)
        text += std::string (i > 0 ? "," : "") + (i % 2 == 0 ? "\"7\"" : "\"6\"");
    return growth::bytesOf (text + "]}");
}

inline std::vector<growth::Case> replyRows()
{
    using List = juce::Array<juce::var>;
    return {
        { "cloud_records_of_one_assignment", 500,
          [] (std::uint64_t n)
          { return replyListOf (n, "instanceid", ",\"lettergrade\":\"B\",\"percentcorrect\":\"86\",\"pointsachieved\":\"43\""); },
          [] (const growth::Bytes& b)
          {
              storeReplyList (b, [] (NetworkManager& m, const List& records)
                              { m.storeGradeRecords (records, "course-1", "set-1", "doc-1"); });
          } },
        { "cloud_assignments_of_one_set", 500,
          [] (std::uint64_t n) { return replyListOf (n, "doc_key", ",\"title\":\"Cadences\",\"gradable\":true"); },
          [] (const growth::Bytes& b)
          { storeReplyList (b, [] (NetworkManager& m, const List& list) { m.storeAssignments (list, "course-1", "set-1"); }); } },
        { "cloud_sets_of_one_course", 500, [] (std::uint64_t n) { return replyListOf (n, "set_key", ",\"title\":\"Week\""); },
          [] (const growth::Bytes& b)
          { storeReplyList (b, [] (NetworkManager& m, const List& list) { m.storeAssignmentSets (list, "course-1"); }); } },
        { "cloud_courses", 500, [] (std::uint64_t n) { return replyListOf (n, "uuid", ",\"title\":\"Harmony\""); },
          [] (const growth::Bytes& b) { storeReplyList (b, [] (NetworkManager& m, const List& list) { m.storeCourses (list); }); } },
        { "cloud_sign_in_user_roles", 20000, userOfRoles, signInWithUser },
        { "cloud_sign_in_courses_twice", 500, [] (std::uint64_t n) { return replyListOf (n, "uuid", ",\"title\":\"Harmony\""); },
          signInTwiceWithCourses },
        { "cloud_sign_in_media_entries_of_one_collection", 1000, [] (std::uint64_t n) { return mediaReplyOf (n, true); },
          signInWithMedia },
        { "cloud_sign_in_media_collections", 1000, [] (std::uint64_t n) { return mediaReplyOf (n, false); }, signInWithMedia },
    };
}
} // namespace growthrows
