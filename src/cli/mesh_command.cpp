/*
 * Reads the command line of a true-scale output and runs the listing, export or split batch it
 * asks for. RunMeshCommand answers help and the format table at once, then lets Parse fill one
 * MeshRequest: ScanOptions splits the arguments and calls Apply for each option in the order
 * typed. Apply judges a single value; Parse then judges options against each other, once all are
 * known, and settles the format. Errors travel up as text, where an empty string means success,
 * and are printed in one place. Nothing is exported until the paths are converted and that text is
 * empty.
 */
#include "cli/mesh_command.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "cli/cli_arguments.h"
#include "cli/cli_text.h"
#include "cli/option_scan.h"
#include "convert/export.h"
#include "convert/fgd_input.h"
#include "convert/formats.h"
#include "convert/split_export.h"
#include "geo/georeference.h"
#include "text/message_catalog.h"
#include "tiles/tile_set.h"

namespace tolven::cli {
namespace {

constexpr int kExitRefused = 2;

// The command line of a true-scale output: the export request it fills, and what only the
// command line has.
struct MeshRequest : convert::ExportRequest {
  // Null until --format names a format or one is derived from the output's extension or for a
  // listing. It is kept apart from the inherited format so that Parse can tell whether the user
  // has chosen.
  const convert::Format* chosen = nullptr;  // by --format
  bool quiet = false;
  bool preview_width_given = false;
  std::optional<convert::SplitLevel> split;  // --split primary|secondary
  bool skip_existing = false;
};

// Each row holds the long name, the short letter or 0, and whether a value follows. A long option
// may be shortened as long as one row matches, so a new name can make an old abbreviation
// ambiguous: --max-ti means max-tiles, while --max-t also fits max-triangles.
constexpr OptionSpec kOptions[] = {
    {"format", 0, true},         {"scale", 0, true},         {"crs", 0, true},
    {"origin", 0, true},         {"elevation", 0, true},     {"sea-as", 0, true},
    {"fill-missing", 0, false},  {"mesh", 0, true},          {"solid", 0, true},
    {"density", 0, true},        {"sea", 0, true},           {"name", 0, true},
    {"output", 'o', true},       {"quiet", 'q', false},      {"ratio", 0, true},
    {"surface", 0, true},        {"resolution", 0, true},    {"bbox", 0, true},
    {"step", 0, true},           {"list", 0, false},         {"strict", 0, false},
    {"datum-grid", 0, true},     {"max-tiles", 0, true},     {"formats", 0, false},
    {"max-error", 0, true},      {"max-triangles", 0, true}, {"max-points", 0, true},
    {"compress", 0, true},       {"tile-size", 0, true},     {"height-range", 0, true},
    {"preview", 0, true},        {"preview-size", 0, true},  {"split", 0, true},
    {"skip-existing", 0, false},
};

// --preview-size: decimal digits only, 1 to the largest picture; an error text or "".
std::string ApplyPreviewSize(const std::string& value, MeshRequest& request) {
  // Built before the checks because each of them refuses with the same text.
  const std::string refusal = "--preview-size must be a width in pixels, 1 to " +
                              std::to_string(preview::kMaxWidth) + ", not '" + value + "'";
  // Five digits at most keep the sum below from overflowing: the largest it can reach is 99999.
  // Leading zeros count towards the five, so 00640 is read as 640.
  if (value.empty() || value.size() > 5) return refusal;
  int width = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return refusal;
    width = width * 10 + (c - '0');
  }
  if (width < 1 || width > preview::kMaxWidth) return refusal;
  request.preview_width = width;
  request.preview_width_given = true;
  return "";
}

// A decimal number that fills the whole text.
std::optional<double> ParseNumber(std::string_view text) {
  double value = 0;
  if (text.empty()) return std::nullopt;
  const char* end = text.data() + text.size();
  // from_chars ignores the locale, so the decimal point is a dot everywhere, and it skips no
  // leading space or plus sign. Comparing ptr with end refuses trailing text such as "5m". It does
  // accept the words inf and nan, which the isfinite test turns away, so callers can compare the
  // result without thinking of either.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Apply(std::string_view option, const std::string& value, MeshRequest& request) {
  // Notes which options were typed, whatever their values: an option given with its default value
  // would otherwise leave no trace in the request. The names go into two lists, one for FGD DEM
  // input and one for 50 m tiles, before the value is looked at.
  if (option == "resolution" || option == "bbox" || option == "step") {
    request.fgd_options.emplace_back(option);
  } else if (option == "elevation" || option == "fill-missing" || option == "max-tiles" ||
             option == "strict") {
    request.tile_options.emplace_back(option);
  }
  // A true result means the shared handler has taken the option, and its error, empty on success,
  // is the final answer. Options it does not take go on to the branches below.
  if (std::string error; ApplySharedOption(option, value, request, &error)) return error;
  if (option == "resolution") {
    if (value == "5" || value == "10")
      request.fgd.resolution_m = std::stoi(value);
    else
      return Tr("--resolution must be 5 or 10 (metres), not '%s'", {value});
  } else if (option == "bbox") {
    request.fgd.bbox = value;
    // The box is kept as text and only tested here, so a mistyped one is refused before any input
    // is opened.
    if (std::string error = CheckFgdRequest(request.fgd); !error.empty()) return error;
  } else if (option == "step") {
    const auto step = ParseNumber(value);
    // The upper bound keeps the cast to int in range. Whole numbers in other spellings pass, such
    // as 1e3 for 1000, while 2.5 fails the floor comparison.
    if (!step || *step < 1 || *step > 1e6 || *step != std::floor(*step))
      return Tr("--step must be a whole number of points, 1 or more, not '%s'", {value});
    request.fgd.step = static_cast<int>(*step);
  } else if (option == "preview") {
    if (value.empty()) return "--preview needs a file name for the picture (PNG)";
    request.preview = value;
  } else if (option == "preview-size") {
    return ApplyPreviewSize(value, request);
  } else if (option == "split") {
    if (value == "primary")
      request.split = convert::SplitLevel::kPrimary;
    else if (value == "secondary")
      request.split = convert::SplitLevel::kSecondary;
    else
      return Tr("--split must be primary (80 km meshes) or secondary (10 km meshes), not '%s'",
                {value});
  } else if (option == "skip-existing") {
    request.skip_existing = true;
  } else if (option == "list") {
    request.list = true;
  } else if (option == "format") {
    request.chosen = convert::FormatNamed(value);
    if (request.chosen == nullptr)
      return Tr("--format must be %s, not '%s'", {convert::FormatNameList(", ", " or "), value});
  } else if (option == "scale") {
    // Nothing is stored, since real positions are the only scale these outputs have; the option is
    // accepted so that it can be spelled out.
    if (value != "true") return Tr("--scale must be true (real positions), not '%s'", {value});
  } else if (option == "crs") {
    request.crs = geo::ParseZoneCode(value);
    // Zero is the parser's answer for text that names no supported zone, so it cannot be used as a
    // code.
    if (request.crs == 0) {
      return Tr(
          "--crs must be a Japan Plane Rectangular zone, EPSG:30161-30179 (Tokyo), "
          "EPSG:2443-2461 (JGD2000) or EPSG:6669-6687 (JGD2011), not '%s'",
          {value});
    }
  } else if (option == "datum-grid") {
    // Repeating this option adds another grid in the order typed, whereas repeating --crs or
    // --origin replaces the earlier value.
    request.datum_grids.push_back(value);
  } else if (option == "origin") {
    // East comes first. Without a comma the first substr takes the whole text and north stays
    // empty, so "100" is refused. Only the first comma splits: "1,2,3" leaves "2,3" for north,
    // which ParseNumber rejects because of the text after the 2.
    const std::size_t comma = value.find(',');
    const auto east = ParseNumber(std::string_view(value).substr(0, comma));
    const auto north = comma == std::string::npos
                           ? std::nullopt
                           : ParseNumber(std::string_view(value).substr(comma + 1));
    if (!east || !north) return Tr("--origin must be E,N in metres (e.g. 0,0), not '%s'", {value});
    request.origin = geo::PlanePoint{*east, *north};
  } else if (option == "elevation") {
    if (value == "exact")
      request.elevation = grid::ElevationRule::kExact;
    else if (value == "whole" || value == "dxf")
      request.elevation = grid::ElevationRule::kFourCharacters;
    else
      return Tr("--elevation must be exact or whole, not '%s'", {value});
  } else if (option == "sea-as") {
    if (value == "value")
      request.sea_as = mesh::SeaAs::kValue;
    else if (value == "hole")
      request.sea_as = mesh::SeaAs::kHole;
    else
      return Tr("--sea-as must be value or hole, not '%s'", {value});
  } else if (option == "fill-missing") {
    request.fill_missing = true;
  } else if (option == "max-tiles") {
    // At most the whole secondary mesh grid (800 x 800 meshes).
    const auto tiles = ParseNumber(value);
    // The missing value is tested first, as the comparisons after it read the number. The upper
    // bound also keeps the cast to int in range.
    if (!tiles || *tiles < 1 || *tiles > 640000 || *tiles != std::floor(*tiles))
      return Tr("--max-tiles must be a whole number of tiles, 1 or more, not '%s'", {value});
    request.max_tiles = static_cast<int>(*tiles);
    request.max_tiles_given = true;
  } else if (option == "mesh") {
    // Format-specific options set a bit as well as their value, so that the request shows they
    // were given even when the value equals a default. The bit is set before the value is checked,
    // which does no harm because a bad value ends the whole command.
    request.options_given |= convert::kMeshOption;
    if (value == "faces" || value == "3dface")
      request.dxf_mesh = mesh::DxfMesh::kFaces;
    else if (value == "polyface")
      request.dxf_mesh = mesh::DxfMesh::kPolyface;
    else if (value == "bezier")
      request.dxf_mesh = mesh::DxfMesh::kBezier;
    else
      return Tr("--mesh must be faces, polyface or bezier, not '%s'", {value});
  } else if (option == "solid") {
    request.options_given |= convert::kSolidOption;
    request.solid = ParseNumber(value);
    if (!request.solid || *request.solid <= 0) {
      return Tr("--solid needs the base depth in metres below the lowest point (> 0), not '%s'",
                {value});
    }
  } else if (option == "max-error") {
    request.options_given |= convert::kMaxErrorOption;
    request.max_error = ParseNumber(value);
    if (!request.max_error || *request.max_error <= 0) {
      return Tr(
          "--max-error needs the largest vertical error in metres (a decimal number > 0), not "
          "'%s'",
          {value});
    }
  } else if (option == "max-triangles" || option == "max-points") {
    const bool triangles = option == "max-triangles";
    request.options_given |= triangles ? convert::kMaxTrianglesOption : convert::kMaxPointsOption;
    const auto count = ParseNumber(value);
    // A double holds every whole number up to 2^53, about 9.0e15, exactly. The limit of 1e15 stays
    // below that, so neither the floor test nor the cast rounds the count.
    if (!count || *count < 1 || *count > 1e15 || *count != std::floor(*count)) {
      return triangles ? Tr("--max-triangles must be a whole number of triangles, 1 or more, "
                            "not '%s'",
                            {value})
                       : Tr("--max-points must be a whole number of points, 1 or more, not '%s'",
                            {value});
    }
    (triangles ? request.max_triangles : request.max_points) = static_cast<std::size_t>(*count);
  } else if (option == "compress") {
    request.options_given |= convert::kCompressOption;
    if (value == "deflate")
      request.compression = raster::TiffCompression::kDeflate;
    else if (value == "zstd")
      request.compression = raster::TiffCompression::kZstd;
    else
      return "--compress must be deflate or zstd, not '" + value + "'";
  } else if (option == "tile-size") {
    request.options_given |= convert::kTileSizeOption;
    if (value == "256" || value == "512")
      request.tile_size = std::stoi(value);
    else
      return "--tile-size must be 256 or 512 (cells), not '" + value + "'";
  } else if (option == "height-range") {
    request.options_given |= convert::kHeightRangeOption;
    const std::size_t comma = value.find(',');
    const auto low = ParseNumber(std::string_view(value).substr(0, comma));
    const auto high = comma == std::string::npos
                          ? std::nullopt
                          : ParseNumber(std::string_view(value).substr(comma + 1));
    // Written as "not above" so that equal ends are refused too: 100,100 spans no height, while
    // 0,4000 passes.
    if (!low || !high || !(*high > *low)) {
      return "--height-range must be LOW,HIGH in metres with LOW below HIGH (e.g. 0,4000), not '" +
             value + "'";
    }
    request.height_range = std::make_pair(*low, *high);
  } else if (option == "ratio") {
    // This option and --surface belong to the plain DXF output. They stand in kOptions so that the
    // user reads why they do not fit, instead of being told that the option is unknown.
    return Tr("--ratio does not apply to true-scale outputs (--format): positions are real");
  } else if (option == "surface") {
    return Tr(
        "--surface is for the plain DXF output; with --format dxf use --mesh "
        "faces|polyface|bezier");
  }
  // Reached after a branch has stored its value. An option listed in kOptions that has no branch
  // here and is not taken by ApplySharedOption would also end here, accepted without effect, so a
  // new row needs a handler as well.
  return "";
}

// A folder of 50 m tiles among the inputs: a folder is searched for FGD DEM data only (tiles are
// named one by one), so such a folder is refused with that reason rather than read as FGD DEM
// input that holds none. A folder with FGD DEM files, or with folders inside, is left to the
// search. Empty when there is none.
std::string Parse(const std::vector<std::string>& arguments, MeshRequest& request) {
  // Operands are collected straight into the inputs. The scan stops at the first bad option,
  // leaving the request partly filled, so it must not be used once an error comes back.
  const std::string error = ScanOptions(
      kOptions, arguments,
      [&request](std::string_view name, const std::string& value) {
        return Apply(name, value, request);
      },
      request.inputs);
  if (!error.empty()) return error;
  if (request.inputs.empty()) return Tr("no tile files given");
  // Checks of one option against another wait until the scan is over, because the options may come
  // in any order.
  if (request.max_tiles_given && !request.fill_missing) {
    return Tr(
        "--max-tiles applies with --fill-missing (tiles that fill their rectangle are at "
        "most %s)",
        {std::to_string(kMaxTiles)});
  }
  if (request.preview_width_given && request.preview.empty())
    return "--preview-size applies with --preview OUT.png";
  if (request.skip_existing && !request.split) return Tr("--skip-existing applies with --split");
  // A listing needs neither an output nor a format, so it leaves before the checks that demand
  // them. RunMeshCommand supplies a format afterwards if none was named.
  if (request.list) {
    if (!request.preview.empty()) return "--preview draws a grid; --list only lists it";
    if (request.split) return Tr("--split writes a file per mesh; --list only lists the input");
    return "";
  }
  // A batch: the folder and the format, each output's own checks when it is written.
  if (request.split) {
    if (request.output.empty()) return Tr("--split needs the folder to write into: -o FOLDER");
    if (request.output == "-") {
      return Tr(
          "--split writes one file per mesh into the folder -o names, not to standard output");
    }
    if (!request.preview.empty())
      return Tr("--preview draws one grid; it does not apply with --split");
    // A folder name has no extension to derive a format from, so a batch needs --format itself.
    if (request.chosen == nullptr) {
      return Tr("--split needs --format %s: the dialog's DXF is written as one rectangle of tiles",
                {convert::FormatNameList("|", "|")});
    }
    request.format = request.chosen;
    return convert::RequestRefusal(request);
  }
  // The preview alone: the grid as the true-scale formats read it, without an export.
  if (!request.preview.empty() && request.chosen == nullptr && request.output.empty()) {
    // Takes the first format in the table that reads grid rows: once request.format has been
    // replaced, the comparison with the dialog's DXF fails for the later ones. A format other than
    // the dialog's DXF is left as it is.
    for (const convert::Format& format : convert::Formats()) {
      if (request.format == &convert::DialogDxf() && format.input == convert::InputShape::kGridRows)
        request.format = &format;
    }
    return convert::RequestRefusal(request);
  }
  // Two outputs on one stream would mix their bytes. This test comes before the general one below,
  // which would also match but speak of a file.
  if (request.preview == "-" && request.output == "-")
    return "--preview - and -o - would both write to standard output";
  if (!request.preview.empty() && request.preview == request.output)
    return "--preview and -o name the same file";
  // Without --format, an output whose extension names a true-scale format.
  if (request.chosen == nullptr) {
    // An explicit --format wins over the extension, so the path is consulted only without one.
    // Formats made from tile lines are passed over because they belong to the plain DXF command.
    const convert::Format* named = convert::FormatOfPath(request.output);
    if (named != nullptr && named->input != convert::InputShape::kTileLines) request.chosen = named;
  }
  if (request.chosen == nullptr)
    return Tr("--format %s is needed for a true-scale output", {convert::FormatNameList("|", "|")});
  request.format = request.chosen;
  if (request.output.empty())
    return Tr("no output file given (use -o FILE, or -o - for standard output)");
  return convert::RequestRefusal(request);
}

}  // namespace

