// A tile file opened for reading, read line by line by the text-mode rules every tile reader
// follows.
//
// The rules: CR LF and LF each end a line (the line end is removed; a lone CR stays in the line),
// a Ctrl-Z byte (0x1A) ends the file, and past the end of the file every read gives an empty line.
// Lines are read strictly in order; passing over a line means reading it.
//
// Only regular files are read: a FIFO, a terminal or a device such as /dev/zero is refused when
// it is opened (without blocking on it). A line never takes more memory than the readers need of
// it: of a line longer than kLineHeadBytes + kLineTailBytes, ReadLine keeps its first
// kLineHeadBytes and its last kLineTailBytes bytes and drops the middle. Every reader looks only
// at those two stretches (the header's map name at bytes 58-77, a data line's fields at bytes
// 9-1008, its rightmost 1000 bytes for the RowLine), so what they take is the same as from the
// whole line.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tiles/tile_stream.h"

namespace tolven {

// The bytes kept from the start and from the end of a long line.
inline constexpr std::size_t kLineHeadBytes = 1024;
inline constexpr std::size_t kLineTailBytes = 1024;

// The errno_out of Open for a path that is not a regular file (a FIFO, a device, a socket). It is
// no errno value: TileOpenFailure turns it into its own message.
inline constexpr int kNotRegularFile = -1;

class TileLineReader final : public TileLineStream {
 public:
  // Opens path for reading. Returns nullptr and sets *errno_out when the file cannot be opened,
  // kNotRegularFile when it is neither a regular file nor a directory (a directory opens, and its
  // first read fails with EISDIR).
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

  // Back to the first line: without reading again while the buffer still holds the file's first
  // read (a header and the first data lines), by seeking to the start otherwise.
  bool Rewind() override;

  // The bytes the next reads give, as far as the buffer holds them (up to a Ctrl-Z byte): just
  // after opening, the file's first read. Reads only when the buffer holds none; empty at the
  // end of the data or after a failed read.
  std::string_view Peek();

  bool failed() const override { return error_ != 0; }
  int error() const override { return error_; }  // the errno of the failed read, 0 if none
  const std::string& path() const override { return path_; }

 private:
  TileLineReader(std::FILE* file, std::string path);
  bool Refill();  // false at the end of the data (end of file, Ctrl-Z or an error)
  // Reads one line into line, keeping only its head and tail stretches.
  bool ReadBoundedLine(std::string& line);

  std::FILE* file_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;  // kBufferSize bytes
  std::size_t next_read_;           // bytes the next read asks for
  std::size_t begin_ = 0;           // next unread byte in buffer_
  std::size_t end_ = 0;             // one past the last valid byte in buffer_
  bool at_end_ = false;             // the end of the file or a Ctrl-Z byte was reached
  bool holds_start_ = false;        // buffer_ holds the file's first read
  int error_ = 0;
};

}  // namespace tolven
