#include "mesh/row_pipeline.h"

#include <algorithm>
#include <utility>

namespace tolven::mesh {
namespace {

// About this many points per block: a chunk of up to a MiB in the largest format (DXF 3DFACEs).
constexpr int kPointsPerBlock = 4096;

int WorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores > 2 ? cores - 2 : 1u, 1u, 4u));
}

}  // namespace

RowPipeline::RowPipeline(MeshOutput& out, int columns, FormatRow format)
    : out_(out),
      format_(std::move(format)),
      rows_per_block_(std::max(1, kPointsPerBlock / std::max(1, columns))) {
  const int workers = WorkerCount();
  max_in_flight_ = workers + 2;
  // Whatever the output holds so far goes first; from here on only chunks join it.
  out_.Drain();
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

RowPipeline::~RowPipeline() {
  Finish();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void RowPipeline::CopyRow(const MeshRow& from, MeshRow& to) {
  to.number = from.number;
  to.x.assign(from.x.begin(), from.x.end());
  to.y.assign(from.y.begin(), from.y.end());
  to.z.assign(from.z.begin(), from.z.end());
  to.valid.assign(from.valid.begin(), from.valid.end());
  to.used.assign(from.used.begin(), from.used.end());
  to.index.assign(from.index.begin(), from.index.end());
}

void RowPipeline::Add(const TerrainRows& rows) {
  if (pending_.count == 0) {
    if (pending_.rows.empty()) {
      std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        pending_ = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    pending_.rows.resize(static_cast<std::size_t>(rows_per_block_) + 2);
    CopyRow(rows.previous(), pending_.rows[0]);
  }
  CopyRow(rows.current(), pending_.rows[static_cast<std::size_t>(++pending_.count)]);
  if (pending_.count == rows_per_block_ || rows.next().number < 0) {
    CopyRow(rows.next(), pending_.rows[static_cast<std::size_t>(pending_.count) + 1]);
    Submit();
  }
}

void RowPipeline::Submit() {
  pending_.sequence = next_sequence_++;
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return in_flight_ < max_in_flight_; });
  ++in_flight_;
  jobs_.push_back(std::move(pending_));
  pending_ = Block{};
  lock.unlock();
  job_ready_.notify_one();
}

void RowPipeline::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    job_ready_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Block block = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Chunk chunk = out_.TakeChunk();
    if (chunk.capacity == 0) chunk.Grow(MeshOutput::kCapacity);
    for (int i = 1; i <= block.count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      format_(block.rows[k - 1], block.rows[k], block.rows[k + 1], chunk);
    }
    lock.lock();
    done_.emplace(block.sequence, std::move(chunk));
    block.count = 0;
    spare_.push_back(std::move(block));
    // Queue every chunk whose turn has come, in order (one worker at a time does this, under
    // the lock, so the order holds).
    while (!done_.empty() && done_.begin()->first == next_to_queue_) {
      Chunk ready = std::move(done_.begin()->second);
      done_.erase(done_.begin());
      out_.AppendChunk(std::move(ready));
      ++next_to_queue_;
      --in_flight_;
    }
    room_.notify_one();  // only the main thread waits for room
  }
}

void RowPipeline::AddAll(TerrainRows& rows) {
  while (rows.Next() && !out_.failed()) Add(rows);
  Finish();
}

void RowPipeline::Finish() {
  pending_.count = 0;  // a block without its last row belongs to an aborted run
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return in_flight_ == 0; });
}

}  // namespace tolven::mesh
