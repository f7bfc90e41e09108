/*
 * Fetches the notation element a tree holds, and gives elements a default two-step save that runs
 * writePayload into memory first and later only copies those bytes out.
 */
#include "document/DocumentNotation.h"

#include "document/ElementTrees.h"

DocumentNotation::Ptr Element::getNotation (const juce::ValueTree& tree)
{
    // A missing property or another kind of object casts to null, so both end in the null return.
    if (auto* wrapper = dynamic_cast<Veltrana2Notation*> (tree.getProperty (DocumentKeys::notation).getDynamicObject()))
        return wrapper->getNotation();

    return nullptr;
}

namespace
{
// A payload written in full when it was prepared.
class WrittenNotationPayload : public DocumentNotation::PreparedPayload
{
public:
    bool write (juce::OutputStream& out) const override
    {
        // An empty payload counts as written, without touching the stream.
        return bytes.getDataSize() == 0 || out.write (bytes.getData(), bytes.getDataSize());
    }

    juce::MemoryOutputStream bytes;
};
} // namespace

std::unique_ptr<DocumentNotation::PreparedPayload> DocumentNotation::preparePayload()
{
    auto prepared = std::make_unique<WrittenNotationPayload>();

    // Bytes written before a failure are dropped with the buffer.
    if (! writePayload (prepared->bytes))
        return nullptr;

    return prepared;
}
