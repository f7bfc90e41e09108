// A MusicXML score of many staves imported and typeset as opening it in a document does, at n
// and at 8n staff rows (support/growth/StaffOrderRows.h, support/GrowthBench.h).

#include "support/GrowthBench.h"
#include "support/growth/StaffOrderRows.h"

namespace staffrowsgrowthbench
{
const bool growthRegistered = growthbench::registerCases (growthrows::staffOrderRows());
} // namespace staffrowsgrowthbench
