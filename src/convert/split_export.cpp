#include "convert/split_export.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "convert/export_steps.h"
#include "convert/fgd_input.h"
#include "convert/tile_folders.h"
#include "geo/datum_grid.h"
#include "geo/georeference.h"
#include "geo/plane_grid.h"
#include "grid/mesh_code.h"
#include "grid/tile_grid_source.h"
#include "output/export_threads.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"
#include "platform/processors.h"
#include "platform/thread_scratch.h"
#include "text/message_catalog.h"
#include "text/message_text.h"
#include "tiles/tile_name.h"
#include "tiles/tiles_ahead.h"

namespace tolven::convert {
namespace {

// The points of a window of a larger grid, read from a source that holds them (and perhaps more,
// or fewer where its data ends): every window point that the source has at the same position,
// the others no data.
class WindowSource : public grid::ElevationGridSource {
 public:
  WindowSource(grid::ElevationGridSource& inner, const grid::GridGeometry& window)
      : inner_(inner), window_(window) {
    const grid::GridGeometry& g = inner_.geometry();
    heights_.resize(static_cast<std::size_t>(g.columns));
    kinds_.resize(static_cast<std::size_t>(g.columns));
    covered_ = true;
    for (int c = 0; c < window_.columns; ++c) {
      const int column =
          IndexAt((window_.west_lon + c * window_.lon_step - g.west_lon) / g.lon_step, g.columns);
      columns_.push_back(column);
      if (column < 0) covered_ = false;
    }
    for (int r = 0; r < window_.rows; ++r) {
      if (InnerRow(r) < 0) covered_ = false;
    }
  }

  const grid::GridGeometry& geometry() const override { return window_; }
  UserMessage Failure() const override { return inner_.Failure(); }
  bool MayHaveNoData() const override { return !covered_ || inner_.MayHaveNoData(); }
  bool Rewind() override {
    if (!inner_.Rewind()) return false;
    row_ = 0;
    next_inner_ = 0;
    return true;
  }

  bool ReadRow(std::span<double> heights, std::span<grid::PointKind> kinds) override {
    if (row_ >= window_.rows) return false;
    const int inner_row = InnerRow(row_++);
    if (inner_row < 0) {
      std::fill(kinds.begin(), kinds.end(), grid::PointKind::kNoData);
      std::fill(heights.begin(), heights.end(), 0.0);
      return true;
    }
    while (next_inner_ <= inner_row) {
      if (!inner_.ReadRow(heights_, kinds_)) return false;
      ++next_inner_;
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c] < 0) {
        heights[c] = 0.0;
        kinds[c] = grid::PointKind::kNoData;
      } else {
        heights[c] = heights_[static_cast<std::size_t>(columns_[c])];
        kinds[c] = kinds_[static_cast<std::size_t>(columns_[c])];
      }
    }
    return true;
  }

 private:
  // The whole index at, when at lies within a hundredth of one and in [0, count); else -1.
  static int IndexAt(double at, int count) {
    const double nearest = std::round(at);
    if (std::fabs(at - nearest) > 0.01 || nearest < 0 || nearest >= count) return -1;
    return static_cast<int>(nearest);
  }
  int InnerRow(int row) const {
    const grid::GridGeometry& g = inner_.geometry();
    return IndexAt((g.north_lat - (window_.north_lat - row * window_.lat_step)) / g.lat_step,
                   g.rows);
  }

  grid::ElevationGridSource& inner_;
  grid::GridGeometry window_;
  std::vector<int> columns_;  // the inner column of each window column, -1 for none
  bool covered_ = false;
  std::vector<double> heights_;
  std::vector<grid::PointKind> kinds_;
  int row_ = 0;
  int next_inner_ = 0;
};

grid::GridGeometry WindowGeometry(const grid::GridGeometry& whole, const GridWindow& window) {
  grid::GridGeometry g = whole;
  g.rows = window.rows;
  g.columns = window.columns;
  g.north_lat = whole.north_lat - window.first_row * whole.lat_step;
  g.west_lon = whole.west_lon + window.first_column * whole.lon_step;
  return g;
}

