// OutputBuffer: the writers' large output buffer in front of an OutputSink, every write checked.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "output/output_sink.h"

namespace tolven {

class OutputBuffer {
 public:
  static constexpr std::size_t kDefaultCapacity = 1 << 20;

  explicit OutputBuffer(OutputSink& sink, std::size_t capacity = kDefaultCapacity);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Makes room for size bytes and returns where they go; commit them with Commit. After a failed
  // write the room is still given but nothing more reaches the sink.
  char* Reserve(std::size_t size) {
    if (capacity_ - used_ < size) MakeRoom(size);
    return data_.data() + used_;
  }
  void Commit(char* end) { used_ = static_cast<std::size_t>(end - data_.data()); }

  void Append(const char* bytes, std::size_t size) {
    if (size >= capacity_ / 2) return AppendLarge(bytes, size);
    char* p = Reserve(size);
    std::memcpy(p, bytes, size);
    used_ += size;
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }

  // Hands everything buffered to the sink. False once any write has failed.
  bool Flush();
  bool failed() const { return failed_; }
  // The sink's description of the failed write.
  UserMessage sink_failure() const { return sink_.Failure(); }

 private:
  void MakeRoom(std::size_t size);
  void AppendLarge(const char* bytes, std::size_t size);
  void WriteOut(const char* bytes, std::size_t size);

  OutputSink& sink_;
  std::vector<char> data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace tolven
