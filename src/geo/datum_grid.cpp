/*
 * Turns the text of a datum-shift grid into a hash table of mesh-corner parameters, then
 * interpolates a point's shift from it. Read checks the head of a file and hands the text to
 * Parse, which tells the kind of grid by the line where the parameters begin and refuses the whole
 * file at the first bad line. ParseParameterLine serves both, so they agree on what a parameter
 * line is. Shift looks up four corners through Find and keeps them in the caller's Cell; MissingAt
 * repeats that lookup to word a refusal. Parse fills the table before it hands the grid out, and
 * the lookups only read it, so the pointers a Cell keeps stay good while the grid lives.
 */
#include "geo/datum_grid.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/file_system.h"
#include "text/message_pattern.h"

namespace tolven::geo {
namespace {

constexpr double kRowsPerDegree = 120.0;    // third meshes: 30" of latitude
constexpr double kColumnsPerDegree = 80.0;  // 45" of longitude
constexpr double kWestOfMeshes = 100.0;     // the codes count longitude from 100 degrees east

// The header lines before the first parameter line.
constexpr int kTky2jgdHeaderLines = 2;
constexpr int kPatchJgdHeaderLines = 16;

// Columns stay below 8000, so a factor of 100000 keeps the keys of two meshes apart: row 4281,
// column 3181 gives 428103181.
std::int64_t Key(std::int64_t row, std::int64_t column) { return row * 100000 + column; }

// The carriage return counts as blank because the file is opened in binary mode: lines ending in
// CR LF would otherwise carry it into their last field.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The whitespace-separated fields of a line.
std::vector<std::string_view> Fields(std::string_view line) {
  // The fields are views into the line, so they must not outlive its text.
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Trailing blanks bring the loop here with nothing after them; the test keeps an empty field
    // from being added.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// A field for a message: printable ASCII, at most 24 characters.
std::string Quoted(std::string_view field) {
  std::string text = "'";
  for (std::size_t i = 0; i < field.size() && i < 24; ++i) {
    // Works byte by byte, so a character of several UTF-8 bytes shows as several question marks.
    // The unsigned type keeps bytes from 0x80 up from turning negative.
    const unsigned char c = static_cast<unsigned char>(field[i]);
    text += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  return text + (field.size() > 24 ? "...'" : "'");
}

// A shift in seconds: a finite decimal number, less than a degree (no change of datum moves a
// point that far; a larger value is a damaged file).
bool ParseSeconds(std::string_view field, double* value) {
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, *value);
  // The whole field must be consumed, so "1.5x" is refused. from_chars also reads "inf" and "nan",
  // which is why finiteness is tested as well.
  return ec == std::errc() && ptr == end && std::isfinite(*value) && std::fabs(*value) < 3600.0;
}

// One parameter line: the mesh code and one or two values. False with *reason when it is none.
struct ParameterLine {
  std::int64_t row = 0, column = 0;
  double value[2] = {0.0, 0.0};
  int values = 0;
};
bool ParseParameterLine(std::string_view line, ParameterLine* out, std::string* reason) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.empty()) {
    *reason = "empty";
    return false;
  }
  std::int64_t code = 0;
  // The length is settled before any digit is added up: a field of another length leaves code at
  // 0, and eight digits cannot overflow it.
  bool digits = fields[0].size() == 8;
  for (const char c : fields[0]) {
    if (c < '0' || c > '9') digits = false;
    if (digits) code = code * 10 + (c - '0');
  }
  if (!digits || !ThirdMeshOfCode(code, &out->row, &out->column)) {
    *reason = FillHoles(N_("%s is no third-mesh code (8 digits)"), {Quoted(fields[0])});
    return false;
  }
  if (fields.size() < 2) {
    *reason = N_("no parameter after the mesh code");
    return false;
  }
  if (fields.size() > 3) {
    *reason = N_("more than two values after the mesh code");
    return false;
  }
  // One value passes here although a grid needs two: Parse uses the count to recognise a file of
  // height corrections and to name a line whose second value is missing.
  out->values = static_cast<int>(fields.size()) - 1;
  for (int k = 0; k < out->values; ++k) {
    if (!ParseSeconds(fields[static_cast<std::size_t>(k) + 1], &out->value[k])) {
      *reason = FillHoles(N_("%s is not a number of seconds (under 3600)"),
                          {Quoted(fields[static_cast<std::size_t>(k) + 1])});
      return false;
    }
  }
  return true;
}

}  // namespace