// The host of one output of a batch: a stop request stops it, and its progress adds to the
// batch's points.
class BatchHost : public OutputHost {
 public:
  BatchHost(std::atomic<long long>& points_done, long long points)
      : points_done_(points_done), points_(points) {}
  void SetBusyState(bool) override {}
  int ProcessingFlag() const override { return flag_; }
  void SetProcessingFlag(int value) override { flag_ = value; }
  void HandleOneMessage() override {
    if (platform::InterruptRequested()) flag_ = 0;
  }
  std::uint32_t PumpInterval() const override { return 1024; }
  void BeginProgress(long long total, std::function<std::uint64_t()>) override {
    total_ = std::max(1LL, total);
    position_ = 0;
  }
  void DeltaProgressPos(int delta) override {
    position_ += delta;
    Report(std::min(points_, static_cast<long long>(static_cast<double>(position_) / total_ *
                                                    static_cast<double>(points_))));
  }
  // The output ended: its points count as done.
  void Finish() { Report(points_); }

 private:
  void Report(long long done) {
    if (done <= reported_) return;
    points_done_.fetch_add(done - reported_, std::memory_order_relaxed);
    reported_ = done;
  }

  std::atomic<long long>& points_done_;
  long long points_;
  long long total_ = 1;
  long long position_ = 0;
  long long reported_ = 0;
  int flag_ = 0;
};

// One output of the batch, before it runs.
struct Part {
  std::string mesh_code;
  long long points = 0;
  // Writes the part with the request made for it (its output path, the batch's zone and origin).
  std::function<ExportEnd(const ExportRequest&, OutputHost&, ExportOutcome&)> write;
};

// What the split of the inputs gives: the parts, the whole grid (for the zone and origin) and
// the input files (no output may replace one).
struct Plan {
  std::vector<Part> parts;
  grid::GridGeometry whole;
  std::vector<std::string> input_files;
};

ExportEnd RefusedBy(SplitOutcome& outcome, std::string message) {
  outcome.end = ExportEnd::kRefused;
  outcome.message = std::move(message);
  return outcome.end;
}

ExportEnd PlanFgd(const ExportRequest& request, int code_digits, bool shared_edges, Plan* plan,
                  ExportOutcome& outcome) {
  FgdRequest fgd;
  if (!FgdRequestOf(request, &fgd, outcome)) return outcome.end;
  FgdSplit split;
  UserMessage failure;
  FgdFailure kind = FgdFailure::kRefused;
  if (!SplitFgdInput(request.inputs, fgd, code_digits, shared_edges, &split, &failure, &kind)) {
    if (kind == FgdFailure::kInterrupted)
      return Failed(outcome, Tr("interrupted; nothing was written"));
    return End(outcome, kind == FgdFailure::kRefused ? ExportEnd::kRefused : ExportEnd::kFailed,
               MessageLineUtf8(failure));
  }
  plan->whole = split.whole;
  plan->input_files = split.input_files;
  auto input_files = std::make_shared<const std::vector<std::string>>(split.input_files);
  const double sea_height = fgd.sea_height;
  for (FgdPart& fgd_part : split.parts) {
    Part& part = plan->parts.emplace_back();
    part.mesh_code = fgd_part.mesh_code;
    part.points = static_cast<long long>(fgd_part.window.rows) * fgd_part.window.columns;
    const grid::GridGeometry window = WindowGeometry(split.whole, fgd_part.window);
    part.write = [open = std::move(fgd_part.open), window, sea_height, input_files](
                     const ExportRequest& part_request, OutputHost& host, ExportOutcome& result) {
      std::string layer;
      UserMessage open_failure;
      FgdFailure open_kind = FgdFailure::kRefused;
      const std::unique_ptr<grid::ElevationGridSource> mosaic =
          open(&layer, &open_failure, &open_kind);
      if (mosaic == nullptr) {
        if (open_kind == FgdFailure::kInterrupted)
          return Failed(result, Tr("interrupted; nothing was written"));
        return End(result,
                   open_kind == FgdFailure::kRefused ? ExportEnd::kRefused : ExportEnd::kFailed,
                   MessageLineUtf8(open_failure));
      }
      WindowSource source(*mosaic, window);
      return WriteFgdSource(part_request, sea_height, source, *mosaic, layer, *input_files, {},
                            host, result);
    };
  }
  return ExportEnd::kDone;
}

