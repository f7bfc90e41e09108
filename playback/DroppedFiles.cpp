#include "playback/DroppedFiles.h"

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/ImageCheck.h"

#include <sndfile.h>

#include <cstring>
#include <memory>
#include <vector>

namespace DroppedFiles
{
bool isImageFile (const juce::File& file) { return file.hasFileExtension (imageExtensions); }
bool isAudioFile (const juce::File& file) { return file.hasFileExtension (audioExtensions); }

namespace
{
juce::uint32 soundLittleEndian32 (const unsigned char* p)
{
    return juce::uint32 (p[0]) | (juce::uint32 (p[1]) << 8) | (juce::uint32 (p[2]) << 16) | (juce::uint32 (p[3]) << 24);
}

juce::uint32 soundBigEndian32 (const unsigned char* p)
{
    return (juce::uint32 (p[0]) << 24) | (juce::uint32 (p[1]) << 16) | (juce::uint32 (p[2]) << 8) | juce::uint32 (p[3]);
}

juce::String chunkName (const unsigned char* p)
{
    juce::String name;
    for (int i = 0; i < 4; ++i)
        name << (p[i] >= 0x20 && p[i] < 0x7F ? (juce::juce_wchar) p[i] : (juce::juce_wchar) '?');
    return name;
}

// Walks the chunks of a RIFF (little-endian sizes) or IFF (big-endian) file from the byte
// after its form type; each chunk's size must fit in the bytes left (its pad byte may be
// missing at the very end).
juce::String checkChunkSizes (const unsigned char* bytes, size_t size, bool littleEndian)
{
    size_t at = 12;
    while (at < size)
    {
        if (size - at < 8)
            return "damaged sound: a chunk header is cut off at byte " + juce::String ((juce::int64) at);
        const juce::uint64 length = littleEndian ? soundLittleEndian32 (bytes + at + 4) : soundBigEndian32 (bytes + at + 4);
        if (length > size - at - 8)
            return "damaged sound: chunk \"" + chunkName (bytes + at) + "\" claims " + juce::String ((juce::int64) length)
                 + " bytes, more than the file holds";
        at += 8 + (size_t) length + (size_t) (length & 1);
    }
    return {};
}

// A FLAC stream's metadata blocks up to the last one; each must fit in the bytes.
juce::String checkFlacBlocks (const unsigned char* bytes, size_t size)
{
    size_t at = 4;
    for (;;)
    {
        if (size - at < 4)
            return "damaged sound: a FLAC metadata block is cut off at byte " + juce::String ((juce::int64) at);
        const bool last = (bytes[at] & 0x80) != 0;
        const size_t length = (size_t (bytes[at + 1]) << 16) | (size_t (bytes[at + 2]) << 8) | size_t (bytes[at + 3]);
        if (length > size - at - 4)
            return "damaged sound: a FLAC metadata block claims " + juce::String ((juce::int64) length)
                 + " bytes, more than the file holds";
        at += 4 + length;
        if (last)
            return {};
    }
}

// The bytes as a file of libsndfile's virtual input.
struct SoundBytes
{
    const unsigned char* data;
    sf_count_t size, position;
};

sf_count_t soundLength (void* user) { return static_cast<SoundBytes*> (user)->size; }

sf_count_t soundSeek (sf_count_t offset, int whence, void* user)
{
    auto* s = static_cast<SoundBytes*> (user);
    const sf_count_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->size : 0;
    if ((offset < 0 && -offset > base) || (offset > 0 && offset > s->size - base))
        return -1;
    s->position = base + offset;
    return s->position;
}

sf_count_t soundRead (void* out, sf_count_t count, void* user)
{
    auto* s = static_cast<SoundBytes*> (user);
    const sf_count_t n = std::max<sf_count_t> (0, std::min (count, s->size - s->position));
    std::memcpy (out, s->data + s->position, (size_t) n);
    s->position += n;
    return n;
}

sf_count_t soundWrite (const void*, sf_count_t, void*) { return 0; }
sf_count_t soundTell (void* user) { return static_cast<SoundBytes*> (user)->position; }

// The bits per sample of a libsndfile sample format; 0 for formats not taken.
int soundBitDepth (int subtype)
{
    switch (subtype)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 32;
        case SF_FORMAT_DOUBLE: return 64;
        default: return 0;
    }
}

struct SoundFileCloser
{
    void operator() (SNDFILE* file) const { sf_close (file); }
};
} // namespace

DecodedPicture decodeDroppedImage (const void* data, size_t size)
{
    auto picture = decodePicture (data, size);
    if (picture.image.isValid() && (picture.image.getWidth() > maxSourceImageSide || picture.image.getHeight() > maxSourceImageSide))
        return { {}, "picture larger than " + juce::String (maxSourceImageSide) + " pixels on a side" };
    return picture;
}

