// libFuzzer target: FGD DEM input as hostile as it comes, through the public entry points of its
// reader: a document read from memory (expat, the tuple scanner), the same document read in
// pieces of another size, the search of a folder (XML files, ZIPs, ZIPs of ZIPs through libzip),
// the mosaic's layout and rows, and the listing.
//
// An input is one control byte, then files separated by kSeparator, each its name up to the first
// LF, then its bytes:
//   bits 0-1  how the files are packed: as they are; each in a ZIP of its own; all in one ZIP;
//             all in one ZIP inside another ZIP (the ZIPs store their entries uncompressed, so
//             that the fuzzer's changes to a document reach the reader through libzip)
//   bits 2-3  the mosaic's resolution: the finest of the inputs, 5 m, 10 m, the finest
//   bits 4-5  the mosaic's step: 1, 2, 3, 150
//   bit  6    a box around the middle of the first mesh
//   bit  7    the listing too
// Every property checked here holds for any input; a failed check aborts, which libFuzzer
// reports as a crash with the input that caused it.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fgd/byte_stream.h"
#include "fgd/dem_inputs.h"
#include "fgd/dem_mosaic.h"
#include "fgd/dem_reader.h"
#include "fgd/input_kind.h"
#include "fgd/mesh_code.h"

namespace tolven::fgd {
namespace {

constexpr std::string_view kSeparator = "\n~~FILE~~\n";
// The mosaic's rows are read until this many points have been read (at least one row): enough
// for every mesh of a small mosaic, bounded for two meshes far apart.
constexpr std::int64_t kMosaicPointBudget = 4'000'000;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fgd_fuzz: property failed: %s\n", what);
    std::abort();
  }
}

// One folder for the whole run: TOLVEN_FUZZ_DIR (scripts/fuzz makes one and removes it however
// the run ends, a crash included), else one in memory where the system has it, removed at a
// normal exit. Each input's files go to a subfolder of it, emptied before the next input.
const std::string& Folder() {
  static const std::string* const folder = [] {
    if (const char* given = std::getenv("TOLVEN_FUZZ_DIR"); given != nullptr && *given != '\0') {
      return new std::string(std::string(given) + "/fgd");
    }
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    auto* path = new std::string(base + "/tolven-fgd-fuzz-" + std::to_string(getpid()));
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return path;
  }();
  return *folder;
}

std::vector<std::string_view> Split(std::string_view data) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = data.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(data.substr(0, at));
    data.remove_prefix(at + kSeparator.size());
  }
  parts.push_back(data);
  return parts;
}

// A file name from fuzzed bytes that stays inside the folder: no separator, no NUL, not "." or
// "..", never empty, at most 64 bytes.
std::string SafeName(std::string_view bytes) {
  std::string name(bytes.substr(0, 64));
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name;
}

struct File {
  std::string name;
  std::string bytes;
};

// A ZIP archive that stores its entries as they are (method 0), with their CRCs.
std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char b : bytes) crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::string StoredZip(const std::vector<File>& files) {
  std::string out, directory;
  for (const File& file : files) {
    const std::uint32_t crc = Crc32(file.bytes);
    const auto size = static_cast<std::uint32_t>(file.bytes.size());
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto name_size = static_cast<std::uint32_t>(file.name.size());
    Put32(out, 0x04034B50);
    for (const std::uint32_t v : {20u, 0u, 0u, 0u, 0x21u}) Put16(out, v);  // version .. date
    Put32(out, crc);
    Put32(out, size);
    Put32(out, size);
    Put16(out, name_size);
    Put16(out, 0);
    out += file.name;
    out += file.bytes;
    Put32(directory, 0x02014B50);
    for (const std::uint32_t v : {20u, 20u, 0u, 0u, 0u, 0x21u}) Put16(directory, v);
    Put32(directory, crc);
    Put32(directory, size);
    Put32(directory, size);
    for (const std::uint32_t v : {name_size, 0u, 0u, 0u, 0u}) Put16(directory, v);
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += file.name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054B50);
  const auto count = static_cast<std::uint32_t>(files.size());
  for (const std::uint32_t v : {0u, 0u, count, count}) Put16(out, v);
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, directory_offset);
  Put16(out, 0);
  return out;
}

