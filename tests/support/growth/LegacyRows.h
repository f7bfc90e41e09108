#pragma once

// Growth rows (support/GrowthCase.h) of older (previous-generation) documents converted as the
// program opens them: a title of n entities, an outer record whose fields come after n
// records of a name no field asks for (refused once their allowance is spent, at n as at 8n),
// grade data naming n different elements, a grade report of n assessments, n page breaks, a
// question of n answers and a text box of n characters.

#include "bench/EngravingContexts.h"
#include "document/Document.h"
#include "legacy/Vl2Import.h"
#include "support/GrowthCase.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileSmallFiles.h"

#include <vector>

#include <unistd.h>

namespace growthrows
{
// Converted with one open context for the file, as the program opens it; true when it is.
inline bool convertedOldDocument (const growth::Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    Document document;
    return importVl2Document (document, in, benchcontext::withoutFonts(),
                              Document::makeOpenContext ("old.vl2", juce::int64 (bytes.size())))
        .wasOk();
}

inline void convertOldDocument (const growth::Bytes& bytes) { growth::keep (convertedOldDocument (bytes)); }

// A row's conversion of a file that must be converted, not refused (a refusal ends the
// process with 2).
inline void convertWholeOldDocument (const growth::Bytes& bytes)
{
    if (! convertedOldDocument (bytes))
        _exit (2);
}

inline std::vector<growth::Case> legacyRows()
{
    using hostilefiles::md5Of;
    return {
        { "old_title_entities", 125000, [] (std::uint64_t n) { return hostilefiles::oldDocumentWithEntitiesInItsTitle (n, md5Of); },
          convertWholeOldDocument },
        { "old_document_records_passed_over", 1500000,
          [] (std::uint64_t n) { return hostilefiles::archivePassingOverRecords (n, md5Of); }, convertOldDocument },
        { "old_metadata_names", 2500,
          [] (std::uint64_t n) { return hostilefiles::oldDocumentWithDifferentNamesInItsMetaData (n, md5Of); }, convertWholeOldDocument },
        { "old_grade_report_assessments", 2000,
          [] (std::uint64_t n) { return hostilefiles::oldDocumentWithEmptyElementsInItsMetaData (n, true, md5Of); },
          convertWholeOldDocument },
        { "old_page_breaks", 4000, [] (std::uint64_t n) { return hostilefiles::oldDocumentOfPageBreaks (int (n)); }, convertWholeOldDocument },
        { "old_question_answers", 1000, [] (std::uint64_t n) { return hostilefiles::oldQuestionWithEmptyAnswers (int (n)); },
          convertWholeOldDocument },
        { "old_text_box_characters", 5000, [] (std::uint64_t n) { return hostilefiles::oldDocumentWithTextBox (int (n)); },
          convertWholeOldDocument },
    };
}
} // namespace growthrows
