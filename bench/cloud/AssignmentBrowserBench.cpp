#include "cloud/AssignmentPanel.h"
#include "cloud/AssignmentRows.h"

#include <benchmark/benchmark.h>

namespace
{
// Jobs are dropped: the bench hands the completions to the browser itself.
struct DroppedJobs : JobLauncher
{
    void launchJob (std::unique_ptr<AsyncCallbacks>) override {}
};

juce::var browserBenchAssignment (int i)
{
    auto a = juce::DynamicObject::Ptr (new juce::DynamicObject());
    a->setProperty ("doc_key", "doc-" + juce::String (i));
    a->setProperty ("title", "[HW" + juce::String (i) + "] - Cadences and phrases");
    a->setProperty ("duedate", (juce::int64) 1900000000 + i);
    a->setProperty ("allowmultisubmission", i % 2 == 0);
    a->setProperty ("timedassignment", i % 3 == 0);
    a->setProperty ("timedassignmenttime", 600);
    a->setProperty ("gradable", i % 6 != 0);
    a->setProperty ("filetype", i % 4 == 0 ? "assignment" : "practice");
    a->setProperty ("submissioncount", i % 7);
    return juce::var (a.get());
}
} // namespace

// Opening a set of 200 assignments whose records have arrived: the completion adds the 200
// rows, the tree lays them out and makes the visible rows' components, and the whole panel
// (300 by 600) is painted once. The target is well under one 16 ms frame.
static void openSetOfTwoHundredAndPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DroppedJobs jobs;
    NetworkManager::Services services;
    services.jobs = &jobs;
    NetworkManager client (services);
    client.setSignedIn (true);
    auto course = findOrCreateCourse (client.getUserCourses(), "course-1");
    course.setProperty ("title", "Harmony I", nullptr);
    findOrCreateAssignmentSet (course, "set-1").setProperty ("title", "Cadences", nullptr);
    for (int i = 0; i < 200; ++i)
        client.storeAssignment (browserBenchAssignment (i), "course-1", "set-1");

    juce::ValueTree guiSettings ("GuiSettings");
    AssignmentPanel panel (AssignmentBrowserServices { &client, nullptr, guiSettings, nullptr });
    panel.setBounds (0, 0, 300, 600);
    panel.refresh();
    panel.addAssignmentSets ("/course-1");
    auto* set = panel.findSetItem ("set-1");
    juce::Image image (juce::Image::ARGB, 300, 600, true);

    for (auto _ : state)
    {
        set->setOpen (false);
        set->clearSubItems();
        set->setOpen (true);
        panel.addAssignmentDocuments ("/course-1/set-1", 200);
        // The tree lays out and makes the row components now (it would on its next message).
        auto& tree = panel.getTree();
        auto* root = tree.getRootItem();
        tree.setRootItem (nullptr);
        tree.setRootItem (root);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (set->getNumSubItems());
    }
    state.counters["rows"] = set->getNumSubItems();
}
BENCHMARK (openSetOfTwoHundredAndPaint)->Unit (benchmark::kMillisecond);
