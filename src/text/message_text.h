// A user message as one UTF-8 line for a terminal: what, then the file, then the system's reason.
#pragma once

#include <string>

#include "host/user_message.h"

namespace tolven {

std::string MessageLineUtf8(const UserMessage& message);

// A count with its thousands grouped ("26,694"), as messages and summaries write counts.
std::string Grouped(long long count);

}  // namespace tolven
