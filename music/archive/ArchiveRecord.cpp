/*
 * Turns a tree of records into length-prefixed bytes, and reads scalars, text and references back
 * out of payload ranges. Saving takes two passes in a fixed order: computeSize puts each record's
 * length in front of its payload, children before parents, then write streams the tree and frees
 * it on the way. Loading works on slices that point into the caller's bytes, where a type code
 * picks the decoding and the as... readers convert the result. The slice list hands slices out by
 * key, and ownership depends on whether a slice lies in the list's block, is borrowed, or was
 * allocated singly.
 */
#include "music/archive/ArchiveRecord.h"

#include "primitives/LittleEndian.h"
#include "primitives/TextBytes.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

int archiveValueSize (std::uint8_t typeCode) noexcept
{
    switch (typeCode)
    {
        case 0: case 1: return 1;
        case 2: case 3: return 2;
        case 4: case 5: case 8: return 4;
        case 6: case 7: case 9: return 8;
        default: return 0;
    }
}

// Seven bits come from each byte, lowest group first, and a set top bit means more follow: AC 02
// gives 0x2C + (2 << 7) = 300. The fifth byte is shifted by 28, so its bits beyond the 32nd are
// dropped rather than rejected.
bool readVarint (const std::uint8_t*& cursor, const std::uint8_t* end, std::uint32_t& value) noexcept
{
    std::uint32_t result = 0;
    // Reading goes through a copy, so cursor and value change only on success.
    const std::uint8_t* p = cursor;

    for (int shift = 0; shift <= 28; shift += 7)
    {
        if (p >= end)
            return false;

        const std::uint8_t byte = *p++;
        result |= std::uint32_t (byte & 0x7f) << shift;

        if ((byte & 0x80) == 0)
        {
            cursor = p;
            value = result;
            return true;
        }
    }

    return false;
}

void appendVarint (std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    while (value >= 0x80)
    {
        // The narrowing cast keeps the low eight bits and the OR sets the continuation bit: 300
        // gives AC, then 02. A value of 0 skips the loop and still yields one byte.
        bytes.push_back (std::uint8_t (value | 0x80));
        value >>= 7;
    }

    bytes.push_back (std::uint8_t (value));
}

//==============================================================================
int ArchiveRecord::prependVarint (std::uint32_t value)
{
    std::vector<std::uint8_t> prefix;
    appendVarint (prefix, value);
    payload.insert (payload.begin(), prefix.begin(), prefix.end());
    return int (prefix.size());
}

// The length written covers payload and children but not itself or the name. A record "ab" with 3
// payload bytes and no children gets the prefix 03, making 4 bytes, and returns 7 with name and
// zero byte. Call it once per record before write, since a second call would prefix the payload
// again.
std::uint64_t ArchiveRecord::computeSize (bool named)
{
    std::uint64_t total = payload.size();

    // A child that is too large makes its parent too large: adding the marker would wrap.
    for (auto& element : elements)
    {
        const std::uint64_t size = element->computeSize (false);
        if (size == tooLarge)
            return tooLarge;
        total += size;
    }

    for (auto& field : fields)
    {
        const std::uint64_t size = field->computeSize (true);
        if (size == tooLarge)
            return tooLarge;
        total += size;
    }

    // Tested before the narrowing cast below. The returned size can still pass 32 bits through the
    // prefix and name; a parent's own test then catches it.
    if (total > std::numeric_limits<std::uint32_t>::max())
        return tooLarge;

    total += std::uint64_t (prependVarint (std::uint32_t (total)));

    if (named)
        total += name.size() + 1;

    return total;
}

// The length is already the first part of the payload, so computeSize must have succeeded on the
// root beforehand.
bool ArchiveRecord::write (juce::OutputStream& stream, bool named)
{
    bool ok = true;

    if (named)
        ok = stream.write (name.data(), name.size()) && stream.writeByte (0);

    if (ok && ! payload.empty())
        ok = stream.write (payload.data(), payload.size());

    // Swapping with an empty vector gives the memory back at once, whereas clear would keep the
    // capacity.
    std::vector<std::uint8_t>().swap (payload);

    for (auto& element : elements)
    {
        // After a failure the short circuit skips further output, but the loops still run to
        // release each child.
        ok = ok && element->write (stream, false);
        element.reset();
    }

    for (auto& field : fields)
    {
        ok = ok && field->write (stream, true);
        field.reset();
    }

    elements.clear();
    fields.clear();
    return ok;
}

