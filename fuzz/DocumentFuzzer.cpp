// Feeds arbitrary bytes to the document reader as the node data of a "Q3s1" file (the
// bytes after the magic). Whatever the reader accepts must write back and read again to
// the same bytes; anything else must be refused with a DocumentLoadError, never a crash, a
// hang or a huge allocation.

#include "document/storage/DocumentStorage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// A score kept as its payload bytes; payloads not starting "VSt2" are refused, so that
// both answers of the notation reader are reached.
class OpaqueNotation : public DocumentNotation
{
public:
    bool writePayload (juce::OutputStream& out) override { return payload.isEmpty() || out.write (payload.getData(), payload.getSize()); }
    bool readPayload (juce::InputStream& in, prim::OpenContext&, juce::String&) override
    {
        in.readIntoMemoryBlock (payload);
        return payload.getSize() >= 4 && std::memcmp (payload.getData(), "VSt2", 4) == 0;
    }
    void saveToMemory() override {}
    Ptr restoreFromMemory (Veltrana2DocumentProxy&) override { return nullptr; }
    void clearNeedsAnalysis() override {}
    bool hasEmptyGradableEntry() override { return false; }

    juce::MemoryBlock payload;
};

DocumentNotation::Ptr makeNotation() { return new OpaqueNotation(); }

juce::MemoryBlock writeTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    DocumentStorage::writeToStorage (tree, out);
    return out.getMemoryBlock();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    juce::ValueTree tree;

    try
    {
        prim::OpenContext open ("fuzz input", size);
        tree = DocumentStorage::readFromStorage (data, size, makeNotation, open);
    }
    catch (const DocumentLoadError&)
    {
        return 0;
    }

    // A tree that was read always writes, and its bytes read back to the same bytes.
    try
    {
        auto once = writeTree (tree);
        prim::OpenContext reopen ("fuzz input written again", once.getSize());
        auto again = writeTree (DocumentStorage::readFromStorage (once.getData(), once.getSize(), makeNotation, reopen));

        if (once != again)
            std::abort();
    }
    catch (const std::exception&)
    {
        std::abort();
    }

    return 0;
}
