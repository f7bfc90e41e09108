/*
 * Implements number helpers with defined results at the edges of their ranges, a seeded random
 * generator, file reading and a tokenizer. Both roundings go through clampToInt, and the
 * generator's doubles and ranged integers are derived from its 32-bit next, so each draw advances
 * the same five words of state. The file functions open their own handle per call and close it on
 * every return path. The tokenizer keeps no state: the caller's position carries it from one call
 * to the next.
 */
#include "primitives/Utilities.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

int intAbs (int x) noexcept
{
    // Negating in unsigned arithmetic leaves the most negative value unchanged instead of
    // overflowing.
    return x < 0 ? static_cast<int> (0u - static_cast<unsigned> (x)) : x;
}

float floatAbs (float x) noexcept
{
    // Working on the bits also turns -0 into +0 and leaves a NaN a NaN.
    return std::bit_cast<float> (std::bit_cast<std::uint32_t> (x) & 0x7fffffffu);
}

void orderPair (float& p, float& q) noexcept
{
    // A NaN on either side makes the comparison false, so such a pair keeps its order.
    if (p > q)
        std::swap (p, q);
}

std::int32_t positiveModulo (std::int32_t a, std::int32_t b) noexcept
{
    // 64-bit arithmetic, so that the most negative int32 can be negated.
    const std::int64_t m = b < 0 ? -std::int64_t (b) : std::int64_t (b);
    if (m == 0)
        return -1;
    const std::int64_t s = b < 0 ? -1 : 1;
    const std::int64_t wide = a;
    // For a = -1 and b = 4 this is 4 - 1 = 3; for a = 5 and b = -4 it is 1 * -1 = -1. The
    // magnitude never exceeds |b| and the sign is that of b, so the result fits 32 bits even when
    // b is the most negative value.
    const std::int64_t r = wide >= 0 ? (wide % m) * s : (m - ((-wide) % m)) * s;
    return static_cast<std::int32_t> (r);
}

double floatModulo (double a, double b) noexcept
{
    double whole = 0;
    // For a = 7.5 and b = -2 the quotient is -3.75, its absolute fraction 0.75 and the result
    // -1.5. The sign of a has no effect.
    return std::modf (std::fabs (a / b), &whole) * b;
}

float floatModulo (float a, float b) noexcept
{
    float whole = 0;
    return std::modf (std::fabs (a / b), &whole) * b;
}

namespace
{
template <class Float>
int clampToInt (Float r) noexcept
{
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan (r))
        return 0;
    // The limit is 2 to the 31st because float holds that exactly, while the largest int would be
    // rounded. The lower test is strict since -2147483648 is itself a valid int.
    if (r >= Float (2147483648.0))
        return std::numeric_limits<int>::max();
    if (r < Float (-2147483648.0))
        return std::numeric_limits<int>::min();
    return static_cast<int> (r);
}
} // namespace

int roundToInt (double x) noexcept
{
    // Halves go up rather than away from zero: 2.5 gives 3 and -2.5 gives -2.
    return clampToInt (std::floor (x + 0.5));
}

int roundToInt (float x) noexcept
{
    return clampToInt (std::floor (x + 0.5f));
}

void clearBytes (void* destination, int value, std::int64_t n) noexcept
{
    if (destination != nullptr && n > 0)
        std::memset (destination, value, static_cast<std::size_t> (n));
}

void copyBytes (void* destination, const void* source, std::int64_t n) noexcept
{
    if (destination != nullptr && source != nullptr && n > 0)
        std::memmove (destination, source, static_cast<std::size_t> (n));
}

// ---- MwcRandom --------------------------------------------------------------------------

void MwcRandom::seed (std::uint32_t s) noexcept
{
    for (auto& word : x)
    {
        // Unsigned arithmetic wraps, so a seed of 0 makes the first word 4294967295 rather than
        // leaving the state all zero.
        s = s * 29943829u - 1u;
        word = s;
    }
    for (int i = 0; i < 100; ++i)
        next();
}

std::uint32_t MwcRandom::next() noexcept
{
    // The factors add up to less than 2 to the 31st, so the sum of the products and the carry
    // cannot overflow 64 bits. Its low half becomes the result and its high half the next carry.
    const std::uint64_t sum = 2111111111ull * x[3] + 1492ull * x[2] + 1776ull * x[1]
                              + 5115ull * x[0] + x[4];
    // The history moves oldest first; in another order a word would be overwritten before it is
    // copied.
    x[3] = x[2];
    x[2] = x[1];
    x[1] = x[0];
    x[4] = static_cast<std::uint32_t> (sum >> 32);
    x[0] = static_cast<std::uint32_t> (sum);
    return x[0];
}

