#include "fgd/mesh_prefetch.h"

#include <algorithm>
#include <map>

namespace tolven::fgd {
namespace {

// The fewest points decoded ahead, so that small bands do not leave the workers waiting (4 MB:
// thirty 5 m meshes, one 10 m mesh).
constexpr std::int64_t kLeastAheadCells = std::int64_t{1} << 20;
// How far behind the first mesh not started a worker looks for one of the archive it has open
// (opening another archive costs reading its directory again).
constexpr std::size_t kSameArchiveReach = 32;

}  // namespace

MeshPrefetch::MeshPrefetch(const std::vector<FoundDem>& meshes, int threads, StopRequested stop)
    : meshes_(meshes), stop_(std::move(stop)), slots_(meshes.size()), own_opener_(stop_) {
  order_.resize(meshes.size());
  archive_of_.reserve(meshes.size());
  for (std::size_t i = 0; i < order_.size(); ++i) {
    order_[i] = i;
    archive_of_.push_back(meshes[i].location.ArchiveKey());
  }
  std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    const MeshBounds& x = meshes[a].header.bounds;
    const MeshBounds& y = meshes[b].header.bounds;
    return x.north != y.north ? x.north > y.north : x.west < y.west;
  });
  // The band of meshes that start at one latitude (a mosaic's meshes line up in bands).
  std::map<std::int64_t, std::int64_t> band_cells;
  for (std::size_t i = 0; i < meshes.size(); ++i)
    band_cells[meshes[i].header.bounds.north] += CellsOf(i);
  budget_cells_ = kLeastAheadCells;
  // Half a band: the workers keep ahead of the rows as the rows take the meshes at a band's
  // first row, and the memory of a mosaic grows by half a band at most.
  for (const auto& [north, cells] : band_cells) budget_cells_ = std::max(budget_cells_, cells / 2);
  for (int i = 0; i < std::max(1, threads); ++i) workers_.emplace_back([this] { Work(); });
}

MeshPrefetch::~MeshPrefetch() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  cancel_.store(true, std::memory_order_relaxed);
  work_wanted_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::int64_t MeshPrefetch::CellsOf(std::size_t mesh) const {
  const DemHeader& h = meshes_[mesh].header;
  return static_cast<std::int64_t>(h.rows) * h.columns;
}

std::int64_t MeshPrefetch::ahead_cells() const {
  std::lock_guard lock(mutex_);
  return ahead_cells_;
}

std::unique_ptr<DemGrid> MeshPrefetch::SpareGrid() {
  std::unique_ptr<DemGrid> grid;
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      grid = std::move(spare_.back());
      spare_.pop_back();
      spare_cells_ -= static_cast<std::int64_t>(grid->cells.capacity());
    }
  }
  if (grid == nullptr) return std::make_unique<DemGrid>();
  std::vector<std::int32_t> cells = std::move(grid->cells);
  *grid = DemGrid{};
  grid->cells = std::move(cells);  // the reader assigns into it, keeping its capacity
  return grid;
}

void MeshPrefetch::Recycle(std::unique_ptr<DemGrid> grid) {
  if (grid == nullptr) return;
  const auto cells = static_cast<std::int64_t>(grid->cells.capacity());
  std::lock_guard lock(mutex_);
  if (spare_cells_ + cells > budget_cells_) return;  // enough kept: this one is freed
  spare_cells_ += cells;
  spare_.push_back(std::move(grid));
}

bool MeshPrefetch::Decode(std::size_t mesh, DemOpener& opener, Slot* slot) {
  const FoundDem& dem = meshes_[mesh];
  std::unique_ptr<DemGrid> grid = SpareGrid();
  std::unique_ptr<ByteStream> stream = opener.Open(dem.location, &slot->failure);
  if (stream == nullptr) {
    slot->kind = opener.failure_kind();
    return false;
  }
  const StopRequested stop = [this] {
    return cancel_.load(std::memory_order_relaxed) || (stop_ != nullptr && stop_());
  };
  if (!ReadDem(*stream, dem.location.DisplayName(), grid.get(), &slot->failure, &slot->kind,
               stop)) {
    return false;
  }
  slot->grid = std::move(grid);
  return true;
}

std::size_t MeshPrefetch::PickLocked(const std::string* archive) const {
  std::size_t first = std::size_t(-1);
  std::size_t looked = 0;
  for (std::size_t rank = next_; rank < order_.size() && looked < kSameArchiveReach; ++rank) {
    const std::size_t mesh = order_[rank];
    if (slots_[mesh].state != State::kPending) continue;
    if (first == std::size_t(-1)) first = mesh;
    if (archive == nullptr || archive_of_[mesh] == *archive) return mesh;
    ++looked;
  }
  return first;
}

void MeshPrefetch::Work() {
  DemOpener opener(
      [this] { return cancel_.load(std::memory_order_relaxed) || (stop_ != nullptr && stop_()); });
  const std::string* archive = nullptr;  // the archive the opener holds open
  std::unique_lock lock(mutex_);
  for (;;) {
    while (next_ < order_.size() && slots_[order_[next_]].state != State::kPending) ++next_;
    if (closing_ || failed_ || next_ == order_.size()) return;
    const std::size_t mesh = PickLocked(archive);
    const std::int64_t cells = CellsOf(mesh);
    if (ahead_cells_ > 0 && ahead_cells_ + cells > budget_cells_) {
      work_wanted_.wait(lock);
      continue;
    }
    Slot& slot = slots_[mesh];
    slot.state = State::kDecoding;
    ahead_cells_ += cells;
    lock.unlock();
    Slot result;
    result.ok = Decode(mesh, opener, &result);
    archive = &archive_of_[mesh];
    lock.lock();
    if (slot.discard) {
      ahead_cells_ -= cells;
      slot.state = State::kTaken;
    } else {
      slot.ok = result.ok;
      slot.grid = std::move(result.grid);
      slot.failure = std::move(result.failure);
      slot.kind = result.kind;
      slot.state = State::kDone;
    }
    // After a failure the rows stop at that mesh at the latest: reading further is wasted.
    if (!result.ok) failed_ = true;
    work_done_.notify_all();
  }
}

std::unique_ptr<DemGrid> MeshPrefetch::Take(std::size_t mesh, UserMessage* failure,
                                            FailureKind* kind) {
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[mesh];
  work_done_.wait(lock, [&] { return slot.state != State::kDecoding; });
  if (slot.state == State::kDone) {
    slot.state = State::kTaken;
    ahead_cells_ -= CellsOf(mesh);
    work_wanted_.notify_all();
    if (!slot.ok) {
      *failure = std::move(slot.failure);
      *kind = slot.kind;
      return nullptr;
    }
    return std::move(slot.grid);
  }
  // Not started by any worker (or already taken, which the mosaic never does): read it here.
  slot.state = State::kTaken;
  lock.unlock();
  Slot own;
  if (!Decode(mesh, own_opener_, &own)) {
    *failure = std::move(own.failure);
    *kind = own.kind;
    return nullptr;
  }
  return std::move(own.grid);
}

void MeshPrefetch::Release(std::size_t mesh) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[mesh];
  switch (slot.state) {
    case State::kPending:
      slot.state = State::kTaken;
      break;
    case State::kDecoding:
      slot.discard = true;
      break;
    case State::kDone:
      slot.grid.reset();
      slot.state = State::kTaken;
      ahead_cells_ -= CellsOf(mesh);
      work_wanted_.notify_all();
      break;
    case State::kTaken:
      break;
  }
}

}  // namespace tolven::fgd
