#include "output/output_buffer.h"

#include <algorithm>

namespace tolven {

OutputBuffer::OutputBuffer(OutputSink& sink, BufferRing::Shape shape)
    : sink_(sink), ring_(sink, shape), data_(ring_.current()), capacity_(ring_.capacity()) {}

void OutputBuffer::HandOff() {
  ring_.HandOff(used_);
  handed_over_ += used_;
  used_ = 0;
  data_ = ring_.current();
  capacity_ = ring_.capacity();
}

bool OutputBuffer::Flush() {
  HandOff();
  return ring_.Drain();
}

void OutputBuffer::MakeRoom(std::size_t size) {
  HandOff();
  if (size > capacity_) {
    // A single piece larger than a buffer (a very long layer name): that buffer grows for it.
    ring_.Grow(size);
    data_ = ring_.current();
    capacity_ = ring_.capacity();
  }
}

void OutputBuffer::AppendAcross(const char* bytes, std::size_t size) {
  // Whole vertex rows of a large grid are longer than a buffer: they are copied in across
  // hand-offs, since the ring's thread writes only from its own buffers, in order.
  while (size > 0) {
    if (used_ == capacity_) HandOff();
    const std::size_t piece = std::min(size, capacity_ - used_);
    std::memcpy(data_ + used_, bytes, piece);
    used_ += piece;
    bytes += piece;
    size -= piece;
  }
}

}  // namespace tolven
