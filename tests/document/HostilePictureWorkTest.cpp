// Work that pictures make their decoders do beyond their pixels, counted where the decoder does
// it: compressed data a PNG decoder inflates after the picture's last row, the buffer of every
// coefficient a JPEG of several scans is decoded into, the screen of a GIF around a small frame.
// Each hostile picture is refused (or shown) alone and in a document, opened then drawn; what
// they cost in time and memory is measured by BM_HostileSmallFiles in bench_document.

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/ImageCheck.h"
#include "document/storage/DocumentStorage.h"
#include "support/GifBytes.h"
#include "support/HostilePictures.h"
#include "support/OwnFilePictures.h"
#include "support/PictureDocument.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace hostilepicturework
{
using hostilepictures::Bytes;
using Cost = prim::OpenContext::Cost;

std::uint64_t mayTake (const Bytes& picture) { return pictureWorkFloor + pictureWorkPerByte * picture.size(); }

// The refusal of a picture whose decoding went past what its bytes may take.
juce::String beyondItsBytes (const Bytes& picture, int width, int height)
{
    return "picture of " + juce::String (width) + " by " + juce::String (height) + " pixels takes more than the "
         + prim::withSeparators (mayTake (picture)) + " pixels of decoding that its " + prim::withSeparators (picture.size())
         + " bytes may take";
}

// The document of the picture, opened as the program opens a file, with the picture's id.
struct OpenedPicture
{
    explicit OpenedPicture (const Bytes& picture, int width, int height)
    {
        const auto file = picturedocument::documentWithPictures ({ { picture, width, height } });
        juce::MemoryInputStream in (file, false);
        opened = DocumentStorage::readMagic (in) == DocumentStorage::q3s1Magic
              && document.loadFromStream (in, Document::makeOpenContext ("pictures.vlt", in.getTotalLength())).wasOk();
        if (opened)
            id = Resource::getId (document.getResourceManagerTree().getChild (0));
    }

    Document document;
    bool opened = false;
    juce::Uuid id;
};

// A PNG decoder reads the compressed data that follows the last row, to the end of its
// stream: an intact stream ends within a few bytes there (also when those bytes come in image
// data chunks of their own), while one that goes on is counted byte by byte as what it may
// inflate to, and stopped where the picture may take no more, or where more follows than an
// intact stream has there. Interlaced or not, drawn at full size or reduced.
TEST (HostilePictureWork, CompressedDataAfterAPngsLastRowIsCountedAsItIsRead)
{
    // 32 MB of zeros after the rows, in about 32 KB: what the picture's bytes may take ends
    // first. 64 MB, in about 64 KB: the most an intact stream has after its rows ends first.
    constexpr std::uint64_t extra = 32u << 20, more = 64u << 20;
    const juce::String goesOn = "damaged PNG picture: its compressed data goes on after its last row";
    const struct
    {
        const char* name;
        Bytes png;
        int width, height;
        int reduction;
        bool shown;
        juce::String problem = {}; // when refused: empty for a refusal of what its bytes may take
    } cases[] = {
        { "intact", hostilepictures::zeroPng (300, 200), 300, 200, 0, true },
        { "intact, its stream's last 16 bytes each in a chunk of its own",
          hostilepictures::splitTailPng (hostilepictures::zeroPng (300, 200), 16), 300, 200, 0, true },
        { "intact and interlaced, its last 16 bytes each in a chunk of its own",
          hostilepictures::splitTailPng (hostilepictures::trailingDataPng (300, 200, 0, true), 16), 300, 200, 0, true },
        // Bytes after the end of the stream are skipped unread: they cost nothing, however many.
        { "intact, 12 KB of padding after its stream in its chunk",
          hostilepictures::paddedImageDataPng (hostilepictures::zeroPng (300, 200), 12 * 1024, false), 300, 200, 0, true },
        { "intact, 12 KB of padding after its stream in a chunk of its own",
          hostilepictures::paddedImageDataPng (hostilepictures::zeroPng (300, 200), 12 * 1024, true), 300, 200, 0, true },
        { "intact, 64 KB of padding after its stream in its chunk, reduced",
          hostilepictures::paddedImageDataPng (hostilepictures::zeroPng (300, 200), 64 * 1024, false), 300, 200, 1, true },
        { "intact and interlaced, 64 KB of padding after its stream in a chunk of its own",
          hostilepictures::paddedImageDataPng (hostilepictures::trailingDataPng (300, 200, 0, true), 64 * 1024, true), 300, 200, 0, true },
        { "1 by 1, 32 MB after its row", hostilepictures::trailingDataPng (1, 1, extra), 1, 1, 0, false },
        { "300 by 200, 32 MB after its rows, reduced", hostilepictures::trailingDataPng (300, 200, extra), 300, 200, 2, false },
        { "300 by 200 interlaced, 32 MB after its rows", hostilepictures::trailingDataPng (300, 200, extra, true), 300, 200, 0, false },
        { "1 by 1, more after its row than any intact stream", hostilepictures::trailingDataPng (1, 1, more), 1, 1, 0, false, goesOn },
        { "300 by 200 interlaced, more after its rows than any intact stream", hostilepictures::trailingDataPng (300, 200, more, true),
          300, 200, 0, false, goesOn },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_LT (c.png.size(), size_t (100000));
        const auto header = readPictureHeader (c.png.data(), c.png.size());
        ASSERT_TRUE (header.problem.isEmpty()) << header.problem;

        prim::OpenContext context ("picture", c.png.size());
        const auto picture = decodePicture (c.png.data(), c.png.size(), context, c.reduction);
        EXPECT_EQ (picture.image.isValid(), c.shown) << picture.problem;
        if (c.shown)
        {
            // A stream that ends costs a few bytes' inflating beyond the rows.
            EXPECT_EQ (picture.image.getWidth(), (c.width + (1 << c.reduction) - 1) >> c.reduction);
            EXPECT_LE (picture.charged, header.work + 64 * 1032);
            EXPECT_TRUE (isIntactPng (c.png.data(), c.png.size()));

            // In a document, opened then drawn, as the program does: shown, and the file is
            // charged no more.
            OpenedPicture opened (c.png, c.width, c.height);
            ASSERT_TRUE (opened.opened) << opened.document.getLoadProblem();
            EXPECT_TRUE (opened.document.getPicture (opened.id, c.width >> c.reduction, c.height >> c.reduction).isValid())
                << opened.document.getImageProblem (opened.id);
            EXPECT_TRUE (opened.document.getImageProblem (opened.id).isEmpty());
            EXPECT_LE (opened.document.getOpenContext().getSpent (Cost::decodedPixels), header.work + 64 * 1032);
            continue;
        }
        const auto refusal = c.problem.isNotEmpty() ? c.problem : beyondItsBytes (c.png, c.width, c.height);
        EXPECT_EQ (picture.problem, refusal);
        EXPECT_LE (context.getSpent (Cost::decodedPixels), mayTake (c.png));
        EXPECT_LE (context.getSpent (Cost::decodedPixels), header.work + maxPngBytesAfterRows * 1032);

        // In a document: the picture is registered (its headers promise little), then
        // refused when drawn, and says why.
        OpenedPicture opened (c.png, c.width, c.height);
        ASSERT_TRUE (opened.opened) << opened.document.getLoadProblem();
        EXPECT_TRUE (opened.document.getImageProblem (opened.id).isEmpty());
        EXPECT_FALSE (opened.document.getPicture (opened.id, c.width >> c.reduction, c.height >> c.reduction).isValid());
        EXPECT_EQ (opened.document.getImageProblem (opened.id), refusal);
    }
}

// The words of a JPEG whose buffer of coefficients is larger than any picture's may be.
juce::String bufferTooLarge (int width, int height, std::uint64_t bytes)
{
    return "picture of " + juce::String (width) + " by " + juce::String (height) + " pixels needs "
         + prim::withSeparators (bytes) + " bytes for its coefficients while its scans are decoded, more than the 96,000,000 any picture may take";
}

// A JPEG of several scans is decoded into a buffer of all its coefficients (two bytes each)
// before its first row comes out: its headers promise that work with the picture's pixels and
// scans, the decoder counts it before it takes the buffer, and a buffer larger than the
// largest picture's ARGB image is refused from the headers. A picture of one scan has no such
// buffer.
TEST (HostilePictureWork, AJpegOfSeveralScansCountsItsBufferOfCoefficients)
{
    using hostilepictures::JpegScans;
    using hostilepictures::scannedJpeg;
    const struct
    {
        const char* name;
        Bytes jpeg;
        int width, height;
        std::uint64_t coefficients; // of its buffer
        juce::String refusal;       // from its headers; empty: shown
    } cases[] = {
        { "grey, one scan", scannedJpeg (640, 480, 1, false, JpegScans::oneScan), 640, 480, 0, {} },
        { "grey, progressive", scannedJpeg (640, 480, 1, false, JpegScans::progression), 640, 480, 640 * 480, {} },
        { "4:2:0 colour, progressive", scannedJpeg (640, 480, 3, true, JpegScans::progression), 640, 480, 640 * 480 * 3 / 2, {} },
        { "4:4:4 colour, a scan for each component", scannedJpeg (640, 480, 3, false, JpegScans::scanPerComponent), 640, 480,
          640 * 480 * 3, {} },
        // 96,000,000 bytes: at the limit.
        { "4:2:0 colour, progressive, 32 Mpx of buffer in 400 KB",
          scannedJpeg (6000, 4000, 3, true, JpegScans::progressiveDcOnly, 400000), 6000, 4000, 36000000, {} },
        { "4:4:4 colour, progressive, 24 Mpx", scannedJpeg (6000, 4000, 3, false, JpegScans::progressiveDcOnly), 6000, 4000, 0,
          bufferTooLarge (6000, 4000, 144000000) },
        { "4:4:4 colour, a scan for each component, 24 Mpx", scannedJpeg (6000, 4000, 3, false, JpegScans::scanPerComponent), 6000,
          4000, 0, bufferTooLarge (6000, 4000, 144000000) },
        { "4:2:0 colour, progressive, 24 Mpx in 120 KB", scannedJpeg (6000, 4000, 3, true, JpegScans::progressiveDcOnly, 120000),
          6000, 4000, 0, "picture of 6000 by 4000 pixels would take 60,000,000 pixels of decoding" },
        { "grey, progressive, 24 Mpx in 120 KB", scannedJpeg (6000, 4000, 1, false, JpegScans::progressiveDcOnly, 120000), 6000,
          4000, 0, "picture of 6000 by 4000 pixels would take 48,000,000 pixels of decoding" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_LT (c.jpeg.size(), size_t (1000000));
        const auto header = readPictureHeader (c.jpeg.data(), c.jpeg.size());
        if (c.refusal.isNotEmpty())
        {
            EXPECT_TRUE (header.problem.startsWith (c.refusal)) << header.problem;
            prim::OpenContext context ("picture", 1u << 30);
            const auto picture = decodePicture (c.jpeg.data(), c.jpeg.size(), context, 3);
            EXPECT_FALSE (picture.image.isValid());
            EXPECT_EQ (picture.problem, header.problem);
            EXPECT_EQ (context.getSpent (Cost::decodedPixels), 0u) << "refused before any decoding";

            // In a document: unshowable from its opening, with the same words.
            OpenedPicture opened (c.jpeg, c.width, c.height);
            ASSERT_TRUE (opened.opened) << opened.document.getLoadProblem();
            EXPECT_EQ (opened.document.getImageProblem (opened.id), header.problem);
            EXPECT_FALSE (opened.document.getPicture (opened.id, 650, 433).isValid());
            continue;
        }
        ASSERT_TRUE (header.problem.isEmpty()) << header.problem;
        EXPECT_EQ (header.bufferedCoefficients, c.coefficients);
        EXPECT_GE (header.work, (std::uint64_t) c.width * (std::uint64_t) c.height + c.coefficients);

        // Decoded with nothing paid before: the decoder charges its file all it does, the
        // buffer before its first check of a scan, and that is what the headers promised.
        prim::OpenContext context ("picture", 1u << 30);
        const PictureHeader unpaid = header;
        PictureWork work (context, unpaid, c.jpeg.size(), 0);
        std::vector<std::uint64_t> doneAtChecks;
        work.onProgress = [&] { doneAtChecks.push_back (work.getDone()); };
        const auto picture = decodePicture (c.jpeg.data(), c.jpeg.size(), work, 3);
        ASSERT_TRUE (picture.image.isValid()) << picture.problem;
        EXPECT_EQ (work.getDone(), header.work);
        EXPECT_EQ (context.getSpent (Cost::decodedPixels), header.work);
        ASSERT_GE (doneAtChecks.size(), size_t (2));
        if (c.coefficients > 0)
        {
            EXPECT_EQ (doneAtChecks[1], c.coefficients) << "the buffer is counted first, before the decoder reads a scan";
        }
    }

    // A buffer the file cannot afford stops the decoding before it is taken: the buffer's
    // count is the only check.
    const auto jpeg = scannedJpeg (2000, 2000, 1, false, JpegScans::progression, 100000);
    const auto header = readPictureHeader (jpeg.data(), jpeg.size());
    ASSERT_TRUE (header.problem.isEmpty()) << header.problem;
    prim::OpenContext context ("pictures.vlt", 0);
    ASSERT_TRUE (context.charge (Cost::decodedPixels, context.getAllowance (Cost::decodedPixels) - 1000000, "other pictures"));
    PictureWork work (context, header, jpeg.size(), 0);
    int checks = 0;
    work.onProgress = [&checks] { ++checks; };
    const auto picture = decodePicture (jpeg.data(), jpeg.size(), work, 0);
    EXPECT_FALSE (picture.image.isValid());
    EXPECT_EQ (checks, 1);
    EXPECT_EQ (picture.problem, "picture of 2000 by 2000 pixels needs 4,000,000 decoded pixels, more than the 1,000,000 left of the "
                                "33,554,432 decoded pixels that a file of 0 bytes may have");
}

// A GIF's frame on a screen of its own size, or smaller than the screen at any offset,
// interlaced or not, comes out reduced as the full picture reduced: each pixel the mean of
// the block of the screen it stands for, the screen around the frame clear.
TEST (HostilePictureWork, AGifFrameReducedOntoItsScreenIsTheFullPictureReduced)
{
    const auto pattern = [] (int x, int y) { return (x * 7 + y * 3) % 4; };
    const struct
    {
        const char* name;
        Bytes gif;
    } cases[] = {
        { "a frame as large as its screen", gifbytes::written (53, 41, 0, 0, 53, 41, false, pattern) },
        { "a frame inside a larger screen", gifbytes::written (200, 120, 13, 7, 37, 29, false, pattern) },
        { "an interlaced frame at the screen's far corner", gifbytes::written (90, 70, 51, 40, 39, 30, true, pattern) },
        { "a frame reaching past its screen", gifbytes::written (20, 20, 11, 5, 30, 25, false, pattern) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto full = ownfile::decode (c.gif.data(), c.gif.size());
        ASSERT_TRUE (full.image.isValid()) << full.problem;
        for (int reduction = 1; reduction <= 5; ++reduction)
        {
            SCOPED_TRACE (reduction);
            const auto reduced = ownfile::decode (c.gif.data(), c.gif.size(), reduction);
            ASSERT_TRUE (reduced.image.isValid()) << reduced.problem;
            const auto expected = reducePicture (full.image, reduction);
            ASSERT_EQ (reduced.image.getWidth(), expected.getWidth());
            ASSERT_EQ (reduced.image.getHeight(), expected.getHeight());
            for (int y = 0; y < expected.getHeight(); ++y)
                for (int x = 0; x < expected.getWidth(); ++x)
                    ASSERT_EQ (reduced.image.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << ", " << y;
        }
    }
}

// The address space the process uses now, in bytes.
size_t addressSpaceInUse()
{
    std::ifstream statm ("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * (size_t) sysconf (_SC_PAGESIZE);
}

// In a process limited to 48 MB more than it uses: 0 when the GIF of a small frame on a
// 6000 x 4000 screen, drawn 8 times smaller, decodes to its smaller screen with the frame's
// block in its place, and at full size (96 MB) is refused for its memory.
int decodeScreenWithLittleMemory (const Bytes& gif)
{
    const rlimit limit { addressSpaceInUse() + 48u * 1024 * 1024, RLIM_INFINITY };
    setrlimit (RLIMIT_AS, &limit);
    const auto small = ownfile::decode (gif.data(), gif.size(), 3);
    const auto full = ownfile::decode (gif.data(), gif.size());
    const bool drawnSmall = small.image.getWidth() == 750 && small.image.getHeight() == 500
                         && small.image.getPixelAt (500, 300).getAlpha() == 255 && small.image.getPixelAt (0, 0).getAlpha() == 0;
    const bool refused = ! full.image.isValid() && full.problem.startsWith ("not enough memory for a picture of 6000 by 4000");
    return drawnSmall && refused ? 0 : 3;
}

// Drawn small, a GIF whose screen is far larger than its frame decodes only its frame: the
// clear screen around it takes neither memory nor work. At full size the screen is the
// picture, and takes its memory.
TEST (HostilePictureWorkDeathTest, AGifsScreenAroundASmallFrameTakesNoMemoryDrawnSmall)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator ends the process when the address-space limit refuses it
    // memory, instead of answering the request with nothing: the normal build runs this.
    GTEST_SKIP() << "an address-space limit ends a process under AddressSanitizer";
#endif
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Its 24 million pixels promised are what its 100 KB may take.
    const auto gif = gifbytes::withComments (gifbytes::written (6000, 4000, 4000, 2400, 8, 8, false, [] (int, int) { return 1; }), 100000);
    ASSERT_TRUE (readPictureHeader (gif.data(), gif.size()).problem.isEmpty());
    EXPECT_EXIT (std::exit (decodeScreenWithLittleMemory (gif)), testing::ExitedWithCode (0), "");
}
} // namespace hostilepicturework
