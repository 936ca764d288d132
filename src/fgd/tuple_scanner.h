// TupleScanner: the text of a gml:tupleList ("type,height" a line) turned into grid cells, fed in
// pieces of any size, in UTF-8 or in the Shift_JIS bytes of older files.
//
// It is the hot path of FGD reading: one pass over the bytes, the last line's type compared first
// (types come in long runs), heights read as exact centimetres.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fgd/dem_reader.h"

namespace tolven::fgd {

enum class TupleEncoding { kUtf8, kShiftJis };

class TupleScanner {
 public:
  // Cells go to cells[0 .. capacity); type_counts counts each point type.
  TupleScanner(std::int32_t* cells, std::int64_t capacity,
               std::array<std::int64_t, kDemPointTypeCount>* type_counts);

  // The encoding of the bytes fed from now on (a partial line is carried over).
  void SetEncoding(TupleEncoding encoding);

  // Consumes bytes; false on a malformed line or a list longer than capacity (error() says).
  bool Feed(const char* data, std::size_t size);
  // The end of the list: consumes a last line without its line end.
  bool Finish();

  std::int64_t count() const { return count_; }
  // The line being read (1 until the first line end).
  std::int64_t line() const { return line_; }
  const std::string& error() const { return error_; }

 private:
  struct TypeName {
    std::string bytes;  // the name and its ','
    DemPointType type;
    // The first and the last 8 (or 4, for names shorter than 8 bytes) bytes of bytes, compared
    // as two loads instead of a memcmp call per line.
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
  };
  static TypeName MakeName(std::string bytes, DemPointType type);
  static bool SameWords(const char* p, const TypeName& name);
  bool ScanLines(const char* p, const char* end);
  bool Fail(std::string text, const char* line, const char* end);

  std::int32_t* cells_;
  std::int64_t capacity_;
  std::array<std::int64_t, kDemPointTypeCount>* type_counts_;
  std::int64_t count_ = 0;
  std::int64_t line_ = 1;
  const std::array<TypeName, kDemPointTypeCount>* names_;
  TupleEncoding encoding_ = TupleEncoding::kUtf8;
  int last_ = 0;
  std::string carry_;
  std::string error_;
};

}  // namespace tolven::fgd
