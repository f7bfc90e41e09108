#pragma once

// #include "app/Later.h" is only a comment,
/* as is
#include "app/Later.h"
*/

struct Ratio {};
