#include <windows.h>

#include "platform/command_line.h"

namespace tolven::platform {
namespace {

// text from code page `from` to code page `to` through UTF-16; false when a character is lost
// (not valid in `from`, or not in `to`).
bool Recode(UINT from, UINT to, const std::string& text, std::string* out) {
  out->clear();
  if (text.empty()) return true;
  const int wide_length = ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(),
                                                static_cast<int>(text.size()), nullptr, 0);
  if (wide_length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), wide_length);
  BOOL lost = FALSE;
  // WC_NO_BEST_FIT_CHARS: a character the code page lacks is reported, never swapped for a
  // look-alike (which could name another file). CP_UTF8 takes neither flag nor the lost pointer.
  const bool to_utf8 = to == CP_UTF8;
  const DWORD flags = to_utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length = ::WideCharToMultiByte(to, flags, wide.data(), wide_length, nullptr, 0, nullptr,
                                           to_utf8 ? nullptr : &lost);
  if (length <= 0 || lost) return false;
  out->resize(static_cast<std::size_t>(length));
  ::WideCharToMultiByte(to, flags, wide.data(), wide_length, out->data(), length, nullptr, nullptr);
  return true;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string utf8;
    // An argument that is not valid in the ANSI code page is passed on as it came: the option
    // checks then report it as text that is not UTF-8.
    arguments.push_back(Recode(CP_ACP, CP_UTF8, argv[i], &utf8) ? utf8 : std::string(argv[i]));
  }
  return arguments;
}

bool NativePath(const std::string& utf8, std::string* native) {
  return Recode(CP_UTF8, CP_ACP, utf8, native);
}

void UseUtf8Terminal() { ::SetConsoleOutputCP(CP_UTF8); }

}  // namespace tolven::platform
