// MeshPrefetch: decodes a mosaic's meshes on worker threads ahead of the rows that need them, in
// the order the rows reach them (north to south), so that a mosaic of thousands of meshes reads
// on every processor while its rows still come out one at a time.
//
// Memory stays bounded: the meshes decoded and not yet taken hold at most a budget of points
// (half the largest band of meshes that start at one latitude, and at least a few megabytes),
// so a mosaic keeps about one and a half bands in memory, however many meshes it has.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fgd/dem_inputs.h"
#include "fgd/dem_reader.h"
#include "fgd/read_failure.h"
#include "host/user_message.h"

namespace tolven::fgd {

class MeshPrefetch {
 public:
  // meshes must outlive the prefetch. threads: the decoding workers, one or more; stop is asked
  // by every read, as a read of the mosaic's own would ask it.
  MeshPrefetch(const std::vector<FoundDem>& meshes, int threads, StopRequested stop);
  // Ends the workers' reads at their next stop check and waits for them.
  ~MeshPrefetch();
  MeshPrefetch(const MeshPrefetch&) = delete;
  MeshPrefetch& operator=(const MeshPrefetch&) = delete;

  // The decoded mesh (index into meshes), waiting for a worker that is decoding it, or decoding
  // it on the calling thread when no worker has started it. Each mesh is taken at most once.
  // On failure *failure and *kind say what the read of that mesh said.
  // Thread: the mosaic's reading thread only.
  std::unique_ptr<DemGrid> Take(std::size_t mesh, UserMessage* failure, FailureKind* kind);
  // The rows passed the mesh without needing it: it is not decoded, or is freed.
  // Thread: the mosaic's reading thread only.
  void Release(std::size_t mesh);
  // A taken mesh the rows are done with: its memory is kept for a mesh decoded later (freeing it
  // and allocating the next would scatter the memory over the threads' heaps).
  // Thread: the mosaic's reading thread only.
  void Recycle(std::unique_ptr<DemGrid> grid);
  // Points decoded ahead and not taken yet. Thread: any.
  std::int64_t ahead_cells() const;

 private:
  enum class State : std::uint8_t { kPending, kDecoding, kDone, kTaken };
  struct Slot {
    State state = State::kPending;
    bool discard = false;  // released while a worker decodes it
    bool ok = false;
    std::unique_ptr<DemGrid> grid;
    UserMessage failure;
    FailureKind kind = FailureKind::kRefused;
  };

  void Work();
  // The next mesh for a worker whose open archive is *archive (none yet: null): the first one not
  // started in the rows' order, or one of the same archive close behind it. npos when none is
  // left.
  std::size_t PickLocked(const std::string* archive) const;
  bool Decode(std::size_t mesh, DemOpener& opener, Slot* slot);
  std::unique_ptr<DemGrid> SpareGrid();
  std::int64_t CellsOf(std::size_t mesh) const;

  const std::vector<FoundDem>& meshes_;
  const StopRequested stop_;
  std::vector<std::size_t> order_;       // mesh indices in the order the rows reach them
  std::vector<std::string> archive_of_;  // per mesh: DemLocation::ArchiveKey
  std::int64_t budget_cells_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable work_wanted_;  // a slot was taken, or the prefetch is closing
  std::condition_variable work_done_;    // a worker finished a mesh
  std::vector<Slot> slots_;              // GUARDED_BY(mutex_), per mesh
  std::size_t next_ = 0;                 // GUARDED_BY(mutex_): ranks before it are started
  std::int64_t ahead_cells_ = 0;         // GUARDED_BY(mutex_): decoding or decoded, not taken
  bool closing_ = false;                 // GUARDED_BY(mutex_)
  bool failed_ = false;                  // GUARDED_BY(mutex_): a worker's read failed
  std::vector<std::unique_ptr<DemGrid>> spare_;  // GUARDED_BY(mutex_): memory to decode into
  std::int64_t spare_cells_ = 0;                 // GUARDED_BY(mutex_): their capacity
  std::atomic<bool> cancel_{false};              // ends the workers' reads
  DemOpener own_opener_;  // the reading thread's, for meshes it decodes itself
  std::vector<std::thread> workers_;
};

}  // namespace tolven::fgd
