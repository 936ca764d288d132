// FaultyTileStreams: the tile files, except that one chosen tile's medium fails when a chosen
// line is read, as a disk error or a vanished network share would make it fail mid-output.
#pragma once

#include <cerrno>
#include <memory>
#include <string>

#include "tiles/tile_stream.h"

namespace tolven::testing {

class FaultyTileStreams : public TileStreamSource {
 public:
  // Reads of the tile whose path ends in file_name fail from its line `failing_line` on (0 is
  // the header line, 1 the first data line), with error_value. Every open of it fails alike.
  FaultyTileStreams(std::string file_name, int failing_line, int error_value = EIO)
      : file_name_(std::move(file_name)), failing_line_(failing_line), error_(error_value) {}

  std::unique_ptr<TileLineStream> Open(const std::string& path, int* errno_out) const override;

 private:
  std::string file_name_;
  int failing_line_;
  int error_;
};

}  // namespace tolven::testing
