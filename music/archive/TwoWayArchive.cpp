#include "music/archive/TwoWayArchive.h"

#include "music/archive/ArchiveXml.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <iostream>

namespace
{
    constexpr char magicV2[4] = { 'V', 'S', 't', '2' };
    constexpr char magicV1[4] = { 'V', 'S', 't', '1' };

    // The framework's MD5 copies from its data pointer even for zero bytes, so an empty
    // block must still come with a valid pointer.
    juce::MemoryBlock md5Of (const void* data, size_t size)
    {
        static const char nothing = 0;
        return juce::MD5 (size > 0 ? data : &nothing, size).getRawChecksumData();
    }

    struct SavedObjectKey
    {
        const void* address;
        std::type_index root;

        bool operator== (const SavedObjectKey& other) const noexcept
        {
            return address == other.address && root == other.root;
        }
    };

    struct SavedObjectKeyHash
    {
        size_t operator() (const SavedObjectKey& key) const noexcept
        {
            return std::hash<const void*>() (key.address) ^ (key.root.hash_code() * 31u);
        }
    };
}

struct TwoWayArchive::ReaderState
{
    int version = 0;
    void* context = nullptr;
    void* contextWord = nullptr;
    juce::InputStream* source = nullptr;
    juce::MemoryBlock body;
    ArchiveSliceList rootFields;
    ArchiveSliceList* currentFields = &rootFields;
    std::vector<std::uint32_t> objectEntries;     // offsets of the entries' length varints
    std::vector<LoadedObject> loadedObjects;
    bool headerRead = false;
    bool headerOk = false;

    // Guards against malformed bodies: nesting depth, remaining work, and whether a
    // limit or a malformed entry was met.
    int depth = 0;
    std::uint64_t workLeft = 0;
    bool malformed = false;

    const std::uint8_t* bytes() const noexcept { return static_cast<const std::uint8_t*> (body.getData()); }
};

struct TwoWayArchive::WriterState
{
    juce::OutputStream* destination = nullptr;
    std::vector<std::unique_ptr<ArchiveRecord>> rootFields;
    std::vector<std::unique_ptr<ArchiveRecord>>* currentFields = &rootFields;
    std::vector<std::unique_ptr<ArchiveRecord>> objectRecords;
    std::unordered_map<SavedObjectKey, std::uint32_t, SavedObjectKeyHash> objectIndex;
    int depth = 0;
    bool failed = false;
};

//==============================================================================
TwoWayArchive::TwoWayArchive (juce::InputStream& source, void* context)
    : mode (0), reader (std::make_unique<ReaderState>())
{
    reader->context = context;
    reader->source = &source;
}

TwoWayArchive::TwoWayArchive (juce::OutputStream& destination)
    : mode (1), writer (std::make_unique<WriterState>())
{
    writer->destination = &destination;
    writer->objectIndex.reserve (101);
}

TwoWayArchive::~TwoWayArchive() = default;

int TwoWayArchive::getVersion() const noexcept
{
    return reader != nullptr ? reader->version : 2;
}

void* TwoWayArchive::getContext() const noexcept      { return reader != nullptr ? reader->context : nullptr; }
void* TwoWayArchive::getContextWord() const noexcept  { return reader != nullptr ? reader->contextWord : nullptr; }

void TwoWayArchive::setContextWord (void* word) noexcept
{
    if (reader != nullptr)
        reader->contextWord = word;
}

//==============================================================================
bool TwoWayArchive::parseRecords (ArchiveSliceList& list, const std::uint8_t* start, size_t byteCount)
{
    const std::uint8_t* cursor = start;
    const std::uint8_t* const end = start + byteCount;

    while (cursor < end)
    {
        const auto* zero = static_cast<const std::uint8_t*> (std::memchr (cursor, 0, size_t (end - cursor)));

        if (zero == nullptr)
            return false;

        const std::string_view name (reinterpret_cast<const char*> (cursor), size_t (zero - cursor));
        cursor = zero + 1;
        std::uint32_t length = 0;

        if (! readVarint (cursor, end, length) || length > size_t (end - cursor))
            return false;

        list.append (std::make_unique<ArchiveSlice> (name, cursor, std::int32_t (length)));
        cursor += length;
    }

    return true;
}

namespace
{
    // Walks the named records of [start, start + size) without keeping them.
    bool recordsAreWellFormed (const std::uint8_t* start, size_t size) noexcept
    {
        const std::uint8_t* cursor = start;
        const std::uint8_t* const end = start + size;

        while (cursor < end)
        {
            const auto* zero = static_cast<const std::uint8_t*> (std::memchr (cursor, 0, size_t (end - cursor)));
            std::uint32_t length = 0;

            if (zero == nullptr)
                return false;

            cursor = zero + 1;

            if (! readVarint (cursor, end, length) || length > size_t (end - cursor))
                return false;

            cursor += length;
        }

        return true;
    }
}