// 50 m tiles: each named by its mesh code; a secondary output is its tile, a primary one the
// tiles of its primary mesh (a full rectangle of them, or with fill_missing any). With
// shared_edges an output also takes the first column of the tiles east of it and the first row
// of those south of it, where every one of them is given.
ExportEnd PlanTiles(const ExportRequest& request, const std::vector<std::string>& inputs,
                    int code_digits, bool shared_edges, Plan* plan, ExportOutcome& outcome) {
  if (!request.fgd_options.empty()) {
    return Refused(outcome, Tr("--%s applies to FGD DEM input (5 m and 10 m DEM XML or ZIP)",
                               {request.fgd_options.front()}));
  }
  constexpr int kAnyTiles = 640000;
  // Every tile by its mesh, each mesh once: the layout of them all says which is which.
  grid::TileLayoutSelection all = grid::SelectTileLayout(inputs, true, kAnyTiles);
  if (!all.accepted) return Refused(outcome, MessageLineUtf8(all.refusal));
  grid::TileGridOptions grid_options;
  grid_options.density = request.density;
  plan->whole = grid::TileGridSource(std::move(all.layout), grid_options).geometry();
  plan->input_files = inputs;
  std::map<grid::MeshCell, std::string> by_mesh;
  for (const std::string& input : inputs) {
    const std::optional<grid::MeshCell> cell =
        grid::MeshCellOf(std::filesystem::path(input).filename().string());
    if (cell) by_mesh[*cell] = input;
  }
  // The parts, north to south and west to east: the tiles of each, by the code's leading digits.
  struct TilePart {
    std::string code;
    std::vector<grid::MeshCell> cells;
  };
  std::map<std::pair<int, int>, TilePart> parts;  // by (-latitude, longitude) of the part
  for (const auto& [cell, path] : by_mesh) {
    const std::string code =
        grid::MeshCodeOf(cell).substr(0, static_cast<std::size_t>(code_digits));
    const int latitude = code_digits == 4 ? cell.latitude / 8 : cell.latitude;
    const int longitude = code_digits == 4 ? cell.longitude / 8 : cell.longitude;
    TilePart& part = parts[{-latitude, longitude}];
    part.code = code;
    part.cells.push_back(cell);
  }
  for (auto& [key, tile_part] : parts) {
    int south = INT32_MAX, north = INT32_MIN, west = INT32_MAX, east = INT32_MIN;
    std::vector<std::string> own;
    for (const grid::MeshCell& cell : tile_part.cells) {
      south = std::min(south, cell.latitude);
      north = std::max(north, cell.latitude);
      west = std::min(west, cell.longitude);
      east = std::max(east, cell.longitude);
      own.push_back(by_mesh[cell]);
    }
    std::vector<std::string> read = own;
    bool east_edge = false, south_edge = false;
    if (shared_edges) {
      auto all_given = [&](int lat_from, int lat_to, int lon_from, int lon_to) {
        for (int lat = lat_from; lat <= lat_to; ++lat) {
          for (int lon = lon_from; lon <= lon_to; ++lon) {
            if (by_mesh.count({lat, lon}) == 0) return false;
          }
        }
        return true;
      };
      east_edge = all_given(south, north, east + 1, east + 1);
      south_edge = all_given(south - 1, south - 1, west, east) &&
                   (!east_edge || all_given(south - 1, south - 1, east + 1, east + 1));
      for (const auto& [cell, path] : by_mesh) {
        const bool in_east = east_edge && cell.longitude == east + 1 &&
                             cell.latitude >= south - (south_edge ? 1 : 0) &&
                             cell.latitude <= north;
        const bool in_south = south_edge && cell.latitude == south - 1 && cell.longitude >= west &&
                              cell.longitude <= east;
        if (in_east || in_south) read.push_back(path);
      }
    }
    Part& part = plan->parts.emplace_back();
    part.mesh_code = tile_part.code;
    const long long tiles = static_cast<long long>(own.size());
    const long long side = 200 / DensityStep(request.density);
    part.points = tiles * side * side;
    part.write = [own, read, east_edge, south_edge](const ExportRequest& part_request,
                                                    OutputHost& host, ExportOutcome& result) {
      grid::TileLayoutSelection mine =
          grid::SelectTileLayout(own, part_request.fill_missing, part_request.max_tiles);
      if (!mine.accepted) return Refused(result, MessageLineUtf8(mine.refusal));
      const grid::TileLayout& layout = mine.layout;
      if (static_cast<long long>(layout.rows) * layout.columns > part_request.max_tiles) {
        return Refused(result,
                       Tr("--fill-missing: the tiles span %s x %s meshes (%s missing), more "
                          "than %s tiles; name tiles closer together, or allow it with "
                          "--max-tiles %s",
                          {std::to_string(layout.rows), std::to_string(layout.columns),
                           std::to_string(layout.missing()), std::to_string(part_request.max_tiles),
                           std::to_string(layout.rows * layout.columns)}));
      }
      if (layout.missing() > 0) {
        const std::string missing = std::to_string(layout.missing());
        const std::string rows = std::to_string(layout.rows);
        const std::string columns = std::to_string(layout.columns);
        result.notes.push_back(layout.missing() == 1
                                   ? Tr("%s missing tile of the %s x %s rectangle read as sea",
                                        {missing, rows, columns})
                                   : Tr("%s missing tiles of the %s x %s rectangle read as sea",
                                        {missing, rows, columns}));
      }
      grid::TileGridOptions options;
      options.density = part_request.density;
      grid::GridGeometry window = grid::TileGridSource(std::move(mine.layout), options).geometry();
      if (east_edge) ++window.columns;
      if (south_edge) ++window.rows;
      grid::TileLayoutSelection wider = grid::SelectTileLayout(read, true, kAnyTiles);
      if (!wider.accepted) return Refused(result, MessageLineUtf8(wider.refusal));
      std::string layer;
      const std::unique_ptr<grid::TileGridSource> tiles =
          OpenTileSource(part_request, std::move(wider.layout), &layer, result);
      if (tiles == nullptr) return result.end;
      WindowSource source(*tiles, window);
      return WriteTileSource(part_request, own, source, layer, host, result);
    };
  }
  return ExportEnd::kDone;
}

