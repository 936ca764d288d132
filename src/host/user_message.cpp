/*
 * Builds a UserMessage; the reason stays empty when errno_value is 0, since strerror would
 * describe even that.
 */
#include "host/user_message.h"

#include <cstring>
#include <utility>

namespace tolven {

UserMessage FileMessage(std::string text, std::string path, int errno_value) {
  UserMessage message{std::move(text), std::move(path), {}};
  if (errno_value != 0) message.reason = std::strerror(errno_value);
  return message;
}

}  // namespace tolven
