#pragma once

// Growth rows (support/GrowthCase.h) of files dropped on a document: an internet shortcut whose
// link holds n parameters, read as a dropped ".url" file is read for the link it inserts.

#include "playback/MediaLinks.h"
#include "support/GrowthCase.h"
#include "support/PlaybackGrowthInputs.h"

#include <string>
#include <vector>

namespace growthrows
{
inline void readDroppedShortcut (const growth::Bytes& bytes)
{
    const auto file = juce::File::createTempFile (".url");
    file.replaceWithData (bytes.data(), bytes.size());
    growth::keep (readInternetShortcut (file).toString (true));
    file.deleteFile();
}

inline std::vector<growth::Case> dropRows()
{
    // 8n parameters take 16 KB, well within the 64 KB read.
    return {
        { "dropped_internet_shortcut_parameters", 1000,
          [] (std::uint64_t n) { return growth::bytesOf (playbackgrowth::internetShortcutWithParameters (n)); }, readDroppedShortcut },
    };
}
} // namespace growthrows
