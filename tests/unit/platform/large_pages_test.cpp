// Large-page mappings are whole, aligned large pages, zeroed and writable, and leave nothing
// mapped around them or after they are given back.
#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace tolven::platform {
namespace {

constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;

struct Range {
  std::uintptr_t begin = 0, end = 0;
  std::string flags;  // the VmFlags line of smaps
};

// The mapping of /proc/self/smaps that holds address; begin == end when none does.
Range MappingOf(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  Range found;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long begin = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &begin, &end) == 2) {
      inside = at >= begin && at < end;
      if (inside)
        found = {static_cast<std::uintptr_t>(begin), static_cast<std::uintptr_t>(end), {}};
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      found.flags = line;
    }
  }
  return found;
}

TEST(LargePages, AreWholeAlignedPagesMarkedForHugePagesAndGoneOnceGivenBack) {
  const std::size_t asked = 3 * (std::size_t{1} << 20) + 1;
  const LargePages pages = MapLargePages(asked);
  ASSERT_NE(pages.data, nullptr);
  const auto begin = reinterpret_cast<std::uintptr_t>(pages.data);
  EXPECT_EQ(begin % kHuge, 0u);
  EXPECT_EQ(pages.size, 2 * kHuge);  // whole large pages, the fewest that hold what was asked
  for (std::size_t at : {std::size_t{0}, asked - 1, pages.size - 1}) {
    EXPECT_EQ(pages.data[at], 0) << at;
    pages.data[at] = 'x';
  }
  // The extra page mapped for the alignment is given back on both sides: the mapping is
  // exactly the pages returned (marked "hg", unlike its neighbours, so it is not merged).
  const Range mapping = MappingOf(pages.data);
  EXPECT_EQ(mapping.begin, begin);
  EXPECT_EQ(mapping.end, begin + pages.size);
  if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {  // a kernel with them
    EXPECT_NE(mapping.flags.find(" hg"), std::string::npos) << mapping.flags;
  }

  UnmapLargePages(pages);
  EXPECT_EQ(MappingOf(pages.data).begin, MappingOf(pages.data).end);
  UnmapLargePages({});  // nothing mapped, nothing to do
  EXPECT_EQ(MapLargePages(0).data, nullptr);
}

}  // namespace
}  // namespace tolven::platform