std::int64_t ThirdMeshCode(std::int64_t row, std::int64_t column) {
  if (row < 0 || column < 0 || row >= 100 * 80 || column >= 100 * 80) return -1;
  // The digits interleave row and column: two each for the first mesh (80 rows or columns), one
  // each for the second (10), one each for the third. Row 4281 is 53, 4, 1 and column 3181 is 39,
  // 6, 1, which gives 53394611.
  return row / 80 * 1000000 + column / 80 * 10000 + row % 80 / 10 * 1000 + column % 80 / 10 * 100 +
         row % 10 * 10 + column % 10;
}

bool ThirdMeshOfCode(std::int64_t code, std::int64_t* row, std::int64_t* column) {
  if (code < 0 || code > 99999999) return false;
  const std::int64_t p = code / 1000000, u = code / 10000 % 100, q = code / 1000 % 10,
                     v = code / 100 % 10, r = code / 10 % 10, w = code % 10;
  // A first mesh has only eight second meshes each way. A digit of 8 or 9 would run into the next
  // first mesh and give one mesh two codes: 5339 80 00 would land on row 4320, which is where 54
  // begins.
  if (q > 7 || v > 7) return false;
  *row = p * 80 + q * 10 + r;
  *column = u * 80 + v * 10 + w;
  return true;
}

std::string PositionText(double lat, double lon) {
  char text[64];
  // Seven decimals of a degree are about a centimetre of latitude.
  std::snprintf(text, sizeof text, "%.7f N %.7f E", lat, lon);
  return text;
}

std::unique_ptr<DatumGrid> DatumGrid::Read(const std::string& path, std::string* error) {
  // The path is the command line's UTF-8 (on Windows a narrow file name would be read in the
  // ANSI code page).
  const std::filesystem::path file_path = platform::FileSystemPathOfUtf8(path);
  // With an error code the folder test does not throw; a path that cannot be examined counts as no
  // folder and goes on to the open below.
  std::error_code ec;
  if (std::filesystem::is_directory(file_path, ec)) {
    *error = FillHoles(N_("--datum-grid %s: is a folder, not a parameter file"), {path});
    return nullptr;
  }
  std::ifstream file(file_path, std::ios::binary);
  if (!file) {
    *error = FillHoles(N_("--datum-grid %s: cannot be opened"), {path});
    return nullptr;
  }
  // The header and the line after it first (at most 64 KiB): a file that is no parameter file
  // (a DEM, a ZIP given by mistake) is refused from them without being read whole.
  constexpr std::size_t kHeadBytes = 64 * 1024;
  std::string text(kHeadBytes, '\0');
  file.read(text.data(), static_cast<std::streamsize>(kHeadBytes));
  // A file shorter than the buffer ends the read early; only the bytes that arrived are kept, not
  // the zero padding.
  text.resize(static_cast<std::size_t>(file.gcount()));
  std::size_t head_end = 0;
  for (int line = 0; line < kPatchJgdHeaderLines + 2 && head_end < text.size(); ++line) {
    const std::size_t newline = text.find('\n', head_end);
    head_end = newline == std::string::npos ? text.size() : newline + 1;
  }
  const std::string_view head = std::string_view(text).substr(0, head_end);
  // Line numbers count from 1 here, as in the messages.
  auto is_parameter_line = [&](int number) {
    std::size_t start = 0;
    for (int i = 1; i < number && start < head.size(); ++i) {
      const std::size_t newline = head.find('\n', start);
      start = newline == std::string_view::npos ? head.size() : newline + 1;
    }
    if (start >= head.size()) return false;
    ParameterLine parameter;
    std::string reason;
    // On a last line without a newline, find gives npos; the count is then larger than what
    // remains, and substr stops at the end.
    return ParseParameterLine(head.substr(start, head.find('\n', start) - start), &parameter,
                              &reason);
  };
  if (!is_parameter_line(kTky2jgdHeaderLines + 1) && !is_parameter_line(kPatchJgdHeaderLines + 1)) {
    // Parse accepts a first parameter line only at 3 or 17, and neither is one in this head, so
    // this call returns null and serves to word the error.
    return Parse(head, path, error);  // refused, as the whole text would be
  }
  // The stream is still good only if the first read filled its 64 KiB. A shorter file has set the
  // fail bit and is already complete in text.
  if (file) text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    *error = FillHoles(N_("--datum-grid %s: cannot be read"), {path});
    return nullptr;
  }
  return Parse(text, path, error);
}

