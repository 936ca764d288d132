// MeshOutput: the buffered, checked byte stream every mesh writer writes through, and how a
// mesh output ended.
//
// Writing a buffer to the file costs about as much as filling it (the kernel copies every byte
// into the page cache), so the writes run on a thread of their own: the writer fills one buffer
// while the other goes to the sink. The sink is only ever called from that thread, one write at
// a time and in order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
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

  explicit MeshOutput(OutputSink& sink);
  MeshOutput(const MeshOutput&) = delete;
  MeshOutput& operator=(const MeshOutput&) = delete;
  ~MeshOutput();  // flushes and ends the writing thread

  // Room for size bytes (at most kCapacity / 2); commit what was used with Commit.
  char* Reserve(std::size_t size) {
    if (kCapacity - used_ < size) Drain();
    return fill_ + used_;
  }
  void Commit(char* end) { used_ = static_cast<std::size_t>(end - fill_); }

  void Append(const void* bytes, std::size_t size) {
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
      if (used_ == kCapacity) Drain();
      const std::size_t piece = std::min(size, kCapacity - used_);
      std::memcpy(fill_ + used_, p, piece);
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

  // Hands everything to the sink and waits until it is written; false once any write failed.
  bool Flush();
  // Whether a write has failed (known once the writing thread has reported it).
  bool failed() const;
  UserMessage failure() const { return sink_.Failure(); }
  std::uint64_t bytes() const { return handed_ + used_; }

 private:
  void Drain();  // hands the filled buffer to the writing thread and takes the other one
  void WriteLoop();

  OutputSink& sink_;
  std::vector<char> buffers_[2];
  char* fill_;  // the buffer being filled
  std::size_t used_ = 0;
  std::uint64_t handed_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const char* pending_ = nullptr;  // the buffer the thread writes, nullptr when idle
  std::size_t pending_size_ = 0;
  bool failed_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tolven::mesh
