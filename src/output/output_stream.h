// OutputStream: the one writing engine every output writes through (the dialog's DXF writers,
// the mesh writers): a buffered, checked byte stream with its writes on a thread of their own.
//
// Writing a buffer to the file costs about as much as filling it (the kernel copies every byte
// into the page cache), so the writes run on a thread of their own: the writer fills one buffer
// while earlier ones go to the sink. The sink is only ever called from that thread, one write at
// a time and in order. Chunks formatted by other threads (RowPipeline) join the same queue.
//
// The thread starts with the first chunk handed over (started earlier it would go to sleep, and
// a woken thread is often put on its waker's processor, where the two then take turns), and each
// side watches briefly for the other before it sleeps. An output formatted on one thread that
// keeps up with its writes is better written by that thread itself (WriteOnCaller): starting
// the writing thread costs more than such an output gains from it. Written chunks are kept for
// reuse (fresh memory costs a page fault for every 4 KiB written), so the buffer being filled
// starts small and grows with the output: a small output touches little more memory than it
// needs, a large one is written in large pieces. Every speed policy of the writing (buffer
// sizes, queue depth, aligned writes, large pages, spin times) is here, in Shape and the
// constants below; docs/performance.md has the measurements behind them.
//
// Writers format into room the same way wherever their bytes go: Room(n) gives a pointer to at
// least n writable bytes, Commit(end) keeps what was written up to end. OutputStream gives room in
// the buffer being filled (handing a full one over first), Chunk in itself (growing first), so a
// formatting function takes a char* and returns the end it reached, whichever holds the bytes.
//
// Threads: one thread, the "filling" thread, owns the buffer being filled (Room, Commit,
// Append, AppendValue, Drain, Flush, Close, Rewrite, bytes_accepted, the setters). Methods marked
// "Thread: any" may also be called by the row pipeline's workers. The sink is called by the
// writing thread only (and by the filling thread after Close, or while WriteOnCaller writes).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/output_result.h"
#include "host/user_message.h"
#include "output/output_sink.h"
#include "platform/beside_thread.h"

namespace tolven {

// Storage shared by several chunks (OutputStream::PrepareChunks): one mapping of large pages,
// given back when the last of its chunks lets go of it.
struct ChunkSlab;

// How a chunk's storage is given back: its share of a slab, or its own allocation.
struct ChunkRelease {
  ChunkSlab* slab = nullptr;
  void operator()(char* data) const;
};

// A run of output bytes in storage that is not cleared first (the bytes are written over).
struct Chunk {
  std::unique_ptr<char[], ChunkRelease> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  bool made = false;  // in OutputStream's queue: stands for the pieces of AppendMade

  // Room for n more bytes; commit what was used with Commit.
  char* Room(std::size_t n) {
    if (capacity - size < n) Grow(size + n);
    return data.get() + size;
  }
  void Commit(char* end) { size = static_cast<std::size_t>(end - data.get()); }
  void Grow(std::size_t need);
};

// count chunks or more (as many as its whole large pages hold, up to most) of at least capacity
// bytes each, sharing one slab of large pages; none where the system maps no large pages. Used
// by OutputStream::PrepareChunks for large runs.
std::vector<Chunk> SlabChunks(std::size_t count, std::size_t capacity, std::size_t most);

// Bytes written over an output's earlier bytes once the rest is written (a header's values known
// only at the end): OutputStream::Rewrite.
struct OutputPatch {
  std::uint64_t offset = 0;
  std::string bytes;
};

// The sizes of an OutputStream's writing. The buffer being filled holds first_capacity bytes while
// the output is under middle_from, then middle_capacity up to capacity_from, then capacity: a short
// output touches little memory, a long one is handed over in large pieces.
struct OutputShape {
  std::size_t first_capacity = 64 << 10;
  std::size_t middle_capacity = 256 << 10;
  std::size_t capacity = 1 << 20;
  std::uint64_t middle_from = 1 << 20;
  std::uint64_t capacity_from = std::uint64_t{64} << 20;
  // At most this many chunks wait besides the one being written (OutputStream::QueueAtMost
  // changes it).
  std::size_t max_queued = 4;
  // While more chunks wait, the writing thread ends its writes where the file's length is a
  // multiple of this, carrying the rest of a chunk into the next write: the page cache then
  // takes whole aligned runs of pages in large folios. 0: every chunk is written whole.
  std::size_t write_alignment = 128 << 10;
  // A writing thread asleep is woken once this many chunks wait (at most max_queued), or for a
  // Flush: waking it costs microseconds, and one writer slower than the disk gains from writing
  // two at a go.
  std::size_t wake_writer_at = 1;
};
class OutputStream {
 public:
  using Shape = OutputShape;

