// libFuzzer target: tile files as hostile as they come, through the selection, the header read
// and its warnings, and the reading of every line an output reads; plus the option texts.
//
// An input is one control byte, a ratio text up to the first LF, then the tile files' bytes
// separated by kSeparator:
//   bits 0-1  number of tiles minus one (1 to 4)
//   bit  2    each tile's bytes begin with its ten-byte name (else: a rectangle of mesh names)
//   bits 3-4  density (0, 1, 2; 3 reads as 2)
//   bits 5-6  how the folder is written for the second tile on: as is, "dir/./", "dir//"
//   bit  7    selection only: the tile chunks are paths, never written to disk
// Every property checked here holds for any input; a failed check aborts, which libFuzzer
// reports as a crash with the input that caused it.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_lines.h"
#include "options/conversion_options.h"
#include "text/terminal_text.h"
#include "tiles/row_line.h"
#include "tiles/tile_doubts.h"
#include "tiles/tile_reader.h"
#include "tiles/tile_selection.h"

namespace tolven {
namespace {

constexpr std::string_view kSeparator = "\n~~TILE~~\n";

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "tiles_fuzz: property failed: %s\n", what);
    std::abort();
  }
}

// One folder for the whole run: TOLVEN_FUZZ_DIR (scripts/fuzz makes one and removes it however
// the run ends, a crash included), else one in memory where the system has it. Removed at a
// normal exit (it is never destroyed before that, so the exit handler can still name it).
const std::string& Folder() {
  static const std::string* const folder = [] {
    if (const char* given = std::getenv("TOLVEN_FUZZ_DIR"); given != nullptr && *given != '\0') {
      return new std::string(given);
    }
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    auto* path = new std::string(base + "/tolven-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(*path);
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
// "..", never empty.
std::string SafeName(std::string_view bytes) {
  std::string name(bytes);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name;
}

void CheckOptions(std::string_view ratio_text) {
  const std::size_t end = DecimalNumberEnd(ratio_text);
  Check(end <= ratio_text.size(), "DecimalNumberEnd within the text");
  const double value = ParseDecimal(ratio_text);
  Check(!std::isnan(value), "ParseDecimal never gives nan");
  ConversionOptions options;
  options.ratio = std::string(ratio_text);
  if (ValidateOptions(options)) {
    // The largest X any output writes stays finite.
    Check(std::isfinite(64 * 200 * 50.0 * HorizontalRatio(options.ratio) * 1000.0),
          "a valid ratio gives finite coordinates");
  }
  const std::string layer = dxf::LayerLine(ratio_text);
  for (std::size_t i = 0; i + 2 < layer.size(); ++i) {
    const auto byte = static_cast<unsigned char>(layer[i]);
    Check(byte >= 0x20 && byte != 0x7F, "no control byte in a layer line");
  }
  const std::string shown = TerminalText(ratio_text);
  Check(IsValidUtf8(shown), "TerminalText gives UTF-8");
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    Check(byte >= 0x20 && byte != 0x7F, "TerminalText escapes every control byte");
  }
}

// The lines of a tile file by the reading rules, held whole: the oracle for the bounded reader.
std::vector<std::string> WholeLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));  // Ctrl-Z ends the file
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string line(bytes.substr(0, end));
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// What every reader takes from a line (the map name, the fields after the prefix, the RowLine
// part) is the same from the bounded line as from the whole one.
void CheckAgainstWholeLines(const std::string& path, std::string_view bytes) {
  auto reader = TileLineReader::Open(path, nullptr);
  if (reader == nullptr) return;
  const std::vector<std::string> whole = WholeLines(bytes);
  std::string line, kept_row, whole_row;
  for (std::size_t i = 0; i <= whole.size(); ++i) {
    Check(reader->ReadLine(line), "a regular file reads");
    const std::string_view expected = i < whole.size() ? std::string_view(whole[i]) : "";
    Check(line.size() <= kLineHeadBytes + kLineTailBytes, "a line is bounded");
    Check(MapNameOfHeader(line) == MapNameOfHeader(expected), "the map name of a long line");
    for (std::size_t k = 0; k < kValuesPerLine; ++k) {
      Check(DataLineField(line, k) == DataLineField(expected, k), "the fields of a long line");
    }
    kept_row.clear();
    whole_row.clear();
    AppendToRowLine(kept_row, line);
    AppendToRowLine(whole_row, expected);
    Check(kept_row == whole_row, "the RowLine part of a long line");
  }
}

