#include "output/output_buffer.h"

namespace tolven {

OutputBuffer::OutputBuffer(OutputSink& sink, std::size_t capacity)
    : sink_(sink), data_(capacity), capacity_(capacity) {}

void OutputBuffer::WriteOut(const char* bytes, std::size_t size) {
  if (failed_ || size == 0) return;
  if (!sink_.Write(bytes, size)) failed_ = true;
}

bool OutputBuffer::Flush() {
  WriteOut(data_.data(), used_);
  used_ = 0;
  return !failed_;
}

void OutputBuffer::MakeRoom(std::size_t size) {
  Flush();
  if (size > capacity_) {
    // A single piece larger than the buffer (a very long layer name): grow once for it.
    data_.resize(size);
    capacity_ = size;
  }
}

void OutputBuffer::AppendLarge(const char* bytes, std::size_t size) {
  // Large blocks (whole vertex rows) go straight to the sink, saving a copy.
  Flush();
  WriteOut(bytes, size);
}

}  // namespace tolven
