#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One run of an archive body: the shortest varint of prefix (when hasPrefix), then size
// bytes at data. A saved body is a sequence of runs: the table length, each object entry
// with its length, the root field list with its length.
struct ArchiveBodyRun
{
    const std::uint8_t* data = nullptr;
    size_t size = 0;
    std::uint32_t prefix = 0;
    bool hasPrefix = false;
};

// Compresses an archive body into one zlib stream at zlib's default level.
//
// A body of at most blockSize bytes is one deflate run. A larger body is cut into segments:
// one starts at the body's start, and the bytes of every object entry of at least
// largeEntrySize bytes (after its length) are a segment of their own, so the segments
// alternate: the even ones (from 0) hold lengths and small entries, the odd ones the bytes
// of a large entry. Each segment is cut into blocks from its own start, of blockSize bytes
// in an even segment and entryBlockSize in an odd one (a large entry is mostly written in
// one burst at the end of a save, its fields after its children, and its long runs of
// references and rows are deflate's slowest input: finer blocks spread them over every
// thread at once). The blocks are deflated on several threads: each is raw deflate at the default level with
// the 32 KiB of its segment before it as preset dictionary (a segment's first block has
// none), ended by a sync flush (the body's last block by the stream's end); the blocks
// follow the zlib header and the Adler-32 of the whole body ends the stream. Any inflater
// reads it as one stream, and the bytes depend only on the body, not on the number of
// threads that made them nor on when each block was made.
//
// A large entry's segment and the one after it do not depend on the bytes before them, so a
// save compresses their full blocks while the rest of the body is still being written (see
// BlockStream).
namespace archive_body_compressor
{
    constexpr size_t blockSize = size_t (256) << 10;
    constexpr size_t entryBlockSize = size_t (64) << 10;
    constexpr size_t dictionarySize = size_t (32) << 10;
    constexpr size_t largeEntrySize = blockSize;

    // The size of the blocks of the segment of the given index (see above).
    constexpr size_t blockSizeOfSegment (size_t index) noexcept { return index % 2 == 0 ? blockSize : entryBlockSize; }

    // One compressed block: its deflate bytes, the Adler-32 and size of its input.
    struct Block
    {
        std::vector<std::uint8_t> bytes;
        unsigned long adler = 0;
        size_t size = 0;
        bool ok = false;
    };

    // Blocks made in advance for the segment that starts at body offset start: its first
    // blocks, in order (never its last block).
    struct ReadyBlocks
    {
        std::uint64_t start = 0;
        std::vector<const Block*> blocks;
    };

    // Where the segments of a body start: 0, then the start and the end of the bytes of each
    // object entry of at least largeEntrySize bytes. A body whose table cannot be read is one
    // segment.
    std::vector<std::uint64_t> segmentStarts (const std::uint8_t* body, size_t size);

    // For a load that inflates the body in two: the first object entry of at least
    // largeEntrySize bytes among the first available bytes of a body, where its bytes end in
    // the body, and how many blocks the compressor cuts the body into before that end (each
    // ended by a sync flush). False when those bytes show no such entry.
    bool firstLargeEntry (const std::uint8_t* body, size_t available, std::uint64_t& end, size_t& blocksBefore);

    // Appends the compressed stream to out. useThreads false compresses every block on the
    // calling thread (the same bytes). False when zlib fails or the body is too large.
    // segmentStarts begins with 0 and rises; ready holds blocks already made for some of
    // the segments. The first form compresses the body as one segment.
    bool compress (const std::vector<ArchiveBodyRun>& runs, std::vector<std::uint8_t>& out, bool useThreads = true);
    // untilReady, when given, is called once the blocks missing from ready are made and
    // before any block of ready is read: it waits until they are made (see
    // BlockStream::finish), so that the calling thread compresses first.
    bool compress (const std::vector<ArchiveBodyRun>& runs, const std::vector<std::uint64_t>& segmentStarts,
                   std::vector<std::uint8_t>& out, bool useThreads = true, const std::vector<ReadyBlocks>& ready = {},
                   const std::function<void()>& untilReady = {});