bool TwoWayArchive::loadHeader()
{
    if (reader == nullptr)
        return false;

    auto& r = *reader;

    if (r.headerRead)
        return r.headerOk;

    r.headerRead = true;
    r.headerOk = false;

    char magic[4] = {};
    r.source->read (magic, 4);

    if (std::memcmp (magic, magicV2, 4) == 0)
        r.version = 2;
    else if (std::memcmp (magic, magicV1, 4) == 0)
        r.version = 1;
    else
        return false;

    std::uint8_t storedDigest[16] = {};
    r.source->read (storedDigest, 16);

    juce::MemoryBlock compressed;

    if (r.source->readIntoMemoryBlock (compressed, ::ssize_t (bodyLimit) + 1) > bodyLimit)
        return false;

    const juce::MemoryBlock digest = md5Of (compressed.getData(), compressed.getSize());

    if (digest.getSize() != 16 || std::memcmp (digest.getData(), storedDigest, 16) != 0)
        return false;

    {
        juce::MemoryInputStream compressedStream (compressed, false);
        juce::GZIPDecompressorInputStream inflater (compressedStream);
        juce::MemoryOutputStream inflated (r.body, false);

        // Read one byte past the limit to tell a body that is too large.
        if (size_t (inflated.writeFromInputStream (inflater, juce::int64 (bodyLimit) + 1)) > bodyLimit)
            return false;
    }

    const std::uint8_t* const begin = r.bytes();
    const std::uint8_t* const end = begin + r.body.getSize();
    const std::uint8_t* cursor = begin;
    std::uint32_t tableSize = 0;

    if (! readVarint (cursor, end, tableSize) || tableSize > size_t (end - cursor))
        return false;

    const std::uint8_t* const tableEnd = cursor + tableSize;

    while (cursor < tableEnd)
    {
        const std::uint8_t* entry = cursor;
        std::uint32_t length = 0;

        if (! readVarint (cursor, tableEnd, length) || length > size_t (tableEnd - cursor)
            || ! recordsAreWellFormed (cursor, length))
            return false;

        r.objectEntries.push_back (std::uint32_t (entry - begin));
        cursor += length;
    }

    r.loadedObjects.assign (r.objectEntries.size(), LoadedObject {});

    std::uint32_t rootSize = 0;

    if (! readVarint (cursor, end, rootSize) || rootSize > size_t (end - cursor)
        || ! parseRecords (r.rootFields, cursor, rootSize))
    {
        r.rootFields.clear();
        return false;
    }

    // Loading an archive written by this program parses each entry about once per
    // reference, and each reference takes bytes of the body; a body that asks for far
    // more work than its size is built to exhaust the reader.
    r.workLeft = 8 * std::uint64_t (r.body.getSize()) + 4096;
    r.headerOk = true;
    return true;
}

void TwoWayArchive::releaseBody() noexcept
{
    if (reader == nullptr)
        return;

    reader->rootFields.clear();
    reader->currentFields = &reader->rootFields;
    reader->objectEntries.clear();
    reader->loadedObjects.clear();
    reader->body.reset();
}

std::unique_ptr<ArchiveSlice> TwoWayArchive::findField (std::string_view key)
{
    if (reader == nullptr || reader->currentFields == nullptr)
        return nullptr;

    return reader->currentFields->take (key);
}

bool TwoWayArchive::validReference (const ArchiveSlice& slice, std::uint32_t& index) const noexcept
{
    return reader != nullptr && slice.readReference (index) && index < reader->objectEntries.size();
}

bool TwoWayArchive::parseEntry (std::uint32_t index, ArchiveSliceList& fields)
{
    const std::uint8_t* const begin = reader->bytes();
    const std::uint8_t* const end = begin + reader->body.getSize();
    const std::uint8_t* cursor = begin + reader->objectEntries[index];
    std::uint32_t length = 0;

    if (readVarint (cursor, end, length) && length <= size_t (end - cursor) && parseRecords (fields, cursor, length))
        return true;

    fields.clear();
    markMalformed();
    return false;
}

TwoWayArchive::LoadedObject& TwoWayArchive::loadedObject (std::uint32_t index) noexcept
{
    return reader->loadedObjects[index];
}

void TwoWayArchive::markMalformed() noexcept
{
    if (reader != nullptr)
        reader->malformed = true;
}

bool TwoWayArchive::xmlTextIsSafe (const ArchiveSlice& slice)
{
    const std::string_view text (reinterpret_cast<const char*> (slice.data), size_t (std::max (slice.length, 0)));
    const XmlTextRisk risk = scanXmlText (text, maximumDepth);

    if (risk == XmlTextRisk::none)
        return true;

    const std::string field = slice.name.empty() ? std::string ("an archive field")
                                                 : "archive field \"" + std::string (slice.name) + "\"";
    std::cout << "Error: the XML text of " << field
              << (risk == XmlTextRisk::nestedTooDeep
                      ? " nests elements deeper than " + std::to_string (maximumDepth) + " levels"
                      : std::string (" declares entities"))
              << "; the archive is not loaded." << std::endl;
    markMalformed();
    return false;
}

