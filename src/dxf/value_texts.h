// The formatted value lines a writer reuses: X of every sampled column, Z of every sampled value
// of a joined line, and a cache of Z texts by elevation text.
//
// Formatting is the costly part of writing DXF; every distinct value is formatted once and then
// copied. Each text held here already ends in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolven::dxf {

// A list of texts stored end to end.
class TextTable {
 public:
  void Clear() {
    bytes_.clear();
    ends_.clear();
    longest_ = 0;
  }
  void Add(std::string_view text) {
    bytes_.append(text);
    ends_.push_back(bytes_.size());
    if (text.size() > longest_) longest_ = text.size();
  }
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_.data() + begin, ends_[i] - begin);
  }
  std::size_t longest() const { return longest_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
  std::size_t longest_ = 0;
};

// A value line for a real: "%f" text and CR LF.
std::string RealLine(double value);

// The X lines of the sampled points of a line, west to east: a running sum that starts at 0.0
// and grows by spacing * ratio per point (repeated addition, never index times spacing).
void BuildColumnXLines(int points, int spacing, double ratio, TextTable& table);

// The Z value lines of elevation texts after sea substitution and the four-byte cut; a small
// direct-mapped cache, so memory stays fixed however many distinct elevations the tiles hold.
class ElevationLineCache {
 public:
  ElevationLineCache();
  // The Z line of an already converted elevation text (at most four bytes).
  std::string_view Line(std::string_view converted_text);

 private:
  struct Entry {
    std::uint64_t key = 0;  // 0: empty
    std::uint8_t size = 0;
    char text[39];
  };
  static constexpr int kIndexBits = 12;
  std::vector<Entry> entries_;
  std::string uncached_;  // lines too long for an entry (exponent texts such as "9e99")
};

// The Z lines of the sampled values of a joined line: values 0, step, 2 step, ... (points of
// them), each converted with the sea value.
void BuildLineZLines(std::string_view row_line, int points, int step, std::string_view sea_value,
                     ElevationLineCache& cache, TextTable& table);

}  // namespace tolven::dxf
