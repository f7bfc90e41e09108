// The whole check of a four-part exercise as a graded composition, at n and at 8n measures
// (support/growth/HarmonyAnalysisRows.h, support/GrowthBench.h).

#include "support/GrowthBench.h"
#include "support/growth/HarmonyAnalysisRows.h"

namespace harmonyanalysisgrowthbench
{
const bool growthRegistered = growthbench::registerCases (growthrows::harmonyAnalysisRows());
} // namespace harmonyanalysisgrowthbench
