// Previous-generation documents of a few hundred kilobytes whose archive body declares or
// inflates to hundreds of megabytes are refused by the declared sizes, before they are
// inflated (what they cost is measured by BM_HostileSmallFiles in bench_legacy).

#include "analysis/AnalysisError.h"
#include "analysis/GradeData.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "engraving/EngravingContext.h"
#include "legacy/Vl2Archive.h"
#include "legacy/Vl2Import.h"
#include "legacy/Vl2Model.h"
#include "music/archive/ArchiveXml.h"
#include "support/FileContext.h"
#include "support/HeapInUse.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileSmallFiles.h"

#include <gtest/gtest.h>

namespace
{
using hostilefiles::Bytes;
using hostilefiles::md5Of;
} // namespace

// What a counted sequence's element costs is a fixed amount, the same in every build (the table
// of costs): each amount still covers what the element takes in this build, and not twice over.
TEST (HostileSmallFiles, TheTableOfCostsCoversWhatSequenceElementsTake)
{
    using archive_detail::sequenceElementMemory;
    struct Row
    {
        const char* name;
        std::uint64_t charged, held;
    };
    const Row rows[] = {
        { "a reference", sequenceElementMemory<Vl2FlowObject*>(), sizeof (Vl2FlowObject*) },
        { "an identifier", sequenceElementMemory<juce::Uuid>(), sizeof (juce::Uuid) },
        { "a nested sequence", sequenceElementMemory<std::vector<int>>(), sizeof (std::vector<int>) },
        { "an error of the analysis", sequenceElementMemory<AnalysisError>(), sizeof (AnalysisError) },
        { "the font of an older character", sequenceElementMemory<Vl2Font>(), sizeof (Vl2Font) },
        { "a 32-bit value", sequenceElementMemory<std::int32_t>(), 4 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_GE (row.charged, row.held);
        EXPECT_LT (row.charged, 2 * row.held);
    }
}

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
// parser makes it (an object and the memory it holds), and each grade report tree made from
// an assessment as it is made (the same); the document is refused at the first charge past
// the file's allowance, naming it, and converts when they fit.
TEST (HostileSmallFiles, OldGradeDataIsChargedNodeByNodeAndTreeByTree)
{
    struct Row
    {
        const char* name;
        std::uint64_t elements;
        bool asAssessments;
        const char* refusal; // null: converts
    };
    const char* const textRefusal = "the XML text of archive field \"metaData\" needs 80,000,1";
    const char* const nodeRefusal = "an XML node of archive field \"metaData\" needs ";
    const char* const treeRefusal = "an assessment of the grade report needs ";
    const Row rows[] = {
        // 80 MB of text: more than the string it becomes may take.
        { "20 M empty elements", 20000000, false, textRefusal },
        { "20 M empty assessments", 20000000, true, textRefusal },
        // The nodes' memory runs out long before their count.
        { "2 M empty elements", 2000000, false, nodeRefusal },
        { "2 M empty assessments", 2000000, true, nodeRefusal },
        { "1 M empty elements", 1000000, false, nodeRefusal },
        // The nodes fit; the assessments' trees, several times larger, do not.
        { "600,000 empty assessments", 600000, true, treeRefusal },
        { "200,000 empty assessments", 200000, true, treeRefusal },
        { "1,000 empty assessments", 1000, true, nullptr },
        { "600,000 empty elements", 600000, false, nullptr },
    };
    const modern::EngravingContext engraving;
    using Cost = prim::OpenContext::Cost;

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
        // Whatever happened, nothing was charged past the allowance.
        EXPECT_LE (context->getSpent (Cost::elementMemory), context->getAllowance (Cost::elementMemory));
        EXPECT_LE (context->getSpent (Cost::objects), context->getAllowance (Cost::objects));

        if (row.refusal != nullptr)
        {
            EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not load Veltrana2 document. "));
            EXPECT_TRUE (result.getErrorMessage().containsIgnoreCase (row.refusal)) << result.getErrorMessage();
            if (row.refusal != textRefusal)
            {
                EXPECT_TRUE (result.getErrorMessage().contains (" bytes of sequence memory, more than the ")) << result.getErrorMessage();
            }
            EXPECT_EQ (report.getNumChildren(), 0);
            EXPECT_FALSE (report.hasProperty ("format"));
            continue;
        }

        EXPECT_EQ (report.getProperty ("title").toString(), "Elements");
        EXPECT_EQ (report.getNumChildren(), row.asAssessments ? int (row.elements) : 0);
        // The archive's objects, then every node of the XML (its elements and an attribute),
        // then a tree for each assessment.
        const auto nodes = row.elements + 6;
        const auto trees = row.asAssessments ? row.elements : 0;
        EXPECT_GE (context->getSpent (Cost::objects), nodes + trees);
        EXPECT_LT (context->getSpent (Cost::objects), nodes + trees + 64);
        // Each node holds an element at the least, each tree a table of properties.
        EXPECT_GE (context->getSpent (Cost::elementMemory),
                   nodes * sizeof (juce::XmlElement) + trees * 8 * sizeof (juce::NamedValueSet::NamedValue));
    }
}

