/*
 * Turns the arguments of tolven-convert into a Request and composes the text of --help.
 * ParseArguments hands kOptions and a callback to ScanOptions; the callback passes each option to
 * Apply, which tries ApplySharedOption first and the command's own options after it. Once the scan
 * is over, ParseArguments checks what concerns the command line as a whole: the tiles and the
 * output. UsageText shares no state with the parser; it joins fixed passages with rows built from
 * convert::Formats(), and it also describes options, such as --crs, that have no entry in
 * kOptions.
 */
#include "cli/cli_arguments.h"

#include <string_view>

#include "cli/option_scan.h"
#include "convert/formats.h"
#include "dxf/surface_writers.h"
#include "options/conversion_options.h"
#include "text/message_catalog.h"

namespace tolven::cli {
namespace {

// The long name, the short letter (0 for none) and whether the option takes a value. Apply and
// ApplySharedOption compare against the long names, so -o has to reach them as output. An entry
// added here also needs a branch in one of the two: Apply returns no error for a name it does not
// know, and the option would be accepted without effect.
constexpr OptionSpec kOptions[] = {
    {"surface", 0, true}, {"density", 0, true},    {"ratio", 0, true},    {"sea", 0, true},
    {"name", 0, true},    {"output", 'o', true},   {"quiet", 'q', false}, {"list", 0, false},
    {"help", 'h', false}, {"version", 'V', false}, {"strict", 0, false},  {"formats", 0, false},
};

// The surface a --surface value names: a surface's name in the writers' table, or "3dface".
std::optional<SurfaceType> SurfaceTypeFromName(std::string_view name) {
  // This spelling is matched by hand, ahead of the table; the error text in Apply offers only
  // faces and bezier.
  if (name == "3dface") return SurfaceType::kFaces;
  // A surface added to the table is accepted here at once, but the error text in Apply and the
  // --surface line of the help name the choices by hand and have to be extended with it.
  for (const SurfaceKind& kind : SurfaceKinds()) {
    if (kind.cli_name == name) return kind.type;
  }
  return std::nullopt;
}

// Applies one option; returns an error text or "".
std::string Apply(std::string_view option, const std::string& value, Request& request) {
  // ApplySharedOption returns true when the option is one of its own, whether or not the value was
  // good, so this returns its error text or an empty string and skips the chain below. For
  // --density 1/3 that is the error text, for --density 1/2 the empty string. When it returns
  // false, error was never written and the command's own options follow.
  if (std::string error; ApplySharedOption(option, value, request, &error)) return error;
  if (option == "surface") {
    const std::optional<SurfaceType> type = SurfaceTypeFromName(value);
    if (!type) return Tr("--surface must be faces or bezier, not '%s'", {value});
    request.surface_type = *type;
  } else if (option == "ratio") {
    // Kept as text and not checked to be a number, so code that uses request.ratio cannot assume
    // digits.
    request.ratio = value;
  } else if (option == "list") {
    request.mode = Mode::kList;
  } else if (option == "help") {
    request.mode = Mode::kHelp;
  } else if (option == "version") {
    request.mode = Mode::kVersion;
  } else if (option == "formats") {
    request.mode = Mode::kFormats;
  }
  return "";
}

}  // namespace

// The request is meant for use only when error is empty; after a usage error it still holds
// whatever was applied before. Each option overwrites its field, so with --ratio 100 --ratio 120
// the one applied last counts.
ParseResult ParseArguments(const std::vector<std::string>& arguments) {
  ParseResult result;
  Request& request = result.request;
  // Stays set once --help, --version or --formats was seen, because the mode alone could be
  // overwritten by a later --list. All three answer without input, so they also skip the checks
  // after the scan.
  bool help_or_version = false;
  result.error = ScanOptions(
      kOptions, arguments,
      [&](std::string_view name, const std::string& value) {
        // Taken before Apply, since a --list that follows --help overwrites the mode. For --help
        // --list, before is kHelp, Apply sets kList and the callback restores kHelp; for --list
        // --help, kHelp replaces kList by itself. Between --help, --version and --formats the last
        // one applied stays.
        const Mode before = request.mode;
        std::string error = Apply(name, value, request);
        if (request.mode == Mode::kHelp || request.mode == Mode::kVersion ||
            request.mode == Mode::kFormats)
          help_or_version = true;
        // --help and --version win over --list, whatever the order.
        if (help_or_version && request.mode == Mode::kList) request.mode = before;
        return error;
      },
      request.tiles);
  // A scan error goes ahead of the help: it is returned even when --help was seen too.
  if (!result.error.empty()) return result;
  if (help_or_version) return result;
  // Both remaining modes, converting and listing, need at least one tile; only converting needs an
  // output, so --list 533945.mem is complete without -o. The output is empty here only when no -o
  // was applied, as ApplySharedOption refuses an empty value.
  if (request.tiles.empty()) {
    result.error = Tr("no tile files given");
  } else if (request.mode == Mode::kConvert && request.output.empty()) {
    result.error = Tr("no output file given (use -o FILE.dxf, or -o - for standard output)");
  }
  return result;
}

std::string UsageText(bool mesh_outputs) {
  // The passages up to the mesh_outputs test go into both variants of the help. Columns are
  // aligned by spaces inside the literals: where the option is short enough its description starts
  // after 26 characters, and the format rows built further down are indented by 26 spaces to
  // match.
  std::string text =
      Tr("Usage: tolven-convert [OPTION]... -o OUT.dxf TILE...\n"
         "       tolven-convert --format FORMAT [OPTION]... -o OUT INPUT...\n"
         "       tolven-convert --list INPUT...\n"
         "Turn Japanese elevation data into 3D terrain models. Reads the 50 m elevation\n"
         "mesh tiles (TILE, e.g. 533945.mem) and GSI's 5 m and 10 m FGD DEM downloads\n"
         "(XML, ZIP, ZIPs of ZIPs or folders; with --format). Writes the DXF terrain\n"
         "surface of the window program (3DFACEs or one Bezier mesh, in millimetres), or\n"
         "with --format a true-scale DXF, STL, OBJ or glTF model in metres in a Japan\n"
         "Plane Rectangular zone, its CRS and origin written in the file.\n"
         "\n"
         "Examples:\n"
         "  # a solid for a 3D print from a GSI download, its base 20 m below the lowest\n"
         "  tolven-convert --format stl --solid 20 -o 533945.stl \\\n"
         "      FG-GML-533945-DEM10B-20161001.zip\n"
         "  # a terrain for Blender, sea left open\n"
         "  tolven-convert --format glb --sea-as hole -o ridge.glb 5339*.mem\n"
         "  # a DXF for CAD in metres in the JGD2011 zone IX\n"
         "  tolven-convert --format dxf --mesh polyface --crs EPSG:6677 -o cad.dxf \\\n"
         "      5339*.mem\n");
  // The defaults quoted for --surface, --density and --ratio repeat the initial values in Request
  // and are not read from it, so a changed default has to be edited in both places.
  text +=
      Tr("\n"
         "The window program's DXF (without --format, or -o OUT.dxf):\n"
         "  --surface faces|bezier  3DFACE sheet (default) or one Bezier polygon mesh\n"
         "  --density 1/1|1/2|1/4   every point (default), every second or every fourth point\n"
         "  --ratio PERCENT         west-east stretch in per cent (default 100)\n"
         "  --sea TEXT              elevation text for sea points (default -9999)\n"
         "  --name TEXT             layer name (default: the north-western tile's map name)\n"
         "  -o, --output FILE       the DXF file to write; - writes to standard output\n"
         "  -q, --quiet             no progress bar\n"
         "      --strict            refuse a file that does not look like a tile (no data\n"
         "                          lines, a header not of its mesh, fields that are not\n"
         "                          numbers); without it such a file is converted as it\n"
         "                          reads, with a warning\n"
         "      --list              print the tile grid and the map names, write nothing\n"
         "      --formats           list the output formats: name, extension, what it writes\n"
         "  -h, --help              show this help and exit\n"
         "  -V, --version           show the version and exit\n"
         "\n"
         "Tiles must form a full rectangle of neighbouring meshes (at most 64); a single tile\n"
         "is always accepted; a folder stands for the tiles in it. Text options are UTF-8 and\n"
         "are written to the file as cp932.\n"
         "Ctrl-C stops the conversion and leaves a well-formed, incomplete file.\n");
  // This branch closes the text itself, with its own copy of the exit status line, because the
  // other copy belongs to the long return below. A change to the exit codes touches both.
  if (!mesh_outputs) {
    return text + Tr("\n"
                     "This build has no true-scale outputs (--format) and reads no FGD DEM data "
                     "(XML or\n"
                     "ZIP): such input is refused.\n"
                     "\n"
                     "Exit status: 0 done, 1 failed or interrupted, 2 bad usage or refused "
                     "input.\n");
  }
  std::string formats;
  for (const convert::Format& format : convert::Formats()) {
    // An entry without a name cannot be asked for with --format; FormatsText lists it as (none).
    if (format.name.empty()) continue;
    std::string line =
        "                          " + std::string(format.name) + ": " + std::string(format.writes);
    formats += line + "\n";
  }
  const std::string names = convert::FormatNameList("|", "|");
  std::string extensions;  // those that name a true-scale format
  for (const convert::Format& format : convert::Formats()) {
    // Without --format a .dxf output takes the dialog's DXF, so that extension names no true-scale
    // format and stays out of the list, even for a format that has a name.
    if (format.name.empty() || format.extension == convert::DialogDxf().extension) continue;
    extensions += (extensions.empty() ? "." : ", .") + std::string(format.extension);
  }
  // The holes of the first passage are filled in order, so the arguments must keep the sequence
  // names, names, extensions, formats; names is given twice because it appears twice. No newline
  // follows the last hole, since each row in formats already ends with one.
  return text +
         Tr("\n"
            "True-scale outputs (--format), in metres in a Japan Plane Rectangular zone:\n"
            "       tolven-convert [--format %s] [OPTION]... -o OUT TILE...\n"
            "  --format %s  the format (in any case); without it, the\n"
            "                          output's extension names it (%s):\n"
            "%s",
            {names, names, extensions, formats}) +
         Tr("  --scale true            every point at its real position (the only scale)\n"
            "  --crs EPSG:CODE         30161-30179 (Tokyo datum), 2443-2461 (JGD2000) or "
            "6669-6687\n"
            "                          (JGD2011); a change of datum is named on standard error,\n"
            "                          with its accuracy, and in the file; default: the Tokyo "
            "zone\n"
            "                          that holds the grid's centre\n"
            "  --datum-grid FILE       change the datum by GSI's TKY2JGD.par (Tokyo - JGD2000) or "
            "a\n"
            "                          PatchJGD .par file (JGD2000 - JGD2011) instead of PROJ; "
            "once\n"
            "                          for each file; a point without parameters is refused\n"
            "  --origin E,N            subtracted from every position and written in the file\n"
            "                          (default: the grid's south-western point, whole metres;\n"
            "                          0,0 keeps absolute coordinates)\n"
            "  --elevation whole|exact first four characters as metres (default) or the 0.1 m "
            "digit\n"
            "  --sea-as value|hole     sea at the --sea value (default) or left open\n"
            "  --fill-missing          accept a rectangle with missing tiles, read as sea; with\n"
            "                          --list, the rectangle with its missing tiles\n"
            "  --max-tiles N           with --fill-missing: the rectangle may span N tiles, those\n"
            "                          missing included (default 64)\n"
            "  --mesh faces|polyface|bezier  DXF: 3DFACEs (default), polyface meshes of at most\n"
            "                          32767 vertices, or Bezier meshes of at most 256 x 256\n"
            "  --solid BASE            STL: a watertight solid, its base BASE metres below the\n"
            "                          lowest point (walls and base follow a simplified "
            "surface)\n"
            "  --max-error METRES      a simplified surface (TIN): no grid point farther than\n"
            "                          METRES vertically from it; holes and the data's outline\n"
            "                          are kept exactly (every format but the dialog's DXF)\n"
            "  --max-triangles N       with --max-error: at most N triangles\n"
            "  --max-points N          with --max-error: at most N points\n"
            "  --density, --sea, --name, -o, -q and --strict work as above; --ratio and --surface\n"
            "  do not apply. An interrupted or failed true-scale output leaves no file behind.\n"
            "\n"
            "GSI's 5 m and 10 m DEM downloads (FGD GML XML files, their ZIPs, ZIPs of ZIPs or\n"
            "folders of them, recognised by content) go to the true-scale outputs as one mosaic,\n"
            "on the datum of the files (default zone: the JGD2011 one of the grid's centre):\n"
            "       tolven-convert --format FORMAT [OPTION]... -o OUT DEM...\n"
            "       tolven-convert --list DEM...\n"
            "  --resolution 5|10       the mosaic's grid (default: the finest present); finer "
            "data\n"
            "                          wins where both exist, the coarser fills the rest\n"
            "  --bbox LAT1,LON1,LAT2,LON2  only the points in this box (decimal degrees)\n"
            "  --step N                every N-th point in both directions (default 1)\n"
            "  --sea METRES            the height of sea points (default 0)\n"
            "\n") +
         Tr("Raster outputs: the grid's points as they are, as cells on the latitude and "
            "longitude\n"
            "of the data's datum (50 m tiles or FGD DEM input):\n"
            "       tolven-convert --format tif|png [OPTION]... -o OUT TILE|DEM...\n"
            "  tif: one Float32 band of metres, no data -9999 (sea too with --sea-as hole), on\n"
            "  EPSG:4301, 4612 or 6668 by datum; png: heights scaled to 0-65535 (no data 0), with\n"
            "  a .pgw world file beside it.\n"
            "  --compress deflate|zstd tif: how the tiles are compressed (default deflate)\n"
            "  --tile-size 256|512     tif: the tiles' size in cells (default 512)\n"
            "  --height-range LOW,HIGH png: the heights 0 and 65535 stand for (default: the\n"
            "                          grid's lowest and highest)\n"
            "  --crs, --origin and --datum-grid do not apply: reproject a GeoTIFF with gdalwarp.\n"
            "\n") +
         Tr("A picture of the grid (tiles or FGD DEM data), alone or beside a true-scale output,\n"
            "whose options then apply to both:\n"
            "       tolven-convert --preview OUT.png [OPTION]... INPUT...\n"
            "  --preview OUT.png       shaded relief with a height tint, sea and no data in "
            "colours\n"
            "                          of their own, mesh lines and codes, a scale bar and a "
            "north\n"
            "                          arrow (8-bit RGB PNG); the grid's facts on standard error\n"
            "  --preview-size WIDTH    its width in pixels, 1 to 16384 (default 1000)\n"
            "\n") +
         Tr("Batches: one output per mesh, for any --format, into a folder:\n"
            "       tolven-convert --format FORMAT --split LEVEL [OPTION]... -o FOLDER INPUT...\n"
            "  --split primary|secondary  one file per primary (80 km, 4-digit code) or secondary\n"
            "                          (10 km, 6-digit) mesh the input reaches, named by its code\n"
            "                          (533945.tif); several written at once; FOLDER is made if\n"
            "                          missing (one level). Meshes of the true-scale formats "
            "share\n"
            "                          one zone and origin and their neighbours' edge points\n"
            "  --skip-existing         with --split: leave the files already there (a stopped\n"
            "                          batch resumes); a mesh that fails is named, the others are\n"
            "                          written (exit status 1)\n"
            "\n") +
         Tr("Exit status: 0 done, 1 failed or interrupted, 2 bad usage or refused input.\n");
}

}  // namespace tolven::cli
