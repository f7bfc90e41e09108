// The settings file read as the program starts, at n and at 8n values and references
// (support/growth/SettingsRows.h, support/GrowthBench.h).

#include "support/GrowthBench.h"
#include "support/growth/SettingsRows.h"

namespace settingsgrowthbench
{
const bool growthRegistered = growthbench::registerCases (growthrows::settingsRows());
} // namespace settingsgrowthbench
