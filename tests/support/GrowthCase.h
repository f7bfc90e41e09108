#pragma once

// One row of the growth check of a reader or command: a maker of its input at a count n (of
// the field that repeats: elements, names, entries, notes...) and the reading of that input,
// as the program reads it. The benchmarks (support/GrowthBench.h) and the tests' growth table
// (support/GrowthCheck.h) read the same rows at n and at 8n, each reading in a child process
// of its own; a reading that finds its input wrong ends its process with a code other than 0.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace growth
{
using Bytes = std::vector<std::uint8_t>;

struct Case
{
    std::string name;
    std::uint64_t n = 0; // the smaller count; the larger input holds 8n
    std::function<Bytes (std::uint64_t count)> make;
    std::function<void (const Bytes&)> read;
    // The most the reading may grow from n to 8n, where it is not the check's own limit (0).
    double limit = 0;
    // Where set, what the reading needs before the work the row measures (reading a score to
    // render it, say), done in the child before the measure starts: it answers the measured
    // work. `read` is then not called.
    std::function<std::function<void()> (const Bytes&)> prepare {};
};

// The row's reading of the bytes, the preparation included.
inline void readWhole (const Case& c, const Bytes& bytes)
{
    if (c.prepare)
        c.prepare (bytes)();
    else
        c.read (bytes);
}

// Keeps a result the reading made, so that the compiler does not leave out its making.
template <typename T>
inline void keep (const T& value)
{
    asm volatile ("" : : "r" (&value) : "memory");
}

inline Bytes bytesOf (const std::string& text) { return Bytes (text.begin(), text.end()); }
} // namespace growth
