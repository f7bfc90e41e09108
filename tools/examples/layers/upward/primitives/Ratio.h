#pragma once

#include "music/Score.h"
// #include "app/Later.h" is only a comment,
/* as is
#include "app/Later.h"
*/

struct Ratio {};
