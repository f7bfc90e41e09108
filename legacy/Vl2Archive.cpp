/*
 * Each of the four entry points runs its root through a TwoWayArchive of its own, built on the
 * caller's stream, so container and inner document are read by separate archives that share the
 * caller's open context.
 */
#include "legacy/Vl2Archive.h"

#include "document/Vl2NotationFlow.h"

namespace
{
template <class Root>
bool readRoot (juce::InputStream& in, Root& root, const NotationArchiveContext* context, prim::OpenContext& open,
               std::string* problem)
{
    // context may be null, as it is when the importer reads the container.
    TwoWayArchive archive (in, const_cast<NotationArchiveContext*> (context), open);
    const bool read = archive.readFromStream (root);
    // A successful read leaves problem as it was, so callers test the result, not the text.
    if (! read && problem != nullptr)
        *problem = archive.getLoadProblem();
    return read;
}

// Takes no open context, and a failure gives false without a reason.
template <class Root>
bool writeRoot (juce::OutputStream& out, Root& root)
{
    TwoWayArchive archive (out);
    return archive.writeToStream (root);
}
} // namespace

bool readVl2DocumentFile (juce::InputStream& in, Vl2DocumentFile& file, const NotationArchiveContext* context,
                          prim::OpenContext& open, std::string* problem)
{
    return readRoot (in, file, context, open, problem);
}

bool readVl2Document (juce::InputStream& in, Vl2Document& document, const NotationArchiveContext* context,
                      prim::OpenContext& open, std::string* problem)
{
    return readRoot (in, document, context, open, problem);
}

bool writeVl2DocumentFile (juce::OutputStream& out, Vl2DocumentFile& file)
{
    return writeRoot (out, file);
}

bool writeVl2Document (juce::OutputStream& out, Vl2Document& document)
{
    return writeRoot (out, document);
}
