#include "playback/DroppedFiles.h"

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/ImageCheck.h"

#include "playback/sampler/CheckedSound.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace DroppedFiles
{
bool isImageFile (const juce::File& file) { return file.hasFileExtension (imageExtensions); }
bool isAudioFile (const juce::File& file) { return file.hasFileExtension (audioExtensions); }


DecodedPicture decodeDroppedImage (const void* data, size_t size, prim::OpenContext& context)
{
    return decodePicture (data, size, context);
}

juce::String checkSoundChunks (const void* data, size_t size) { return sampler::checkSoundChunks (data, size); }

EncodedSound encodeDroppedSound (const void* data, size_t size)
{
    EncodedSound sound;
    if (sound.problem = checkSoundChunks (data, size); sound.problem.isNotEmpty())
        return sound;

    sampler::CheckedSound checked (data, size);
    if (sound.problem = checked.getProblem(); sound.problem.isNotEmpty())
        return sound;
    const SF_INFO& info = checked.getInfo();
    const int bits = checked.getBitDepth();
    const juce::int64 channels = info.channels;

    if (info.samplerate > maxDroppedSoundRate)
    {
        sound.problem = "sound rate too high: " + juce::String (info.samplerate) + " Hz, a dropped sound may have at most "
                      + juce::String (maxDroppedSoundRate) + " Hz";
        return sound;
    }
    if ((juce::int64) info.frames > maxDroppedSoundSeconds * (juce::int64) info.samplerate
        || (juce::int64) info.frames > maxDroppedSoundSamples / channels)
    {
        const juce::int64 seconds = (juce::int64) info.frames / std::max<juce::int64> (1, info.samplerate);
        sound.problem = "sound too long: " + juce::String ((juce::int64) info.frames) + " frames (" + juce::String (seconds / 60)
                      + " min " + juce::String (seconds % 60) + " s) of " + juce::String (channels)
                      + " channels; a dropped sound may last at most " + juce::String (maxDroppedSoundSeconds / 60)
                      + " minutes of stereo at 48,000 Hz";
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
        const auto got = checked.readFrames (interleaved.data(), want);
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
    if (written != info.frames || checked.readFailed())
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
    prim::OpenContext context (file.getFullPathName().toStdString(), source.getSize());
    auto picture = decodeDroppedImage (source.getData(), source.getSize(), context);
    if (! picture.image.isValid())
        return refuse (problem, picture.problem);
    auto image = picture.image;
    fitImageWithin (image, maxDroppedImageSide);
    auto bytes = encodeOpaqueJpeg (image);
    if (bytes.getSize() == 0)
        return refuse (problem, "the picture cannot be encoded as JPEG");
    auto resource = ResourceElement::makeImageResource();
    // The picture's bytes join the document: what its file may cost grows with them, as it
    // will when the document is saved and opened again; then its decoding is charged.
    document.getOpenContext().addFileBytes (bytes.getSize());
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
