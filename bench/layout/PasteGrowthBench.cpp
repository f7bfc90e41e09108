// A long text pasted at the start of a short text box, as view-document's script does it, at
// n and at 8n lines (support/growth/PasteRows.h, support/GrowthBench.h).

#include "support/GrowthBench.h"
#include "support/growth/PasteRows.h"

namespace pastegrowthbench
{
const bool growthRegistered = growthbench::registerCases (growthrows::pasteRows());
} // namespace pastegrowthbench
