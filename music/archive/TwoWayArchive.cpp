#include "music/archive/TwoWayArchive.h"

#include "music/archive/ArchiveBodyCompressor.h"
#include "music/archive/ArchiveXml.h"
#include "primitives/OpenCosts.h"
#include "primitives/LittleEndian.h"

#include <juce_cryptography/juce_cryptography.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <iostream>
#include <mutex>

namespace
{
    size_t varintSize (size_t value) noexcept
    {
        size_t n = 1;

        for (; value >= 0x80; value >>= 7)
            ++n;

        return n;
    }

    // Reads the rest of the stream, at most limit + 1 bytes (one past the limit tells a
    // stream that is too long). A stream that knows its length is read in one piece; the
    // framework's memory stream would grow its block a megabyte at a time, copying it
    // each time.
    bool readCompressed (juce::InputStream& source, juce::MemoryBlock& compressed, size_t limit)
    {
        const juce::int64 total = source.getTotalLength();
        const juce::int64 position = source.getPosition();

        if (total < 0 || position < 0 || position > total)
            return source.readIntoMemoryBlock (compressed, ::ssize_t (limit) + 1) <= limit;

        const auto remaining = std::uint64_t (total - position);

        if (remaining > limit)
            return false;

        compressed.setSize (size_t (remaining), false);
        size_t done = 0;

        while (done < compressed.getSize())
        {
            const auto want = int (std::min<size_t> (compressed.getSize() - done, size_t (1) << 30));
            const int got = source.read (static_cast<char*> (compressed.getData()) + done, want);

            if (got <= 0)
                break;

            done += size_t (got);
        }

        compressed.setSize (done, false);
        return true;
    }

    constexpr char magicV2[4] = { 'V', 'S', 't', '2' };
    constexpr char magicV1[4] = { 'V', 'S', 't', '1' };

    // The framework's MD5 copies from its data pointer even for zero bytes, so an empty
    // block must still come with a valid pointer.
    juce::MemoryBlock md5Of (const void* data, size_t size)
    {
        static const char nothing = 0;
        return juce::MD5 (size > 0 ? data : &nothing, size).getRawChecksumData();
    }

    // The objects a save has written, by address and root class: open addressing on the
    // address alone (an address shared by two root classes, an object and its first member,
    // is rare), so a lookup hashes one word and compares two. A slot holds an object of the
    // current save only when it carries the table's generation: emptying the table for the
    // next save costs nothing, however many slots an earlier, larger save left.
    class SavedObjectTable
    {
    public:
        // Finds the object, or adds it with index: one walk over the slots for both.
        bool findOrInsert (const void* address, const std::type_info& root, std::uint32_t& index)
        {
            if ((used + 1) * 4 > slots.size() * 3)
                grow();

            for (size_t i = hashOf (address) & mask; ; i = (i + 1) & mask)
            {
                Slot& s = slots[i];

                if (s.generation != generation)
                {
                    s = { address, &root, index, generation };
                    ++used;
                    return false;
                }

                if (s.address == address && (s.root == &root || *s.root == root))
                {
                    index = s.index;
                    return true;
                }
            }
        }

        void prefetch (const void* address) const noexcept
        {
            if (! slots.empty())
                __builtin_prefetch (&slots[hashOf (address) & mask]);
        }

        // Forgets every object, keeping the slots for the next save.
        void clear() noexcept
        {
            used = 0;

            if (++generation == 0)
            {
                std::fill (slots.begin(), slots.end(), Slot {});
                generation = 1;
            }
        }

        size_t capacityBytes() const noexcept { return slots.capacity() * sizeof (Slot); }

    private:
        struct Slot
        {
            const void* address = nullptr;
            const std::type_info* root = nullptr;
            std::uint32_t index = 0;
            std::uint32_t generation = 0;
        };

        static size_t hashOf (const void* address) noexcept
        {
            auto x = std::uint64_t (reinterpret_cast<std::uintptr_t> (address));
            x ^= x >> 29;
            x *= 0xbf58476d1ce4e5b9ull;
            x ^= x >> 32;
            return size_t (x);
        }

        void place (const Slot& slot) noexcept
        {
            size_t i = hashOf (slot.address) & mask;

            while (slots[i].generation == generation)
                i = (i + 1) & mask;

            slots[i] = slot;
        }

        void grow()
        {
            std::vector<Slot> old (std::max<size_t> (slots.size() * 2, 256));
            old.swap (slots);
            mask = slots.size() - 1;

            for (const Slot& s : old)
                if (s.generation == generation)
                    place (s);
        }

        std::vector<Slot> slots;
        size_t mask = 0, used = 0;
        std::uint32_t generation = 1;
    };

    // The bytes of finished object entries, in blocks that never move: an entry is copied
    // once, from its depth buffer, and stays where it is until the body is compressed. The
    // blocks are kept for the next save (see WriterMemory).
    class EntryStore
    {
    public:
        const std::uint8_t* add (const std::uint8_t* data, size_t size)
        {
            if (size == 0)
                return nullptr;

            if (inUse == 0 || used + size > blocks[inUse - 1].size)
                nextBlock (size);

            std::uint8_t* at = blocks[inUse - 1].bytes.get() + used;
            std::memcpy (at, data, size);
            used += size;
            return at;
        }

        // Forgets the entries, keeping the blocks.
        void clear() noexcept
        {
            inUse = 0;
            used = 0;
        }

        size_t capacityBytes() const noexcept
        {
            size_t total = 0;

            for (auto& b : blocks)
                total += b.size;

            return total;
        }

    private:
        static constexpr size_t blockSize = size_t (1) << 20;

        struct Block
        {
            std::unique_ptr<std::uint8_t[]> bytes;
            size_t size = 0;
        };

        // Makes a block of at least size bytes the one in use: the next kept block that is
        // large enough, else a new one.
        void nextBlock (size_t size)
        {
            for (size_t i = inUse; i < blocks.size(); ++i)
            {
                if (blocks[i].size >= size)
                {
                    std::swap (blocks[i], blocks[inUse]);
                    ++inUse;
                    used = 0;
                    return;
                }
            }

            const size_t bytes = std::max (size, blockSize);
            blocks.push_back ({ std::make_unique_for_overwrite<std::uint8_t[]> (bytes), bytes });
            std::swap (blocks.back(), blocks[inUse]);
            ++inUse;
            used = 0;
        }

        std::vector<Block> blocks;
        size_t inUse = 0, used = 0;
    };
}

// The memory of earlier saves or loads, kept for the next one: a fresh page costs more than
// writing it, so a save or load that grows its buffers again each time spends much of its
// time taking their pages. At most `sets` items are kept, each holding at most `mostBytes`
// (about what a score of 1,000 measures needs), and only one holding more than `largeBytes`,
// so that a program that once handled a long score keeps one such item at most. An Item
// has capacityBytes() and clear(); it is emptied when it is given back.
namespace
{
template <class Item, size_t mostBytes, size_t largeBytes, size_t sets>
class KeptMemory
{
public:
    // The largest kept item, so that a large save or load finds the one that fits it; else a
    // new one.
    static std::unique_ptr<Item> take()
    {
        {
            const std::lock_guard<std::mutex> lock (poolMutex());
            auto& kept = pool();
            auto largest = std::max_element (kept.begin(), kept.end(), [] (const auto& a, const auto& b)
                                             { return a->capacityBytes() < b->capacityBytes(); });

            if (largest != kept.end())
            {
                auto item = std::move (*largest);
                kept.erase (largest);
                return item;
            }
        }

        return std::make_unique<Item>();
    }

    // Keeps the item, emptied, for a later save or load when it is within the bounds.
    static void give (std::unique_ptr<Item> item) noexcept
    {
        if (item == nullptr)
            return;

        item->clear();
        const size_t bytes = item->capacityBytes();

        if (bytes == 0 || bytes > mostBytes)
            return;

        const std::lock_guard<std::mutex> lock (poolMutex());
        auto& kept = pool();

        if (bytes > largeBytes)
            for (auto& k : kept)
                if (k->capacityBytes() > largeBytes)
                    return;

        if (kept.size() < sets)
            kept.push_back (std::move (item));
    }

    // The memory each kept item holds (for tests).
    static std::vector<size_t> keptCapacities()
    {
        const std::lock_guard<std::mutex> lock (poolMutex());
        std::vector<size_t> sizes;

        for (auto& k : pool())
            sizes.push_back (k->capacityBytes());

        return sizes;
    }

private:
    static std::mutex& poolMutex()
    {
        static std::mutex m;
        return m;
    }

    // Room for every kept item is made at once: giving one back never allocates.
    static std::vector<std::unique_ptr<Item>>& pool()
    {
        static std::vector<std::unique_ptr<Item>> kept = []
        {
            std::vector<std::unique_ptr<Item>> room;
            room.reserve (sets);
            return room;
        }();
        return kept;
    }
};
} // namespace