// A stream that hands out its bytes in pieces of a few sizes in turn, as a ZIP entry or a pipe
// may: what the reader makes of a document must not depend on them.
class ChoppyStream : public ByteStream {
 public:
  ChoppyStream(std::string_view bytes, unsigned seed) : bytes_(bytes), seed_(seed) {}
  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    static constexpr std::size_t kPieces[] = {1, 7, 64, 4093, 3, 1000};
    const std::size_t piece = kPieces[(seed_ + calls_++) % std::size(kPieces)];
    const std::size_t n = std::min({size, piece, bytes_.size() - position_});
    std::copy_n(bytes_.data() + position_, n, buffer);
    position_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  std::string Error() const override { return {}; }

 private:
  std::string_view bytes_;
  unsigned seed_;
  std::size_t calls_ = 0;
  std::size_t position_ = 0;
};

bool SameHeader(const DemHeader& a, const DemHeader& b) {
  return a.mesh_code == b.mesh_code && a.resolution_m == b.resolution_m && a.letter == b.letter &&
         a.type_text == b.type_text && a.dev_date == b.dev_date && a.srs_name == b.srs_name &&
         a.datum == b.datum && a.columns == b.columns && a.rows == b.rows &&
         a.bounds.south == b.bounds.south && a.bounds.west == b.bounds.west &&
         a.bounds.north == b.bounds.north && a.bounds.east == b.bounds.east &&
         a.encoding == b.encoding;
}

// What a grid the reader accepted must be: every point its header promises, the tuples from the
// start point on and nowhere else, each counted under one point type.
void CheckGrid(const DemGrid& grid) {
  const DemHeader& h = grid.header;
  Check(h.resolution_m == 5 || h.resolution_m == 10, "a grid is 5 m or 10 m");
  Check(h.mesh_code.size() == (h.resolution_m == 5 ? 8u : 6u), "the mesh code fits the grid");
  const std::optional<MeshBounds> bounds = MeshCodeBounds(h.mesh_code);
  Check(bounds.has_value(), "the mesh code is one");
  Check(bounds->south == h.bounds.south && bounds->west == h.bounds.west &&
            bounds->north == h.bounds.north && bounds->east == h.bounds.east,
        "the bounds are the mesh code's");
  Check(h.columns > 0 && h.rows > 0, "a grid has points");
  // The points cover the mesh exactly: 0.2" (5 m) or 0.4" (10 m) apart, in tenths of a second.
  Check((h.bounds.east - h.bounds.west) == static_cast<std::int64_t>(h.columns) * h.cell_units() &&
            (h.bounds.north - h.bounds.south) == static_cast<std::int64_t>(h.rows) * h.cell_units(),
        "the grid covers its mesh");
  const auto points = static_cast<std::int64_t>(h.columns) * h.rows;
  Check(static_cast<std::int64_t>(grid.cells.size()) == points, "one cell a promised point");
  Check(grid.start_x >= 0 && grid.start_x < h.columns && grid.start_y >= 0 && grid.start_y < h.rows,
        "the start point lies in the grid");
  const std::int64_t offset = static_cast<std::int64_t>(grid.start_y) * h.columns + grid.start_x;
  Check(grid.tuples >= 0 && offset + grid.tuples <= points, "the tuples fit from the start point");
  std::int64_t counted = 0;
  for (const std::int64_t n : grid.type_counts) {
    Check(n >= 0, "a type count is not negative");
    counted += n;
  }
  Check(counted == grid.tuples, "every tuple has one type");
  for (std::int64_t i = 0; i < points; ++i) {
    if (i < offset || i >= offset + grid.tuples) {
      Check(grid.cells[static_cast<std::size_t>(i)] == kNoDataCell,
            "no data before the start point and after the tuples");
    }
  }
  Check(grid.NoDataCells() >= points - grid.tuples, "untouched points count as no data");
}

