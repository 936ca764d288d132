// RowPipeline: formats a mesh output's rows, on worker threads while the main thread reads the
// next ones where the grid is large enough to need them; the chunks reach the output strictly in
// row order.
//
// A small grid is formatted on the main thread as it is read (threads and their memory cost
// more to start than such a grid takes to format, and the output's own thread writes meanwhile).
// Otherwise the main thread only reads: each row goes as TerrainRows gives it, its parsing and
// placing left to the workers where that can be done apart (TerrainRows::LeaveToWorkers). Rows
// go in blocks (with the row north of the first and south of the last as context), sized so that
// a block's chunk is a 32nd of the output, from 128 KiB to half a MiB (small outputs start
// writing sooner and reuse their chunks sooner); a worker completes the block's rows, formats
// them into a chunk, and the chunks are queued on the OutputStream in block order. Workers start
// as blocks wait for them, as many as the grid's size calls for (RowWorkers decides). Memory stays
// bounded: a few blocks in flight, a few chunks queued.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "geo/plane_grid.h"
#include "mesh/mesh_result.h"
#include "mesh/terrain_rows.h"
#include "output/output_stream.h"
#include "platform/beside_thread.h"

namespace tolven::mesh {

// Whether cell c between a row and the row south of it is a face.
inline bool FaceBetween(const MeshRow& north, const MeshRow& south, int c) {
  const auto i = static_cast<std::size_t>(c);
  return north.number >= 0 && south.number >= 0 &&
         (north.valid[i] & north.valid[i + 1] & south.valid[i] & south.valid[i + 1]) != 0;
}

// Calls put(p, i) for each cell i between north and south (rows of width points) that is a face,
// p where its text goes; put returns the text's end. Room is taken for strip cells of at most
// cell_room bytes at a time: few checks of the room left, and no more asked for than a chunk
// keeps to spare (asking for more would grow it, a copy into fresh memory). The valid flags are
// read through local pointers: the bytes written are chars, which the compiler must assume may
// change anything, so it would otherwise load the arrays' addresses again after every store.
template <typename PutCell>
void PutFaceCells(const MeshRow& north, const MeshRow& south, std::size_t width, std::size_t strip,
                  std::size_t cell_room, Chunk& chunk, PutCell put) {
  if (width < 2) return;
  const std::uint8_t* north_valid = north.valid.data();
  const std::uint8_t* south_valid = south.valid.data();
  const std::size_t cells = width - 1;
  for (std::size_t start = 0; start < cells; start += strip) {
    const std::size_t end = std::min(cells, start + strip);
    char* p = chunk.Room((end - start) * cell_room);
    for (std::size_t i = start; i < end; ++i) {
      if ((north_valid[i] & north_valid[i + 1] & south_valid[i] & south_valid[i + 1]) != 0) {
        p = put(p, i);
      }
    }
    chunk.Commit(p);
  }
}

// What a format keeps from one row to the next on the thread that formats them: RowPipeline
// gives each of its workers, and its calling thread, one of its own, made empty with the
// pipeline and dropped with it, so nothing kept in it outlives the output. A format keeps one
// type in it (Get<T> makes a T at its first call).
class RowScratch {
 public:
  template <typename T>
  T& Get() {
    if (object_ == nullptr) object_ = std::make_shared<T>();
    return *static_cast<T*>(object_.get());
  }

 private:
  std::shared_ptr<void> object_;
};

// Texts formatted once per row (a Texts has Build(const MeshRow&)) for writers whose faces use
// each point of two rows: given consecutive rows, it takes the north row's texts from the row
// before instead of formatting them again. Kept in a RowScratch, so one thread's rows only.
template <typename Texts>
class RowTextPair {
 public:
  // The texts of north and row, valid until the next call.
  std::pair<const Texts&, const Texts&> Of(const MeshRow& north, const MeshRow& row) {
    if (have_ && texts_number_ == north.number) {
      std::swap(north_texts_, texts_);
    } else {
      north_texts_.Build(north);
    }
    texts_.Build(row);
    have_ = true;
    texts_number_ = row.number;
    return {north_texts_, texts_};
  }

 private:
  Texts north_texts_, texts_;
  bool have_ = false;
  int texts_number_ = -1;
};

// Where RowPipeline's calling thread formats the rows itself while the output's thread writes
// (starting workers would cost more than they save): outputs up to up_to bytes, handed over in
// chunks of about chunk_bytes. A format that costs little to format keeps up with the writes on
// one thread for longer, and then gains from fewer, larger writes (each write has a cost of its
// own besides its bytes).
struct InlineRows {
  double up_to = 1 << 20;
  double chunk_bytes = 64 << 10;
};

// For tests, which run both ways: workers >= 0 gives every RowPipeline made after it that many
// workers (0: the calling thread formats), -1 sizes them by the output again (the default).
void SetRowPipelineWorkers(int workers);

class RowPipeline {
 public:
  // Formats row `row` (with `north` and `south` its neighbours, number -1 where there is none)
  // into chunk. Called on worker threads, several at once: it must only read shared state (and
  // its thread's scratch).
  using FormatRow = std::function<void(const MeshRow& north, const MeshRow& row,
                                       const MeshRow& south, Chunk& chunk, RowScratch& scratch)>;
  // Formats piece `piece` of output that follows from the grid's size alone into chunk.
  using FormatPiece = OutputStream::MakePiece;

  enum class South { kUnused, kNeeded };

