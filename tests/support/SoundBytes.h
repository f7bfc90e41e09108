#pragma once

// Sounds for the dropped-sound tests and the sound fuzz seeds: a tone written by one of the
// framework's writers, and a 16-bit mono WAV put together by hand with a chunk whose claimed
// size is given (for the hostile ones).

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace soundbytes
{
using Bytes = std::vector<std::uint8_t>;

// The tone's sample i of channel c (from 0): each channel a sine of its own pitch.
inline float toneSample (int channel, int i)
{
    return 0.5f * std::sin ((float) i * 0.07f * (float) (channel + 1));
}

// The tone of frames frames in the format's file, at the rate and depth given; empty where
// the format's writer does not take them.
inline Bytes encodeTone (juce::AudioFormat& format, int bits, int channels, int frames, double rate)
{
    juce::MemoryBlock block;
    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, (unsigned) channels, bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, toneSample (c, i));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    writer.reset();
    const auto* p = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

inline void appendLittle (Bytes& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back ((std::uint8_t) (value >> (8 * i)));
}

// A WAV file by hand: its format chunk (16-bit mono at 22050 Hz), then the given chunk
// claiming claimedSize bytes and holding heldBytes, then (after a chunk other than "data")
// a data chunk of 8 frames.
inline Bytes handMadeWav (const std::string& chunk, std::uint32_t claimedSize, size_t heldBytes)
{
    Bytes out { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' };
    appendLittle (out, 16, 4);
    appendLittle (out, 1, 2);
    appendLittle (out, 1, 2);
    appendLittle (out, 22050, 4);
    appendLittle (out, 44100, 4);
    appendLittle (out, 2, 2);
    appendLittle (out, 16, 2);
    out.insert (out.end(), chunk.begin(), chunk.end());
    appendLittle (out, claimedSize, 4);
    out.insert (out.end(), heldBytes, 0x11);
    if (chunk != "data")
    {
        out.insert (out.end(), { 'd', 'a', 't', 'a' });
        appendLittle (out, 16, 4);
        out.insert (out.end(), 16, 0x22);
    }
    const auto riffSize = (std::uint32_t) out.size() - 8;
    for (int i = 0; i < 4; ++i)
        out[4 + (size_t) i] = (std::uint8_t) (riffSize >> (8 * i));
    return out;
}
} // namespace soundbytes
