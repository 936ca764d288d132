// OutputSink: where a DXF file's bytes go, with every write checked (a file, or memory in tests).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/user_message.h"

namespace tolven {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all size bytes or fails; after a failure every later call fails too.
  virtual bool Write(const char* data, std::size_t size) = 0;
  // Describes the first failure (which file, why); empty while nothing failed.
  virtual UserMessage Failure() const = 0;
};

// A file created (or truncated) for writing, with 64-bit sizes; unbuffered (the writers buffer).
class FileSink : public OutputSink {
 public:
  // Creates or truncates path. Returns nullptr and fills *error (naming the path and the reason)
  // when the file cannot be created. "-" means standard output.
  static std::unique_ptr<FileSink> Create(const std::string& path, UserMessage* error);
  ~FileSink() override;  // closes the file if Close was not called

  bool Write(const char* data, std::size_t size) override;
  UserMessage Failure() const override;
  // Closes the file; false (with Failure() set) when the last bytes could not be written.
  bool Close();
  const std::string& path() const { return path_; }

 private:
  FileSink(int fd, std::string path, bool owns_fd);
  int fd_;
  std::string path_;
  bool owns_fd_;
  int errno_ = 0;
};

// Collects the bytes in memory, for tests; can be told to fail after a number of bytes.
class MemorySink : public OutputSink {
 public:
  explicit MemorySink(std::size_t fail_after = static_cast<std::size_t>(-1))
      : fail_after_(fail_after) {}
  bool Write(const char* data, std::size_t size) override;
  UserMessage Failure() const override;
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t fail_after_;
  bool failed_ = false;
};

}  // namespace tolven
