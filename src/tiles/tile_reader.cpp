#include "tiles/tile_reader.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace tolven {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kEndOfFileByte = 0x1A;  // Ctrl-Z: text-mode reading stops here

}  // namespace

std::unique_ptr<TileLineReader> TileLineReader::Open(const std::string& path, int* errno_out) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (errno_out != nullptr) *errno_out = errno != 0 ? errno : ENOENT;
    return nullptr;
  }
  if (errno_out != nullptr) *errno_out = 0;
  return std::unique_ptr<TileLineReader>(new TileLineReader(file, path));
}

TileLineReader::TileLineReader(std::FILE* file, std::string path)
    : file_(file), path_(std::move(path)), buffer_(kBufferSize) {}

TileLineReader::~TileLineReader() { std::fclose(file_); }

bool TileLineReader::Refill() {
  if (at_end_) return false;
  begin_ = 0;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (end_ == 0) {
    if (std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
    at_end_ = true;
    return false;
  }
  // Text mode ends the file at the first Ctrl-Z: cut the data there and read nothing more.
  if (const void* stop = std::memchr(buffer_.data(), kEndOfFileByte, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer_.data());
    at_end_ = true;
  }
  return end_ > 0;
}

bool TileLineReader::ReadLine(std::string& line) {
  line.clear();
  if (error_ != 0) return false;
  for (;;) {
    if (begin_ == end_ && !Refill()) break;
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* newline = std::memchr(start, '\n', available);
    if (newline == nullptr) {
      line.append(start, available);
      begin_ = end_;
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
    line.append(start, length);
    begin_ += length + 1;
    // CR LF is one line end; the CR may have come with the previous buffer.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  if (error_ == 0) return true;
  line.clear();
  return false;
}

bool TileLineReader::SkipLine() { return ReadLine(scratch_); }

namespace {

class FileStreamSource final : public TileStreamSource {
 public:
  std::unique_ptr<TileLineStream> Open(const std::string& path, int* errno_out) const override {
    return TileLineReader::Open(path, errno_out);
  }
};

}  // namespace

const TileStreamSource& TileFiles() {
  static const FileStreamSource files;
  return files;
}

}  // namespace tolven
