// Small pictures and archive bodies that claim far more than they hold: each is built here and
// read by the document's readers, which refuse it (what they cost is measured by
// BM_HostileSmallFiles in bench_document).

#include "document/Document.h"
#include "support/FileContext.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/ImageCheck.h"
#include "document/Vl2NotationFlow.h"
#include "document/storage/DocumentStorage.h"
#include "primitives/OpenCosts.h"

#include "document/DocumentTestSupport.h"
#include "document/ScoreServices.h"
#include "music/ScoreFixtures.h"
#include "support/HostileDocuments.h"

#include "engraving/PieceFixtures.h"
#include "music/ArchiveFixtures.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileSmallFiles.h"

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "music/archive/ArchiveRecord.h"
#include "support/HostilePictures.h"
#include "support/OwnFilePictures.h"
#include "support/PictureDocument.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using hostilefiles::Bytes;
using hostilefiles::md5Of;

bool readsAsPayload (const Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    Vl2NotationFlow::Ptr flow = new Vl2NotationFlow (piecetest::context(), nullptr);
    NotationArchiveContext context { &piecetest::context(), nullptr };
    testing::internal::CaptureStdout();
    const bool ok = readNotationPayload (in, *flow, &context, *fileContext (in));
    testing::internal::GetCapturedStdout();
    return ok;
}

// Whether the bytes read as a graph that holds anything.
bool readsAsGraph (const Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    menc::Music music (graph::analysisNodeFactory());
    return readMusicGraphArchive (in, music, nullptr, *fileContext (in)) && ! music.isEmpty();
}
} // namespace

TEST (HostileSmallFiles, ArchiveBodiesThatClaimTooMuchAreRefused)
{
    constexpr std::uint32_t megabyte = 1u << 20;
    struct Row
    {
        const char* name;
        std::function<Bytes()> make;
    };
    const Row rows[] = {
        { "a table declaring 255 MiB", [] { return hostilefiles::archiveDeclaring (255 * megabyte, 64, md5Of); } },
        { "a table declaring 255 MiB and holding it",
          [] { return hostilefiles::archiveDeclaring (255 * megabyte, std::uint64_t (255) * megabyte, md5Of); } },
        { "a table declaring 33 MiB and holding it",
          [] { return hostilefiles::archiveDeclaring (33 * megabyte, std::uint64_t (33) * megabyte, md5Of); } },
        { "16 empty objects, then 255 MiB past the declared end",
          [] { return hostilefiles::archiveDeclaring (16, std::uint64_t (255) * megabyte, md5Of); } },
        { "a table of 3 M empty objects",
          [] { return hostilefiles::archiveDeclaring (3 * megabyte, std::uint64_t (3) * megabyte + 1, md5Of); } },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const Bytes bytes = row.make();
        EXPECT_LT (bytes.size(), size_t (1) << 20);
        EXPECT_FALSE (readsAsPayload (bytes));
        EXPECT_FALSE (readsAsGraph (bytes));
    }
}

TEST (HostileSmallFiles, TheDeclaredLengthsBoundTheInflating)
{
    std::string problem;
    const auto headerLoads = [&problem] (const Bytes& bytes)
    {
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        prim::OpenContext open ("graph.mgf", bytes.size());
        TwoWayArchive archive (in, nullptr, open);
        const bool loaded = archive.loadHeader() && archive.findField ("") == nullptr;
        problem = archive.getLoadProblem();
        EXPECT_EQ (open.wasRefused(), ! loaded);
        return loaded;
    };
    // A body declaring 16 empty objects and an empty root: what follows the declared end is
    // not kept, but counts against what the file may inflate to.
    EXPECT_TRUE (headerLoads (hostilefiles::archiveDeclaring (16, 4096, md5Of)));
    EXPECT_FALSE (headerLoads (hostilefiles::archiveDeclaring (16, std::uint64_t (160) << 20, md5Of)));
    EXPECT_EQ (problem.rfind ("its body needs more than the ", 0), 0u) << problem;
    // Past the allowance by the first length (and within what its bytes can inflate to):
    // refused whatever follows, naming the claim.
    const auto declared = std::uint32_t (prim::OpenContext::allowanceFor (prim::OpenContext::Cost::inflatedBytes, 200 << 10));
    EXPECT_FALSE (headerLoads (hostilefiles::archiveDeclaring (declared, std::uint64_t (declared) + 1, md5Of)));
    EXPECT_EQ (problem.rfind ("its object table declares " + std::to_string (declared + 4) + " bytes and needs ", 0), 0u)
        << problem;
}

