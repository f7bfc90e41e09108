#pragma once

// Freed memory kept for reuse. By default the C library gives freed memory at the top of the
// heap back to the system and serves large blocks from fresh mappings, so work that builds
// and frees the same large structures again and again (a music graph, a loaded archive, the
// parsed tree of an imported file) faults every page in again each time, which costs more
// than the work itself, much more under virtualisation. After this call the process keeps up
// to 64 MB of freed heap for reuse and takes blocks below 32 MB from the heap. Set once per
// process; later calls do nothing. Each subsystem that builds such structures calls it before
// its first one, so that tools and tests get the same policy as the application.
void keepFreedHeapForReuse() noexcept;
