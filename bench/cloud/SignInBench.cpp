/*
 * Times what a sign-in does on the message thread once its replies have arrived. Each round builds
 * a document manager and a network manager joined to each other, queues canned replies in the
 * transport, and starts a sign-in whose job is caught instead of launched. The job's work() then
 * runs untimed on this same thread, and its completion() runs between two clock readings. The
 * cache files are written once, before the rounds, and the folder is deleted after them.
 */
#include "bench/cloud/RepliesFromMemory.h"
#include "cloud/CloudJobs.h"
#include "document/DocumentManager.h"
#include "document/NullDocumentShell.h"

#include <benchmark/benchmark.h>


// The completion of a sign-in on the message thread: the user, 20 media collections of 50
// items, 100 courses, and the scan of the user's cache folders (60 files). The replies come
// from memory; only the completion is timed (by hand: the rest of each round is setup). The target is well under one 16 ms frame.
namespace
{
// Keeps each job instead of running it, so the benchmark can call work() and completion() itself,
// one after the other, and time them apart.
struct SignInBenchJobs : JobLauncher
{
    void launchJob (std::unique_ptr<AsyncCallbacks> job) override { jobs.push_back (std::move (job)); }
    std::vector<std::unique_ptr<AsyncCallbacks>> jobs;
};

std::string reply (const juce::String& response) { return ("{\"response\": " + response + ", \"access_token\": \"t\"}").toStdString(); }

juce::String mediaJson()
{
    juce::StringArray collections;
    for (int c = 0; c < 20; ++c)
    {
        juce::StringArray files;
        // The media number c * 50 + f is unique across collections: collection 2, item 3 gives
        // m103, and the last of the 1,000 is m999.
        for (int f = 0; f < 50; ++f)
            files.add ("{\"mediaID\": \"m" + juce::String (c * 50 + f) + "\", \"title\": \"Listening " + juce::String (f) + "\"}");
        collections.add ("{\"collectionName\": \"Collection " + juce::String (c) + "\", \"files\": [" + files.joinIntoString (", ") + "]}");
    }
    return "{\"media\": [" + collections.joinIntoString (", ") + "]}";
}

juce::String coursesJson()
{
    juce::StringArray courses;
    for (int c = 0; c < 100; ++c)
        courses.add ("{\"uuid\": \"course" + juce::String (c) + "\", \"title\": \"Harmony " + juce::String (c)
                     + "\", \"school\": \"School\", \"user_course_role\": \"s\", \"instructors\": [\"A\", \"B\"]}");
    return "{\"courses\": [" + courses.joinIntoString (", ") + "]}";
}
} // namespace

static void signInCompletion (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("veltrana-signin-bench-" + juce::Uuid().toString());
    // Three folders of 20 files give the 60, with names such as course5_s1_d1_5.vlt. They lie
    // under u-bench, the same id that the first reply gives the user.
    for (const auto* sub : { "ca", "q", "ar" })
        for (int i = 0; i < 20; ++i)
            folder.getChildFile ("u-bench").getChildFile (sub).getChildFile ("course" + juce::String (i) + "_s1_d1_"
                                                                              + juce::String (i) + ".vlt")
                .replaceWithText ("Q3S1 cached work");
    const auto media = mediaJson(), courses = coursesJson();

    for (auto _ : state)
    {
        NullDocumentShell shell;
        RepliesFromMemory transport;
        SignInBenchJobs jobs;
        DocumentManager documents (shell, {});
        NetworkManager::Services s;
        s.jobs = &jobs;
        s.shell = &shell;
        s.documents = &documents;
        s.transport = &transport;
        s.endpoint = [] { return juce::String ("https://bench.test/api/v3/index.php"); };
        s.applicationDataFolder = [folder] { return folder; };
        NetworkManager manager (s);
        // The two managers need each other: the network manager takes the document manager's
        // address when it is built, so the link back can only be made afterwards.
        documents.setCloudClient (&manager, manager.getUserData());
        // The transport hands replies out strictly in this order, whatever is asked: user,
        // notification, media, courses. If the sign-in's requests change order or number, this
        // list must follow, since a request after the last reply gets no connection.
        transport.replies = { reply ("{\"user\": {\"uuid\": \"u-bench\", \"roles\": [\"6\", \"7\"]}}"),
                              reply ("{\"notification\": \"Welcome back\"}"), reply (media), reply (courses) };
        manager.signIn ("t@school.test", "pw");
        jobs.jobs.front()->work();

        const auto start = juce::Time::getHighResolutionTicks();
        jobs.jobs.front()->completion();
        const auto end = juce::Time::getHighResolutionTicks();
        // The time is given in seconds and counts only because the benchmark is registered with
        // UseManualTime.
        state.SetIterationTime (juce::Time::highResolutionTicksToSeconds (end - start));

        benchmark::DoNotOptimize (manager.getUserCourses().getNumChildren());
        // The network manager was declared later, so it is destroyed before the document manager.
        // Unlinking first keeps the latter from holding a pointer to a client that is gone.
        documents.setCloudClient (nullptr, {});
    }
    folder.deleteRecursively();
}
BENCHMARK (signInCompletion)->UseManualTime()->Unit (benchmark::kMillisecond);