// Reads the tiles the way the outputs do: every tile row in step, sampled lines read, the others
// skipped, and every field converted.
void ReadAsTheOutputsDo(TileSet& tiles, Density density) {
  UserMessage error;
  if (!tiles.OpenTileStreams(&error)) return;
  const int step = DensityStep(density);
  std::string line;
  std::string row_line;
  for (int r = 0; r < tiles.rows; ++r) {
    for (int j = 0; j < static_cast<int>(kDataLinesPerTile); j += step) {
      row_line.clear();
      for (int c = 0; c < tiles.columns; ++c) {
        TileLineStream& stream = tiles.Stream(r, c);
        if (!stream.ReadLine(line)) continue;
        Check(line.size() <= kLineHeadBytes + kLineTailBytes, "a line is bounded");
        // Fields beyond the end of the line are empty: only those the line holds are converted.
        for (std::size_t k = 0;
             k < kValuesPerLine && kDataLinePrefix + kFieldWidth * k < line.size(); ++k) {
          const std::string_view text = ConvertElevationText(DataLineField(line, k), "-9999");
          Check(text.size() <= 4, "an elevation text has at most four bytes");
          Check(std::isfinite(ElevationMetres(text)), "an elevation is finite");
        }
        AppendToRowLine(row_line, line);
        for (int skipped = 1; skipped < step; ++skipped) stream.SkipLine();
      }
      Check(row_line.size() <= kRowLineBytesPerTile * static_cast<std::size_t>(tiles.columns),
            "a RowLine holds at most 1000 bytes per tile");
      for (std::size_t k = 0; kFieldWidth * k < row_line.size(); ++k) {
        const std::string_view text = ConvertElevationText(RowLineValue(row_line, k), "0");
        Check(std::isfinite(ElevationMetres(text)), "a RowLine value is finite");
      }
    }
  }
  tiles.CloseTileStreams();
}

void CheckHeaders(const TileSet& tiles, const TileHeaders& headers) {
  if (!headers.ok) {
    Check(!headers.error.empty(), "a failed header read says why");
    return;
  }
  Check(headers.map_names.size() == static_cast<std::size_t>(tiles.count), "one map name a tile");
  for (const std::string& map_name : headers.map_names) {
    Check(map_name.size() <= 20, "a map name has at most 20 bytes");
    Check(NameOptionFromMapName(map_name).size() <= map_name.size(), "the name option is cut");
  }
  Check(headers.warnings.size() <= headers.map_names.size(), "at most one warning a tile");
  for (const UserMessage& warning : headers.warnings) {
    Check(!warning.text.empty() && !warning.path.empty(), "a warning names its file");
  }
  const UserMessage shown = LoadWarning(headers.warnings);
  Check(shown.empty() == headers.warnings.empty(), "a load with warnings shows one");
}

void Run(std::string_view data) {
  if (data.empty()) return;
  const auto control = static_cast<unsigned char>(data.front());
  data.remove_prefix(1);
  const std::size_t ratio_end = std::min(data.find('\n'), std::min<std::size_t>(data.size(), 64));
  CheckOptions(data.substr(0, ratio_end));
  data.remove_prefix(std::min(data.size(), ratio_end + 1));

  const int count = (control & 3) + 1;
  const bool named = (control & 4) != 0;
  const auto density = static_cast<Density>(std::min(2, (control >> 3) & 3));
  const int folder_form = (control >> 5) & 3;
  const bool selection_only = (control & 0x80) != 0;

  std::vector<std::string_view> chunks = Split(data);
  if (selection_only) {
    // Paths as they come, never opened: the ordering, the rectangle and the folder rules. Paths
    // are kept out of the file system's way by a prefix that names no existing folder.
    std::vector<std::string> paths;
    for (std::string_view chunk : chunks)
      paths.push_back("/nonexistent-tolven-fuzz/" + std::string(chunk));
    const TileSelection selection = SelectTiles(paths);
    if (selection.accepted) {
      const TileSet& tiles = selection.tiles;
      Check(tiles.count == static_cast<int>(paths.size()), "every path is a tile");
      Check(tiles.rows >= 1 && tiles.columns >= 1, "at least one row and column");
      Check(tiles.rows * tiles.columns <= tiles.count, "the grid fits the tiles");
      if (tiles.count > 1) Check(tiles.rows * tiles.columns == tiles.count, "several: a rectangle");
    } else {
      Check(!selection.refusal.empty(), "a refusal says why");
    }
    return;
  }

  static const char* const kNames[4][4] = {
      {"533945.mem"},
      {"533945.mem", "533946.mem"},
      {"533945.mem", "533946.mem", "533947.mem"},
      {"533945.mem", "533946.mem", "533935.mem", "533936.mem"},
  };
  const std::string& folder = Folder();
  std::vector<std::string> paths;
  std::vector<std::string> written;
  for (int i = 0; i < count; ++i) {
    std::string_view bytes = i < static_cast<int>(chunks.size()) ? chunks[i] : std::string_view();
    std::string name = kNames[count - 1][i];
    if (named) {
      name = SafeName(bytes.substr(0, kTileNameLength));
      bytes.remove_prefix(std::min(bytes.size(), kTileNameLength));
    }
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<long>(bytes.size()));
    written.push_back(path);
    CheckAgainstWholeLines(path, bytes);
    const char* forms[] = {"/", "/./", "//", "/"};
    paths.push_back(folder + (i == 0 ? "/" : forms[folder_form]) + name);
  }

  TileSelection selection = SelectTiles(paths);
  if (selection.accepted) {
    const TileHeaders headers = ReadTileHeaders(selection.tiles);
    CheckHeaders(selection.tiles, headers);
    if (headers.ok) ReadAsTheOutputsDo(selection.tiles, density);
  } else {
    Check(!selection.refusal.empty(), "a refusal says why");
  }
  for (const std::string& path : written) std::remove(path.c_str());
}

}  // namespace
}  // namespace tolven

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolven::Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
