#include "fgd/input_kind.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/file_system.h"
#include "text/message_pattern.h"

namespace tolven::fgd {

bool LooksLikeZip(std::string_view head) {
  return head.size() >= 4 && head[0] == 'P' && head[1] == 'K' &&
         ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool IsWindowsProgram(std::string_view head) { return StartsWith(head, "MZ"); }

}  // namespace

bool LooksLikeXml(std::string_view head) {
  using namespace std::string_view_literals;
  if (StartsWith(head, "\xFF\xFE<\0"sv) || StartsWith(head, "\xFE\xFF\0<"sv) ||
      StartsWith(head, "<\0?\0"sv) || StartsWith(head, "\0<\0?"sv)) {
    return true;
  }
  if (StartsWith(head, kUtf8Bom)) head.remove_prefix(3);
  while (!head.empty() && (head[0] == ' ' || head[0] == '\t' || head[0] == '\r' || head[0] == '\n'))
    head.remove_prefix(1);
  return !head.empty() && head[0] == '<';
}

bool ReadHead(ByteStream& stream, std::string* head, std::string* error) {
  head->resize(kHeadBytes);
  std::size_t have = 0;
  while (have < head->size()) {
    const std::ptrdiff_t got = stream.Read(head->data() + have, head->size() - have);
    if (got < 0) {
      *error = stream.Error();
      return false;
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  head->resize(have);
  return true;
}

std::string NotFgdKind(std::string_view head) {
  if (head.empty()) return N_("an empty file");
  if (StartsWith(head, kUtf8Bom) && StartsWith(head.substr(3), kUtf8Bom))
    return N_("two byte order marks at its start, not XML");
  if (IsWindowsProgram(head))
    return N_("a Windows program, not a ZIP; a self-extracting download is unpacked first");
  return N_("neither XML nor ZIP");
}

bool LooksLikeFgdHead(std::string_view head) {
  head = head.substr(0, kHeadBytes);
  return LooksLikeZip(head) || LooksLikeXml(head) ||
         (StartsWith(head, kUtf8Bom) && StartsWith(head.substr(3), kUtf8Bom)) ||
         IsWindowsProgram(head);
}

bool LooksLikeFgdFile(std::string_view head, std::string_view path) {
  if (!head.empty()) return LooksLikeFgdHead(head);
  std::string extension;
  if (path.size() >= 4) {
    for (char c : path.substr(path.size() - 4))
      extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension == ".xml" || extension == ".zip";
}

InputPath KindOfInputPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status status =
      std::filesystem::status(platform::FileSystemPath(path), ec);
  if (std::filesystem::is_directory(status)) return InputPath::kFolder;
  // Only a regular file is looked into: opening a FIFO would wait for a writer forever, and
  // reading a pipe (a process substitution) would take the bytes its real reader needs.
  return std::filesystem::is_regular_file(status) ? InputPath::kFile : InputPath::kOther;
}

bool LooksLikeFgdInput(const std::string& path) {
  const InputPath kind = KindOfInputPath(path);
  if (kind != InputPath::kFile) return kind == InputPath::kFolder;
  // The first bytes alone, read without a buffer: a buffered stream would first ask the system
  // for the file's block size and then read a whole block, for every tile on the command line.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::setvbuf(file, nullptr, _IONBF, 0);
  char head[kHeadBytes];
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  const bool failed = std::ferror(file) != 0;  // a file that cannot be read is no FGD input
  std::fclose(file);
  return !failed && LooksLikeFgdFile(std::string_view(head, got), path);
}

}  // namespace tolven::fgd