// The zone and origin every output of a true-scale format takes: those asked for, or the zone
// of the whole grid's centre (on the data's datum for FGD DEM input) and its south-western
// point to whole metres. False after recording why in outcome.
bool SharedPlacement(const ExportRequest& request, const grid::GridGeometry& whole, bool fgd,
                     int* crs, geo::PlanePoint* origin, ExportOutcome& outcome) {
  std::string error;
  *crs = request.crs;
  if (*crs == 0) {
    const int tokyo_zone = geo::TokyoZoneOfCentre(whole, &error);
    if (tokyo_zone == 0) {
      Failed(outcome, error);
      return false;
    }
    *crs = fgd ? JgdZoneLike(tokyo_zone) : tokyo_zone;
  }
  geo::DatumGrids grids;
  if (!geo::ReadDatumGrids(request.datum_grids, &grids, &error)) {
    Refused(outcome, error);
    return false;
  }
  bool refused = false;
  const auto georeference =
      geo::Georeference::Create(whole, *crs, &error, geo::ZoneLookup::kBuiltIn, &refused, grids);
  if (georeference == nullptr) {
    End(outcome, refused ? ExportEnd::kRefused : ExportEnd::kFailed, error);
    return false;
  }
  if (request.origin) {
    *origin = *request.origin;
  } else {
    const geo::PlanePoint corner = geo::PlaneGrid::SouthWestCorner(*georeference, whole);
    *origin = {std::floor(corner.east), std::floor(corner.north)};
  }
  return true;
}

