#include "document/storage/DocumentStorage.h"

#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/storage/ByteReader.h"
#include "document/storage/VarEncoding.h"
#include "music/archive/TwoWayArchive.h"
#include "primitives/OpenCosts.h"

#include <cstring>

namespace DocumentStorage
{
const juce::Identifier vst2Magic ("VSt2");
const juce::Identifier q3s1Magic ("Q3s1");

namespace
{
// The smallest encodings, used to refuse counts that cannot fit in the bytes left.
constexpr size_t minPropertySize = 3; // one-character name, its zero, a void value
constexpr size_t minNodeSize = 10;    // one-character type name, its zero, four 16-bit fields

void check (bool ok, const char* field)
{
    if (! ok)
        throw DocumentSaveError (field);
}

bool writeName (juce::OutputStream& out, const juce::String& name)
{
    // The stored bytes and their zero, whatever their character count says.
    auto* text = name.toRawUTF8();
    return out.write (text, std::strlen (text) + 1);
}

void writeCount16 (juce::OutputStream& out, size_t count, const char* field)
{
    check (count <= maximumStoredCount, field);
    check (out.writeShort ((short) count), field);
}

// Writes nodes into a stream, or, for a prepared copy, into the pieces of a PreparedStorage
// with each notation payload prepared rather than written.
class NodeWriter
{
public:
    explicit NodeWriter (juce::OutputStream& stream) : out (&stream) {}

    explicit NodeWriter (PreparedStorage& preparedStorage) : prepared (&preparedStorage)
    {
        startPiece();
    }

    void writeNode (const juce::ValueTree& node);

private:
    void startPiece()
    {
        prepared->pieces.push_back (std::make_unique<PreparedStorage::Piece>());
        out = &prepared->pieces.back()->bytes;
    }

    void writePayload (DocumentNotation::Ptr element);

    juce::OutputStream* out = nullptr;
    PreparedStorage* prepared = nullptr;
};

void NodeWriter::writePayload (DocumentNotation::Ptr element)
{
    if (prepared != nullptr)
    {
        std::unique_ptr<DocumentNotation::PreparedPayload> payload;
        {
            ScopedObjectLock lock (element);
            payload = element->preparePayload();
        }
        check (payload != nullptr, "writeToStorage()");
        prepared->pieces.back()->payload = std::move (payload);
        startPiece();
        return;
    }

    juce::MemoryBlock payload;
    {
        juce::MemoryOutputStream payloadStream (payload, false);
        ScopedObjectLock lock (element);
        check (element->writePayload (payloadStream), "writeToStorage()");
    }

    check (out->writeInt64 ((juce::int64) payload.getSize()), "memory block size");
    check (payload.isEmpty() || out->write (payload.getData(), payload.getSize()), "memory block");
}

void NodeWriter::writeNode (const juce::ValueTree& node)
{
    using namespace DocumentKeys;

    check (writeName (*out, node.getType().toString()), "value tree typeid");

    auto numProperties = node.getNumProperties();
    auto stored = (size_t) numProperties - (node.hasProperty (buffer) ? 1 : 0) - (node.hasProperty (notation) ? 1 : 0);
    writeCount16 (*out, stored, "property count");

    for (int i = 0; i < numProperties; ++i)
    {
        auto name = node.getPropertyName (i);

        if (name == buffer || name == notation)
            continue;

        check (writeName (*out, name.toString()), "property name");
        check (VarEncoding::write (node[name], *out), "property value");
    }

    if (node.hasProperty (buffer))
    {
        auto* elements = Element::getBuffer (node);
        check (elements != nullptr, "gap buffer flag");
        check (out->writeShort (1), "gap buffer flag");
        check (elements->size() <= (size_t) std::numeric_limits<int>::max(), "buffer element count");
        check (out->writeInt ((int) elements->size()), "buffer element count");

        for (auto& element : *elements)
            writeNode (element->getTree());
    }
    else
    {
        check (out->writeShort (0), "gap buffer flag");
    }

    if (node.hasProperty (notation))
    {
        check (out->writeShort (1), "notation flag");

        auto element = Element::getNotation (node);
        check (element != nullptr, "writeToStorage()");
        writePayload (element);
    }
    else
    {
        check (out->writeShort (0), "notation flag");
    }

    auto isResourceManager = node.hasType (resourceManagerType);
    size_t numChildren = 0;

    for (const auto& child : node)
        if (! (isResourceManager && child.hasProperty (discard)))
            ++numChildren;

    writeCount16 (*out, numChildren, "children count");

    for (const auto& child : node)
        if (! (isResourceManager && child.hasProperty (discard)))
            writeNode (child);
}

class NodeReader
{
public:
    NodeReader (ByteReader& r, const NotationMaker& maker, prim::OpenContext& openContext)
        : in (r), makeNotation (maker), open (openContext)
    {
    }