  // For one thread that formats a whole output and hands it over as it goes (the DXF surface
  // writers): 256 KiB buffers for the first 64 MiB, then 1 MiB, each written whole, as few
  // waiting as keep the writes going.
  static constexpr Shape kWholeBuffers{256 << 10, 256 << 10, 1 << 20, 0, 64 << 20, 2, 0, 2};
  // Every buffer size at once: the tests' small shapes.
  static constexpr Shape Uniform(std::size_t capacity, std::size_t max_queued) {
    return {capacity, capacity, capacity, 0, 0, max_queued};
  }

  explicit OutputStream(OutputSink& sink, Shape shape = {});
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream();  // flushes and ends the writing thread

  // Called on the filling thread every kWaitSlice while it waits for the writing thread (a slow
  // medium): the window's pump, so that it stays responsive and an Abort click gets through.
  // Thread: filling, before the first hand-over.
  static constexpr std::chrono::milliseconds kWaitSlice{10};
  void SetWaitHandler(std::function<void()> handler) { wait_handler_ = std::move(handler); }

  // Bytes accepted so far (handed over or buffered), 64-bit: outputs pass 4 GiB. Thread: filling,
  // while no worker queues chunks.
  std::uint64_t bytes_accepted() const { return bytes_handed() + fill_.size; }

  // Room for size bytes; commit what was used with Commit. After a failed write the room is still
  // given but nothing more reaches the sink. Thread: filling (also Commit, Append, AppendValue).
  char* Room(std::size_t size) {
    if (fill_.capacity - fill_.size < size) Refill(size);
    return fill_.data.get() + fill_.size;
  }
  void Commit(char* end) { fill_.Commit(end); }

  void Append(const void* bytes, std::size_t size) {
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
      if (fill_.size == fill_.capacity) Refill(1);
      const std::size_t piece = std::min(size, fill_.capacity - fill_.size);
      std::memcpy(fill_.data.get() + fill_.size, p, piece);
      fill_.size += piece;
      p += piece;
      size -= piece;
    }
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  template <typename T>
  void AppendValue(const T& value) {
    char* p = Room(sizeof value);
    std::memcpy(p, &value, sizeof value);
    Commit(p + sizeof value);
  }

  // Hands what is buffered to the writing thread (without waiting for it to be written).
  // Thread: filling.
  void Drain();
  // Queues a whole chunk after everything handed over so far; any thread may call it while the
  // thread that fills the buffer does not write (see RowPipeline). Waits while many chunks are
  // queued, so memory stays bounded. Thread: any, one at a time.
  void AppendChunk(Chunk&& chunk);
  // Queues pieces 0 .. count - 1 of output that make(piece, chunk) formats from the piece's number
  // alone (glTF's indices of a grid without holes) after everything handed over so far. They are
  // made by the thread that writes them, one after another into two chunks of piece_bytes in
  // turn (one grows if a piece needs more), while the caller goes on: the bytes the kernel copies
  // are then warm in that thread's cache rather than written in another processor's, and the writes
  // begin while the first rows are still being formatted. Once an output; make must not touch what
  // the caller changes meanwhile. Thread: filling.
  using MakePiece = std::function<void(std::uint64_t piece, Chunk& chunk)>;
  void AppendMade(std::uint64_t count, std::size_t piece_bytes, MakePiece make);
  // An empty chunk of at least capacity bytes to fill, reusing the storage of written ones.
  // Thread: any.
  Chunk TakeChunk(std::size_t capacity);
  // At most this many chunks wait besides the one being written (Shape::max_queued unless told).
  // One thread filling them needs only a couple waiting to keep the writes going; more would only
  // be more fresh memory touched. Set before the rows are handed over.
  // Thread: filling.
  void QueueAtMost(std::size_t chunks) { max_queued_ = std::max<std::size_t>(1, chunks); }
  // While on, chunks handed over are written at once by the thread that hands them over, as long
  // as the writing thread has not started (then they keep queueing behind what it holds). Only
  // while one thread hands over every chunk. Thread: filling.
  void WriteOnCaller(bool on) { write_on_caller_ = on; }
  // Allocates (without touching) up to count spare chunks of capacity bytes now, so that
  // TakeChunk on other threads finds them: while threads fault in fresh pages, every mmap or
  // heap growth (which takes the process's memory map for writing) waits for them all. Memory
  // is not resident until used. Thread: any.
  void PrepareChunks(std::size_t count, std::size_t capacity);
  // The bytes of the chunks queued so far (what the buffer being filled holds not counted; the
  // pieces of AppendMade as they are made). Thread: any.
  std::uint64_t bytes_handed() const { return handed_bytes_.load(std::memory_order_relaxed); }

  // The writer's estimate of the whole output's size (exact where a header counts it, a little
  // under an extrapolation otherwise), passed to the sink on the writing thread before its next
  // write (OutputSink::ExpectSize): a file then reserves its blocks up to there. Any thread.
  void ExpectSize(std::uint64_t bytes) { estimate_.Set(bytes); }
  bool expects_size() const { return estimate_.set(); }

