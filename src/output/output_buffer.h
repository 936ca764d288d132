// OutputBuffer: the writers' output buffer in front of an OutputSink, every write checked.
//
// The bytes go into the buffers of a BufferRing: a full buffer is handed to the ring's thread,
// which writes it while the writer fills the next one. What the writers see is unchanged: room to
// format into, a failure flag that turns true at a hand-off once a write has failed, and Flush,
// which returns when every byte has been written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "output/buffer_ring.h"
#include "output/output_sink.h"

namespace tolven {

class OutputBuffer {
 public:
  // Four buffers of 1 MiB: fewer let the writer wait for the disk, larger ones gained nothing
  // and leave the caches sooner (the figures are in the README's performance section). The first
  // 64 MiB go in buffers of 256 KiB, so that an export of less does not pay for a large ring:
  // fresh memory costs a page fault for every 4 KiB, 2-3 microseconds each on a virtual machine,
  // and the four large buffers cost as much as writing a few MiB. Past that, their cheaper
  // hand-offs win (the splice path takes 256 KiB pieces at a higher cost per byte).
  static constexpr BufferRing::Shape kDefaultShape{4, std::size_t{1} << 20, std::size_t{256} << 10,
                                                   256};

  explicit OutputBuffer(OutputSink& sink, BufferRing::Shape shape = kDefaultShape);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  // Bytes not flushed are dropped; what was handed over is still written (see BufferRing).
  ~OutputBuffer() = default;

  // Makes room for size bytes and returns where they go; commit them with Commit. After a failed
  // write the room is still given but nothing more reaches the sink.
  char* Reserve(std::size_t size) {
    if (capacity_ - used_ < size) MakeRoom(size);
    return data_ + used_;
  }
  void Commit(char* end) { used_ = static_cast<std::size_t>(end - data_); }

  void Append(const char* bytes, std::size_t size) {
    if (size > capacity_ - used_) return AppendAcross(bytes, size);
    std::memcpy(data_ + used_, bytes, size);
    used_ += size;
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }

  // Hands everything buffered over and waits until all of it has been written. False once any
  // write has failed.
  bool Flush();
  // A write has failed (known from the last hand-off or Flush on).
  bool failed() const { return ring_.failed(); }
  // The sink's description of the failed write (the ring's thread no longer uses the sink then).
  UserMessage sink_failure() const { return sink_.Failure(); }
  // Called while the buffer waits for a slow sink (see BufferRing::SetWaitHandler).
  void SetWaitHandler(std::function<void()> handler) { ring_.SetWaitHandler(std::move(handler)); }
  // The writer's estimate of the whole output's size, for the sink (see OutputSink::ExpectSize).
  void ExpectSize(std::uint64_t bytes) { ring_.ExpectSize(bytes); }
  // Bytes accepted so far (handed over or buffered), 64-bit: outputs pass 4 GiB.
  std::uint64_t bytes_accepted() const { return handed_over_ + used_; }

 private:
  void HandOff();
  void MakeRoom(std::size_t size);
  void AppendAcross(const char* bytes, std::size_t size);

  OutputSink& sink_;
  BufferRing ring_;
  char* data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::uint64_t handed_over_ = 0;
};

}  // namespace tolven
