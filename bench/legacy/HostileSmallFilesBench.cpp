// Previous-generation documents under 1 MB whose archive body claims or inflates to 255 MB,
// read as opening them does: each must be refused within 1 s and 200 MB
// (support/HostileFileBench.h).

#include "bench/EngravingContexts.h"
#include "document/Vl2NotationFlow.h"
#include "legacy/Vl2Archive.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileFileBench.h"
#include "support/HostileSmallFiles.h"

namespace
{
using hostilefiles::Bytes;
constexpr std::uint32_t megabyte = 1u << 20;

using hostilefiles::md5Of;

void readOldDocument (const Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    Vl2DocumentFile record;
    const NotationArchiveContext context { &benchcontext::withoutFonts(), nullptr };
    benchmark::DoNotOptimize (readVl2DocumentFile (in, record, &context));
}

const bool registered = hostilebench::registerCases ({
    { "old_document_declaring_255MB", [] { return hostilefiles::archiveDeclaring (255 * megabyte, 64, md5Of); }, readOldDocument },
    { "old_document_inflating_to_255MB",
      [] { return hostilefiles::archiveDeclaring (255 * megabyte, std::uint64_t (255) * megabyte, md5Of); }, readOldDocument },
    { "old_document_inflating_to_120MB",
      [] { return hostilefiles::archiveDeclaring (120 * megabyte, std::uint64_t (120) * megabyte, md5Of); }, readOldDocument },
    { "old_document_of_64MB_empty_objects",
      [] { return hostilefiles::archiveDeclaring (64 * megabyte - 16, std::uint64_t (64) * megabyte - 15, md5Of); }, readOldDocument },
});
} // namespace
