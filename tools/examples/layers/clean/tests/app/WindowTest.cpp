#include "app/Window.h"
#include "music/ScoreFixtures.h"