// Reads a document from memory whole and in pieces: the same outcome and the same grid.
void CheckDocument(const File& file, unsigned seed) {
  MemoryStream whole(file.bytes);
  DemGrid grid;
  UserMessage failure;
  const bool read = ReadDem(whole, file.name, &grid, &failure);
  Check(read == failure.empty(), "a read fails with a message, or succeeds without one");
  if (read) CheckGrid(grid);

  ChoppyStream pieces(file.bytes, seed);
  DemGrid again;
  UserMessage again_failure;
  const bool read_again = ReadDem(pieces, file.name, &again, &again_failure);
  Check(read_again == read, "the pieces a document comes in do not decide whether it reads");
  if (read) {
    Check(SameHeader(again.header, grid.header) && again.cells == grid.cells &&
              again.tuples == grid.tuples && again.type_counts == grid.type_counts &&
              again.start_x == grid.start_x && again.start_y == grid.start_y,
          "the pieces a document comes in do not change its grid");
  } else {
    // expat names the fault it meets first, which in a broken document can hang on where a
    // piece ends ("syntax error" for "A\0" whole, "invalid token" a byte at a time): what the
    // reader says itself must not.
    const auto own_words = [](const std::string& text) {
      return text.substr(0, text.find("not well-formed XML ("));
    };
    if (own_words(again_failure.text) != own_words(failure.text)) {
      std::fprintf(stderr, "fgd_fuzz: read whole: %s\nfgd_fuzz: read in pieces: %s\n",
                   failure.text.c_str(), again_failure.text.c_str());
    }
    Check(own_words(again_failure.text) == own_words(failure.text), "nor the reason it is refused");
  }

  MemoryStream head(file.bytes);
  DemHeader header;
  UserMessage probe_failure;
  const DemProbe probe = ReadDemHeader(head, file.name, &header, &probe_failure);
  Check((probe == DemProbe::kDem) == probe_failure.empty(), "a probe fails with a message");
  if (read) {
    Check(probe == DemProbe::kDem, "a document that reads has a header");
    Check(SameHeader(header, grid.header), "the header alone is the header of the whole read");
  }
}

struct Extremes {
  bool all_read = true;  // every mesh found read without a failure
  std::int32_t lowest = INT32_MAX;
  std::int32_t highest = INT32_MIN;
};

// Opens every mesh the search found again, as the mosaic does, and reads it.
Extremes ReadFound(const DemInputs& inputs, std::vector<std::unique_ptr<DemGrid>>* grids) {
  Extremes extremes;
  DemOpener opener;
  for (const FoundDem& dem : inputs.dems) {
    UserMessage failure;
    std::unique_ptr<ByteStream> stream = opener.Open(dem.location, &failure);
    auto grid = std::make_unique<DemGrid>();
    if (stream == nullptr || !ReadDem(*stream, dem.location.DisplayName(), grid.get(), &failure)) {
      Check(!failure.empty(), "a mesh that cannot be read says why");
      extremes.all_read = false;
      grids->push_back(nullptr);
      continue;
    }
    CheckGrid(*grid);
    Check(SameHeader(grid->header, dem.header), "the search found the header the read finds");
    for (const std::int32_t v : grid->cells) {
      if (v == kNoDataCell || v == kSeaCell) continue;
      extremes.lowest = std::min(extremes.lowest, v);
      extremes.highest = std::max(extremes.highest, v);
    }
    grids->push_back(std::move(grid));
  }
  return extremes;
}

