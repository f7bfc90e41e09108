#include "app/Window.h"
#include "Window.h"
