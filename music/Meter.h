#pragma once

#include "primitives/Ratio.h"

#include <cstdint>

// A meter is one of 26 fixed kinds, stored as a 16-bit code (0 meaning none). Every
// number of a meter (its digits, the length of its measure and of its beat) comes from
// the table of kinds; nothing stores a meter as a free fraction.
using MeterKindCode = std::int16_t;

namespace MeterKind
{
constexpr MeterKindCode none = 0,
                        commonTime = 1, cutTime = 2, twoTwo = 3, threeTwo = 4, fourTwo = 5,
                        twoFour = 6, threeFour = 7, fourFour = 8,
                        sixFour = 9, nineFour = 10, twelveFour = 11,
                        sixEight = 12, nineEight = 13, twelveEight = 14,
                        twoEight = 15, threeEight = 16, fourEight = 17,
                        sixSixteen = 18, nineSixteen = 19, twelveSixteen = 20,
                        sixTwo = 21, nineTwo = 22, twelveTwo = 23,
                        twoOne = 24, threeOne = 25, fourOne = 26;

constexpr MeterKindCode first = commonTime, last = fourOne;

// True for the codes of the table (1 to 26).
constexpr bool isKnown (int kind) noexcept { return kind >= first && kind <= last; }
} // namespace MeterKind

// The digits of the time signature; 0 for a code outside the table.
std::int32_t meterNumerator (MeterKindCode kind) noexcept;
std::int32_t meterDenominator (MeterKindCode kind) noexcept;

// Simple meters have 2, 3 or 4 beats; everything else, unknown codes included, counts
// as compound.
bool isSimpleMeter (MeterKindCode kind) noexcept;
bool isCompoundMeter (MeterKindCode kind) noexcept;

// Length of one measure in whole notes (6/8 gives 3/4); empty for an unknown code.
Ratio meterMeasureDuration (MeterKindCode kind) noexcept;

// Length of one beat: the measure divided by the numerator, or by a third of it for a
// compound meter, whose beat is a dotted note. Empty for an unknown code.
Ratio meterBeatDuration (MeterKindCode kind) noexcept;

// The largest power of two (2^k, k of either sign) not greater than a positive duration.
// A zero, negative or empty duration, or one whose power of two is not representable,
// gives the empty Ratio.
Ratio floorPowerOfTwo (Ratio duration) noexcept;

// The number of beams or flags of a note of this duration: 0 for a quarter or longer,
// 1 for an eighth or dotted eighth, 2 for a sixteenth, and so on. A duration that is not
// a positive value gives 0.
int beamCountOfDuration (Ratio duration) noexcept;
