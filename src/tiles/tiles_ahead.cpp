/*
 * OpenAhead parks one reader per path in a map, and Open hands it over once, otherwise falling
 * back to the plain file source.
 */
#include "tiles/tiles_ahead.h"

#include <utility>

namespace tolven {

std::optional<std::string_view> TilesAhead::OpenAhead(const std::string& path) {
  auto found = ahead_.find(path);
  if (found == ahead_.end()) {
    std::unique_ptr<TileLineReader> reader = TileLineReader::Open(path, nullptr);
    if (reader == nullptr) return std::nullopt;
    found = ahead_.emplace(path, std::move(reader)).first;
  }
  const std::string_view head = found->second->Peek();
  // A failed read is sticky, so the reader is dropped and a later Open starts afresh.
  if (found->second->failed()) {
    ahead_.erase(found);
    return std::nullopt;
  }
  return head;
}

std::unique_ptr<TileLineStream> TilesAhead::Open(const std::string& path, int* errno_out) const {
  // Keys compare as text: "./a" misses a reader stored under "a".
  if (auto found = ahead_.find(path); found != ahead_.end()) {
    std::unique_ptr<TileLineStream> stream = std::move(found->second);
    ahead_.erase(found);
    if (errno_out != nullptr) *errno_out = 0;
    return stream;
  }
  return TileFiles().Open(path, errno_out);
}

}  // namespace tolven