bool MeshOutputsAvailable() { return true; }

int RunMeshCommand(const std::vector<std::string>& arguments) {
  // Help and the format table are looked for before parsing, so they are shown even when another
  // option on the line is wrong. After "--" the same words are file names.
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") {
      std::fputs(UsageText(true).c_str(), stdout);
      return EndOfPrinting();
    }
    if (argument == "--formats") {
      std::fputs(FormatsText().c_str(), stdout);
      return EndOfPrinting();
    }
  }
  MeshRequest request;
  const std::string error = Parse(arguments, request);
  if (!ToNativePaths(request.inputs, request.output)) return kExitRefused;
  // The preview goes in the output's place with an empty input list, which gives it the same
  // conversion and the same treatment of "-" as the output file.
  if (std::vector<std::string> none; !ToNativePaths(none, request.preview)) return kExitRefused;
  if (!error.empty()) {
    Fail(error);
    std::fputs(Tr("Try 'tolven-convert --help' for more information.\n"), stderr);
    return kExitRefused;
  }
  // A listing describes the inputs as the true-scale formats read them, whichever is asked for.
  if (request.list) {
    // Without --format the first format that reads grid rows is taken; setting chosen stops the
    // later ones from replacing it.
    for (const convert::Format& format : convert::Formats()) {
      if (request.chosen == nullptr && format.input == convert::InputShape::kGridRows)
        request.chosen = &format;
    }
    request.format = request.chosen;
  }
  if (request.split) {
    convert::SplitRequest split;
    // The level and the skip flag exist only in MeshRequest, so they are handed over one by one
    // beside the request itself.
    split.request = request;
    split.level = *request.split;
    split.skip_existing = request.skip_existing;
    return RunAndShowSplit(split, request.quiet);
  }
  return RunAndShowExport(request, request.quiet);
}

}  // namespace tolven::cli
