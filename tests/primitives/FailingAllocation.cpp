#include "primitives/FailingAllocation.h"

#include <new>

namespace
{
struct FailurePlan
{
    bool active = false;
    std::int32_t allowed = 0;
    std::int32_t failures = 0;
    std::int32_t refused = 0;
};

thread_local FailurePlan plan;
} // namespace

ScopedFailingArrayAllocation::ScopedFailingArrayAllocation (std::int32_t allowed, std::int32_t failures)
{
    plan = FailurePlan { true, allowed, failures, 0 };
}

ScopedFailingArrayAllocation::~ScopedFailingArrayAllocation()
{
    plan = FailurePlan();
}

std::int32_t ScopedFailingArrayAllocation::refused() const noexcept
{
    return plan.refused;
}

// The replaceable nothrow array allocation of the whole test program. Without a plan it does
// what the standard one does: the plain array allocation, with null for an exception. The
// memory comes from the plain form, so the ordinary delete[] releases it.
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    if (plan.active)
    {
        if (plan.allowed > 0)
            --plan.allowed;
        else if (plan.failures > 0)
        {
            --plan.failures;
            ++plan.refused;
            return nullptr;
        }
    }
    try
    {
        return ::operator new[] (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
