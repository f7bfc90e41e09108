/*
 * Declares an empty Archive; music/Score.h, included here, includes this header in turn.
 */
#pragma once

#include "primitives/Ratio.h"
#include "music/Score.h"

struct Archive {};
