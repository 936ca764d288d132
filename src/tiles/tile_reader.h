// A tile file opened for reading, read line by line by the text-mode rules every tile reader
// follows.
//
// The rules: CR LF and LF each end a line (the line end is removed; a lone CR stays in the line),
// a Ctrl-Z byte (0x1A) ends the file, and past the end of the file every read gives an empty line.
// Lines are read strictly in order; passing over a line means reading it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tiles/tile_stream.h"

namespace tolven {

class TileLineReader final : public TileLineStream {
 public:
  // Opens path for reading. Returns nullptr and sets *errno_out when the file cannot be opened.
  static std::unique_ptr<TileLineReader> Open(const std::string& path, int* errno_out);

  ~TileLineReader() override;
  TileLineReader(const TileLineReader&) = delete;
  TileLineReader& operator=(const TileLineReader&) = delete;

  // Reads the next line into line, without its line end; an empty line past the end of the file.
  // Returns false only when the medium fails (a read error, not the end of the file); the error
  // is then sticky: failed() stays true and every later read gives an empty line.
  bool ReadLine(std::string& line) override;

  // Reads the next line and drops it.
  bool SkipLine() override;

  bool failed() const override { return error_ != 0; }
  int error() const override { return error_; }  // the errno of the failed read, 0 if none
  const std::string& path() const override { return path_; }

 private:
  TileLineReader(std::FILE* file, std::string path);
  bool Refill();  // false at the end of the data (end of file, Ctrl-Z or an error)

  std::FILE* file_;
  std::string path_;
  std::vector<char> buffer_;
  std::string scratch_;    // the lines SkipLine drops
  std::size_t begin_ = 0;  // next unread byte in buffer_
  std::size_t end_ = 0;    // one past the last valid byte in buffer_
  bool at_end_ = false;    // the end of the file or a Ctrl-Z byte was reached
  int error_ = 0;
};

}  // namespace tolven
