/*
 * Declares the empty type Archive and includes primitives/Ratio.h for its users.
 */
#pragma once

#include "primitives/Ratio.h"

struct Archive {};
