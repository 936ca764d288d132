#include "text/message_catalog.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/message_catalog_table.h"
#include "text/message_pattern.h"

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
  return FillHoles(pattern, arguments);
}

// The literal pieces of an English pattern, between and around its %s holes.
std::vector<std::string_view> Pieces(std::string_view pattern) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = pattern.find("%s"); at != std::string_view::npos; at = pattern.find("%s")) {
    pieces.push_back(pattern.substr(0, at));
    pattern.remove_prefix(at + 2);
  }
  pieces.push_back(pattern);
  return pieces;
}

// Whether text is pieces with a non-empty part in each hole between them, from piece `piece`
// on; the parts found are appended. Where a piece recurs, each place is tried in turn, so a part
// may hold the piece's text itself.
bool MatchFrom(const std::vector<std::string_view>& pieces, std::size_t piece,
               std::string_view text, std::vector<std::string_view>* parts) {
  if (piece + 1 == pieces.size()) {
    if (text.size() <= pieces.back().size() || !text.ends_with(pieces.back())) return false;
    parts->push_back(text.substr(0, text.size() - pieces.back().size()));
    return true;
  }
  const std::string_view next = pieces[piece];
  for (std::size_t at = text.find(next, 1); at != std::string_view::npos;
       at = text.find(next, at + 1)) {
    parts->push_back(text.substr(0, at));
    if (MatchFrom(pieces, piece + 1, text.substr(at + next.size()), parts)) return true;
    parts->pop_back();
  }
  return false;
}

std::string JapaneseOf(std::string_view english, int depth);

// A message followed by a library's reason ("PROJ cannot use X: reason"): the message in
// Japanese, the reason as the library gave it unless it is one of ours; empty when no head
// before a ": " is a message.
std::string SplitJapaneseOf(std::string_view english, int depth) {
  for (std::size_t at = english.rfind(": "); at != std::string_view::npos && at > 0;
       at = english.rfind(": ", at - 1)) {
    const std::string head = JapaneseOf(english.substr(0, at), depth - 1);
    if (head.empty()) continue;
    const std::string_view tail = english.substr(at + 2);
    const std::string tail_japanese = JapaneseOf(tail, depth - 1);
    return head + ": " + (tail_japanese.empty() ? std::string(tail) : tail_japanese);
  }
  return "";
}

// The Japanese of an English text of the core: a catalog entry whole, or a pattern whose holes
// hold the text's parts, each part shown in Japanese in turn when it is a message itself (a
// reason in parentheses). Empty when nothing matches. Patterns whose words are fewer than six
// characters (a joint like "; %s") are no message of their own and are not tried.
std::string JapaneseOf(std::string_view english, int depth) {
  for (const CatalogEntry* entry = kJapaneseCatalog; entry->english != nullptr; ++entry) {
    if (english == entry->english) return entry->japanese;
  }
  if (depth == 0) return "";
  const CatalogEntry* best = nullptr;
  std::size_t best_words = 0;
  std::vector<std::string_view> best_parts;
  for (const CatalogEntry* entry = kJapaneseCatalog; entry->english != nullptr; ++entry) {
    const std::string_view pattern = entry->english;
    if (pattern.find("%s") == std::string_view::npos) continue;
    const std::vector<std::string_view> pieces = Pieces(pattern);
    std::size_t words = 0;
    for (std::string_view piece : pieces) words += piece.size();
    if (words < 6 || words <= best_words || !english.starts_with(pieces.front())) continue;
    std::vector<std::string_view> parts;
    if (!MatchFrom(pieces, 1, english.substr(pieces.front().size()), &parts)) continue;
    // A last hole that would take "name: a library's reason" leaves the reason to SplitJapaneseOf,
    // unless the whole part is a message of ours.
    if (pieces.back().empty() && parts.back().find(": ") != std::string_view::npos &&
        JapaneseOf(parts.back(), depth - 1).empty()) {
      continue;
    }
    best = entry;
    best_words = words;
    best_parts = std::move(parts);
  }
  if (best == nullptr) return SplitJapaneseOf(english, depth);
  std::vector<std::string> shown;
  for (std::string_view part : best_parts) {
    std::string japanese = JapaneseOf(part, depth - 1);
    shown.push_back(japanese.empty() ? std::string(part) : std::move(japanese));
  }
  const std::vector<std::string_view> views(shown.begin(), shown.end());
  return FillHoles(best->japanese, views);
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

std::string ShownInLanguage(std::string_view english) {
  if (language != Language::kJapanese || english.empty()) return std::string(english);
  std::string japanese = JapaneseOf(english, 4);
  return japanese.empty() ? std::string(english) : japanese;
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
