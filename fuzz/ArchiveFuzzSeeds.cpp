// archive_fuzz_seeds: writes the seed corpus of archive_fuzzer into a folder. Each root
// type's archive is written in each of the three input modes (whole archive, compressed
// stream, inflated body), so that every bind kind is in the seeds however the fuzzer
// reads them.
//
//   archive_fuzz_seeds <folder>

#include "ArchiveFuzzInput.h"
#include "SeedTool.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace
{
    using archive_fixtures::Bytes;

    bool writeSeed (const std::filesystem::path& path, std::uint8_t selector, const Bytes& content)
    {
        std::vector<std::uint8_t> seed { selector };
        seed.insert (seed.end(), content.begin(), content.end());
        return seed_tool::writeSeed (path, seed);
    }

    // The three modes of one archive.
    bool writeSeeds (const std::filesystem::path& folder, const std::string& name, std::uint8_t rootBits,
                     const Bytes& archive)
    {
        using namespace archive_fuzz;
        const Bytes compressed (archive.begin() + 20, archive.end());
        return writeSeed (folder / (name + ".archive"), wholeArchive | rootBits, archive)
            && writeSeed (folder / (name + ".compressed"), compressedStream | rootBits, compressed)
            && writeSeed (folder / (name + ".body"), inflatedBody | rootBits, archive_fixtures::unpack (archive));
    }
}

int main (int argc, char** argv)
{
    using namespace archive_fixtures;
    using namespace archive_test;

    const std::string usage = "usage: archive_fuzz_seeds <folder>\n"
                              "Writes the seed corpus of archive_fuzzer into the folder.\n";
    return seed_tool::main (argc, argv, usage, [] (const std::filesystem::path& folder)
    {
        // Every bind kind with a value, and with the defaults.
        Item shared;
        std::vector<Item> items;
        Everything full = makeEverything (shared, items);
        const std::uint8_t uuidBytes[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
        full.uuid = juce::Uuid (uuidBytes);
        full.xml = juce::parseXML ("<root a=\"1\"><child b='x'>text &amp; more</child><!-- note -->"
                                   "<![CDATA[<raw>]]><empty/></root>");
        Everything defaults;

        // Polymorphic nodes: shared, nested, pointing back at their parent, and null.
        Island island;
        Token token;
        token.parent = &island;
        Island inner;
        inner.kids = { &token };
        island.kids = { &token, &inner, nullptr };
        Graph graph;
        graph.nodes = { &island, &token };

        const bool ok = writeSeeds (folder, "everything", 0, saveArchive (full))
                     && writeSeeds (folder, "defaults", 0, saveArchive (defaults))
                     && writeSeeds (folder, "graph", archive_fuzz::graphRoot, saveArchive (graph));
        return ok;
    });
}