// Int16 with bits 0xFFFE becomes 02 FE FF: the code, then the value's low bytes, lowest first.
void ArchiveRecord::setScalar (ArchiveValueType type, std::uint64_t bits)
{
    const auto code = std::uint8_t (type);
    const int size = archiveValueSize (code);
    payload.clear();
    payload.reserve (size_t (size) + 1);
    payload.push_back (code);

    for (int i = 0; i < size; ++i)
        payload.push_back (std::uint8_t (bits >> (8 * i)));
}

void ArchiveRecord::setString (std::string_view utf8)
{
    payload.assign (utf8.begin(), utf8.end());
}

ArchiveRecord& ArchiveRecord::addElement()
{
    elements.push_back (std::make_unique<ArchiveRecord>());
    // The reference survives later additions, because a growing vector moves the pointers and not
    // the records. It ends when write releases the element.
    return *elements.back();
}

//==============================================================================
namespace
{
    // The little-endian value of the sizeof (Unsigned) bytes at p, in one load.
    template <class Unsigned>
    Unsigned littleEndian (const std::uint8_t* p) noexcept
    {
        // Copying avoids an aligned access, as p usually sits one byte past a type code.
        Unsigned v;
        std::memcpy (&v, p, sizeof (v));

        if constexpr (std::endian::native == std::endian::big)
            return prim::readLittleEndian<Unsigned> (p);
        else
            return v;
    }

    // A decoded scalar: its class and value in the widest form of that class.
    struct Scalar
    {
        // Only the member that matches kind is set; the others stay zero.
        enum Kind { none, signedInt, unsignedInt, floating } kind = none;
        std::int64_t s = 0;
        std::uint64_t u = 0;
        double f = 0.0;
    };

    // An empty payload, an unknown code or too few value bytes leave kind at none, which the
    // readers turn into 0 or false. Bytes beyond the value are ignored.
    Scalar decode (const ArchiveSlice& slice) noexcept
    {
        Scalar v;

        if (slice.length < 1)
            return v;

        const std::uint8_t code = slice.data[0];
        const int size = archiveValueSize (code);

        if (size == 0 || slice.length < size + 1)
            return v;

        // Fixed widths, so that each read is one load.
        std::uint64_t bits = 0;

        switch (size)
        {
            case 1: bits = slice.data[1]; break;
            case 2: bits = littleEndian<std::uint16_t> (slice.data + 1); break;
            case 4: bits = littleEndian<std::uint32_t> (slice.data + 1); break;
            default: bits = littleEndian<std::uint64_t> (slice.data + 1); break;
        }

        switch (code)
        {
            // Going through the signed type of the stored width extends the sign: the byte FE
            // becomes -2, not 254.
            case 0: v.kind = Scalar::signedInt; v.s = std::int8_t (std::uint8_t (bits)); break;
            case 2: v.kind = Scalar::signedInt; v.s = std::int16_t (std::uint16_t (bits)); break;
            case 4: v.kind = Scalar::signedInt; v.s = std::int32_t (std::uint32_t (bits)); break;
            case 6: v.kind = Scalar::signedInt; v.s = std::int64_t (bits); break;
            case 1: case 3: case 5: case 7: v.kind = Scalar::unsignedInt; v.u = bits; break;
            case 8:
            {
                float f;
                const auto word = std::uint32_t (bits);
                std::memcpy (&f, &word, sizeof (f));
                v.kind = Scalar::floating;
                v.f = f;
                break;
            }
            case 9:
                v.kind = Scalar::floating;
                std::memcpy (&v.f, &bits, sizeof (v.f));
                break;
            default: break;
        }

        return v;
    }

