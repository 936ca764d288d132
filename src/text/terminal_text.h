// Text for a terminal: UTF-8 checked and made safe to print.
//
// Paths and map names can hold any byte. A terminal must never receive broken UTF-8 (it garbles
// what follows) nor control characters (ESC sequences recolour or rewrite the screen), so every
// line the command line prints about them goes through TerminalText.
#pragma once

#include <string>
#include <string_view>

namespace tolven {

// Whether text is well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view text);

// text with every byte sequence that is not UTF-8 replaced by U+FFFD (one per broken character)
// and every control character escaped: C0 controls and DEL as \xHH, C1 controls as \u00HH. All
// other characters, backslashes included, are kept as they stand.
std::string TerminalText(std::string_view text);

}  // namespace tolven
