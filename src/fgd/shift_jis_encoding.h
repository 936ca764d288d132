// Shift_JIS for expat, which knows only UTF-8, UTF-16 and Latin-1 itself: an unknown-encoding
// handler that describes the encoding (Microsoft's cp932 form, the one Japanese Windows wrote)
// from a table built once with the system's own cp932 (iconv; code page 932 on Windows).
#pragma once

#include <expat.h>

#include <string_view>

namespace tolven::fgd {

// True for the names documents give Shift_JIS (Shift_JIS, SJIS, Windows-31J, CP932, ...).
bool IsShiftJisName(std::string_view name);

// For XML_SetUnknownEncodingHandler; accepts the Shift_JIS names and refuses the others.
int ShiftJisEncodingHandler(void* data, const XML_Char* name, XML_Encoding* info);

}  // namespace tolven::fgd
