#include "raster/cog_writer.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "raster/scratch_file.h"
#include "raster/tile_codec.h"
#include "raster/work_pool.h"
#include "text/message_pattern.h"

namespace tolven::raster {
namespace {

// One level as its rows arrive: the strip of tile rows being filled, the compression of the
// strip before it, and where each of its compressed tiles waits in the scratch file.
struct LevelRows {
  TiffLevel level;
  int filled = 0;  // rows in the strip
  int strip = 0;   // the strip being filled
  std::vector<float> rows;
  // The strip handed to the workers: one compressed tile per tile column.
  std::unique_ptr<WorkPool::Batch> batch;
  std::vector<std::vector<char>> compressed;
  bool in_flight = false;
  std::vector<std::uint64_t> scratch_offsets;  // row-major tiles
  std::vector<std::uint64_t> byte_counts;
  // The even row of this level waiting for the odd one, to make a row of the next level.
  std::vector<float> pending;
  bool has_pending = false;
  std::vector<float> reduced;  // the row made for the next level
};

class CogRun {
 public:
  CogRun(const CogOptions& options, const std::vector<TiffLevel>& levels)
      : options_(options), pool_(options.workers) {
    for (const TiffLevel& level : levels) {
      LevelRows& rows = levels_.emplace_back();
      rows.level = level;
      rows.rows.resize(static_cast<std::size_t>(options.tile_size) * level.width);
      rows.pending.resize(static_cast<std::size_t>(level.width));
    }
  }

  // A row of level i, north to south.
  bool Push(std::size_t i, const float* row) {
    LevelRows& level = levels_[i];
    const std::size_t width = static_cast<std::size_t>(level.level.width);
    std::copy(row, row + width, level.rows.begin() + level.filled * width);
    ++level.filled;
    if (i + 1 < levels_.size()) {
      if (level.has_pending) {
        Reduce(level.pending.data(), row, width, i);
        level.has_pending = false;
        if (!Push(i + 1, level.reduced.data())) return false;
      } else {
        std::copy(row, row + width, level.pending.begin());
        level.has_pending = true;
      }
    }
    const int done = level.strip * options_.tile_size + level.filled;
    if (level.filled == options_.tile_size || done == level.level.height) return Submit(i);
    return true;
  }

  // After the last row of the full grid: the rows each level still owes the next.
  bool Finish() {
    for (std::size_t i = 0; i + 1 < levels_.size(); ++i) {
      LevelRows& level = levels_[i];
      if (!level.has_pending) continue;
      Reduce(level.pending.data(), nullptr, static_cast<std::size_t>(level.level.width), i);
      level.has_pending = false;
      if (!Push(i + 1, level.reduced.data())) return false;
    }
    for (LevelRows& level : levels_) {
      if (!Collect(level)) return false;
    }
    return true;
  }

  const std::string& failure() const { return failure_; }
  ScratchFile& scratch() { return scratch_; }
  const std::vector<LevelRows>& levels() const { return levels_; }

 private:
  // The next level's row from two rows of this one (south absent at an odd level's end): the
  // average of the heights among each 2 x 2 cells, no data where none has one.
  // Into levels_[i].reduced.
  void Reduce(const float* north, const float* south, std::size_t width, std::size_t i) {
    const std::size_t out_width = static_cast<std::size_t>(levels_[i + 1].level.width);
    std::vector<float>& reduced = levels_[i].reduced;
    reduced.resize(out_width);
    for (std::size_t c = 0; c < out_width; ++c) {
      double sum = 0;
      int count = 0;
      for (std::size_t k = 2 * c; k < std::min(2 * c + 2, width); ++k) {
        for (const float* row : {north, south}) {
          if (row != nullptr && row[k] != kNoDataValue) {
            sum += row[k];
            ++count;
          }
        }
      }
      reduced[c] = count == 0 ? kNoDataValue : static_cast<float>(sum / count);
    }
  }

  // Hands the strip's tiles to the workers, each with a copy of its values (the strip fills
  // again meanwhile), once the strip before has been collected.
  bool Submit(std::size_t i) {
    LevelRows& level = levels_[i];
    if (!Collect(level)) return false;
    const int tile = options_.tile_size;
    const std::size_t width = static_cast<std::size_t>(level.level.width);
    level.compressed.assign(static_cast<std::size_t>(level.level.tiles_across), {});
    if (level.batch == nullptr) level.batch = std::make_unique<WorkPool::Batch>();
    for (int column = 0; column < level.level.tiles_across; ++column) {
      auto values =
          std::make_shared<std::vector<float>>(static_cast<std::size_t>(tile) * tile, kNoDataValue);
      const std::size_t first = static_cast<std::size_t>(column) * tile;
      const std::size_t count = std::min<std::size_t>(tile, width - first);
      for (int r = 0; r < level.filled; ++r) {
        const float* from = level.rows.data() + r * width + first;
        std::copy(from, from + count, values->begin() + static_cast<std::size_t>(r) * tile);
      }
      std::vector<char>* out = &level.compressed[static_cast<std::size_t>(column)];
      pool_.Add(*level.batch, [this, values, out] {
        if (!CompressTile(*values, options_.tile_size, options_.compression, options_.level, out)) {
          compression_failed_.store(true);
        }
      });
    }
    level.in_flight = true;
    level.filled = 0;
    ++level.strip;
    return true;
  }

