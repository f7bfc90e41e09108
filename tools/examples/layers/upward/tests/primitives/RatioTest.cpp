#include "primitives/Ratio.h"
#include <music/ScoreFixtures.h>
