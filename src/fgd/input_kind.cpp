#include "fgd/input_kind.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace tolven::fgd {

bool LooksLikeZip(std::string_view head) {
  return head.size() >= 4 && head[0] == 'P' && head[1] == 'K' &&
         ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

bool LooksLikeXml(std::string_view head) {
  if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  while (!head.empty() && (head[0] == ' ' || head[0] == '\t' || head[0] == '\r' || head[0] == '\n'))
    head.remove_prefix(1);
  return !head.empty() && head[0] == '<';
}

bool ReadHead(ByteStream& stream, std::string* head, std::string* error) {
  head->resize(64);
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

bool LooksLikeFgdInput(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return true;
  // Only a regular file is looked into: opening a FIFO would wait for a writer forever, and
  // reading a pipe (a process substitution) would take the bytes its real reader needs.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::string error;
  std::unique_ptr<FileStream> stream = FileStream::Open(path, &error);
  std::string head;
  if (stream == nullptr || !ReadHead(*stream, &head, &error)) return false;
  return LooksLikeZip(head) || LooksLikeXml(head);
}

}  // namespace tolven::fgd
