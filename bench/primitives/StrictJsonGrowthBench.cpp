// The strict JSON reader of server replies, template files and saved states, at n and at 8n
// objects (support/growth/StrictJsonRows.h, support/GrowthBench.h); and at 4,000 and 32,000
// distinct member names, in one object and one in each object: past the reader's bound of
// names at 8n (refused).

#include "support/GrowthBench.h"
#include "support/growth/StrictJsonRows.h"

namespace strictjsongrowthbench
{
std::vector<growth::Case> rows()
{
    auto rows = growthrows::strictJsonRows();
    const auto read = [] (const growth::Bytes& bytes)
    {
        juce::var value;
        benchmark::DoNotOptimize (parseStrictJson (bytes.data(), bytes.size(), value).wasOk());
    };
    rows.push_back ({ "json_member_names_in_one_object", 4000, growthrows::jsonObjectOfNames, read });
    rows.push_back ({ "json_member_names_one_an_object", 4000, growthrows::jsonObjectsOfOneName, read });
    return rows;
}

const bool growthRegistered = growthbench::registerCases (rows());
} // namespace strictjsongrowthbench
