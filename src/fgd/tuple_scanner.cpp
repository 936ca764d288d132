#include "fgd/tuple_scanner.h"

#include <cstring>

#include "text/cp932.h"
#include "text/message_pattern.h"

namespace tolven::fgd {
namespace {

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

TupleScanner::TypeName TupleScanner::MakeName(std::string bytes, DemPointType type) {
  TypeName name{bytes + ',', type};
  const std::size_t size = name.bytes.size();
  const std::size_t word = size >= 8 ? 8 : 4;
  std::memcpy(&name.head, name.bytes.data(), word);
  std::memcpy(&name.tail, name.bytes.data() + size - word, word);
  return name;
}

void TupleScanner::SetEncoding(TupleEncoding encoding) {
  // The type names as the bytes of each encoding (Shift_JIS ones made from the UTF-8 ones).
  const auto table = [](bool shift_jis) {
    std::array<TypeName, kDemPointTypeCount> names;
    for (int i = 0; i < kDemPointTypeCount; ++i) {
      const auto type = static_cast<DemPointType>(i);
      const std::string utf8(DemPointTypeName(type));
      names[i] = MakeName(shift_jis ? Utf8ToCp932(utf8) : utf8, type);
    }
    return names;
  };
  static const std::array<TypeName, kDemPointTypeCount> utf8 = table(false);
  static const std::array<TypeName, kDemPointTypeCount> shift_jis = table(true);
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
  error_ = shown.empty() ? FillHoles(N_("tuple list line %s: %s"), {std::to_string(line_), text})
                         : FillHoles(N_("tuple list line %s: %s ('%s')"),
                                     {std::to_string(line_), text, shown});
  return false;
}

bool TupleScanner::Feed(const char* data, std::size_t size) {
  const char* end = data + size;
  if (!carry_.empty()) {
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', size));
    if (newline == nullptr) {
      carry_.append(data, size);
      if (carry_.size() > 4096) return Fail(N_("line too long"), carry_.data(), carry_.data() + 60);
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
  if (carry_.size() > 4096) return Fail(N_("line too long"), carry_.data(), carry_.data() + 60);
  return true;
}

bool TupleScanner::Finish() {
  if (carry_.empty()) return true;
  carry_ += '\n';
  std::string line;
  line.swap(carry_);
  return ScanLines(line.data(), line.data() + line.size());
}

// Whether p starts with name's bytes (p has at least that many).
inline bool TupleScanner::SameWords(const char* p, const TypeName& name) {
  const std::size_t size = name.bytes.size();
  if (size >= 8) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + size - 8, 8);
    return head == name.head && tail == name.tail &&
           (size <= 16 || std::memcmp(p + 8, name.bytes.data() + 8, size - 16) == 0);
  }
  std::uint32_t head = 0;
  std::uint32_t tail = 0;
  std::memcpy(&head, p, 4);
  std::memcpy(&tail, p + size - 4, 4);
  return head == name.head && tail == name.tail;
}

// [p, end) holds whole lines: end[-1] is '\n', so every scan within a line stops at the latest on
// that '\n' without a bounds check. Counters live in locals in the loop and are stored back at
// the end (and before every failure, whose message gives the line).
bool TupleScanner::ScanLines(const char* p, const char* end) {
  const auto& names = *names_;
  std::int64_t count = count_;
  std::int64_t line_number = line_;
  int last = last_;
  std::array<std::int64_t, kDemPointTypeCount> counts{};
  const auto store = [&] {
    count_ = count;
    line_ = line_number;
    last_ = last;
    for (int i = 0; i < kDemPointTypeCount; ++i) (*type_counts_)[i] += counts[i];
    counts.fill(0);
  };
  const auto fail = [&](std::string text, const char* line) {
    store();
    return Fail(std::move(text), line, end);
  };
  while (p < end) {
    const char c = *p;
    if (c == '\n') {
      ++line_number;
      ++p;
      continue;
    }
    if (IsBlank(c)) {
      ++p;
      continue;
    }
    const char* line = p;
    // The type: the last one seen first, then the table.
    if (static_cast<std::size_t>(end - p) > names[last].bytes.size() && SameWords(p, names[last])) {
      p += names[last].bytes.size();
    } else {
      const char* comma = static_cast<const char*>(std::memchr(p, ',', end - p));
      const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (comma == nullptr || comma > newline) return fail(N_("not 'type,height'"), line);
      const std::size_t length = static_cast<std::size_t>(comma - p);
      int found = -1;
      for (int i = 0; i < kDemPointTypeCount; ++i) {
        if (names[i].bytes.size() == length + 1 &&
            std::memcmp(names[i].bytes.data(), p, length) == 0) {
          found = i;
          break;
        }
      }
      if (found < 0) return fail(N_("unknown point type"), line);
      last = found;
      p = comma + 1;
    }
    // The height: [-]digits[.digits], read as exact centimetres (more decimals are rounded).
    // The files write two decimals; that form takes the short way.
    std::int64_t value = 0;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    const char* digits = p;
    while (static_cast<unsigned char>(*p - '0') < 10) value = value * 10 + (*p++ - '0');
    const int integer_digits = static_cast<int>(p - digits);
    if (*p == '.' && static_cast<unsigned char>(p[1] - '0') < 10 &&
        static_cast<unsigned char>(p[2] - '0') < 10 &&
        static_cast<unsigned char>(p[3] - '0') >= 10) {
      value = value * 100 + (p[1] - '0') * 10 + (p[2] - '0');
      p += 3;
    } else {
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
      if (integer_digits == 0 && decimals == 0) return fail(N_("not 'type,height'"), line);
      if (decimals == 0) value *= 100;
      if (decimals == 1) value *= 10;
    }
    if (integer_digits > 9) return fail(N_("not 'type,height'"), line);
    if (*p == '\r' && p[1] == '\n') {
      p += 2;
    } else {
      while (IsBlank(*p)) ++p;
      if (*p != '\n') return fail(N_("not 'type,height'"), line);
      ++p;
    }
    if (count == capacity_) {
      return fail(FillHoles(N_("the tuple list is longer than its grid (%s points)"),
                            {std::to_string(capacity_)}),
                  line);
    }
    const auto type = names[last].type;
    ++counts[static_cast<int>(type)];
    cells_[count++] = CellOf(type, negative ? -value : value);
    ++line_number;
  }
  store();
  return true;
}

}  // namespace tolven::fgd
