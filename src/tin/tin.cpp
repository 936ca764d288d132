#include "tin/tin.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/thread_scratch.h"
#include "tin/tile_tin.h"

namespace tolven::tin {

Result Simplify(const HeightView& grid, const Options& options) {
  if (grid.rows < 2 || grid.columns < 2) return {};
  const int last_row = grid.rows - 1, last_column = grid.columns - 1;
  // Only the outline's points are given on the border: the others are candidates like inner
  // points, worst first.
  const double bound = std::numeric_limits<double>::infinity();
  const detail::Side top = detail::SimplifySide(grid, 0, 0, 0, last_column, bound);
  const detail::Side bottom = detail::SimplifySide(grid, last_row, 0, last_row, last_column, bound);
  const detail::Side left = detail::SimplifySide(grid, 0, 0, last_row, 0, bound);
  const detail::Side right =
      detail::SimplifySide(grid, 0, last_column, last_row, last_column, bound);
  const detail::TileInput tile{grid, &top.kept, &bottom.kept, &left.kept, &right.kept, true};
  return detail::SimplifyTile(tile, options);
}

int SuggestedTileSize(int rows, int columns, int threads) {
  // 128 points when that gives every thread at least eight tiles, else 64.
  const long long tiles =
      ((std::max(rows, 2) - 2LL) / 128 + 1) * ((std::max(columns, 2) - 2LL) / 128 + 1);
  return tiles >= 8LL * std::max(threads, 1) ? 128 : 64;
}

namespace {

// Worker threads taking tasks in the order given.
class Pool {
 public:
  explicit Pool(int threads) {
    // A worker's scratch (ThreadScratch) is released as it ends: a thread_local object with a
    // destructor is not safe in the Windows build (platform/thread_scratch.h).
    for (int i = 0; i < threads; ++i) {
      workers_.emplace_back([this] {
        Work();
        platform::EndThreadScratch();
      });
    }
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  void Submit(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
};

// One band of tiles: its rows (and the row below it, which its bottom side's cells need), the
// points kept on its tiles' sides, and the tiles once simplified.
struct Band {
  int index = 0;
  int first_row = 0;
  int last_row = 0;
  int buffered = 0;  // rows in buffer
  std::vector<float> buffer;
  std::vector<std::vector<int>> top, bottom, verticals;
  std::vector<Tile> tiles;
  double side_error = 0.0;
  std::atomic<int> remaining{0};
  std::atomic<bool> cancelled{false};
};

}  // namespace

struct TiledSimplifier::State {
  int rows = 0;
  int columns = 0;
  TiledOptions options;
  Sink sink;
  int tile_size = 0;
  int tile_columns = 0;
  std::size_t max_bands = 2;
  int next_row = 0;
  std::unique_ptr<Band> filling;
  std::deque<std::unique_ptr<Band>> in_flight;
  std::vector<std::vector<int>> previous_bottom;
  std::vector<std::vector<float>> spare;  // buffers of bands handed over
  std::mutex mutex;
  std::condition_variable done;
  double max_error = 0.0;
  std::size_t buffer_bytes = 0;
  std::size_t peak_buffer_bytes = 0;
  bool cancelled = false;
  std::unique_ptr<Pool> pool;  // last: its threads end first

  int ColumnOf(int j) const { return std::min(j * tile_size, columns - 1); }

  void StartBand(int index, int first_row) {
    auto band = std::make_unique<Band>();
    band->index = index;
    band->first_row = first_row;
    band->last_row = std::min(first_row + tile_size, rows - 1);
    const int held = std::min(band->last_row + 1, rows - 1) - first_row + 1;
    // The rows of a band handed over before, rather than new memory to clear.
    if (!spare.empty()) {
      band->buffer = std::move(spare.back());
      spare.pop_back();
    }
    band->buffer.resize(static_cast<std::size_t>(held) * columns);
    buffer_bytes += band->buffer.size() * sizeof(float);
    peak_buffer_bytes = std::max(peak_buffer_bytes, buffer_bytes);
    filling = std::move(band);
  }

