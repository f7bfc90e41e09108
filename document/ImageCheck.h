#pragma once

#include "primitives/OpenContext.h"
#include "primitives/OpenCosts.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>

// The decoders of pictures from outside (dropped files, image resources of documents).
// None of them hands the bytes to the framework's own decoders, which do not survive
// damaged data: each format goes to a checked library (libpng, libjpeg, giflib) whose limits
// are applied before any pixel memory is taken.
//
// What decoding costs is charged to the open context of the file the picture comes from
// (prim::OpenContext::Cost::decodedPixels): what its headers promise before any pixel is
// decoded (every pixel of the picture, whatever size it comes out at, since each decoder goes
// through all of them, and whether the picture then decodes or turns out damaged), and what
// the decoder then does beyond that promise as it does it (PictureWork). A picture the
// context cannot afford is refused with the context's words, so that all the pictures of one
// file together cost no more than the file's allowance.

// No one picture from outside may be larger than this, for the memory it takes at full size
// and while it is decoded: a side of at most maxPictureSide pixels and at most
// maxPicturePixels pixels in all (a 24-megapixel camera picture, about 96 MB as an ARGB
// image); a larger claim is refused before it is decoded.
constexpr int maxPictureSide = 16384;
constexpr juce::int64 maxPicturePixels = 6000 * 4000;

// A JPEG picture of several scans (progressive, or with components in scans of their own) is
// decoded into a buffer of all its coefficients, two bytes each, before any row comes out. No
// such buffer may take more than the largest picture takes as an ARGB image: a picture of
// 24 million pixels in colour subsampled across (4:2:2, 4:2:0), as cameras write them, or of
// 16 million in full colour (4:4:4). A larger buffer is refused before it is taken.
constexpr std::uint64_t maxJpegCoefficientBytes = (std::uint64_t) maxPicturePixels * 4;

// The format of the bytes by its full signature: PNG (the 8-byte signature), JPEG (0xFF 0xD8
// 0xFF), GIF ("GIF87a" or "GIF89a"); unknown for anything else.
enum class PictureFormat
{
    unknown,
    png,
    jpeg,
    gif
};
PictureFormat identifyPicture (const void* data, size_t size);

// A decoded picture, or an invalid image and the reason in a sentence ("damaged GIF
// picture: ...", "not a PNG, JPEG or GIF picture", "picture of W by H pixels is larger than
// ...").
struct DecodedPicture
{
    juce::Image image;
    juce::String problem; // empty when the image is valid
    std::uint64_t charged = 0; // the decoded pixels charged to the context for it
};

// Decodes a picture from outside by its signature with the decoders below; with a reduction
// r above 0 the picture comes 2^r times smaller on each side (each side rounded up, each pixel
// the mean of those it stands for), decoded row by row where the format allows it, so that a
// picture drawn small never needs its full size in memory. A picture whose pixel memory
// cannot be had is refused ("not enough memory for a picture of ..."); one the context cannot
// afford is refused with its words ("picture of 6000 by 4000 pixels needs 24,000,000 decoded
// pixels, more than the ...").
// A picture the document already paid for at that reduction (decoded again after its
// decoded copy was let go) is decoded with PicturePayment::paidBefore and charges nothing more.
constexpr int maxPictureReduction = 8;
enum class PicturePayment
{
    charge,
    paidBefore
};
DecodedPicture decodePicture (const void* data, size_t size, prim::OpenContext& context, int reduction = 0,
                              PicturePayment payment = PicturePayment::charge);

// What a picture from outside claims, read without decoding its pixels: its size, or the
// reason decodePicture would refuse it where its headers and structure already tell (the
// same texts). For PNG the chunks are walked: a chunk reaching past the data, a missing end
// chunk ("damaged PNG picture: cut short ...") and compressed image data that cannot hold
// the claimed pixels (deflate gives at most about 1032 bytes for one) are refused here.
//
// The header also tells what decoding promises to cost, read before any pixel is decoded:
// every pixel once, and again for each time the format makes the decoder go over the picture
// (each further scan of a JPEG, a pass over every block, as a walk of its markers finds
// them, and the buffer of every coefficient a JPEG of several scans is decoded into; an
// interlaced PNG, decoded whole and reordered; 16-bit samples). A JPEG whose buffer would
// take more than maxJpegCoefficientBytes is refused here ("picture of W by H pixels needs
// ... bytes for its coefficients ..."). It is a promise, not
// a bound: the decoders count what they do (PictureWork), which is what an intact picture
// promised, and stop a picture that does more.
//
// A picture may cost no more than pictureWorkFloor plus pictureWorkPerByte for each of its
// own bytes: pictures the program stores and real
// photographs and scans cost far less per byte (a blank 1,000 x 1,000 JPEG as the program
// writes it about 160 pixels a byte, a scanned page of printed music about 60), while a
// file built to cost more than it holds (millions of pixels claimed in a few bytes, scans
// that repeat) is refused here, whatever else the document holds.
struct PictureHeader
{
    int width = 0, height = 0;
    juce::String problem;
    int passes = 1; // the scans of a JPEG, the passes of an interlaced PNG
    std::uint64_t work = 0; // what decoding promises to cost, in pixels decoded (see above)
    // The coefficients a JPEG of several scans is decoded into, held from its first scan to
    // its output (none for a picture of one scan): each is one unit of work.
    std::uint64_t bufferedCoefficients = 0;
    // The size the headers claim, also when the picture is refused for its size or for what
    // it would take (width and height are then 0); 0 when no size could be read.
    int claimedWidth = 0, claimedHeight = 0;
};
PictureHeader readPictureHeader (const void* data, size_t size);

