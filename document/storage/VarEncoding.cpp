/*
 * Turns a juce::var into a length, a marker and its data, and back again. Writing picks the branch
 * from the value's type and calls itself for array items; reading takes the length first, cuts out
 * a reader of exactly that many bytes and lets the marker choose the decoding. Both directions
 * pass a nesting depth that the public functions start at 0. Errors travel differently: the writer
 * hands false up through every level, while the reader leaves through ByteReader's fail.
 */
#include "document/storage/VarEncoding.h"

#include <cstring>

namespace VarEncoding
{
namespace
{
enum Marker : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

// The length counts the marker byte as well as the data, so a four-byte int has length 5 and a
// bool, which is all marker, has length 1.
bool writeMarked (juce::OutputStream& out, int length, uint8_t marker)
{
    return writeCompressedLength (out, length) && out.writeByte ((char) marker);
}

bool writeValue (const juce::var& value, juce::OutputStream& out, int depth)
{
    if (value.isVoid())
        return writeCompressedLength (out, 0);

    if (value.isUndefined())
        return writeMarked (out, 1, markerUndefined);

    if (value.isBool())
        return writeMarked (out, 1, (bool) value ? markerBoolTrue : markerBoolFalse);

    if (value.isInt())
        return writeMarked (out, 5, markerInt) && out.writeInt ((int) value);

    if (value.isInt64())
        return writeMarked (out, 9, markerInt64) && out.writeInt64 ((juce::int64) value);

    if (value.isDouble())
        return writeMarked (out, 9, markerDouble) && out.writeDouble ((double) value);

    if (value.isString())
    {
        auto text = value.toString();
        auto bytes = std::strlen (text.toRawUTF8()) + 1; // the stored bytes with their zero

        // Compared as size_t before the casts below: one more byte for the marker must still fit
        // the int length.
        if (bytes + 1 > (size_t) std::numeric_limits<int>::max())
            return false;

        return writeMarked (out, (int) bytes + 1, markerString) && out.write (text.toRawUTF8(), bytes);
    }

    if (auto* block = value.getBinaryData())
    {
        if (block->getSize() + 1 > (size_t) std::numeric_limits<int>::max())
            return false;

        // An empty block is length 1 and the marker alone; the data write is skipped.
        return writeMarked (out, (int) block->getSize() + 1, markerBinary)
            && (block->isEmpty() || out.write (block->getData(), block->getSize()));
    }

    if (auto* array = value.getArray())
    {
        // The outermost array has depth 0, so 32 arrays inside one another pass and the 33rd is
        // refused.
        if (depth >= maxArrayDepth)
            return false;

        // The length stands before the items but is known only after they are encoded, hence the
        // buffer. An array holding just true has the body 01 01 (count), 01 01 02 (item), five
        // bytes, and goes out as 01 06 07 followed by that body.
        juce::MemoryOutputStream body (512);

        if (! writeCompressedLength (body, array->size()))
            return false;

        for (auto& item : *array)
            if (! writeValue (item, body, depth + 1))
                return false;

        if (body.getDataSize() + 1 > (size_t) std::numeric_limits<int>::max())
            return false;

        return writeMarked (out, (int) body.getDataSize() + 1, markerArray)
            && (body.getDataSize() == 0 || out.write (body.getData(), body.getDataSize()));
    }

    return false; // objects and methods have no encoding
}

juce::var readValue (ByteReader& in, const char* field, int depth)
{
    auto length = (size_t) readCompressedLength (in, field);

    if (length == 0)
        return {};

    // From here on only this value's own bytes can be read, so a wrong inner length cannot run
    // into the next value.
    auto data = in.sub (length, field);
    auto marker = data.readByte (field);
    // Compares the whole length, marker included, with the one size a fixed-size type can have.
    auto expect = [&] (size_t size) {
        if (length != size)
            data.fail (field);
    };

    switch (marker)
    {
        case markerInt:
            expect (5);
            return data.readInt32 (field);
        case markerInt64:
            expect (9);
            return (juce::int64) data.readInt64 (field);
        case markerDouble:
            expect (9);
            return data.readDouble (field);
        case markerBoolTrue:
            expect (1);
            return true;
        case markerBoolFalse:
            expect (1);
            return false;
        case markerUndefined:
            expect (1);
            return juce::var::undefined();

        case markerString:
        {
            // The text and its terminating zero fill the value exactly.
            auto text = data.readZeroTerminatedString (field, false);
            if (! data.atEnd())
                data.fail (field);
            return text;
        }

        case markerBinary:
        {
            // The marker has been consumed, so what remains is the block itself, possibly zero
            // bytes.
            auto size = data.remaining();
            return juce::MemoryBlock (data.readBytes (size, field), size);
        }

        case markerArray:
        {
            if (depth >= maxArrayDepth)
                data.fail (field);

            auto count = (size_t) readCompressedLength (data, field);

            // Every item takes at least one byte.
            if (count > data.remaining())
                data.fail (field);

            juce::Array<juce::var> items;
            // The check above keeps this reservation within the number of bytes really present,
            // whatever count was stored.
            items.ensureStorageAllocated ((int) count);

            for (size_t i = 0; i < count; ++i)
                items.add (readValue (data, field, depth + 1));

            if (! data.atEnd())
                data.fail (field);

            return items;
        }

        default:
            // The function has no return after this, so it relies on fail never coming back.
            data.fail (field);
    }
}
} // namespace

bool writeCompressedLength (juce::OutputStream& out, int value)
{
    if (value < 0)
        return false;

    // One count byte and up to four value bytes, lowest first: 300 is 0x012C and becomes 02 2C 01.
    // Zero skips the loop and is written as a single 0 byte.
    uint8_t bytes[5] = {};
    int count = 0;

    for (auto v = (uint32_t) value; v > 0; v >>= 8)
        bytes[++count] = (uint8_t) v;

    bytes[0] = (uint8_t) count;
    return out.write (bytes, (size_t) count + 1);
}

int readCompressedLength (ByteReader& in, const char* field)
{
    auto sizeByte = in.readByte (field);

    if (sizeByte == 0)
        return 0;

    // A negative length, more than four bytes or a needless leading zero byte are never
    // written.
    if (sizeByte > 4)
        in.fail (field);

    auto* bytes = in.readBytes (sizeByte, field);
    const auto value = (uint32_t) prim::readLittleEndian (bytes, sizeByte);

    // Keeps one spelling per number: 5 is 01 05, and 02 05 00 is refused. The second test stops
    // four-byte values that would turn negative in the cast to int.
    if (bytes[sizeByte - 1] == 0 || value > (uint32_t) std::numeric_limits<int>::max())
        in.fail (field);

    return (int) value;
}

bool write (const juce::var& value, juce::OutputStream& out)
{
    return writeValue (value, out, 0);
}

juce::var read (ByteReader& in, const char* field)
{
    return readValue (in, field, 0);
}
} // namespace VarEncoding
