#include "ArchiveFixtures.h"
#include "support/FileContext.h"
#include "ArchiveTestTypes.h"
#include "music/archive/ArchiveBodyCompressor.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
 #include <sched.h>
#endif

namespace music_archive_block_deflate_test
{

using namespace archive_fixtures;
using namespace archive_test;

namespace
{
    struct ItemsAndBlob
    {
        std::vector<std::unique_ptr<OwnedItem>> items;
        juce::MemoryBlock blob;
        void serialize (TwoWayArchive& a) { a.bind ("items", items); a.bind ("blob", blob); }
    };

    // Items with varied values and a blob of which a share is random (so the body does not
    // compress to nothing) and the rest repeats (so matches reach back across blocks).
    ItemsAndBlob makeRoot (int itemCount, size_t blobBytes)
    {
        ItemsAndBlob root;
        for (int i = 0; i < itemCount; ++i)
        {
            root.items.push_back (std::make_unique<OwnedItem>());
            root.items.back()->v = (i * 7919) % 100003;
        }
        juce::Random random (29);
        root.blob.setSize (blobBytes);
        for (size_t i = 0; i < blobBytes; ++i)
            root.blob[i] = i % 3000 < 1000 ? char (random.nextInt (256)) : char ('a' + i % 23);
        return root;
    }

    // A score-like save: a small root holding a container that saves its many children
    // first, then fields of its own (one per value), as a music graph does. With many
    // values its own entry is large and is only finished at the end of the save; with few,
    // the finished children still come to more than a block. A blob saved on its own entry
    // before the container is a large entry that is finished at once.
    struct Container
    {
        std::vector<std::unique_ptr<OwnedItem>> items;
        std::vector<std::int32_t> values;

        void serialize (TwoWayArchive& a)
        {
            a.bind ("items", items);
            if (a.isLoading())
            {
                std::int32_t v = 0;
                while (a.load ("f", v))
                    values.push_back (v);
            }
            else
                for (auto& v : values)
                    a.save ("f", v);
        }
    };

    struct BlobHolder
    {
        juce::MemoryBlock blob;
        void serialize (TwoWayArchive& a) { a.bind ("blob", blob); }
    };

    struct ScoreLike
    {
        std::int32_t before = 3;
        std::unique_ptr<BlobHolder> blob;
        std::unique_ptr<Container> container;
        std::int32_t after = 4;

        void serialize (TwoWayArchive& a)
        {
            a.bind ("before", before);
            a.bind ("blob", blob);
            a.bind ("container", container);
            a.bind ("after", after);
        }
    };

    ScoreLike makeScoreLike (int items, int values, size_t blobBytes)
    {
        ScoreLike root;
        root.container = std::make_unique<Container>();
        for (int i = 0; i < items; ++i)
        {
            root.container->items.push_back (std::make_unique<OwnedItem>());
            root.container->items.back()->v = (i * 7919) % 100003;
        }
        for (int i = 0; i < values; ++i)
            root.container->values.push_back (std::int32_t ((std::int64_t (i) * 104729) % 65521));
        if (blobBytes > 0)
        {
            root.blob = std::make_unique<BlobHolder>();
            juce::Random random (11);
            root.blob->blob.setSize (blobBytes);
            for (size_t i = 0; i < blobBytes; ++i)
                root.blob->blob[i] = i % 2000 < 700 ? char (random.nextInt (256)) : char ('k' + i % 13);
        }
        return root;
    }

    std::string md5Hex (const Bytes& bytes)
    {
        return juce::MD5 (bytes.data(), bytes.size()).toHexString().toStdString();
    }