  bool Ready(const Band& band) const {
    const int needed = std::min(band.last_row + 1, rows - 1) - band.first_row + 1;
    return band.buffered >= needed;
  }

  void Launch(std::unique_ptr<Band> band_owner) {
    Band& band = *band_owner;
    const HeightView view{band.buffered, columns, band.buffer.data(), columns, nullptr};
    const int last = band.last_row - band.first_row;
    const double bound = options.max_error;
    band.top.resize(tile_columns);
    band.bottom.resize(tile_columns);
    band.verticals.resize(tile_columns + 1);
    for (int j = 0; j < tile_columns; ++j) {
      const int c0 = ColumnOf(j), c1 = ColumnOf(j + 1);
      if (band.index == 0) {
        detail::Side top = detail::SimplifySide(view, 0, c0, 0, c1, bound);
        band.side_error = std::max(band.side_error, top.max_error);
        band.top[j] = std::move(top.kept);
      } else {
        band.top[j] = std::move(previous_bottom[j]);
      }
      detail::Side bottom = detail::SimplifySide(view, last, c0, last, c1, bound);
      band.side_error = std::max(band.side_error, bottom.max_error);
      band.bottom[j] = bottom.kept;
    }
    for (int j = 0; j <= tile_columns; ++j) {
      const int c = ColumnOf(j);
      detail::Side vertical = detail::SimplifySide(view, 0, c, last, c, bound);
      band.side_error = std::max(band.side_error, vertical.max_error);
      band.verticals[j] = std::move(vertical.kept);
    }
    previous_bottom = band.bottom;
    band.tiles.resize(tile_columns);
    band.remaining.store(tile_columns);
    Band* b = &band;
    for (int j = 0; j < tile_columns; ++j) {
      auto task = [this, b, j] {
        const int c0 = ColumnOf(j), c1 = ColumnOf(j + 1);
        const int last_local = b->last_row - b->first_row;
        const HeightView grid{last_local + 1, c1 - c0 + 1, b->buffer.data() + c0, columns, nullptr};
        const detail::TileInput input{grid, &b->top[j], &b->bottom[j], &b->verticals[j],
                                      &b->verticals[j + 1]};
        Options tile_options;
        tile_options.max_error = options.max_error;
        tile_options.cancel = options.cancel;
        // Each thread keeps its room from tile to tile: at most what its largest tile needed.
        thread_local detail::Workspace* workspace_slot = nullptr;
        detail::Workspace& workspace = platform::ThreadScratch(workspace_slot);
        Result result = detail::SimplifyTile(input, tile_options, &workspace);
        Tile& tile = b->tiles[j];
        tile.tile_row = b->index;
        tile.tile_column = j;
        tile.first_row = b->first_row;
        tile.last_row = b->last_row;
        tile.first_column = c0;
        tile.last_column = c1;
        if (result.status == Status::kCancelled) b->cancelled.store(true);
        tile.mesh = std::move(result.mesh);
        for (Vertex& v : tile.mesh.vertices) {
          v.column += c0;
          v.row += b->first_row;
        }
        // The band's last tile wakes the thread handing the tiles over.
        bool last;
        {
          std::lock_guard<std::mutex> lock(mutex);
          last = b->remaining.fetch_sub(1) == 1;
        }
        if (last) done.notify_all();
      };
      if (pool) {
        pool->Submit(std::move(task));
      } else {
        task();
      }
    }
    in_flight.push_back(std::move(band_owner));
  }

