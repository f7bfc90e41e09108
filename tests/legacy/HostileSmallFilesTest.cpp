// Previous-generation documents of a few hundred kilobytes whose archive body declares or
// inflates to hundreds of megabytes are refused by the declared sizes, before they are
// inflated (what they cost is measured by BM_HostileSmallFiles in bench_legacy).

#include "legacy/Vl2Archive.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileSmallFiles.h"

#include <gtest/gtest.h>

namespace
{
using hostilefiles::Bytes;
using hostilefiles::md5Of;
} // namespace

TEST (HostileSmallFiles, OldDocumentsClaimingHundredsOfMegabytesAreRefused)
{
    constexpr std::uint32_t megabyte = 1u << 20;
    const std::pair<const char*, Bytes> rows[] = {
        { "declaring 255 MiB", hostilefiles::archiveDeclaring (255 * megabyte, 64, md5Of) },
        { "declaring and holding 255 MiB", hostilefiles::archiveDeclaring (255 * megabyte, std::uint64_t (255) * megabyte, md5Of) },
        { "declaring and holding 65 MiB", hostilefiles::archiveDeclaring (65 * megabyte, std::uint64_t (65) * megabyte, md5Of) },
        { "a table of 4 M empty objects", hostilefiles::archiveDeclaring (4 * megabyte, std::uint64_t (4) * megabyte + 1, md5Of) },
    };
    for (const auto& [name, bytes] : rows)
    {
        SCOPED_TRACE (name);
        EXPECT_LT (bytes.size(), size_t (1) << 20);
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        Vl2DocumentFile file;
        EXPECT_FALSE (readVl2DocumentFile (in, file, nullptr));
    }
}
