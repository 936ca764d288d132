// ExportThreads: how many threads an export puts to work, decided here alone, from the size of
// its grid and the processors the process may use (its affinity, not the whole machine).
//
// An export runs a reading thread (the caller), the output's writing thread (OutputStream) and,
// for large grids, workers: the row pipeline's formatting workers, the threads that survey the
// tiles of a grid before its rows are read, and those that decode an FGD mosaic's meshes. Nothing
// else starts threads for an export.
//
// A batch of outputs (--split) runs BatchWorkers exports at once, each on a thread of its own
// with its share of the processors (ExportShare), which every count here keeps to.
#pragma once

#include <cstddef>

namespace tolven {

// The row pipeline's workers for a grid of `points` points whose output is too large to format
// on the reading thread: one for each 10,000 points, at least one, at most MostRowWorkers().
// Thread: any.
int RowWorkers(double points);

// The most row workers an export takes: as many as the processors the process may use, from
// three to five (the reading and writing threads wait much of the time, and workers fill it;
// past five, more only wait for the writes). Thread: any.
int MostRowWorkers();

// The threads, the calling one included, that survey a grid of `tiles` tiles at once: one for
// every four tiles (a tile reads in less time than a thread costs to start), up to eight and
// the processors. Nothing is written meanwhile. Thread: any.
std::size_t SurveyThreads(std::size_t tiles);

// The threads that decode an FGD mosaic's meshes ahead of its rows: one per mesh, up to eight and
// the processors the process may use (decoding is most of an FGD export's work). Thread: any.
int MeshDecodeThreads(std::size_t meshes);

// The processors the export on the calling thread may put to work: all the process may use, or
// the share an ExportShare on this thread gives it. Thread: any.
unsigned ExportProcessors();

// While it lives, the exports on the constructing thread keep to `processors` processors (at
// least one): their row workers, survey threads, simplifying threads and raster workers.
class ExportShare {
 public:
  explicit ExportShare(unsigned processors);
  ~ExportShare();
  ExportShare(const ExportShare&) = delete;
  ExportShare& operator=(const ExportShare&) = delete;

 private:
  unsigned previous_;
};

// How many outputs of a batch of `outputs` are written at once: one for each processor the
// process may use, at most one per output, at least one. Each takes processors / workers as its
// share: an output is read, formatted and written by a few threads that each wait part of the
// time, so one processor each keeps them all busy. Thread: any.
unsigned BatchWorkers(std::size_t outputs);

// The threads that simplify a grid's tiles into one surface (--max-error): every processor the
// process may use, at least one. The surface does not depend on it. Thread: any.
int SimplifyThreads();

}  // namespace tolven
