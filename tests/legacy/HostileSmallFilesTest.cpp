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

// Grade data of a few kilobytes whose XML holds hundreds of thousands or millions of empty
// elements: the text is charged as the memory of the string it becomes, each node as the
// parser makes it, and each grade report tree made from an assessment as it is made; the
// document is refused at the first charge past the file's allowance, naming it, and converts
// when they fit.
TEST (HostileSmallFiles, OldGradeDataIsChargedNodeByNodeAndTreeByTree)
{
    struct Row
    {
        const char* name;
        std::uint64_t elements;
        bool asAssessments;
        const char* refusal; // null: converts
    };
    const Row rows[] = {
        // 80 MB of text: more than the string it becomes may take.
        { "20 M empty elements", 20000000, false, "the XML text of archive field \"metaData\" needs 80,000,1" },
        { "20 M empty assessments", 20000000, true, "the XML text of archive field \"metaData\" needs 80,000,1" },
        { "2 M empty elements", 2000000, false, "an XML node of archive field \"metaData\" needs 1 object, more than the 0 left of the " },
        { "2 M empty assessments", 2000000, true, "an XML node of archive field \"metaData\" needs 1 object, more than the 0 left of the " },
        { "600,000 empty assessments", 600000, true, "an assessment of the grade report needs 1 object, more than the 0 left of the " },
        { "1,000 empty assessments", 1000, true, nullptr },
        { "600,000 empty elements", 600000, false, nullptr },
    };
    const modern::EngravingContext engraving;

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const Bytes bytes = hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (row.elements, row.asAssessments, md5Of);
        EXPECT_LT (bytes.size(), size_t (1) << 20);
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        Document document;
        const auto context = Document::makeOpenContext ("graded.vl2", juce::int64 (bytes.size()));
        const auto result = importVl2Document (document, in, engraving, context);
        ASSERT_EQ (result.wasOk(), row.refusal == nullptr) << result.getErrorMessage();
        const auto report = document.getGradeReportTree();

        if (row.refusal != nullptr)
        {
            EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not load Veltrana2 document. "));
            EXPECT_TRUE (result.getErrorMessage().containsIgnoreCase (row.refusal)) << result.getErrorMessage();
            EXPECT_EQ (report.getNumChildren(), 0);
            EXPECT_FALSE (report.hasProperty ("format"));
            continue;
        }

        EXPECT_EQ (report.getProperty ("title").toString(), "Elements");
        EXPECT_EQ (report.getNumChildren(), row.asAssessments ? int (row.elements) : 0);
        // The archive's objects, then every node of the XML (its elements and an attribute),
        // then a tree for each assessment.
        const auto nodes = row.elements + 6;
        EXPECT_GE (context->getSpent (prim::OpenContext::Cost::objects), nodes + (row.asAssessments ? row.elements : 0));
        EXPECT_LT (context->getSpent (prim::OpenContext::Cost::objects), nodes + (row.asAssessments ? row.elements : 0) + 64);
    }
}
