#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <memory>

// Sounds from outside (dropped sound files, an instrument's sample files) are read by
// libsndfile after these checks, never by the framework's readers. The library (with the
// codecs it needs) is opened when the first sound is, on the thread that reads it, not
// loaded with the program at every start.
namespace sampler
{
// Whether every chunk (WAV, AIFF) or metadata block (FLAC) of the bytes fits in them; the
// reason when one claims more than the file holds, or when the bytes are no WAV, AIFF or FLAC
// file; empty when they fit.
juce::String checkSoundChunks (const void* data, size_t size);

// The bytes (kept by the caller while this lives) opened by libsndfile after
// checkSoundChunks: a WAV, AIFF or FLAC sound of 1 to 8 channels whose frame count the bytes
// can hold. getProblem says why not otherwise.
class CheckedSound
{
public:
    CheckedSound (const void* data, size_t size);

    const juce::String& getProblem() const noexcept { return problem; }
    bool isOpen() const noexcept { return problem.isEmpty() && file != nullptr; }
    const SF_INFO& getInfo() const noexcept { return info; }
    // The bits per sample (8, 16, 24, 32, 64); 0 for a sample format not taken.
    int getBitDepth() const noexcept { return bits; }
    // The next frames (interleaved, up to `frames`) of the opened sound; 0 at the end or on
    // an error, which readFailed tells.
    sf_count_t readFrames (float* interleaved, sf_count_t frames) const;
    sf_count_t readFrames (int* interleaved, sf_count_t frames) const;
    bool readFailed() const;
    // The first loop of a WAV sound's sampler chunk, as stored; false when it has none.
    bool findWavLoop (juce::int64& start, juce::int64& end) const;

private:
    struct Bytes
    {
        const unsigned char* data;
        sf_count_t size, position;
    };
    struct Closer
    {
        void operator() (SNDFILE* f) const;
    };

    Bytes source;
    SF_INFO info {};
    int bits = 0;
    std::unique_ptr<SNDFILE, Closer> file;
    juce::String problem;
};
} // namespace sampler
