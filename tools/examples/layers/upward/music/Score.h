#pragma once

#include "music/archive/Archive.h"
#include "primitives/Ratio.h"

#include <vector>

struct Score {};