namespace
{
// A document read as the program opens a file: the magic, then the rest, with the program's
// own maker of score elements.
struct OpenedDocument
{
    bool loaded = false;
    juce::String problem;
    juce::String result;
};

OpenedDocument openDocument (const Bytes& bytes)
{
    doctest::ScoreServices scoreServices;
    auto& services = scoreServices.services;
    Document document (services);
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    OpenedDocument opened;
    if (DocumentStorage::readMagic (in) != DocumentStorage::q3s1Magic)
        return opened;
    testing::internal::CaptureStdout();
    const auto result = document.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength()));
    testing::internal::GetCapturedStdout();
    opened.loaded = result.wasOk();
    opened.result = result.getErrorMessage();
    opened.problem = document.getLoadProblem();
    return opened;
}
} // namespace

// One open context bounds what all the scores of a document may cost together: each of these
// documents is refused, with the reason naming what the file claims.
TEST (HostileSmallFiles, DocumentsOfScoresThatClaimTooMuchAreRefusedNamingTheClaim)
{
    for (const auto& hostile : hostilefiles::hostileDocuments())
    {
        SCOPED_TRACE (hostile.name);
        const Bytes bytes = hostile.make();
        EXPECT_LT (bytes.size(), size_t (1) << 20);
        const OpenedDocument opened = openDocument (bytes);
        EXPECT_FALSE (opened.loaded);
        EXPECT_TRUE (opened.problem.contains (hostile.refusal)) << opened.problem;
        EXPECT_TRUE (opened.problem.startsWith ("the score at byte ")) << opened.problem;
        // The alert's first sentence, then the reason.
        EXPECT_EQ (opened.result, "Could not load Veltrana3 document. T" + opened.problem.substring (1) + ".");
    }
}

// The open context is the whole file's: scores that each fit open until together they pass it.
TEST (HostileSmallFiles, TheScoresOfADocumentShareOneOpenContext)
{
    const Bytes fits = hostilefiles::payloadOfEmptyObjects (400000u, md5Of);
    EXPECT_TRUE (openDocument (hostilefiles::documentOfPayloads ({ fits, fits })).loaded);
    const OpenedDocument three = openDocument (hostilefiles::documentOfPayloads ({ fits, fits, fits }));
    EXPECT_FALSE (three.loaded);
    EXPECT_TRUE (three.problem.contains ("its object table needs more than the ")) << three.problem;
    EXPECT_TRUE (three.problem.contains (" objects left of the ")) << three.problem;
    EXPECT_FALSE (three.problem.contains (" 0 MiB")) << three.problem;
}

// A payload whose size is declared wrong but whose digest matches says what is wrong: the size.
TEST (HostileSmallFiles, AWrongDeclaredSizeIsNamedAsSuch)
{
    // The table declares 4 MiB, the stream holds 1 KiB.
    const Bytes bytes = hostilefiles::archiveDeclaring (4u << 20, 1024, md5Of);
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    Vl2NotationFlow::Ptr flow = new Vl2NotationFlow (piecetest::context(), nullptr);
    NotationArchiveContext context { &piecetest::context(), nullptr };
    prim::OpenContext open ("score", bytes.size());
    juce::String problem;
    testing::internal::CaptureStdout();
    EXPECT_FALSE (readNotationPayload (in, *flow, &context, open, &problem));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ (problem, "its object table declares 4194308 bytes, more than its " + juce::String (bytes.size() - 20)
                            + " compressed bytes can inflate to");
}

