// OutputSink: where an output's bytes go, with every write checked (a file, or memory in tests).
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/user_message.h"
#include "platform/file_system.h"

namespace tolven {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all size bytes or fails; after a failure every later call fails too.
  virtual bool Write(const char* data, std::size_t size) = 0;
  // Writes first_size bytes from first, then second_size from second, as the two Writes would (a
  // file takes them in one call: see OutputStream's aligned writes); either part may be empty.
  virtual bool WriteBoth(const char* first, std::size_t first_size, const char* second,
                         std::size_t second_size) {
    return (first_size == 0 || Write(first, first_size)) &&
           (second_size == 0 || Write(second, second_size));
  }
  // Describes the first failure (which file, why); empty while nothing failed.
  virtual UserMessage Failure() const = 0;
  // The whole output is expected to be about this many bytes (a writer's estimate from what it
  // has written so far): a file may reserve its blocks up to there. Called on the writing thread.
  virtual void ExpectSize(std::uint64_t bytes) { (void)bytes; }
  // Whether bytes already written can be written over (Rewrite): a new file can, standard
  // output, a pipe or a device cannot.
  virtual bool CanRewrite() const { return false; }
  // Writes size bytes over those written from offset (all of them written already), after the
  // last Write: a header whose values are known only at the end. False when the sink cannot,
  // or the write failed (Failure() then says why).
  virtual bool Rewrite(std::uint64_t offset, const char* data, std::size_t size) {
    (void)offset, (void)data, (void)size;
    return false;
  }
};

// A writer's estimate of its output's size on its way to the sink (OutputSink::ExpectSize): set
// from any thread, passed on by the thread that writes to the sink, once for each new value.
class SizeEstimate {
 public:
  void Set(std::uint64_t bytes) { latest_.store(bytes, std::memory_order_relaxed); }
  bool set() const { return latest_.load(std::memory_order_relaxed) != 0; }
  // On the writing thread, before a write.
  void PassTo(OutputSink& sink) {
    const std::uint64_t latest = latest_.load(std::memory_order_relaxed);
    if (latest == passed_) return;
    sink.ExpectSize(latest);
    passed_ = latest;
  }

 private:
  std::atomic<std::uint64_t> latest_{0};  // 0: none
  std::uint64_t passed_ = 0;              // the writing thread's own
};

// The size an output heads for once `done` of `total` alike parts, after `head` bytes, took
// part_bytes: a sixteenth short, since the rest may have shorter values and a file should
// reserve no blocks it would have to give back.
inline std::uint64_t EstimatedSize(std::uint64_t head, std::uint64_t part_bytes, double done,
                                   double total) {
  return head +
         static_cast<std::uint64_t>(static_cast<double>(part_bytes) * total / done / 16 * 15);
}

// The texts a file sink puts in its messages (cp932), naming the caller's kind of file.
struct FileMessages {
  const char* cannot_create;  // the file cannot be created
  const char* cannot_write;   // a write failed and the file, written in place, is incomplete
  const char* not_replaced;   // a write failed; the new file was removed, an older one is kept
  const char* not_created;    // a write failed; the new file was removed, and there was no older
  const char* left_behind;    // a write failed; the new file could not be removed (it is named)
};

// A file written for one output, with 64-bit sizes; unbuffered (the writers buffer).
//
// A regular file (or a name not yet taken) is not touched while the output runs: the bytes go to
// a new file beside it, which Commit renames over it, so a failure never costs the older file.
// The new file is created, renamed and removed through its folder held open, so that a folder
// renamed meanwhile still gets (or loses) it; its name (".tolven-HOST-PID-XXXXXXXX") is short
// whatever the output's name, and tells the process that writes it: the next output to the same
// folder removes those of processes of this host that are gone (killed before they could); a
// second request to stop, which ends the program at once, removes it first.
// Standard output ("-") and special files (a device, a FIFO) are written in place; a pipe, a
// FIFO or a terminal without blocking, so that a reader that stalls cannot hold a request to stop
// (interrupts.h) for more than a tenth of a second: the write then fails with EINTR
// (interrupted()).
//
// Writing is made cheaper where the system allows it: the new file's blocks are reserved a few
// dozen MiB ahead of the writes, which makes a write cheaper on file systems that otherwise
// allocate block by block. What was not used is given back when the file is closed, which has
// its cost too, so a writer's estimate of the size (ExpectSize) bounds the
// reservation: up to the estimate from the first byte, and the tail past it unreserved. Past
// its first 128 MiB a new file takes its bytes through the kernel's splice path, which
// keeps going where plain writes of a file of gigabytes stall at the kernel's limit
// of dirty pages (and costs more than a write below it); and a pipe's buffer is enlarged, so that
// the two programs take turns less often.
class FileSink : public OutputSink {
 public:
  // Returns nullptr and fills *error (naming path and the reason) when the file cannot be
  // created, or when an existing file there cannot be replaced (a folder, a read-only file).
  static std::unique_ptr<FileSink> Create(const std::string& path, const FileMessages& messages,
                                          UserMessage* error);
  ~FileSink() override;  // discards the output unless Commit was called

