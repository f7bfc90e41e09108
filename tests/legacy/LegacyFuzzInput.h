#pragma once

// How legacy_fuzzer reads its input, shared with the test that replays the seeds.
//
// The first byte (the selector) chooses how the rest is used:
//   bit 0: the rest is an outer record (read with readVl2DocumentFile, and when that loads,
//          its "document" bytes with readVl2Document); else a document (readVl2Document);
//   bit 1: the rest is an inflated body, compressed and digested here, so that mutations
//          land in the body parser and the fields, past inflation; else a whole archive;
//   bit 2: "VSt1" instead of "VSt2" as the magic of bit 1.
// Then the file (a document alone is put into an outer record first) is converted into a
// current document, which is saved.

#include "document/Document.h"
#include "support/FileContext.h"
#include "engraving/EngravingContext.h"
#include "legacy/LegacyBytes.h"
#include "legacy/Vl2Archive.h"
#include "legacy/Vl2Import.h"
#include "music/ArchiveFixtures.h"

#include <cstddef>
#include <cstdint>

namespace legacy_fuzz
{
    enum : std::uint8_t
    {
        outerRecord = 1,
        inflatedBody = 2,
        versionOne = 4
    };

    inline bool readDocument (const void* data, size_t size)
    {
        juce::MemoryInputStream in (data, size, false);
        Vl2Document document;
        return readVl2Document (in, document, nullptr, *fileContext (in));
    }

    // Converts the file into a new document and saves that; true when both succeeded.
    inline bool convertFile (const archive_fixtures::Bytes& file)
    {
        static const modern::EngravingContext engraving;
        Document document;
        juce::MemoryInputStream in (file.data(), file.size(), false);

        if (importVl2Document (document, in, engraving, Document::makeOpenContext ("test file", in.getTotalLength())).failed())
            return false;

        juce::MemoryOutputStream out;
        return document.saveToStream (out).wasOk();
    }

    // Reads the input; true when everything it holds loaded and converted.
    inline bool loadInput (const std::uint8_t* data, size_t size)
    {
        if (size < 1)
            return false;

        const std::uint8_t selector = data[0];
        archive_fixtures::Bytes archive (data + 1, data + size);

        if ((selector & inflatedBody) != 0)
            archive = archive_fixtures::pack (archive, (selector & versionOne) != 0 ? "VSt1" : "VSt2");

        if ((selector & outerRecord) == 0)
        {
            const bool read = readDocument (archive.data(), archive.size());
            return convertFile (legacy_bytes::documentFile (archive)) && read;
        }

        juce::MemoryInputStream in (archive.data(), archive.size(), false);
        Vl2DocumentFile file;

        if (! readVl2DocumentFile (in, file, nullptr, *fileContext (in)))
            return false;

        const bool read = readDocument (file.document.getData(), file.document.getSize());
        return convertFile (archive) && read;
    }
}
