#include "music/Score.h"
  #  include "../app/Window.h"
#include "app/NotWrittenYet.h"
