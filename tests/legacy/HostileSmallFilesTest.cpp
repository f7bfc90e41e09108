// Previous-generation documents of a few hundred kilobytes whose archive body declares or
// inflates to hundreds of megabytes are refused by the declared sizes, before they are
// inflated (what they cost is measured by BM_HostileSmallFiles in bench_legacy).

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "engraving/EngravingContext.h"
#include "legacy/Vl2Archive.h"
#include "legacy/Vl2Import.h"
#include "support/FileContext.h"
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
        EXPECT_FALSE (readVl2DocumentFile (in, file, nullptr, *fileContext (in)));
    }
}

// A question whose text would make a glyph per character, in a file of a few kilobytes: the
// characters are charged to the file's open context before any glyph is made, and the
// document is refused naming what exceeded what. Within the allowance the text converts.
TEST (HostileSmallFiles, OldTextBeyondItsFilesAllowanceIsRefusedBeforeAnyGlyphIsMade)
{
    struct Row
    {
        int characters;
        bool converts;
    };
    const Row rows[] = { { 1000, true }, { 1048576, false }, { 8 * 1048576, false } };
    const modern::EngravingContext engraving;

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.characters);
        const Bytes bytes = hostilefiles::oldDocumentWithQuestionText (row.characters);
        EXPECT_LT (bytes.size(), size_t (64) << 10);
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        Document document;
        const auto context = Document::makeOpenContext ("question.vl2", juce::int64 (bytes.size()));
        const auto result = importVl2Document (document, in, engraving, context);
        EXPECT_EQ (&document.getOpenContext(), context.get());
        ASSERT_EQ (result.wasOk(), row.converts) << result.getErrorMessage();

        if (row.converts)
        {
            const auto question = document.getDocumentBuffer()->getElementTree (0);
            EXPECT_EQ (Element::getBuffer (question)->size(), size_t (row.characters) + 1);
            EXPECT_EQ (context->getSpent (prim::OpenContext::Cost::characters), std::uint64_t (row.characters) + 1);
            continue;
        }

        const auto expected = "Could not load Veltrana2 document. The text of a question needs "
                              + juce::String (row.characters == 1048576 ? "1,048,576" : "8,388,608")
                              + " characters of text, more than the ";
        EXPECT_TRUE (result.getErrorMessage().startsWith (expected)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (" characters of text that a file of ")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().endsWith (" bytes may have.")) << result.getErrorMessage();
        EXPECT_EQ (document.getDocumentBuffer()->size(), 0u);
    }
}
