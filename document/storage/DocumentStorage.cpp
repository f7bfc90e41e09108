#include "document/storage/DocumentStorage.h"

#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/storage/ByteReader.h"
#include "document/storage/VarEncoding.h"
#include "music/archive/TwoWayArchive.h"
#include "primitives/OpenCosts.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace DocumentStorage
{
const juce::Identifier vst2Magic ("VSt2");
const juce::Identifier q3s1Magic ("Q3s1");

namespace
{
// The smallest encodings, used to refuse counts that cannot fit in the bytes left.
constexpr size_t minPropertySize = 3; // one-character name, its zero, a void value
constexpr size_t minNodeSize = 10;    // one-character type name, its zero, four 16-bit fields

// The comparisons of names that setting count properties of one node takes, one with each
// property set before.
constexpr std::uint64_t comparisonsOfProperties (std::uint64_t count) noexcept
{
    return count < 2 ? 0 : count * (count - 1) / 2;
}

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
        juce::ValueTree node (readName ("value tree typeid"));
        chargeNode (nodeOffset);

        const auto countOffset = in.offset();
        auto numProperties = readCount16 ("property count", minPropertySize);
        chargeComparisons (node, numProperties, nodeOffset, countOffset);

        for (int i = 0; i < numProperties; ++i)
        {
            auto nameOffset = in.offset();
            const auto name = readName ("property name");

            // The buffer and the notation have fields of their own.
            if (name == buffer || name == notation)
                throw DocumentLoadError ("property name", nameOffset);

            // A duplicate would silently replace the earlier value: the one walk of the
            // node's properties that sets the name tells it, as the node then holds no more
            // properties than before.
            const auto before = node.getNumProperties();
            node.setProperty (name, VarEncoding::read (in, "property value"), nullptr);

            if (node.getNumProperties() == before)
                throw DocumentLoadError ("property name", nameOffset);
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

    // Charges the nodes, and the comparisons of their properties, read since the last batch.
    void chargeUncharged (juce::int64 offset)
    {
        static const std::string nodes ("its node tree");

        if (uncharged > 0 && ! open.charge (prim::OpenContext::Cost::objects, uncharged, nodes))
            throw DocumentLoadError ("value tree typeid", offset, juce::String (open.getProblem()));

        uncharged = 0;

        if (unchargedComparisons > 0 && ! open.charge (prim::OpenContext::Cost::propertyComparisons, unchargedComparisons, nodes))
            throw DocumentLoadError ("property count", offset, juce::String (open.getProblem()));

        unchargedComparisons = 0;
    }

private:
    // A type or property name as the framework's pool of names holds it. A name met before in
    // this file is taken from here, without a search of the pool; one new to the file is
    // charged to its allowance of names before it is made (a name new to the program is
    // inserted into the pool, moving every name after it).
    juce::Identifier readName (const char* field)
    {
        const auto offset = in.offset();
        const auto text = in.readZeroTerminatedText (field, true);
        key.assign (text.data(), text.size());

        if (const auto known = names.find (key); known != names.end())
            return known->second;

        const juce::String name (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size()));

        if (! open.charge (prim::OpenContext::Cost::names, 1, [&name, offset]
                           {
                               const auto shown = name.length() > 40 ? name.substring (0, 40) + "..." : name;
                               return ("the name \"" + shown + "\" at byte " + juce::String (offset + 4)).toStdString();
                           }))
            throw DocumentLoadError (field, offset, juce::String (open.getProblem()));

        return names.emplace (key, juce::Identifier (name)).first->second;
    }

    // Setting the k-th property of a node compares its name with the k properties before it
    // (the framework walks a node's properties from the first): a node of n properties takes
    // n (n - 1) / 2 comparisons, charged before its properties are read. A node of many is
    // charged by itself, the others a batch at a time.
    void chargeComparisons (const juce::ValueTree& node, int count, juce::int64 nodeOffset, juce::int64 countOffset)
    {
        const auto comparisons = comparisonsOfProperties (std::uint64_t (count));

        if (comparisons < comparisonBatch)
        {
            unchargedComparisons += comparisons;
            if (unchargedComparisons >= comparisonBatch)
                chargeUncharged (countOffset);
            return;
        }

        if (! open.charge (prim::OpenContext::Cost::propertyComparisons, comparisons, [&]
                           {
                               return "node \"" + node.getType().toString().substring (0, 40).toStdString() + "\" at byte "
                                      + std::to_string (nodeOffset + 4) + ", of " + prim::withSeparators (std::uint64_t (count))
                                      + " properties,";
                           }))
            throw DocumentLoadError ("property count", countOffset, juce::String (open.getProblem()));
    }


    // Each node is an object of the file; they are charged a batch at a time.
    void chargeNode (juce::int64 offset)
    {
        uncharged += prim::costs::documentNode.objects;
        if (uncharged >= nodeBatch)
            chargeUncharged (offset);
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
    static constexpr std::uint64_t comparisonBatch = 65536;
    std::uint64_t unchargedComparisons = 0;
    // The names read so far, by their bytes.
    std::unordered_map<std::string, juce::Identifier> names;
    std::string key;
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
// The names of the nodes written, each once (by its text's address in the framework's pool).
using NamesWritten = std::unordered_set<const void*>;

void addOpeningCost (const juce::ValueTree& node, DocumentNotation::Costs& costs, NamesWritten& names)
{
    using namespace DocumentKeys;
    using Cost = prim::OpenContext::Cost;
    costs[(size_t) Cost::objects] += prim::costs::documentNode.objects;

    // The names as the reader charges them: each new one once, and the comparisons of the
    // properties written (all but the buffer and the notation, set by the reader after them).
    const auto countName = [&] (const juce::Identifier& name)
    {
        if (names.insert (name.getCharPointer().getAddress()).second)
            costs[(size_t) Cost::names] += 1;
    };
    countName (node.getType());
    std::uint64_t stored = 0;

    for (int i = 0; i < node.getNumProperties(); ++i)
        if (const auto name = node.getPropertyName (i); name != buffer && name != notation)
        {
            countName (name);
            ++stored;
        }

    costs[(size_t) Cost::propertyComparisons] += comparisonsOfProperties (stored);

    if (node.hasProperty (buffer))
        if (auto* elements = Element::getBuffer (node))
            for (auto& element : *elements)
                addOpeningCost (element->getTree(), costs, names);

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
            addOpeningCost (child, costs, names);
}
} // namespace

DocumentNotation::Costs openingCost (const juce::ValueTree& node)
{
    DocumentNotation::Costs costs {};
    NamesWritten names;
    addOpeningCost (node, costs, names);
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
    reader.chargeUncharged (in.offset());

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
