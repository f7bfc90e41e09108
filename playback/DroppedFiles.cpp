#include "playback/DroppedFiles.h"

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/ImageCheck.h"

namespace DroppedFiles
{
bool isImageFile (const juce::File& file) { return file.hasFileExtension (imageExtensions); }
bool isAudioFile (const juce::File& file) { return file.hasFileExtension (audioExtensions); }

namespace
{
juce::uint32 droppedBigEndian32 (const unsigned char* p)
{
    return (juce::uint32 (p[0]) << 24) | (juce::uint32 (p[1]) << 16) | (juce::uint32 (p[2]) << 8) | juce::uint32 (p[3]);
}

// The side lengths a PNG or GIF header claims, or (0, 0) for other data.
std::pair<juce::int64, juce::int64> droppedClaimedSize (const unsigned char* data, size_t size)
{
    static const unsigned char png[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (size >= 24 && std::memcmp (data, png, 8) == 0)
        return { droppedBigEndian32 (data + 16), droppedBigEndian32 (data + 20) };
    if (size >= 10 && std::memcmp (data, "GIF8", 4) == 0)
        return { data[6] | (data[7] << 8), data[8] | (data[9] << 8) };
    return { 0, 0 };
}
} // namespace

juce::Image decodeDroppedImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    const auto [width, height] = droppedClaimedSize (static_cast<const unsigned char*> (data), size);
    if (width > maxSourceImageSide || height > maxSourceImageSide)
        return {};
    auto image = decodeResourceImage (data, size);
    if (! image.isValid() || image.getWidth() > maxSourceImageSide || image.getHeight() > maxSourceImageSide)
        return {};
    return image;
}

juce::MemoryBlock encodeOpaqueJpeg (const juce::Image& image)
{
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

juce::ValueTree createImageElementFromFile (const juce::File& file, Document& document)
{
    using namespace DroppedFiles;
    const auto fileSize = file.getSize();
    if (fileSize <= 0 || fileSize > maxImageFileBytes)
        return {};
    juce::MemoryBlock source;
    if (! file.loadFileAsData (source) || source.getSize() == 0)
        return {};
    auto image = decodeDroppedImage (source.getData(), source.getSize());
    if (! image.isValid())
        return {};
    fitImageWithin (image, maxDroppedImageSide);
    auto bytes = encodeOpaqueJpeg (image);
    if (bytes.getSize() == 0)
        return {};
    auto resource = ResourceElement::makeImageResource();
    document.cacheImage (Resource::getId (resource), bytes);
    ImageResourceElement::setMemoryBlock (resource, bytes);
    ImageResourceElement::setImageWidth (resource, image.getWidth());
    ImageResourceElement::setImageHeight (resource, image.getHeight());
    ResourceElement::setComment (resource, "Image from " + file.getFullPathName());
    return resource;
}

juce::ValueTree createAudioElementFromFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples < 0 || reader->sampleRate <= 0)
        return {};

    // A header's frame count is not trusted: uncompressed sound needs its bytes in the file,
    // and FLAC compresses no block of any channel below a few bytes.
    const auto fileBytes = file.getSize();
    const auto channels = static_cast<juce::int64> (reader->numChannels);
    const bool compressed = file.hasFileExtension ("flac");
    const juce::int64 bytesPerFrame = channels * std::max (1, static_cast<int> (reader->bitsPerSample / 8));
    if (! compressed && reader->lengthInSamples > fileBytes / bytesPerFrame)
        return {};
    if (compressed && reader->lengthInSamples / 1024 > fileBytes / channels)
        return {};

    juce::FlacAudioFormat flac;
    if (! flac.getPossibleBitDepths().contains (static_cast<int> (reader->bitsPerSample)))
        return {};
    juce::MemoryBlock encoded;
    auto stream = std::make_unique<juce::MemoryOutputStream> (encoded, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), reader->sampleRate, reader->numChannels,
                                                                          static_cast<int> (reader->bitsPerSample),
                                                                          reader->metadataValues, 0));
    if (writer == nullptr)
        return {};
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioReader (*reader, 0, -1))
        return {};
    writer.reset(); // finishes the stream

    auto resource = ResourceElement::makeAudioResource();
    AudioResourceElement::setMemoryBlock (resource, encoded);
    AudioResourceElement::setSampleRate (resource, static_cast<float> (reader->sampleRate));
    AudioResourceElement::setBitDepth (resource, static_cast<int> (reader->bitsPerSample));
    AudioResourceElement::setNumChannels (resource, static_cast<int> (reader->numChannels));
    AudioResourceElement::setNumSamples (resource, reader->lengthInSamples);
    ResourceElement::setComment (resource, "Audio from " + file.getFileName());
    return resource;
}

juce::ValueTree createElementFromDroppedFile (juce::ValueTree resourceManager, const juce::File& file, Document& document)
{
    juce::ValueTree resource;
    if (DroppedFiles::isImageFile (file))
        resource = createImageElementFromFile (file, document);
    else if (DroppedFiles::isAudioFile (file))
        resource = createAudioElementFromFile (file);
    if (resource.isValid())
        resourceManager.appendChild (resource, nullptr);
    return resource;
}
