#include "legacy/LegacyBytes.h"
#include "legacy/LegacyFuzzInput.h"
#include "support/HostileSmallFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace legacy_bytes;

namespace
{
const juce::File corpus()
{
    return juce::File (VELTRANA_SOURCE_DIR).getChildFile ("fuzz/corpus/legacy");
}

struct Seed
{
    std::string name;
    std::uint8_t selector;
    Bytes content;
};

// The byte-built seeds of legacy_fuzzer: a document and an outer record, whole and as
// inflated bodies, in both versions.
std::vector<Seed> byteBuiltSeeds()
{
    using namespace legacy_fuzz;
    std::vector<Seed> seeds;

    for (int version : { 2, 1 })
    {
        Table t;
        t.version = version;
        const auto root = document (t);
        const std::string v = "-v" + std::to_string (version);
        const std::uint8_t one = version == 1 ? versionOne : 0;
        seeds.push_back ({ "document" + v + ".archive", 0, t.archive (root) });
        seeds.push_back ({ "document" + v + ".body", std::uint8_t (inflatedBody | one), t.body (root) });
        seeds.push_back ({ "file" + v + ".archive", outerRecord, documentFile (t.archive (root)) });
    }

    // An older document of a few KB holding a progressive JPEG of 6000 x 4000 whose scans
    // repeat (65 KB once inflated): its picture is refused by what its scans would cost.
    seeds.push_back ({ "old-document-repeated-scans.archive", outerRecord,
                       hostilefiles::oldDocumentWithPicture (hostilepictures::repeatedScanJpeg (6000, 4000, 65000),
                                                             juce::Uuid ("5ca25ca25ca25ca25ca25ca25ca25ca2")) });

    // The tools' example files.
    const std::pair<const char*, const char*> examples[] = {
        { "make-vl2-every-class.archive", "tools/examples/make-vl2/every-class.vlt" },
        { "make-vl2-old-assignment.archive", "tools/examples/vlt-dump/old-assignment.vlt" },
    };

    for (auto [name, path] : examples)
    {
        juce::MemoryBlock example;
        if (juce::File (VELTRANA_SOURCE_DIR).getChildFile (path).loadFileAsData (example))
        {
            auto* p = static_cast<const std::uint8_t*> (example.getData());
            seeds.push_back ({ name, outerRecord, Bytes (p, p + example.getSize()) });
        }
    }

    return seeds;
}
} // namespace

// The picture of the tool's examples: an 8 by 6 grey JPEG image (VELTRANA_WRITE_LEGACY_SEEDS=1
// writes it).
TEST (LegacyFuzzSeeds, ToolExamplePictureIsAJpegImage)
{
    const auto file = juce::File (VELTRANA_SOURCE_DIR).getChildFile ("tools/examples/make-vl2/picture.jpg");

    if (std::getenv ("VELTRANA_WRITE_LEGACY_SEEDS") != nullptr)
    {
        juce::Image picture (juce::Image::RGB, 8, 6, false);
        picture.clear (picture.getBounds(), juce::Colour (128, 128, 128));
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (picture, out));
    }

    juce::FileInputStream in (file);
    ASSERT_TRUE (in.openedOk());
    const juce::Image decoded = juce::JPEGImageFormat().decodeImage (in);
    EXPECT_EQ (decoded.getWidth(), 8);
    EXPECT_EQ (decoded.getHeight(), 6);
}

// The committed seeds are the byte-built ones (VELTRANA_WRITE_LEGACY_SEEDS=1 rewrites them).
TEST (LegacyFuzzSeeds, ByteBuiltSeedsAreInTheCorpus)
{
    const bool write = std::getenv ("VELTRANA_WRITE_LEGACY_SEEDS") != nullptr;

    for (const auto& seed : byteBuiltSeeds())
    {
        Bytes expected { seed.selector };
        expected.insert (expected.end(), seed.content.begin(), seed.content.end());
        const auto file = corpus().getChildFile (seed.name);

        if (write)
        {
            corpus().createDirectory();
            ASSERT_TRUE (file.replaceWithData (expected.data(), expected.size())) << seed.name;
        }

        juce::MemoryBlock stored;
        ASSERT_TRUE (file.loadFileAsData (stored)) << seed.name;
        EXPECT_EQ (Bytes (static_cast<const std::uint8_t*> (stored.getData()),
                          static_cast<const std::uint8_t*> (stored.getData()) + stored.getSize()),
                   expected)
            << seed.name;
    }
}

// Every input of the corpus loads as the fuzzer reads it, or the seeds no longer reach the
// reader's bodies.
TEST (LegacyFuzzSeeds, EverySeedLoads)
{
    const auto files = corpus().findChildFiles (juce::File::findFiles, false);
    EXPECT_GE (files.size(), int (byteBuiltSeeds().size()));

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_TRUE (legacy_fuzz::loadInput (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()))
            << file.getFileName();
    }
}
