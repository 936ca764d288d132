#include "tiles/tile_set.h"

#include <utility>

#include "tiles/tile_messages.h"

namespace tolven {

bool TileSet::OpenTileStreams(UserMessage* error, std::vector<HeadLines>* heads) {
  const auto fail = [this, error](UserMessage message) {
    if (error != nullptr) *error = std::move(message);
    CloseTileStreams();
    return false;
  };
  // Puts the stream of tile i at the tile's first line: the open one gone back, or a new one.
  const auto start = [this](int i, UserMessage* failure) {
    std::unique_ptr<TileLineStream>& stream = streams_[static_cast<std::size_t>(i)];
    if (stream != nullptr && stream->Rewind()) return true;
    const std::string path = PathOf(i);
    int open_errno = 0;
    stream = stream_source_->Open(path, &open_errno);
    if (stream == nullptr) *failure = TileOpenFailure(path, open_errno);
    return stream != nullptr;
  };
  if (streams_.size() != static_cast<std::size_t>(count)) CloseTileStreams();
  streams_.resize(static_cast<std::size_t>(count));
  if (heads != nullptr) heads->assign(static_cast<std::size_t>(count), {});
  for (int i = 0; i < count; ++i) {
    UserMessage failure;
    if (!start(i, &failure)) return fail(std::move(failure));
    TileLineStream& stream = *streams_[static_cast<std::size_t>(i)];
    if (heads != nullptr) {
      HeadLines& head = (*heads)[static_cast<std::size_t>(i)];
      if (!stream.ReadLine(head.header)) return fail(ReadFailure(stream));
      // The first data line only to look at: the stream goes back to the start for the output,
      // opened anew after a failed read, so that the output meets the failure where it reads.
      if (std::string line; stream.ReadLine(line)) head.first_data = std::move(line);
      if (!start(i, &failure)) return fail(std::move(failure));
    }
    TileLineStream& started = *streams_[static_cast<std::size_t>(i)];
    if (!started.SkipLine()) return fail(ReadFailure(started));  // the header line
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
