#include "text/message_catalog.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/message_catalog_table.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tolven {
namespace {

enum class Language { kUnchosen, kEnglish, kJapanese };
Language language = Language::kUnchosen;

// The locale name that decides the messages' language, as the C library reads it.
const char* MessageLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return nullptr;
}

bool NamesJapanese(const char* locale) {
  return std::strncmp(locale, "ja", 2) == 0 &&
         (locale[2] == '\0' || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
}

const char* Lookup(const char* english) {
  for (const CatalogEntry* entry = kJapaneseCatalog; entry->english != nullptr; ++entry) {
    if (std::strcmp(entry->english, english) == 0) return entry->japanese;
  }
  return nullptr;
}

std::string Filled(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  std::string text;
  auto argument = arguments.begin();
  while (!pattern.empty()) {
    const std::size_t at = pattern.find("%s");
    text += pattern.substr(0, at);
    if (at == std::string_view::npos) break;
    if (argument != arguments.end()) text += *argument++;
    pattern.remove_prefix(at + 2);
  }
  return text;
}

// The Japanese texts with their English, longest Japanese first (so that a text containing
// another is replaced whole).
std::vector<const CatalogEntry*> ByJapaneseLength() {
  std::vector<const CatalogEntry*> entries;
  for (const CatalogEntry* entry = kJapaneseCatalog; entry->english != nullptr; ++entry)
    entries.push_back(entry);
  std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
    return std::strlen(a->japanese) > std::strlen(b->japanese);
  });
  return entries;
}

// The English of a Japanese text that is one catalog entry, its %s (at most one) standing for
// any non-empty part; empty when none matches.
std::string WholeEnglish(std::string_view japanese,
                         const std::vector<const CatalogEntry*>& entries) {
  for (const CatalogEntry* entry : entries) {
    const std::string_view pattern = entry->japanese;
    const std::size_t hole = pattern.find("%s");
    if (hole == std::string_view::npos) {
      if (pattern == japanese) return entry->english;
      continue;
    }
    const std::string_view before = pattern.substr(0, hole);
    const std::string_view after = pattern.substr(hole + 2);
    if (after.find("%s") != std::string_view::npos) continue;
    if (japanese.size() > before.size() + after.size() && japanese.starts_with(before) &&
        japanese.ends_with(after)) {
      const std::string_view part =
          japanese.substr(before.size(), japanese.size() - before.size() - after.size());
      return Filled(entry->english, {part});
    }
  }
  return "";
}

}  // namespace

void SelectMessageLanguage() {
  const char* locale = MessageLocaleName();
#ifdef _WIN32
  if (locale == nullptr) {
    language = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::kJapanese
                                                                            : Language::kEnglish;
    return;
  }
#else
  // The system's reasons in the same language; the character locale too, or glibc would turn
  // their Japanese into question marks. Numbers stay in the C locale.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
#endif
  language = locale != nullptr && NamesJapanese(locale) ? Language::kJapanese : Language::kEnglish;
}

bool MessagesInJapanese() { return language == Language::kJapanese; }

const char* Tr(const char* english) {
  if (language != Language::kJapanese) return english;
  const char* japanese = Lookup(english);
  return japanese != nullptr ? japanese : english;
}

std::string Tr(const char* english, std::initializer_list<std::string_view> arguments) {
  return Filled(Tr(english), arguments);
}

std::string CoreTextShown(std::string_view japanese) {
  if (language != Language::kEnglish || japanese.empty()) return std::string(japanese);
  static const std::vector<const CatalogEntry*> entries = ByJapaneseLength();
  if (std::string whole = WholeEnglish(japanese, entries); !whole.empty()) return whole;
  // A text composed of known ones (a doubtful tile's doubts in parentheses): each part in
  // English, the Japanese punctuation as English writes it.
  std::string text(japanese);
  for (const CatalogEntry* entry : entries) {
    if (std::strstr(entry->japanese, "%s") != nullptr) continue;
    for (std::size_t at = text.find(entry->japanese); at != std::string::npos;
         at = text.find(entry->japanese, at)) {
      text.replace(at, std::strlen(entry->japanese), entry->english);
      at += std::strlen(entry->english);
    }
  }
  static constexpr std::pair<const char*, const char*> kPunctuation[] = {
      {"\xef\xbc\x88", " ("}, {"\xef\xbc\x89", ")"}, {"\xe3\x80\x81", ", "}};
  for (const auto& [from, to] : kPunctuation) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, std::strlen(from), to);
      at += std::strlen(to);
    }
  }
  return text;
}

}  // namespace tolven
