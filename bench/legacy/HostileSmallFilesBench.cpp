// Previous-generation documents under 1 MB whose archive body claims or inflates to 255 MB,
// read as opening them does: each must be refused within 1 s and 200 MB
// (support/HostileFileBench.h).

#include "bench/EngravingContexts.h"
#include "support/FileContext.h"
#include "support/GrowthBench.h"
#include "document/Vl2NotationFlow.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "legacy/Vl2Archive.h"
#include "legacy/Vl2Import.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileFileBench.h"
#include "support/HostilePictures.h"
#include "support/HeapInUse.h"
#include "support/HostileSmallFiles.h"
#include "support/TypedTextBox.h"
#include "support/growth/LegacyRows.h"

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
    benchmark::DoNotOptimize (readVl2DocumentFile (in, record, &context, *fileContext (in)));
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

//==============================================================================
// Older documents whose text would make a glyph per character, opened as vlt-dump --resave
// opens them: converted with one open context for the file, then saved again (a refused file
// is not saved). Each must be converted or refused within 1 s and 200 MB.
void resaveOldDocument (const Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    Document document;
    const auto converted = importVl2Document (document, in, benchcontext::withoutFonts(),
                                              Document::makeOpenContext ("old.vl2", juce::int64 (bytes.size())));
    if (converted.failed())
        return;
    const auto target = juce::File::createTempFile (".vlt");
    benchmark::DoNotOptimize (document.saveToFile (target).wasOk());
    target.deleteFile();
}

const bool registeredText = hostilebench::registerCases ({
    { "old_question_of_1M_characters", [] { return hostilefiles::oldDocumentWithQuestionText (1 << 20); }, resaveOldDocument },
    { "old_question_of_8M_characters", [] { return hostilefiles::oldDocumentWithQuestionText (8 << 20); }, resaveOldDocument },
    // Just within what a file of a few kilobytes may hold: converted and saved.
    { "old_question_within_its_allowance",
      [] { return hostilefiles::oldDocumentWithQuestionText (int (prim::OpenContext::allowanceFor (prim::OpenContext::Cost::characters, 0)) - 64); },
      resaveOldDocument },
});

// An older document of a few KB holding a progressive JPEG of 6000 x 4000 whose scans
// repeat (993 KB once inflated), converted as the program opens it and its picture drawn.
void openOldDocumentAndDrawItsPictures (const Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    Document document;
    if (importVl2Document (document, in, benchcontext::withoutFonts(), Document::makeOpenContext ("old.vl2", juce::int64 (bytes.size())))
            .failed())
        return;
    for (const auto& resource : document.getResourceManagerTree())
        benchmark::DoNotOptimize (document.getPicture (Resource::getId (resource), 650, 433));
}

const bool registeredPictures = hostilebench::registerCases ({
    { "old_document_of_a_jpeg_of_repeated_scans",
      [] { return hostilefiles::oldDocumentWithPicture (hostilepictures::repeatedScanJpeg (6000, 4000, 993000)); },
      openOldDocumentAndDrawItsPictures },
});
// Older documents whose grade data ("metaData", 80 MB or 8 MB once inflated) holds 20 or 2
// million empty elements, under its root or as the assessments of its grade report, converted
// as the program opens them: the text is charged as the string it becomes, and every node of
// the XML and every tree made from it as it is made, each as an object and as the memory it
// holds (100,000 assessments' trees take more than a file of 891 bytes may have: refused).
using growthrows::convertOldDocument;

const bool registeredMetaData = hostilebench::registerCases ({
    { "old_metadata_of_20M_empty_elements",
      [] { return hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (20000000, false, md5Of); }, convertOldDocument },
    { "old_metadata_of_20M_empty_assessments",
      [] { return hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (20000000, true, md5Of); }, convertOldDocument },
    { "old_metadata_of_2M_empty_elements",
      [] { return hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (2000000, false, md5Of); }, convertOldDocument },
    { "old_metadata_of_2M_empty_assessments",
      [] { return hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (2000000, true, md5Of); }, convertOldDocument },
    { "old_metadata_of_600000_empty_assessments",
      [] { return hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (600000, true, md5Of); }, convertOldDocument },
    { "old_metadata_of_100000_assessments_read",
      [] { return hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (100000, true, md5Of); }, convertOldDocument },
});

// Older documents whose grade data names 200,000 or 20,000 different elements, the last name
// first, converted as the program opens them: each name the parser meets joins the
// framework's sorted pool of names ahead of those before it, a move for each of them.
const bool registeredNames = hostilebench::registerCases ({
    { "old_metadata_of_200000_different_names",
      [] { return hostilefiles::oldDocumentWithDifferentNamesInItsMetaData (200000, md5Of); }, convertOldDocument },
    { "old_metadata_of_20000_different_names",
      [] { return hostilefiles::oldDocumentWithDifferentNamesInItsMetaData (20000, md5Of); }, convertOldDocument },
    // Within what the file's allowance pays for and what a document can store: 32,767 graded
    // assessments converted (50,000 are refused when converted: more than a node can count).
    { "old_metadata_of_32767_assessments_read",
      [] { return hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (32767, true, md5Of); }, convertOldDocument },
    { "old_metadata_of_50000_assessments",
      [] { return hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (50000, true, md5Of); }, convertOldDocument },
});

