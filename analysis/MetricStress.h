#pragma once

#include "music/Meter.h"
#include "primitives/Ratio.h"

// The metric stress of an onset (in whole notes from the start of a measure) in a meter:
// 5 on the downbeat, 4 on the middle beat of a four-beat measure, 3 on the other beats,
// 2 on their first subdivisions and 1 on anything finer. An onset past the measure
// wraps into it. An unknown meter kind, or an empty onset, gives 3.
int metricStress (MeterKindCode meterKind, Ratio onset) noexcept;