std::unique_ptr<DatumGrid> DatumGrid::Parse(std::string_view text, const std::string& name,
                                            std::string* error) {
  // Blank lines are kept, since the header is recognised by its line count. A newline at the very
  // end adds no empty line.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  auto fail_at = [&](std::size_t line, const std::string& what) {
    *error = FillHoles(N_("--datum-grid %s line %s: %s"), {name, std::to_string(line), what});
    return nullptr;
  };
  // The header's length tells the two kinds apart: the first parameter line is line 3 of
  // TKY2JGD.par, line 17 of a PatchJGD file.
  std::size_t first = 0;
  ParameterLine parameter;
  std::string reason;
  for (std::size_t i = 0; i < lines.size() && first == 0; ++i) {
    // first is a line number from 1, so 0 can mean that none was found.
    if (ParseParameterLine(lines[i], &parameter, &reason)) first = i + 1;
  }
  const std::string layout =
      N_("TKY2JGD.par has 2 header lines, a PatchJGD file 16, then lines of an 8-digit "
         "third-mesh code, dB and dL in seconds");
  if (first == 0) {
    *error = FillHoles(lines.size() > kPatchJgdHeaderLines
                           ? N_("--datum-grid %s: neither line 3 nor line 17 is a parameter line "
                                "(%s)")
                           : N_("--datum-grid %s: no parameter lines (%s)"),
                       {name, layout});
    return nullptr;
  }
  std::unique_ptr<DatumGrid> grid(new DatumGrid);
  grid->name_ = name;
  if (first == kTky2jgdHeaderLines + 1) {
    grid->kind_ = DatumGridKind::kTokyoToJgd2000;
  } else if (first == kPatchJgdHeaderLines + 1) {
    grid->kind_ = DatumGridKind::kJgd2000ToJgd2011;
  } else {
    // The line where the parameters should begin is damaged, or the header is not the format's.
    const std::size_t expected =
        first < kPatchJgdHeaderLines + 1 ? kTky2jgdHeaderLines + 1 : kPatchJgdHeaderLines + 1;
    if (first < expected) {
      return fail_at(first, FillHoles(N_("a parameter line inside the header (%s)"), {layout}));
    }
    // Parsed again for its reason: the scan left the reason of the last line it rejected, which
    // need not be this one. The index is in range because first lies beyond expected.
    ParseParameterLine(lines[expected - 1], &parameter, &reason);
    return fail_at(expected, FillHoles(N_("not a parameter line: %s (%s)"), {reason, layout}));
  }
  ParseParameterLine(lines[first - 1], &parameter, &reason);
  if (parameter.values == 1) {
    *error = FillHoles(
        N_("--datum-grid %s: holds one value a mesh, the height corrections (dH, metres) of a "
           "PatchJGD(H) file; --datum-grid takes the files of latitude and longitude shifts (dB, "
           "dL), and heights are written as the data gives them"),
        {name});
    return nullptr;
  }
  // Remembers the line of each mesh while parsing, so that a repeated mesh can be reported with
  // both places.
  std::unordered_map<std::int64_t, std::size_t> line_of;
  for (std::size_t i = first - 1; i < lines.size(); ++i) {
    const std::size_t number = i + 1;
    if (Fields(lines[i]).empty()) continue;  // blank lines, as at the end of a file
    if (!ParseParameterLine(lines[i], &parameter, &reason)) {
      return fail_at(number, FillHoles(N_("not a parameter line: %s"), {reason}));
    }
    if (parameter.values != 2) return fail_at(number, N_("dL missing after dB"));
    const std::int64_t key = Key(parameter.row, parameter.column);
    // emplace leaves an existing entry alone, so on a duplicate at->second is still the earlier
    // line.
    const auto [at, added] = line_of.emplace(key, number);
    if (!added) {
      return fail_at(number,
                     FillHoles(N_("mesh %s given again (first on line %s)"),
                               {std::to_string(ThirdMeshCode(parameter.row, parameter.column)),
                                std::to_string(at->second)}));
    }
    grid->parameters_.emplace(key, Parameter{parameter.value[0], parameter.value[1]});
  }
  return grid;
}

bool ReadDatumGrids(const std::vector<std::string>& paths,
                    std::vector<std::shared_ptr<const DatumGrid>>* grids, std::string* error) {
  for (const std::string& path : paths) {
    std::unique_ptr<DatumGrid> grid = DatumGrid::Read(path, error);
    if (grid == nullptr) return false;
    // Grids read before a failure stay in the caller's vector.
    grids->push_back(std::move(grid));
  }
  return true;
}

