#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Crash-safe replacement of a file. The content goes into a temporary file in the target's
// folder, which is flushed, synced to the disk and then renamed over the target in one
// step, so that the target always holds either its old or its new content. On any failure
// the temporary file is removed and the old target is left byte for byte as it was.
namespace SafeFileWrite
{
// Writes the content through the given function, which returns false when it failed (it
// may also throw; the exception passes on after the clean-up). The temporary file is
// named tempName in the target's folder, or, when tempName is empty, a new hidden file
// beside the target, ".NAME.save-" + 16 hexadecimal digits + ".tmp" for a target NAME,
// locked while the save runs; such files of the same target that no save holds (left by a
// save that was killed) are removed first. A target without a parent folder path fails.
juce::Result replaceFile (const juce::File& target,
                          const std::function<bool (juce::OutputStream&)>& writeContent,
                          const juce::String& tempName = {});

// The same with a block of bytes as the content.
juce::Result replaceFile (const juce::File& target, const void* data, size_t size,
                          const juce::String& tempName = {});
} // namespace SafeFileWrite