// A node of a stored document counts its children in 16 signed bits: a grade report of more
// assessments than that converted, and then every save of the document failed. Such a report
// is refused when the document converts, naming why; one of the most a document can store
// converts and saves.
TEST (HostileSmallFiles, OldGradeDataOfMoreAssessmentsThanADocumentCanStoreIsRefusedAtConversion)
{
    struct Row
    {
        std::uint64_t assessments;
        bool converts;
    };
    const Row rows[] = { { 50000, false }, { 32768, false }, { 32767, true } };
    const modern::EngravingContext engraving;

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.assessments);
        const Bytes bytes = hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (row.assessments, true, md5Of);
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        Document document;
        const auto result = importVl2Document (document, in, engraving,
                                               Document::makeOpenContext ("graded.vl2", juce::int64 (bytes.size())));

        if (! row.converts)
        {
            ASSERT_FALSE (result.wasOk());
            EXPECT_EQ (result.getErrorMessage(), "Could not load Veltrana2 document. The grade report holds "
                                                     + juce::String (row.assessments)
                                                     + " assessments, more than the 32767 a document can store.");
            EXPECT_EQ (document.getGradeReportTree().getNumChildren(), 0);
            continue;
        }

        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (document.getGradeReportTree().getNumChildren(), int (row.assessments));
        juce::MemoryOutputStream saved;
        const auto save = document.saveToStream (saved);
        EXPECT_TRUE (save.wasOk()) << save.getErrorMessage();
        EXPECT_GT (saved.getDataSize(), size_t (0));
    }
}

// A question of more answers than a document can store, in a file large enough to pay for
// them (4 MB, mostly a resource of noise): refused when converted, where before it converted
// and then every save of it failed. The most a document can store converts and saves.
TEST (HostileSmallFiles, AnOldQuestionOfMoreAnswersThanADocumentCanStoreIsRefusedAtConversion)
{
    const modern::EngravingContext engraving;

    for (const int answers : { 32768, 32767 })
    {
        SCOPED_TRACE (answers);
        const Bytes bytes = hostilefiles::oldQuestionWithEmptyAnswers (answers, 4u << 20);
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        Document document;
        const auto result = importVl2Document (document, in, engraving,
                                               Document::makeOpenContext ("question.vl2", juce::int64 (bytes.size())));

        if (answers > 32767)
        {
            ASSERT_FALSE (result.wasOk());
            EXPECT_EQ (result.getErrorMessage(), "Could not load Veltrana2 document. A question holds 32768 answers, "
                                                 "more than the 32767 a document can store.");
            EXPECT_EQ (document.getDocumentBuffer()->size(), 0);
            continue;
        }

        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        juce::MemoryOutputStream saved;
        const auto save = document.saveToStream (saved);
        EXPECT_TRUE (save.wasOk()) << save.getErrorMessage();
        EXPECT_GT (saved.getDataSize(), size_t (0));
    }
}

// Grade data naming 20,000 different elements, the last name first: each new name would join
// the framework's sorted pool of names ahead of every name before it. The parse stops at the
// first name past maximumXmlNames: the grade data is unreadable, and the document converts
// without a grade report, having made no more nodes than that.
TEST (HostileSmallFiles, OldGradeDataNamingThousandsOfDifferentElementsIsUnreadable)
{
    struct Row
    {
        std::uint64_t names;
        bool read;
    };
    // The root, "assignment", "title", "type", "gradereport" and "padding" are names too.
    const Row rows[] = { { 20000, false }, { std::uint64_t (maximumXmlNames) - 6 + 1, false },
                         { std::uint64_t (maximumXmlNames) - 6, true } };
    const modern::EngravingContext engraving;

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.names);
        const Bytes bytes = hostilefiles::oldDocumentWithDifferentNamesInItsMetaData (row.names, md5Of);
        EXPECT_LT (bytes.size(), size_t (1) << 20);
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        Document document;
        const auto context = Document::makeOpenContext ("names.vl2", juce::int64 (bytes.size()));
        const auto result = importVl2Document (document, in, engraving, context);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        const auto report = document.getGradeReportTree();
        EXPECT_EQ (report.hasProperty ("format"), row.read);
        EXPECT_EQ (report.getProperty ("title").toString(), row.read ? "Names" : "");
        EXPECT_LT (context->getSpent (prim::OpenContext::Cost::objects), std::uint64_t (maximumXmlNames) + 64);
    }
}