// The buffers of a save. A save's buffers grow to the size of its score; freeing them at
// its end and growing them again on the next save (copying as they grow, each new page a
// fault) costs about as much as writing the body, so the buffers of a finished save are
// kept, emptied, for the next one, up to a bound.
struct TwoWayArchive::WriterMemory
{
    ArchiveBytes rootFields;
    std::vector<std::unique_ptr<ArchiveBytes>> depthBuffers;
    EntryStore entryStore;
    std::vector<EntrySpan> objectEntries;
    SavedObjectTable objectIndex;
    std::vector<ArchiveBodyRun> bodyRuns;

    // The buffers of large finished entries, kept whole instead of copied to the entry
    // store, and emptied ones that a depth takes instead of growing a new buffer.
    std::vector<ArchiveBytes> largeEntries;
    std::vector<ArchiveBytes> spareBuffers;

    void clear() noexcept
    {
        rootFields.clear();

        for (auto& b : depthBuffers)
            b->clear();

        entryStore.clear();
        objectEntries.clear();
        objectIndex.clear();
        bodyRuns.clear();

        for (auto& e : largeEntries)
        {
            e.clear();
            spareBuffers.push_back (std::move (e));
        }

        largeEntries.clear();
    }

    size_t capacityBytes() const noexcept
    {
        size_t total = rootFields.capacity() + entryStore.capacityBytes() + objectIndex.capacityBytes()
                       + objectEntries.capacity() * sizeof (EntrySpan) + bodyRuns.capacity() * sizeof (ArchiveBodyRun);

        for (auto* list : { &largeEntries, &spareBuffers })
            for (auto& b : *list)
                total += b.capacity();

        for (auto& b : depthBuffers)
            total += b->capacity();

        return total;
    }

    // Kept for the next save: the buffers of a score of about 1,000 measures at most.
    using Kept = KeptMemory<WriterMemory, size_t (80) << 20, size_t (16) << 20, 2>;
};

namespace
{
    // Room for the slices of the entries being loaded, used as a stack: an entry takes a
    // run of slices and gives it back when its load ends. Chunks are raw memory (the lists
    // make their slices in place) and stay for the next entries until the archive goes.
    class SliceArena
    {
    public:
        struct Mark
        {
            size_t chunk = 0;
            ArchiveSlice* next = nullptr;
        };

        Mark mark() const noexcept { return { current, next }; }

        // The slices of the chunks made so far: they stay until the archive goes.
        std::uint64_t held() const noexcept { return heldSlices; }

        // What an archive may keep uncharged: its first chunk. It is given back when the
        // archive goes, before the next score of a document is read.
        static constexpr std::uint64_t unchargedSlices = 4096;

        void release (Mark m) noexcept
        {
            current = m.chunk;
            next = m.next;
            limit = next != nullptr ? chunks[current].slices.get() + chunks[current].size : nullptr;
        }

        // One slice, made in place.
        ArchiveSlice* make (std::string_view key, const std::uint8_t* payload, std::int32_t size)
        {
            ArchiveSlice* room = next != limit ? next++ : take (1);
            return new (room) ArchiveSlice (key, payload, size);
        }

        ArchiveSlice* take (size_t slices)
        {
            if (size_t (limit - next) >= slices)
            {
                ArchiveSlice* run = next;
                next += slices;
                return run;
            }

            // The chunks after the current one hold nothing live.
            const size_t following = next == nullptr ? 0 : current + 1;
            const size_t size = std::max (slices, chunkSlices);

            if (following < chunks.size() && chunks[following].size < slices)
            {
                heldSlices += size - chunks[following].size;
                chunks[following] = makeChunk (size);
            }
            else if (following == chunks.size())
            {
                heldSlices += size;
                chunks.push_back (makeChunk (size));
            }

            current = following;
            ArchiveSlice* const base = chunks[current].slices.get();
            next = base + slices;
            limit = base + chunks[current].size;
            return base;
        }

    private:
        static constexpr size_t chunkSlices = 4096;
        static_assert (unchargedSlices == chunkSlices);

        struct RawDelete
        {
            void operator() (ArchiveSlice* p) const noexcept { ::operator delete (static_cast<void*> (p)); }
        };

        struct Chunk
        {
            std::unique_ptr<ArchiveSlice, RawDelete> slices;
            size_t size = 0;
        };

        static Chunk makeChunk (size_t size)
        {
            return { std::unique_ptr<ArchiveSlice, RawDelete> (static_cast<ArchiveSlice*> (::operator new (size * sizeof (ArchiveSlice)))),
                     size };
        }

        std::vector<Chunk> chunks;
        size_t current = 0;
        ArchiveSlice* next = nullptr;   // in chunk current; null before the first chunk
        ArchiveSlice* limit = nullptr;
        std::uint64_t heldSlices = 0;
    };
}

// The inflated body of a load. A body grows to the size of its score (a 1,000-measure score
// inflates to more than 32 MiB, which the C library maps afresh for every load, so each of
// its pages faults again): the block of a finished load is kept, like a save's buffers, for
// the next load, up to a bound. Its bytes are not cleared: a load reads only the size it
// inflated.
struct TwoWayArchive::BodyBytes
{
    std::unique_ptr<std::uint8_t[]> bytes;
    size_t capacity = 0;
    size_t size = 0;

    // The tables a load makes per object entry, kept with the block (empty while kept).
    std::vector<std::uint32_t> objectEntries;
    std::vector<std::uint8_t> entryParsed;
    std::vector<LoadedObject> loadedObjects;

    // The memory held: the block and the tables' room.
    size_t capacityBytes() const noexcept
    {
        return capacity + objectEntries.capacity() * sizeof (std::uint32_t) + entryParsed.capacity()
               + loadedObjects.capacity() * sizeof (LoadedObject);
    }

    // Room for at least wanted bytes, keeping the first kept bytes.
    void reserve (size_t wanted, size_t kept)
    {
        if (wanted <= capacity)
            return;

        auto larger = std::make_unique_for_overwrite<std::uint8_t[]> (wanted);

        if (kept > 0)
            std::memcpy (larger.get(), bytes.get(), std::min (kept, capacity));

        bytes = std::move (larger);
        capacity = wanted;
    }

    // Emptied when it is kept; its bytes stay as they are.
    void clear() noexcept { size = 0; }

    // Kept for the next load.
    using Kept = KeptMemory<BodyBytes, keptBodyBytes, largeBodyBytes, keptBodyBlocks>;
};

struct TwoWayArchive::ReaderState
{
    ~ReaderState() { giveBody(); }

    // Takes a kept block with its tables for this load.
    void takeBody()
    {
        body = BodyBytes::Kept::take();
        objectEntries.swap (body->objectEntries);
        entryParsed.swap (body->entryParsed);
        loadedObjects.swap (body->loadedObjects);
        objectEntries.clear();
        entryParsed.clear();
        loadedObjects.clear();
    }

    // Empties the tables and gives them, with the block, to a later load.
    void giveBody() noexcept
    {
        objectEntries.clear();
        entryParsed.clear();
        loadedObjects.clear();

        if (body != nullptr)
        {
            objectEntries.swap (body->objectEntries);
            entryParsed.swap (body->entryParsed);
            loadedObjects.swap (body->loadedObjects);
        }

        BodyBytes::Kept::give (std::move (body));
    }

    int version = 0;
    void* context = nullptr;
    void* contextWord = nullptr;
    juce::InputStream* source = nullptr;
    std::unique_ptr<BodyBytes> body;
    ArchiveSliceList rootFields;
    std::vector<std::uint32_t> objectEntries;     // offsets of the entries' length varints
    std::vector<std::uint8_t> entryParsed;        // 1 once an entry has been parsed
    std::vector<LoadedObject> loadedObjects;
    bool headerRead = false;
    bool headerOk = false;

    // Guards against malformed bodies: nesting depth, remaining work, and whether a
    // limit or a malformed entry was met.
    int depth = 0;
    std::uint64_t workLeft = 0;
    std::uint64_t elementMemoryLeft = 0;
    bool malformed = false;

    SliceArena sliceArena;

    const std::uint8_t* bytes() const noexcept { return body != nullptr ? body->bytes.get() : nullptr; }
    size_t bodySize() const noexcept { return body != nullptr ? body->size : 0; }
};

// A saving archive writes every field straight into bytes: the object being saved has a
// buffer of its nesting depth (reused by the next object at that depth), and a finished
// object's bytes are copied once into the entry store, found by object index.
struct TwoWayArchive::WriterState
{
    WriterState() : memory (WriterMemory::Kept::take()),
                    rootFields (memory->rootFields),
                    depthBuffers (memory->depthBuffers),
                    entryStore (memory->entryStore),
                    objectEntries (memory->objectEntries),
                    objectIndex (memory->objectIndex)
    {
    }

    ~WriterState()
    {
        // The stream's helpers read the entries: they finish before the buffers are kept.
        stream.reset();
        WriterMemory::Kept::give (std::move (memory));
    }

    std::unique_ptr<WriterMemory> memory;

