// Links as a person presses them in a document (support/growth/MediaLinkRows.h): a video link
// whose id is 200 KB, percent-encoded into the player's address, and a link that is no video,
// shown on the player's message page. Each within 1 s and 200 MB (support/HostileFileBench.h),
// and each at n and at 8n bytes (support/GrowthBench.h).

#include "support/GrowthBench.h"
#include "support/HostileFileBench.h"
#include "support/growth/MediaLinkRows.h"

namespace medialinkbench
{
using namespace growthrows;

const bool registered = hostilebench::registerCases ({
    { "video_link_of_200KB", [] { return videoLinkOf (200000); }, pressLink },
    { "message_page_of_a_200KB_link", [] { return plainLinkOf (200000); }, pressLink },
    { "video_link_after_100000_parameters", [] { return watchLinkAfter (100000); }, pressLink },
});

const bool growthRegistered = growthbench::registerCases (mediaLinkRows());
} // namespace medialinkbench