  // Waits for the strip in flight and appends its tiles to the scratch file.
  bool Collect(LevelRows& level) {
    if (!level.in_flight) return true;
    level.batch->Wait();
    level.in_flight = false;
    if (compression_failed_.load()) {
      failure_ = N_("a tile could not be compressed (out of memory)");
      return false;
    }
    for (std::vector<char>& tile : level.compressed) {
      std::uint64_t offset = 0;
      if (!scratch_.Append(tile.data(), tile.size(), &offset)) {
        failure_ = scratch_.error();
        return false;
      }
      level.scratch_offsets.push_back(offset);
      level.byte_counts.push_back(tile.size());
      std::vector<char>().swap(tile);
    }
    return true;
  }

  const CogOptions& options_;
  std::vector<LevelRows> levels_;
  ScratchFile scratch_;
  std::atomic<bool> compression_failed_{false};
  std::string failure_;
  WorkPool pool_;  // last: its threads end before what their jobs use goes
};

RasterResult Failed(const std::string& text) {
  return {RasterStatus::kFailed, UserMessage{FillHoles(N_("GeoTIFF output: %s"), {text}), {}, {}}};
}

// Copies the tiles from the scratch file to the sink in the file's order, runs of neighbouring
// tiles at once.
bool CopyTiles(ScratchFile& scratch, const std::vector<LevelRows>& levels, OutputSink& sink,
               std::string* failure) {
  std::vector<char> buffer;
  constexpr std::uint64_t kRun = std::uint64_t{8} << 20;
  for (std::size_t i = levels.size(); i-- > 0;) {
    const LevelRows& level = levels[i];
    std::size_t t = 0;
    while (t < level.scratch_offsets.size()) {
      const std::uint64_t start = level.scratch_offsets[t];
      std::uint64_t end = start + level.byte_counts[t];
      ++t;
      while (t < level.scratch_offsets.size() && level.scratch_offsets[t] == end &&
             end - start < kRun) {
        end += level.byte_counts[t];
        ++t;
      }
      buffer.resize(end - start);
      if (!scratch.Read(start, buffer.data(), buffer.size())) {
        *failure = scratch.error();
        return false;
      }
      if (!sink.Write(buffer.data(), buffer.size())) return false;
    }
  }
  return true;
}

}  // namespace

RasterResult WriteCog(OutputSink& sink, grid::ElevationGridSource& source,
                      const CogOptions& options, const RasterHooks& hooks) {
  const grid::GridGeometry& geometry = source.geometry();
  if (geometry.rows < 1 || geometry.columns < 1) {
    return {RasterStatus::kRefused,
            UserMessage{N_("nothing to write: the grid has no point"), {}, {}}};
  }
  const std::vector<TiffLevel> levels =
      PlanLevels(geometry.columns, geometry.rows, options.tile_size);
  CogRun run(options, levels);
  if (!run.scratch().ok()) return Failed(run.scratch().error());
  HeightRows rows(source, options.sea);
  std::vector<float> row(static_cast<std::size_t>(geometry.columns));
  for (int r = 0; r < geometry.rows; ++r) {
    if (hooks.stop_requested && hooks.stop_requested()) return {RasterStatus::kAborted, {}};
    if (!rows.Next(row, kNoDataValue)) {
      UserMessage failure = source.Failure();
      if (failure.empty()) failure = UserMessage{N_("the grid ended before its last row"), {}, {}};
      return {RasterStatus::kFailed, failure};
    }
    if (!run.Push(0, row.data())) return Failed(run.failure());
    if (hooks.rows_read) hooks.rows_read(1);
  }
  if (!run.Finish()) return Failed(run.failure());

  GeoTiffTags tags;
  tags.tile_size = options.tile_size;
  tags.compression = options.compression;
  const CellFrame frame = CellFrameOf(geometry);
  tags.pixel_scale[0] = frame.lon_step;
  tags.pixel_scale[1] = frame.lat_step;
  tags.tie_point[0] = frame.west;
  tags.tie_point[1] = frame.north;
  tags.geographic_epsg = grid::GeographicEpsg(geometry.datum);
  std::vector<std::vector<std::uint64_t>> counts;
  for (const LevelRows& level : run.levels()) counts.push_back(level.byte_counts);
  const TiffHead head = LayOutTiff(levels, tags, counts, options.force_big);
  sink.ExpectSize(head.file_size);
  std::string failure;
  if (!sink.Write(head.bytes.data(), head.bytes.size()) ||
      !CopyTiles(run.scratch(), run.levels(), sink, &failure)) {
    if (!failure.empty()) return Failed(failure);
    return {RasterStatus::kFailed, sink.Failure()};
  }
  return {};
}

}  // namespace tolven::raster
