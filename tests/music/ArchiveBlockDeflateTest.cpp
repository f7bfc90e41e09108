#include "ArchiveFixtures.h"
#include "ArchiveTestTypes.h"
#include "music/archive/ArchiveBodyCompressor.h"

#include <gtest/gtest.h>

#include <zlib.h>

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

    std::vector<std::uint8_t> body;
    juce::MemoryOutputStream unused;
    TwoWayArchive walker (unused);
    ASSERT_TRUE (walker.writeBody (saved, body));
    ASSERT_GT (body.size(), 5 * TwoWayArchive::compressionBlockSize);

    std::vector<std::uint8_t> serial;
    ASSERT_TRUE (archive_body_compressor::compress ({ ArchiveBodyRun { body.data(), body.size(), 0, false } }, serial, false));
    EXPECT_EQ (packCompressed (serial), archive);
    EXPECT_EQ (archive[20], 0x78);
    EXPECT_EQ (archive[21], 0x9C);

    Bytes inflated;
    ASSERT_TRUE (zlibUncompress (archive, body.size(), inflated));
    EXPECT_EQ (inflated, body);
    EXPECT_EQ (unpack (archive), body);

    juce::MemoryInputStream in (archive.data(), archive.size(), false);
    ItemsAndBlob loaded;
    TwoWayArchive reader (in, nullptr);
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

} // namespace music_archive_block_deflate_test