  // Hands over the bands done, in order; with wait, first waits for the oldest one.
  void Emit(bool wait) {
    while (!in_flight.empty()) {
      Band& band = *in_flight.front();
      if (wait) {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return band.remaining.load() == 0; });
      } else if (band.remaining.load() != 0) {
        return;
      }
      wait = false;
      if (band.cancelled.load()) cancelled = true;
      if (!cancelled) {
        for (Tile& tile : band.tiles) {
          // The tile's sides: the band's share, the tile's inner points and its sides' points
          // left out, all within the bound.
          tile.mesh.max_error = std::max(tile.mesh.max_error, band.side_error);
          max_error = std::max(max_error, tile.mesh.max_error);
          sink(std::move(tile));
        }
      }
      buffer_bytes -= band.buffer.size() * sizeof(float);
      spare.push_back(std::move(band.buffer));
      in_flight.pop_front();
    }
  }

  void WaitAll() {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] {
      for (const auto& band : in_flight) {
        if (band->remaining.load() != 0) return false;
      }
      return true;
    });
  }
};

TiledSimplifier::TiledSimplifier(int rows, int columns, const TiledOptions& options, Sink sink)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.rows = rows;
  s.columns = columns;
  s.options = options;
  s.sink = std::move(sink);
  s.tile_size =
      options.tile_size > 0 ? options.tile_size : SuggestedTileSize(rows, columns, options.threads);
  s.tile_columns = columns >= 2 ? (columns - 2) / s.tile_size + 1 : 0;
  if (options.threads > 1) {
    s.pool = std::make_unique<Pool>(options.threads);
    const std::size_t per_band = static_cast<std::size_t>(std::max(s.tile_columns, 1));
    // Enough bands that the threads have tiles to take while the oldest band's last tiles
    // finish: four tiles a thread.
    s.max_bands = std::max<std::size_t>(3, (4 * options.threads + per_band - 1) / per_band + 1);
  }
  if (rows >= 2 && columns >= 2) s.StartBand(0, 0);
}

TiledSimplifier::~TiledSimplifier() {
  if (state_->pool) state_->WaitAll();
}

bool TiledSimplifier::PushRow(std::span<const float> heights, std::span<const std::uint8_t> valid) {
  State& s = *state_;
  if (s.options.cancel != nullptr && s.options.cancel->load()) s.cancelled = true;
  if (s.cancelled) return false;
  const int row = s.next_row++;
  if (!s.filling || row >= s.rows) return true;
  Band& band = *s.filling;
  float* out = band.buffer.data() + static_cast<std::size_t>(row - band.first_row) * s.columns;
  const std::size_t n = static_cast<std::size_t>(s.columns);
  std::memcpy(out, heights.data(), n * sizeof(float));
  if (!valid.empty()) {
    for (std::size_t c = 0; c < n; ++c) {
      if (valid[c] == 0) out[c] = std::numeric_limits<float>::quiet_NaN();
    }
  }
  ++band.buffered;
  while (s.filling && s.Ready(*s.filling)) {
    std::unique_ptr<Band> ready = std::move(s.filling);
    if (ready->last_row < s.rows - 1) {
      // The next band starts at this one's last row; it has the rows from there already.
      s.StartBand(ready->index + 1, ready->last_row);
      const std::size_t from = static_cast<std::size_t>(ready->last_row - ready->first_row) * n;
      const std::size_t count = static_cast<std::size_t>(ready->buffered) * n - from;
      std::memcpy(s.filling->buffer.data(), ready->buffer.data() + from, count * sizeof(float));
      s.filling->buffered = static_cast<int>(count / n);
    }
    if (s.in_flight.size() >= s.max_bands) s.Emit(true);
    s.Launch(std::move(ready));
    s.Emit(false);
    if (s.cancelled) return false;
  }
  return !s.cancelled;
}

Status TiledSimplifier::Finish() {
  State& s = *state_;
  while (!s.in_flight.empty()) s.Emit(true);
  if (s.filling) s.cancelled = true;  // rows missing
  return s.cancelled ? Status::kCancelled : Status::kDone;
}

double TiledSimplifier::max_error() const { return state_->max_error; }

std::size_t TiledSimplifier::peak_buffer_bytes() const { return state_->peak_buffer_bytes; }

}  // namespace tolven::tin