double MwcRandom::nextDouble() noexcept
{
    // Two statements, so that the high word is always drawn first.
    const std::uint64_t high = next();
    const std::uint64_t low = next();
    const std::uint64_t v = (high << 32) + low;
    // The top 52 bits fill the mantissa of 1.0, which is all zero, so the addition cannot reach
    // the exponent.
    return std::bit_cast<double> ((v >> 12) + std::bit_cast<std::uint64_t> (1.0));
}

std::int32_t MwcRandom::nextInt (std::int32_t a, std::int32_t b) noexcept
{
    if (a == b)
        return a;
    // Doubles hold each int32 exactly, and the difference of the bounds cannot overflow in them.
    const double lo = a < b ? a : b;
    const double hi = a < b ? b : a;
    const double e = nextDouble();
    // lo + (e - 1) (hi - lo), truncated toward zero, then kept inside [lo, hi). The
    // truncated value lies within a fraction of the bounds, so it converts safely.
    const double r = std::trunc (e * hi - e * lo - hi + 2.0 * lo);
    if (r < lo)
        return static_cast<std::int32_t> (lo);
    // With bounds 2 and 5 and a draw of 1.5, r is 3.5 truncated to 3. Truncation can also land on
    // hi when the range lies below zero: between -3 and 0, -0.4 becomes 0 and is returned as -1.
    if (r >= hi)
        return static_cast<std::int32_t> (hi) - 1;
    return static_cast<std::int32_t> (r);
}

// ---- Files ------------------------------------------------------------------------------

namespace
{
struct FileCloser
{
    void operator() (std::FILE* file) const noexcept { std::fclose (file); }
};

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileHandle openForReading (const char* path) noexcept
{
    return FileHandle (path != nullptr ? std::fopen (path, "rb") : nullptr);
}
} // namespace

std::int64_t fileSize (const char* path) noexcept
{
    const FileHandle file = openForReading (path);
    if (file == nullptr || fseeko (file.get(), 0, SEEK_END) != 0)
        return 0;
    const off_t size = ftello (file.get());
    return size > 0 ? std::int64_t (size) : 0;
}

bool readFile (const char* path, void* buffer, std::int64_t n) noexcept
{
    const FileHandle file = openForReading (path);
    if (file == nullptr || n < 0 || fseeko (file.get(), 0, SEEK_SET) != 0)
        return false;
    // Tested after the file is opened, so reading zero bytes from a path that cannot be opened
    // still fails, while a null buffer is accepted for zero bytes.
    if (n == 0)
        return true;
    if (buffer == nullptr)
        return false;
    const auto wanted = static_cast<std::size_t> (n);
    return std::fread (buffer, 1, wanted, file.get()) == wanted;
}

bool readEntireFile (const char* path, prim::Array<std::uint8_t>& bytes)
{
    bytes.clear();
    const FileHandle file = openForReading (path);
    if (file == nullptr || fseeko (file.get(), 0, SEEK_END) != 0)
        return false;
    const off_t size = ftello (file.get());
    // The size must be checked against the array's limit before it is narrowed to 32 bits below.
    if (size < 0 || size > prim::Array<std::uint8_t>::maximumSize || fseeko (file.get(), 0, SEEK_SET) != 0)
        return false;
    const auto wanted = static_cast<std::size_t> (size);
    if (wanted > 0 && bytes.resize (static_cast<std::int32_t> (size)) == nullptr)
        return false;
    // Reading on to the end tells a complete file from a short read and from something
    // that opens but cannot be read, such as a folder.
    const bool complete = (wanted == 0 || std::fread (bytes.data(), 1, wanted, file.get()) == wanted)
                          && std::fgetc (file.get()) == EOF && ! std::ferror (file.get());
    if (! complete)
        bytes.clear();
    return complete;
}

// ---- Text -------------------------------------------------------------------------------

bool nextToken (const juce::String& text, int& position, const juce::String& separators,
                juce::StringArray& tokens)
{
    auto isSeparator = [&separators] (juce::juce_wchar c) { return separators.containsChar (c); };

    // position counts characters, not bytes, so the pointer has to walk there from the start of
    // the text on each call. With "a, bc", separators ", " and position 1, two characters are
    // skipped, "bc" is added and position becomes 5.
    int index = position > 0 ? position : 0;
    auto p = text.getCharPointer();
    for (int i = 0; i < index && ! p.isEmpty(); ++i)
        ++p;
    while (! p.isEmpty() && isSeparator (*p))
    {
        ++p;
        ++index;
    }
    // Returning here leaves position as it was, even if trailing separators were skipped.
    if (p.isEmpty())
        return false;

    const auto start = p;
    while (! p.isEmpty() && ! isSeparator (*p))
    {
        ++p;
        ++index;
    }
    tokens.add (juce::String (start, p));
    position = index;
    return true;
}
