#pragma once

#include "analysis/AssessmentType.h"

#include <array>

class TwoWayArchive;

// Sixteen numbers of a graded item. Slot 0 is the value of the item (in a distribution the
// points per item, in an entry's copy the points possible); slots 1-15 are deductions, 0 or
// negative, one per category of error. The meaning of each category depends on the
// assessment type.
//
// The teacher's distribution of an assessment and the record an analysis entry keeps of its
// grading share this layout; PointsAndErrors names the latter.
class PointDistribution
{
public:
    static constexpr int numSlots = 16;

    PointDistribution() = default;

    // Overwrites all 16 slots with the defaults of the type. A type without defaults
    // leaves the slots as they are and says so on standard output.
    void setDefaultPointsAndErrors (AssessmentType type);

    // The slot's value; 0 for an index outside 0-15.
    double getValue (int index) const noexcept;
    // The index is in 0-15 and the slot is not 0.
    bool isDeductionSet (int index) const noexcept;

    // Stores the value; an index outside 0-15 is ignored. A positive deduction (slots
    // 1-15) is reported on standard output and stored all the same.
    void setValue (int index, double value);

    // Sum of the 16 slots, never below 0.
    double getPointsAchieved() const noexcept;
    bool hasPoints() const noexcept   { return slots[0] > 0.0; }
    bool isWorthless() const noexcept { return ! hasPoints(); }

    void clear() noexcept { slots.fill (0.0); }

    bool operator== (const PointDistribution& other) const noexcept { return slots == other.slots; }

    void serialize (TwoWayArchive& archive);

private:
    std::array<double, numSlots> slots {};
};

using PointsAndErrors = PointDistribution;