    juce::ValueTree readNode (int depth)
    {
        using namespace DocumentKeys;

        if (depth > maxNodeDepth)
            in.fail ("nesting depth");

        const auto nodeOffset = in.offset();
        juce::ValueTree node (juce::Identifier (in.readZeroTerminatedString ("value tree typeid", true)));
        chargeNode (nodeOffset);

        auto numProperties = readCount16 ("property count", minPropertySize);

        for (int i = 0; i < numProperties; ++i)
        {
            auto nameOffset = in.offset();
            juce::Identifier name (in.readZeroTerminatedString ("property name", true));

            // The buffer and the notation have fields of their own; a duplicate would
            // silently replace the earlier value.
            if (name == buffer || name == notation || node.hasProperty (name))
                throw DocumentLoadError ("property name", nameOffset);

            node.setProperty (name, VarEncoding::read (in, "property value"), nullptr);
        }

        if (in.readInt16 ("gap buffer flag") == 1)
        {
            auto countOffset = in.offset();
            auto count = in.readInt32 ("buffer element count");

            if (count < 0 || (size_t) count > in.remaining() / minNodeSize)
                throw DocumentLoadError ("buffer element count", countOffset);

            DocumentBuffer::Ptr elements (new DocumentBuffer (node.getType(), false));

            for (int i = 0; i < count; ++i)
                elements->push_back (std::make_unique<DocumentBufferElement> (readNode (depth + 1), true));

            node.setProperty (buffer, juce::var (elements.get()), nullptr);
        }

        if (in.readInt16 ("notation flag") == 1)
        {
            auto sizeOffset = in.offset();
            auto size = in.readInt64 ("notation size");

            if (size < 0 || (juce::uint64) size > in.remaining())
                throw DocumentLoadError ("notation size", sizeOffset);

            auto payloadOffset = in.offset();
            auto* bytes = in.readBytes ((size_t) size, "notation size");
            auto element = makeNotation ? makeNotation() : nullptr;

            if (element == nullptr)
                throw DocumentLoadError ("readFromStorage()", payloadOffset);

            juce::MemoryInputStream payload (bytes, (size_t) size, false);
            bool accepted;
            juce::String problem;
            {
                ScopedObjectLock lock (element);
                accepted = element->readPayload (payload, open, problem);
            }

            if (! accepted)
                throw DocumentLoadError ("readFromStorage()", payloadOffset,
                                         "the score at byte " + juce::String (payloadOffset + 4) + " is refused"
                                             + (problem.isNotEmpty() ? ": " + problem : juce::String()));

            node.setProperty (notation, juce::var (new Veltrana2Notation (std::move (element))), nullptr);
        }

        auto numChildren = readCount16 ("children count", minNodeSize);

        for (int i = 0; i < numChildren; ++i)
            node.appendChild (readNode (depth + 1), nullptr);

        return node;
    }

private:
public:
    // Charges the nodes read since the last batch.
    void chargeNodes (juce::int64 offset)
    {
        static const std::string nodes ("its node tree");

        if (uncharged > 0 && ! open.charge (prim::OpenContext::Cost::objects, uncharged, nodes))
            throw DocumentLoadError ("value tree typeid", offset, juce::String (open.getProblem()));

        uncharged = 0;
    }

private:
    // Each node is an object of the file; they are charged a batch at a time.
    void chargeNode (juce::int64 offset)
    {
        uncharged += prim::costs::documentNode.objects;
        if (uncharged >= nodeBatch)
            chargeNodes (offset);
    }

