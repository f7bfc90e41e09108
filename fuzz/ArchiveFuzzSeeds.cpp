// Writes the seed corpus of archive_fuzzer into the folder given as argument: archives
// of the fuzzer's root types, as bodies behind the selector byte.

#include "music/ArchiveFixtures.h"
#include "music/ArchiveTestTypes.h"

#include <fstream>
#include <string>

namespace
{
    void writeSeed (const std::string& path, std::uint8_t selector, const archive_fixtures::Bytes& body)
    {
        std::ofstream out (path, std::ios::binary);
        out.put (char (selector));
        out.write (reinterpret_cast<const char*> (body.data()), std::streamsize (body.size()));
    }
}

int main (int argc, char** argv)
{
    using namespace archive_fixtures;
    using namespace archive_test;

    if (argc < 2)
        return 1;

    const std::string folder = argv[1];

    Everything e;
    e.lock = true;
    e.text = "text";
    e.ratio = Ratio (1, 3);
    e.ints = { 1, 2 };
    e.nested = { { 1 }, {} };
    e.strings = { "a" };
    e.table = { { "k", "v" } };
    e.infos = { { "i", 1 } };
    Item item;
    e.item = e.sameItem = &item;
    e.itemArray = { &item, nullptr };
    e.itemList = { &item };
    e.owned = std::make_unique<OwnedItem>();
    e.ownedList.push_back (std::make_unique<OwnedItem>());
    e.optionalBlock = std::make_unique<juce::MemoryBlock> ("ab", 2);
    writeSeed (folder + "/everything", 2, unpack (saveArchive (e)));

    Island island;
    Token token;
    token.parent = &island;
    Island inner;
    inner.kids = { &token };
    island.kids = { &token, &inner, nullptr };
    Graph graph;
    graph.nodes = { &island, &token };
    writeSeed (folder + "/graph", 2 | 8, unpack (saveArchive (graph)));
    return 0;
}
