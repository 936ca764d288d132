#include <sys/mman.h>

#include <cstdint>

#include "platform/large_pages.h"

namespace tolven::platform {

LargePages MapLargePages(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  if (bytes == 0 || bytes > (std::size_t{1} << 40)) return {};
  const std::size_t size = (bytes + kHuge - 1) / kHuge * kHuge;
  // Mapped one large page more than needed, then trimmed to a 2 MiB boundary at both ends: only
  // aligned 2 MiB stretches can be huge pages.
  void* mapped = ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return {};
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHuge - 1) & ~(std::uintptr_t{kHuge} - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (const std::size_t tail = kHuge - (aligned - start); tail > 0)
    ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  char* data = reinterpret_cast<char*>(aligned);
  // Without huge pages (the system's setting may be "never") the memory is ordinary and just as
  // usable, so the answer does not matter.
  (void)::madvise(data, size, MADV_HUGEPAGE);
  return {data, size};
#else
  (void)bytes;
  return {};
#endif
}

void UnmapLargePages(LargePages pages) {
  if (pages.data != nullptr) ::munmap(pages.data, pages.size);
}

}  // namespace tolven::platform
