#pragma once

// The input of cloudstore_fuzzer and cloudstore_fuzz_replay: the code that stores a cloud
// reply once it passed the first check (evaluateReply). The first byte chooses the exchange
// whose reply the rest of the input is (modulo 7): 0 the sign-in's user, 1 its notification,
// 2 its media, 3 its courses, 4 a course's assignment sets, 5 a set's assignments, 6 an
// assignment's grade records. Every other exchange gets an ordinary reply. The client signs
// in, fetches the sets of course "c1", the assignments of set "S1" and the records of
// document "d1", each completion storing what it got, and signs out: then nothing of the
// user may be left.

#include "cloud/NetworkManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace cloudstore_fuzz
{
// The service: the queued replies in turn, then no connection.
class Service : public HttpTransport
{
public:
    HttpResponse send (const HttpRequest&) override
    {
        if (replies.empty())
            return {};
        auto next = replies.front();
        replies.pop_front();
        return next;
    }

    std::deque<HttpResponse> replies;
};

// Jobs run at once, work then completion, in launch order (completions may launch more).
class Jobs : public JobLauncher
{
public:
    void launchJob (std::unique_ptr<AsyncCallbacks> job) override { queued.push_back (std::move (job)); }

    void runAll()
    {
        while (! queued.empty())
        {
            auto job = std::move (queued.front());
            queued.pop_front();
            job->work();
            job->completion();
        }
    }

    std::deque<std::unique_ptr<AsyncCallbacks>> queued;
};

inline HttpResponse replyOf (const void* body, std::size_t size)
{
    HttpResponse r;
    r.connected = true;
    r.status = 200;
    r.body.append (body, size);
    return r;
}

inline HttpResponse replyOf (const char* response)
{
    const juce::String text = juce::String ("{\"response\": ") + response + ", \"access_token\": \"k\"}";
    return replyOf (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Runs one input. True when the chosen reply passed the first check, so that the code
// that stores it was reached.
inline bool readInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return false;
    const int chosen = data[0] % 7;
    const char* ordinary[] = {
        "{\"user\": {\"uuid\": \"u-1\", \"mail\": \"t@school.test\", \"first_name\": \"Ann\", \"roles\": [\"6\", \"7\"]}}",
        "{\"notification\": \"Welcome\"}",
        "{\"media\": [{\"title\": \"Scales\", \"items\": [{\"title\": \"C major\", \"url\": \"https://media.test/c\"}]}]}",
        "{\"courses\": [{\"uuid\": \"c1\", \"title\": \"Harmony\", \"user_course_role\": \"s\"}]}",
        "{\"assignment_sets\": [{\"set_key\": \"S1\", \"title\": \"Week 1\"}]}",
        "{\"assignments\": [{\"doc_key\": \"d1\", \"title\": \"[HW] Quiz\", \"assign_date\": \"1700000000\"}]}",
        "{\"records\": [{\"instanceid\": \"i1\", \"letter_grade\": \"A\"}]}",
    };

    juce::DynamicObject holder;
    juce::String token;
    const auto fuzzed = replyOf (data + 1, size - 1);
    const bool passed = evaluateReply (fuzzed, holder, token) == CloudStatus::ok;

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("cloudstore-fuzz-" + juce::String (juce::Time::currentTimeMillis()));
    Service service;
    Jobs jobs;
    for (int exchange = 0; exchange < 7; ++exchange)
        service.replies.push_back (exchange == chosen ? fuzzed : replyOf (ordinary[exchange]));
    {
        NetworkManager::Services services;
        services.jobs = &jobs;
        services.hasMainWindow = [] { return false; };
        services.applicationDataFolder = [folder] { return folder; };
        services.isLabBuild = [] { return true; }; // no second attempt: one reply per exchange
        services.transport = &service;
        services.endpoint = [] { return juce::String ("http://127.0.0.1:9/api/v3/index.php"); };
        NetworkManager client (services);
        client.signIn ("t@school.test", "secret");
        jobs.runAll();
        client.fetchAssignmentSets ("c1", "s");
        jobs.runAll();
        client.fetchAssignments ("c1", "S1", "s");
        jobs.runAll();
        client.fetchGradeRecords ("c1", "S1", "d1", "s");
        jobs.runAll();

        client.signOut();
        jobs.runAll();
        if (client.isSignedIn() || client.getUserCourses().getNumChildren() != 0
            || client.getUserCourses().getNumProperties() != 0 || client.getUserMedia().getNumChildren() != 0
            || client.getUserMedia().getNumProperties() != 0)
            __builtin_trap(); // something of the user outlived the sign-out
    }
    folder.deleteRecursively();
    setAccessToken ({});
    return passed;
}
} // namespace cloudstore_fuzz
