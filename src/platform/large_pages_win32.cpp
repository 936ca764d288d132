#include "platform/large_pages.h"

namespace tolven::platform {

// Large pages on Windows need the "lock pages in memory" right, which ordinary users lack; the
// callers take ordinary memory instead.
LargePages MapLargePages(std::size_t) { return {}; }

void UnmapLargePages(LargePages) {}

}  // namespace tolven::platform