    // While writeToStream walks the root, the body after each large entry, and the bytes of
    // a large entry itself, are compressed as they are written (see ArchiveBodyCompressor.h).
    // Finished entries are handed to the stream in index order from the cursor; an entry
    // still being written stops them. An open entry with much finished below it is taken to
    // be large: the stream goes on after it, and its own bytes are offered as each of its
    // fields is saved. Whether it was large is known once it ends; blocks made for a segment
    // that turns out not to exist are made again at the end. The bytes never depend on it.
    // Segment keys: 2 i for the one starting at entry i's length, 2 i + 1 at its bytes.
    struct OpenEntry
    {
        std::uint32_t entry = 0;
        size_t level = 0;
        std::uint64_t finishedBelow = 0;   // body bytes of the finished entries within it
        bool streamedAfter = false;
    };

    static constexpr size_t openEntrySize = std::numeric_limits<size_t>::max();
    std::unique_ptr<archive_body_compressor::BlockStream> stream;
    std::vector<OpenEntry> openEntries;
    std::uint32_t cursor = 0;
    std::uint32_t offeredEntry = 0;

    // The buffer whose fields are offered to the stream (the archive's streamTap).
    ArchiveBytes* offeredBuffer = nullptr;

    void entryOpened (std::uint32_t entry, size_t level)
    {
        openEntries.push_back ({ entry, level, 0, false });
        objectEntries[entry].size = openEntrySize;
    }

    void entryFinished()
    {
        const OpenEntry finished = openEntries.back();
        openEntries.pop_back();

        if (offeredBuffer != nullptr && finished.entry == offeredEntry)
        {
            // Rows told ahead that did not all come before their entry ended never will.
            endAhead (false);
            stream->endOfferedSegment();
            offeredBuffer = nullptr;
        }

        if (! openEntries.empty())
        {
            const size_t size = objectEntries[finished.entry].size;
            OpenEntry& parent = openEntries.back();
            parent.finishedBelow += finished.finishedBelow + varintSize (size) + size;

            if (parent.finishedBelow >= archive_body_compressor::largeEntrySize)
                streamAfter (parent);
        }

        if (! stream->inSegment())
            return;

        for (; cursor < objectEntries.size() && objectEntries[cursor].size != openEntrySize; ++cursor)
        {
            const EntrySpan& e = objectEntries[cursor];

            if (e.size < archive_body_compressor::largeEntrySize)
            {
                stream->append ({ e.data, e.size, std::uint32_t (e.size), true });
                continue;
            }

            stream->append ({ nullptr, 0, std::uint32_t (e.size), true });
            stream->beginSegment (2 * std::uint64_t (cursor) + 1, archive_body_compressor::entryBlockSize);
            stream->append ({ e.data, e.size, 0, false });
            stream->beginSegment (2 * std::uint64_t (cursor) + 2, archive_body_compressor::blockSize);
        }
    }

    // Takes the open entry to be large: the stream goes on after it, and its own bytes are
    // offered (unless entries before it are still open in the stream).
    void streamAfter (OpenEntry& open)
    {
        if (open.streamedAfter || (stream->inSegment() && open.entry < cursor))
            return;

        open.streamedAfter = true;
        cursor = open.entry + 1;
        stream->beginSegment (2 * std::uint64_t (cursor), archive_body_compressor::blockSize);
        stream->beginOfferedSegment (2 * std::uint64_t (open.entry) + 1, archive_body_compressor::entryBlockSize);
        offeredEntry = open.entry;
        offeredBuffer = depthBuffers[open.level].get();
    }

    // Rows told ahead by willSaveInt32Rows: their bytes, each table's start within them, and
    // where in which buffer they are to stand.
    struct AheadRows
    {
        std::shared_ptr<std::vector<std::uint8_t>> bytes;
        std::vector<TwoWayArchive::Int32Rows> tables;
        std::vector<size_t> tableStarts;   // and the end of the last
        const ArchiveBytes* buffer = nullptr;
        size_t at = 0;
        size_t next = 0;                   // the next table to be saved
    };

    std::unique_ptr<AheadRows> ahead;

    // Ends the rows told ahead: the blocks made of them stand or are made again.
    void endAhead (bool stands)
    {
        if (ahead != nullptr && stream != nullptr && offeredBuffer == ahead->buffer)
            stream->confirmAhead (stands);

        ahead.reset();
    }

    juce::OutputStream* destination = nullptr;
    ArchiveBytes& rootFields;
    std::vector<std::unique_ptr<ArchiveBytes>>& depthBuffers;
    EntryStore& entryStore;
    std::vector<EntrySpan>& objectEntries;
    SavedObjectTable& objectIndex;
    int depth = 0;
    bool failed = false;

    // Forgets the saved objects and measures the body's object table; false when writing
    // failed or the table or the root fields do not fit the body's 32-bit lengths.
    bool measureBody (std::uint64_t& tableSize)
    {
        objectIndex.clear();
        tableSize = 0;

        for (auto& e : objectEntries)
            tableSize += varintSize (e.size) + e.size;

        return ! failed && tableSize <= std::numeric_limits<std::uint32_t>::max()
               && rootFields.size() <= std::numeric_limits<std::uint32_t>::max();
    }

    // The body as runs: the table's length, each entry with its length, the root fields
    // with their length.
    const std::vector<ArchiveBodyRun>& bodyRuns (std::uint64_t tableSize)
    {
        std::vector<ArchiveBodyRun>& runs = memory->bodyRuns;
        runs.clear();
        runs.reserve (objectEntries.size() + 2);
        runs.push_back ({ nullptr, 0, std::uint32_t (tableSize), true });

        for (auto& e : objectEntries)
            runs.push_back ({ e.data, e.size, std::uint32_t (e.size), true });

        runs.push_back ({ rootFields.data(), rootFields.size(), std::uint32_t (rootFields.size()), true });
        return runs;
    }

    // Where the body's segments start, and the blocks the stream made or is making for them
    // (the stream is closed: its blocks are read after its finish).
    std::vector<std::uint64_t> segmentStarts (std::uint64_t tableSize, std::vector<archive_body_compressor::ReadyBlocks>& ready)
    {
        std::vector<std::uint64_t> keys;

        if (stream != nullptr)
        {
            stream->close();
            keys = stream->keys();
        }

        std::vector<std::uint64_t> starts { 0 };
        size_t nextKey = 0;

        // Blocks made for the segment of key that starts at offset, when a segment does.
        const auto readyAt = [&] (std::uint64_t key, std::uint64_t offset)
        {
            while (nextKey < keys.size() && keys[nextKey] < key)
                ++nextKey;

            if (nextKey < keys.size() && keys[nextKey] == key && starts.back() == offset)
                ready.push_back ({ offset, stream->blocksOf (key) });
        };

        std::uint64_t at = varintSize (size_t (tableSize));

        for (size_t i = 0; i < objectEntries.size(); ++i)
        {
            readyAt (2 * std::uint64_t (i), at);
            const size_t size = objectEntries[i].size;
            at += varintSize (size);

            if (size >= archive_body_compressor::largeEntrySize)
            {
                starts.push_back (at);
                readyAt (2 * std::uint64_t (i) + 1, at);
                starts.push_back (at + size);
            }

            at += size;
        }

        // The segment after the last entry holds the root fields.
        readyAt (2 * std::uint64_t (objectEntries.size()), at);
        return starts;
    }

    // Empties the body's buffers once the body is written (kept for the next save).
    void releaseBody()
    {
        ahead.reset();
        stream.reset();
        offeredBuffer = nullptr;
        openEntries.clear();
        memory->clear();
    }
};

//==============================================================================
TwoWayArchive::TwoWayArchive (juce::InputStream& source, void* context, prim::OpenContext& openContext)
    : mode (0), reader (std::make_unique<ReaderState>()), open (&openContext)
{
    reader->context = context;
    reader->source = &source;
    readerFields = &reader->rootFields;
}

