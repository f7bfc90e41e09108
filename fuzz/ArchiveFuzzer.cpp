// Feeds arbitrary bytes to the archive reader. The first byte chooses how the rest is
// used: as a whole archive, as the compressed stream behind a correct digest, or as the
// decompressed body (compressed and digested here), so that the fuzzer reaches the body
// parser without having to forge digests.

#include "music/ArchiveFixtures.h"
#include "music/ArchiveTestTypes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    using namespace archive_fixtures;

    if (size < 1)
        return 0;

    const std::uint8_t selector = data[0];
    const Bytes rest (data + 1, data + size);
    const char* magic = (selector & 4) != 0 ? "VSt1" : "VSt2";
    Bytes archive;

    switch (selector & 3)
    {
        case 0:  archive = rest; break;
        case 1:  archive = packCompressed (rest, magic); break;
        default: archive = pack (rest, magic); break;
    }

    const size_t limit = 1 << 20;
    archive_test::Pool pool;

    if ((selector & 8) != 0)
    {
        archive_test::Graph graph;
        loadArchive (archive, graph, &pool, limit);
    }
    else
    {
        archive_test::Everything everything;
        loadArchive (archive, everything, &pool, limit);
    }

    return 0;
}
