/*
 * Opens a WAV, AIFF or FLAC sound held in memory with libsndfile, after checks meant to turn
 * damaged data into a message instead of a failed read. The constructor walks the container's
 * chunks or blocks first, then lets the library parse the same bytes through a set of virtual
 * input callbacks, and finally weighs the header's claims against the size of the data. The first
 * check that fails puts its text in problem and ends the construction. The read methods share the
 * library handle and its read position, while the loop search goes back to the raw bytes.
 */
#include "playback/sampler/CheckedSound.h"

#include "primitives/OpenedLibrary.h"

#include <algorithm>
#include <cstring>

namespace sampler
{
namespace
{
// libsndfile's functions, from the library opened when the first sound is; null when it
// cannot be opened. Kept open for the rest of the process.
struct SoundFileLibrary
{
    SoundFileLibrary()
    {
        // The search stops at the first symbol not found, and clearing openVirtual then makes that
        // one pointer the sign for the whole set: isOpen() true means that the other five are set
        // too.
        if (! (library.find (openVirtual, "sf_open_virtual") && library.find (close, "sf_close")
               && library.find (describeError, "sf_strerror") && library.find (readFloat, "sf_readf_float")
               && library.find (readInt, "sf_readf_int") && library.find (error, "sf_error")))
            openVirtual = nullptr;
    }

    bool isOpen() const { return openVirtual != nullptr; }

    OpenedLibrary library { "libsndfile.so.1" };
    decltype (&sf_open_virtual) openVirtual = nullptr;
    decltype (&sf_close) close = nullptr;
    decltype (&sf_strerror) describeError = nullptr;
    decltype (&sf_readf_float) readFloat = nullptr;
    decltype (&sf_readf_int) readInt = nullptr;
    decltype (&sf_error) error = nullptr;
};

const SoundFileLibrary& soundFileLibrary()
{
    static const SoundFileLibrary library;
    return library;
}

juce::uint32 soundLittleEndian32 (const unsigned char* p)
{
    // Each byte is widened before its shift, because a plain byte becomes a signed int and a shift
    // by 24 could reach its sign bit. The bytes 24 08 00 00 (hex) give 0x824, which is 2084.
    return juce::uint32 (p[0]) | (juce::uint32 (p[1]) << 8) | (juce::uint32 (p[2]) << 16) | (juce::uint32 (p[3]) << 24);
}

juce::uint32 soundBigEndian32 (const unsigned char* p)
{
    return (juce::uint32 (p[0]) << 24) | (juce::uint32 (p[1]) << 16) | (juce::uint32 (p[2]) << 8) | juce::uint32 (p[3]);
}

juce::String chunkName (const unsigned char* p)
{
    juce::String name;
    // The name comes from the file and ends up in a message, so bytes outside printable ASCII
    // become question marks.
    for (int i = 0; i < 4; ++i)
        name << (p[i] >= 0x20 && p[i] < 0x7F ? (juce::juce_wchar) p[i] : (juce::juce_wchar) '?');
    return name;
}

// Walks the chunks of a RIFF (little-endian sizes) or IFF (big-endian) file from the byte
// after its form type; each chunk's size must fit in the bytes left (its pad byte may be
// missing at the very end).
juce::String checkChunkSizes (const unsigned char* bytes, size_t size, bool littleEndian)
{
    // The callers have made sure of at least 12 bytes. The form's own size field, at byte 4, is
    // not compared with anything.
    size_t at = 12;
    while (at < size)
    {
        if (size - at < 8)
            return "damaged sound: a chunk header is cut off at byte " + juce::String ((juce::int64) at);
        const juce::uint64 length = littleEndian ? soundLittleEndian32 (bytes + at + 4) : soundBigEndian32 (bytes + at + 4);
        // Comparing with what is left, rather than adding length to the offset, keeps a huge
        // length from wrapping round.
        if (length > size - at - 8)
            return "damaged sound: chunk \"" + chunkName (bytes + at) + "\" claims " + juce::String ((juce::int64) length)
                 + " bytes, more than the file holds";
        // Chunks start on even offsets, so an odd length is followed by one pad byte: a chunk at
        // 12 with length 5 puts the next at 12 + 8 + 5 + 1 = 26. If the final pad byte is missing,
        // the offset ends one past size, which also ends this loop.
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
        // The top bit of a block's first byte marks the last block, and the next three bytes hold
        // the length, big-endian and without the 4-byte header. A first block of length 34 starts
        // at 4, so the next starts at 42.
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
    // Keeps the position between 0 and size; a refused seek leaves it where it was. With size 100
    // and position 40, a relative seek of 60 lands on the end and one of 61 gives -1.
    if ((offset < 0 && -offset > base) || (offset > 0 && offset > s->size - base))
        return -1;
    s->position = base + offset;
    return s->position;
}

sf_count_t soundRead (void* out, sf_count_t count, void* user)
{
    auto* s = static_cast<SoundBytes*> (user);
    // Near the end the count is cut to the bytes left, and at the end it is 0, which the library
    // takes as the end of the file.
    const sf_count_t n = std::max<sf_count_t> (0, std::min (count, s->size - s->position));
    std::memcpy (out, s->data + s->position, (size_t) n);
    s->position += n;
    return n;
}

// The sound is opened for reading only; this fills the write slot of the callback table.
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

} // namespace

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

// The bytes are not copied here, so they must outlive this object. The callbacks get the address
// of source as their user pointer, so it must also stay in place while the file is open.
CheckedSound::CheckedSound (const void* data, size_t size) : source { static_cast<const unsigned char*> (data), (sf_count_t) size, 0 }
{
    if (problem = checkSoundChunks (data, size); problem.isNotEmpty())
        return;
    const auto& library = soundFileLibrary();
    if (! library.isOpen())
    {
        problem = "the sound library (libsndfile) could not be opened";
        return;
    }
    SF_VIRTUAL_IO io { soundLength, soundSeek, soundRead, soundWrite, soundTell };
    file.reset (library.openVirtual (&io, SFM_READ, &info, &source));
    if (file == nullptr)
    {
        // With no handle to ask, libsndfile gives the error of the last failed open when passed
        // null.
        problem = "damaged sound: " + juce::String (library.describeError (nullptr));
        return;
    }

    const int major = info.format & SF_FORMAT_TYPEMASK;
    bits = soundBitDepth (info.format & SF_FORMAT_SUBMASK);
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_AIFF && major != SF_FORMAT_FLAC)
    {
        problem = "not a WAV, AIFF or FLAC sound";
        return;
    }
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 655350 || info.frames < 0)
    {
        problem = "damaged sound: " + juce::String (info.channels) + " channels at " + juce::String (info.samplerate) + " Hz";
        return;
    }
    // The header's frame count is not trusted: uncompressed sound needs its bytes in the
    // file, and FLAC compresses no block of any channel below a few bytes.
    const juce::int64 channels = info.channels;
    // For 16-bit stereo this is 2 * 2 = 4, so 4000 bytes of data allow at most 1000 frames. The
    // lower bound of 1 keeps the divisor above zero when soundBitDepth gave 0. Dividing the size
    // avoids multiplying a claimed frame count that could overflow.
    const juce::int64 bytesPerFrame = channels * std::max (1, bits / 8);
    if ((major != SF_FORMAT_FLAC && info.frames > (juce::int64) size / bytesPerFrame)
        || (major == SF_FORMAT_FLAC && info.frames / 1024 > (juce::int64) size / channels))
    {
        problem = "damaged sound: it claims " + juce::String ((juce::int64) info.frames) + " frames, more than the file holds";
        return;
    }
}

