#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Type code byte in front of every scalar payload of an archive.
enum class ArchiveValueType : std::uint8_t
{
    Int8 = 0,
    UInt8 = 1,
    Int16 = 2,
    UInt16 = 3,
    Int32 = 4,
    UInt32 = 5,
    Int64 = 6,
    UInt64 = 7,
    Float32 = 8,
    Float64 = 9
};

// Number of value bytes that follow a type code; 0 for an unknown code.
int archiveValueSize (std::uint8_t typeCode) noexcept;

// Reads one unsigned LEB128 number of at most five bytes at cursor, never past end.
// On success the cursor moves past it. False when the number runs past end or is longer
// than five bytes; the cursor is then left unchanged.
bool readVarint (const std::uint8_t*& cursor, const std::uint8_t* end, std::uint32_t& value) noexcept;

// Appends the shortest LEB128 form of value.
void appendVarint (std::vector<std::uint8_t>& bytes, std::uint32_t value);

//==============================================================================
// One record of a record tree: a key (empty for sequence elements and object entries),
// the record's own payload bytes, unnamed children written after the payload, then named
// children. A saving archive encodes its fields straight into bytes of the same layout;
// TwoWayArchive::RecordScope collects fields saved in its scope as records of this kind.
class ArchiveRecord
{
public:
    ArchiveRecord() = default;
    explicit ArchiveRecord (std::string_view key) : name (key) {}

    std::string name;
    std::vector<std::uint8_t> payload;
    std::vector<std::unique_ptr<ArchiveRecord>> elements;
    std::vector<std::unique_ptr<ArchiveRecord>> fields;

    // Puts the varint of value in front of the payload; returns the bytes added.
    int prependVarint (std::uint32_t value);

    // Size pass: prefixes the payload with its total length and returns the record's
    // size on the stream (with the name and its zero byte when named). Returns
    // tooLarge when a length does not fit in 32 bits.
    static constexpr std::uint64_t tooLarge = ~std::uint64_t (0);
    std::uint64_t computeSize (bool named);

    // Write pass on a sized record; the record's payload and children are released as
    // they are written, whatever the outcome.
    bool write (juce::OutputStream& stream, bool named);

    // Payload writers: the type code and the value's little-endian bytes (the low
    // bytes of bits), or the UTF-8 bytes of a text without terminator.
    void setScalar (ArchiveValueType type, std::uint64_t bits);
    void setString (std::string_view utf8);

    ArchiveRecord& addElement();
};

//==============================================================================
// One record as a loading archive sees it: a key and a payload range inside the
// archive's body. Readers never look outside the range.
class ArchiveSlice
{
public:
    ArchiveSlice() = default;
    ArchiveSlice (std::string_view key, const std::uint8_t* payload, std::int32_t size) noexcept
        : name (key), length (size), data (payload) {}

    std::string_view name;
    ArchiveSlice* next = nullptr;     // owned by the list that holds the slice
    std::int32_t length = 0;
    const std::uint8_t* data = nullptr;

    bool isEmpty() const noexcept { return length <= 0; }

    // Scalar readers; they convert from any type code. An unknown code or a payload
    // shorter than its code requires reads as 0.
    bool asBool() const noexcept;
    std::int16_t asShort() const noexcept;
    std::int32_t asInt() const noexcept;
    std::int64_t asInt64() const noexcept;
    std::uint32_t asUInt32() const noexcept;
    float asFloat() const noexcept;
    double asDouble() const noexcept;

    // The payload as text. Bytes that are not valid UTF-8 (and zero bytes, which the
    // framework's strings cannot hold) become U+FFFD.
    juce::String toString() const;
    std::string toStdString() const { return std::string (reinterpret_cast<const char*> (data), size_t (length)); }

    // An object reference: code 5 with 4 bytes, or code 7 with 8 bytes of which the
    // low 32 bits are used. False for anything else.
    bool readReference (std::uint32_t& index) const noexcept;

    // Splits a sequence payload into its unnamed element records, after skipping
    // skipBytes at the start. False when an element runs past the payload.
    // The visitor returns false to stop early.
    template <class Visit>
    bool forEachElement (size_t skipBytes, Visit&& visit) const
    {
        if (length < 0 || skipBytes > size_t (length))
            return false;

        const std::uint8_t* cursor = data + skipBytes;
        const std::uint8_t* const end = data + length;

        while (cursor < end)
        {
            std::uint32_t size = 0;

            if (! readVarint (cursor, end, size) || size > size_t (end - cursor))
                return false;

            if (! visit (ArchiveSlice ({}, cursor, std::int32_t (size))))
                return true;

            cursor += size;
        }

        return true;
    }
};