  bool Write(const char* data, std::size_t size) override;
  bool WriteBoth(const char* first, std::size_t first_size, const char* second,
                 std::size_t second_size) override;
  void ExpectSize(std::uint64_t bytes) override;
  bool CanRewrite() const override { return !in_place(); }  // the new file beside path
  bool Rewrite(std::uint64_t offset, const char* data, std::size_t size) override;
  // Writes that begin at or past offset go through the splice path (where the file takes it);
  // kSpliceFrom unless told otherwise.
  static constexpr std::uint64_t kSpliceFrom = std::uint64_t{128} << 20;
  void SpliceFrom(std::uint64_t offset) { splice_from_ = offset; }
  UserMessage Failure() const override;

  // Closes the file and puts it in place of path. False (with Failure() set) when the last bytes
  // could not be written or the file could not be put in place; the new file is then removed and
  // an older file at path is left as it was. A failed write removes the new file at once, so
  // that Failure() can say whether it went.
  bool Commit();
  // Closes and removes the new file, leaving an older file at path as it was; a file written in
  // place is only closed.
  void Discard();

  const std::string& path() const { return path_; }
  // Bytes written so far, 64-bit: outputs pass 4 GiB. May be read on another thread than the one
  // that writes (a progress bar beside the output buffer's writing thread).
  std::uint64_t bytes_written() const { return bytes_written_.load(std::memory_order_relaxed); }
  // True when the bytes go straight to path (standard output, a device or a FIFO).
  bool in_place() const { return staged_name_.empty(); }
  // Whether writing stopped for a request to stop while the file took no bytes (a stalled pipe).
  bool interrupted() const { return errno_ == EINTR; }
  // The name of the new file in the output's folder, empty when writing in place.
  const std::string& staged_name() const { return staged_name_; }

 private:
  FileSink(std::intptr_t file, std::string path, std::string target_name, std::string staged_name,
           const FileMessages& messages, bool owns_file);
  bool CloseFile();
  // Records the first failure; a new file is removed then (RemoveStagedFile).
  void Fail(int errno_value);
  // Empties, closes and removes the new file, once.
  void RemoveStagedFile();
  // Where the reservation should end once end bytes are written; reserved_ when no more is due.
  std::uint64_t ReservationFor(std::uint64_t end) const;
  // Reserves the blocks due once end bytes are written (ReservationFor), if the file can.
  void ReserveFor(std::uint64_t end);
  // Write and WriteBoth: the first part (possibly none), then the second.
  bool WriteParts(const char* first, std::size_t first_size, const char* second,
                  std::size_t second_size);

  std::intptr_t file_;       // platform::FileHandle: a descriptor, or a HANDLE on Windows
  std::string path_;         // the file the user named (or "-")
  std::string target_name_;  // where the bytes belong, in folder_: path_'s or its link's file
  std::string staged_name_;  // the new file in folder_, empty when writing in place
  platform::Folder folder_;  // the folder of the target, held open for a new file
  int armed_ = -1;           // platform::ArmForcedEndRemoval's number for the new file
  bool replaces_ = false;    // an older file is at the target
  bool staged_removed_ = false;
  bool staged_left_ = false;  // the new file could not be removed
  FileMessages messages_;
  bool owns_file_;
  bool done_ = false;
  int errno_ = 0;
  std::atomic<std::uint64_t> bytes_written_{0};
  platform::SpliceChannel splice_;  // opened at splice_from_ for a new file, until refused
  bool splice_wanted_ = false;      // a new file, whose splice channel is not opened yet
  std::uint64_t splice_from_ = kSpliceFrom;
  std::uint64_t reserved_ = 0;  // the file's blocks are reserved up to here
  std::uint64_t expected_ = 0;  // the writer's estimate of the size (0: none)
  bool reserving_ = false;      // the new file takes reservations (until one is refused)
};

// Whether two paths name the same file (the same device and inode, or volume and file index,
// through links); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Collects the bytes in memory, for tests; can be told to fail after a number of bytes.
class MemorySink : public OutputSink {
 public:
  explicit MemorySink(std::size_t fail_after = static_cast<std::size_t>(-1),
                      const char* failure_text = "")
      : fail_after_(fail_after), failure_text_(failure_text) {}
  bool Write(const char* data, std::size_t size) override;
  UserMessage Failure() const override;
  bool CanRewrite() const override { return rewritable_; }
  bool Rewrite(std::uint64_t offset, const char* data, std::size_t size) override;
  // Whether the sink takes rewrites (it does unless told), to try both ways of a writer.
  void set_rewritable(bool rewritable) { rewritable_ = rewritable; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t fail_after_;
  const char* failure_text_;
  bool failed_ = false;
  bool rewritable_ = true;
};

}  // namespace tolven