// Older documents whose old objects, a few bytes each in the file, each become an element
// (a page break) or an answer tree with its glyph buffer (an empty answer), converted as the
// program opens them: each is charged as it is made (a million are more than the archive's
// object table may hold for such a file).
const bool registeredObjects = hostilebench::registerCases ({
    { "old_1M_page_breaks", [] { return hostilefiles::oldDocumentOfPageBreaks (1000000); }, convertOldDocument },
    { "old_question_of_1M_empty_answers", [] { return hostilefiles::oldQuestionWithEmptyAnswers (1000000); }, convertOldDocument },
    { "old_question_of_100000_empty_answers", [] { return hostilefiles::oldQuestionWithEmptyAnswers (100000); }, convertOldDocument },
    { "old_500000_page_breaks", [] { return hostilefiles::oldDocumentOfPageBreaks (500000); }, convertOldDocument },
    { "old_question_of_500000_empty_answers", [] { return hostilefiles::oldQuestionWithEmptyAnswers (500000); }, convertOldDocument },
});

// An older worksheet with the school's logo on every page (a copy per page, each its own
// resource; converted and saved too) and older text boxes whose attachments name one resource thousands of times:
// each converted as the program opens it and its pictures drawn, within 1 s and 200 MB.
const bool registeredRepeats = hostilebench::registerCases ({
    { "old_logo_on_40_pages", [] { return hostilefiles::oldDocumentWithLogoPages (40); }, openOldDocumentAndDrawItsPictures },
    { "old_logo_on_60_pages", [] { return hostilefiles::oldDocumentWithLogoPages (60); }, openOldDocumentAndDrawItsPictures },
    // Converted and saved: the copies are one resource, saved once (N against 8N pages).
    { "old_logo_on_40_pages_saved", [] { return hostilefiles::oldDocumentWithLogoPages (40); }, resaveOldDocument },
    { "old_logo_on_320_pages_saved", [] { return hostilefiles::oldDocumentWithLogoPages (320); }, resaveOldDocument },
    { "old_sound_attached_20000_times",
      [] { return hostilefiles::oldTextBoxAttachingOneResource (20000, hostilefiles::OldAttachment::sound); }, resaveOldDocument },
    { "old_1MB_sound_attached_10000_times",
      [] { return hostilefiles::oldTextBoxAttachingOneResource (10000, hostilefiles::OldAttachment::sound, 1 << 20); },
      resaveOldDocument },
    { "old_50000_images_missing_among_50000_resources",
      [] { return hostilefiles::oldImagesMissingAmongResources (50000, 50000); }, resaveOldDocument },
    { "old_video_link_attached_400000_times",
      [] { return hostilefiles::oldTextBoxAttachingOneResource (400000, hostilefiles::OldAttachment::video); }, resaveOldDocument },
    { "old_video_link_attached_20000_times",
      [] { return hostilefiles::oldTextBoxAttachingOneResource (20000, hostilefiles::OldAttachment::video); }, resaveOldDocument },
});

// An older text box of N and 8N characters (75,000 and 600,000, words of five letters; 310 KB
// and 2.4 MB) converted as the program opens it, beside a text box of as many characters
// typed (each glyph made as typing makes it, with the document's typing attributes): the
// heap each character holds once made ("bytesPerCharacter"; 392.5 for both, the glyph tree
// with its properties and its buffer element) and the time of the whole text; with its layout
// in BM_TextBoxCharactersLaidOut (TextBoxLaidOutBench.cpp), typed there at the caret.
void BM_TextBoxCharacters (benchmark::State& state)
{
    const int characters = int (state.range (0));
    const bool converted = state.range (1) != 0;
    const Bytes bytes = converted ? hostilefiles::oldDocumentWithTextBox (characters) : Bytes();
    double held = 0;
    for (auto _ : state)
    {
        const auto before = heapinuse::heapBytesInUse();
        Document document;
        if (converted)
        {
            juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
            if (importVl2Document (document, in, benchcontext::withoutFonts(),
                                   Document::makeOpenContext ("old.vl2", juce::int64 (bytes.size())))
                    .failed())
                state.SkipWithError ("the text box was not converted");
        }
        else
        {
            typedtext::typeTextBox (document, characters);
        }
        held = double (heapinuse::heapBytesInUse() - before);
    }
    state.counters["bytesPerCharacter"] = held / characters;
}
BENCHMARK (BM_TextBoxCharacters)
    ->ArgNames ({ "characters", "converted" })
    ->Args ({ 75000, 0 })
    ->Args ({ 75000, 1 })
    ->Args ({ 600000, 0 })
    ->Args ({ 600000, 1 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (2);

// A title of a million entities ("&gt;", 6 KB of file), each once appended to the text it
// makes; and an outer record whose fields come after 12 million records of a name no field
// asks for (37 KB of file), each passed over and kept: converted as the program opens them.
const bool registeredLinear = hostilebench::registerCases ({
    { "old_title_of_1M_entities", [] { return hostilefiles::oldDocumentWithEntitiesInItsTitle (1000000, md5Of); }, convertOldDocument },
    { "old_document_passing_over_12M_records", [] { return hostilefiles::archivePassingOverRecords (12000000, md5Of); },
      convertOldDocument },
    { "old_document_passing_over_32M_records", [] { return hostilefiles::archivePassingOverRecords (32000000, md5Of); },
      convertOldDocument },
});

// Entities in a title, records passed over and names of grade data, at n and at 8n
// (support/growth/LegacyRows.h).
const bool registeredGrowth = growthbench::registerCases (growthrows::legacyRows());
} // namespace