//==============================================================================
// A singly linked list of slices, in file order; owns its slices. Slices made by
// TwoWayArchive::parseRecords live in one block owned by the list: inside the list itself
// for the few fields most objects have, else one allocation per parsed record list instead
// of one per field; slices appended one by one are owned individually.
class ArchiveSliceList
{
public:
    ArchiveSliceList() = default;
    ~ArchiveSliceList() { clear(); }
    ArchiveSliceList (const ArchiveSliceList&) = delete;
    ArchiveSliceList& operator= (const ArchiveSliceList&) = delete;

    void append (std::unique_ptr<ArchiveSlice> slice) noexcept;

    // Appends a slice held in the list's own block. Returns false (and appends nothing)
    // when the block is full; reserveBlock sets its size once.
    bool appendInBlock (std::string_view key, const std::uint8_t* payload, std::int32_t size) noexcept;
    bool reserveBlock (size_t slices);

    // Unlinks and returns the first slice whose key is exactly key; null when none.
    std::unique_ptr<ArchiveSlice> take (std::string_view key);

    // As take, but copies the slice into result without allocating. False when none.
    // An object that binds its fields in the order it wrote them finds each at the head.
    bool takeInto (std::string_view key, ArchiveSlice& result) noexcept
    {
        ArchiveSlice* s = head;

        if (s == nullptr || ! sameKey (s->name, key))
            return takeLaterInto (key, result);

        head = s->next;

        if (tail == s)
            tail = nullptr;

        result = ArchiveSlice (s->name, s->data, s->length);

        if (owns (s))
            delete s;

        return true;
    }

    // Links a slice whose storage the caller owns (a reader's slice arena) at the tail. A
    // list that borrows slices owns none of its slices until clear; the storage must
    // outlive that use.
    void appendBorrowed (ArchiveSlice* slice) noexcept
    {
        borrowed = true;
        linkAtTail (slice);
    }

    void clear() noexcept;
    bool isEmpty() const noexcept { return head == nullptr; }
    const ArchiveSlice* first() const noexcept { return head; }

private:
    void linkAtTail (ArchiveSlice* slice) noexcept
    {
        slice->next = nullptr;

        if (tail != nullptr)
            tail->next = slice;
        else
            head = slice;

        tail = slice;
    }

    static constexpr size_t inlineSlices = 16;

    ArchiveSlice* head = nullptr;
    ArchiveSlice* tail = nullptr;
    ArchiveSlice* blockData = nullptr; // the inline block, heapBlock or the caller's storage
    std::unique_ptr<ArchiveSlice[]> heapBlock;
    size_t blockSize = 0, blockUsed = 0;
    bool borrowed = false;
    // Raw room: slices are made in place as they are appended, so a list costs nothing to
    // construct.
    alignas (ArchiveSlice) unsigned char inlineBlock[inlineSlices * sizeof (ArchiveSlice)];

    ArchiveSlice* unlink (std::string_view key) noexcept;
    bool takeLaterInto (std::string_view key, ArchiveSlice& result) noexcept;

    // Keys are short: they are compared in place, eight bytes at a time, never reading
    // outside either key.
    static bool sameKey (std::string_view a, std::string_view b) noexcept
    {
        const size_t n = a.size();

        if (n != b.size())
            return false;

        const char* p = a.data();
        const char* q = b.data();

        if (n >= 8)
        {
            for (size_t i = 0; i + 8 < n; i += 8)
                if (word<std::uint64_t> (p + i) != word<std::uint64_t> (q + i))
                    return false;

            return word<std::uint64_t> (p + n - 8) == word<std::uint64_t> (q + n - 8);
        }

        if (n >= 4)
            return word<std::uint32_t> (p) == word<std::uint32_t> (q)
                && word<std::uint32_t> (p + n - 4) == word<std::uint32_t> (q + n - 4);

        for (size_t i = 0; i < n; ++i)
            if (p[i] != q[i])
                return false;

        return true;
    }

    template <class Word>
    static Word word (const char* p) noexcept
    {
        Word w;
        std::memcpy (&w, p, sizeof (Word));
        return w;
    }
    bool inBlock (const ArchiveSlice* s) const noexcept
    {
        return blockData != nullptr && s >= blockData && s < blockData + blockSize;
    }

    bool owns (const ArchiveSlice* s) const noexcept { return ! borrowed && ! inBlock (s); }
};
