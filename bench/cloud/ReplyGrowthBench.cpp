// Replies of the classroom service stored into the user's course tree as a fetch's completion
// stores them, at n and at 8n entries (support/growth/ReplyRows.h, support/GrowthBench.h).

#include "support/GrowthBench.h"
#include "support/growth/ReplyRows.h"

namespace replygrowthbench
{
const bool growthRegistered = growthbench::registerCases (growthrows::replyRows());
} // namespace replygrowthbench
