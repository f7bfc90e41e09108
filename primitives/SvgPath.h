#pragma once

#include "primitives/VectorPath.h"

// Reads path data in the notation of the SVG "d" attribute and appends the outline to path.
// Lines and cubics are drawn (M, L, H, V, C, Z and their relative forms); arcs, quadratic and
// smooth curves consume their numbers without drawing or moving the pen. A command letter
// counts only after a separator. Reading stops at the end of the text or at a quote
// character. Malformed text is not reported; numbers beyond the seven that a command can
// hold while waiting are ignored.
void parseSvgPathData (VectorPath& path, const char* text);

// Runs command on the pending numbers when it has as many as it needs, appending to path and
// moving current. Returns true when the numbers were consumed. total counts the numbers read
// since the command letter, consumed ones included.
bool executeSvgCommand (VectorPath& path, const double* pending, int pendingCount, int total, char command,
                        Vec2& current);
