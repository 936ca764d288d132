// A user message as one UTF-8 line for a terminal: what, then the file, then the system's reason.
#pragma once

#include <string>

#include "host/user_message.h"

namespace tolven {

std::string MessageLineUtf8(const UserMessage& message);

}  // namespace tolven