// The folder of a batch: refused when it is a file or one of the inputs, or when it is missing
// and so is its parent (one level is created). Empty when it will do; *create when it must be
// made.
std::string FolderRefusal(const std::string& output, const std::vector<std::string>& inputs,
                          bool* create) {
  const std::filesystem::path folder = platform::FileSystemPath(output);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(folder, ec);
  *create = false;
  if (std::filesystem::exists(status)) {
    if (!std::filesystem::is_directory(status)) {
      return Tr("--split: -o %s is not a folder (the batch writes one file per mesh into a folder)",
                {output});
    }
    for (const std::string& input : inputs) {
      if (SameFile(output, input)) {
        return Tr("--split: -o %s is one of the inputs; write the batch into a folder of its own",
                  {output});
      }
    }
    return "";
  }
  std::filesystem::path parent = folder.parent_path();
  if (parent.empty()) parent = ".";
  if (!std::filesystem::is_directory(parent, ec)) {
    return Tr("--split: the folder %s is missing and so is the folder it would be made in",
              {output});
  }
  *create = true;
  return "";
}

}  // namespace

SplitOutcome RunSplitExport(const SplitRequest& split, const SplitProgressShown& shown) {
  SplitOutcome outcome;
  const ExportRequest& request = split.request;
  const Format& format = *request.format;
  if (format.input == InputShape::kTileLines) {
    RefusedBy(outcome, Tr("--split needs --format %s: the dialog's DXF is written as one "
                          "rectangle of tiles",
                          {FormatNameList("|", "|")}));
    return outcome;
  }
  if (request.output == "-") {
    RefusedBy(outcome, Tr("--split writes one file per mesh into the folder -o names, not to "
                          "standard output"));
    return outcome;
  }
  if (!request.preview.empty()) {
    RefusedBy(outcome, Tr("--preview draws one grid; it does not apply with --split"));
    return outcome;
  }
  if (const std::string refusal = RequestRefusal(request); !refusal.empty()) {
    RefusedBy(outcome, refusal);
    return outcome;
  }
  const std::vector<std::string> inputs = WithTileFoldersOpened(request.inputs);
  bool create_folder = false;
  if (const std::string refusal = FolderRefusal(request.output, request.inputs, &create_folder);
      !refusal.empty()) {
    RefusedBy(outcome, refusal);
    return outcome;
  }

  // The parts, and what the whole batch shares.
  const int code_digits = split.level == SplitLevel::kPrimary ? 4 : 6;
  const bool shared_edges = format.input != InputShape::kRaster;
  TilesAhead ahead;
  const bool fgd = std::any_of(inputs.begin(), inputs.end(), [&ahead](const std::string& input) {
    return IsFgdInput(input, ahead);
  });
  Plan plan;
  ExportOutcome planned;
  if ((fgd ? PlanFgd(request, code_digits, shared_edges, &plan, planned)
           : PlanTiles(request, inputs, code_digits, shared_edges, &plan, planned)) !=
      ExportEnd::kDone) {
    outcome.end = planned.end;
    outcome.message = planned.message;
    outcome.notes = planned.notes;
    return outcome;
  }
  ExportRequest shared = request;
  shared.list = false;
  if (shared_edges) {
    geo::PlanePoint origin;
    if (!SharedPlacement(request, plan.whole, fgd, &shared.crs, &origin, planned)) {
      outcome.end = planned.end;
      outcome.message = planned.message;
      return outcome;
    }
    shared.origin = origin;
  }

  // The files: no output may replace an input.
  for (const Part& part : plan.parts) {
    SplitFile& file = outcome.files.emplace_back();
    file.mesh_code = part.mesh_code;
    file.path = (std::filesystem::path(request.output) /
                 (part.mesh_code + "." + std::string(format.extension)))
                    .string();
    std::error_code ec;
    if (!std::filesystem::exists(platform::FileSystemPath(file.path), ec)) continue;
    for (const std::string& input : plan.input_files) {
      if (SameFile(file.path, input)) {
        RefusedBy(outcome, Tr("--split: %s would replace the input %s", {file.path, input}));
        return outcome;
      }
    }
  }
  if (outcome.files.empty()) {
    RefusedBy(outcome, Tr("--split: the input holds no mesh to write"));
    return outcome;
  }
  if (create_folder) {
    std::error_code ec;
    if (!std::filesystem::create_directory(platform::FileSystemPath(request.output), ec) && ec) {
      outcome.end = ExportEnd::kFailed;
      outcome.message =
          Tr("--split: cannot create the folder %s: %s", {request.output, ec.message()});
      return outcome;
    }
  }

  // Which files remain to write.
  SplitProgress progress;
  progress.files = static_cast<int>(outcome.files.size());
  std::vector<std::size_t> to_write;
  for (std::size_t i = 0; i < outcome.files.size(); ++i) {
    progress.points += plan.parts[i].points;
    SplitFile& file = outcome.files[i];
    std::error_code ec;
    bool complete =
        split.skip_existing && std::filesystem::exists(platform::FileSystemPath(file.path), ec);
    if (complete && !format.world_file.empty()) {
      std::filesystem::path world(platform::FileSystemPath(file.path));
      world.replace_extension("." + std::string(format.world_file));
      complete = std::filesystem::exists(world, ec);
    }
    if (complete) {
      file.state = SplitState::kSkipped;
      ++progress.files_done;
      progress.points_done += plan.parts[i].points;
    } else {
      to_write.push_back(i);
    }
  }
  const long long skipped_points = progress.points_done;

  // The workers: each takes the next file until none is left or a stop is asked for.
  std::atomic<std::size_t> next{0};
  std::atomic<int> done{0};
  std::atomic<long long> points_done{0};
  std::mutex mutex;
  std::condition_variable ended;
  unsigned running = BatchWorkers(to_write.size());
  const unsigned running_at_start = running;
  const unsigned processors = std::max(1u, platform::UsableProcessors());
  auto work = [&] {
    for (;;) {
      const std::size_t k = next.fetch_add(1);
      if (k >= to_write.size() || platform::InterruptRequested()) break;
      // Each output its share of the processors: one while there are more outputs than workers,
      // more for the last ones, so that the batch's end does not leave processors idle.
      const std::size_t left = to_write.size() - k;
      ExportShare keep_to(std::max<unsigned>(
          1, processors / static_cast<unsigned>(std::min<std::size_t>(left, running_at_start))));
      const std::size_t i = to_write[k];
      SplitFile& file = outcome.files[i];
      ExportRequest part_request = shared;
      part_request.output = file.path;
      BatchHost host(points_done, plan.parts[i].points);
      const ExportEnd end = plan.parts[i].write(part_request, host, file.outcome);
      host.Finish();
      // An output a stop request cut short is one not written, not a failure of its own.
      if (end == ExportEnd::kDone) {
        file.state = SplitState::kWritten;
      } else {
        file.state = platform::InterruptRequested() ? SplitState::kNotStarted : SplitState::kFailed;
      }
      done.fetch_add(1);
    }
    // The scratch buffers the writers kept on this thread go with it.
    platform::EndThreadScratch();
    std::lock_guard lock(mutex);
    --running;
    ended.notify_all();
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < running_at_start; ++t) threads.emplace_back(work);
  {
    std::unique_lock lock(mutex);
    for (;;) {
      progress.files_done = static_cast<int>(outcome.files.size() - to_write.size()) + done.load();
      progress.points_done = skipped_points + points_done.load();
      if (running == 0) break;
      if (shown) {
        lock.unlock();
        shown(progress, false);
        lock.lock();
      }
      ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; });
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (shown) shown(progress, true);

  // A note that several outputs share is said once; one of a single output names its mesh.
  std::vector<std::string> noted;
  std::map<std::string, std::vector<std::string>> codes_of_note;
  for (const SplitFile& file : outcome.files) {
    for (const std::string& note : file.outcome.notes) {
      std::vector<std::string>& codes = codes_of_note[note];
      if (codes.empty()) noted.push_back(note);
      codes.push_back(file.mesh_code);
    }
  }
  for (const std::string& note : noted) {
    const std::vector<std::string>& codes = codes_of_note[note];
    outcome.notes.push_back(codes.size() == 1 ? codes.front() + ": " + note : note);
  }
  for (SplitFile& file : outcome.files) {
    switch (file.state) {
      case SplitState::kWritten:
        ++outcome.written;
        break;
      case SplitState::kSkipped:
        ++outcome.skipped;
        break;
      case SplitState::kFailed:
        ++outcome.failed;
        break;
      case SplitState::kNotStarted:
        break;
    }
  }
  outcome.interrupted = platform::InterruptRequested();
  if (outcome.failed > 0 || outcome.interrupted) outcome.end = ExportEnd::kFailed;
  return outcome;
}

}  // namespace tolven::convert
