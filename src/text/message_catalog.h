// The command line's messages in the user's language: English as written in the source, or
// Japanese from the catalog compiled from po/ja.po (one table on every platform, so the Windows
// build needs no libintl and nothing is looked up on disk at run time).
//
// The catalog is consulted only after a front end chose a language (SelectMessageLanguage):
// until then every text keeps the form it has in the source. The window programs never choose,
// so the dialog's texts stay its own Japanese whatever the locale.
//
// Thread: SelectMessageLanguage before any other thread starts; the lookups only read.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tolven {

// Chooses the language from the locale, the GNU way: the first set of LC_ALL, LC_MESSAGES and
// LANG naming ja (ja_JP.UTF-8, ja) gives Japanese, anything else English. On Windows, when none
// of them is set, the user's display language decides. Also sets the C library's message and
// character locale, so that the system's reasons (strerror) come in the same language.
void SelectMessageLanguage();

// Whether the chosen language is Japanese.
bool MessagesInJapanese();

// The text to show for an English message of the source: its Japanese translation (UTF-8) when
// Japanese was chosen and the catalog has one, otherwise the English itself. Written Tr("...") at
// the message sites so that xgettext finds the msgids (tests/messages check the catalog).
const char* Tr(const char* english);

// Tr of a message with %s placeholders, filled in order with the arguments (UTF-8).
std::string Tr(const char* english, std::initializer_list<std::string_view> arguments);

// An English text of the core (UTF-8; written N_("...") or filled from an N_ pattern, see
// text/message_pattern.h) as the chosen language shows it: under Japanese, its catalog entry, or
// the entry of a pattern whose %s holes hold the text's parts (the parts kept, or themselves in
// Japanese when they are messages), or such a message followed by ": " and a library's reason
// (kept as the library gave it); otherwise, and when nothing matches, the text as it is.
std::string ShownInLanguage(std::string_view english);

// A text of the core (UTF-8 from the core's cp932 Japanese, which the dialog shows as it is) as
// the chosen language shows it: in English, each known Japanese text, or a known one with a %s
// filled in, becomes its msgid; Japanese and an unchosen language leave it as it is.
std::string CoreTextShown(std::string_view japanese);

}  // namespace tolven
