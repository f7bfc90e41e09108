#pragma once

// Documents of scores that claim far more than they hold, each under 1 MB, with the words
// that its refusal must hold (what the file claims), for the document tests, the tools'
// tests and the benchmarks. Every one of them is refused: a document is read within one
// open context for all its scores.

#include "support/HostileArchiveDigest.h"
#include "support/HostileSmallFiles.h"

#include <vector>

namespace hostilefiles
{
struct HostileDocument
{
    const char* name;
    Bytes (*make)();
    const char* refusal;
};

inline Bytes repeated (const Bytes& payload, int count)
{
    return documentOfPayloads (std::vector<Bytes> (size_t (count), payload));
}

inline const std::vector<HostileDocument>& hostileDocuments()
{
    static const std::vector<HostileDocument> documents {
        // An array of 134 million empty elements: 128 MiB of zeros in the score's body.
        { "score_declaring_134M_system_widths",
          [] { return documentOfPayloads ({ payloadDeclaringElements ("systemWidths", 134217728u, md5Of) }); },
          "its object table declares 134217757 bytes" },
        // Seven scores whose arrays each ask for 128 MiB of memory from 32 MiB of body.
        { "seven_scores_declaring_32M_system_widths",
          [] { return repeated (payloadDeclaringElements ("systemWidths", 33554432u, md5Of), 7); },
          "archive field \"systemWidths\" declares 33554432 elements" },
        // Seven scores whose tables each hold an entry of 127 MiB that nothing refers to.
        { "seven_scores_of_127MB_unreferenced_entries",
          [] { return repeated (payloadWithUnreferencedEntry (std::uint64_t (127) << 20, md5Of), 7); },
          "its object table declares 133169161 bytes" },
        // Forty scores whose tables each list 2,097,152 empty objects.
        { "forty_scores_of_2M_objects", [] { return repeated (payloadOfEmptyObjects (2097152u, md5Of), 40); },
          "its object table needs more than the " },
        // Forty scores of 600,000 objects each: each within what one score may hold, the
        // document not.
        { "forty_scores_of_600k_objects", [] { return repeated (payloadOfEmptyObjects (600000u, md5Of), 40); },
          "its object table needs more than the " },
    };
    return documents;
}
} // namespace hostilefiles