void CheckMosaic(DemInputs inputs, const MosaicOptions& options, const Extremes& extremes,
                 const DemGrid* only) {
  UserMessage failure;
  std::unique_ptr<DemMosaic> mosaic = DemMosaic::Create(std::move(inputs), options, &failure);
  if (mosaic == nullptr) {
    Check(!failure.empty(), "a refused mosaic says why");
    return;
  }
  const grid::GridGeometry& g = mosaic->geometry();
  Check(g.rows > 0 && g.columns > 0, "a mosaic has points");
  Check(std::isfinite(g.north_lat) && std::isfinite(g.west_lon) && g.lat_step > 0 &&
            g.lon_step > 0 && std::isfinite(g.south_lat()) && std::isfinite(g.east_lon()),
        "the mosaic's geometry is finite");
  Check(g.north_lat <= 90 && g.south_lat() >= -90, "the mosaic's rows are latitudes");
  Check(mosaic->resolution_m() == 5 || mosaic->resolution_m() == 10, "a mosaic is 5 m or 10 m");
  Check(!mosaic->meshes().empty(), "a mosaic has meshes");
  // One mesh at its own resolution, every point, no box: the mosaic is that mesh.
  const bool same_as_only = only != nullptr && options.step == 1 && !options.bbox &&
                            mosaic->resolution_m() == only->header.resolution_m;
  if (same_as_only) {
    Check(g.rows == only->header.rows && g.columns == only->header.columns,
          "one mesh's mosaic has its grid");
  }
  const auto columns = static_cast<std::size_t>(g.columns);
  std::vector<double> heights(columns);
  std::vector<grid::PointKind> kinds(columns);
  std::vector<double> first_heights;
  std::vector<grid::PointKind> first_kinds;
  std::int64_t points = 0;
  int row = 0;
  for (; row < g.rows && (row == 0 || points < kMosaicPointBudget); ++row) {
    if (!mosaic->ReadRow(heights, kinds)) {
      Check(!mosaic->Failure().empty(), "a row that cannot be read says why");
      Check(!extremes.all_read, "a mosaic of meshes that read reads");
      return;
    }
    points += g.columns;
    for (std::size_t c = 0; c < columns; ++c) {
      const grid::PointKind kind = kinds[c];
      Check(kind == grid::PointKind::kLand || kind == grid::PointKind::kSea ||
                kind == grid::PointKind::kNoData,
            "a point is land, sea or no data");
      if (kind == grid::PointKind::kSea) {
        Check(heights[c] == options.sea_height, "sea has the sea height");
      } else if (kind == grid::PointKind::kLand) {
        Check(std::isfinite(heights[c]), "a height is finite");
        // Heights are the meshes' own or means of them, never beyond them.
        Check(extremes.lowest <= extremes.highest && heights[c] >= extremes.lowest / 100.0 - 1e-9 &&
                  heights[c] <= extremes.highest / 100.0 + 1e-9,
              "a height lies within the meshes' heights");
      }
      if (same_as_only) {
        const std::int32_t v = only->cells[static_cast<std::size_t>(row) * columns + c];
        const grid::PointKind want = v == kNoDataCell ? grid::PointKind::kNoData
                                     : v == kSeaCell  ? grid::PointKind::kSea
                                                      : grid::PointKind::kLand;
        Check(kind == want, "one mesh's mosaic has its points");
        if (kind == grid::PointKind::kLand) {
          Check(heights[c] == v / 100.0, "one mesh's mosaic has its heights");
        }
      }
    }
    if (row == 0) {
      first_heights = heights;
      first_kinds = kinds;
    }
  }
  if (row == g.rows) {
    Check(!mosaic->ReadRow(heights, kinds) && mosaic->Failure().empty(),
          "after the last row, no row and no failure");
  }
  Check(mosaic->peak_cells() <= 2 * static_cast<std::int64_t>(mosaic->meshes().size()) * 843'750,
        "the mosaic holds no more than its meshes");
  Check(mosaic->Rewind(), "a mosaic read without a failure rewinds");
  Check(mosaic->ReadRow(heights, kinds), "the first row reads again");
  for (std::size_t c = 0; c < columns; ++c) {
    Check(kinds[c] == first_kinds[c], "the first row again has its kinds");
    if (kinds[c] != grid::PointKind::kNoData) {
      Check(heights[c] == first_heights[c], "the first row again has its heights");
    }
  }
}

