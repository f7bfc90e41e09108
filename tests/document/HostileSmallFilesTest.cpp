// Small pictures and archive bodies that claim far more than they hold: each is built here and
// read by the document's readers, which refuse it (what they cost is measured by
// BM_HostileSmallFiles in bench_document).

#include "document/ImageCheck.h"
#include "document/Vl2NotationFlow.h"

#include "engraving/PieceFixtures.h"
#include "music/ArchiveFixtures.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileSmallFiles.h"

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using hostilefiles::Bytes;
using hostilefiles::md5Of;

bool readsAsPayload (const Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    Vl2NotationFlow::Ptr flow = new Vl2NotationFlow (piecetest::context(), nullptr);
    NotationArchiveContext context { &piecetest::context(), nullptr };
    testing::internal::CaptureStdout();
    const bool ok = readNotationPayload (in, *flow, &context);
    testing::internal::GetCapturedStdout();
    return ok;
}

// Whether the bytes read as a graph that holds anything.
bool readsAsGraph (const Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    menc::Music music (graph::analysisNodeFactory());
    return readMusicGraphArchive (in, music, nullptr) && ! music.isEmpty();
}
} // namespace

TEST (HostileSmallFiles, ArchiveBodiesThatClaimTooMuchAreRefused)
{
    constexpr std::uint32_t megabyte = 1u << 20;
    struct Row
    {
        const char* name;
        std::function<Bytes()> make;
    };
    const Row rows[] = {
        { "a table declaring 255 MiB", [] { return hostilefiles::archiveDeclaring (255 * megabyte, 64, md5Of); } },
        { "a table declaring 255 MiB and holding it",
          [] { return hostilefiles::archiveDeclaring (255 * megabyte, std::uint64_t (255) * megabyte, md5Of); } },
        { "a table declaring 33 MiB and holding it",
          [] { return hostilefiles::archiveDeclaring (33 * megabyte, std::uint64_t (33) * megabyte, md5Of); } },
        { "16 empty objects, then 255 MiB past the declared end",
          [] { return hostilefiles::archiveDeclaring (16, std::uint64_t (255) * megabyte, md5Of); } },
        { "a table of 3 M empty objects",
          [] { return hostilefiles::archiveDeclaring (3 * megabyte, std::uint64_t (3) * megabyte + 1, md5Of); } },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const Bytes bytes = row.make();
        EXPECT_LT (bytes.size(), size_t (1) << 20);
        EXPECT_FALSE (readsAsPayload (bytes));
        EXPECT_FALSE (readsAsGraph (bytes));
    }
}

TEST (HostileSmallFiles, TheDeclaredLengthsBoundTheInflating)
{
    const auto headerLoads = [] (const Bytes& bytes)
    {
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        TwoWayArchive archive (in, nullptr);
        archive.setBodyLimit (TwoWayArchive::graphBodyLimit);
        return archive.loadHeader() && archive.findField ("") == nullptr;
    };
    // A body declaring 16 empty objects and an empty root: what follows the declared end is
    // not kept, but counts against the limit.
    EXPECT_TRUE (headerLoads (hostilefiles::archiveDeclaring (16, 4096, md5Of)));
    EXPECT_FALSE (headerLoads (hostilefiles::archiveDeclaring (16, TwoWayArchive::graphBodyLimit, md5Of)));
    // Past the limit by the first length: refused whatever follows.
    EXPECT_FALSE (headerLoads (hostilefiles::archiveDeclaring (std::uint32_t (TwoWayArchive::graphBodyLimit), 64, md5Of)));
}

TEST (HostileSmallFiles, AProgressiveJpegCutShortFailsAtItsFirstWarning)
{
    const Bytes jpeg = hostilefiles::progressiveJpegClaiming (6000, 4000);
    EXPECT_LT (jpeg.size(), size_t (200));
    const DecodedPicture picture = decodePicture (jpeg.data(), jpeg.size());
    EXPECT_FALSE (picture.image.isValid());
    EXPECT_EQ (picture.problem, "damaged or truncated JPEG picture");
}
