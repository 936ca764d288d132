#include "tiles/tile_set.h"

#include "tiles/tile_messages.h"

namespace tolven {

bool TileSet::OpenTileStreams(UserMessage* error) {
  CloseTileStreams();
  streams_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string path = PathOf(i);
    int open_errno = 0;
    auto stream = stream_source_->Open(path, &open_errno);
    if (stream == nullptr) {
      if (error != nullptr) *error = TileOpenFailure(path, open_errno);
      CloseTileStreams();
      return false;
    }
    if (!stream->SkipLine()) {  // the header line
      if (error != nullptr) *error = ReadFailure(*stream);
      CloseTileStreams();
      return false;
    }
    streams_.push_back(std::move(stream));
  }
  return true;
}

void TileSet::CloseTileStreams() { streams_.clear(); }

UserMessage TileOpenFailure(const std::string& path, int open_errno) {
  if (open_errno == kNotRegularFile) return {tile_messages::kNotARegularFile, path, {}};
  return FileMessage(tile_messages::kCannotOpenTile, path, open_errno);
}

UserMessage TileSet::ReadFailure(const TileLineStream& stream) {
  return FileMessage(tile_messages::kCannotReadTile, stream.path(), stream.error());
}

}  // namespace tolven
