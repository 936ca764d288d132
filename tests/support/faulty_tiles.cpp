/*
 * Wraps the stream of one chosen tile so that reading it fails from a given line on, while other
 * tiles are read as they are.
 */
#include "support/faulty_tiles.h"

namespace tolven::testing {
namespace {

class FaultyStream : public TileLineStream {
 public:
  FaultyStream(std::unique_ptr<TileLineStream> inner, int failing_line, int error_value)
      : inner_(std::move(inner)), failing_line_(failing_line), error_value_(error_value) {}

  bool ReadLine(std::string& line) override {
    // next_line_ counts reads from 0, so with failing_line_ 1 the header passes and the second
    // read fails. Once error_ is set it stays set, and later reads fail without reaching the inner
    // stream.
    if (error_ == 0 && next_line_++ == failing_line_) error_ = error_value_;
    if (error_ != 0) {
      line.clear();
      return false;
    }
    return inner_->ReadLine(line);
  }
  bool SkipLine() override {
    // Goes through ReadLine so that skipped lines are counted and can fail too.
    std::string dropped;
    return ReadLine(dropped);
  }
  bool failed() const override { return error_ != 0; }
  int error() const override { return error_; }
  const std::string& path() const override { return inner_->path(); }

 private:
  std::unique_ptr<TileLineStream> inner_;
  int failing_line_;
  int error_value_;
  int next_line_ = 0;
  int error_ = 0;
};

}  // namespace

std::unique_ptr<TileLineStream> FaultyTileStreams::Open(const std::string& path,
                                                        int* errno_out) const {
  std::unique_ptr<TileLineStream> stream = TileFiles().Open(path, errno_out);
  // A tile that cannot be opened is returned as null, with errno_out as the real open left it.
  if (stream == nullptr || !path.ends_with(file_name_)) return stream;
  return std::make_unique<FaultyStream>(std::move(stream), failing_line_, error_);
}

}  // namespace tolven::testing
