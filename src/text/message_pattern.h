// Messages written in English by the core and shown in the user's language by the front end.
//
// N_("...") marks an English text for the catalog (xgettext --keyword=N_) and leaves it as it
// is: the core keeps its English, and the command line looks the text up when it shows it
// (ShownInLanguage). A message with parts is written as one pattern whose %s holes are filled at
// the site (FillHoles), so that the whole sentence has one entry in the catalog, the translator
// sees it whole, and the English bytes are those of the pattern filled in.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#define N_(english) english

namespace tolven {

// pattern with its holes filled by parts: "%s" takes the next part, "%N$s" (a translation that
// orders the parts differently) the Nth; a hole without a part is left empty.
inline std::string FillHoles(std::string_view pattern, std::span<const std::string_view> parts) {
  std::string text;
  text.reserve(pattern.size() + 16 * parts.size());
  std::size_t next = 0;
  while (!pattern.empty()) {
    const std::size_t at = pattern.find('%');
    text += pattern.substr(0, at);
    if (at == std::string_view::npos) break;
    pattern.remove_prefix(at);
    std::size_t index = next;
    std::size_t length = 0;
    if (pattern.starts_with("%s")) {
      ++next;
      length = 2;
    } else if (pattern.size() >= 4 && pattern[1] >= '1' && pattern[1] <= '9' && pattern[2] == '$' &&
               pattern[3] == 's') {
      index = static_cast<std::size_t>(pattern[1] - '1');
      length = 4;
    } else {
      text += '%';
      pattern.remove_prefix(1);
      continue;
    }
    if (index < parts.size()) text += parts[index];
    pattern.remove_prefix(length);
  }
  return text;
}

inline std::string FillHoles(std::string_view pattern,
                             std::initializer_list<std::string_view> parts) {
  return FillHoles(pattern, std::span<const std::string_view>(parts.begin(), parts.size()));
}

}  // namespace tolven