    int readCount16 (const char* field, size_t minItemSize)
    {
        auto countOffset = in.offset();
        auto count = in.readInt16 (field);

        if (count < 0 || (size_t) count > in.remaining() / minItemSize)
            throw DocumentLoadError (field, countOffset);

        return count;
    }

    ByteReader& in;
    const NotationMaker& makeNotation;
    // What the document's file may cost, charged by its nodes and all its scores.
    prim::OpenContext& open;
    static constexpr std::uint64_t nodeBatch = 256;
    std::uint64_t uncharged = 0;
};
} // namespace

bool writeMagic (juce::OutputStream& out)
{
    return out.write ("Q3s1", 4);
}

juce::Identifier readMagic (juce::InputStream& in)
{
    char magic[4] = {};
    in.read (magic, 4);

    if (std::memcmp (magic, "VSt2", 4) == 0)
        return vst2Magic;

    if (std::memcmp (magic, "Q3s1", 4) == 0)
        return q3s1Magic;

    return {};
}

void writeToStorage (const juce::ValueTree& node, juce::OutputStream& out)
{
    NodeWriter (out).writeNode (node);
}

namespace
{
void addOpeningCost (const juce::ValueTree& node, DocumentNotation::Costs& costs)
{
    using namespace DocumentKeys;
    costs[(size_t) prim::OpenContext::Cost::objects] += prim::costs::documentNode.objects;

    if (node.hasProperty (buffer))
        if (auto* elements = Element::getBuffer (node))
            for (auto& element : *elements)
                addOpeningCost (element->getTree(), costs);

    if (node.hasProperty (notation))
        if (auto element = Element::getNotation (node))
        {
            const auto payload = element->getPayloadCost();

            for (size_t i = 0; i < costs.size(); ++i)
                costs[i] += payload[i];
        }

    const auto isResourceManager = node.hasType (resourceManagerType);

    for (const auto& child : node)
        if (! (isResourceManager && child.hasProperty (discard)))
            addOpeningCost (child, costs);
}
} // namespace

DocumentNotation::Costs openingCost (const juce::ValueTree& node)
{
    DocumentNotation::Costs costs {};
    addOpeningCost (node, costs);
    return costs;
}

PreparedStorage::PreparedStorage() = default;
PreparedStorage::~PreparedStorage() = default;
PreparedStorage::PreparedStorage (PreparedStorage&&) noexcept = default;
PreparedStorage& PreparedStorage::operator= (PreparedStorage&&) noexcept = default;

void PreparedStorage::writeTo (juce::OutputStream& out) const
{
    for (auto& piece : pieces)
    {
        check (piece->bytes.getDataSize() == 0 || out.write (piece->bytes.getData(), piece->bytes.getDataSize()),
               "prepared bytes");

        if (piece->payload == nullptr)
            continue;

        juce::MemoryBlock payload;
        {
            juce::MemoryOutputStream payloadStream (payload, false);
            check (piece->payload->write (payloadStream), "writeToStorage()");
        }

        check (out.writeInt64 ((juce::int64) payload.getSize()), "memory block size");
        check (payload.isEmpty() || out.write (payload.getData(), payload.getSize()), "memory block");
    }
}

PreparedStorage prepareStorage (const juce::ValueTree& node)
{
    PreparedStorage prepared;
    NodeWriter (prepared).writeNode (node);
    return prepared;
}

juce::ValueTree readFromStorage (const void* data, size_t size, const NotationMaker& makeNotation,
                                 prim::OpenContext& open)
{
    ByteReader in (data, size);
    NodeReader reader (in, makeNotation, open);
    auto root = reader.readNode (0);
    reader.chargeNodes (in.offset());

    // Anything after the root is not part of a document: the file is damaged.
    if (! in.atEnd())
        in.fail ("end of document");

    return root;
}

juce::ValueTree readFromStorage (juce::InputStream& in, const NotationMaker& makeNotation, prim::OpenContext& open)
{
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes);
    return readFromStorage (bytes.getData(), bytes.getSize(), makeNotation, open);
}
} // namespace DocumentStorage
