#pragma once

#include "music/Score.h"