  // Threads: a RowPipeline is made, fed and ended by one thread, its calling thread; only its
  // FormatRow and FormatPiece run on its workers. Every method below is the calling thread's
  // unless it says otherwise.

  // The bytes of output a block (or piece) should hold, for an output of about output_bytes.
  // Thread: any.
  static std::size_t BlockBytes(double output_bytes);
  // The bytes a piece (AddPieces) should hold, for pieces of about output_bytes in all:
  // BlockBytes on the workers; on this thread the size of the chunks the rows went in, so that
  // the pieces reuse them (fresh memory costs a page fault every 4 KiB).
  std::size_t PieceBytes(double output_bytes) const;
  // Whether a RowPipeline made now for these rows would format them on workers. Thread: any.
  static bool OnWorkers(const TerrainRows& rows, int bytes_per_point, InlineRows inline_rows = {});

  // bytes_per_point: about what the format writes per point, for the size of the blocks. With
  // South::kUnused the south neighbour format gets is not completed (only its number is right).
  // flags: what format reads of a row besides its heights, positions and valid flags (of the
  // neighbours only the valid flags are sure to be there, and with RowFlags::kNumbers the
  // numbers).
  RowPipeline(OutputStream& out, TerrainRows& rows, int bytes_per_point, FormatRow format,
              South south = South::kUnused, InlineRows inline_rows = {},
              RowFlags flags = RowFlags::kNumbers);
  ~RowPipeline();  // End
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  // Whether more rows or pieces follow what an Add hands over. After the last (Then::kEnd), each
  // worker ends as soon as no block is left for it, while the last blocks are formatted and
  // written, rather than sleeping until End wakes it (a wake-up a worker); only End may follow.
  enum class Then { kMore, kEnd };

  // Hands over every row the TerrainRows still gives, until the rows end or the output fails,
  // then Finish.
  void AddAll(Then then = Then::kMore);
  // After AddAll: pieces 0 .. count - 1 made by format on the workers, queued in order, then
  // Finish. piece_bytes: about the most a piece holds, for the size of its chunk.
  void AddPieces(std::uint64_t count, std::size_t piece_bytes, FormatPiece format,
                 Then then = Then::kMore);
  // Waits until every handed-over row is formatted and queued on the output. Rows of a block
  // that never got its last row (an aborted run) are dropped.
  void Finish(Then then = Then::kMore);
  // Finish as the last, then waits for the workers to end; nothing may be added after it.
  void End();

 private:
  struct Block {
    std::uint64_t sequence = 0;
    std::vector<MeshRow> rows;  // [0] north context, [1..count] the rows, [count + 1] south
    int count = 0;
    bool piece = false;  // a piece (AddPieces) rather than rows
    std::uint64_t piece_number = 0;
    geo::PlaneGrid::Band band;  // the node rows that place the block's rows
  };
  void Add();
  bool Submit();
  void Work();
  // Formats a block (on a worker) into chunk.
  // ring: the worker's three rows (see Work).
  void Format(Block& block, Chunk& chunk, RowScratch& scratch, MeshRow (&ring)[3]);
  // Hands the chunk formatted on this thread to the output once it holds about a block.
  void HandOverInline(bool last);
  // Tells the output its size anew once a block of rows (bytes of them) is queued, in order (by
  // the calling thread, or the worker queueing).
  void EstimateAfter(std::size_t bytes, int rows);
  static void CopyRow(const MeshRow& from, MeshRow& to);

  OutputStream& out_;
  TerrainRows& terrain_;
  FormatRow format_;
  FormatPiece format_piece_;
  South south_;
  int rows_per_block_;
  std::size_t chunk_bytes_;    // a chunk's capacity, a little more than a block's output
  int max_workers_ = 0;        // 0: formatted on the calling thread
  double inline_chunk_bytes_;  // InlineRows::chunk_bytes
  Chunk chunk_;                // what the calling thread formats, without workers
  RowScratch scratch_;         // the calling thread's
  Block pending_;
  std::uint64_t next_sequence_ = 0;
  bool failed_ = false;  // placing a block failed (the rows report it)
  // Whether the output's size is estimated from the rows formatted (where the writer did not
  // tell it); the rows queued and the estimate so far (see EstimateAfter).
  bool estimate_ = false;
  int rows_queued_ = 0;
  std::uint64_t estimated_ = 0;

  std::mutex mutex_;
  std::condition_variable job_ready_;  // workers wait here for a block
  std::condition_variable room_;       // the main thread waits here for blocks to finish
  std::deque<Block> jobs_;
  std::vector<Block> spare_;
  // Formatted chunks waiting for their turn, block s in done_[s % done_.size()]: the blocks in
  // flight are fewer than its slots.
  std::vector<Chunk> done_;
  std::vector<std::uint8_t> done_ready_;
  std::vector<int> done_rows_;  // the rows of each block in done_ (0 for a piece)
  std::uint64_t next_to_queue_ = 0;
  bool queueing_ = false;  // a worker is handing chunks to the output
  // Counts every change the waiting threads wait for (a block handed over or finished, the stop),
  // so that they can watch it without the lock.
  std::atomic<std::uint64_t> events_{0};
  int in_flight_ = 0;
  int max_in_flight_ = 0;
  int idle_workers_ = 0;
  bool stop_ = false;
  std::vector<platform::BesideThread> workers_;
};

}  // namespace tolven::mesh