bool TwoWayArchive::isMalformed() const noexcept
{
    return reader != nullptr && reader->malformed;
}

//==============================================================================
TwoWayArchive::ObjectLoadScope::ObjectLoadScope (TwoWayArchive& archive, std::uint32_t index)
    : owner (archive)
{
    auto& r = *owner.reader;
    const std::uint8_t* const begin = r.bytes();
    const std::uint8_t* cursor = begin + r.objectEntries[index];
    std::uint32_t length = 0;
    readVarint (cursor, begin + r.body.getSize(), length);
    const std::uint64_t cost = std::uint64_t (length) + 16;

    if (r.malformed || r.depth >= maximumDepth || cost > r.workLeft)
    {
        r.malformed = true;
        return;
    }

    r.workLeft -= cost;
    ++r.depth;
    ok = true;
}

TwoWayArchive::ObjectLoadScope::~ObjectLoadScope()
{
    if (ok)
        --owner.reader->depth;
}

TwoWayArchive::ObjectSaveScope::ObjectSaveScope (TwoWayArchive& archive)
    : owner (archive)
{
    auto& w = *owner.writer;

    if (w.depth >= maximumDepth)
    {
        w.failed = true;
        return;
    }

    ++w.depth;
    ok = true;
}

TwoWayArchive::ObjectSaveScope::~ObjectSaveScope()
{
    if (ok)
        --owner.writer->depth;
}

//==============================================================================
ArchiveRecord& TwoWayArchive::addField (std::string_view key)
{
    writer->currentFields->push_back (std::make_unique<ArchiveRecord> (key));
    return *writer->currentFields->back();
}

ArchiveRecord& TwoWayArchive::newObjectRecord (std::uint32_t& index)
{
    index = std::uint32_t (writer->objectRecords.size());
    writer->objectRecords.push_back (std::make_unique<ArchiveRecord>());
    return *writer->objectRecords.back();
}

bool TwoWayArchive::findSavedObject (const void* address, const std::type_info& root, std::uint32_t& index) const
{
    auto it = writer->objectIndex.find ({ address, std::type_index (root) });

    if (it == writer->objectIndex.end())
        return false;

    index = it->second;
    return true;
}

void TwoWayArchive::rememberSavedObject (const void* address, const std::type_info& root, std::uint32_t index)
{
    writer->objectIndex.emplace (SavedObjectKey { address, std::type_index (root) }, index);
}

bool TwoWayArchive::finishWriting()
{
    auto& w = *writer;
    w.objectIndex.clear();

    w.destination->write (magicV2, 4);

    ArchiveRecord table;
    table.elements = std::move (w.objectRecords);
    ArchiveRecord rootList;
    rootList.fields = std::move (w.rootFields);
    w.currentFields = &w.rootFields;

    if (w.failed || table.computeSize (false) == ArchiveRecord::tooLarge
        || rootList.computeSize (false) == ArchiveRecord::tooLarge)
        return false;

    juce::MemoryOutputStream body;
    bool ok = table.write (body, false) && rootList.write (body, false);

    juce::MemoryOutputStream compressed (256);

    {
        juce::GZIPCompressorOutputStream deflater (compressed);
        ok = ok && deflater.write (body.getData(), body.getDataSize());
        deflater.flush();
    }

    if (! ok)
        return false;

    const juce::MemoryBlock digest = md5Of (compressed.getData(), compressed.getDataSize());

    return w.destination->write (digest.getData(), digest.getSize())
        && w.destination->write (compressed.getData(), compressed.getDataSize());
}

//==============================================================================
TwoWayArchive::FieldListScope::FieldListScope (TwoWayArchive& archive, ArchiveSliceList& list)
    : owner (archive), previous (archive.reader->currentFields)
{
    owner.reader->currentFields = &list;
}

TwoWayArchive::FieldListScope::~FieldListScope()
{
    owner.reader->currentFields = previous;
}

TwoWayArchive::RecordScope::RecordScope (TwoWayArchive& archive, ArchiveRecord& record)
    : owner (archive), previous (archive.writer->currentFields)
{
    owner.writer->currentFields = &record.fields;
}

TwoWayArchive::RecordScope::~RecordScope()
{
    owner.writer->currentFields = previous;
}

TwoWayArchive::ContextScope::ContextScope (TwoWayArchive& archive)
    : owner (archive), saved (archive.getContextWord())
{
}

TwoWayArchive::ContextScope::~ContextScope()
{
    owner.setContextWord (saved);
}

TwoWayArchive::ClassRecursionGuard::ClassRecursionGuard (TwoWayArchive& archive, const std::string& className)
    : owner (archive)
{
    if (std::find (owner.classStack.begin(), owner.classStack.end(), className) != owner.classStack.end())
        owner.recursionFlag = true;
    else
        owner.classStack.push_back (className);
}

TwoWayArchive::ClassRecursionGuard::~ClassRecursionGuard()
{
    if (owner.recursionFlag)
        owner.recursionFlag = false;
    else if (! owner.classStack.empty())
        owner.classStack.pop_back();
}
