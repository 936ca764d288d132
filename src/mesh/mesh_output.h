// MeshOutput: the buffered, checked byte stream every mesh writer writes through, and how a
// mesh output ended.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/user_message.h"
#include "output/output_sink.h"

namespace tolven::mesh {

enum class MeshStatus {
  kComplete,      // the whole grid was written
  kAborted,       // stopped by the host (Ctrl-C); the output is incomplete
  kWriteFailed,   // the output could not be written
  kSourceFailed,  // the grid could not be read (or projected)
  kRefused,       // the grid cannot be written in this form (message says why)
};

struct MeshResult {
  MeshStatus status = MeshStatus::kComplete;
  UserMessage message;
};

class MeshOutput {
 public:
  static constexpr std::size_t kCapacity = 1 << 20;

  explicit MeshOutput(OutputSink& sink) : sink_(sink) { buffer_.resize(kCapacity); }
  MeshOutput(const MeshOutput&) = delete;
  MeshOutput& operator=(const MeshOutput&) = delete;
  ~MeshOutput() { Flush(); }

  // Room for size bytes (at most kCapacity / 2); commit what was used with Commit.
  char* Reserve(std::size_t size) {
    if (kCapacity - used_ < size) Drain();
    return buffer_.data() + used_;
  }
  void Commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

  void Append(const void* bytes, std::size_t size) {
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
      if (used_ == kCapacity) Drain();
      const std::size_t piece = std::min(size, kCapacity - used_);
      std::memcpy(buffer_.data() + used_, p, piece);
      used_ += piece;
      p += piece;
      size -= piece;
    }
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  template <typename T>
  void AppendValue(const T& value) {
    char* p = Reserve(sizeof value);
    std::memcpy(p, &value, sizeof value);
    Commit(p + sizeof value);
  }

  bool Flush() {
    Drain();
    return !failed_;
  }
  bool failed() const { return failed_; }
  UserMessage failure() const { return sink_.Failure(); }
  std::uint64_t bytes() const { return written_ + used_; }

 private:
  void Drain() {
    if (used_ > 0 && !failed_ && !sink_.Write(buffer_.data(), used_)) failed_ = true;
    written_ += used_;
    used_ = 0;
  }

  OutputSink& sink_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace tolven::mesh