// Old objects of a few bytes each that become elements of the document (page breaks) or
// answers of a question, each with its glyph buffer (empty answers): each is charged as it is
// made, an object and the memory it holds, which is what the heap holds for it once the file
// is converted (not less, give or take a few of the allocator's own blocks, and not much
// more); many of them in a small file are refused, naming what was made.
TEST (HostileSmallFiles, OldObjectsBecomingElementsAreChargedAsTheyAreMade)
{
    struct Row
    {
        const char* name;
        std::function<Bytes (int)> make;
        const char* refusal;
    };
    const Row rows[] = {
        { "page breaks", hostilefiles::oldDocumentOfPageBreaks, "an element of the document needs " },
        { "empty answers", [] (int count) { return hostilefiles::oldQuestionWithEmptyAnswers (count); }, "an answer of a question needs " },
    };
    const modern::EngravingContext engraving;
    using Cost = prim::OpenContext::Cost;

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        // What the heap and the charges hold for a document converted from count objects.
        const auto convert = [&] (int count, std::uint64_t& held, std::uint64_t& charged, juce::String& message)
        {
            const Bytes bytes = row.make (count);
            juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
            const auto before = heapinuse::heapBytesInUse();
            auto document = std::make_unique<Document>();
            const auto context = Document::makeOpenContext ("objects.vl2", juce::int64 (bytes.size()));
            const auto result = importVl2Document (*document, in, engraving, context);
            message = result.getErrorMessage();
            held = heapinuse::heapBytesInUse() - before;
            charged = context->getSpent (Cost::elementMemory);
            EXPECT_LE (charged, context->getAllowance (Cost::elementMemory));
            return result.wasOk();
        };

        std::uint64_t heldFew = 0, chargedFew = 0, heldMany = 0, chargedMany = 0;
        juce::String message;
        // Once first, so that what the first conversion in a process makes for good (the
        // library's own tables growing to their size) is not counted as the documents'.
        ASSERT_TRUE (convert (5100, heldMany, chargedMany, message)) << message;
        ASSERT_TRUE (convert (100, heldFew, chargedFew, message)) << message;
        ASSERT_TRUE (convert (5100, heldMany, chargedMany, message)) << message;
        const auto held = heldMany - heldFew, charged = chargedMany - chargedFew;
        if (heapinuse::heapIsCounted())
        {
            EXPECT_GE (charged + 4096, held);
            EXPECT_LE (charged, held + held / 4);
        }

        // Half a million in a file of a few kilobytes (within its object table's allowance):
        // refused as they are made.
        std::uint64_t heldRefused = 0, chargedRefused = 0;
        EXPECT_FALSE (convert (500000, heldRefused, chargedRefused, message));
        EXPECT_TRUE (message.startsWith ("Could not load Veltrana2 document. ")) << message;
        EXPECT_TRUE (message.containsIgnoreCase (row.refusal)) << message;
    }
}

// An older document whose outer record's fields come after 12 million records of a name no
// field asks for (37 KB) is refused naming them, as the records are kept; and a title of a
// million entities (6 KB) converts, each entity read once into the title.
TEST (HostileSmallFiles, OldRecordsPassedOverAreChargedAndEntitiesReadOnce)
{
    const modern::EngravingContext engraving;
    {
        const Bytes bytes = hostilefiles::archivePassingOverRecords (12000000, md5Of);
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        Document document;
        testing::internal::CaptureStdout();
        const auto result = importVl2Document (document, in, engraving, Document::makeOpenContext ("passed.vl2", juce::int64 (bytes.size())));
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE (result.wasOk());
        EXPECT_TRUE (result.getErrorMessage().containsIgnoreCase ("the list of records passed over on the way to archive field \""))
            << result.getErrorMessage();
    }
    {
        const Bytes bytes = hostilefiles::oldDocumentWithEntitiesInItsTitle (1000000, md5Of);
        EXPECT_LT (bytes.size(), size_t (16) << 10);
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        Document document;
        const auto result = importVl2Document (document, in, engraving, Document::makeOpenContext ("title.vl2", juce::int64 (bytes.size())));
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        const auto title = GradeReport (document.getGradeReportTree()).getTitle();
        EXPECT_EQ (title, juce::String::repeatedString (">", 1000000));
    }
}

// What a counted sequence of an older document charges for each element once loaded covers
// what this build's element takes.
TEST (HostileSmallFiles, SequenceElementAmountsCoverTheBuildsTypes)
{
    EXPECT_GE (AnalysisError::archiveElementMemory(), sizeof (AnalysisError));
    EXPECT_GE (Vl2Font::archiveElementMemory(), sizeof (Vl2Font));
    EXPECT_GE (prim::costs::sequenceIdMemory, sizeof (juce::Uuid));
    EXPECT_GE (prim::costs::sequenceReferenceMemory, sizeof (void*));
}