juce::String checkSoundChunks (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes != nullptr && size >= 12 && std::memcmp (bytes, "RIFF", 4) == 0 && std::memcmp (bytes + 8, "WAVE", 4) == 0)
        return checkChunkSizes (bytes, size, true);
    if (bytes != nullptr && size >= 12 && std::memcmp (bytes, "FORM", 4) == 0
        && (std::memcmp (bytes + 8, "AIFF", 4) == 0 || std::memcmp (bytes + 8, "AIFC", 4) == 0))
        return checkChunkSizes (bytes, size, false);
    if (bytes != nullptr && size >= 4 && std::memcmp (bytes, "fLaC", 4) == 0)
        return checkFlacBlocks (bytes, size);
    return "not a WAV, AIFF or FLAC sound";
}

EncodedSound encodeDroppedSound (const void* data, size_t size)
{
    EncodedSound sound;
    if (sound.problem = checkSoundChunks (data, size); sound.problem.isNotEmpty())
        return sound;

    SoundBytes source { static_cast<const unsigned char*> (data), (sf_count_t) size, 0 };
    SF_VIRTUAL_IO io { soundLength, soundSeek, soundRead, soundWrite, soundTell };
    SF_INFO info {};
    std::unique_ptr<SNDFILE, SoundFileCloser> file (sf_open_virtual (&io, SFM_READ, &info, &source));
    if (file == nullptr)
    {
        sound.problem = "damaged sound: " + juce::String (sf_strerror (nullptr));
        return sound;
    }

    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int bits = soundBitDepth (info.format & SF_FORMAT_SUBMASK);
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_AIFF && major != SF_FORMAT_FLAC)
    {
        sound.problem = "not a WAV, AIFF or FLAC sound";
        return sound;
    }
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 655350 || info.frames < 0)
    {
        sound.problem = "damaged sound: " + juce::String (info.channels) + " channels at "
                      + juce::String (info.samplerate) + " Hz";
        return sound;
    }
    // The header's frame count is not trusted: uncompressed sound needs its bytes in the
    // file, and FLAC compresses no block of any channel below a few bytes.
    const juce::int64 channels = info.channels;
    const juce::int64 bytesPerFrame = channels * std::max (1, bits / 8);
    if ((major != SF_FORMAT_FLAC && info.frames > (juce::int64) size / bytesPerFrame)
        || (major == SF_FORMAT_FLAC && info.frames / 1024 > (juce::int64) size / channels))
    {
        sound.problem = "damaged sound: it claims " + juce::String ((juce::int64) info.frames)
                      + " frames, more than the file holds";
        return sound;
    }

    juce::FlacAudioFormat flac;
    if (bits == 0 || (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT
        || ! flac.getPossibleBitDepths().contains (bits))
    {
        sound.problem = "FLAC keeps sounds of 16 or 24 bits only";
        return sound;
    }

    auto stream = std::make_unique<juce::MemoryOutputStream> (sound.flac, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (stream.get(), info.samplerate, (unsigned) info.channels, bits, {}, 0));
    if (writer == nullptr)
    {
        sound.flac.reset();
        sound.problem = "the FLAC writer does not take this sound";
        return sound;
    }
    stream.release(); // the writer owns it now

    // Blocks of frames, as 32-bit left-justified integers, the writer's form for whole
    // numbers; no more frames than the header announced.
    constexpr int blockFrames = 4096;
    std::vector<int> interleaved ((size_t) blockFrames * (size_t) channels);
    std::vector<std::vector<int>> planes ((size_t) channels, std::vector<int> (blockFrames + 1, 0));
    std::vector<const int*> planePointers ((size_t) channels + 1, nullptr);
    for (size_t c = 0; c < planes.size(); ++c)
        planePointers[c] = planes[c].data();
    juce::int64 written = 0;
    while (written < info.frames)
    {
        const auto want = (sf_count_t) std::min<juce::int64> (blockFrames, info.frames - written);
        const auto got = sf_readf_int (file.get(), interleaved.data(), want);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i)
            for (size_t c = 0; c < planes.size(); ++c)
                planes[c][(size_t) i] = interleaved[(size_t) i * planes.size() + c];
        if (! writer->write (planePointers.data(), (int) got))
        {
            writer.reset();
            sound.flac.reset();
            sound.problem = "the FLAC writer failed";
            return sound;
        }
        written += got;
    }
    writer.reset(); // finishes the stream
    if (written != info.frames || sf_error (file.get()) != SF_ERR_NO_ERROR)
    {
        sound.flac.reset();
        sound.problem = "damaged sound: " + juce::String ((juce::int64) written) + " of "
                      + juce::String ((juce::int64) info.frames) + " frames could be read";
        return sound;
    }
    sound.sampleRate = info.samplerate;
    sound.bitDepth = bits;
    sound.channels = info.channels;
    sound.frames = info.frames;
    return sound;
}

