// Playback of progression texts, instruments, dropped sounds and dropped internet shortcuts at
// n and at 8n (support/growth/PlaybackRows.h, InstrumentRows.h, DropRows.h; support/GrowthBench.h).

#include "support/GrowthBench.h"
#include "support/growth/DropRows.h"
#include "support/growth/InstrumentRows.h"
#include "support/growth/PlaybackRows.h"

namespace playbackgrowthbench
{
const bool playbackRegistered = growthbench::registerCases (growthrows::playbackRows());
const bool instrumentsRegistered = growthbench::registerCases (growthrows::instrumentRows());
const bool dropsRegistered = growthbench::registerCases (growthrows::dropRows());
} // namespace playbackgrowthbench
