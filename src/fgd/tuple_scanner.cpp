#include "fgd/tuple_scanner.h"

#include <cstring>

#include "text/cp932.h"

namespace tolven::fgd {
namespace {

using NameTable = std::array<std::pair<std::string, DemPointType>, kDemPointTypeCount>;

const NameTable& Utf8Names() {
  static const NameTable names = [] {
    NameTable table;
    for (int i = 0; i < kDemPointTypeCount; ++i) {
      const auto type = static_cast<DemPointType>(i);
      table[i] = {std::string(DemPointTypeName(type)), type};
    }
    return table;
  }();
  return names;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// What a tuple's height and type make of a cell: sea is sea whatever its value; "no data" and
// the no-data value -9999. are no data; every other type keeps its height (inland water with a
// level is water at that level).
inline std::int32_t CellOf(DemPointType type, std::int64_t centimetres) {
  if (type == DemPointType::kSea) return kSeaCell;
  if (type == DemPointType::kNoData || centimetres <= -999900) return kNoDataCell;
  return static_cast<std::int32_t>(centimetres);
}

}  // namespace

TupleScanner::TupleScanner(std::int32_t* cells, std::int64_t capacity,
                           std::array<std::int64_t, kDemPointTypeCount>* type_counts)
    : cells_(cells), capacity_(capacity), type_counts_(type_counts) {
  SetEncoding(TupleEncoding::kUtf8);
}

void TupleScanner::SetEncoding(TupleEncoding encoding) {
  static const std::array<TypeName, kDemPointTypeCount> utf8 = [] {
    std::array<TypeName, kDemPointTypeCount> table;
    for (int i = 0; i < kDemPointTypeCount; ++i)
      table[i] = {Utf8Names()[i].first, Utf8Names()[i].second};
    return table;
  }();
  static const std::array<TypeName, kDemPointTypeCount> shift_jis = [] {
    std::array<TypeName, kDemPointTypeCount> table;
    for (int i = 0; i < kDemPointTypeCount; ++i)
      table[i] = {Utf8ToCp932(Utf8Names()[i].first), Utf8Names()[i].second};
    return table;
  }();
  if (encoding_ == TupleEncoding::kShiftJis && encoding == TupleEncoding::kUtf8 &&
      !carry_.empty()) {
    carry_ = Cp932ToUtf8(carry_);
  }
  encoding_ = encoding;
  names_ = encoding == TupleEncoding::kUtf8 ? &utf8 : &shift_jis;
}

bool TupleScanner::Fail(std::string text, const char* line, const char* end) {
  const char* stop = line;
  while (stop < end && *stop != '\n' && *stop != '\r' && stop - line < 60) ++stop;
  std::string shown(line, stop);
  if (encoding_ == TupleEncoding::kUtf8) shown = Utf8ToCp932(shown);
  error_ = "tuple list line " + std::to_string(line_) + ": " + text;
  if (!shown.empty()) error_ += " ('" + shown + "')";
  return false;
}

bool TupleScanner::Feed(const char* data, std::size_t size) {
  const char* end = data + size;
  if (!carry_.empty()) {
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', size));
    if (newline == nullptr) {
      carry_.append(data, size);
      if (carry_.size() > 4096) return Fail("line too long", carry_.data(), carry_.data() + 60);
      return true;
    }
    carry_.append(data, newline + 1);
    std::string line;
    line.swap(carry_);
    if (!ScanLines(line.data(), line.data() + line.size())) return false;
    data = newline + 1;
  }
  const char* last = end;
  while (last > data && last[-1] != '\n') --last;
  if (last - data > 0 && !ScanLines(data, last)) return false;
  carry_.assign(last, end);
  if (carry_.size() > 4096) return Fail("line too long", carry_.data(), carry_.data() + 60);
  return true;
}

bool TupleScanner::Finish() {
  if (carry_.empty()) return true;
  carry_ += '\n';
  std::string line;
  line.swap(carry_);
  return ScanLines(line.data(), line.data() + line.size());
}

// [p, end) holds whole lines: end[-1] is '\n', so every scan within a line stops at the latest on
// that '\n' without a bounds check.
bool TupleScanner::ScanLines(const char* p, const char* end) {
  const auto& names = *names_;
  while (p < end) {
    const char c = *p;
    if (c == '\n') {
      ++line_;
      ++p;
      continue;
    }
    if (IsBlank(c)) {
      ++p;
      continue;
    }
    const char* line = p;
    // The type: the last one seen first, then the table.
    const std::string& last = names[last_].bytes;
    if (static_cast<std::size_t>(end - p) > last.size() &&
        std::memcmp(p, last.data(), last.size()) == 0 && p[last.size()] == ',') {
      p += last.size() + 1;
    } else {
      const char* comma = static_cast<const char*>(std::memchr(p, ',', end - p));
      const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (comma == nullptr || comma > newline) return Fail("not 'type,height'", line, end);
      const std::size_t length = static_cast<std::size_t>(comma - p);
      int found = -1;
      for (int i = 0; i < kDemPointTypeCount; ++i) {
        if (names[i].bytes.size() == length && std::memcmp(names[i].bytes.data(), p, length) == 0) {
          found = i;
          break;
        }
      }
      if (found < 0) return Fail("unknown point type", line, end);
      last_ = found;
      p = comma + 1;
    }
    // The height: [-]digits[.digits], read as exact centimetres (more decimals are rounded).
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    std::int64_t value = 0;
    const char* digits = p;
    while (static_cast<unsigned char>(*p - '0') < 10) value = value * 10 + (*p++ - '0');
    int integer_digits = static_cast<int>(p - digits);
    int decimals = 0;
    if (*p == '.') {
      ++p;
      while (static_cast<unsigned char>(*p - '0') < 10) {
        if (decimals < 2) {
          value = value * 10 + (*p - '0');
        } else if (decimals == 2 && *p >= '5') {
          value += 1;
        }
        ++decimals;
        ++p;
      }
    }
    if ((integer_digits == 0 && decimals == 0) || integer_digits > 9)
      return Fail("not 'type,height'", line, end);
    if (decimals == 0) value *= 100;
    if (decimals == 1) value *= 10;
    while (IsBlank(*p)) ++p;
    if (*p != '\n') return Fail("not 'type,height'", line, end);
    if (count_ == capacity_)
      return Fail(
          "the tuple list is longer than its grid (" + std::to_string(capacity_) + " points)", line,
          end);
    const auto type = names[last_].type;
    ++(*type_counts_)[static_cast<int>(type)];
    cells_[count_++] = CellOf(type, negative ? -value : value);
  }
  return true;
}

}  // namespace tolven::fgd
