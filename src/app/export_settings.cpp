/*
 * Turns the option texts of the second dialog into typed values, first to judge them and then to
 * fill an export request. Both steps go through the same small readers, so a text that passes the
 * check reads the same way when it is applied. The texts stay strings until then, which lets an
 * empty one keep its own meaning. Applying does not report a bad text, so the check has to come
 * first.
 */
#include "app/export_settings.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "text/cp932.h"

namespace tolven {
namespace {

// The texts are written as UTF-8 (u8 literals, whatever the compiler's execution character set).
std::string Cp932(std::u8string_view utf8) {
  return Utf8ToCp932({reinterpret_cast<const char*>(utf8.data()), utf8.size()});
}

// A decimal number and nothing else (spaces around it allowed).
std::optional<double> ReadNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars takes a minus sign but no plus sign, so "+12.5" has to lose its plus here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use: "12m" reads as 12 with end short of the
  // text's end, and is refused.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<geo::PlanePoint> ReadOrigin(std::string_view text) {
  // Only the first comma splits, so "1,2,3" leaves "2,3" as the north part, which ReadNumber
  // refuses.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<double> east = ReadNumber(text.substr(0, comma));
  const std::optional<double> north = ReadNumber(text.substr(comma + 1));
  if (!east || !north) return std::nullopt;
  return geo::PlanePoint{*east, *north};
}

// A count of 1 or more in decimal digits (spaces around it allowed).
std::optional<std::size_t> ReadCount(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Reading into an unsigned type refuses "-1", and a number too large for size_t comes back as an
  // error, not wrapped.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value == 0)
    return std::nullopt;
  return value;
}

}  // namespace

const std::vector<CrsChoice>& CrsChoices() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<CrsChoice> choices = [] {
    std::vector<CrsChoice> list{{Cp932(u8"自動"), 0}};
    const struct {
      std::string datum;
      int first_code;
    } datums[] = {{"JGD2011", 6669}, {"JGD2000", 2443}, {Cp932(u8"日本測地系"), 30161}};
    for (const auto& datum : datums) {
      for (int zone = 1; zone <= 19; ++zone) {
        // The codes of a datum's zones are consecutive: zone 9 of JGD2011 is 6669 + 9 - 1 = 6677.
        const int code = datum.first_code + zone - 1;
        list.push_back({datum.datum + Cp932(u8" 第") + std::to_string(zone) + Cp932(u8"系 (EPSG:") +
                            std::to_string(code) + ")",
                        code});
      }
    }
    return list;
  }();
  return choices;
}

SettingsField FirstInvalidSetting(const ExportSettings& settings) {
  if (!settings.origin.empty() && !ReadOrigin(settings.origin)) return SettingsField::kOrigin;
  // The base text counts only while a solid is asked for; otherwise whatever it holds refuses
  // nothing.
  if (settings.solid) {
    const std::optional<double> base = ReadNumber(settings.solid_base);
    if (!base || *base <= 0) return SettingsField::kSolidBase;
    if (settings.sea_as_hole) return SettingsField::kSeaAsHoleWithSolid;
  }
  if (!settings.max_error.empty()) {
    const std::optional<double> bound = ReadNumber(settings.max_error);
    // from_chars also reads "nan" and "inf": the negated comparison catches the first, isfinite
    // the second.
    if (!bound || !(*bound > 0) || !std::isfinite(*bound)) return SettingsField::kMaxError;
  }
  if (!settings.max_triangles.empty()) {
    if (!ReadCount(settings.max_triangles)) return SettingsField::kMaxTriangles;
    // A triangle budget only limits a simplified surface, so it needs an error bound beside it.
    if (settings.max_error.empty()) return SettingsField::kMaxTrianglesWithoutError;
  }
  return SettingsField::kNone;
}

std::string SettingsFieldMessage(SettingsField field) {
  switch (field) {
    case SettingsField::kOrigin:
      return Cp932(u8"原点の指定が不正です (東,北 をメートルで。空欄は自動)");
    case SettingsField::kSolidBase:
      return Cp932(u8"底面の深さの指定が不正です (正のメートル数)");
    case SettingsField::kSeaAsHoleWithSolid:
      return Cp932(u8"立体にする時は、海域を穴にできません");
    case SettingsField::kMaxError:
      return Cp932(u8"最大誤差の指定が不正です (正のメートル数。空欄は全点)");
    case SettingsField::kMaxTriangles:
      return Cp932(u8"最大三角形数の指定が不正です (1 以上の整数。空欄は制限なし)");
    case SettingsField::kMaxTrianglesWithoutError:
      return Cp932(u8"最大三角形数は最大誤差と一緒に指定してください");
    case SettingsField::kNone:
      break;
  }
  return {};
}

void ApplyExportSettings(const ExportSettings& settings, const convert::Format& format,
                         bool fgd_input, convert::ExportRequest& request) {
  request.crs = settings.crs;
  // An empty text leaves the request's origin as the caller had it.
  if (!settings.origin.empty()) request.origin = ReadOrigin(settings.origin);
  request.sea_as = settings.sea_as_hole ? mesh::SeaAs::kHole : mesh::SeaAs::kValue;
  if (!fgd_input) {
    request.fill_missing = settings.fill_missing;
    request.elevation = settings.exact_elevation ? grid::ElevationRule::kExact
                                                 : grid::ElevationRule::kFourCharacters;
  }
  if ((format.options & convert::kMeshOption) != 0) {
    request.dxf_mesh = settings.dxf_mesh;
    // The default kind is not marked as given, so leaving the choice alone does not count as
    // asking for the option.
    if (settings.dxf_mesh != mesh::DxfMesh::kFaces) request.options_given |= convert::kMeshOption;
  }
  if ((format.options & convert::kMaxErrorOption) != 0 && !settings.max_error.empty()) {
    request.max_error = ReadNumber(settings.max_error);
    request.options_given |= convert::kMaxErrorOption;
  }
  if ((format.options & convert::kMaxTrianglesOption) != 0 && !settings.max_triangles.empty()) {
    request.max_triangles = ReadCount(settings.max_triangles).value_or(0);
    request.options_given |= convert::kMaxTrianglesOption;
  }
  if ((format.options & convert::kSolidOption) != 0 && settings.solid) {
    request.solid = ReadNumber(settings.solid_base);
    request.options_given |= convert::kSolidOption;
  }
}

}  // namespace tolven
