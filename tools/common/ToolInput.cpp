/*
 * Loads a tool's input file whole into memory and tells its kind by the leading bytes, not by the
 * extension. Music comes from a graph archive or from progression text that is parsed and walked
 * into a graph; either way the caller owns the result, and null comes with the error set.
 */
#include "tools/common/ToolInput.h"

#include "analysis/graph/AnalysisToken.h"
#include "tools/common/ArchivePlace.h"
#include "tools/progression/ProgressionText.h"

#include <cstring>

namespace toolcommon
{
std::unique_ptr<menc::Music> readMusicFile (const juce::File& file, const juce::String& name, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        error = name + ":0: cannot read the file";
        return nullptr;
    }
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    // Three bytes are compared, so "VSt1" and "VSt2" both go to the archive reader; a shorter or
    // different start is taken as progression text.
    if (bytes.getSize() >= 4 && std::memcmp (bytes.getData(), "VSt", 3) == 0)
    {
        juce::MemoryInputStream stream (bytes, false);
        prim::OpenContext open (name.toStdString(), bytes.getSize());
        if (! readMusicGraphArchive (stream, *music, nullptr, open))
        {
            error = name + ":1: not a readable music graph archive: " + archiveFailurePlace (bytes, open);
            return nullptr;
        }
        // The archive can load and still leave the graph empty; that counts as an error here.
        if (music->isEmpty())
        {
            error = name + ":1: not a readable music graph archive: its body holds no music graph";
            return nullptr;
        }
        return music;
    }

    menc::Score score;
    if (! progression::readBytes (bytes.getData(), bytes.getSize(), name, score, error))
        return nullptr;
    if (! music->walk (score, true))
    {
        error = name + ":1: the voices do not line up";
        return nullptr;
    }
    return music;
}

juce::String loadDocumentFile (const juce::File& file, const juce::String& name, Document& document)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return name + ":0: cannot read the file";
    if (bytes.getSize() < 4 || std::memcmp (bytes.getData(), "Q3s1", 4) != 0)
        return name + ":0: not a document (no Q3s1 magic)";

    // The stream reads bytes in place, without a copy, from behind the magic; the open context
    // still gets the size of the whole file.
    juce::MemoryInputStream stream (static_cast<const char*> (bytes.getData()) + 4, bytes.getSize() - 4, false);
    // The result's message names the reason after its first sentence.
    if (auto loaded = document.loadFromStream (stream, Document::makeOpenContext (name, juce::int64 (bytes.getSize())));
        loaded.failed())
        return name + ":0: " + loaded.getErrorMessage();
    return {};
}
} // namespace toolcommon
