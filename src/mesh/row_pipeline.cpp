#include "mesh/row_pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "output/export_threads.h"
#include "output/output_sink.h"
#include "platform/spin_wait.h"

namespace tolven::mesh {

using platform::SpinBriefly;
namespace {

// About this many bytes of output per block, a 32nd of the whole output within these bounds: few
// hand-overs between the threads and writes of a useful size, while a few blocks in flight stay
// a few MiB. Small outputs take small blocks: the first write starts sooner, and the chunks are
// reused sooner (fresh memory costs a page fault every 4 KiB, and freeing it again).
constexpr double kLeastBlockBytes = 128 * 1024;
constexpr double kMostBlockBytes = 512 * 1024;

std::atomic<int> forced_workers{-1};

int WorkersFor(double points, double bytes, double inline_bytes) {
  if (const int forced = forced_workers.load(); forced >= 0) return forced;
  if (bytes <= inline_bytes) return 0;
  return RowWorkers(points);
}

}  // namespace

void SetRowPipelineWorkers(int workers) { forced_workers.store(workers); }

std::size_t RowPipeline::BlockBytes(double output_bytes) {
  return static_cast<std::size_t>(std::clamp(output_bytes / 32, kLeastBlockBytes, kMostBlockBytes));
}

namespace {

// About the bytes of output of the rows, at bytes_per_point.
double RowBytes(const TerrainRows& rows, int bytes_per_point) {
  return static_cast<double>(std::max(1, bytes_per_point)) * std::max(1, rows.columns());
}

// The workers a RowPipeline gives these rows (0: it formats them on the calling thread).
int WorkersForRows(const TerrainRows& rows, int bytes_per_point, const InlineRows& inline_rows) {
  const double row_count = std::max(0, rows.rows());
  return WorkersFor(std::max(1, rows.columns()) * row_count,
                    RowBytes(rows, bytes_per_point) * row_count, inline_rows.up_to);
}

}  // namespace

bool RowPipeline::OnWorkers(const TerrainRows& rows, int bytes_per_point, InlineRows inline_rows) {
  return WorkersForRows(rows, bytes_per_point, inline_rows) > 0;
}

std::size_t RowPipeline::PieceBytes(double output_bytes) const {
  return max_workers_ > 0 ? BlockBytes(output_bytes)
                          : static_cast<std::size_t>(inline_chunk_bytes_);
}

RowPipeline::RowPipeline(OutputStream& out, TerrainRows& rows, int bytes_per_point,
                         FormatRow format, South south, InlineRows inline_rows, RowFlags flags)
    : out_(out),
      terrain_(rows),
      format_(std::move(format)),
      south_(south),
      inline_chunk_bytes_(inline_rows.chunk_bytes) {
  const double row_bytes = RowBytes(rows, bytes_per_point);
  const double output_bytes = row_bytes * std::max(0, rows.rows());
  max_workers_ = WorkersForRows(rows, bytes_per_point, inline_rows);
  // Rows formatted on this thread go in chunks of inline_rows.chunk_bytes, each written as it is
  // full: the chunks that take turns are all the fresh memory the rows need.
  const double block_bytes =
      max_workers_ > 0 ? static_cast<double>(BlockBytes(output_bytes)) : inline_rows.chunk_bytes;
  // At least two rows a block (each block also completes its context rows), and blocks enough
  // to keep every worker busy on a small grid.
  rows_per_block_ = std::max(2, static_cast<int>(block_bytes / row_bytes));
  if (max_workers_ > 0) {
    rows_per_block_ = std::max(1, std::min(rows_per_block_, rows.rows() / (2 * max_workers_)));
  }
  // Room for a block's rows with some to spare (the bytes per point are an estimate; a chunk that
  // is still too small grows).
  chunk_bytes_ = static_cast<std::size_t>(1.25 * rows_per_block_ * row_bytes) + 4096;
  max_in_flight_ = max_workers_ + 2;
  done_.resize(static_cast<std::size_t>(max_in_flight_));
  done_ready_.resize(done_.size());
  done_rows_.resize(done_.size());
  // Formatted on this thread alone, the rows are written by it too, and so is what follows them
  // (OutputStream::WriteOnCaller); where the writing thread has started already, they need no more
  // than two chunks waiting. Workers hand their chunks to the writing thread.
  out_.WriteOnCaller(max_workers_ == 0);
  if (max_workers_ == 0) out_.QueueAtMost(2);
  // Whatever the output holds so far goes first; from here on only chunks join it.
  out_.Drain();
  estimate_ = !out_.expects_size();
  if (max_workers_ > 0) {
    terrain_.LeaveToWorkers(flags);
    // The chunks the run has in use at once, mapped before the workers start: while they fault
    // in fresh pages, each mmap (it takes the process's memory map for writing) waits for them
    // all.
    spare_.reserve(static_cast<std::size_t>(max_in_flight_) + 1);
    out_.PrepareChunks(done_.size() + 4, chunk_bytes_);
  }
}

void RowPipeline::EstimateAfter(std::size_t bytes, int rows) {
  // What is queued, and the rows still to come like these less a sixteenth: later rows take
  // longer numbers (and a grid's rows are much alike), so the estimate stays a little short of
  // the end while it comes closer with every block, and the file reserves its blocks up to it
  // without any to give back at close or much written unreserved (slower). The reservation starts
  // at the file's first byte, so the chunks written before an estimate gain from it too.
  const bool first = rows_queued_ == 0;  // its first row has no faces north of it
  rows_queued_ += rows;
  if (first || rows < 1 || bytes == 0) return;
  const double rows_left = std::max(0, terrain_.rows() - rows_queued_);
  const std::uint64_t estimate = EstimatedSize(out_.bytes_handed(), bytes, rows, rows_left);
  if (estimate <= estimated_) return;
  estimated_ = estimate;
  out_.ExpectSize(estimate);
}

RowPipeline::~RowPipeline() { End(); }

void RowPipeline::End() {
  Finish(Then::kEnd);
  for (platform::BesideThread& worker : workers_) worker.Join();
  workers_.clear();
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

void RowPipeline::HandOverInline(bool last) {
  // Every row counts, the last one and one that wrote nothing too: the estimate takes the rows
  // still to come from the count.
  ++pending_.count;
  if (chunk_.size == 0 || (!last && pending_.count < rows_per_block_)) return;
  const int rows = pending_.count;
  pending_.count = 0;
  // A run that stopped early (aborted, or its grid failed) leaves its last rows unwritten, as the
  // workers drop a block that never got its last row.
  if (!last || (!terrain_.aborted() && terrain_.failure().empty())) {
    const std::size_t bytes = chunk_.size;
    out_.AppendChunk(std::move(chunk_));
    if (estimate_) EstimateAfter(bytes, rows);
  }
  chunk_ = {};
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
    // The node rows of the block's rows and its context, placed here: PROJ stays on this thread.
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
  if (in_flight_ >= max_in_flight_) {
    // Watched a little before sleeping: a worker finishes a block in about the watching time.
    lock.unlock();
    SpinBriefly([this, events = events_.load(std::memory_order_acquire)] {
      return events_.load(std::memory_order_acquire) != events;
    });
    lock.lock();
    room_.wait(lock, [this] { return in_flight_ < max_in_flight_; });
  }
  ++in_flight_;
  jobs_.push_back(std::move(pending_));
  events_.fetch_add(1, std::memory_order_release);
  pending_ = Block{};
  // A worker starts when a block waits and none is free to take it: started earlier it would go
  // to sleep, and be woken onto this thread's processor. Workers start anywhere: the scheduler
  // spreads a few busy ones by itself, and starting each beside this thread (its processors set
  // at creation, then set back) made exports slower.
  const bool start = idle_workers_ == 0 && static_cast<int>(workers_.size()) < max_workers_;
  lock.unlock();
  if (start) {
    workers_.emplace_back().Start([this] { Work(); }, platform::BesideThread::Where::anywhere);
  } else {
    job_ready_.notify_one();
  }
  return true;
}

void RowPipeline::Format(Block& block, Chunk& chunk, RowScratch& scratch, MeshRow (&ring)[3]) {
  if (block.piece) {
    format_piece_(block.piece_number, chunk);
    return;
  }
  // The rows are completed in turn into three rows of this worker's own, each as the row before
  // it is formatted: the block carries only what the reading thread read (a row's text, or its
  // heights and flags), and the rows' positions and parsed values stay in memory that one
  // worker reuses (ring, its own), warm in its cache, instead of every block's rows holding all
  // of them (fresh pages cost a fault each).
  // Rows parsed here with holes get their used flags from the rows around them: the south one is
  // then completed too.
  const bool mark_used = terrain_.LeavesUsedFlags();
  const auto last = static_cast<std::size_t>(block.count) + (south_ == South::kNeeded || mark_used);
  auto take = [&](std::size_t k) {
    MeshRow& row = ring[k % 3];
    const MeshRow& from = block.rows[k];
    if (k <= last) {
      CopyRow(from, row);
      terrain_.Complete(row, block.band);
    } else {
      row.number = from.number;  // the south row nobody reads (South::kUnused)
    }
  };
  take(0);
  take(1);
  for (int i = 1; i <= block.count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    take(k + 1);
    if (mark_used) terrain_.MarkUsed(ring[k % 3], ring[(k - 1) % 3], ring[(k + 1) % 3]);
    format_(ring[(k - 1) % 3], ring[k % 3], ring[(k + 1) % 3], chunk, scratch);
  }
}

void RowPipeline::Work() {
  // This worker's own, for as long as the pipeline runs.
  RowScratch scratch;
  MeshRow ring[3];
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty() && !stop_) {
      ++idle_workers_;
      const std::uint64_t events = events_.load(std::memory_order_relaxed);
      lock.unlock();
      SpinBriefly([&] { return events_.load(std::memory_order_acquire) != events; });
      lock.lock();
      job_ready_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      --idle_workers_;
    }
    if (jobs_.empty()) return;
    Block block = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Chunk chunk = out_.TakeChunk(chunk_bytes_);
    Format(block, chunk, scratch, ring);
    lock.lock();
    const std::size_t slot = block.sequence % done_.size();
    done_[slot] = std::move(chunk);
    done_ready_[slot] = 1;
    done_rows_[slot] = block.piece ? 0 : block.count;
    block.count = 0;
    block.band = {};
    spare_.push_back(std::move(block));
    // Queue every chunk whose turn has come, in order. One worker at a time does this (the
    // order holds), outside the lock: AppendChunk waits while the output's queue is full, and
    // meanwhile the other workers go on formatting and leaving their chunks in done_. A chunk
    // taken out stays in flight until it is queued, so the blocks in flight (a run of
    // consecutive blocks) never outnumber done_'s slots. Each chunk leaves the count as soon as
    // it is queued, not with the rest of those ready with it: the reading thread then hands
    // over the next block while the writes go on, instead of the workers waiting until the
    // output has taken a whole run of chunks (gaps in the writes).
    if (!queueing_) {
      queueing_ = true;
      for (std::size_t next = next_to_queue_ % done_.size(); done_ready_[next] != 0;
           next = next_to_queue_ % done_.size()) {
        done_ready_[next] = 0;
        Chunk ready = std::move(done_[next]);
        done_[next] = {};
        const int rows = done_rows_[next];
        ++next_to_queue_;
        lock.unlock();
        const std::size_t bytes = ready.size;
        out_.AppendChunk(std::move(ready));
        if (estimate_) EstimateAfter(bytes, rows);  // in order, by the one worker queueing
        lock.lock();
        --in_flight_;
        events_.fetch_add(1, std::memory_order_release);
        room_.notify_one();  // only the main thread waits for room
      }
      queueing_ = false;
    }
    events_.fetch_add(1, std::memory_order_release);
  }
}