  // Hands everything to the sink and waits until it is written; false once any write failed.
  // Thread: filling, while no worker queues chunks.
  bool Flush();
  // Hands everything to the sink and lets the writing thread end as soon as it has written it
  // (told before the last writes are done, it ends without going to sleep first, which would
  // cost a wake-up), then waits for it. Only Rewrite may follow,
  // on the calling thread; no row pipeline may still feed the output. Called by the destructor
  // too. False once any write failed. Thread: filling.
  bool Close();
  // Whether the sink can write over bytes already written (OutputSink::CanRewrite). Thread: any.
  bool can_rewrite() const { return sink_.CanRewrite(); }
  // Flushes, then writes size bytes over the output's bytes from offset (a header completed at
  // the end); false, and the output failed, when that fails. Nothing may be appended after it.
  // After Close too, where it writes on the calling thread. Thread: filling.
  bool Rewrite(std::uint64_t offset, const char* data, std::size_t size);
  // Whether a write has failed (known once the writing thread has reported it). Thread: any.
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  // The sink's description of the failed write. Thread: filling, after Flush or Close.
  UserMessage failure() const { return sink_.Failure(); }

 private:
  // How long the writing thread watches for the next chunk before it sleeps: longer while it
  // has written less than kStartBytes (a header, before the first rows).
  static constexpr std::chrono::microseconds kSpin{200};
  static constexpr std::chrono::microseconds kFirstRowsSpin{1500};
  static constexpr std::uint64_t kStartBytes = 16 << 10;
  static constexpr std::size_t kMaxSpare = 10;
  // The chunks waiting that wake the writing thread (Shape::wake_writer_at).
  std::size_t WakeWriterAt() const {
    return std::clamp<std::size_t>(shape_.wake_writer_at, 1, max_queued_);
  }
  // The capacity of the buffer to fill once bytes have been handed over (see Shape).
  std::size_t FillCapacity(std::uint64_t bytes) const;
  // Hands the buffer over and takes one with room for at least size bytes.
  void Refill(std::size_t size);
  void WriteLoop();
  // On the writing thread: writes what carry_ holds and chunk after it, all of it unless
  // keep_tail, when the bytes past the file's last multiple of Shape::write_alignment stay in
  // carry_ for the next write. Returns in chunk and *also the chunks now written (or empty ones).
  void WriteInTurn(Chunk& chunk, bool keep_tail, Chunk* also);
  // Writes what carry_ holds, and keeps its chunk for reuse.
  void WriteCarried();
  // With the lock held: a written chunk kept for reuse (a new allocation would fault its pages
  // in again), up to the most that can be in use at once; an empty one is dropped.
  void KeepSpare(Chunk& chunk);
  // Passes the size estimate on and writes first_size bytes from first and second_size from
  // second to the sink (one part may be empty), unless a write failed before.
  void WriteParts(const char* first, std::size_t first_size, const char* second,
                  std::size_t second_size);
  // Makes and writes the pieces AppendMade queued, in chunk (the queue's stand-in for them) and
  // one more, as WriteInTurn writes chunks: the last piece's tail stays in carry_ when
  // last_tail_waits. Returns in chunk and *also the chunks now written (or empty ones).
  void WriteMade(Chunk& chunk, bool last_tail_waits, Chunk* also);
  // Waits (lock held) until done() holds, watching briefly before it sleeps.
  template <typename Done>
  void WaitFor(std::unique_lock<std::mutex>& lock, Done done);

  OutputSink& sink_;
  Chunk fill_;  // the buffer being filled (see Shape)

  std::mutex mutex_;
  std::condition_variable written_;      // a chunk was written (room in the queue)
  std::condition_variable handed_over_;  // a chunk was queued, or the thread is to stop
  std::deque<Chunk> queued_;             // chunks waiting for the sink, in order
  std::vector<Chunk> spare_;             // written chunks, for reuse
  // What the waiting sides watch without the lock: chunks queued or being written, and a count
  // of hand-overs and the stop.
  std::atomic<std::size_t> pending_{0};
  std::atomic<std::uint64_t> events_{0};
  std::atomic<std::uint64_t> handed_bytes_{0};
  bool writer_sleeping_ = false;
  bool flushing_ = false;  // Flush waits for the queue (guarded by mutex_)
  bool write_on_caller_ = false;
  // The pieces of the last AppendMade.
  MakePiece make_;
  std::uint64_t made_count_ = 0;
  std::size_t made_bytes_ = 0;
  int callers_sleeping_ = 0;
  const Shape shape_;
  std::size_t max_queued_;
  std::function<void()> wait_handler_;
  std::atomic<bool> failed_{false};
  SizeEstimate estimate_;
  bool stop_ = false;
  // Set by Close: what is appended afterwards is written by the calling thread.
  std::atomic<bool> closed_{false};
  platform::BesideThread thread_;
  // The writing side's own: the chunk whose bytes from carry_from_ are still to be written (its
  // size 0 when none), and the bytes written so far.
  Chunk carry_;
  std::size_t carry_from_ = 0;
  std::uint64_t sink_bytes_ = 0;
};

}  // namespace tolven