    // Inflates with the plain zlib reader, as any program would.
    bool zlibUncompress (const Bytes& archive, size_t expectedSize, Bytes& body)
    {
        body.assign (expectedSize + 1, 0);
        uLongf size = uLongf (body.size());
        const int result = uncompress (body.data(), &size, archive.data() + 20, uLong (archive.size() - 20));
        body.resize (size_t (size));
        return result == Z_OK;
    }
}

// A body below one block is compressed as one plain deflate run: its bytes are those saves
// have always made.
TEST (ArchiveBlockDeflate, SmallBodyBytesAreUnchanged)
{
    ItemsAndBlob root = makeRoot (4000, 40 * 1024);
    bool ok = false;
    const Bytes archive = saveArchive (root, &ok);
    ASSERT_TRUE (ok);
    EXPECT_LT (unpack (archive).size(), TwoWayArchive::compressionBlockSize);
    EXPECT_EQ (archive.size(), 32528u);
    EXPECT_EQ (md5Hex (archive), "6000d212cc6f789be1fddd2d4ad1e2dc");
}

// A body of several blocks is compressed on the helper threads: the bytes are the same on
// every save and with no helper at all, one stream that the plain zlib reader and the
// archive's own reader both read back whole.
TEST (ArchiveBlockDeflate, LargeBodyIsOneStreamWhateverTheThreads)
{
    ItemsAndBlob saved = makeRoot (30000, 1200 * 1024);
    bool ok = false;
    const Bytes archive = saveArchive (saved, &ok);
    ASSERT_TRUE (ok);
    EXPECT_EQ (saveArchive (saved), archive);

    const std::vector<std::uint8_t> body = writtenBody (saved);
    ASSERT_FALSE (body.empty());
    ASSERT_GT (body.size(), 5 * TwoWayArchive::compressionBlockSize);

    std::vector<std::uint8_t> serial;
    ASSERT_TRUE (archive_body_compressor::compress ({ ArchiveBodyRun { body.data(), body.size(), 0, false } },
                                                    archive_body_compressor::segmentStarts (body.data(), body.size()), serial, false));
    EXPECT_EQ (packCompressed (serial), archive);
    EXPECT_EQ (archive[20], 0x78);
    EXPECT_EQ (archive[21], 0x9C);

    Bytes inflated;
    ASSERT_TRUE (zlibUncompress (archive, body.size(), inflated));
    EXPECT_EQ (inflated, body);
    EXPECT_EQ (unpack (archive), body);

    juce::MemoryInputStream in (archive.data(), archive.size(), false);
    ItemsAndBlob loaded;
    auto readerContext = fileContext (in);
    TwoWayArchive reader (in, nullptr, *readerContext);
    ASSERT_TRUE (reader.readFromStream (loaded));
    ASSERT_EQ (loaded.items.size(), saved.items.size());
    EXPECT_EQ (loaded.items[12345]->v, saved.items[12345]->v);
    EXPECT_EQ (loaded.blob, saved.blob);
}

// Bodies made of many short runs, each with its length in front, around the block size:
// the block edges and their dictionaries fall inside runs and inside length prefixes.
TEST (ArchiveBlockDeflate, RunsAroundBlockEdgesReadBackWhole)
{
    constexpr size_t block = archive_body_compressor::blockSize;
    juce::Random random (5);
    Bytes pool (3 * block);
    for (auto& b : pool)
        b = std::uint8_t (random.nextInt (7));

    for (const size_t target : { block - 1, block, block + 1, 2 * block + 3, 3 * block })
    {
        SCOPED_TRACE (target);
        std::vector<ArchiveBodyRun> runs;
        Bytes expected;
        size_t taken = 0;
        for (size_t i = 0; expected.size() < target; ++i)
        {
            // A run of want bytes on the stream: with a one- or two-byte length in front when
            // such a length fits exactly, else bare.
            const size_t want = std::min<size_t> (i % 5 == 0 ? 300 : i % 97, target - expected.size());
            const size_t prefixSize = want >= 130 ? 2 : (want >= 2 && want <= 128 ? 1 : 0);
            const ArchiveBodyRun run { pool.data() + taken, want - prefixSize, std::uint32_t (want - prefixSize), prefixSize > 0 };
            if (run.hasPrefix)
            {
                const Bytes prefix = varint (run.prefix);
                ASSERT_EQ (prefix.size(), prefixSize);
                expected.insert (expected.end(), prefix.begin(), prefix.end());
            }
            expected.insert (expected.end(), run.data, run.data + run.size);
            runs.push_back (run);
            taken += run.size;
        }
        ASSERT_EQ (expected.size(), target);

        std::vector<std::uint8_t> threaded, serial;
        ASSERT_TRUE (archive_body_compressor::compress (runs, threaded, true));
        ASSERT_TRUE (archive_body_compressor::compress (runs, serial, false));
        EXPECT_EQ (threaded, serial);

        const Bytes archive = packCompressed (threaded);
        Bytes inflated;
        ASSERT_TRUE (zlibUncompress (archive, expected.size(), inflated));
        EXPECT_EQ (inflated, expected);
    }
}

// Where the segments of a body start: at 0, then at the start and the end of the bytes of
// each entry of at least a block; a body whose table cannot be read is one segment.
TEST (ArchiveBlockDeflate, SegmentsStartAroundLargeEntries)
{
    constexpr size_t large = archive_body_compressor::largeEntrySize;
    const Bytes small (100, 1), big (large, 2), bigger (large + 1, 3);

    struct Case
    {
        const char* name;
        Bytes body;
        std::vector<std::uint64_t> expected;
    };
    const Bytes twoLarge = body ({ small, big, bigger, small }, rootToObject0());
    const size_t t = varint (std::uint32_t (101 + 3 + large + 3 + large + 1 + 101)).size();
    const std::uint64_t bigStart = t + 101 + 3, bigEnd = bigStart + large, biggerStart = bigEnd + 3, biggerEnd = biggerStart + large + 1;
    const Case cases[] = {
        { "small entries only", body ({ small, small, small }, rootToObject0()), { 0 } },
        { "one less than a block", body ({ Bytes (large - 1, 4) }, rootToObject0()), { 0 } },
        { "two large entries", twoLarge, { 0, bigStart, bigEnd, biggerStart, biggerEnd } },
        { "table longer than the body", cat ({ varint (1000), small }), { 0 } },
        { "entry past its table", cat ({ varint (5), varint (200), small }), { 0 } },
        { "empty body", {}, { 0 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (archive_body_compressor::segmentStarts (c.body.data(), c.body.size()), c.expected);
    }
}

// A save compresses blocks while it is still writing the body: after an entry it takes to be
// large, and within that entry as its fields are saved. The bytes are those of the whole
// body compressed at once on one thread (by segment), whether the guess held or not, and
// the plain zlib reader and the archive's reader read them back whole.
TEST (ArchiveBlockDeflate, StreamedSaveMakesTheBytesOfTheWholeBody)
{
    struct Case
    {
        const char* name;
        int items, values;
        size_t blob;
        size_t segments;
    };
    const Case cases[] = {
        { "container large once finished", 60000, 70000, 0, 3 },
        { "container small with large children", 35000, 10, 0, 1 },
        { "large entry finished at once, then more", 60000, 70000, 300 * 1024, 5 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScoreLike saved = makeScoreLike (c.items, c.values, c.blob);
        bool ok = false;
        const Bytes archive = saveArchive (saved, &ok);
        ASSERT_TRUE (ok);

        const std::vector<std::uint8_t> body = writtenBody (saved);
        ASSERT_FALSE (body.empty());
        const auto starts = archive_body_compressor::segmentStarts (body.data(), body.size());
        EXPECT_EQ (starts.size(), c.segments);

        std::vector<std::uint8_t> serial;
        ASSERT_TRUE (archive_body_compressor::compress ({ ArchiveBodyRun { body.data(), body.size(), 0, false } }, starts, serial, false));
        EXPECT_EQ (packCompressed (serial), archive);

        Bytes inflated;
        ASSERT_TRUE (zlibUncompress (archive, body.size(), inflated));
        EXPECT_EQ (inflated, body);

        ScoreLike loaded;
        ASSERT_TRUE (loadArchive (archive, loaded));
        ASSERT_NE (loaded.container, nullptr);
        ASSERT_EQ (loaded.container->items.size(), saved.container->items.size());
        EXPECT_EQ (loaded.container->items.back()->v, saved.container->items.back()->v);
        EXPECT_EQ (loaded.container->values, saved.container->values);
        EXPECT_EQ (loaded.blob != nullptr, c.blob > 0);
        EXPECT_EQ (loaded.after, saved.after);
    }
}

// Blocks made in advance by a stream, from runs and from a buffer that moves as it grows,
// are the blocks the compressor makes itself: stitched in, they give the same stream.
TEST (ArchiveBlockDeflate, StreamedBlocksStitchIntoTheSameStream)
{
    constexpr size_t block = archive_body_compressor::blockSize;
    juce::Random random (17);
    Bytes pool (5 * block + 777);
    for (size_t i = 0; i < pool.size(); ++i)
        pool[i] = i % 900 < 300 ? std::uint8_t (random.nextInt (256)) : std::uint8_t ('a' + i % 19);

    // Segment 0: [0, 1000); segment 1: [1000, 1000 + 2 blocks + 5), offered from a buffer;
    // segment 2: the rest, appended as runs of 333 bytes.
    const std::uint64_t offeredStart = 1000, runsStart = offeredStart + 2 * block + 5;
    const std::vector<std::uint64_t> starts { 0, offeredStart, runsStart };

    archive_body_compressor::BlockStream stream;
    stream.beginOfferedSegment (1, archive_body_compressor::entryBlockSize);
    stream.beginSegment (2, archive_body_compressor::blockSize);
    std::vector<std::uint8_t> growing;
    for (std::uint64_t at = runsStart; at < pool.size(); at += 333)
    {
        stream.append ({ pool.data() + at, size_t (std::min<std::uint64_t> (333, pool.size() - at)), 0, false });
        if (growing.size() < runsStart - offeredStart)
        {
            // A new buffer each time, as a growing vector may move.
            std::vector<std::uint8_t> moved (pool.begin() + std::ptrdiff_t (offeredStart),
                                             pool.begin() + std::ptrdiff_t (std::min<std::uint64_t> (offeredStart + growing.size() + 4000, runsStart)));
            growing.swap (moved);
            stream.offer (growing.data(), growing.size());
        }
    }
    stream.finish();
    const auto offeredBlocks = stream.blocksOf (1), runBlocks = stream.blocksOf (2);
    EXPECT_EQ (offeredBlocks.size(), (runsStart - offeredStart - 1) / archive_body_compressor::entryBlockSize);
    EXPECT_EQ (runBlocks.size(), (pool.size() - runsStart - 1) / block);

    const std::vector<ArchiveBodyRun> runs { { pool.data(), pool.size(), 0, false } };
    std::vector<std::uint8_t> stitched, made;
    ASSERT_TRUE (archive_body_compressor::compress (runs, starts, stitched, true,
                                                    { { offeredStart, offeredBlocks }, { runsStart, runBlocks } }));
    ASSERT_TRUE (archive_body_compressor::compress (runs, starts, made, false));
    EXPECT_EQ (stitched, made);

    Bytes inflated;
    ASSERT_TRUE (zlibUncompress (packCompressed (stitched), pool.size(), inflated));
    EXPECT_EQ (inflated, pool);
}

// The blocks of a large entry's bytes (the odd segments) are finer than the others: the
// stream is exactly the blocks of each segment, cut from the segment's start at its own
// size, each deflated with the 32 KiB before it in its segment as dictionary.
TEST (ArchiveBlockDeflate, LargeEntryBytesAreCutIntoFinerBlocks)
{
    constexpr size_t block = archive_body_compressor::blockSize, entryBlock = archive_body_compressor::entryBlockSize;
    static_assert (entryBlock < block && entryBlock >= archive_body_compressor::dictionarySize);
    juce::Random random (23);
    Bytes pool (2 * block + 5 * entryBlock + 999);
    for (size_t i = 0; i < pool.size(); ++i)
        pool[i] = i % 700 < 200 ? std::uint8_t (random.nextInt (256)) : std::uint8_t ('c' + i % 11);

    const std::uint64_t entryStart = block + 300, entryEnd = entryStart + 4 * entryBlock + 77;
    const std::vector<std::uint64_t> starts { 0, entryStart, entryEnd };

    // The stream made block by block with plain zlib.
    Bytes expected { 0x78, 0x9C };
    for (size_t s = 0; s < starts.size(); ++s)
    {
        const std::uint64_t from = starts[s], to = s + 1 < starts.size() ? starts[s + 1] : pool.size();
        const size_t size = s % 2 == 0 ? block : entryBlock;
        EXPECT_EQ (archive_body_compressor::blockSizeOfSegment (s), size);
        for (std::uint64_t at = from; at < to; at += size)
        {
            const std::uint64_t end = std::min<std::uint64_t> (at + size, to);
            z_stream z {};
            ASSERT_EQ (deflateInit2 (&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
            if (at > from)
            {
                ASSERT_EQ (deflateSetDictionary (&z, pool.data() + at - archive_body_compressor::dictionarySize,
                                                 uInt (archive_body_compressor::dictionarySize)), Z_OK);
            }
            Bytes made (deflateBound (&z, uLong (end - at)) + 64);
            z.next_in = pool.data() + at;
            z.avail_in = uInt (end - at);
            z.next_out = made.data();
            z.avail_out = uInt (made.size());
            const bool last = end == pool.size();
            EXPECT_EQ (deflate (&z, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
            expected.insert (expected.end(), made.begin(), made.begin() + std::ptrdiff_t (made.size() - z.avail_out));
            deflateEnd (&z);
        }
    }
    const uLong adler = adler32 (adler32 (0, nullptr, 0), pool.data(), uInt (pool.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        expected.push_back (std::uint8_t (adler >> shift));

    const std::vector<ArchiveBodyRun> runs { { pool.data(), pool.size(), 0, false } };
    for (const bool threads : { false, true })
    {
        std::vector<std::uint8_t> made;
        ASSERT_TRUE (archive_body_compressor::compress (runs, starts, made, threads));
        EXPECT_EQ (made, expected) << (threads ? "threads" : "one thread");
    }
}

// The two jobs of a load (inflating, and the digest) run at once; an exception of one (an
// allocation a damaged file asks for) reaches the caller only once the other has finished,
// whichever thread ran it, and never ends the process.
TEST (ArchiveBlockDeflate, AnExceptionOfOneOfTwoJobsComesAfterBothHaveRun)
{
    for (const bool firstThrows : { true, false })
    {
        SCOPED_TRACE (firstThrows ? "the first throws" : "the second throws");
        std::atomic<bool> otherFinished { false };
        const std::function<void()> throwing = [] { throw std::bad_alloc(); };
        const std::function<void()> other = [&otherFinished]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            otherFinished = true;
        };
        bool caught = false;
        try
        {
            if (firstThrows)
                archive_body_compressor::runBoth (throwing, other);
            else
                archive_body_compressor::runBoth (other, throwing);
        }
        catch (const std::bad_alloc&)
        {
            caught = true;
            EXPECT_TRUE (otherFinished.load());
        }
        EXPECT_TRUE (caught);
    }
}

// Every block job of a save may throw (memory running out): the exception of a job run on a
// helper thread comes back to the caller once every job has ended, and the jobs after it
// still run, so that none is left using the caller's state.
TEST (ArchiveBlockDeflate, AnExceptionOfAHelperJobComesBackToTheCaller)
{
    if (archive_body_compressor::threadCount() < 2)
        GTEST_SKIP() << "no helper thread";

    constexpr size_t count = 64;
    const auto caller = std::this_thread::get_id();
    std::atomic<size_t> ran { 0 };
    std::atomic<bool> helperStarted { false };
    const std::function<void (size_t)> job = [&] (size_t i)
    {
        const bool onHelper = std::this_thread::get_id() != caller;

        // The caller's first job waits until a helper has taken one, so that some job is
        // sure to run on a helper thread.
        if (! onHelper && i == 0)
            while (! helperStarted.load())
                std::this_thread::yield();

        if (onHelper)
            helperStarted = true;

        ++ran;

        if (onHelper)
            throw std::bad_alloc();
    };

    bool caught = false;
    try
    {
        archive_body_compressor::runEach (count, job);
    }
    catch (const std::bad_alloc&)
    {
        caught = true;
    }
    EXPECT_TRUE (caught);
    EXPECT_EQ (ran.load(), count);

    // The helpers are still there for the next batch.
    std::atomic<size_t> again { 0 };
    archive_body_compressor::runEach (count, [&] (size_t) { ++again; });
    EXPECT_EQ (again.load(), count);
}

// The CPUs the compressor counts on: the affinity mask's, fewer under a control group's CPU
// quota (rounded up), never fewer than one; unknown affinity falls back to the hardware's
// threads, and quota texts that do not read are passed over.
TEST (ArchiveBlockDeflate, UsableCpusFollowTheAffinityAndTheQuota)
{
    struct Case
    {
        int affinity, hardware;
        std::vector<std::string> quotas;
        int expected;
    };
    const Case cases[] = {
        { 8, 64, {}, 8 },
        { 1, 64, {}, 1 },
        { 2, 64, { "max 100000" }, 2 },
        { 8, 64, { "100000 100000" }, 1 },
        { 8, 64, { "150000 100000" }, 2 },
        { 8, 64, { "50000 100000" }, 1 },
        { 8, 64, { "1000 100000" }, 1 },
        { 2, 64, { "400000 100000" }, 2 },
        { 8, 64, { "-1 100000" }, 8 },               // a version 1 group without a quota
        { 8, 64, { "300000 100000", "max 100000", "200000 100000" }, 2 },   // the tightest group
        { 8, 64, { "", "garbage", "100000", "100000 0", "12x 100000", "200000 -5" }, 8 },
        { 0, 6, {}, 6 },
        { 0, 0, {}, 1 },
        { 0, 6, { "250000 100000" }, 3 },
        { -3, 4, {}, 4 },
    };
    for (const Case& c : cases)
        EXPECT_EQ (archive_body_compressor::usableCpus (c.affinity, c.hardware, c.quotas), c.expected)
            << c.affinity << " " << c.hardware << " " << (c.quotas.empty() ? "" : c.quotas.front());
}

#if defined(__linux__)
// A thread pinned to one CPU (as taskset pins a process) counts one; pinned to two, at most
// two (a quota may leave fewer).
TEST (ArchiveBlockDeflate, UsableCpusOfAPinnedThread)
{
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    ASSERT_EQ (sched_getaffinity (0, sizeof (allowed), &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET (cpu, &allowed))
            cpus.push_back (cpu);
    ASSERT_FALSE (cpus.empty());

    for (size_t pinned = 1; pinned <= cpus.size(); ++pinned)
    {
        int counted = 0;
        std::thread thread ([&]
        {
            cpu_set_t set;
            CPU_ZERO (&set);
            for (size_t i = 0; i < pinned; ++i)
                CPU_SET (cpus[i], &set);
            if (sched_setaffinity (0, sizeof (set), &set) == 0)
                counted = archive_body_compressor::usableCpus();
        });
        thread.join();
        EXPECT_GE (counted, 1);
        EXPECT_LE (counted, int (pinned));
    }
}
#endif

} // namespace music_archive_block_deflate_test
