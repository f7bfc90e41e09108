#include "cloud/NetworkManager.h"

#include <benchmark/benchmark.h>

// A completion of an assignment fetch: 500 assignment records of one set stored into the
// course tree on the message thread (the trees have no listeners here). The target is well
// under one 16 ms frame.
static void storeFiveHundredAssignments (benchmark::State& state)
{
    juce::Array<juce::var> assignments;
    for (int i = 0; i < 500; ++i)
    {
        auto a = juce::DynamicObject::Ptr (new juce::DynamicObject());
        a->setProperty ("doc_key", "doc-" + juce::String (i));
        a->setProperty ("title", "[HW" + juce::String (i) + "] - Cadences and phrases");
        a->setProperty ("instructions", "Write the bass line, then analyse the cadences.");
        a->setProperty ("fileuuid", juce::Uuid().toString());
        a->setProperty ("filename", "assignment-" + juce::String (i) + ".vlt");
        a->setProperty ("assigndate", (juce::int64) 1700000000 + i);
        a->setProperty ("duedate", (juce::int64) 1700600000 + i);
        a->setProperty ("allowmultisubmission", i % 2 == 0);
        a->setProperty ("timedassignment", i % 3 == 0);
        a->setProperty ("timedassignmenttime", 600);
        a->setProperty ("gradable", true);
        a->setProperty ("filetype", i % 4 == 0 ? "assignment" : "practice");
        a->setProperty ("incrementalgrading", i % 5 == 0);
        a->setProperty ("submissioncount", i % 7);
        assignments.add (juce::var (a.get()));
    }

    for (auto _ : state)
    {
        NetworkManager manager ({});
        for (const auto& a : assignments)
            manager.storeAssignment (a, "course-1", "set-1");
        benchmark::DoNotOptimize (manager.getUserCourses().getChild (0).getChild (0).getNumChildren());
    }
}
BENCHMARK (storeFiveHundredAssignments)->Unit (benchmark::kMillisecond);

// The same store when the records exist (a second fetch of the same set).
static void restoreFiveHundredAssignments (benchmark::State& state)
{
    juce::Array<juce::var> assignments;
    for (int i = 0; i < 500; ++i)
    {
        auto a = juce::DynamicObject::Ptr (new juce::DynamicObject());
        a->setProperty ("doc_key", "doc-" + juce::String (i));
        a->setProperty ("title", "Assignment " + juce::String (i));
        a->setProperty ("gradable", true);
        assignments.add (juce::var (a.get()));
    }
    NetworkManager manager ({});
    for (const auto& a : assignments)
        manager.storeAssignment (a, "course-1", "set-1");

    for (auto _ : state)
        for (const auto& a : assignments)
            manager.storeAssignment (a, "course-1", "set-1");
}
BENCHMARK (restoreFiveHundredAssignments)->Unit (benchmark::kMillisecond);