    // Truncation toward zero that saturates instead of overflowing; NaN gives 0.
    std::int64_t truncateToInt64 (double d) noexcept
    {
        if (std::isnan (d))
            return 0;
        // The bound is 2^63, which a double holds exactly, while the largest int64 is not
        // representable. The lower test is strict because -2^63 itself fits.
        if (d >= 9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::max();
        if (d < -9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::min();
        return std::int64_t (d);
    }

    // The value's two's-complement bits, for the readers that keep the low bits.
    std::uint64_t integerBits (const Scalar& v) noexcept
    {
        switch (v.kind)
        {
            case Scalar::signedInt:   return std::uint64_t (v.s);
            case Scalar::unsignedInt: return v.u;
            case Scalar::floating:    return std::uint64_t (truncateToInt64 (v.f));
            default:                  return 0;
        }
    }

    double toDouble (const Scalar& v) noexcept
    {
        switch (v.kind)
        {
            case Scalar::signedInt:   return double (v.s);
            case Scalar::unsignedInt: return double (v.u);
            case Scalar::floating:    return v.f;
            default:                  return 0.0;
        }
    }
}

bool ArchiveSlice::asBool() const noexcept
{
    if (length >= 2 && data[0] == std::uint8_t (ArchiveValueType::UInt8))
        return data[1] != 0;

    const Scalar v = decode (*this);

    switch (v.kind)
    {
        case Scalar::signedInt:   return v.s != 0;
        case Scalar::unsignedInt: return v.u != 0;
        // NaN is not equal to zero, so it reads as true; negative zero reads as false.
        case Scalar::floating:    return ! (v.f == 0.0);
        default:                  return false;
    }
}

std::int16_t ArchiveSlice::asShort() const noexcept
{
    // The code this program writes for the value, read directly.
    if (length >= 3 && data[0] == std::uint8_t (ArchiveValueType::Int16))
        return std::int16_t (littleEndian<std::uint16_t> (data + 1));

    // Wider values keep their low 16 bits: an Int32 of 70000 reads as 4464.
    return std::int16_t (std::uint16_t (integerBits (decode (*this))));
}

std::int32_t ArchiveSlice::asInt() const noexcept
{
    // A payload too short for this shortcut falls through to decode, which yields 0.
    if (length >= 5 && data[0] == std::uint8_t (ArchiveValueType::Int32))
        return std::int32_t (littleEndian<std::uint32_t> (data + 1));

    return std::int32_t (std::uint32_t (integerBits (decode (*this))));
}
float ArchiveSlice::asFloat() const noexcept
{
    const Scalar v = decode (*this);

    switch (v.kind)
    {
        case Scalar::signedInt:   return float (v.s);
        case Scalar::unsignedInt: return float (v.u);
        case Scalar::floating:    return float (v.f);
        default:                  return 0.0f;
    }
}

double ArchiveSlice::asDouble() const noexcept
{
    if (length >= 9 && data[0] == std::uint8_t (ArchiveValueType::Float64))
        return std::bit_cast<double> (littleEndian<std::uint64_t> (data + 1));

    return toDouble (decode (*this));
}

std::int64_t ArchiveSlice::asInt64() const noexcept
{
    if (length >= 9 && data[0] == std::uint8_t (ArchiveValueType::Int64))
        return std::int64_t (littleEndian<std::uint64_t> (data + 1));

    const Scalar v = decode (*this);
    // Unsigned values from 2^63 up keep their bits and come out negative.
    return v.kind == Scalar::floating ? truncateToInt64 (v.f) : std::int64_t (integerBits (v));
}

std::uint32_t ArchiveSlice::asUInt32() const noexcept
{
    const Scalar v = decode (*this);

    // Integers keep their low 32 bits, so an Int8 of -1 reads as 4294967295. Floating values are
    // clamped instead: -3.5 gives 0 and 5e9 gives 4294967295.
    if (v.kind != Scalar::floating)
        return std::uint32_t (integerBits (v));

    if (std::isnan (v.f) || v.f <= 0.0)
        return 0;

    // The range is tested before the cast, since converting an out-of-range double to an integer
    // is undefined.
    return v.f >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max() : std::uint32_t (v.f);
}

juce::String ArchiveSlice::toString() const
{
    if (length <= 0)
        return {};

    return prim::textFromUtf8ReplacingInvalid (data, size_t (length));
}

// No conversion takes place: an Int32 with the same bits is refused, and index stays untouched on
// false.
bool ArchiveSlice::readReference (std::uint32_t& index) const noexcept
{
    if (length >= 5 && data[0] == std::uint8_t (ArchiveValueType::UInt32))
    {
        index = littleEndian<std::uint32_t> (data + 1);
        return true;
    }

    if (length >= 9 && data[0] == std::uint8_t (ArchiveValueType::UInt64))
    {
        index = std::uint32_t (littleEndian<std::uint64_t> (data + 1));
        return true;
    }

    return false;
}

//==============================================================================
void ArchiveSliceList::append (std::unique_ptr<ArchiveSlice> slice) noexcept
{
    // The list takes over the slice, which must not be null, and deletes it later if it is still
    // linked.
    linkAtTail (slice.release());
}

bool ArchiveSliceList::reserveBlock (size_t slices)
{
    // An existing block is never replaced, because linked slices point into it; clear makes a new
    // reservation possible.
    if (blockData != nullptr || slices == 0)
        return false;

    if (slices <= inlineSlices)
        blockData = reinterpret_cast<ArchiveSlice*> (inlineBlock);
    else
    {
        heapBlock.reset (new ArchiveSlice[slices]);
        blockData = heapBlock.get();
    }

    blockSize = slices;
    blockUsed = 0;
    return true;
}

bool ArchiveSliceList::appendInBlock (std::string_view key, const std::uint8_t* payload, std::int32_t size) noexcept
{
    if (blockUsed >= blockSize)
        return false;

    // The storage may be raw memory (a reader's slice arena): the slice is made in place.
    ArchiveSlice* s = new (blockData + blockUsed++) ArchiveSlice (key, payload, size);

    if (tail != nullptr)
        tail->next = s;
    else
        head = s;

    tail = s;
    return true;
}

// Only detaches the slice, leaving its storage to the caller. With duplicate keys the earliest
// goes first, and later ones remain for further calls.
ArchiveSlice* ArchiveSliceList::unlink (std::string_view key) noexcept
{
    ArchiveSlice* previous = nullptr;

    for (ArchiveSlice* s = head; s != nullptr; previous = s, s = s->next)
    {
        if (! sameKey (s->name, key))
            continue;

        (previous != nullptr ? previous->next : head) = s->next;

        // Without this the next append would link onto the detached slice and be lost.
        if (tail == s)
            tail = previous;

        s->next = nullptr;
        return s;
    }

    return nullptr;
}

std::unique_ptr<ArchiveSlice> ArchiveSliceList::take (std::string_view key)
{
    ArchiveSlice* s = unlink (key);

    if (s == nullptr)
        return nullptr;

    if (owns (s))
        return std::unique_ptr<ArchiveSlice> (s);

    // A slice in the block or in borrowed storage cannot be deleted singly, so the caller gets a
    // heap copy. Its key and data still point at the original bytes.
    return std::make_unique<ArchiveSlice> (s->name, s->data, s->length);
}

bool ArchiveSliceList::takeLaterInto (std::string_view key, ArchiveSlice& result) noexcept
{
    ArchiveSlice* s = unlink (key);

    if (s == nullptr)
        return false;

    // Copied before the delete below; the fresh slice also has a null next pointer.
    result = ArchiveSlice (s->name, s->data, s->length);

    if (owns (s))
        delete s;

    return true;
}

void ArchiveSliceList::clear() noexcept
{
    while (head != nullptr)
    {
        ArchiveSlice* s = head;
        // The next pointer is read before the slice may be deleted.
        head = s->next;

        if (owns (s))
            delete s;
    }

    tail = nullptr;
    // The flag and the block are reset after the loop, because owns relies on both to tell which
    // slices to delete.
    borrowed = false;
    heapBlock.reset();
    blockData = nullptr;
    blockSize = blockUsed = 0;
}