void CheckedSound::Closer::operator() (SNDFILE* f) const { soundFileLibrary().close (f); }

sf_count_t CheckedSound::readFrames (float* interleaved, sf_count_t frames) const
{
    // Counts are in frames, so the buffer needs frames times channels values. Each read goes on
    // where the last one stopped, whichever overload made it.
    return isOpen() ? soundFileLibrary().readFloat (file.get(), interleaved, frames) : 0;
}

sf_count_t CheckedSound::readFrames (int* interleaved, sf_count_t frames) const
{
    // The library scales integer samples to the full 32-bit range: a 16-bit sample of 1 arrives as
    // 65536.
    return isOpen() ? soundFileLibrary().readInt (file.get(), interleaved, frames) : 0;
}

bool CheckedSound::readFailed() const
{
    // A short read alone does not tell the end of the sound from an error; this does, when asked
    // after the read.
    return ! isOpen() || soundFileLibrary().error (file.get()) != SF_ERR_NO_ERROR;
}

bool CheckedSound::findWavLoop (juce::int64& start, juce::int64& end) const
{
    const auto* bytes = source.data;
    const auto size = (size_t) source.size;
    if (size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return false;
    // checkSoundChunks made sure that every chunk lies within the bytes.
    for (size_t at = 12; size - at >= 8;)
    {
        const juce::uint32 length = soundLittleEndian32 (bytes + at + 4);
        if (length > size - at - 8)
            return false;
        // The chunk's data has 36 fixed bytes, with the loop count at byte 28, and then 24 bytes
        // for each loop. Asking for 60 bytes makes sure that the first loop is there before its
        // fields are read.
        if (std::memcmp (bytes + at, "smpl", 4) == 0 && length >= 36 + 24 && soundLittleEndian32 (bytes + at + 8 + 28) > 0)
        {
            // Only the first loop is used, its start and end handed over as stored. For a chunk at
            // byte 36 the count is read at 72, the start at 88 and the end at 92.
            start = soundLittleEndian32 (bytes + at + 8 + 36 + 8);
            end = soundLittleEndian32 (bytes + at + 8 + 36 + 12);
            return true;
        }
        at += 8 + (size_t) length + (size_t) (length & 1);
    }
    return false;
}
} // namespace sampler