void RowPipeline::AddAll(Then then) {
  while (!failed_ && terrain_.Next() && !out_.failed()) {
    if (max_workers_ > 0) {
      Add();
      continue;
    }
    // Rows complete as they are read (TerrainRows was not told to leave them to workers).
    if (chunk_.capacity == 0) chunk_ = out_.TakeChunk(chunk_bytes_);
    format_(terrain_.previous(), terrain_.current(), terrain_.next(), chunk_, scratch_);
    HandOverInline(terrain_.next().number < 0);
  }
  Finish(then);
}

void RowPipeline::AddPieces(std::uint64_t count, std::size_t piece_bytes, FormatPiece format,
                            Then then) {
  Finish();  // every row block is queued before format_piece_ changes
  format_piece_ = std::move(format);
  chunk_bytes_ = piece_bytes;
  for (std::uint64_t i = 0; i < count && !out_.failed(); ++i) {
    if (max_workers_ == 0) {
      chunk_ = out_.TakeChunk(chunk_bytes_);
      format_piece_(i, chunk_);
      HandOverInline(true);
      continue;
    }
    pending_ = Block{};
    pending_.piece = true;
    pending_.piece_number = i;
    Submit();
  }
  Finish(then);
}

void RowPipeline::Finish(Then then) {
  pending_.count = 0;  // a block without its last row belongs to an aborted run
  chunk_ = {};
  if (max_workers_ == 0) return;
  std::unique_lock lock(mutex_);
  if (then == Then::kEnd && !stop_) {
    // Workers leave once no block waits (Work), those formatting the last ones after queueing.
    stop_ = true;
    events_.fetch_add(1, std::memory_order_release);
    job_ready_.notify_all();
  }
  room_.wait(lock, [this] { return in_flight_ == 0; });
}

}  // namespace tolven::mesh