// The longest score the program saves must still save and open again within its file's open context.
TEST (HostileSmallFiles, AThousandMeasureScoreSavesAndOpensAgain)
{
    doctest::ScoreServices scoreServices;
    auto& services = scoreServices.services;

    Document original (services);
    auto* music = new menc::Music (graph::analysisNodeFactory());
    ASSERT_TRUE (music->walk (scoretest::chorale (1000, true), true));
    const auto counts = doctest::graphSize (*music);
    EXPECT_GT (counts.first, 100000u);
    Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (piecetest::context(), nullptr, music));
    auto score = NotationElement::make();
    original.setNotation (score, flow, nullptr);
    original.getDocumentBuffer (true)->push_back (std::make_unique<DocumentBufferElement> (score, true));
    juce::MemoryOutputStream out;
    ASSERT_TRUE (DocumentStorage::writeMagic (out));
    ASSERT_TRUE (original.saveToStream (out).wasOk());
    const auto* data = static_cast<const std::uint8_t*> (out.getData());
    const Bytes bytes (data, data + out.getDataSize());

    const OpenedDocument opened = openDocument (bytes);
    EXPECT_TRUE (opened.loaded) << opened.problem;

    // Read again, its score is the one saved.
    Document loaded (services);
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    DocumentStorage::readMagic (in);
    ASSERT_TRUE (loaded.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength())).wasOk()) << loaded.getLoadProblem();
    auto tree = Element::getBuffer (loaded.getDocumentTree())->getElementTree (0);
    auto* back = dynamic_cast<Vl2NotationFlow*> (Element::getNotation (tree).get());
    ASSERT_NE (back, nullptr);
    ASSERT_NE (back->getMusic(), nullptr);
    EXPECT_EQ (doctest::graphSize (*back->getMusic()), counts);
}

TEST (HostileSmallFiles, AProgressiveJpegCutShortFailsAtItsFirstWarning)
{
    // Within what its bytes may take (the floor), the decoder gets it and stops at its first
    // warning; claiming 6000 x 4000, it is refused from its headers before that.
    const Bytes jpeg = hostilefiles::progressiveJpegClaiming (1200, 1200);
    EXPECT_LT (jpeg.size(), size_t (200));
    const DecodedPicture picture = ownfile::decode (jpeg.data(), jpeg.size());
    EXPECT_FALSE (picture.image.isValid());
    EXPECT_EQ (picture.problem, "damaged or truncated JPEG picture");

    const Bytes large = hostilefiles::progressiveJpegClaiming (6000, 4000);
    const DecodedPicture refused = ownfile::decode (large.data(), large.size());
    EXPECT_FALSE (refused.image.isValid());
    // Its pixels and the buffer of its 36,000,000 coefficients (4:2:0).
    EXPECT_TRUE (refused.problem.startsWith ("picture of 6000 by 4000 pixels would take 60,000,000 pixels of decoding"))
        << refused.problem;
}

