/*
 * Converts between the core's byte strings and wxString, with UTF-8 as the step between cp932 and
 * the toolkit. Paths take a separate route through the file-system encoding.
 */
#include "gui/wx_text.h"

#include "text/cp932.h"

namespace tolven::gui {

wxString FromCp932(std::string_view cp932) {
  const std::string utf8 = Cp932ToUtf8(cp932);
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string ToCp932(const wxString& text, bool* lossless) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return Utf8ToCp932(std::string_view(utf8.data(), utf8.length()), lossless);
}

wxString FromFileSystem(std::string_view path) {
  // wxConvFile is strict; a name that is not valid in the file-system encoding still shows.
  const std::string text(path);
  wxString converted(text.c_str(), *wxConvFileName);
  if (converted.empty() && !text.empty()) converted = wxString::FromUTF8(text.c_str());
  // The last resort cannot fail, as ISO 8859-1 maps every byte: a lone 0xE9, invalid as UTF-8,
  // shows as é.
  if (converted.empty() && !text.empty()) converted = wxString(text.c_str(), wxConvISO8859_1);
  return converted;
}

std::string ToFileSystem(const wxString& path) {
  const wxScopedCharBuffer bytes = path.fn_str();
  if (bytes.data() == nullptr) return {};
  return std::string(bytes.data(), bytes.length());
}

}  // namespace tolven::gui
