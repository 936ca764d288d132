// A deliberately plain second implementation of both surface writers: every value formatted
// with snprintf("%f\n"), every line handed over one at a time, the loops written out as the
// product describes them. The tests compare the real writers with it byte for byte, and the
// benchmarks use it as the speed of a first, straightforward version.
#pragma once

#include <cstdio>
#include <string>

#include "host/output_host.h"
#include "options/conversion_options.h"
#include "tiles/tile_set.h"

namespace tolven::testing {

// Receives one line at a time, its "\n" still in it (the text-mode conversion happens here).
class LineOut {
 public:
  virtual ~LineOut() = default;
  virtual void WriteString(const char* line) = 0;
};

// Collects the lines with CR LF ends.
class StringLineOut : public LineOut {
 public:
  void WriteString(const char* line) override;
  std::string bytes;
};

// Writes the lines to a stdio stream with CR LF ends, as a text-mode stream would.
class FileLineOut : public LineOut {
 public:
  explicit FileLineOut(std::FILE* file) : file_(file) {}
  void WriteString(const char* line) override;

 private:
  std::FILE* file_;
};

void NaiveWriteFaceMesh(LineOut& out, TileSet& tiles, const ConversionOptions& options,
                        OutputHost& host);
void NaiveWriteBezierMesh(LineOut& out, TileSet& tiles, const ConversionOptions& options,
                          OutputHost& host);

}  // namespace tolven::testing
