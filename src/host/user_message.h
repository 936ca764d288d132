// A message for the user, kept in parts so each front end can show every part in its own encoding.
#pragma once

#include <string>

namespace tolven {

struct UserMessage {
  // What happened, cp932 text like every text of the core. Empty means "no message".
  std::string text;
  // The file concerned, in the file system's own encoding (bytes as the OS gave them); may be
  // empty.
  std::string path;
  // Why, as the OS reports it (strerror text, ASCII); may be empty.
  std::string reason;

  bool empty() const { return text.empty(); }
};

// Builds a message about a file, with the OS error text of errno_value (0 for none).
UserMessage FileMessage(std::string text, std::string path, int errno_value = 0);

}  // namespace tolven
