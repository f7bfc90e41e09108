#pragma once

#include <cstdint>
#include <string>

// Exact rational number of musical time: two signed 64-bit integers kept reduced, with
// the sign in the numerator and zero stored as 0/1. The empty value 0/0 stands for "no
// time" or "unset"; arithmetic failures (a zero divisor, an empty operand, a result that
// does not fit in 64 bits) produce it instead of an error.
class Ratio
{
public:
    // The empty value.
    constexpr Ratio() noexcept = default;

    // n/1.
    constexpr Ratio (int n) noexcept : num (n), den (1) {}

    // numerator/denominator, normalised.
    Ratio (std::int64_t numerator, std::int64_t denominator) noexcept;

    static constexpr Ratio empty() noexcept { return {}; }

    // Stores both fields unchanged, without normalising.
    Ratio set (std::int64_t numerator, std::int64_t denominator) noexcept
    {
        num = numerator;
        den = denominator;
        return *this;
    }

    constexpr std::int64_t numerator() const noexcept   { return num; }
    constexpr std::int64_t denominator() const noexcept { return den; }
    constexpr bool isEmpty() const noexcept             { return den == 0; }

    // "n/d" in decimal; the empty value reads "0/0".
    std::string toString() const;

    Ratio operator+ (Ratio other) const noexcept;
    Ratio operator- (Ratio other) const noexcept;
    Ratio operator* (Ratio other) const noexcept;
    Ratio operator/ (Ratio other) const noexcept;
    Ratio operator* (int k) const noexcept { return *this * Ratio (k); }
    Ratio operator/ (int k) const noexcept { return *this / Ratio (k); }
    Ratio operator-() const noexcept       { return Ratio (0) - *this; }

    Ratio operator+= (Ratio other) noexcept { return assign (*this + other); }
    Ratio operator*= (Ratio other) noexcept { return assign (*this * other); }
    Ratio operator*= (int k) noexcept       { return assign (*this * k); }
    Ratio operator/= (int k) noexcept       { return assign (*this / k); }

    // Orderings are false when either side is empty.
    bool operator< (Ratio other) const noexcept  { return ! eitherEmpty (other) && compare (other) < 0; }
    bool operator<= (Ratio other) const noexcept { return ! eitherEmpty (other) && compare (other) <= 0; }
    bool operator> (Ratio other) const noexcept  { return ! eitherEmpty (other) && compare (other) > 0; }
    bool operator>= (Ratio other) const noexcept { return ! eitherEmpty (other) && compare (other) >= 0; }

    // The same as *this < start + length, decided without forming (and reducing) the sum
    // when every field is small: whether a time falls before the end of a span.
    bool isBeforeSum (Ratio start, Ratio length) const noexcept;

    // Field-by-field equality: two empty values are equal.
    constexpr bool operator== (Ratio other) const noexcept { return num == other.num && den == other.den; }
    constexpr bool operator!= (Ratio other) const noexcept { return ! (*this == other); }
    constexpr bool operator== (int k) const noexcept       { return num == k && den == 1; }
    constexpr bool operator!= (int k) const noexcept       { return ! (*this == k); }

    // Greatest common divisor of |a| and |b|; 0 when either is 0 or the 64-bit minimum.
    static std::int64_t gcd (std::int64_t a, std::int64_t b) noexcept;

    // Least common multiple of |a| and |b|; 0 when either is 0 or the 64-bit minimum, or
    // when the result does not fit in 64 bits.
    static std::int64_t lcm (std::int64_t a, std::int64_t b) noexcept;

private:
    Ratio assign (Ratio r) noexcept { return set (r.num, r.den); }
    bool eitherEmpty (Ratio other) const noexcept { return isEmpty() || other.isEmpty(); }

    // Sign of this - other; both sides must be non-empty. With positive denominators whose
    // cross products fit in 64 bits (the usual case) it is decided here; otherwise in 128 bits.
    int compare (Ratio other) const noexcept
    {
        std::int64_t left = 0, right = 0;
        if (den > 0 && other.den > 0 && ! __builtin_mul_overflow (num, other.den, &left)
            && ! __builtin_mul_overflow (other.num, den, &right))
            return left < right ? -1 : (left > right ? 1 : 0);
        return compareWide (other);
    }
    int compareWide (Ratio other) const noexcept;

    std::int64_t num = 0;
    std::int64_t den = 0;
};
