// TileLineStream: a tile's lines, read in order; TileStreamSource: where tile streams come from.
//
// Every output and the header reading open tiles through a TileStreamSource, files by default, so
// that tests can put a source in front that fails a read at a chosen line, and other elevation
// sources can be read through the same loops.
#pragma once

#include <memory>
#include <string>

namespace tolven {

class TileLineStream {
 public:
  virtual ~TileLineStream() = default;

  // Reads the next line into line, without its line end; an empty line past the end of the data.
  // Returns false only when the medium fails (not at the end of the data); the failure is then
  // sticky: failed() stays true and every later read gives an empty line.
  virtual bool ReadLine(std::string& line) = 0;
  // Reads the next line and drops it.
  virtual bool SkipLine() = 0;
  // Goes back to the first line, as if the tile had just been opened; false when the stream
  // cannot (or its reading has failed), and it is then to be opened again.
  virtual bool Rewind() { return false; }

  virtual bool failed() const = 0;
  virtual int error() const = 0;  // the errno of the failed read, 0 if none
  virtual const std::string& path() const = 0;
};

class TileStreamSource {
 public:
  virtual ~TileStreamSource() = default;
  // Opens the tile at path. Returns nullptr and sets *errno_out when it cannot be opened.
  virtual std::unique_ptr<TileLineStream> Open(const std::string& path, int* errno_out) const = 0;
};

// Tile files on disk, read by the text-mode rules of TileLineReader.
const TileStreamSource& TileFiles();

}  // namespace tolven