juce::MemoryBlock encodeOpaqueJpeg (const juce::Image& image)
{
    if (! image.isValid() || image.getWidth() < 1 || image.getHeight() < 1)
        return {};
    juce::Image opaque (juce::Image::RGB, image.getWidth(), image.getHeight(), false);
    {
        juce::Graphics g (opaque);
        g.fillAll (juce::Colours::white);
        g.drawImageAt (image, 0, 0);
    }
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);
    if (! jpeg.writeImageToStream (opaque, out))
        return {};
    out.flush();
    return bytes;
}
} // namespace DroppedFiles

juce::Rectangle<int> fittedImageSize (int width, int height, int maxSide)
{
    juce::int64 w = width, h = height;
    const juce::int64 m = maxSide;
    if (m < w && h < w)
    {
        h = std::max<juce::int64> (1, m * h / w);
        w = m;
    }
    else if (m < h)
    {
        w = std::max<juce::int64> (1, m * w / h);
        h = m;
    }
    return { 0, 0, static_cast<int> (w), static_cast<int> (h) };
}

void fitImageWithin (juce::Image& image, int maxSide)
{
    if (! image.isValid() || maxSide < 1)
        return;
    const auto size = fittedImageSize (image.getWidth(), image.getHeight(), maxSide);
    if (size.getWidth() == image.getWidth() && size.getHeight() == image.getHeight())
        return;
    image = image.rescaled (size.getWidth(), size.getHeight(), juce::Graphics::highResamplingQuality);
}

namespace
{
juce::ValueTree refuse (juce::String* problem, const juce::String& reason)
{
    if (problem != nullptr)
        *problem = reason;
    return {};
}

// The whole file when it is no larger than the limit; false with the reason otherwise.
bool loadDroppedFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::String& reason)
{
    const auto fileSize = file.getSize();
    if (! file.existsAsFile())
        reason = "no such file";
    else if (fileSize <= 0)
        reason = "the file is empty";
    else if (fileSize > maxBytes)
        reason = "the file is larger than " + juce::String (maxBytes / (1024 * 1024)) + " MB";
    else if (! file.loadFileAsData (bytes) || bytes.getSize() == 0)
        reason = "the file cannot be read";
    else
        return true;
    return false;
}
} // namespace

juce::ValueTree createImageElementFromFile (const juce::File& file, Document& document, juce::String* problem)
{
    using namespace DroppedFiles;
    juce::MemoryBlock source;
    juce::String reason;
    if (! loadDroppedFile (file, maxImageFileBytes, source, reason))
        return refuse (problem, reason);
    auto picture = decodeDroppedImage (source.getData(), source.getSize());
    if (! picture.image.isValid())
        return refuse (problem, picture.problem);
    auto image = picture.image;
    fitImageWithin (image, maxDroppedImageSide);
    auto bytes = encodeOpaqueJpeg (image);
    if (bytes.getSize() == 0)
        return refuse (problem, "the picture cannot be encoded as JPEG");
    auto resource = ResourceElement::makeImageResource();
    document.cacheImage (Resource::getId (resource), bytes);
    ImageResourceElement::setMemoryBlock (resource, bytes);
    ImageResourceElement::setImageWidth (resource, image.getWidth());
    ImageResourceElement::setImageHeight (resource, image.getHeight());
    ResourceElement::setComment (resource, "Image from " + file.getFullPathName());
    return resource;
}

juce::ValueTree createAudioElementFromFile (const juce::File& file, juce::String* problem)
{
    juce::MemoryBlock source;
    juce::String reason;
    if (! loadDroppedFile (file, DroppedFiles::maxSoundFileBytes, source, reason))
        return refuse (problem, reason);
    auto sound = DroppedFiles::encodeDroppedSound (source.getData(), source.getSize());
    if (sound.problem.isNotEmpty())
        return refuse (problem, sound.problem);

    auto resource = ResourceElement::makeAudioResource();
    AudioResourceElement::setMemoryBlock (resource, sound.flac);
    AudioResourceElement::setSampleRate (resource, static_cast<float> (sound.sampleRate));
    AudioResourceElement::setBitDepth (resource, sound.bitDepth);
    AudioResourceElement::setNumChannels (resource, sound.channels);
    AudioResourceElement::setNumSamples (resource, sound.frames);
    ResourceElement::setComment (resource, "Audio from " + file.getFileName());
    return resource;
}

juce::ValueTree createElementFromDroppedFile (juce::ValueTree resourceManager, const juce::File& file, Document& document,
                                             juce::String* problem)
{
    juce::ValueTree resource;
    if (DroppedFiles::isImageFile (file))
        resource = createImageElementFromFile (file, document, problem);
    else if (DroppedFiles::isAudioFile (file))
        resource = createAudioElementFromFile (file, problem);
    else
        refuse (problem, "not a picture (png, jpg, gif) or sound (wav, aiff, aif, flac) file");
    if (resource.isValid())
        resourceManager.appendChild (resource, nullptr);
    return resource;
}
