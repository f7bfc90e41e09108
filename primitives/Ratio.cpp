#include "primitives/Ratio.h"

#include <cstdint>
#include <limits>
#include <numeric>

namespace
{
using Wide = __int128;

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

Wide wideAbs (Wide v) { return v < 0 ? -v : v; }

Wide wideGcd (Wide a, Wide b)
{
    a = wideAbs (a);
    b = wideAbs (b);
    constexpr Wide uint64Max = Wide (std::numeric_limits<std::uint64_t>::max());
    if (a <= uint64Max && b <= uint64Max)
        return Wide (std::gcd (static_cast<std::uint64_t> (a), static_cast<std::uint64_t> (b)));
    while (b != 0)
    {
        Wide r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Builds a normal Ratio from an exact 128-bit fraction. The value is reduced before it is
// narrowed, so any result that is representable in 64 bits comes out exact; one that is not
// becomes the empty value instead of a silently wrapped number. The 64-bit minimum stays
// excluded as in the normalising constructor.
// a/b + c/d over the least common multiple of the denominators, as the 128-bit path forms
// it, when both denominators are positive and every step fits in 64 bits (the usual case);
// false, with nothing computed, otherwise.
bool sumIn64Bits (std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t& n,
                  std::int64_t& m)
{
    if (b <= 0 || d <= 0)
        return false;
    const auto g = static_cast<std::int64_t> (std::gcd (static_cast<std::uint64_t> (b), static_cast<std::uint64_t> (d)));
    std::int64_t x = 0, y = 0;
    return ! __builtin_mul_overflow (a, d / g, &x) && ! __builtin_mul_overflow (c, b / g, &y)
           && ! __builtin_add_overflow (x, y, &n) && ! __builtin_mul_overflow (b / g, d, &m);
}

Ratio fromWide (Wide n, Wide d)
{
    if (d == 0)
        return Ratio::empty();
    if (d < 0)
    {
        n = -n;
        d = -d;
    }
    if (n == 0)
        return Ratio (0);
    if (n >= -int64Max && n <= int64Max && d <= int64Max)
    {
        // Both fit in 64 bits (the usual case): reduce with 64-bit remainders, which are
        // far cheaper than 128-bit ones. The reduced fraction is the same.
        const std::uint64_t a = static_cast<std::uint64_t> (n < 0 ? -n : n);
        const std::uint64_t b = static_cast<std::uint64_t> (d);
        const std::uint64_t g = std::gcd (a, b);
        return Ratio().set (static_cast<std::int64_t> (n) / static_cast<std::int64_t> (g),
                            static_cast<std::int64_t> (d) / static_cast<std::int64_t> (g));
    }
    const Wide g = wideGcd (n, d);
    n /= g;
    d /= g;
    if (n > int64Max || n < -int64Max || d > int64Max)
        return Ratio::empty();
    return Ratio (static_cast<std::int64_t> (n), static_cast<std::int64_t> (d));
}
} // namespace

Ratio::Ratio (std::int64_t numerator, std::int64_t denominator) noexcept
    : num (numerator), den (denominator)
{
    // Sign step: the 64-bit minimum negates to itself (and is rejected just below).
    if (den < 0)
    {
        num = static_cast<std::int64_t> (0 - static_cast<std::uint64_t> (num));
        den = static_cast<std::int64_t> (0 - static_cast<std::uint64_t> (den));
    }

    if (den == 0)
    {
        num = 0;
        return;
    }
    if (num == 0)
    {
        den = 1;
        return;
    }

    std::int64_t g = gcd (num, den);
    if (g < 1)
    {
        num = 0;
        den = 0;
        return;
    }
    while (g != 1)
    {
        num /= g;
        den /= g;
        g = gcd (num, den);
    }
}

std::string Ratio::toString() const
{
    return std::to_string (num) + "/" + std::to_string (den);
}

Ratio Ratio::operator+ (Ratio other) const noexcept
{
    if (eitherEmpty (other))
        return empty();
    // Both sides brought to the least common multiple of the denominators:
    // (a.n * b.d/g + b.n * a.d/g) / (a.d/g * b.d). Every term fits in 127 bits, also for
    // fields stored unnormalised through set() (a denominator of -2^63 included).
    std::int64_t n = 0, d = 0;
    if (sumIn64Bits (num, den, other.num, other.den, n, d))
        return fromWide (n, d);
    const Wide g = wideGcd (den, other.den);
    return fromWide (Wide (num) * (other.den / g) + Wide (other.num) * (den / g),
                     den / g * other.den);
}

Ratio Ratio::operator- (Ratio other) const noexcept
{
    if (eitherEmpty (other))
        return empty();
    std::int64_t n = 0, d = 0;
    if (other.num != int64Min && sumIn64Bits (num, den, -other.num, other.den, n, d))
        return fromWide (n, d);
    const Wide g = wideGcd (den, other.den);
    return fromWide (Wide (num) * (other.den / g) - Wide (other.num) * (den / g),
                     den / g * other.den);
}

bool Ratio::isBeforeSum (Ratio start, Ratio length) const noexcept
{
    // With every numerator and denominator (positive) below 2^31 the sum's fields fit in 64
    // bits, so the sum is never empty, and the cross products fit in 128.
    constexpr std::int64_t limit = std::int64_t (1) << 31;
    const auto small = [] (Ratio r) { return r.den > 0 && r.den < limit && r.num > -limit && r.num < limit; };
    if (! (small (*this) && small (start) && small (length)))
        return *this < start + length;
    const Wide sumNumerator = Wide (start.num) * length.den + Wide (length.num) * start.den;
    const Wide sumDenominator = Wide (start.den) * length.den;
    return Wide (num) * sumDenominator < sumNumerator * den;
}

Ratio Ratio::operator* (Ratio other) const noexcept
{
    // An empty operand puts a zero into the denominator and so gives the empty value.
    return fromWide (Wide (num) * other.num, Wide (den) * other.den);
}

Ratio Ratio::operator/ (Ratio other) const noexcept
{
    // Dividing by zero or by the empty value puts a zero into the denominator.
    return fromWide (Wide (num) * other.den, Wide (den) * other.num);
}

int Ratio::compareWide (Ratio other) const noexcept
{
    // Both sides are brought to a positive denominator first: fields stored through set()
    // may carry the sign in the denominator, and cross-multiplying those would turn the
    // order around. In 128 bits the negation and the cross products are exact for any
    // 64-bit fields.
    Wide a = num, b = den, c = other.num, d = other.den;
    if (b < 0)
    {
        a = -a;
        b = -b;
    }
    if (d < 0)
    {
        c = -c;
        d = -d;
    }
    const Wide difference = a * d - c * b;
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

std::int64_t Ratio::gcd (std::int64_t a, std::int64_t b) noexcept
{
    if (a == 0 || b == 0 || a == int64Min || b == int64Min)
        return 0;
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0)
    {
        const std::int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

std::int64_t Ratio::lcm (std::int64_t a, std::int64_t b) noexcept
{
    // gcd is 0 for the 64-bit minimum: answer 0 rather than divide by it.
    const std::int64_t g = gcd (a, b);
    if (g == 0)
        return 0;
    const Wide result = wideAbs (Wide (a) / g * b);
    return result > int64Max ? 0 : static_cast<std::int64_t> (result);
}
