#include "ScoreFixtures.h"
#include "music/Score.h"
