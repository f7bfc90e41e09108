#pragma once

// Growth rows (support/GrowthCase.h) of documents and scores as the program opens and saves
// them: a score file (a music graph archive) and a document whose archive passes over n
// records of a name no field asks for (refused once their allowance is spent, at n as at 8n);
// a document of n elements; documents whose elements carry n distinct property names or n
// distinct type names, or one element of n properties (each name becomes a framework
// identifier, each property is set on the element's tree: support/NameGrowthInputs.h); a
// document of n pictures (each its own resource); and, opened and saved (the save keeps the
// resources its pictures and margin icons name), a document of n elements, one of n pictures,
// one of n pictures each with a margin icon that plays a sound (support/SaveGrowthInputs.h)
// and one of n pictures naming a picture among 4n resources.

#include "analysis/graph/AnalysisToken.h"
#include "bench/EngravingContexts.h"
#include "document/Document.h"
#include "document/Vl2NotationFlow.h"
#include "document/storage/DocumentStorage.h"
#include "music/Music.h"
#include "support/FileContext.h"
#include "support/GrowthCase.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileSmallFiles.h"
#include "support/NameGrowthInputs.h"
#include "support/PictureDocument.h"
#include "support/SaveGrowthInputs.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
// A score file read as the tools and the score chooser read it; true when it is read.
inline bool readScoreGraphFile (const growth::Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    menc::Music music (graph::analysisNodeFactory());
    return readMusicGraphArchive (in, music, nullptr, *fileContext (in));
}

inline void readScoreGraph (const growth::Bytes& bytes) { growth::keep (readScoreGraphFile (bytes)); }

// A document of scores, opened as the program opens a file: with the program's own maker of
// score elements. False when it is refused.
inline bool openDocumentInto (Document& document, const growth::Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    DocumentStorage::readMagic (in);
    return document.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength())).wasOk();
}

inline bool openedDocument (const growth::Bytes& bytes)
{
    Vl2NotationFactory factory (benchcontext::withoutFonts());
    DocumentServices services;
    services.notations = &factory;
    Document document (services);
    return openDocumentInto (document, bytes);
}

inline void openDocument (const growth::Bytes& bytes) { growth::keep (openedDocument (bytes)); }

// A row's reading of a file that must be read, not refused: a refusal (which takes no time at
// all) ends the process with 2, so that the row does not compare a reading with a refusal.
inline void readWhole (bool read)
{
    if (! read)
        _exit (2);
}

// Opened (it must be), then saved as File > Save writes it.
inline void openAndSaveDocument (const growth::Bytes& bytes)
{
    Vl2NotationFactory factory (benchcontext::withoutFonts());
    DocumentServices services;
    services.notations = &factory;
    Document document (services);
    if (! openDocumentInto (document, bytes))
        _exit (2);
    juce::MemoryOutputStream out;
    growth::keep (document.saveToStream (out).wasOk());
    growth::keep (out.getDataSize());
}

inline growth::Bytes documentPassingOverRecords (std::uint64_t records)
{
    return hostilefiles::documentOfPayloads ({ hostilefiles::archivePassingOverRecords (records, hostilefiles::md5Of) });
}

// The file of a document made in memory, as saving writes it.
inline growth::Bytes bytesOfBlock (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return growth::Bytes (data, data + block.getSize());
}

// `count` pictures of 8 x 8 pixels, each its own resource, each shown by an image element.
inline growth::Bytes documentOfPictures (std::uint64_t count)
{
    return bytesOfBlock (picturedocument::documentWithDrawnPictures ({ hostilefiles::bilevelPng (8, 8), 8, 8, int (count), 1, 20 }));
}

inline std::vector<growth::Case> documentRows()
{
    using hostilefiles::md5Of;
    return {
        { "graph_records_passed_over", 1500000, [] (std::uint64_t n) { return hostilefiles::archivePassingOverRecords (n, md5Of); },
          readScoreGraph },
        { "document_records_passed_over", 1500000, documentPassingOverRecords, openDocument },
        { "document_elements", 4000, [] (std::uint64_t n) { return hostilefiles::documentOfBreaks (int (n)); },
          [] (const growth::Bytes& b) { readWhole (openedDocument (b)); } },
        // Read or refused: a file may be refused for what its names cost, within its allowance.
        { "document_property_names", 4000, [] (std::uint64_t n) { return namegrowth::distinctPropertyNames (n); }, openDocument },
        { "document_element_type_names", 4000, [] (std::uint64_t n) { return namegrowth::distinctElementTypes (n); }, openDocument },
        { "document_properties_of_one_element", 4000, [] (std::uint64_t n) { return namegrowth::propertiesOnOneElement (n); },
          openDocument },
        { "document_saved_elements", 4000, [] (std::uint64_t n) { return hostilefiles::documentOfBreaks (int (n)); },
          openAndSaveDocument },
        { "document_pictures", 500, documentOfPictures, [] (const growth::Bytes& b) { readWhole (openedDocument (b)); } },
        { "document_saved_pictures", 500, documentOfPictures, openAndSaveDocument },
        { "document_saved_pictures_with_margin_icons", 937,
          [] (std::uint64_t n) { return bytesOfBlock (savegrowth::savedDocumentOfPictures (n)); }, openAndSaveDocument },
        { "document_saved_pictures_among_resources", 500,
          [] (std::uint64_t n) { return hostilefiles::documentOfMissingPictures (int (n), int (4 * n)); }, openAndSaveDocument },
    };
}
} // namespace growthrows
