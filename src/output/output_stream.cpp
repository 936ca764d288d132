#include "output/output_stream.h"

#include <utility>

#include "output/chunk_store.h"
#include "platform/large_pages.h"
#include "platform/spin_wait.h"

namespace tolven {

using platform::SpinBriefly;

struct ChunkSlab {
  platform::LargePages pages;
  std::atomic<std::size_t> chunks{0};
};

void ChunkRelease::operator()(char* data) const {
  if (slab == nullptr) {
    delete[] data;
  } else if (slab->chunks.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    platform::UnmapLargePages(slab->pages);
    delete slab;
  }
}

void Chunk::Grow(std::size_t need) {
  const std::size_t grown = std::max(need, 2 * capacity);
  std::unique_ptr<char[], ChunkRelease> bigger(new char[grown]);  // not cleared: written over
  if (size > 0) std::memcpy(bigger.get(), data.get(), size);
  data = std::move(bigger);
  capacity = grown;
}

std::size_t OutputStream::FillCapacity(std::uint64_t bytes) const {
  if (bytes < shape_.middle_from) return shape_.first_capacity;
  if (bytes < shape_.capacity_from) return shape_.middle_capacity;
  return shape_.capacity;
}

OutputStream::OutputStream(OutputSink& sink, Shape shape)
    : sink_(sink), shape_(shape), max_queued_(std::max<std::size_t>(1, shape.max_queued)) {
  fill_.Grow(std::max<std::size_t>(1, shape_.first_capacity));
  spare_.reserve(kMaxSpare);  // the writing thread then never allocates under the lock
  TakeKeptChunks(spare_, kMaxSpare);
}

OutputStream::~OutputStream() {
  Close();
  spare_.push_back(std::move(fill_));
  KeepChunks(spare_, kMaxSpare);
}

template <typename Done>
void OutputStream::WaitFor(std::unique_lock<std::mutex>& lock, Done done) {
  if (done()) return;
  lock.unlock();
  SpinBriefly(done);
  lock.lock();
  ++callers_sleeping_;
  if (!wait_handler_) {
    written_.wait(lock, done);
  } else {
    while (!written_.wait_for(lock, kWaitSlice, done)) {
      lock.unlock();
      wait_handler_();
      lock.lock();
    }
  }
  --callers_sleeping_;
}

void OutputStream::WriteLoop() {
  std::unique_lock lock(mutex_);
  std::uint64_t written = 0;  // bytes handed to the sink
  for (;;) {
    if (queued_.empty()) {
      if (stop_) return;  // stopped with nothing left to write
      const std::uint64_t events = events_.load(std::memory_order_relaxed);
      lock.unlock();
      // After a header alone the first rows take longer to come (workers start, the first block
      // is formatted): watched for longer than the gaps between chunks, since waking this
      // thread from sleep costs more than the watching.
      const auto spin = written < kStartBytes ? kFirstRowsSpin : kSpin;
      const bool changed =
          SpinBriefly([&] { return events_.load(std::memory_order_acquire) != events; }, spin);
      lock.lock();
      if (changed) continue;
      writer_sleeping_ = true;
      handed_over_.wait(lock, [this] {
        return stop_ || (!queued_.empty() && (flushing_ || queued_.size() >= WakeWriterAt()));
      });
      writer_sleeping_ = false;
      continue;
    }
    Chunk chunk = std::move(queued_.front());
    queued_.pop_front();
    const bool more_waiting = !queued_.empty();
    lock.unlock();
    written += chunk.size;
    Chunk also;
    if (chunk.made) {
      // The last piece's tail waits for a chunk that came meanwhile (only this one is being
      // written, so any other pending one is queued).
      WriteMade(chunk, pending_.load(std::memory_order_acquire) > 1, &also);
    } else {
      // With nothing more waiting, everything goes now: whatever is queued has been written
      // whenever the queue is empty (Flush).
      WriteInTurn(chunk, more_waiting, &also);
    }
    lock.lock();
    KeepSpare(chunk);
    KeepSpare(also);
    pending_.store(pending_.load(std::memory_order_relaxed) - 1, std::memory_order_release);
    if (callers_sleeping_ > 0) written_.notify_all();
  }
}

void OutputStream::WriteParts(const char* first, std::size_t first_size, const char* second,
                              std::size_t second_size) {
  sink_bytes_ += first_size + second_size;
  if (failed()) return;  // after a failure nothing more reaches the sink
  estimate_.PassTo(sink_);
  if (first_size + second_size > 0 && !sink_.WriteBoth(first, first_size, second, second_size)) {
    failed_.store(true, std::memory_order_release);
  }
}

void OutputStream::WriteInTurn(Chunk& chunk, bool keep_tail, Chunk* also) {
  const std::size_t carried = carry_.size - carry_from_;
  std::size_t keep = 0;
  if (keep_tail && shape_.write_alignment > 0) {
    keep = static_cast<std::size_t>((sink_bytes_ + carried + chunk.size) % shape_.write_alignment);
    if (keep >= chunk.size) keep = 0;  // no multiple within chunk: all of it goes
  }
  WriteParts(carry_.data.get() + carry_from_, carried, chunk.data.get(), chunk.size - keep);
  Chunk written = std::move(carry_);
  carry_ = {};
  carry_from_ = 0;
  if (keep > 0) {
    carry_ = std::move(chunk);
    carry_from_ = carry_.size - keep;
    chunk = std::move(written);
    *also = {};
  } else {
    *also = std::move(written);
  }
}

void OutputStream::WriteCarried() {
  if (carry_.size == carry_from_) return;
  Chunk none;
  Chunk written;
  WriteInTurn(none, false, &written);
  std::lock_guard lock(mutex_);
  KeepSpare(written);
}

void OutputStream::KeepSpare(Chunk& chunk) {
  chunk.size = 0;
  if (chunk.capacity > 0 && spare_.size() < kMaxSpare) spare_.push_back(std::move(chunk));
}

void OutputStream::WriteMade(Chunk& chunk, bool last_tail_waits, Chunk* also) {
  // The pieces take turns in two chunks: while one's tail waits in carry_ for the next write,
  // the next piece is made in the other.
  chunk.made = false;
  Chunk into = std::move(chunk);
  chunk = {};
  *also = {};
  for (std::uint64_t piece = 0; piece < made_count_ && !failed(); ++piece) {
    if (into.capacity < made_bytes_) into = TakeChunk(made_bytes_);
    into.size = 0;
    make_(piece, into);
    handed_bytes_.fetch_add(into.size, std::memory_order_relaxed);
    const bool last = piece + 1 == made_count_;
    Chunk written;
    WriteInTurn(into, !last || last_tail_waits, &written);
    // into now holds a written chunk (or none); what else was written is free for good.
    if (into.capacity == 0) std::swap(into, written);
    if (written.capacity > 0) *also = std::move(written);
  }
  into.size = 0;
  chunk = std::move(into);
}

void OutputStream::AppendMade(std::uint64_t count, std::size_t piece_bytes, MakePiece make) {
  Drain();
  make_ = std::move(make);
  made_count_ = count;
  made_bytes_ = piece_bytes;
  Chunk stand_in = TakeChunk(0);
  stand_in.made = true;
  AppendChunk(std::move(stand_in));
}

void OutputStream::AppendChunk(Chunk&& chunk) {
  if ((write_on_caller_ && !thread_.started()) || closed_.load(std::memory_order_relaxed)) {
    // Written here, each with its tail carried into the next write (Flush writes the last).
    handed_bytes_.fetch_add(chunk.size, std::memory_order_relaxed);
    Chunk also;
    if (chunk.made) {
      WriteMade(chunk, true, &also);
    } else {
      WriteInTurn(chunk, true, &also);
    }
    std::lock_guard lock(mutex_);
    KeepSpare(chunk);
    KeepSpare(also);
    return;
  }
  // The writing thread takes over: what this one carried goes first.
  if (!thread_.started()) WriteCarried();
  std::unique_lock lock(mutex_);
  // Room in the queue: at most max_queued_ waiting, besides the one being written.
  WaitFor(lock, [this] { return pending_.load(std::memory_order_acquire) <= max_queued_; });
  handed_bytes_.fetch_add(chunk.size, std::memory_order_relaxed);
  queued_.push_back(std::move(chunk));
  pending_.store(pending_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  events_.fetch_add(1, std::memory_order_release);
  // The thread starts with its first chunk waiting (see the top of output_stream.h).
  if (!thread_.started()) {
    thread_.Start([this] { WriteLoop(); });
  } else if (writer_sleeping_ && queued_.size() >= WakeWriterAt()) {
    handed_over_.notify_one();
  }
}

Chunk OutputStream::TakeChunk(std::size_t capacity) {
  Chunk chunk;
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      chunk = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (chunk.capacity < capacity) {
    chunk = {};
    chunk.Grow(capacity);
  }
  return chunk;
}

namespace {

// Chunks prepared together share one mapping of large pages from this many bytes in all (two
// large pages): a 4 x 4 grid's chunks are then written for the first time with a few faults
// instead of about a thousand. A smaller run's chunks take ordinary memory: a large page is
// cleared whole at its first fault, which a small output does not win back.
constexpr std::size_t kSlabFrom = std::size_t{4} << 20;
// Each chunk's share starts on a page of its own, so that two workers never write into the
// same cache line.
constexpr std::size_t kSlabAlign = 4096;

}  // namespace

std::vector<Chunk> SlabChunks(std::size_t count, std::size_t capacity, std::size_t most) {
  std::vector<Chunk> chunks;
  const std::size_t share = (capacity + kSlabAlign - 1) / kSlabAlign * kSlabAlign;
  const platform::LargePages pages = platform::MapLargePages(count * share);
  if (pages.data == nullptr) return chunks;
  // The last large page is mapped whole, so it holds as many more chunks as fit.
  count = std::max(count, std::min(most, pages.size / share));
  auto* slab = new ChunkSlab{pages};
  slab->chunks.store(count, std::memory_order_relaxed);
  chunks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Chunk& chunk = chunks.emplace_back();
    chunk.data = std::unique_ptr<char[], ChunkRelease>(pages.data + i * share, ChunkRelease{slab});
    chunk.capacity = share;
  }
  return chunks;
}

void OutputStream::PrepareChunks(std::size_t count, std::size_t capacity) {
  std::lock_guard lock(mutex_);
  std::size_t ready = 0;
  for (const Chunk& chunk : spare_) ready += chunk.capacity >= capacity;
  const std::size_t missing = std::min(count - std::min(count, ready), kMaxSpare - spare_.size());
  std::vector<Chunk> slab;
  if (missing * capacity >= kSlabFrom) {
    slab = SlabChunks(missing, capacity, kMaxSpare - spare_.size());
  }
  for (Chunk& chunk : slab) spare_.push_back(std::move(chunk));
  for (std::size_t i = std::min(missing, slab.size()); i < missing; ++i) {
    Chunk chunk;
    chunk.Grow(capacity);
    spare_.push_back(std::move(chunk));
  }
}

void OutputStream::Drain() {
  if (fill_.size > 0) Refill(0);
}

void OutputStream::Refill(std::size_t size) {
  const std::size_t capacity =
      std::max(size, FillCapacity(handed_bytes_.load(std::memory_order_relaxed) + fill_.size));
  if (fill_.size == 0) {
    if (fill_.capacity < capacity) fill_.Grow(capacity);
    return;
  }
  // Handed over first: the chunk to fill next is then often one just written, rather than one
  // more in memory while this one waits for room in the queue.
  AppendChunk(std::move(fill_));
  fill_ = TakeChunk(capacity);
}

bool OutputStream::Close() {
  if (!closed_.load(std::memory_order_relaxed)) {
    Drain();
    {
      std::lock_guard lock(mutex_);
      stop_ = true;  // the thread ends once nothing is queued
      events_.fetch_add(1, std::memory_order_release);
    }
    handed_over_.notify_all();
    thread_.Join();
    WriteCarried();  // a tail of chunks written on this thread
    closed_.store(true, std::memory_order_relaxed);
  }
  return !failed();
}

bool OutputStream::Flush() {
  Drain();
  // Written on this thread, the last tail is still here; the writing thread leaves none.
  if (!thread_.started() || closed_.load(std::memory_order_relaxed)) WriteCarried();
  std::unique_lock lock(mutex_);
  if (pending_.load(std::memory_order_acquire) > 0) {
    flushing_ = true;
    if (writer_sleeping_) handed_over_.notify_one();
    WaitFor(lock, [this] { return pending_.load(std::memory_order_acquire) == 0; });
    flushing_ = false;
  }
  return !failed();
}

bool OutputStream::Rewrite(std::uint64_t offset, const char* data, std::size_t size) {
  if (!Flush()) return false;
  // The writing thread waits for the next chunk: the sink is this thread's until one comes.
  if (sink_.Rewrite(offset, data, size)) return true;
  failed_.store(true, std::memory_order_release);
  return false;
}

}  // namespace tolven
