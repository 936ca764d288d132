#include "app/input_check.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "text/cp932.h"
#include "tiles/tile_doubts.h"

namespace tolven {
namespace {

// A tile's header and first data line are about 1 KB; this reaches well past both.
constexpr std::size_t kLookBytes = 8192;

std::string_view NextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The texts are written as UTF-8 (u8 literals, whatever the compiler's execution character set).
std::string Cp932(std::u8string_view utf8) {
  return Utf8ToCp932({reinterpret_cast<const char*>(utf8.data()), utf8.size()});
}

}  // namespace

NotATile InspectMapFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return NotATile::kNo;
  std::string bytes(kLookBytes, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);

  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Text of a tile holds line ends, perhaps tabs and an end-of-file mark, nothing else below 32.
    if (byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t' && byte != 0x1a) {
      return NotATile::kBinary;
    }
  }
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '<') return NotATile::kXml;

  if (bytes.empty()) return NotATile::kNo;  // an empty tile converts as the rules say
  const std::string_view header = NextLine(text);
  std::optional<std::string_view> data_line;
  if (!text.empty()) data_line = NextLine(text);
  const TileDoubts doubts = InspectTile(FileName(path), header, data_line);
  const bool no_data = doubts.no_data_lines || doubts.fields_not_numbers;
  if (doubts.header_not_its_mesh && no_data) return NotATile::kNoTileText;
  return NotATile::kNo;
}

std::string NotATileMessage(NotATile kind) {
  switch (kind) {
    case NotATile::kBinary:
      return Cp932(u8"標高データのファイルではありません (バイナリのファイルです)");
    case NotATile::kXml:
      return Cp932(u8"標高データのファイルではありません (国土地理院の DEM ではない XML です)");
    case NotATile::kNoTileText:
      return Cp932(u8"標高データのファイルではありません (ヘッダー行もデータ行もありません)");
    case NotATile::kNo:
      break;
  }
  return {};
}

}  // namespace tolven
