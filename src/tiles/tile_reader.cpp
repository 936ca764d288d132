#include "tiles/tile_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/input_file.h"

namespace tolven {
namespace {

constexpr std::size_t kBufferSize = 16 * 1024;
// The first read takes 4 KiB and each one after takes twice as much, up to the buffer: reading a
// tile's header then copies one page, not 64 KiB, and fills only the pages it uses.
constexpr std::size_t kFirstRead = 4 * 1024;
constexpr char kEndOfFileByte = 0x1A;  // Ctrl-Z: text-mode reading stops here

}  // namespace

std::unique_ptr<TileLineReader> TileLineReader::Open(const std::string& path, int* errno_out) {
  std::FILE* file = nullptr;
  int error = platform::OpenForReading(path, &file);
  if (error == platform::kNeitherFileNorFolder) error = kNotRegularFile;
  if (errno_out != nullptr) *errno_out = file == nullptr ? error : 0;
  if (file == nullptr) return nullptr;
  return std::unique_ptr<TileLineReader>(new TileLineReader(file, path));
}

TileLineReader::TileLineReader(std::FILE* file, std::string path)
    : file_(file),
      path_(std::move(path)),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      next_read_(kFirstRead) {
  // Reads go straight into buffer_: a stdio buffer as well would copy every byte twice.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

TileLineReader::~TileLineReader() { std::fclose(file_); }

bool TileLineReader::Refill() {
  if (at_end_) return false;
  begin_ = 0;
  holds_start_ = next_read_ == kFirstRead;
  end_ = std::fread(buffer_.get(), 1, next_read_, file_);
  next_read_ = std::min(next_read_ * 2, kBufferSize);
  if (end_ == 0) {
    if (std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
    at_end_ = true;
    return false;
  }
  // Text mode ends the file at the first Ctrl-Z: cut the data there and read nothing more.
  if (const void* stop = std::memchr(buffer_.get(), kEndOfFileByte, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer_.get());
    at_end_ = true;
  }
  return end_ > 0;
}

bool TileLineReader::ReadLine(std::string& line) { return ReadBoundedLine(line); }

bool TileLineReader::ReadBoundedLine(std::string& line) {
  constexpr std::size_t kKept = kLineHeadBytes + kLineTailBytes;
  // Drops the middle of a long line once it has grown by a buffer's worth, so that the line never
  // holds much more than its head and its tail, however long it is.
  const auto drop_middle = [&line](std::size_t slack) {
    if (line.size() > kKept + slack) {
      line.erase(kLineHeadBytes, line.size() - kKept);
    }
  };
  line.clear();
  if (error_ != 0) return false;
  for (;;) {
    if (begin_ == end_ && !Refill()) break;
    const char* start = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    const void* newline = std::memchr(start, '\n', available);
    if (newline == nullptr) {
      line.append(start, available);
      begin_ = end_;
      drop_middle(kBufferSize);
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
    line.append(start, length);
    begin_ += length + 1;
    // CR LF is one line end; the CR may have come with the previous buffer.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    drop_middle(0);
    return true;
  }
  if (error_ == 0) {
    drop_middle(0);
    return true;
  }
  line.clear();
  return false;
}

bool TileLineReader::SkipLine() {
  // Like ReadLine, without copying the line anywhere.
  if (error_ != 0) return false;
  for (;;) {
    if (begin_ == end_ && !Refill()) return error_ == 0;
    const char* start = buffer_.get() + begin_;
    if (const void* newline = std::memchr(start, '\n', end_ - begin_)) {
      begin_ += static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
      return true;
    }
    begin_ = end_;
  }
}

bool TileLineReader::Rewind() {
  if (error_ != 0) return false;
  if (holds_start_ || (begin_ == 0 && end_ == 0 && !at_end_)) {
    begin_ = 0;  // the same bytes as a new first read: at_end_ and the cut at a Ctrl-Z still hold
    return true;
  }
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  std::clearerr(file_);
  begin_ = 0;
  end_ = 0;
  at_end_ = false;
  next_read_ = kFirstRead;
  return true;
}

std::string_view TileLineReader::Peek() {
  if (begin_ == end_ && error_ == 0) Refill();
  return {buffer_.get() + begin_, end_ - begin_};
}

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
