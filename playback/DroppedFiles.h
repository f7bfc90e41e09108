#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include "document/ImageCheck.h"

class Document;

// Turns a picture or sound file that the author drops (or chooses) into a resource of a
// document: a JPEG picture of at most maxDroppedImageSide pixels on its longer side, or the
// sound re-encoded as FLAC. The file is input like any other: a damaged or unreadable file,
// or one that claims more than it holds, makes nothing.
namespace DroppedFiles
{
// The extensions taken (semicolon lists, letter case ignored).
inline constexpr const char* imageExtensions = "png;jpg;gif";
inline constexpr const char* audioExtensions = "wav;aiff;aif;flac";

inline constexpr int maxDroppedImageSide = 1000;
// Larger picture files are refused before they decode.
inline constexpr juce::int64 maxImageFileBytes = 256 * 1024 * 1024;

bool isImageFile (const juce::File& file);
bool isAudioFile (const juce::File& file);

// The picture of the bytes, decoded by the checked decoders of decodePicture (never the
// framework's own) and charged to the open context of the dropped file; an invalid image and
// the reason when they do not decode, are larger than its limits or cost more than the file
// may.
DecodedPicture decodeDroppedImage (const void* data, size_t size, prim::OpenContext& context);

// Sound files larger than this are refused before they are read.
inline constexpr juce::int64 maxSoundFileBytes = 512 * 1024 * 1024;

// What the sound of a media link plays, and so what a dropped sound may claim in its header:
// at most this many frames per second, this many seconds, and this many samples in all
// channels together (ten minutes of stereo at 48,000 Hz). A header past any of them is
// refused before a frame is decoded.
inline constexpr int maxDroppedSoundRate = 192000;
inline constexpr juce::int64 maxDroppedSoundSeconds = 600;
inline constexpr juce::int64 maxDroppedSoundSamples = maxDroppedSoundSeconds * 48000 * 2;

// A dropped sound re-encoded as FLAC, or the reason it was refused.
struct EncodedSound
{
    juce::MemoryBlock flac;
    double sampleRate = 0;
    int bitDepth = 0, channels = 0;
    juce::int64 frames = 0;
    juce::String problem; // empty when flac holds the sound
};

// Whether every chunk (WAV, AIFF) or metadata block (FLAC) of the bytes fits in them; the
// reason when one claims more than the file holds, or when the bytes are no WAV, AIFF or FLAC
// file; empty when they fit.
juce::String checkSoundChunks (const void* data, size_t size);

// Reads the sound bytes (WAV, AIFF or FLAC) with libsndfile after checkSoundChunks, never
// with the framework's readers, and encodes them as FLAC (the framework's writer, quality 0).
// Refused: damaged data, a frame count that the bytes cannot hold, a rate, length or sample
// count past the limits above, and bit depths the FLAC writer does not take (8 bits,
// 32 bits, floating point).
EncodedSound encodeDroppedSound (const void* data, size_t size);

// The JPEG bytes (quality 1.0) of the picture, its transparent parts laid on white.
juce::MemoryBlock encodeOpaqueJpeg (const juce::Image& image);
} // namespace DroppedFiles

// Makes an image or audio resource of the file (by its extension), appends it to the
// document's resource manager tree without undo and returns it; an invalid tree, and
// nothing appended, for any other file or one that does not decode.
// When problem is given, it receives the reason when nothing is made.
juce::ValueTree createElementFromDroppedFile (juce::ValueTree resourceManager, const juce::File& file, Document& document,
                                             juce::String* problem = nullptr);

// An "ImageResource": the picture reduced by fitImageWithin to 1000 pixels, as JPEG bytes
// in "memoryBlock" (and in the document's image cache under the resource's id), its size in
// "imageWidth" and "imageHeight", and "Image from " + the file's full path as "comment".
juce::ValueTree createImageElementFromFile (const juce::File& file, Document& document, juce::String* problem = nullptr);

// An "AudioResource": the sound as FLAC bytes in "memoryBlock", with its "sampleRate",
// "bitDepth", "numChannels", its length in sample frames as "numSamples" and "Audio from " +
// the file name as "comment". Invalid when encodeDroppedSound refuses the file's bytes.
juce::ValueTree createAudioElementFromFile (const juce::File& file, juce::String* problem = nullptr);

// Reduces the picture so that its longer side is at most maxSide: a landscape picture wider
// than maxSide gets that width, else a picture taller than maxSide gets that height; the
// other side scales with it (rounded down, at least 1 pixel). An image that fits stays as it
// is.
void fitImageWithin (juce::Image& image, int maxSide);
// The size fitImageWithin gives a picture of width by height.
juce::Rectangle<int> fittedImageSize (int width, int height, int maxSide);
