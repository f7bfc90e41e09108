#pragma once

// How archive_fuzzer reads its input, shared with the seed writer and the seed check.
//
// The first byte (the selector) chooses how the rest is used:
//   bits 0-1: 0 the rest is a whole archive (magic, digest, compressed body);
//             1 the rest is the compressed stream, behind a magic and a correct digest;
//             2 or 3 the rest is the inflated body, compressed and digested here, so that
//             the mutations land in the body parser and the fields, past inflation;
//   bit 2:    "VSt1" instead of "VSt2" as the magic of modes 1 to 3;
//   bit 3:    the root is an archive_test::Graph (polymorphic nodes), else an
//             archive_test::Everything (every bind kind).

#include "music/ArchiveFixtures.h"
#include "music/ArchiveTestTypes.h"

#include <cstddef>
#include <cstdint>

namespace archive_fuzz
{
    enum : std::uint8_t
    {
        wholeArchive = 0,
        compressedStream = 1,
        inflatedBody = 2,
        versionOne = 4,
        graphRoot = 8
    };

    // The most an input may inflate to: the rest of its open context's allowance is spent
    // before the load, so that each run stays short.
    constexpr size_t bodyLimit = size_t (1) << 20;

    inline void keepOnly (prim::OpenContext& open, std::uint64_t inflatable)
    {
        const auto cost = prim::OpenContext::Cost::inflatedBytes;
        if (open.getLeft (cost) > inflatable)
            open.charge (cost, open.getLeft (cost) - inflatable, "the fuzzer's reserve");
    }

    // The archive bytes that an input stands for.
    inline archive_fixtures::Bytes archiveOf (const std::uint8_t* data, size_t size)
    {
        using namespace archive_fixtures;

        if (size < 1)
            return {};

        const std::uint8_t selector = data[0];
        const Bytes rest (data + 1, data + size);
        const char* magic = (selector & versionOne) != 0 ? "VSt1" : "VSt2";

        switch (selector & 3)
        {
            case wholeArchive:     return rest;
            case compressedStream: return packCompressed (rest, magic);
            default:               return pack (rest, magic);
        }
    }

    // Loads the input into its root type; true when the archive loaded.
    inline bool loadInput (const std::uint8_t* data, size_t size)
    {
        if (size < 1)
            return false;

        const archive_fixtures::Bytes archive = archiveOf (data, size);
        archive_test::Pool pool;
        prim::OpenContext open ("fuzz input", archive.size());
        keepOnly (open, bodyLimit);

        if ((data[0] & graphRoot) != 0)
        {
            archive_test::Graph graph;
            return archive_fixtures::loadArchive (archive, graph, &pool, open);
        }

        archive_test::Everything everything;
        return archive_fixtures::loadArchive (archive, everything, &pool, open);
    }
}