TwoWayArchive::TwoWayArchive (juce::OutputStream& destination)
    : mode (1), writer (std::make_unique<WriterState>())
{
    writer->destination = &destination;
    writerFields = &writer->rootFields;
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
namespace
{
    // The zero byte that ends a key; keys are short, so they are scanned in place, eight
    // bytes at a time while eight remain (the lowest flagged byte of a word is its first
    // zero byte), then byte by byte.
    const std::uint8_t* findKeyEnd (const std::uint8_t* cursor, const std::uint8_t* end) noexcept
    {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;

        for (; end - cursor >= 8; cursor += 8)
        {
            std::uint64_t w;
            std::memcpy (&w, cursor, 8);

            if constexpr (std::endian::native == std::endian::big)
                w = __builtin_bswap64 (w);

            if (const std::uint64_t zeros = (w - ones) & ~w & highs; zeros != 0)
                return cursor + (std::countr_zero (zeros) >> 3);
        }

        for (; cursor < end; ++cursor)
            if (*cursor == 0)
                return cursor;

        return nullptr;
    }

    // The bodies inflated in two (TwoWayArchive::bodiesInflatedInTwo).
    std::atomic<size_t> inflatedInTwo { 0 };

    // Where the n-th empty stored block (00 00 FF FF, the end of a sync flush) after a zlib
    // header ends, or 0 when the stream has fewer. The same bytes may stand by chance inside
    // compressed data: a caller checks that a block really ends there.
    size_t afterNthSyncFlush (const std::uint8_t* compressed, size_t size, size_t n) noexcept
    {
        static constexpr std::uint8_t marker[] { 0x00, 0x00, 0xff, 0xff };
        const std::uint8_t* cursor = compressed + std::min<size_t> (2, size);
        const std::uint8_t* const end = compressed + size;

        while (n > 0)
        {
            cursor = std::search (cursor, end, std::begin (marker), std::end (marker));

            if (cursor == end)
                return 0;

            cursor += sizeof (marker);
            --n;
        }

        return size_t (cursor - compressed);
    }

    // readVarint, with the one-byte lengths of most records read in place.
    inline bool readLength (const std::uint8_t*& cursor, const std::uint8_t* end, std::uint32_t& value) noexcept
    {
        if (cursor < end && *cursor < 0x80)
        {
            value = *cursor++;
            return true;
        }

        return readVarint (cursor, end, value);
    }

    // Counts the named records of [start, start + size); false when one is malformed or
    // runs past the range.
    bool countRecords (const std::uint8_t* start, size_t size, size_t& count) noexcept
    {
        const std::uint8_t* cursor = start;
        const std::uint8_t* const end = start + size;
        count = 0;

        while (cursor < end)
        {
            const std::uint8_t* zero = findKeyEnd (cursor, end);
            std::uint32_t length = 0;

            if (zero == nullptr)
                return false;

            cursor = zero + 1;

            if (! readVarint (cursor, end, length) || length > size_t (end - cursor))
                return false;

            cursor += length;
            ++count;
        }

        return true;
    }

    // Appends the count records of [start, start + byteCount), checking each again.
    bool appendRecords (ArchiveSliceList& list, const std::uint8_t* start, size_t byteCount, size_t count)
    {
        const bool inBlock = list.reserveBlock (count);
        const std::uint8_t* cursor = start;
        const std::uint8_t* const end = start + byteCount;

        for (size_t i = 0; i < count; ++i)
        {
            const std::uint8_t* zero = findKeyEnd (cursor, end);
            std::uint32_t length = 0;

            if (zero == nullptr)
                return false;

            const std::string_view name (reinterpret_cast<const char*> (cursor), size_t (zero - cursor));
            cursor = zero + 1;

            if (! readVarint (cursor, end, length) || length > size_t (end - cursor))
                return false;

            if (! inBlock || ! list.appendInBlock (name, cursor, std::int32_t (length)))
                list.append (std::make_unique<ArchiveSlice> (name, cursor, std::int32_t (length)));

            cursor += length;
        }

        return cursor == end;
    }
}

bool TwoWayArchive::parseRecords (ArchiveSliceList& list, const std::uint8_t* start, size_t byteCount)
{
    size_t count = 0;
    return countRecords (start, byteCount, count) && appendRecords (list, start, byteCount, count);
}

bool TwoWayArchive::inflateBody (const std::uint8_t* compressed, size_t compressedSize, BodyBytes& body,
                                 const size_t bodyLimit, size_t& inflated, std::string& why) const
{
    // The body declares its size in two parts: the object table's length at its start and
    // the root fields' length right after the table. Each is checked against the limit as
    // soon as it has been inflated, and only the bytes up to the declared end are kept (what
    // follows still counts against the limit), so a small file that claims or holds a huge
    // body costs no more than the limit, and its memory no more than what it declares.
    //
    // The body is inflated straight into its own block. The stream's Adler-32 trailer is not
    // verified: the MD5 digest of the compressed bytes is checked before anything of the
    // body is read, and it covers every byte the trailer could catch; computing the sum
    // would cost a pass over the whole inflated body. A stream that stops early or is
    // damaged ends the body where it stops, and the tables below then refuse a body that
    // ends too soon.
    body.size = 0;
    inflated = 0;

    // Deflate makes at most 258 bytes of two bits: no stream inflates to more than 1,032
    // times its own size. A body declared larger than that is refused before any room is
    // taken for it.
    const std::uint64_t mostInflated = std::uint64_t (compressedSize) * 1032 + 1024;
    const auto beyondReach = [&] (const char* what, size_t declared)
    {
        if (declared <= mostInflated)
            return false;

        why = std::string (what) + " declares " + std::to_string (declared) + " bytes, more than its "
              + std::to_string (compressedSize) + " compressed bytes can inflate to";
        return true;
    };
    // Refusals in the words of the open context, which keeps the first of them.
    const auto tooLarge = [&] (const char* what, size_t declared)
    {
        const std::string declaring = std::string (what) + " declares " + std::to_string (declared) + " bytes and";

        if (open->charge (prim::OpenContext::Cost::inflatedBytes, declared, declaring))
            open->refuseBeyond (prim::OpenContext::Cost::inflatedBytes, declaring);

        why = open->getProblem();
        return false;
    };
    const auto inflatesTooFar = [&]
    {
        open->refuseBeyond (prim::OpenContext::Cost::inflatedBytes, "its body");
        why = open->getProblem();
        return false;
    };

    if (compressedSize > std::numeric_limits<uInt>::max())
    {
        why = "its compressed body is larger than 4 GiB";
        return false;
    }

    z_stream stream {};

    if (inflateInit (&stream) != Z_OK)
    {
        why = "its body cannot be inflated";
        return false;
    }

    struct End
    {
        z_stream& s;
        ~End() { inflateEnd (&s); }
    } end { stream };

    inflateValidate (&stream, 0);
    static const Bytef nothing = 0;
    stream.next_in = const_cast<Bytef*> (compressed != nullptr ? compressed : &nothing);
    stream.avail_in = uInt (compressedSize);

    constexpr size_t longestVarint = 5;
    constexpr size_t firstBlock = 64 * 1024;
    // Room for the root fields, which follow the table; this program writes one short field.
    constexpr size_t rootRoom = 4096;
    constexpr size_t largestStep = size_t (1) << 30;
    size_t total = 0, tableEnd = 0, declaredEnd = 0, capacity = 0;
    bool tableKnown = false, finished = false;

    // A kept block from an earlier load may be larger than this body needs: only the room
    // this body asks for is used, so that every limit below holds as for a new block.
    const auto reserve = [&] (size_t bytes)
    {
        if (bytes > capacity)
        {
            body.reserve (bytes, total);
            capacity = bytes;
        }
    };

    reserve (std::min (firstBlock, bodyLimit + 1));

    // A body that this program compressed starts a new segment after each large object entry
    // (see ArchiveBodyCompressor.h): the bytes after the first one then form a deflate
    // stream of their own, found after the sync flushes of the blocks before it. They are
    // inflated on a helper thread while this thread inflates up to them. Their bytes are
    // kept only when this thread's stream ends a block exactly there and the helper's stream
    // ends within the room, without reaching back before its start (zlib refuses a distance
    // past what it has made); otherwise this thread goes on inflating them itself. True when
    // the whole body is inflated; made says how far it is.
    bool splitTried = false;
    const auto inflateInTwo = [&] (size_t& made, bool& done) -> bool
    {
        std::uint8_t* const begin = body.bytes.get();
        std::uint64_t end = 0;
        size_t blocksBefore = 0;

        if (! archive_body_compressor::firstLargeEntry (begin, made, end, blocksBefore) || end <= made
            || end + archive_body_compressor::largeEntrySize > capacity)
            return false;

        const auto secondStart = size_t (end);
        const size_t secondAt = afterNthSyncFlush (compressed, compressedSize, blocksBefore);

        if (secondAt == 0 || secondAt >= compressedSize)
            return false;

        bool firstEndsThere = false, secondWhole = false;
        size_t secondMade = 0;
        int firstResult = Z_OK;

        const std::function<void()> inflateFirst = [&]
        {
            stream.next_out = begin + made;
            stream.avail_out = uInt (secondStart - made);

            // Block by block, so that the stream stops at the end of the entry's last block
            // instead of reading on into the next block's header.
            while (stream.avail_out > 0 && firstResult == Z_OK)
                firstResult = inflate (&stream, Z_BLOCK);

            made = secondStart - stream.avail_out;

            // Past the entry's last byte: the end of its block, then the empty stored block.
            for (int step = 0; step < 3 && firstResult == Z_OK && made == secondStart && ! firstEndsThere; ++step)
            {
                stream.avail_out = 0;
                const int result = inflate (&stream, Z_BLOCK);

                if (result != Z_OK && result != Z_BUF_ERROR)
                    break;

                firstEndsThere = stream.next_in == compressed + secondAt && (stream.data_type & 128) != 0
                                 && (stream.data_type & 63) == 0;
            }
        };

        const std::function<void()> inflateSecond = [&]
        {
            z_stream second {};

            if (inflateInit2 (&second, -15) != Z_OK)
                return;

            inflateValidate (&second, 0);
            second.next_in = const_cast<Bytef*> (compressed + secondAt);
            second.avail_in = uInt (compressedSize - secondAt);
            second.next_out = begin + secondStart;
            second.avail_out = uInt (capacity - secondStart);
            secondWhole = inflate (&second, Z_FINISH) == Z_STREAM_END;
            secondMade = capacity - secondStart - second.avail_out;
            inflateEnd (&second);
        };

        archive_body_compressor::runBoth (inflateFirst, inflateSecond);

        if (firstResult != Z_OK)
            done = true;

        if (! (firstEndsThere && secondWhole))
            return false;

        made = secondStart + secondMade;
        done = true;
        ++inflatedInTwo;
        return true;
    };

    while (! finished && (declaredEnd == 0 || total < declaredEnd))
    {
        // Before the declared end is known the body may grow up to one byte past the limit.
        const size_t keepUpTo = declaredEnd != 0 ? declaredEnd : bodyLimit + 1;

        if (total == capacity)
        {
            if (capacity >= keepUpTo)
                return inflatesTooFar();

            reserve (std::min (keepUpTo, std::max (capacity * 2, firstBlock)));
        }

        const size_t room = std::min ({ capacity, keepUpTo }) - total;
        stream.next_out = body.bytes.get() + total;
        stream.avail_out = uInt (std::min (room, largestStep));
        const int result = inflate (&stream, Z_NO_FLUSH);
        const size_t produced = std::min (room, largestStep) - size_t (stream.avail_out);
        total += produced;
        finished = result != Z_OK || (produced == 0 && stream.avail_in == 0);

        if (total > bodyLimit)
            return inflatesTooFar();

        const std::uint8_t* begin = body.bytes.get();

        if (! tableKnown)
        {
            const std::uint8_t* cursor = begin;
            std::uint32_t tableSize = 0;

            if (readVarint (cursor, begin + total, tableSize))
            {
                tableKnown = true;
                tableEnd = size_t (cursor - begin) + size_t (tableSize);

                if (beyondReach ("its object table", tableEnd))
                    return false;

                if (tableEnd > bodyLimit)
                    return tooLarge ("its object table", tableEnd);

                reserve (std::min (tableEnd + longestVarint + rootRoom, bodyLimit + 1));
                begin = body.bytes.get();
            }
            else if (total >= longestVarint)
            {
                why = "its body does not begin with the length of its object table";
                return false;
            }
        }

        // With no helper thread the two parts would only be inflated one after the other.
        if (tableKnown && ! splitTried && archive_body_compressor::threadCount() > 1)
        {
            splitTried = true;

            if (inflateInTwo (total, finished) && total > bodyLimit)
                return inflatesTooFar();
        }

        if (tableKnown && declaredEnd == 0 && total > tableEnd)
        {
            const std::uint8_t* cursor = begin + tableEnd;
            std::uint32_t rootSize = 0;

            if (readVarint (cursor, begin + total, rootSize))
            {
                declaredEnd = size_t (cursor - begin) + size_t (rootSize);

                if (beyondReach ("its body", declaredEnd))
                    return false;

                if (declaredEnd > bodyLimit)
                    return tooLarge ("its body", declaredEnd);

                reserve (declaredEnd);
            }
            else if (total >= tableEnd + longestVarint)
            {
                why = "its body does not give the length of its root fields after its object table";
                return false;
            }
        }
    }

    // (Inflated in two, the body may hold bytes past its declared end.)
    const size_t kept = declaredEnd != 0 ? std::min (total, declaredEnd) : total;

    // Bytes after the declared end are counted against the limit but not kept.
    if (! finished)
    {
        juce::HeapBlock<Bytef> scratch (firstBlock);

        for (;;)
        {
            stream.next_out = scratch.get();
            stream.avail_out = uInt (firstBlock);
            const int result = inflate (&stream, Z_NO_FLUSH);
            const size_t produced = firstBlock - size_t (stream.avail_out);
            total += produced;

            if (total > bodyLimit)
                return inflatesTooFar();

            if (result != Z_OK || (produced == 0 && stream.avail_in == 0))
                break;
        }
    }

    body.size = kept;
    inflated = total;
    return true;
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
        return refuse ("it does not begin with the magic \"VSt2\"");

    // What the file this archive belongs to may still inflate to.
    const size_t limit = size_t (std::min<std::uint64_t> (open->getLeft (prim::OpenContext::Cost::inflatedBytes),
                                                          std::numeric_limits<size_t>::max() / 2));
    const auto refusedBy = [&] (std::string what, std::uint64_t amount)
    {
        if (open->charge (prim::OpenContext::Cost::inflatedBytes, amount, what))
            open->refuseBeyond (prim::OpenContext::Cost::inflatedBytes, what);

        return refuse (open->getProblem());
    };

    std::uint8_t storedDigest[16] = {};
    r.source->read (storedDigest, 16);

    // A memory stream's bytes are read where they lie; any other stream is read into a block.
    juce::MemoryBlock compressed;
    const std::uint8_t* compressedData = nullptr;
    size_t compressedSize = 0;

    if (auto* memory = dynamic_cast<juce::MemoryInputStream*> (r.source))
    {
        const juce::int64 position = memory->getPosition();
        const auto total = memory->getDataSize();

        if (position < 0 || std::uint64_t (position) > total)
            return refuse ("it ends within its header");

        if (total - size_t (position) > limit)
            return refusedBy ("its compressed body", total - size_t (position));

        compressedData = static_cast<const std::uint8_t*> (memory->getData()) + position;
        compressedSize = total - size_t (position);
        memory->setPosition (juce::int64 (total));
    }
    else
    {
        if (! readCompressed (*r.source, compressed, limit))
        {
            open->refuseBeyond (prim::OpenContext::Cost::inflatedBytes, "its compressed body");
            return refuse (open->getProblem());
        }

        compressedData = static_cast<const std::uint8_t*> (compressed.getData());
        compressedSize = compressed.getSize();
    }

    // A large body is inflated on one thread while its digest is computed on another (nothing
    // of it is read before the digest has been compared); with no helper thread the digest
    // comes first, so that a damaged file is refused before anything is inflated.
    juce::MemoryBlock digest;
    bool inflated = false;
    r.takeBody();
    const std::function<void()> computeDigest = [&] { digest = md5Of (compressedData, compressedSize); };
    std::string inflateProblem;
    size_t inflatedBytes = 0;
    const std::function<void()> inflateTheBody = [&]
    {
        inflated = inflateBody (compressedData, compressedSize, *r.body, limit, inflatedBytes, inflateProblem);
    };

    if (compressedSize >= archive_body_compressor::largeEntrySize && archive_body_compressor::threadCount() > 1)
        archive_body_compressor::runBoth (inflateTheBody, computeDigest);
    else
    {
        computeDigest();

        if (digest.getSize() == 16 && std::memcmp (digest.getData(), storedDigest, 16) == 0)
            inflateTheBody();
    }

    if (digest.getSize() != 16 || std::memcmp (digest.getData(), storedDigest, 16) != 0)
        return refuse ("its digest does not match its compressed body");

    if (! inflated)
        return refuse (inflateProblem.empty() ? std::string ("its body does not inflate") : inflateProblem);

    const std::uint8_t* const begin = r.bytes();
    const std::uint8_t* const end = begin + r.bodySize();
    const std::uint8_t* cursor = begin;
    std::uint32_t tableSize = 0;

    if (! readVarint (cursor, end, tableSize) || tableSize > size_t (end - cursor))
        return refuse ("its object table runs past the end of its body");

    const std::uint8_t* const tableEnd = cursor + tableSize;

    // Every byte inflated is the file's, those past the declared end included.
    if (! open->charge (prim::OpenContext::Cost::inflatedBytes, inflatedBytes, "its body"))
        return refuse (open->getProblem());

    // The objects this file may still hold.
    const auto objectLimit = size_t (std::min<std::uint64_t> (open->getLeft (prim::OpenContext::Cost::objects),
                                                              std::numeric_limits<size_t>::max()));

    while (cursor < tableEnd)
    {
        const std::uint8_t* entry = cursor;
        std::uint32_t length = 0;

        // The records inside an entry are checked when the entry is parsed, or at the end
        // of the load for an entry that nothing referred to.
        if (! readLength (cursor, tableEnd, length) || length > size_t (tableEnd - cursor))
            return refuse ("object " + std::to_string (r.objectEntries.size()) + " of its table runs past the table's end");

        // The rest of the table is not walked: a table of millions of empty entries would
        // cost its reader that walk for nothing.
        if (r.objectEntries.size() >= objectLimit)
        {
            open->refuseBeyond (prim::OpenContext::Cost::objects, "its object table");
            return refuse (open->getProblem());
        }

        r.objectEntries.push_back (std::uint32_t (entry - begin));
        cursor += length;
    }

    r.loadedObjects.assign (r.objectEntries.size(), LoadedObject {});
    r.entryParsed.assign (r.objectEntries.size(), 0);

    std::uint32_t rootSize = 0;

    if (! readVarint (cursor, end, rootSize) || rootSize > size_t (end - cursor)
        || ! parseRecords (r.rootFields, cursor, rootSize))
    {
        r.rootFields.clear();
        return refuse ("its root fields are malformed");
    }

    // The objects the body lists are the file's.
    if (! open->charge (prim::OpenContext::Cost::objects, r.objectEntries.size(), "its object table"))
        return refuse (open->getProblem());

    // Loading an archive written by this program parses each entry about once per
    // reference, and each reference takes bytes of the body; a body that asks for far
    // more work than its size is built to exhaust the reader.
    r.workLeft = 8 * std::uint64_t (r.bodySize()) + 4096;
    r.elementMemoryLeft = bodyElementMemory (std::uint64_t (r.bodySize()));
    r.headerOk = true;
    return true;
}

size_t TwoWayArchive::bodiesInflatedInTwo() noexcept
{
    return inflatedInTwo.load();
}

std::vector<size_t> TwoWayArchive::keptBodyCapacities()
{
    return BodyBytes::Kept::keptCapacities();
}

void TwoWayArchive::releaseBody() noexcept
{
    if (reader == nullptr)
        return;

    reader->rootFields.clear();
    readerFields = &reader->rootFields;
    readerPending = nullptr;
    reader->giveBody();
}

std::unique_ptr<ArchiveSlice> TwoWayArchive::findField (std::string_view key)
{
    ArchiveSlice slice;

    if (! takeField (key, slice))
        return nullptr;

    return std::make_unique<ArchiveSlice> (slice.name, slice.data, slice.length);
}

bool TwoWayArchive::takeFieldSlowly (std::string_view key, ArchiveSlice& slice)
{
    if (reader == nullptr || readerFields == nullptr)
        return false;

    // The records passed over come before those still pending.
    if (! readerFields->isEmpty() && readerFields->takeInto (key, slice))
        return true;

    return readerPending != nullptr && takePendingField (*readerPending, key, slice);
}

bool TwoWayArchive::loadInt32Rows (const std::string_view* keys, size_t keyCount, std::int32_t* values, size_t rowCount)
{
    if (! isLoading())
        return false;

    const size_t count = rowCount * keyCount;

    for (size_t i = 0; i < count;)
    {
        // Fields in place while the next pending record is the key asked for, its zero
        // byte, length 5, the Int32 code and four value bytes.
        if (readerPending != nullptr && readerFields != nullptr && readerFields->isEmpty())
        {
            const std::uint8_t* cursor = readerPending->cursor;
            const std::uint8_t* const end = readerPending->end;

            for (; i < count; ++i)
            {
                const std::string_view key = keys[i % keyCount];
                const size_t n = key.size();

                if (size_t (end - cursor) < n + 7 || cursor[n + 1] != 5
                    || cursor[n + 2] != std::uint8_t (ArchiveValueType::Int32) || ! keyAt (cursor, key))
                    break;

                std::uint32_t bits = 0;
                if constexpr (std::endian::native == std::endian::little)
                    std::memcpy (&bits, cursor + n + 3, 4);
                else
                    bits = prim::readLittleEndian<std::uint32_t> (cursor + n + 3);
                values[i] = std::int32_t (bits);
                cursor += n + 7;
            }

            readerPending->cursor = cursor;

            if (i == count)
                break;
        }

        // Any other form, or a field among those passed over: as load takes it.
        if (! load (keys[i % keyCount], values[i]))
            return false;

        ++i;
    }

    return true;
}

bool TwoWayArchive::takePendingField (PendingRecords& pending, std::string_view key, ArchiveSlice& slice)
{
    auto& r = *reader;
    const std::uint8_t* const end = pending.end;
    jassert (std::memchr (key.data(), 0, key.size()) == nullptr);

    while (pending.cursor < end)
    {
        const std::uint8_t* const cursor = pending.cursor;
        const bool atCursor = size_t (end - cursor) > key.size() && keyAt (cursor, key);
        const std::uint8_t* const zero = atCursor ? cursor + key.size() : findKeyEnd (cursor, end);
        std::uint32_t length = 0;
        const std::uint8_t* payload = zero != nullptr ? zero + 1 : nullptr;

        if (zero == nullptr || ! readLength (payload, end, length) || length > size_t (end - payload))
        {
            // The rest of the entry is unusable, and so is the body.
            pending.cursor = end;
            markMalformed();
            return false;
        }

        pending.cursor = payload + length;
        const std::string_view name (reinterpret_cast<const char*> (cursor), size_t (zero - cursor));

        if (atCursor)
        {
            slice = ArchiveSlice (name, payload, std::int32_t (length));
            return true;
        }

        // A record passed over is kept, for a later field may ask for it: the room the kept
        // records take beyond the arena's first chunk is charged as the arena grows (each slice
        // of room as a record kept), so a run of records no field asks for costs no more than
        // its file may have.
        const std::uint64_t heldBefore = std::max (r.sliceArena.held(), SliceArena::unchargedSlices);
        ArchiveSlice* const passed = r.sliceArena.make (name, payload, std::int32_t (length));

        if (r.sliceArena.held() > heldBefore
            && ! chargePassedRecords ((r.sliceArena.held() - heldBefore) * prim::costs::passedRecordMemory, key))
        {
            pending.cursor = end;
            return false;
        }

        readerFields->appendBorrowed (passed);
    }

    return false;
}

bool TwoWayArchive::chargePassedRecords (std::uint64_t bytes, std::string_view key)
{
    if (open == nullptr)
        return true;

    const auto what = [key] { return "the list of records passed over on the way to archive field \"" + std::string (key) + "\""; };

    if (open->charge (prim::OpenContext::Cost::elementMemory, bytes, what))
        return true;

    refuse (open->getProblem());
    std::cout << "Error: " << what() << " takes more memory than its file may have (" << loadProblem
              << "); the archive is not loaded." << std::endl;
    markMalformed();
    return false;
}

bool TwoWayArchive::validReference (const ArchiveSlice& slice, std::uint32_t& index) const noexcept
{
    return reader != nullptr && slice.readReference (index) && index < reader->objectEntries.size();
}

TwoWayArchive::EntryFields::EntryFields (TwoWayArchive& archive) noexcept
    : owner (archive)
{
    const auto m = owner.reader->sliceArena.mark();
    mark.chunk = m.chunk;
    mark.next = m.next;
}

TwoWayArchive::EntryFields::~EntryFields()
{
    // Records that no field was asked of are still checked, as if the entry had been parsed
    // whole.
    if (pending.cursor < pending.end)
    {
        size_t records = 0;

        if (! countRecords (pending.cursor, size_t (pending.end - pending.cursor), records))
            owner.markMalformed();
    }

    list.clear();
    owner.reader->sliceArena.release ({ mark.chunk, mark.next });
}

bool TwoWayArchive::parseEntry (std::uint32_t index, EntryFields& fields)
{
    auto& r = *reader;
    const std::uint8_t* const begin = r.bytes();
    const std::uint8_t* const bodyEnd = begin + r.bodySize();
    const std::uint8_t* cursor = begin + r.objectEntries[index];
    std::uint32_t length = 0;

    if (! readLength (cursor, bodyEnd, length) || length > size_t (bodyEnd - cursor))
    {
        markMalformed();
        return false;
    }

    // The records are parsed as the fields are taken (and the rest when fields goes).
    fields.pending = { cursor, cursor + length };
    r.entryParsed[index] = 1;
    return true;
}

bool TwoWayArchive::unparsedEntriesAreSound() const noexcept
{
    const auto& r = *reader;
    const std::uint8_t* const begin = r.bytes();
    const std::uint8_t* const end = begin + r.bodySize();

    for (size_t i = 0; i < r.objectEntries.size(); ++i)
    {
        if (r.entryParsed[i] != 0)
            continue;

        const std::uint8_t* cursor = begin + r.objectEntries[i];
        std::uint32_t length = 0;
        size_t records = 0;

        if (! readVarint (cursor, end, length) || length > size_t (end - cursor) || ! countRecords (cursor, length, records))
            return false;
    }

    return true;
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

bool TwoWayArchive::xmlTextIsSafe (const ArchiveSlice& slice, const juce::String& text)
{
    const XmlTextRisk risk = scanXmlText (text, maximumDepth);

    if (risk == XmlTextRisk::none)
        return true;

    const std::string field = slice.name.empty() ? std::string ("an archive field")
                                                 : "archive field \"" + std::string (slice.name) + "\"";
    std::cout << "Error: the XML text of " << field << " " << describeXmlTextRisk (risk, maximumDepth)
              << "; the archive is not loaded." << std::endl;
    markMalformed();
    return false;
}

std::uint64_t TwoWayArchive::bodyElementMemory (std::uint64_t bodyBytes) noexcept
{
    return elementMemoryPerBodyByte * bodyBytes + (std::uint64_t (1) << 20);
}

void TwoWayArchive::countWrittenSequence (std::uint64_t count, std::uint64_t elementSize) noexcept
{
    writtenElementMemory += elementMemoryOf (count, elementSize);
}

void TwoWayArchive::countWrittenXml (const juce::String& text)
{
    // The load charges the text, then parses it charging each node: the same parse counts
    // them here.
    writtenElementMemory += xmlTextMemoryOf (text.getNumBytesAsUTF8());
    const std::function<bool (std::uint64_t)> count = [this] (std::uint64_t bytes)
    {
        writtenElementMemory += bytes;
        ++writtenXmlObjects;
        return true;
    };
    parseXmlCounting (text, count);
}

bool TwoWayArchive::chargeXmlText (const ArchiveSlice& slice)
{
    if (open == nullptr || slice.length <= 0)
        return true;

    const std::string field = slice.name.empty() ? std::string ("an archive field")
                                                 : "archive field \"" + std::string (slice.name) + "\"";

    if (open->charge (prim::OpenContext::Cost::elementMemory, xmlTextMemoryOf (std::uint64_t (slice.length)),
                      "the XML text of " + field))
        return true;

    refuse (open->getProblem());
    std::cout << "Error: the XML text of " << field << " is longer than its file may have (" << loadProblem
              << "); the archive is not loaded." << std::endl;
    markMalformed();
    return false;
}

bool TwoWayArchive::parseXmlField (const ArchiveSlice& slice, const juce::String& text,
                                   std::unique_ptr<juce::XmlElement>& element)
{
    const std::string what = slice.name.empty() ? std::string ("an XML node of an archive field")
                                                : "an XML node of archive field \"" + std::string (slice.name) + "\"";
    // Each node is one object and holds its memory; a charge refused ends the parse, and its
    // words are the context's.
    bool charged = true;
    const std::function<bool (std::uint64_t)> charge = [this, &what, &charged] (std::uint64_t bytes)
    {
        charged = open == nullptr || open->chargeMade (1, bytes, [&what] { return what; });
        return charged;
    };
    auto parsed = parseXmlCounting (text, charge);

    if (! charged)
    {
        refuse (open->getProblem());
        std::cout << "Error: the XML text of " << (slice.name.empty() ? std::string ("an archive field") : "archive field \"" + std::string (slice.name) + "\"")
                  << " makes more nodes than its file may have (" << loadProblem << "); the archive is not loaded." << std::endl;
        markMalformed();
        return false;
    }

    element = std::move (parsed);
    return true;
}

bool TwoWayArchive::chargeElementMemory (std::uint64_t count, std::uint64_t elementSize, const ArchiveSlice& slice)
{
    if (reader == nullptr)
        return false;

    const std::uint64_t bytes = elementMemoryOf (count, elementSize);

    if (reader->malformed)
        return false;

    const bool byBody = bytes > reader->elementMemoryLeft;
    const auto fieldName = [&slice]
    {
        return slice.name.empty() ? std::string ("an archive field") : "archive field \"" + std::string (slice.name) + "\"";
    };

    if (! byBody && open->charge (prim::OpenContext::Cost::elementMemory, bytes, [&] {
            return fieldName() + " declares " + std::to_string (count) + " elements and";
        }))
    {
        reader->elementMemoryLeft -= bytes;
        return true;
    }

    const std::string field = fieldName();

    if (byBody)
        refuse (field + " declares " + std::to_string (count) + " elements (" + std::to_string (bytes)
                + " bytes of memory), more than a body of this size can hold");
    else
        refuse (open->getProblem());

    std::cout << "Error: the arrays up to " << field << " ask for more memory than "
              << (byBody ? "a file of this size can need" : "its file may still give them") << " ("
              << loadProblem << "); the archive is not loaded." << std::endl;
    markMalformed();
    return false;
}

bool TwoWayArchive::refuse (std::string why)
{
    if (loadProblem.empty())
        loadProblem = std::move (why);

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
    readLength (cursor, begin + r.bodySize(), length);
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
namespace
{
    // The bytes of one row as saveInt32Rows saves it: per key the key, its zero byte, the
    // length 5, the Int32 code and four value bytes.
    size_t int32RowBytes (const TwoWayArchive::Int32Rows& table) noexcept
    {
        size_t bytes = 0;

        for (size_t k = 0; k < table.keyCount; ++k)
            bytes += table.keys[k].size() + 1 + 1 + 1 + 4;

        return bytes;
    }

    // Appends rows as saveInt32Rows saves them, a chunk at a time; chunkMade is called after
    // each chunk.
    template <class Append, class ChunkMade>
    void encodeInt32Rows (const TwoWayArchive::Int32Rows& table, Append&& append, ChunkMade&& chunkMade)
    {
        // One row, with the places of the values.
        std::vector<std::uint8_t> pattern;
        std::vector<size_t> valueAt;

        for (size_t k = 0; k < table.keyCount; ++k)
        {
            pattern.insert (pattern.end(), table.keys[k].begin(), table.keys[k].end());
            pattern.push_back (0);
            pattern.push_back (1 + 4);
            pattern.push_back (std::uint8_t (ArchiveValueType::Int32));
            valueAt.push_back (pattern.size());
            pattern.resize (pattern.size() + 4);
        }

        constexpr size_t chunkBytes = size_t (16) << 10;
        const size_t rowBytes = pattern.size();
        jassert (rowBytes == int32RowBytes (table));
        const size_t rowsPerChunk = std::max<size_t> (1, chunkBytes / rowBytes);
        std::vector<std::uint8_t> chunk (rowsPerChunk * rowBytes);

        for (size_t first = 0; first < table.rowCount; first += rowsPerChunk)
        {
            const size_t rows = std::min (rowsPerChunk, table.rowCount - first);
            std::uint8_t* p = chunk.data();
            const std::int32_t* row = table.values + first * table.keyCount;

            for (size_t r = 0; r < rows; ++r, p += rowBytes, row += table.keyCount)
            {
                std::memcpy (p, pattern.data(), rowBytes);

                for (size_t k = 0; k < table.keyCount; ++k)
                {
                    const auto v = std::uint32_t (row[k]);
                    std::uint8_t* at = p + valueAt[k];
                    at[0] = std::uint8_t (v);
                    at[1] = std::uint8_t (v >> 8);
                    at[2] = std::uint8_t (v >> 16);
                    at[3] = std::uint8_t (v >> 24);
                }
            }

            append (chunk.data(), size_t (p - chunk.data()));
            chunkMade();
        }
    }

    bool sameTable (const TwoWayArchive::Int32Rows& a, const TwoWayArchive::Int32Rows& b) noexcept
    {
        return a.keys == b.keys && a.keyCount == b.keyCount && a.values == b.values && a.rowCount == b.rowCount;
    }
}

void TwoWayArchive::saveInt32Rows (const std::string_view* keys, size_t keyCount, const std::int32_t* values, size_t rowCount)
{
    if (! isWriting() || keyCount == 0)
        return;

    ArchiveBytes& bytes = fieldBytes();
    const Int32Rows table { keys, keyCount, values, rowCount };
    const auto offerMade = [&]
    {
        if (&bytes == streamTap && bytes.size() > streamTapNext)
            offerTappedFields();
    };

    // Rows told ahead are copied from the bytes made of them, when they come where told.
    if (auto* ahead = writer->ahead.get())
    {
        const size_t n = ahead->next;

        if (n < ahead->tables.size() && sameTable (ahead->tables[n], table) && &bytes == ahead->buffer
            && bytes.size() == ahead->at + ahead->tableStarts[n])
        {
            constexpr size_t chunkBytes = size_t (16) << 10;
            const std::uint8_t* from = ahead->bytes->data() + ahead->tableStarts[n];
            const std::uint8_t* const end = ahead->bytes->data() + ahead->tableStarts[n + 1];

            for (; from < end; from += chunkBytes)
            {
                bytes.append (from, std::min (chunkBytes, size_t (end - from)));
                offerMade();
            }

            if (++ahead->next == ahead->tables.size())
                writer->endAhead (true);

            return;
        }

        writer->endAhead (false);
    }

    if (rowCount == 0)
        return;

    // Rows are made in a small buffer and appended a chunk at a time; a streaming save is
    // offered what each chunk finishes.
    encodeInt32Rows (table, [&] (const std::uint8_t* data, size_t size) { bytes.append (data, size); }, offerMade);
}

void TwoWayArchive::willSaveInt32Rows (const Int32Rows* tables, size_t tableCount, size_t fieldsBefore)
{
    if (! isWriting())
        return;

    auto& w = *writer;
    w.endAhead (false);

    // Only the fields of an open entry are offered to a streaming save.
    if (w.stream == nullptr || w.openEntries.empty() || tableCount == 0
        || writerFields != w.depthBuffers[w.openEntries.back().level].get())
        return;

    size_t total = 0;

    for (size_t t = 0; t < tableCount; ++t)
        total += int32RowBytes (tables[t]) * tables[t].rowCount;

    // Rows of less than a large entry's size may leave the entry small: not worth it.
    if (total < archive_body_compressor::largeEntrySize)
        return;

    auto ahead = std::make_unique<WriterState::AheadRows>();
    ahead->bytes = std::make_shared<std::vector<std::uint8_t>>();
    auto& made = *ahead->bytes;
    made.reserve (total);

    for (size_t t = 0; t < tableCount; ++t)
    {
        ahead->tables.push_back (tables[t]);
        ahead->tableStarts.push_back (made.size());

        if (tables[t].keyCount > 0)
            encodeInt32Rows (tables[t], [&made] (const std::uint8_t* data, size_t size) { made.insert (made.end(), data, data + size); },
                             [] {});
    }

    ahead->tableStarts.push_back (made.size());

    w.streamAfter (w.openEntries.back());

    if (w.offeredBuffer != writerFields)
        return;

    ahead->buffer = writerFields;
    ahead->at = writerFields->size() + fieldsBefore;
    streamTap = w.offeredBuffer;
    streamTapNext = 0;
    w.stream->offerAhead (ahead->at, ahead->bytes);
    w.ahead = std::move (ahead);
}

size_t TwoWayArchive::sizeOfPointerField (std::string_view key, size_t count) noexcept
{
    // The key and its zero byte, the length, then the list: its leading zero byte and per
    // pointer a record of five bytes (the UInt32 code and the object's number).
    const size_t payload = 1 + count * (1 + 1 + 4);
    return key.size() + 1 + varintSize (payload) + payload;
}

void TwoWayArchive::endLongRecord (ArchiveBytes& bytes, size_t lengthAt, size_t length)
{
    if (length > std::numeric_limits<std::uint32_t>::max())
    {
        writer->failed = true;
        return;
    }

    std::uint8_t prefix[5];
    size_t prefixSize = 0;

    for (auto v = std::uint32_t (length); ; v >>= 7)
    {
        if (v < 0x80)
        {
            prefix[prefixSize++] = std::uint8_t (v);
            break;
        }

        prefix[prefixSize++] = std::uint8_t (v | 0x80);
    }

    bytes.insert (lengthAt + 1, prefixSize - 1, 0);
    std::memcpy (bytes.data() + lengthAt, prefix, prefixSize);
}

std::uint32_t TwoWayArchive::newObjectEntry()
{
    auto& w = *writer;

    if (w.objectEntries.size() >= std::numeric_limits<std::uint32_t>::max())
        w.failed = true;

    w.objectEntries.emplace_back();
    return std::uint32_t (w.objectEntries.size() - 1);
}

void TwoWayArchive::prefetchSavedObject (const void* address) const noexcept
{
    if (address == nullptr)
        return;

    __builtin_prefetch (address);
    writer->objectIndex.prefetch (address);
}

bool TwoWayArchive::findOrRememberSavedObject (const void* address, const std::type_info& root, std::uint32_t& index)
{
    // A new object is given the entry newObjectEntry makes next.
    index = std::uint32_t (writer->objectEntries.size());
    return writer->objectIndex.findOrInsert (address, root, index);
}

bool TwoWayArchive::finishWriting()
{
    streamTap = nullptr;
    writer->destination->write (magicV2, 4);
    auto& w = *writer;
    std::uint64_t tableSize = 0;

    if (! w.measureBody (tableSize))
        return false;

    written = { tableSize + w.rootFields.size() + 10, w.objectEntries.size() + writtenXmlObjects, writtenElementMemory };

    // A body whose sequences take more memory than its size allows is refused by the load.
    if (writtenElementMemory > bodyElementMemory (tableSize + w.rootFields.size()))
        return false;

    // The compressor reads the body straight from the entries, in index order: the same
    // bytes assembleBody makes, without a copy of the whole body.
    std::vector<archive_body_compressor::ReadyBlocks> ready;
    const std::vector<std::uint64_t> starts = w.segmentStarts (tableSize, ready);
    std::vector<std::uint8_t> compressed;
    // The blocks still missing are made while the stream's last blocks are.
    const auto streamMade = [&w]
    {
        if (w.stream != nullptr)
            w.stream->finish();
    };
    const bool ok = archive_body_compressor::compress (w.bodyRuns (tableSize), starts, compressed, true, ready, streamMade);
    w.releaseBody();
    writerFields = &w.rootFields;
    return ok && writeDigestAndBytes (compressed, *writer->destination);
}

void TwoWayArchive::offerTappedFields()
{
    streamTapNext = writer->stream->offer (streamTap->data(), streamTap->size());
}

void TwoWayArchive::beginStreaming()
{
    if (archive_body_compressor::threadCount() > 1 && writer->objectEntries.empty())
        writer->stream = std::make_unique<archive_body_compressor::BlockStream>();
}

bool TwoWayArchive::sealBody (const std::vector<std::uint8_t>& body, juce::OutputStream& destination)
{
    return destination.write (magicV2, 4) && writeSealedBody (body, destination);
}

bool TwoWayArchive::assembleBody (std::vector<std::uint8_t>& body)
{
    auto& w = *writer;
    std::uint64_t tableSize = 0;

    if (! w.measureBody (tableSize))
        return false;

    body.clear();
    body.reserve (size_t (tableSize) + w.rootFields.size() + 10);
    appendVarint (body, std::uint32_t (tableSize));

    for (auto& e : w.objectEntries)
    {
        appendVarint (body, std::uint32_t (e.size));

        if (e.size > 0)
            body.insert (body.end(), e.data, e.data + e.size);
    }

    appendVarint (body, std::uint32_t (w.rootFields.size()));
    body.insert (body.end(), w.rootFields.begin(), w.rootFields.end());
    written = { body.size(), w.objectEntries.size() + writtenXmlObjects, writtenElementMemory };

    w.releaseBody();
    writerFields = &w.rootFields;
    return writtenElementMemory <= bodyElementMemory (body.size());
}

bool TwoWayArchive::writeSealedBody (const std::vector<std::uint8_t>& body, juce::OutputStream& destination)
{
    std::vector<std::uint8_t> compressed;
    const bool ok = archive_body_compressor::compress ({ ArchiveBodyRun { body.data(), body.size(), 0, false } },
                                                       archive_body_compressor::segmentStarts (body.data(), body.size()),
                                                       compressed);
    return ok && writeDigestAndBytes (compressed, destination);
}

bool TwoWayArchive::writeDigestAndBytes (const std::vector<std::uint8_t>& compressed, juce::OutputStream& destination)
{
    const juce::MemoryBlock digest = md5Of (compressed.data(), compressed.size());

    return destination.write (digest.getData(), digest.getSize())
        && destination.write (compressed.data(), compressed.size());
}

//==============================================================================
TwoWayArchive::FieldListScope::FieldListScope (TwoWayArchive& archive, ArchiveSliceList& list, PendingRecords* pending)
    : owner (archive), previous (archive.readerFields), previousPending (archive.readerPending)
{
    owner.readerFields = &list;
    owner.readerPending = pending;
}

TwoWayArchive::FieldListScope::~FieldListScope()
{
    owner.readerFields = previous;
    owner.readerPending = previousPending;
}

TwoWayArchive::RecordScope::RecordScope (TwoWayArchive& archive, ArchiveRecord& record)
    : owner (archive), target (record), previous (archive.writerFields)
{
    owner.writerFields = &bytes;
}

TwoWayArchive::RecordScope::~RecordScope()
{
    owner.writerFields = previous;
    ArchiveSliceList written;

    if (! parseRecords (written, bytes.data(), bytes.size()))
        return;

    for (auto* f = written.first(); f != nullptr; f = f->next)
    {
        auto field = std::make_unique<ArchiveRecord> (f->name);
        field->payload.assign (f->data, f->data + f->length);
        target.fields.push_back (std::move (field));
    }
}

TwoWayArchive::EntryScope::EntryScope (TwoWayArchive& archive, std::uint32_t index)
    : owner (archive), entry (index), previous (archive.writerFields)
{
    auto& w = *owner.writer;
    const auto level = size_t (w.depth);

    while (w.depthBuffers.size() <= level)
        w.depthBuffers.push_back (std::make_unique<ArchiveBytes>());

    auto& buffer = *w.depthBuffers[level];
    buffer.clear();
    owner.writerFields = &buffer;

    if (w.stream != nullptr)
        w.entryOpened (index, level);
}

TwoWayArchive::EntryScope::~EntryScope()
{
    auto& w = *owner.writer;
    auto& buffer = *owner.writerFields;

    // A large entry keeps its buffer (a copy would be one more pass over it); the depth
    // takes a spare one.
    if (buffer.size() >= archive_body_compressor::largeEntrySize)
    {
        auto& memory = *w.memory;
        memory.largeEntries.push_back (std::move (buffer));
        const ArchiveBytes& kept = memory.largeEntries.back();
        w.objectEntries[entry] = { kept.data(), kept.size() };

        if (! memory.spareBuffers.empty())
        {
            buffer = std::move (memory.spareBuffers.back());
            memory.spareBuffers.pop_back();
        }
    }
    else
        w.objectEntries[entry] = { w.entryStore.add (buffer.data(), buffer.size()), buffer.size() };

    buffer.clear();
    owner.writerFields = previous;

    if (w.stream != nullptr)
    {
        w.entryFinished();

        if (owner.streamTap != w.offeredBuffer)
        {
            owner.streamTap = w.offeredBuffer;
            owner.streamTapNext = 0;
        }
    }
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
