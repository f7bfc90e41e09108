/*
 * Drops generated picture and sound files on a document and checks what
 * createElementFromDroppedFile adds to its resource tree. The helpers encode bytes in memory,
 * DropFolder puts them on disk under a chosen name, and the fixture gives each test a fresh
 * document. Accepted pictures are read back from the stored JPEG block and the document's image
 * cache, accepted sounds from the stored FLAC block. The tests of damaged files expect an invalid
 * tree and an empty resource tree, and one of them also checks the start of the reported reason.
 */
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/ImageCheck.h"
#include "playback/DroppedFiles.h"
#include "support/GifBytes.h"
#include "support/SoundBytes.h"
#include "support/OwnFilePictures.h"

#include <gtest/gtest.h>

namespace droppedfilestest
{
// A folder of generated files, removed afterwards.
struct DropFolder
{
    DropFolder() { folder.createDirectory(); }
    // Runs before the members are destroyed, so the folder path is still valid here.
    ~DropFolder() { folder.deleteRecursively(); }

    // Replaces the contents when the name is already there, so a loop may write the same name once
    // per case.
    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // Must stay above folder, which is initialised from it; the holder supplies an unused
    // temporary path and the constructor then makes a directory there.
    juce::TemporaryFile holder;
    juce::File folder { holder.getFile() };
};

juce::MemoryBlock pngBytes (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    juce::PNGImageFormat().writeImageToStream (image, out);
    // Trims the block to the bytes really written; the stream may have grown it further, and the
    // spare bytes would otherwise end up in the file.
    out.flush();
    return bytes;
}

juce::MemoryBlock jpegBytes (int width, int height)
{
    // RGB without alpha, as JPEG stores no transparency.
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    juce::JPEGImageFormat().writeImageToStream (image, out);
    out.flush();
    return bytes;
}

// The block takes its own copy of the bytes, so passing a temporary vector is fine.
juce::MemoryBlock blockOf (const std::vector<std::uint8_t>& bytes) { return { bytes.data(), bytes.size() }; }

// A 1 × 1 GIF of one red pixel.
juce::MemoryBlock gifBytes() { return blockOf (gifbytes::handMade (1, 1, 2)); }

// A tone written by the format's writer; its samples are soundbytes::toneSample's.
juce::MemoryBlock soundBytes (juce::AudioFormat& format, int bits, int channels, int frames, double rate)
{
    const auto bytes = soundbytes::encodeTone (format, bits, channels, frames, rate);
    if (bytes.empty())
    {
        // A non-fatal failure, because gtest's ASSERT macros cannot be used in a function that
        // returns a value. The caller goes on with an empty block, but the test is already marked
        // as failed.
        ADD_FAILURE() << "no writer for " << bits << " bits";
    }
    return blockOf (bytes);
}

juce::MemoryBlock wavBytes (int bits, int channels, int frames, double rate = 44100.0)
{
    juce::WavAudioFormat wav;
    return soundBytes (wav, bits, channels, frames, rate);
}

struct DroppedFiles : ::testing::Test
{
    DropFolder drop;
    Document document;
    // A ValueTree refers to shared data, so what is added through this member is added to the
    // document's own tree. It must be declared after document, from which it is initialised.
    juce::ValueTree resources = document.getResourceManagerTree();
};

TEST_F (DroppedFiles, PicturesAreReducedToAThousandPixelsOnTheLongerSide)
{
    // The longer side becomes 1000 and the other follows in proportion, rounded down: 4000 x 3000
    // gives 3000 * 1000 / 4000 = 750, and 1001 x 3 gives 2.997, so 2. Pictures of 1000 or less on
    // both sides keep their size.
    const struct
    {
        int width, height, fittedWidth, fittedHeight;
    } cases[] = {
        { 4000, 3000, 1000, 750 }, { 600, 2400, 250, 1000 }, { 800, 800, 800, 800 },
        { 1200, 1200, 1000, 1000 }, { 1000, 1000, 1000, 1000 }, { 1001, 3, 1000, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto file = drop.write ("photo.png", pngBytes (c.width, c.height, juce::Colours::green));
        // The document is shared by the cases, so the count grows by one each time and the new
        // resource is expected at the old count's index.
        const int before = resources.getNumChildren();
        const auto resource = createElementFromDroppedFile (resources, file, document);
        ASSERT_TRUE (resource.hasType (DocumentKeys::imageResourceType));
        EXPECT_EQ (resources.getNumChildren(), before + 1);
        EXPECT_EQ (resources.getChild (before), resource);
        EXPECT_EQ (ImageResourceElement::getImageWidth (resource), c.fittedWidth);
        EXPECT_EQ (ImageResourceElement::getImageHeight (resource), c.fittedHeight);
        // Pictures are labelled with the full path, whereas sounds get the bare file name.
        EXPECT_EQ (resource.getProperty (DocumentKeys::comment).toString(), "Image from " + file.getFullPathName());
        // The stored bytes are a JPEG of that size, and the document caches the same picture.
        const auto* block = Resource::getMemoryBlock (resource);
        ASSERT_NE (block, nullptr);
        const auto stored = ownfile::jpeg (block->getData(), block->getSize());
        EXPECT_EQ (stored.getWidth(), c.fittedWidth);
        EXPECT_EQ (stored.getHeight(), c.fittedHeight);
        const auto cached = document.getCachedImage (Resource::getId (resource));
        EXPECT_EQ (cached.getWidth(), c.fittedWidth);
        EXPECT_EQ (cached.getHeight(), c.fittedHeight);
    }
}

TEST_F (DroppedFiles, FittingKeepsAtLeastOnePixel)
{
    // In proportion the short side would be 1 * 1000 / 5000 = 0.2, which rounds down to 0; it is
    // kept at 1 so that the picture stays valid.
    EXPECT_EQ (fittedImageSize (1, 5000, 1000), juce::Rectangle<int> (0, 0, 1, 1000));
    EXPECT_EQ (fittedImageSize (5000, 1, 1000), juce::Rectangle<int> (0, 0, 1000, 1));
    // 3000 * 1000 / 3001 is 999.67, so this case tells rounding down from rounding to nearest.
    EXPECT_EQ (fittedImageSize (3000, 3001, 1000), juce::Rectangle<int> (0, 0, 999, 1000));
    juce::Image thin (juce::Image::RGB, 1, 5000, true);
    fitImageWithin (thin, 1000);
    EXPECT_EQ (thin.getWidth(), 1);
    EXPECT_EQ (thin.getHeight(), 1000);
    juce::Image small (juce::Image::RGB, 20, 10, true);
    // Copying a juce::Image shares its pixels, and == compares that shared object rather than
    // colours. A rescaled or duplicated picture would therefore fail the check below even if it
    // looked the same.
    const auto before = small;
    fitImageWithin (small, 1000);
    EXPECT_EQ (small, before); // the very same image, untouched
}

TEST_F (DroppedFiles, ATransparentPngIsStoredAsAnOpaqueJpegOnWhite)
{
    // Transparent black has zero in its colour channels, so merely dropping the alpha would give a
    // black picture. The bright pixel expected below shows that white was put behind it.
    const auto file = drop.write ("logo.png", pngBytes (40, 30, juce::Colours::transparentBlack));
    const auto resource = createElementFromDroppedFile (resources, file, document);
    ASSERT_TRUE (resource.isValid());
    const auto* block = Resource::getMemoryBlock (resource);
    ASSERT_NE (block, nullptr);
    ASSERT_GE (block->getSize(), 2u);
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_EQ ((unsigned char) (*block)[0], 0xFF);
    EXPECT_EQ ((unsigned char) (*block)[1], 0xD8);
    const auto stored = ownfile::jpeg (block->getData(), block->getSize());
    ASSERT_TRUE (stored.isValid());
    EXPECT_FALSE (stored.hasAlphaChannel());
    const auto pixel = stored.getPixelAt (20, 15);
    // A little below 255 is accepted because JPEG is lossy.
    EXPECT_GT (pixel.getRed(), 250);
    EXPECT_GT (pixel.getGreen(), 250);
    EXPECT_GT (pixel.getBlue(), 250);
}

TEST_F (DroppedFiles, ExtensionsDecideWhatIsTaken)
{
    const auto jpeg = jpegBytes (30, 20);
    const struct
    {
        // The spelling .jpeg is refused although .jpg is taken, and c.Png is taken although it
        // holds a JPEG, so the decoder goes by the content and not by the extension.
        const char* name;
        bool image;
    } cases[] = { { "a.JPG", true }, { "b.jpg", true }, { "c.Png", true }, { "d.jpeg", false }, { "e.bmp", false }, { "f", false } };
    for (const auto& c : cases)
    {
        // Every file holds JPEG bytes: the extension (in any letter case) chooses, the bytes
        // decide.
        const auto file = drop.write (c.name, jpeg);
        const auto resource = createElementFromDroppedFile (resources, file, document);
        EXPECT_EQ (resource.hasType (DocumentKeys::imageResourceType), c.image) << c.name;
    }
    const auto gif = drop.write ("g.gif", gifBytes());
    const auto resource = createElementFromDroppedFile (resources, gif, document);
    ASSERT_TRUE (resource.isValid());
    EXPECT_EQ (ImageResourceElement::getImageWidth (resource), 1);
}

TEST_F (DroppedFiles, DamagedOrUnreadablePicturesAddNothing)
{
    auto png = pngBytes (50, 40, juce::Colours::blue);
    juce::MemoryBlock truncated (png.getData(), png.getSize() / 2);
    juce::MemoryBlock flipped (png);
    // XOR with a non-zero value is sure to change the byte, while the length stays as it was.
    static_cast<char*> (flipped.getData())[flipped.getSize() / 2] ^= 0x5A;
    // A valid PNG header claiming 100000 × 100000 pixels.
    juce::MemoryBlock huge (png);
    auto* header = static_cast<unsigned char*> (huge.getData());
    // Width and height are big-endian at offsets 16 and 20, after the 8-byte signature and the
    // first chunk's 4-byte length and 4-byte type. 00 01 86 A0 is 65536 + 34304 + 160 = 100000.
    header[16] = 0; header[17] = 1; header[18] = 0x86; header[19] = 0xA0;
    header[20] = 0; header[21] = 1; header[22] = 0x86; header[23] = 0xA0;
    auto jpeg = jpegBytes (30, 20);
    juce::MemoryBlock cutJpeg (jpeg.getData(), jpeg.getSize() / 3);
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = { { "truncated.png", truncated }, { "flipped.png", flipped }, { "huge.png", huge }, { "cut.jpg", cutJpeg },
                  { "text.gif", juce::MemoryBlock ("not a picture", 13) }, { "empty.png", {} } };
    for (const auto& c : cases)
    {
        const auto file = drop.write (c.name, c.bytes);
        EXPECT_FALSE (createElementFromDroppedFile (resources, file, document).isValid()) << c.name;
    }
    // This file was never written, so a path that does not exist must be refused like damaged
    // contents.
    EXPECT_FALSE (createElementFromDroppedFile (resources, drop.folder.getChildFile ("missing.png"), document).isValid());
    // Checked once after the loop: a failure in any case must not leave a half-made resource
    // behind.
    EXPECT_EQ (resources.getNumChildren(), 0);
}

TEST_F (DroppedFiles, SoundsBecomeFlacWithTheirFormat)
{
    const struct
    {
        // The last case has no frames at all: a sound of zero length is still accepted and keeps
        // its format.
        int bits, channels, frames;
    } cases[] = { { 16, 2, 4410 }, { 24, 1, 1000 }, { 16, 1, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + " bits, " + juce::String (c.channels) + " channels");
        const auto file = drop.write ("Tune 1.wav", wavBytes (c.bits, c.channels, c.frames, 22050.0));
        const auto resource = createElementFromDroppedFile (resources, file, document);
        ASSERT_TRUE (resource.hasType (DocumentKeys::audioResourceType));
        EXPECT_EQ (resources.getChild (resources.getNumChildren() - 1), resource);
        EXPECT_EQ (resource.getProperty (DocumentKeys::comment).toString(), "Audio from Tune 1.wav");
        EXPECT_EQ ((float) resource.getProperty (DocumentKeys::sampleRate), 22050.0f);
        EXPECT_EQ ((int) resource.getProperty (DocumentKeys::bitDepth), c.bits);
        EXPECT_EQ ((int) resource.getProperty (DocumentKeys::numChannels), c.channels);
        EXPECT_EQ ((juce::int64) resource.getProperty (DocumentKeys::numSamples), (juce::int64) c.frames);
        // The block is a complete FLAC stream of the same samples.
        const auto* block = Resource::getMemoryBlock (resource);
        ASSERT_NE (block, nullptr);
        // The reader owns the stream, but the stream reads straight from the resource's block
        // without copying it, so the resource must outlive the reader. The final true deletes the
        // stream if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::FlacAudioFormat().createReaderFor (new juce::MemoryInputStream (*block, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.frames);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
        // The empty sound has no sample 100 to compare; the other cases have at least 1000 frames.
        if (c.frames > 0)
        {
            juce::AudioBuffer<float> decoded (c.channels, c.frames);
            reader->read (&decoded, 0, c.frames, 0, true, true);
            // The tolerance leaves room for rounding to 16 bits, where one step is about 0.00003.
            EXPECT_NEAR (decoded.getSample (0, 100), soundbytes::toneSample (0, 100), 1.0e-3f);
        }
    }
}

TEST_F (DroppedFiles, SoundsTheFlacWriterDoesNotTakeOrThatLieAddNothing)
{
    auto wav = wavBytes (16, 2, 2000);
    // The data chunk's size claims four million frames that the file does not hold.
    juce::MemoryBlock lying (wav);
    const auto* bytes = static_cast<const char*> (lying.getData());
    // Starts past the 12 bytes of RIFF, size and WAVE, and stops while a 4-byte tag and its 4-byte
    // size still fit.
    for (size_t i = 12; i + 8 <= lying.getSize(); ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0)
        {
            // A frame here takes 2 channels * 2 bytes = 4 bytes, so 16000000 bytes make four
            // million frames; the file holds 2000.
            const juce::uint32 claimed = 16000000;
            // The size field follows the 4-byte tag, hence i + 4. The block keeps its length, so
            // just the claim changes.
            lying.copyFrom (&claimed, i + 4, 4);
            break;
        }
    const struct
    {
        // The sounds of 32 and 8 bits are well formed and fail on their sample size. The last case
        // holds an intact 16-bit WAV, so there it is the .mp3 extension that gets it refused.
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = { { "float.wav", wavBytes (32, 2, 100) }, { "eight.wav", wavBytes (8, 1, 100) }, { "lying.wav", lying },
                  { "cut.flac", juce::MemoryBlock ("fLaC", 4) }, { "noise.aiff", juce::MemoryBlock ("FORM....", 8) },
                  { "sound.mp3", wav } };
    for (const auto& c : cases)
    {
        const auto file = drop.write (c.name, c.bytes);
        EXPECT_FALSE (createElementFromDroppedFile (resources, file, document).isValid()) << c.name;
    }
    EXPECT_EQ (resources.getNumChildren(), 0);
}

TEST_F (DroppedFiles, AiffAndFlacSoundsAreReadToo)
{
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        int bits, channels, frames;
    } cases[] = { { "tone.aiff", soundBytes (aiff, 24, 1, 500, 32000.0), 24, 1, 500 },
                  { "tone.aif", soundBytes (aiff, 16, 2, 300, 32000.0), 16, 2, 300 },
                  { "tone.flac", soundBytes (flac, 16, 2, 5000, 32000.0), 16, 2, 5000 } };
    for (const auto& c : cases)
    {
        // Made anew for each case, so that a message from one file cannot be mistaken for
        // another's; it must stay empty on success.
        juce::String problem;
        const auto resource = createElementFromDroppedFile (resources, drop.write (c.name, c.bytes), document, &problem);
        ASSERT_TRUE (resource.isValid()) << c.name << ": " << problem;
        EXPECT_TRUE (problem.isEmpty()) << c.name;
        EXPECT_EQ ((float) resource.getProperty (DocumentKeys::sampleRate), 32000.0f) << c.name;
        EXPECT_EQ ((int) resource.getProperty (DocumentKeys::bitDepth), c.bits) << c.name;
        EXPECT_EQ ((int) resource.getProperty (DocumentKeys::numChannels), c.channels) << c.name;
        EXPECT_EQ ((juce::int64) resource.getProperty (DocumentKeys::numSamples), (juce::int64) c.frames) << c.name;
        std::unique_ptr<juce::AudioFormatReader> reader (
            flac.createReaderFor (new juce::MemoryInputStream (*Resource::getMemoryBlock (resource), false), true));
        ASSERT_NE (reader, nullptr) << c.name;
        juce::AudioBuffer<float> decoded (c.channels, c.frames);
        reader->read (&decoded, 0, c.frames, 0, true, true);
        // Looks at the last channel, so a stereo sound whose second channel was lost or mixed up
        // is noticed. Sample 200 lies within the shortest sound, which has 300 frames.
        EXPECT_NEAR (decoded.getSample (c.channels - 1, 200), soundbytes::toneSample (c.channels - 1, 200), 1.0e-3f) << c.name;
    }
}

TEST_F (DroppedFiles, HostileFilesAddNothingAndSayWhy)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        // The expected beginning of the message, not the whole of it: the case of the data chunk
        // leaves out the byte count, while the smpl case spells out 0xFFFFFFF0 as 4294967280.
        const char* problem;
    } cases[] = {
        { "gpng.png", juce::MemoryBlock ("GPNG\0", 5), "not a PNG, JPEG or GIF picture" },
        { "zero-wide.gif", blockOf (gifbytes::handMade (0, 1, 2)), "damaged GIF picture" },
        { "huge-frame.gif", blockOf (gifbytes::handMade (65535, 65535, 2)), "picture of 65535 by 65535 pixels" },
        { "loops.wav", blockOf (soundbytes::handMadeWav ("smpl", 0xFFFFFFF0u, 60)), "damaged sound: chunk \"smpl\" claims 4294967280 bytes" },
        { "data.wav", blockOf (soundbytes::handMadeWav ("data", 0xFFFFFFF0u, 16)), "damaged sound: chunk \"data\" claims" },
        { "float.wav", wavBytes (32, 1, 50), "FLAC keeps sounds of 16 or 24 bits only" },
        { "ogg.flac", juce::MemoryBlock ("OggS\0\2", 6), "not a WAV, AIFF or FLAC sound" },
        { "notes.txt", juce::MemoryBlock ("hello", 5), "not a picture" },
    };
    for (const auto& c : cases)
    {
        juce::String problem;
        EXPECT_FALSE (createElementFromDroppedFile (resources, drop.write (c.name, c.bytes), document, &problem).isValid()) << c.name;
        // The message is streamed out on a mismatch, so a changed wording shows up directly in the
        // test log.
        EXPECT_TRUE (problem.startsWith (c.problem)) << c.name << ": " << problem;
    }
    EXPECT_EQ (resources.getNumChildren(), 0);
}

TEST_F (DroppedFiles, AGifWithTransparencyBecomesAnOpaqueJpeg)
{
    // The 1 × 1 red GIF, its only colour made transparent by a graphics control block.
    const unsigned char gif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                                  0x21, 0xF9, 4, 1, 0, 0, 0, 0,
                                  0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B };
    const auto resource = createElementFromDroppedFile (resources, drop.write ("clear.gif", juce::MemoryBlock (gif, sizeof (gif))),
                                                        document);
    ASSERT_TRUE (resource.isValid());
    const auto image = document.getCachedImage (Resource::getId (resource));
    ASSERT_TRUE (image.isValid());
    // Green tells the two outcomes apart: it is 0 in the red pixel and near 255 in white, while
    // the red channel would be high in both.
    EXPECT_GT (image.getPixelAt (0, 0).getGreen(), 240); // white, not red
}
} // namespace droppedfilestest
