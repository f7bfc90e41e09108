// Replies of the classroom service stored into the user's course tree as a fetch's completion
// stores them, on the message thread (support/GrowthBench.h): n and 8n grade records of one
// assignment, assignments of one set, assignment sets of one course, and courses.

#include "cloud/NetworkManager.h"
#include "primitives/StrictJson.h"
#include "support/GrowthBench.h"

#include <string>

namespace replygrowthbench
{
using Bytes = std::vector<std::uint8_t>;

// A reply's list: [{"<key>":"<prefix><i>", ...extra}, ...]
Bytes listOf (std::uint64_t count, const std::string& key, const std::string& extra)
{
    std::string text = "[";
    text.reserve (count * (key.size() + extra.size() + 24) + 2);
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",{\"" : "{\"") + key + "\":\"k-" + std::to_string (i) + "\"" + extra + "}";
    text += "]";
    return Bytes (text.begin(), text.end());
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

const bool growthRegistered = growthbench::registerCases ({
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
