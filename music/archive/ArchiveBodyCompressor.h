#pragma once

#include <cstddef>
#include <cstdint>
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
// A body of at most blockSize bytes is one deflate run. A larger body is cut into blocks of
// blockSize bytes, deflated on several threads: each block is raw deflate at the default
// level with the 32 KiB of body before it as preset dictionary, ended by a sync flush (the
// last by the stream's end); the blocks follow the zlib header and the Adler-32 of the whole
// body ends the stream. Any inflater reads it as one stream, and the bytes depend only on
// the body, not on the number of threads that made them.
namespace archive_body_compressor
{
    constexpr size_t blockSize = size_t (256) << 10;
    constexpr size_t dictionarySize = size_t (32) << 10;

    // Appends the compressed stream to out. useThreads false compresses every block on the
    // calling thread (the same bytes). False when zlib fails or the body is too large.
    bool compress (const std::vector<ArchiveBodyRun>& runs, std::vector<std::uint8_t>& out, bool useThreads = true);

    // Threads a large body is compressed on, the calling thread included (at least 1).
    int threadCount();
}
