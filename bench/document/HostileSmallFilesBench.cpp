// Small pictures and archive bodies that claim far more than they hold, read by the
// document's readers: each must be refused within 1 s and 200 MB (support/HostileFileBench.h).

#include "document/Document.h"
#include "support/FileContext.h"
#include "support/GrowthBench.h"
#include "document/ImageCheck.h"
#include "document/Vl2NotationFlow.h"
#include "document/storage/DocumentStorage.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileDocuments.h"
#include "support/HostileFileBench.h"
#include "support/HostilePictures.h"
#include "support/HostileSmallFiles.h"
#include "support/OwnFilePictures.h"
#include "support/PictureDocument.h"
#include "support/growth/DocumentRows.h"

#include "analysis/graph/AnalysisToken.h"
#include "bench/EngravingContexts.h"
#include "music/Music.h"

namespace
{
using hostilefiles::Bytes;
constexpr std::uint32_t megabyte = 1u << 20;

using hostilefiles::md5Of;

void readPayload (const Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    Vl2NotationFlow::Ptr flow = new Vl2NotationFlow (benchcontext::withoutFonts(), nullptr);
    NotationArchiveContext context { &benchcontext::withoutFonts(), nullptr };
    benchmark::DoNotOptimize (readNotationPayload (in, *flow, &context, *fileContext (in)));
}

using growthrows::openDocument;
using growthrows::readScoreGraph;

// A document of two such pictures, opened and both drawn.
void openAndDraw (const Bytes& bytes)
{
    Document document;
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    DocumentStorage::readMagic (in);
    if (! document.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength())).wasOk())
        return;
    for (const auto& resource : document.getResourceManagerTree())
        benchmark::DoNotOptimize (document.getPicture (Resource::getId (resource), 650, 433));
}

// The hostile documents of the tests, each opened as the program opens it.
bool registerHostileDocuments()
{
    std::vector<hostilebench::Case> cases;
    for (const auto& hostile : hostilefiles::hostileDocuments())
        cases.push_back ({ std::string ("document_") + hostile.name, hostile.make, openDocument });
    return hostilebench::registerCases (std::move (cases));
}

const bool documentsRegistered = registerHostileDocuments();

Bytes bytesOf (const juce::MemoryBlock& block)
{
    auto* p = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

const bool registered = hostilebench::registerCases ({
    { "progressive_jpeg_6000x4000", [] { return hostilefiles::progressiveJpegClaiming (6000, 4000); },
      [] (const Bytes& b) { benchmark::DoNotOptimize (ownfile::decode (b.data(), b.size())); } },
    { "document_two_progressive_jpegs",
      []
      {
          const auto jpeg = hostilefiles::progressiveJpegClaiming (6000, 4000);
          return bytesOf (picturedocument::documentWithPictures ({ { jpeg, 6000, 4000 }, { jpeg, 6000, 4000 } }));
      },
      openAndDraw },
    // Pictures that cost more than they hold, each in a document of its own, opened and
    // drawn: progressive JPEGs of 6000 x 4000 whose scans repeat, an interlaced 16-bit PNG
    // and a one-colour GIF of 24 million pixels.
    { "document_jpeg_of_repeated_scans_65KB",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::repeatedScanJpeg (6000, 4000, 65000), 6000, 4000 } })); },
      openAndDraw },
    { "document_jpeg_of_repeated_scans_219KB",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::repeatedScanJpeg (6000, 4000, 219000), 6000, 4000 } })); },
      openAndDraw },
    { "document_jpeg_of_repeated_scans_993KB",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::repeatedScanJpeg (6000, 4000, 993000), 6000, 4000 } })); },
      openAndDraw },
    { "document_interlaced_16bit_png_6000x4000",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::interlacedWidePng (6000, 4000), 6000, 4000 } })); },
      openAndDraw },
    { "document_one_colour_gif_6000x4000",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::oneColourGif (6000, 4000), 6000, 4000 } })); },
      openAndDraw },
    // Progressive JPEGs of 6000 x 4000 whose every scan holds a fill byte before a stuffed
    // 0xFF: a walk of their markers sees three scans, their decoder thousands.
    { "document_jpeg_of_hidden_scans_137KB",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::repeatedScanJpeg (6000, 4000, 137000, true), 6000, 4000 } })); },
      openAndDraw },
    { "document_jpeg_of_hidden_scans_407KB",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::repeatedScanJpeg (6000, 4000, 407000, true), 6000, 4000 } })); },
      openAndDraw },
    { "document_jpeg_of_hidden_scans_947KB",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::repeatedScanJpeg (6000, 4000, 947000, true), 6000, 4000 } })); },
      openAndDraw },
    { "payload_declaring_255MB", [] { return hostilefiles::archiveDeclaring (255 * megabyte, 64, md5Of); }, readPayload },
    { "payload_inflating_to_255MB",
      [] { return hostilefiles::archiveDeclaring (255 * megabyte, std::uint64_t (255) * megabyte, md5Of); }, readPayload },
    { "payload_declaring_little_inflating_255MB",
      [] { return hostilefiles::archiveDeclaring (16, std::uint64_t (255) * megabyte, md5Of); }, readPayload },
    { "payload_of_32MB_empty_objects",
      [] { return hostilefiles::archiveDeclaring (32 * megabyte - 16, std::uint64_t (32) * megabyte - 15, md5Of); }, readPayload },
    { "graph_inflating_to_255MB",
      [] { return hostilefiles::archiveDeclaring (255 * megabyte, std::uint64_t (255) * megabyte, md5Of); }, readScoreGraph },
    { "graph_of_32MB_empty_objects",
      [] { return hostilefiles::archiveDeclaring (32 * megabyte - 16, std::uint64_t (32) * megabyte - 15, md5Of); }, readScoreGraph },
});

