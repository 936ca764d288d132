// The formatted value lines a writer reuses: X of every sampled column, Z of every sampled value
// of a joined line, and a cache of Z texts by elevation text.
//
// Formatting is the costly part of writing DXF; every distinct value is formatted once and then
// copied. Each text held here already ends in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Texts in fixed slots of kWidth bytes, the length in each slot's last byte, so that a writer
// copies any of them with the same few wide stores whatever its length (the destination needs
// kWidth bytes of room from where the text goes; the bytes past the text are overwritten by the
// next piece or lie beyond the committed end).
class SlotTable {
 public:
  static constexpr std::size_t kWidth = 32;
  static constexpr std::size_t kMaxText = kWidth - 1;

  // Gives the table count slots, to be set before they are read.
  void Reset(std::size_t count) {
    slots_.resize(count * kWidth);
    fits_ = true;
    longest_ = 0;
  }
  // Sets slot i to text followed by suffix. When they do not fit, the slot stays empty and the
  // table no longer fits (its user then takes the texts from elsewhere).
  void Set(std::size_t i, std::string_view text, std::string_view suffix = {}) {
    const std::size_t size = text.size() + suffix.size();
    if (size > kMaxText) {
      fits_ = false;
      return;
    }
    char* slot = slots_.data() + i * kWidth;
    std::memcpy(slot, text.data(), text.size());
    std::memcpy(slot + text.size(), suffix.data(), suffix.size());
    slot[kMaxText] = static_cast<char>(size);
    if (size > longest_) longest_ = size;
  }
  // Copies a whole slot made elsewhere (a cache entry).
  void SetSlot(std::size_t i, const char* slot) {
    std::memcpy(slots_.data() + i * kWidth, slot, kWidth);
    const auto size = static_cast<std::size_t>(static_cast<unsigned char>(slot[kMaxText]));
    if (size > longest_) longest_ = size;
  }
  void MarkUnfit() { fits_ = false; }

  bool fits() const { return fits_; }
  std::size_t size() const { return slots_.size() / kWidth; }
  std::size_t longest() const { return longest_; }
  const char* slot(std::size_t i) const { return slots_.data() + i * kWidth; }
  std::string_view operator[](std::size_t i) const { return Text(slot(i)); }

  static std::string_view Text(const char* slot) {
    return std::string_view(slot, static_cast<unsigned char>(slot[kMaxText]));
  }
  // Writes a slot's text at p (copying all kWidth bytes) and returns the end of the text.
  static char* Put(char* p, const char* slot) {
    std::memcpy(p, slot, kWidth);
    return p + static_cast<unsigned char>(slot[kMaxText]);
  }

 private:
  std::vector<char> slots_;
  std::size_t longest_ = 0;
  bool fits_ = true;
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
  std::string_view Line(std::string_view converted_text) {
    const char* slot = Slot(converted_text);
    return slot != nullptr ? SlotTable::Text(slot) : std::string_view(uncached_);
  }
  // The same line as a SlotTable slot, or nullptr when it is longer than a slot holds.
  const char* Slot(std::string_view converted_text) {
    // The key packs the (at most four) bytes and the length, with a bit that marks it as used.
    std::uint64_t key = (std::uint64_t{1} << 40) | (std::uint64_t{converted_text.size()} << 32);
    std::uint32_t packed = 0;
    if (converted_text.size() >= 4) {
      std::memcpy(&packed, converted_text.data(), 4);  // the usual case: one 4-byte load
    } else if (!converted_text.empty()) {
      std::memcpy(&packed, converted_text.data(), converted_text.size());
    }
    key |= packed;
    const std::size_t index = (key * 0x9E3779B97F4A7C15ull) >> (64 - kIndexBits);
    if (keys_[index] == key) return slots_.data() + index * SlotTable::kWidth;
    return Fill(converted_text, key, index);
  }

 private:
  // Formats the line of a text not in the cache and stores it at index (nullptr, the line in
  // uncached_, when it is too long for a slot).
  const char* Fill(std::string_view converted_text, std::uint64_t key, std::size_t index);

  static constexpr int kIndexBits = 12;
  // The keys apart from the lines, so that the test of every look-up reads a table that stays in
  // the nearest cache (32 KiB); 0 marks an empty entry.
  std::vector<std::uint64_t> keys_;
  std::vector<char> slots_;
  std::string uncached_;  // lines too long for an entry (exponent texts such as "9e99")
};

// The Z lines of the sampled values of a joined line: values 0, step, 2 step, ... (points of
// them), each converted with the sea value.
void BuildLineZLines(std::string_view row_line, int points, int step, std::string_view sea_value,
                     ElevationLineCache& cache, TextTable& table);
// The same lines in slots. Returns false (table.fits() false) when a line is longer than a slot
// holds; the caller then builds the TextTable instead.
bool BuildLineZSlots(std::string_view row_line, int points, int step, std::string_view sea_value,
                     ElevationLineCache& cache, SlotTable& table);

}  // namespace tolven::dxf