// A progressive JPEG whose every scan holds a fill byte before a stuffed 0xFF: a walk of its
// markers sees the first few scans, its decoder decodes hundreds. The decoder counts the scans as it
// reads them and stops at the one that takes the picture past what its bytes may take,
// alone and in a document (opened, then drawn: the picture is not shown, and says why).
TEST (HostileSmallFiles, JpegScansTheMarkerWalkDoesNotSeeAreCountedByTheDecoder)
{
    const Bytes jpeg = hostilepictures::repeatedScanJpeg (2048, 2048, 24000, true);
    ASSERT_FALSE (jpeg.empty());
    ASSERT_LE (readPictureHeader (jpeg.data(), jpeg.size()).passes, 3) << "the walk sees the scans before the first fill byte";
    const std::uint64_t mayTake = pictureWorkFloor + pictureWorkPerByte * jpeg.size();
    // Its buffer of coefficients (one a pixel) is counted before the first scan.
    const auto scans = (mayTake - 2048u * 2048u) / (2048u * 2048u / 8u + 1u) + 2;
    const juce::String refusal = "picture of 2048 by 2048 pixels in " + juce::String (scans) + " scans takes more than the "
                               + prim::withSeparators (mayTake) + " pixels of decoding that its "
                               + prim::withSeparators (jpeg.size()) + " bytes may take";

    const DecodedPicture picture = ownfile::decode (jpeg.data(), jpeg.size());
    EXPECT_FALSE (picture.image.isValid());
    EXPECT_EQ (picture.problem, refusal);

    const auto file = picturedocument::documentWithPictures ({ { jpeg, 2048, 2048 } });
    Document document;
    juce::MemoryInputStream in (file, false);
    ASSERT_EQ (DocumentStorage::readMagic (in), DocumentStorage::q3s1Magic);
    ASSERT_TRUE (document.loadFromStream (in, Document::makeOpenContext ("scans.vlt", in.getTotalLength())).wasOk())
        << document.getLoadProblem();
    const auto id = Resource::getId (document.getResourceManagerTree().getChild (0));
    EXPECT_TRUE (document.getImageProblem (id).isEmpty()) << "its headers promise what its bytes may take";
    EXPECT_FALSE (document.getPicture (id, 650, 650).isValid());
    EXPECT_EQ (document.getImageProblem (id), refusal);
}

// Records of a name no field asks for, passed over on the way to the fields an object asks
// for, are kept for a later field: the room they take beyond the first 4,096 is charged as it
// is made, so that a score file of a few costs nothing and one of 12 million (37 KB) is
// refused naming them; a document holding such a score is refused with the same words.
TEST (HostileSmallFiles, RecordsPassedOverAreChargedAsTheyAreKept)
{
    using Cost = prim::OpenContext::Cost;
    const char* const refusal = "the list of records passed over on the way to archive field \"";
    struct Row
    {
        std::uint64_t records;
        bool refused;
    };
    for (const Row row : { Row { 1000, false }, Row { 100000, false }, Row { 12000000, true } })
    {
        SCOPED_TRACE (row.records);
        const Bytes bytes = hostilefiles::archivePassingOverRecords (row.records, md5Of);
        EXPECT_LT (bytes.size(), size_t (64) << 10);
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        menc::Music music (graph::analysisNodeFactory());
        prim::OpenContext open ("passed.mgf", bytes.size());
        testing::internal::CaptureStdout();
        readMusicGraphArchive (in, music, nullptr, open);
        const auto printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ (open.wasRefused(), row.refused) << open.getProblem();
        if (row.refused)
        {
            EXPECT_NE (open.getProblem().find (refusal), std::string::npos) << open.getProblem();
            EXPECT_NE (printed.find (refusal), std::string::npos) << printed;
            EXPECT_LE (open.getSpent (Cost::elementMemory), open.getAllowance (Cost::elementMemory));
            const OpenedDocument opened = openDocument (hostilefiles::documentOfPayloads ({ bytes }));
            EXPECT_FALSE (opened.loaded);
            EXPECT_TRUE (opened.problem.contains (refusal)) << opened.problem;
        }
        else
        {
            // Every record kept beyond the first 4,096 (which any archive may keep) is paid for,
            // by the table of costs, whose amount covers what a kept record takes.
            EXPECT_GE (prim::costs::passedRecordMemory, sizeof (ArchiveSlice));
            const std::uint64_t uncharged = 4096 * prim::costs::passedRecordMemory;
            EXPECT_GE (open.getSpent (Cost::elementMemory) + uncharged, row.records * prim::costs::passedRecordMemory);
            if (row.records <= 4096)
            {
                EXPECT_EQ (open.getSpent (Cost::elementMemory), 0u);
            }
        }
    }
}
