#include "output/output_sink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

#include "platform/file_system.h"

namespace tolven {
namespace {

namespace fs = platform;

// The file a new version of target goes to: same folder (so the rename stays on one file
// system), a name that says what it is, created exclusively. Returns 0 or the errno.
int CreateStagedFile(const std::string& target, std::string* staged, fs::FileHandle* file) {
  std::random_device seed;
  std::mt19937_64 random(seed() ^ static_cast<std::uint64_t>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tolven-%08llx",
                  static_cast<unsigned long long>(random() & 0xffffffffULL));
    *staged = target + suffix;
    const int error = fs::CreateNewFile(*staged, file);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// How far ahead of the writes the blocks of a new file are reserved: as far as has been written,
// between 8 and 64 MiB, so that a small file does not have a large reservation to give back.
constexpr std::uint64_t kReserveLeast = std::uint64_t{8} << 20;
constexpr std::uint64_t kReserveMost = std::uint64_t{64} << 20;
// Without an estimate of its size, a file is written without a reservation up to here: a small
// file would gain less than giving the rest of the reservation back costs at close. Past an
// estimate, the same stretch again is written without one.
constexpr std::uint64_t kReserveFrom = std::uint64_t{4} << 20;
// Where the splice path starts moving 64 KiB at a time (see Write).
constexpr std::uint64_t kSmallMovesFrom = std::uint64_t{1} << 30;
// An estimate smaller than this reserves nothing: the reservation costs more than it saves.
constexpr std::uint64_t kExpectFrom = std::uint64_t{1} << 20;
// Up to an estimate that grows as the writes go, the reservation follows it in steps of at least
// this much, or an eighth of the estimate: a reservation costs a call whatever its length.
constexpr std::uint64_t kReserveStepLeast = std::uint64_t{1} << 20;

}  // namespace

std::unique_ptr<FileSink> FileSink::Create(const std::string& path, const FileMessages& messages,
                                           UserMessage* error) {
  if (path == "-") {
    fs::EnlargePipe(fs::StandardOutput());
    return std::unique_ptr<FileSink>(
        new FileSink(fs::StandardOutput(), path, path, {}, messages, false));
  }
  auto fail = [&](int errno_value) -> std::unique_ptr<FileSink> {
    if (error != nullptr) *error = FileMessage(messages.cannot_create, path, errno_value);
    return nullptr;
  };

  // Where the bytes finally belong: through a symbolic link, the file it points to.
  fs::PathInfo existing;
  if (const int refused = fs::InspectPath(path, &existing); refused != 0) return fail(refused);
  std::string target = existing.kind == fs::PathKind::kMissing ? path : fs::ResolvedPath(path);
  switch (existing.kind) {
    case fs::PathKind::kFolder:
      return fail(EISDIR);
    case fs::PathKind::kOther: {
      // A device or a FIFO cannot be replaced: it is written in place, as a plain open would.
      fs::FileHandle file = fs::kNoFile;
      if (const int failed = fs::OpenInPlace(target, &file); failed != 0) return fail(failed);
      fs::EnlargePipe(file);
      return std::unique_ptr<FileSink>(new FileSink(file, path, target, {}, messages, true));
    }
    case fs::PathKind::kMissing:
    case fs::PathKind::kRegular:
      break;
  }

  std::string staged;
  fs::FileHandle file = fs::kNoFile;
  if (const int failed = CreateStagedFile(target, &staged, &file); failed != 0) return fail(failed);
  // The new version keeps the permissions of the one it replaces.
  if (existing.kind == fs::PathKind::kRegular) fs::KeepPermissions(file, existing);
  std::unique_ptr<FileSink> sink(
      new FileSink(file, path, std::move(target), std::move(staged), messages, true));
  sink->reserving_ = true;
  sink->splice_wanted_ = true;
  return sink;
}

std::uint64_t FileSink::ReservationFor(std::uint64_t end) const {
  if (end <= reserved_) return reserved_;
  const std::uint64_t step = std::clamp(end, kReserveLeast, kReserveMost);
  const std::uint64_t ahead = (end / step + 1) * step;
  if (expected_ >= kExpectFrom) {
    if (end <= expected_) {
      const std::uint64_t want = std::min(ahead, expected_);
      const std::uint64_t least = std::min(kReserveStepLeast, expected_ / 8);
      return want >= reserved_ + least ? want : reserved_;
    }
    if (end <= expected_ + kReserveFrom) return reserved_;
  } else if (end <= kReserveFrom) {
    return reserved_;
  }
  return ahead;
}

void FileSink::ExpectSize(std::uint64_t bytes) { expected_ = bytes; }

FileSink::FileSink(std::intptr_t file, std::string path, std::string target,
                   std::string staged_path, const FileMessages& messages, bool owns_file)
    : file_(file),
      path_(std::move(path)),
      target_(std::move(target)),
      staged_path_(std::move(staged_path)),
      messages_(messages),
      owns_file_(owns_file) {}

FileSink::~FileSink() {
  if (!done_) Discard();
}

bool FileSink::Write(const char* data, std::size_t size) {
  return WriteParts(nullptr, 0, data, size);
}

bool FileSink::WriteBoth(const char* first, std::size_t first_size, const char* second,
                         std::size_t second_size) {
  return WriteParts(first, first_size, second, second_size);
}

bool FileSink::WriteParts(const char* first, std::size_t first_size, const char* second,
                          std::size_t second_size) {
  if (errno_ != 0) return false;
  if (file_ == fs::kNoFile) {
    errno_ = EBADF;
    return false;
  }
  const std::uint64_t written_before = bytes_written_.load(std::memory_order_relaxed);
  ReserveFor(written_before + first_size + second_size);
  std::uint64_t written_now = written_before;
  if (splice_wanted_ && written_before >= splice_from_) {
    splice_wanted_ = false;
    fs::OpenSpliceChannel(&splice_);
  }
  while (first_size + second_size > 0) {
    std::size_t written = 0;
    int failed = 0;
    if (splice_.open()) {
      // Past kSmallMovesFrom the bytes go into the file 64 KiB at a time, as the kernel's own
      // file copy moves them: a larger move lets the page cache take them in larger folios,
      // which the kernel makes by splitting large free blocks, and on a virtual machine that
      // reports its free memory to the host those are the blocks the host has taken back, so
      // that every page costs a fault on the host once the file has used up the memory freed
      // last (a 2.3 GB export took 2-6 s that way, against 0.5-1.7 s in 64 KiB moves; below a
      // GiB, large moves are the faster).
      const std::size_t move =
          written_now >= kSmallMovesFrom ? std::size_t{64} << 10 : std::size_t{1} << 30;
      failed =
          fs::SpliceSome(splice_, file_, first, first_size, second, second_size, move, &written);
      if (failed != 0) {
        fs::CloseSpliceChannel(&splice_);                // it may still refer to the bytes
        if (failed == ENOSYS && written == 0) continue;  // this file is written with write()
      }
    } else if (first_size == 0) {
      failed = fs::WriteSome(file_, second, second_size, &written);
    } else {
      failed = fs::WriteSomeOfTwo(file_, first, first_size, second, second_size, &written);
    }
    if (failed != 0) {
      errno_ = failed;
      bytes_written_.store(written_now + written, std::memory_order_relaxed);
      return false;
    }
    if (written == 0) {  // no progress and no error: treat as a full medium
      errno_ = ENOSPC;
      return false;
    }
    const std::size_t from_first = std::min(written, first_size);
    first += from_first;
    first_size -= from_first;
    second += written - from_first;
    second_size -= written - from_first;
    written_now += static_cast<std::uint64_t>(written);
    bytes_written_.store(written_now, std::memory_order_relaxed);
  }
  return true;
}

void FileSink::ReserveFor(std::uint64_t end) {
  if (!reserving_) return;
  // Blocks reserved past the end of the file leave its size alone and read as zeros; a file
  // system that cannot reserve (or a full one) is simply written without.
  if (const std::uint64_t want = ReservationFor(end); want > reserved_) {
    if (fs::ReserveBlocks(file_, reserved_, want - reserved_)) {
      reserved_ = want;
    } else {
      reserving_ = false;
    }
  }
}

bool FileSink::Rewrite(std::uint64_t offset, const char* data, std::size_t size) {
  if (errno_ != 0 || !CanRewrite() || file_ == fs::kNoFile) return false;
  if (offset > bytes_written() || size > bytes_written() - offset) return false;
  if (const int failed = fs::WriteAt(file_, offset, data, size); failed != 0) {
    errno_ = failed;
    return false;
  }
  return true;
}

UserMessage FileSink::Failure() const {
  if (errno_ == 0) return {};
  return FileMessage(in_place() ? messages_.cannot_write : messages_.not_replaced,
                     path_ == "-" ? std::string("standard output") : path_, errno_);
}

bool FileSink::CloseFile() {
  if (file_ == fs::kNoFile) return errno_ == 0;
  const fs::FileHandle file = file_;
  file_ = fs::kNoFile;
  fs::CloseSpliceChannel(&splice_);
  // Reserved blocks past the last byte are given back; the file's size is already right.
  if (reserved_ > bytes_written()) {
    if (const int failed = fs::TruncateTo(file, bytes_written()); failed != 0 && errno_ == 0) {
      errno_ = failed;
    }
  }
  // Closing reports delayed write errors (network file systems, quotas).
  if (owns_file_) {
    if (const int failed = fs::CloseFile(file); failed != 0 && errno_ == 0) errno_ = failed;
  }
  return errno_ == 0;
}

bool FileSink::Commit() {
  if (done_) return errno_ == 0;
  const bool closed = CloseFile();
  if (in_place()) {
    done_ = true;
    return closed;
  }
  if (closed) {
    if (const int failed = fs::PutInPlace(staged_path_, target_); failed != 0) errno_ = failed;
  }
  if (errno_ != 0) {
    Discard();
    return false;
  }
  done_ = true;
  return true;
}

void FileSink::Discard() {
  if (done_) return;
  CloseFile();
  if (!in_place()) fs::RemoveFile(staged_path_);
  done_ = true;
}

bool SameFile(const std::string& a, const std::string& b) { return fs::SameFile(a, b); }

bool MemorySink::Write(const char* data, std::size_t size) {
  if (failed_) return false;
  if (size > fail_after_ - bytes_.size()) {
    bytes_.append(data, fail_after_ - bytes_.size());
    failed_ = true;
    return false;
  }
  bytes_.append(data, size);
  return true;
}

bool MemorySink::Rewrite(std::uint64_t offset, const char* data, std::size_t size) {
  if (failed_ || !rewritable_ || offset > bytes_.size() || size > bytes_.size() - offset) {
    return false;
  }
  bytes_.replace(static_cast<std::size_t>(offset), size, data, size);
  return true;
}

UserMessage MemorySink::Failure() const {
  if (!failed_) return {};
  return FileMessage(failure_text_, "", ENOSPC);
}

}  // namespace tolven
