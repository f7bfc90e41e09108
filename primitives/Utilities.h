#pragma once

#include "primitives/Array.h"

#include <juce_core/juce_core.h>

#include <bit>
#include <cstdint>
#include <limits>

// Small numeric helpers, the float tests that define the empty value, a seeded random
// generator, whole-file reading and a text tokenizer.

// ---- Float tests ------------------------------------------------------------------------

// The empty value is a NaN and the tests below rely on IEEE arithmetic for it.
#if defined(__FAST_MATH__)
#error "Build without -ffast-math: empty float values are NaNs and must compare as such."
#endif

// The empty float value: a quiet NaN.
inline constexpr float emptyFloat = std::numeric_limits<float>::quiet_NaN();

// The most negative finite double.
inline constexpr double lowestDouble = -1.7976931348623157e308;

// True for +0 and -0 only (a bit test, so NaN is not zero). Inline: bounds and path code
// call it for every point.
inline bool isZero (float x) noexcept
{
    return (std::bit_cast<std::uint32_t> (x) & 0x7fffffffu) == 0;
}
inline bool isNonZero (float x) noexcept { return ! isZero (x); }

// p - q is +0 or -0: no tolerance, and false when either is NaN.
inline bool exactlyEqual (float p, float q) noexcept { return isZero (p - q); }

// NaN test without a library call: all exponent bits set and a non-zero fraction (the same
// answer as "x is not zero and 0/x is not zero either", without the division).
inline bool isNaN (float x) noexcept
{
    return (std::bit_cast<std::uint32_t> (x) & 0x7fffffffu) > 0x7f800000u;
}

// ---- Numbers ----------------------------------------------------------------------------

// -1, 0 or 1 (0 also for NaN).
inline int signOf (int x) noexcept { return (x > 0) - (x < 0); }
inline float signOf (float x) noexcept { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// Absolute value; the most negative int has no positive counterpart and stays as it is.
int intAbs (int x) noexcept;
// Absolute value by clearing the sign bit.
float floatAbs (float x) noexcept;

// Swaps p and q when p > q.
void orderPair (float& p, float& q) noexcept;

// Remainder with the sign of b: for a >= 0, (a mod |b|) * sign(b); for a < 0,
// (|b| - (-a mod |b|)) * sign(b), so a negative multiple of b gives b itself
// (positiveModulo (-4, 4) is 4). A zero divisor gives -1.
std::int32_t positiveModulo (std::int32_t a, std::int32_t b) noexcept;

// The fractional part of |a / b|, times b.
double floatModulo (double a, double b) noexcept;
float floatModulo (float a, float b) noexcept;

// floor (x + 0.5). Values beyond the int range give the nearest int limit; NaN gives 0.
int roundToInt (double x) noexcept;
int roundToInt (float x) noexcept;

// Fill or copy n bytes; nothing happens for a null pointer or n <= 0. The copy allows
// overlapping ranges.
void clearBytes (void* destination, int value, std::int64_t n) noexcept;
void copyBytes (void* destination, const void* source, std::int64_t n) noexcept;

// The accidental code when it lies in 0 (double flat) to 4 (double sharp), else -1.
inline std::int16_t validAccidental (std::int16_t code) noexcept
{
    return code < 0 || code > 4 ? std::int16_t (-1) : code;
}

// ---- Random numbers ---------------------------------------------------------------------

// Multiply-with-carry generator of order four (the "mother of all" recurrence). The same
// seed gives the same sequence on every run and every compiler.
class MwcRandom
{
public:
    explicit MwcRandom (std::uint32_t seedValue = 0) noexcept { seed (seedValue); }

    // Fills the state from the seed, then discards the first 100 results.
    void seed (std::uint32_t s) noexcept;

    std::uint32_t next() noexcept;

    // A double in [1, 2) with 52 random mantissa bits.
    double nextDouble() noexcept;

    // An int in [min (a, b), max (a, b)); a itself when the bounds are equal.
    std::int32_t nextInt (std::int32_t a, std::int32_t b) noexcept;

private:
    std::uint32_t x[5] {}; // x[0] to x[3] the history, x[4] the carry
};

// ---- Files ------------------------------------------------------------------------------

// Byte size of the file at path, or 0 when it cannot be opened.
std::int64_t fileSize (const char* path) noexcept;

// Reads the first n bytes of the file at path into buffer; false when the file cannot be
// opened or holds fewer than n bytes.
bool readFile (const char* path, void* buffer, std::int64_t n) noexcept;

// Reads the whole file at path into bytes. On failure (the file cannot be read, or it is
// too large for an array) bytes is left empty and the result is false.
bool readEntireFile (const char* path, prim::Array<std::uint8_t>& bytes);

// ---- Text -------------------------------------------------------------------------------

// From position, skips the characters that occur in separators; returns false at the end
// of text. Otherwise appends the characters up to the next separator (or the end) to
// tokens, leaves position just after them and returns true.
bool nextToken (const juce::String& text, int& position, const juce::String& separators,
                juce::StringArray& tokens);
