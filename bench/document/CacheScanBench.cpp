// Rebuilding the cache table from the user's cache folders, as every sign-in does: 3,000
// assignment files spread over the cached copies (2,000), the upload queue (200, with a
// "codes.xml" of 50 failures) and the records (800). Target: well under 100 ms.

#include "document/DocumentManager.h"
#include "document/NullDocumentShell.h"
#include "document/UploadQueue.h"

#include <benchmark/benchmark.h>

namespace
{
// Answers with three folders below one root. The root's name carries a new uuid, so two runs never
// share files, and deleting the root removes everything.
struct Folders : CloudData
{
    juce::ValueTree findAssignmentData (const AssignmentInstanceKey&, const juce::Identifier&) override { return {}; }
    juce::File getCachedAssignmentsFolder() override { return root.getChildFile ("ca"); }
    juce::File getUploadQueueFolder() override { return root.getChildFile ("q"); }
    juce::File getAssignmentRecordsFolder() override { return root.getChildFile ("ar"); }

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("veltrana-cache-bench-" + juce::Uuid().toString());
};

// The set and document numbers repeat together every 280 files (i = 0 and i = 280 both give set0
// and doc0), so the uuid is what keeps the names apart. Without it later files would overwrite
// earlier ones and the final count would fall short.
void fill (const juce::File& folder, int count, const juce::String& course)
{
    folder.createDirectory();
    const juce::String body ("Q3s1 a cached assignment document");

    for (int i = 0; i < count; ++i)
        folder.getChildFile (course + "_set" + juce::String (i % 7) + "_doc" + juce::String (i % 40) + "_"
                             + juce::Uuid().toString() + ".vlt")
            .replaceWithText (body);
}

void BM_ScanCache3000 (benchmark::State& state)
{
    Folders folders;
    fill (folders.getCachedAssignmentsFolder(), 2000, "course1");
    fill (folders.getUploadQueueFolder(), 200, "course2");
    fill (folders.getAssignmentRecordsFolder(), 800, "course3");

    std::vector<std::pair<AssignmentFileKey, int>> failed;
    // The failed keys get fresh uuids, so they match none of the files written above: the scan has
    // 50 codes to read that belong to no queued file.
    for (int i = 0; i < 50; ++i)
        failed.emplace_back (AssignmentFileKey ("course2", "set1", "doc" + juce::String (i), juce::Uuid().toString()), 500);
    const auto codes = UploadQueue::formatCodes (*UploadQueue::makeCodesElement (failed));

    NullDocumentShell shell;
    DocumentServices services;
    services.cloud = &folders;
    DocumentManager manager (shell, services);

    for (auto _ : state)
    {
        state.PauseTiming();
        // Writing the file again each round, with the clock stopped, gives every scan the same
        // work; otherwise only the first would find codes to read.
        folders.getUploadQueueFolder().getChildFile ("codes.xml").replaceWithText (codes); // the scan deletes it
        state.ResumeTiming();

        manager.startCacheTracking();
        benchmark::DoNotOptimize (manager.getNumCacheEntries());
    }

    // 2,000 + 200 + 800 files make 3,000 entries. As the same manager scans in every round, the
    // check also shows that repeated scans do not pile up entries and that the failure codes add
    // none.
    if (manager.getNumCacheEntries() != 3000)
        state.SkipWithError ("the scan lost entries");

    folders.root.deleteRecursively();
}
BENCHMARK (BM_ScanCache3000)->Unit (benchmark::kMillisecond);
} // namespace
