// Text at the window layer's edge: the core's cp932 bytes and file-system paths to and from the
// toolkit's Unicode strings.
//
// Every conversion keeps each character it can: a broken cp932 sequence shows as U+FFFD and a
// character that cp932 cannot hold becomes '?', and the caller learns of it. (The toolkit's own
// cp932 converter fails whole: one bad character empties the string.)
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

namespace tolven::gui {

// cp932 bytes as a toolkit string.
wxString FromCp932(std::string_view cp932);
// A toolkit string as cp932 bytes. *lossless is set to false when a character had no cp932 form.
std::string ToCp932(const wxString& text, bool* lossless = nullptr);

// A path as the file system spells it (bytes as the OS gave them) to and from the toolkit.
wxString FromFileSystem(std::string_view path);
std::string ToFileSystem(const wxString& path);

// A wide string literal as a toolkit string (sources are UTF-8).
inline wxString U8(const char* utf8) { return wxString::FromUTF8(utf8); }

}  // namespace tolven::gui