// Pictures whose decoders do work beyond their pixels, each in a document of its own, opened
// and drawn: PNGs whose compressed stream goes on after the last row (a 1 x 1 picture and 64,
// 300 and 900 MB of zeros after its row); black JPEGs of 24 Mpx in several scans, decoded
// into a buffer of all their coefficients (4:4:4 colour progressive and with a scan for each
// component, refused; 4:2:0 colour progressive at the largest buffer, shown; grey progressive
// in 120 KB, refused); a GIF of an 8 x 8 frame on a 6000 x 4000 screen in 100 KB, shown.
Bytes scannedJpegDocument (int components, bool subsampled, hostilepictures::JpegScans scans, size_t bytes)
{
    return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::scannedJpeg (6000, 4000, components, subsampled, scans, bytes), 6000, 4000 } }));
}

const bool pictureWorkRegistered = hostilebench::registerCases ({
    { "document_png_of_64MB_after_its_row",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::trailingDataPng (1, 1, std::uint64_t (64) << 20), 1, 1 } })); },
      openAndDraw },
    { "document_png_of_300MB_after_its_row",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::trailingDataPng (1, 1, std::uint64_t (300) << 20), 1, 1 } })); },
      openAndDraw },
    { "document_png_of_900MB_after_its_row",
      [] { return bytesOf (picturedocument::documentWithPictures ({ { hostilepictures::trailingDataPng (1, 1, std::uint64_t (900) << 20), 1, 1 } })); },
      openAndDraw },
    { "document_progressive_jpeg_444_24Mpx",
      [] { return scannedJpegDocument (3, false, hostilepictures::JpegScans::progressiveDcOnly, 0); }, openAndDraw },
    { "document_jpeg_444_24Mpx_of_a_scan_for_each_component",
      [] { return scannedJpegDocument (3, false, hostilepictures::JpegScans::scanPerComponent, 0); }, openAndDraw },
    { "document_progressive_jpeg_420_24Mpx_400KB",
      [] { return scannedJpegDocument (3, true, hostilepictures::JpegScans::progressiveDcOnly, 400000); }, openAndDraw },
    { "document_progressive_grey_jpeg_24Mpx_120KB",
      [] { return scannedJpegDocument (1, false, hostilepictures::JpegScans::progressiveDcOnly, 120000); }, openAndDraw },
    { "document_gif_of_a_small_frame_on_a_6000x4000_screen",
      []
      {
          const auto gif = gifbytes::withComments (gifbytes::written (6000, 4000, 4000, 2400, 8, 8, false, [] (int, int) { return 1; }), 100000);
          return bytesOf (picturedocument::documentWithPictures ({ { gif, 6000, 4000 } }));
      },
      openAndDraw },
});

// Archives whose root object's fields come after 12 million records of a name no field asks
// for (37 KB of file), each passed over and kept, read as a score file, as the notation of a
// document and as a document; and the same at n and at 8n.
using growthrows::documentPassingOverRecords;

const bool recordsRegistered = hostilebench::registerCases ({
    { "graph_passing_over_12M_records", [] { return hostilefiles::archivePassingOverRecords (12000000, md5Of); }, readScoreGraph },
    { "payload_passing_over_12M_records", [] { return hostilefiles::archivePassingOverRecords (12000000, md5Of); }, readPayload },
    { "document_passing_over_12M_records", [] { return documentPassingOverRecords (12000000); }, openDocument },
    { "document_passing_over_32M_records", [] { return documentPassingOverRecords (32000000); }, openDocument },
});

// The documents' and scores' growth rows (support/growth/DocumentRows.h).
const bool growthRegistered = growthbench::registerCases (growthrows::documentRows());
} // namespace
