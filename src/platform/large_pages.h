// MapLargePages: memory for buffers that are written all over, backed by the system's large
// pages where it offers them.
//
// The first write to each 4 KiB page of fresh memory costs a page fault, dear on a virtual
// machine (docs/performance.md). With transparent huge pages one fault maps
// 2 MiB, so a few megabytes of buffers written for the first time cost a handful of faults
// instead of a thousand.
#pragma once

#include <cstddef>

namespace tolven::platform {

struct LargePages {
  char* data = nullptr;  // null when nothing was mapped
  std::size_t size = 0;  // whole large pages, at least the size asked for
};

// Maps at least bytes of zeroed, writable memory that the system may back with large pages
// (Linux: aligned to 2 MiB and marked for transparent huge pages). Returns {} where that is not
// offered or the mapping fails; the caller then takes ordinary memory.
LargePages MapLargePages(std::size_t bytes);

// Gives back what MapLargePages returned ({} is ignored).
void UnmapLargePages(LargePages pages);

}  // namespace tolven::platform
