#include "text/message_text.h"

#include "text/cp932.h"
#include "text/message_catalog.h"

namespace tolven {

std::string MessageLineUtf8(const UserMessage& message) {
  std::string line = CoreTextShown(Cp932ToUtf8(message.text));
  if (!message.path.empty()) line += ": " + FileSystemTextToUtf8(message.path);
  if (!message.reason.empty()) line += ": " + message.reason;
  return line;
}

}  // namespace tolven
