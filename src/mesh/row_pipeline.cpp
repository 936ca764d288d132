#include "mesh/row_pipeline.h"

#include <algorithm>
#include <utility>

namespace tolven::mesh {
namespace {

// About this many bytes of output per block: few hand-overs between the threads and writes of
// a useful size, while a few blocks in flight stay a few MiB.
constexpr int kBytesPerBlock = 512 * 1024;

int WorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores > 2 ? cores - 2 : 1u, 1u, 4u));
}

}  // namespace

RowPipeline::RowPipeline(MeshOutput& out, TerrainRows& rows, int bytes_per_point, FormatRow format,
                         South south)
    : out_(out), terrain_(rows), format_(std::move(format)), south_(south) {
  const int workers = WorkerCount();
  const int columns = std::max(1, rows.columns());
  // At least two rows a block (each block also completes its context rows), and blocks enough
  // to keep every worker busy on a small grid.
  rows_per_block_ = std::max(2, kBytesPerBlock / std::max(1, bytes_per_point * columns));
  rows_per_block_ = std::max(1, std::min(rows_per_block_, rows.rows() / (2 * workers)));
  max_in_flight_ = workers + 2;
  // Whatever the output holds so far goes first; from here on only chunks join it.
  out_.Drain();
  terrain_.LeaveToWorkers();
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
  terrain_.KeepRowsComplete();
}

void RowPipeline::CopyRow(const MeshRow& from, MeshRow& to) {
  to.number = from.number;
  to.parsed = from.parsed;
  to.placed = from.placed;
  if (from.number < 0) return;
  if (from.parsed) {
    to.z.assign(from.z.begin(), from.z.end());
    to.valid.assign(from.valid.begin(), from.valid.end());
    to.used.assign(from.used.begin(), from.used.end());
    to.index.assign(from.index.begin(), from.index.end());
  } else {
    to.text.assign(from.text);
  }
  if (from.placed) {
    to.x.assign(from.x.begin(), from.x.end());
    to.y.assign(from.y.begin(), from.y.end());
  }
}

void RowPipeline::Add() {
  const TerrainRows& rows = terrain_;
  if (pending_.count == 0) {
    if (pending_.rows.empty()) {
      std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        pending_ = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    pending_.piece = false;
    pending_.rows.resize(static_cast<std::size_t>(rows_per_block_) + 2);
    CopyRow(rows.previous(), pending_.rows[0]);
  }
  CopyRow(rows.current(), pending_.rows[static_cast<std::size_t>(++pending_.count)]);
  if (pending_.count == rows_per_block_ || rows.next().number < 0) {
    CopyRow(rows.next(), pending_.rows[static_cast<std::size_t>(pending_.count) + 1]);
    if (!Submit()) failed_ = true;
  }
}

bool RowPipeline::Submit() {
  if (!pending_.piece) {
    // The node rows of the block's rows and its context, placed here: the projection (PROJ's
    // when it transforms) stays on this thread.
    const auto& rows = pending_.rows;
    const auto last = static_cast<std::size_t>(pending_.count);
    const int first_row = rows[0].number >= 0 ? rows[0].number : rows[1].number;
    const int last_row = rows[last + 1].number >= 0 ? rows[last + 1].number : rows[last].number;
    if (!terrain_.PrepareBand(first_row, last_row, &pending_.band)) {
      pending_.count = 0;
      return false;
    }
  }
  pending_.sequence = next_sequence_++;
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return in_flight_ < max_in_flight_; });
  ++in_flight_;
  jobs_.push_back(std::move(pending_));
  pending_ = Block{};
  lock.unlock();
  job_ready_.notify_one();
  return true;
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
    if (block.piece) {
      format_piece_(block.piece_number, chunk);
    } else {
      const auto last = static_cast<std::size_t>(block.count) + (south_ == South::kNeeded);
      for (std::size_t k = 0; k <= last; ++k) terrain_.Complete(block.rows[k], block.band);
      for (int i = 1; i <= block.count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        format_(block.rows[k - 1], block.rows[k], block.rows[k + 1], chunk);
      }
    }
    lock.lock();
    done_.emplace(block.sequence, std::move(chunk));
    block.count = 0;
    block.band = {};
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

void RowPipeline::AddAll() {
  while (!failed_ && terrain_.Next() && !out_.failed()) Add();
  Finish();
}

void RowPipeline::AddPieces(std::uint64_t count, FormatPiece format) {
  Finish();  // every row block is queued before format_piece_ changes
  format_piece_ = std::move(format);
  for (std::uint64_t i = 0; i < count && !out_.failed(); ++i) {
    pending_ = Block{};
    pending_.piece = true;
    pending_.piece_number = i;
    Submit();
  }
  Finish();
}

void RowPipeline::Finish() {
  pending_.count = 0;  // a block without its last row belongs to an aborted run
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return in_flight_ == 0; });
}

}  // namespace tolven::mesh