    // Threads a large body is compressed on, the calling thread included (at least 1): the
    // CPUs the process may use (usableCpus), at most 8.
    int threadCount();

    // The CPUs the process may run on: those of its affinity mask (taskset, a container's
    // cpuset), fewer when its control group's CPU quota allows less time than they give
    // (the quota over its period, rounded up); at least 1. Read from the system each call.
    int usableCpus();

    // The same from facts given: affinityCount CPUs allowed (0 when unknown, then
    // hardwareThreads), and the quota texts of the process's control group and its
    // ancestors, each as the group's "cpu.max" holds it ("max 100000" or "150000 100000";
    // a version 1 group's quota and period joined by a space, "-1 100000" for none). Texts
    // that do not read as a quota are passed over.
    int usableCpus (int affinityCount, int hardwareThreads, const std::vector<std::string>& quotas);

    // How many blocks made ahead (BlockStream::offerAhead) were confirmed in this process.
    size_t confirmedAheadBlocks() noexcept;

    // Runs job (0) to job (count - 1), on helper threads when they are free, and returns
    // when every one has ended; an exception of a job is thrown on only then (the first
    // one's when several threw), on the calling thread.
    void runEach (size_t count, const std::function<void (size_t)>& job);

    // Runs both, one on a helper thread when one is free, and returns when both have; an
    // exception of either is thrown on only then (the first's when both threw).
    void runBoth (const std::function<void()>& first, const std::function<void()>& second);

    //==========================================================================
    // Compresses the full blocks of segments while a save is still writing the body. Each
    // block is handed to the helper threads once its segment holds bytes past its end, so a
    // segment's last block is never made here. A segment is begun with a key that the writer
    // maps to its place in the body at the end, and the size of its blocks. Two segments may be open at once: one of
    // runs appended in order, whose data must stay where it is until finish has returned (or
    // the stream is destroyed), and one offered from a buffer that grows and may move, whose
    // blocks are copied out as they are handed on.
    class BlockStream
    {
    public:
        BlockStream();
        ~BlockStream();

        BlockStream (const BlockStream&) = delete;
        BlockStream& operator= (const BlockStream&) = delete;

        // Ends the current segment of runs (if any) and begins one.
        void beginSegment (std::uint64_t key, size_t segmentBlockSize);
        bool inSegment() const noexcept { return current != nullptr; }
        void append (const ArchiveBodyRun& run);

        // Ends the offered segment (if any) and begins one; offer hands on the segment's
        // bytes so far (the earlier ones unchanged) from wherever they are now, and returns
        // the size past which the next offer hands on a block.
        void beginOfferedSegment (std::uint64_t key, size_t segmentBlockSize);
        void endOfferedSegment() noexcept;
        size_t offer (const std::uint8_t* bytes, size_t size);

        // Bytes that the offered segment will hold from offset at on, told before the bytes
        // before them are offered: the full blocks that lie within them with their
        // dictionary, except the one that ends them, are handed on at once (later offers
        // pass over them). They are made for nothing until confirmAhead (true) says that
        // the segment holds those very bytes there; confirmAhead (false), the offered
        // segment's end and close drop them unconfirmed.
        void offerAhead (std::uint64_t at, std::shared_ptr<const std::vector<std::uint8_t>> bytes);
        void confirmAhead (bool stands) noexcept;

        // Ends the segments: nothing more is appended or offered.
        void close() noexcept;

        // Closes, and waits until every block handed out is made (making those no helper
        // took).
        void finish();

        struct Segment;

        // After close: the blocks made for the segment of the key, or none; they are read
        // only after finish. A key begun more than once names the segment begun last.
        std::vector<const Block*> blocksOf (std::uint64_t key) const;

        // After close: the keys of the segments that have blocks, rising.
        std::vector<std::uint64_t> keys() const;

    private:
        std::vector<std::unique_ptr<Segment>> segments;
        Segment* current = nullptr;
        Segment* offered = nullptr;

        Segment& newSegment (std::uint64_t key, size_t segmentBlockSize);
        void handOutBlocks();
        void dropUnconfirmed() noexcept;
    };
}
