#pragma once

// Growth rows (support/GrowthCase.h) of the classroom service's replies, each taken as the
// program takes it: the job's work against a classroom service in memory (the one of
// tests/cloud/), then its completion on this thread, the message thread's stand-in. The
// fetches of course content whose reply lists n grade records of one assignment, n
// assignments of one set or n assignment sets of one course; and signing in, whose replies
// hold the user of n roles, n courses (signed in twice: the second sign-in finds every
// course the first stored), and media of n entries that name one collection and of n
// collections.

#include "cloud/CloudJobs.h"
#include "cloud/CloudProtocol.h"
#include "cloud/CloudTestSupport.h"
#include "cloud/NetworkManager.h"
#include "support/GrowthCase.h"
#include "support/ReplyGrowthInputs.h"

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
inline growth::Bytes replyListOf (std::uint64_t count, const std::string& key, const std::string& extra)
{
    return growth::bytesOf (replygrowth::listOf (count, key, extra));
}

inline growth::Bytes mediaReplyOf (std::uint64_t entries, bool oneCollection)
{
    return growth::bytesOf (replygrowth::mediaEntries (entries, oneCollection));
}

// The user reply: {"uuid", "mail", "first_name", "roles": ["7", "6", ...]} of `roles` roles.
inline growth::Bytes userOfRoles (std::uint64_t roles)
{
    std::string text = "{\"uuid\":\"u-1\",\"mail\":\"a@b.org\",\"first_name\":\"Ada\",\"roles\":[";
    for (std::uint64_t i = 0; i < roles; ++i)
        text += std::string (i > 0 ? "," : "") + (i % 2 == 0 ? "\"7\"" : "\"6\"");
    return growth::bytesOf (text + "]}");
}

// The program's network manager, whose requests go to the classroom service in memory.
struct ServiceInMemory
{
    FakeCloudServer server;
    std::unique_ptr<NetworkManager> manager;

    ServiceInMemory()
    {
        NetworkManager::Services services;
        services.transport = &server;
        services.endpoint = [] { return juce::String ("https://classroom.example.org/api/"); };
        manager = std::make_unique<NetworkManager> (services);
    }

    // Queues a successful reply whose "response" is the JSON text given.
    void answer (const std::string& response)
    {
        server.queue (FakeCloudServer::reply (200, "{\"response\":" + response + ",\"access_token\":\"t\"}"));
    }

    // Runs the job as the queue runs it; a job that fails ends the process with 2.
    void run (CloudJob& job)
    {
        job.work();
        job.completion();
        if (job.getStatus() != CloudStatus::ok)
            _exit (2);
    }
};

// The replies of a sign-in: the user (an object), the media list and the course list, each
// as its JSON text.
struct SignInReplies
{
    std::string user = "{\"uuid\":\"u-1\",\"mail\":\"ada@example.org\",\"first_name\":\"Ada\",\"roles\":[\"6\"]}";
    std::string media = "[]";
    std::string courses = "[]";
};

// Signs in `times` times with the replies given; a sign-in that fails ends the process with 2.
inline void signInAgainst (const SignInReplies& replies, int times = 1)
{
    ServiceInMemory service;
    for (int signIn = 0; signIn < times; ++signIn)
    {
        service.answer ("{\"user\":" + replies.user + "}");
        service.answer ("{\"notification\":\"\"}");
        service.answer ("{\"media\":" + replies.media + "}");
        service.answer ("{\"courses\":" + replies.courses + "}");
        AsyncUserLogin job (*service.manager, "ada@example.org", "secret");
        service.run (job);
        if (! service.manager->isSignedIn())
            _exit (2);
    }
    growth::keep (service.manager->getUserMedia().getNumChildren() + service.manager->getUserCourses().getNumChildren());
}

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

inline void signInTwiceWithCourses (const growth::Bytes& bytes)
{
    SignInReplies replies;
    replies.courses.assign (bytes.begin(), bytes.end());
    signInAgainst (replies, 2);
}

// One fetch of course content whose reply's member holds the list (the bytes).
template <typename Job, typename... Arguments>
void fetchList (const growth::Bytes& list, const std::string& member, const Arguments&... arguments)
{
    ServiceInMemory service;
    service.answer ("{\"" + member + "\":" + std::string (list.begin(), list.end()) + "}");
    Job job (*service.manager, arguments...);
    service.run (job);
    growth::keep (service.manager->getUserCourses().getNumChildren());
}

inline std::vector<growth::Case> replyRows()
{
    return {
        { "cloud_records_of_one_assignment", 500,
          [] (std::uint64_t n)
          { return replyListOf (n, "instanceid", ",\"lettergrade\":\"B\",\"percentcorrect\":\"86\",\"pointsachieved\":\"43\""); },
          [] (const growth::Bytes& b)
          { fetchList<AsyncFetchListOfRecords> (b, "records", juce::String ("course-1"), juce::String ("set-1"), juce::String ("doc-1"),
                                                  juce::String ("6")); } },
        { "cloud_assignments_of_one_set", 500,
          [] (std::uint64_t n) { return replyListOf (n, "doc_key", ",\"title\":\"Cadences\",\"gradable\":true"); },
          [] (const growth::Bytes& b)
          { fetchList<AsyncFetchListOfAssignments> (b, "assignments", juce::String ("course-1"), juce::String ("set-1"), juce::String ("6")); } },
        { "cloud_sets_of_one_course", 500, [] (std::uint64_t n) { return replyListOf (n, "set_key", ",\"title\":\"Week\""); },
          [] (const growth::Bytes& b)
          { fetchList<AsyncFetchListOfAssignmentSets> (b, "assignment_sets", juce::String ("course-1"), juce::String ("6")); } },
        { "cloud_sign_in_user_roles", 20000, userOfRoles, signInWithUser },
        { "cloud_sign_in_courses_twice", 500, [] (std::uint64_t n) { return growth::bytesOf (replygrowth::courses (n)); },
          signInTwiceWithCourses },
        { "cloud_sign_in_media_entries_of_one_collection", 1000, [] (std::uint64_t n) { return mediaReplyOf (n, true); },
          signInWithMedia },
        { "cloud_sign_in_media_collections", 1000, [] (std::uint64_t n) { return mediaReplyOf (n, false); }, signInWithMedia },
    };
}
} // namespace growthrows