void Run(std::string_view data) {
  if (data.empty()) return;
  const auto control = static_cast<unsigned char>(data.front());
  data.remove_prefix(1);
  const int packing = control & 3;
  static const int kResolutions[] = {0, 5, 10, 0};
  static const int kSteps[] = {1, 2, 3, 150};
  MosaicOptions options;
  options.resolution_m = kResolutions[(control >> 2) & 3];
  options.step = kSteps[(control >> 4) & 3];
  options.sea_height = -1.25;
  const bool box = (control & 0x40) != 0;
  const bool list = (control & 0x80) != 0;

  std::vector<File> files;
  unsigned seed = 0;
  for (std::string_view chunk : Split(data)) {
    const std::size_t end = chunk.find('\n');
    File file{SafeName(chunk.substr(0, end)), {}};
    if (end != std::string_view::npos) file.bytes = std::string(chunk.substr(end + 1));
    CheckDocument(file, seed++);
    files.push_back(std::move(file));
  }
  if (packing == 1) {
    for (File& file : files) {
      file.bytes = StoredZip({file});
      file.name += ".zip";
    }
  } else if (packing >= 2) {
    File zip{"FG-GML-fuzz.zip", StoredZip(files)};
    if (packing == 3) zip.bytes = StoredZip({File{"inner.zip", zip.bytes}});
    files = {zip};
  }

  const std::string& folder = Folder();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The index keeps two files of one name apart.
    const std::string path = folder + "/" + std::to_string(i) + "-" + files[i].name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(files[i].bytes.data(), static_cast<long>(files[i].bytes.size()));
  }

  const std::vector<std::string> paths{folder};
  DemInputs inputs;
  UserMessage failure;
  if (!FindDemInputs(paths, &inputs, &failure)) {
    Check(!failure.empty(), "a failed search says why");
  } else {
    Check(!inputs.dems.empty(), "a search that succeeds finds a mesh");
    for (const FoundDem& dem : inputs.dems) {
      Check(dem.location.DisplayName().rfind(folder + "/", 0) == 0, "a mesh lies in the folder");
      // The command line decides by this whether a file is FGD input at all.
      Check(LooksLikeFgdInput(dem.location.file), "a file holding a mesh looks like FGD input");
    }
    std::vector<std::unique_ptr<DemGrid>> grids;
    const Extremes extremes = ReadFound(inputs, &grids);
    if (box) {
      const MeshBounds& b = inputs.dems.front().header.bounds;
      const double d = static_cast<double>(kUnitsPerDegree);
      const double lat = (b.south + b.north) / (2 * d), lon = (b.west + b.east) / (2 * d);
      const double half_lat = (b.north - b.south) / (4 * d), half_lon = (b.east - b.west) / (4 * d);
      // Given as --bbox gives it, the text of four numbers (where a longitude can be one: a
      // mesh code reaches 199 degrees east).
      const LatLonBox area{lat + half_lat, lon - half_lon, lat - half_lat, lon + half_lon};
      options.bbox = area;
      if (area.lon2 <= 180) {
        char text[128];
        std::snprintf(text, sizeof text, "%.9f,%.9f,%.9f,%.9f", area.lat1, area.lon1, area.lat2,
                      area.lon2);
        options.bbox = ParseLatLonBox(text);
        Check(options.bbox.has_value(), "a box inside a mesh parses");
        Check(std::abs(options.bbox->lat1 - area.lat1) < 1e-8 &&
                  std::abs(options.bbox->lon2 - area.lon2) < 1e-8,
              "a box parses to its numbers");
      }
    }
    const DemGrid* only = grids.size() == 1 ? grids.front().get() : nullptr;
    CheckMosaic(std::move(inputs), options, extremes, only);
  }
  if (list) {
    UserMessage list_failure;
    const std::string text = ListDemInputs(paths, options, &list_failure);
    Check(!text.empty() || !list_failure.empty(), "an empty listing says why");
  }
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace tolven::fgd

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolven::fgd::Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
