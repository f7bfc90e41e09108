// Replies of the classroom service stored into the user's course tree as a fetch's completion
// stores them, on the message thread (support/GrowthBench.h): n and 8n grade records of one
// assignment, assignments of one set, assignment sets of one course, and courses. And whole
// sign-ins through the sign-in job, its replies from memory: a media reply of n and 8n entries
// that name one collection (32,000 entries, 2.1 MB, at 8n), or a collection each.

#include "bench/cloud/RepliesFromMemory.h"
#include "cloud/CloudJobs.h"
#include "cloud/NetworkManager.h"
#include "primitives/StrictJson.h"
#include "support/GrowthBench.h"
#include "support/ReplyGrowthInputs.h"

#include <string>

namespace replygrowthbench
{
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf (const std::string& text) { return Bytes (text.begin(), text.end()); }

Bytes listOf (std::uint64_t count, const std::string& key, const std::string& extra)
{
    return bytesOf (replygrowth::listOf (count, key, extra));
}

// The reply's list read, then stored whole, as the fetch's completion stores it.
template <typename Store>
void storeList (const Bytes& bytes, Store&& store)
{
    juce::var list;
    if (parseStrictJson (bytes.data(), bytes.size(), list).failed() || ! list.isArray())
        _exit (1);
    NetworkManager manager ({});
    store (manager, *list.getArray());
    benchmark::DoNotOptimize (manager.getUserCourses().getNumChildren());
}

struct JobsRunHere : JobLauncher
{
    void launchJob (std::unique_ptr<AsyncCallbacks> job) override
    {
        job->work();
        job->completion();
    }
};

// A whole sign-in whose media reply is the bytes: the work (the exchanges and the reading of
// the replies) and the completion (storing them).
void signInWithMedia (const Bytes& mediaReply)
{
    RepliesFromMemory transport;
    transport.replies = { replygrowth::replyBody ("user", "{\"uuid\":\"u-1\",\"roles\":[\"7\"]}"),
                          replygrowth::replyBody ("notification", "\"\""), std::string (mediaReply.begin(), mediaReply.end()),
                          replygrowth::replyBody ("courses", "[]") };
    JobsRunHere jobs;
    NetworkManager::Services s;
    s.jobs = &jobs;
    s.transport = &transport;
    s.endpoint = [] { return juce::String ("https://bench.test/api/v3/index.php"); };
    NetworkManager manager (s);
    manager.signIn ("s@school.test", "pw");
    if (! manager.isSignedIn())
        _exit (1);
    benchmark::DoNotOptimize (manager.getUserMedia().getNumChildren());
}

const bool growthRegistered = growthbench::registerCases ({
    { "cloud_sign_in_media_of_one_collection", 4000,
      [] (std::uint64_t n) { return bytesOf (replygrowth::replyBody ("media", replygrowth::mediaEntries (n, true))); }, signInWithMedia },
    { "cloud_sign_in_media_collections", 1750,
      [] (std::uint64_t n) { return bytesOf (replygrowth::replyBody ("media", replygrowth::mediaEntries (n, false))); }, signInWithMedia },
    { "cloud_records_of_one_assignment", 2000,
      [] (std::uint64_t n) { return listOf (n, "instanceid", ",\"lettergrade\":\"B\",\"percentcorrect\":\"86\",\"pointsachieved\":\"43\""); },
      [] (const Bytes& b)
      {
          storeList (b, [] (NetworkManager& m, const juce::Array<juce::var>& records)
                     { m.storeGradeRecords (records, "course-1", "set-1", "doc-1"); });
      } },
    { "cloud_assignments_of_one_set", 2000, [] (std::uint64_t n) { return listOf (n, "doc_key", ",\"title\":\"Cadences\",\"gradable\":true"); },
      [] (const Bytes& b)
      { storeList (b, [] (NetworkManager& m, const juce::Array<juce::var>& list) { m.storeAssignments (list, "course-1", "set-1"); }); } },
    { "cloud_sets_of_one_course", 2000, [] (std::uint64_t n) { return listOf (n, "set_key", ",\"title\":\"Week\""); },
      [] (const Bytes& b)
      { storeList (b, [] (NetworkManager& m, const juce::Array<juce::var>& list) { m.storeAssignmentSets (list, "course-1"); }); } },
    { "cloud_courses", 2000, [] (std::uint64_t n) { return listOf (n, "uuid", ",\"title\":\"Harmony\""); },
      [] (const Bytes& b) { storeList (b, [] (NetworkManager& m, const juce::Array<juce::var>& list) { m.storeCourses (list); }); } },
});
} // namespace replygrowthbench