using prim::costs::pictureWorkFloor;
using prim::costs::pictureWorkPerByte;

// What one decoding of a picture does, counted by the decoder itself as it does it, in the
// units of PictureHeader::work: every pixel it decodes, and for each scan of a JPEG after the
// first, as the decoder reads that scan, an eighth of them more, and for a JPEG of several
// scans each coefficient of the buffer it decodes them into, before the buffer is taken;
// each row of each pass of a PNG (twice over when interlaced, twice again at 16 bits a sample), and each byte of
// compressed data it reads to inflate after the last row as the most that byte may inflate to
// (an intact stream ends within a few bytes there; what follows the stream's end, padding or
// image data chunks after it, is skipped unread and costs nothing); each line of a GIF.
// What the headers promised (paid: charged before the decoding) is spent first; work beyond
// it is charged to the open context of the picture's file as it comes, and no decoding may
// take more than the picture's own bytes allow (pictureWorkFloor plus pictureWorkPerByte a
// byte), whatever its headers said. The first charge refused stops the decoding with the
// picture's refusal. A decoding is also stopped, at the decoder's next progress check, as
// soon as stop is set (the document it draws for is closing).
class PictureWork
{
public:
    PictureWork (prim::OpenContext& context, const PictureHeader& header, size_t pictureBytes, std::uint64_t paid,
                 const std::atomic<bool>* stop = nullptr);

    // The decoder's progress check: counts amount more work; false when it must stop now.
    bool add (std::uint64_t amount);
    // The scans (or passes) read so far, for the refusal's words.
    void setPasses (int passes) noexcept { passesSeen = passes; }

    // Called at each progress check before anything else (tests hold a decoding here).
    std::function<void()> onProgress;

    bool mustStop() const noexcept { return ended; }
    // Told to stop (not refused): the decoding was not wanted any more.
    bool wasStopped() const noexcept { return stoppedByCaller; }
    // Why it stopped, as decodePicture reports it; empty while it goes on.
    const juce::String& getProblem() const noexcept { return problem; }
    std::uint64_t getDone() const noexcept { return done; }
    // What the picture has been paid for in all: what was paid before and what was charged now.
    std::uint64_t getPaid() const noexcept { return paid; }
    // The most a decoding of it may take.
    std::uint64_t getMayTake() const noexcept { return mayTake; }

private:
    prim::OpenContext& context;
    PictureHeader header;
    std::uint64_t pictureBytes, paid, mayTake, done = 0;
    const std::atomic<bool>* stop;
    int passesSeen = 0;
    bool ended = false, stoppedByCaller = false;
    juce::String problem;
};

// Decodes the picture counting its work in work (see PictureWork), nothing charged before:
// the caller paid what it promised (or nothing) when it made work. A decoding stopped or
// refused gives an invalid image and work's problem.
DecodedPicture decodePicture (const void* data, size_t size, PictureWork& work, int reduction = 0);

// What a refusal calls the picture of that header: "picture of 6000 by 4000 pixels".
std::string pictureWords (const PictureHeader& header);

// The decoded picture 2^reduction times smaller on each side (each side rounded up, each
// pixel the mean of those it stands for); an invalid image when its memory cannot be had.
juce::Image reducePicture (const juce::Image& picture, int reduction);

// The picture of an image resource: decodePicture's image.
juce::Image decodeResourceImage (const void* data, size_t size, prim::OpenContext& context);

// Decodes PNG bytes in one pass: an invalid image when the bytes are not a complete PNG
// picture that decodes without an error or are larger than the limits above, when a chunk
// reaches past the data, or when the compressed image data cannot hold the pixels (checked
// before any pixel memory is taken). Every ancillary chunk but the transparent colour is
// skipped unread, and no chunk may need more than maxPngChunkBytes. Pictures with an alpha
// channel or a transparent colour become premultiplied ARGB images, others RGB, as the
// framework's decoder would make them.
juce::Image decodePngImage (const void* data, size_t size, prim::OpenContext& context);
constexpr size_t maxPngChunkBytes = 4 * 1024 * 1024;

// Whether the bytes are a complete PNG image that decodes without an error.
bool isIntactPng (const void* data, size_t size);

// An intact PNG's compressed stream ends within a few bytes of its last row; a decoding reads
// no more than this after it to inflate ("damaged PNG picture: its compressed data goes on
// after its last row"), each byte counted as the most it may inflate to (PictureWork). What
// follows the end of the stream is not inflated and not counted here.
constexpr size_t maxPngBytesAfterRows = 16 * 1024;

// Decodes JPEG bytes into an RGB image. An invalid image (width and height 0) when the bytes
// are not a JPEG picture, are damaged or truncated (the decoder's warnings count as
// failures), or are larger than the limits above.
juce::Image decodeJpegImage (const void* data, size_t size, prim::OpenContext& context);

// Decodes the first frame of GIF bytes into a premultiplied ARGB image as large as the
// logical screen, or as the frame where the frame reaches past the screen; pixels the frame
// does not cover, and its transparent colour, stay transparent. An invalid image when the
// bytes are damaged or truncated, hold no frame, or the screen or the frame is larger than
// the limits above.
juce::Image decodeGifImage (const void* data, size_t size, prim::OpenContext& context);
