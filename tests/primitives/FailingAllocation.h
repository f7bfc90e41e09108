#pragma once

// Lets a test make the nothrow array allocations of its own thread fail, the kind by which
// prim::Array grows, so that the code paths for an array that cannot grow can be reached.

#include <cstdint>

class ScopedFailingArrayAllocation
{
public:
    // The first `allowed` nothrow array allocations of the calling thread succeed, the next
    // `failures` ones fail, later ones succeed again. Only one guard per thread at a time.
    explicit ScopedFailingArrayAllocation (std::int32_t allowed, std::int32_t failures = 1);
    ~ScopedFailingArrayAllocation();

    ScopedFailingArrayAllocation (const ScopedFailingArrayAllocation&) = delete;
    ScopedFailingArrayAllocation& operator= (const ScopedFailingArrayAllocation&) = delete;

    // How many allocations were refused so far.
    std::int32_t refused() const noexcept;
};
