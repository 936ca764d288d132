#include "text/message_text.h"

#include "text/cp932.h"
#include "text/message_catalog.h"

namespace tolven {

std::string MessageLineUtf8(const UserMessage& message) {
  // The core writes its texts in Japanese (the dialog's) or in English (N_), and its own reasons
  // in English; the system's reasons come from the C library already in the locale's language.
  std::string line = ShownInLanguage(CoreTextShown(Cp932ToUtf8(message.text)));
  if (!message.path.empty()) line += ": " + FileSystemTextToUtf8(message.path);
  if (!message.reason.empty()) line += ": " + ShownInLanguage(message.reason);
  return line;
}

std::string Grouped(long long count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace tolven
