#pragma once

// The input of mxl_fuzzer and mxl_fuzz_replay: the bytes of a compressed MusicXML file
// (".mxl", a zip archive), imported as the import dialog imports a chosen file: the score
// entry is found and unpacked within the archive limits, loaded, read and walked.

#include "musicxml/MusicXmlImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace mxl_fuzz
{
// Imports one input through a file in a private temporary folder. True when a score came
// out; false for a refused input, which must explain itself with an error line.
inline bool readInput (const std::uint8_t* data, std::size_t size)
{
    const menc::PrivateTemporaryFolder folder;
    const juce::File file = folder.getFolder().getChildFile ("fuzz.mxl");
    if (folder.getFolder() == juce::File() || ! file.replaceWithData (data, size))
        std::abort(); // the fuzzer's own trouble, not the reader's
    menc::MusicXmlDocument doc;
    prim::OpenContext open ("fuzz.mxl", size);
    const auto score = menc::importMusicXml (doc, file, open);
    if (score != nullptr && doc.hasErrors())
        __builtin_trap(); // a score after an error line
    if (score == nullptr && (doc.getNumMessages() == 0 || ! doc.hasErrors()))
        __builtin_trap(); // a refusal without an error line
    return score != nullptr;
}
} // namespace mxl_fuzz
