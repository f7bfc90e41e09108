/*
 * Declares the empty type Window and pulls in music/Score.h.
 */
#pragma once

#include "music/Score.h"

struct Window {};