std::string DatumGrid::file_name() const {
  // The name is UTF-8, whose characters never hold the bytes of the separators.
#ifdef _WIN32
  return name_.substr(name_.find_last_of("/\\") + 1);
#else
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0: the whole name is kept.
  return name_.substr(name_.find_last_of('/') + 1);
#endif
}

const DatumGrid::Parameter* DatumGrid::Find(std::int64_t row, std::int64_t column) const {
  // Shift asks for the corners one row north and one column east, so 8000 does occur here at the
  // edge of the codes; it counts as a missing parameter.
  if (row < 0 || column < 0 || row >= 100 * 80 || column >= 100 * 80) return nullptr;
  const auto it = parameters_.find(Key(row, column));
  return it == parameters_.end() ? nullptr : &it->second;
}

bool DatumGrid::Shift(double lat, double lon, double* d_lat, double* d_lon, Cell* cell) const {
  const double y = lat * kRowsPerDegree, x = (lon - kWestOfMeshes) * kColumnsPerDegree;
  // Testing the range before the casts keeps them within what an integer holds. Every false return
  // comes before *d_lat and *d_lon are written, so they keep their old values.
  if (!(y >= 0 && y < 100 * 80 && x >= 0 && x < 100 * 80)) return false;  // NaN too
  const auto row = static_cast<std::int64_t>(y);                          // not negative: the floor
  const auto column = static_cast<std::int64_t>(x);
  // A new Cell starts at row -1, which matches no mesh, so its first point is looked up. Missing
  // corners are kept as null too. The Cell does not record its grid: use one for each grid, or a
  // mesh of the same row and column would answer with the other grid's corners.
  if (row != cell->row || column != cell->column) {
    cell->row = row;
    cell->column = column;
    cell->corner[0] = Find(row, column);
    cell->corner[1] = Find(row, column + 1);
    cell->corner[2] = Find(row + 1, column);
    cell->corner[3] = Find(row + 1, column + 1);
  }
  const Parameter* sw = cell->corner[0];
  const Parameter* se = cell->corner[1];
  const Parameter* nw = cell->corner[2];
  const Parameter* ne = cell->corner[3];
  if (sw == nullptr || se == nullptr || nw == nullptr || ne == nullptr) return false;
  // The fractions are the way north and east within the mesh. At 35.68 N 139.77 E, y and x are
  // about 4281.6 and 3181.6, so t and u are 0.6 and the corners weigh 0.16 (sw), 0.24 (se), 0.24
  // (nw) and 0.36 (ne).
  const double t = y - static_cast<double>(row), u = x - static_cast<double>(column);
  const double b =
      (1 - t) * ((1 - u) * sw->d_lat + u * se->d_lat) + t * ((1 - u) * nw->d_lat + u * ne->d_lat);
  const double l =
      (1 - t) * ((1 - u) * sw->d_lon + u * se->d_lon) + t * ((1 - u) * nw->d_lon + u * ne->d_lon);
  *d_lat = b / 3600.0;
  *d_lon = l / 3600.0;
  return true;
}

// Meant for a point that Shift has refused; with all four corners present the list of missing
// codes would be empty.
std::string DatumGrid::MissingAt(double lat, double lon) const {
  const double y = lat * kRowsPerDegree, x = (lon - kWestOfMeshes) * kColumnsPerDegree;
  const auto row = static_cast<std::int64_t>(std::floor(y));
  const auto column = static_cast<std::int64_t>(std::floor(x));
  const std::int64_t code = ThirdMeshCode(row, column);
  if (!(y >= 0 && x >= 0) || code < 0) return N_("outside every third mesh");
  std::string missing;
  for (const auto& [r, c] : {std::pair{row, column}, std::pair{row, column + 1},
                             std::pair{row + 1, column}, std::pair{row + 1, column + 1}}) {
    if (Find(r, c) != nullptr) continue;
    // A corner past row or column 7999 has no code, so words stand in its place.
    const std::int64_t corner = ThirdMeshCode(r, c);
    missing += (missing.empty() ? "" : ", ") +
               (corner < 0 ? std::string("(beyond the codes)") : std::to_string(corner));
  }
  // Neither the codes nor the words for a corner without one hold a comma, so a comma means that
  // more than one corner is missing.
  return FillHoles(missing.find(',') == std::string::npos
                       ? N_("in third mesh %s, whose corner parameter %s is not in %s")
                       : N_("in third mesh %s, whose corner parameters %s are not in %s"),
                   {std::to_string(code), missing, name_});
}

}  // namespace tolven::geo
