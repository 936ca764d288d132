#include "output/output_sink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string_view>

#include "platform/file_system.h"
#include "text/message_catalog.h"

namespace tolven {
namespace {

namespace fs = platform;

// A new file's name: ".tolven-HOST-PID-RANDOM", in the target's folder (so that the rename stays
// on one file system), short whatever the target's name is (a name of 255 bytes has room for no
// suffix), with the host (FNV-1a of its name, 8 hex digits) and the process that writes it, so
// that a later export can tell a file left by a process that was killed (StagedFileProcess).
constexpr std::string_view kStagedPrefix = ".tolven-";

std::string HostTag() {
  std::uint32_t hash = 2166136261u;
  for (const char c : fs::HostName()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08x", hash);
  return tag;
}

bool IsHexDigits(std::string_view text, std::size_t count) {
  return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The process id in a staged file's name written on this host (host_tag), or 0 when the name is
// not one of those: nothing else is ever removed.
unsigned long StagedFileProcess(std::string_view name, std::string_view host_tag) {
  if (!name.starts_with(kStagedPrefix)) return 0;
  name.remove_prefix(kStagedPrefix.size());
  if (!name.starts_with(host_tag) || name.size() <= host_tag.size() ||
      name[host_tag.size()] != '-') {
    return 0;
  }
  name.remove_prefix(host_tag.size() + 1);
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 10 || name[0] == '0' ||
      !IsHexDigits(name.substr(dash + 1), 8)) {
    return 0;
  }
  unsigned long id = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + static_cast<unsigned long>(c - '0');
  }
  return id;
}

// Removes the staged files that processes of this host left in folder when they were killed
// (their blocks, reserved ahead of the writes, too): those of a process that still runs, or of
// another host, are left alone.
void RemoveStaleStagedFiles(const fs::Folder& folder, std::string_view host_tag) {
  for (const std::string& name : fs::NamesIn(folder)) {
    const unsigned long id = StagedFileProcess(name, host_tag);
    if (id != 0 && id != fs::ProcessId() && fs::ProcessGone(id)) fs::RemoveFileIn(folder, name);
  }
}

// Creates the new file for an output in folder, exclusively. Returns 0 or the errno.
int CreateStagedFile(const fs::Folder& folder, std::string* staged, fs::FileHandle* file) {
  const std::string host_tag = HostTag();
  RemoveStaleStagedFiles(folder, host_tag);
  std::random_device seed;
  std::mt19937_64 random(seed() ^ static_cast<std::uint64_t>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%.*s%s-%lu-%08llx", static_cast<int>(kStagedPrefix.size()),
                  kStagedPrefix.data(), host_tag.c_str(), fs::ProcessId(),
                  static_cast<unsigned long long>(random() & 0xffffffffULL));
    *staged = name;
    const int error = fs::CreateNewFileIn(folder, *staged, file);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Added to FileMessages::left_behind where an older file is at the output's name: it is kept.
// （元のファイルはそのままです）
constexpr char kOriginalKept[] =
    "\x81\x69\x8c\xb3\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x82\xbb\x82\xcc\x82\xdc\x82"
    "\xdc\x82\xc5\x82\xb7\x81\x6a";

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
    bool owned = false;
    const fs::FileHandle out = fs::StandardOutputForWriting(&owned);
    fs::EnlargePipe(out);
    return std::unique_ptr<FileSink>(new FileSink(out, path, {}, {}, messages, owned));
  }
  auto fail = [&](int errno_value) -> std::unique_ptr<FileSink> {
    if (error != nullptr) *error = FileMessage(messages.cannot_create, path, errno_value);
    return nullptr;
  };

  // Where the bytes finally belong: through a symbolic link, the file it points to.
  fs::PathInfo existing;
  if (const int refused = fs::InspectPath(path, &existing); refused != 0) return fail(refused);
  const std::string target =
      existing.kind == fs::PathKind::kMissing ? path : fs::ResolvedPath(path);
  switch (existing.kind) {
    case fs::PathKind::kFolder:
      return fail(EISDIR);
    case fs::PathKind::kOther: {
      // A device or a FIFO cannot be replaced: it is written in place, as a plain open would.
      fs::FileHandle file = fs::kNoFile;
      if (const int failed = fs::OpenInPlace(target, &file); failed != 0) return fail(failed);
      fs::EnlargePipe(file);
      return std::unique_ptr<FileSink>(new FileSink(file, path, {}, {}, messages, true));
    }
    case fs::PathKind::kMissing:
    case fs::PathKind::kRegular:
      break;
  }

  fs::Folder folder;
  std::string target_name;
  if (const int failed = fs::OpenFolderOf(target, &folder, &target_name); failed != 0) {
    return fail(failed);
  }
  std::string staged;
  fs::FileHandle file = fs::kNoFile;
  if (const int failed = CreateStagedFile(folder, &staged, &file); failed != 0) {
    fs::CloseFolder(&folder);
    return fail(failed);
  }
  // The new version keeps the permissions of the one it replaces.
  if (existing.kind == fs::PathKind::kRegular) fs::KeepPermissions(file, existing);
  std::unique_ptr<FileSink> sink(
      new FileSink(file, path, std::move(target_name), std::move(staged), messages, true));
  sink->folder_ = std::move(folder);
  sink->armed_ = fs::ArmForcedEndRemoval(sink->folder_, sink->staged_name_, sink->file_);
  sink->replaces_ = existing.kind == fs::PathKind::kRegular;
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

FileSink::FileSink(std::intptr_t file, std::string path, std::string target_name,
                   std::string staged_name, const FileMessages& messages, bool owns_file)
    : file_(file),
      path_(std::move(path)),
      target_name_(std::move(target_name)),
      staged_name_(std::move(staged_name)),
      messages_(messages),
      owns_file_(owns_file) {}

FileSink::~FileSink() {
  if (!done_) Discard();
  fs::CloseFolder(&folder_);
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
      // last; below a GiB, large moves are the faster (docs/performance.md).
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
    if (failed == EAGAIN && written == 0) {
      // A pipe or a terminal whose reader has not taken the last bytes yet.
      failed = fs::WaitForRoom(file_);
      if (failed == 0) continue;
    }
    if (failed != 0) {
      bytes_written_.store(written_now + written, std::memory_order_relaxed);
      Fail(failed);
      return false;
    }
    if (written == 0) {  // no progress and no error: treat as a full medium
      Fail(ENOSPC);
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
    Fail(failed);
    return false;
  }
  return true;
}

void FileSink::Fail(int errno_value) {
  errno_ = errno_value;
  // Nothing more is written: the new file goes at once, and with it the room it took, so that
  // the message can say whether it went.
  if (!in_place()) RemoveStagedFile();
}

void FileSink::RemoveStagedFile() {
  if (staged_removed_ || staged_left_) return;
  // Emptied first: should it stay, it holds no blocks (a full disk gets them back), reserved
  // or written; closed, since Windows removes no open file.
  if (file_ != fs::kNoFile) (void)fs::TruncateTo(file_, 0);
  CloseFile();
  if (fs::RemoveFileIn(folder_, staged_name_) == 0) {
    staged_removed_ = true;
  } else {
    staged_left_ = true;
  }
}

UserMessage FileSink::Failure() const {
  if (errno_ == 0) return {};
  if (in_place()) {
    return FileMessage(messages_.cannot_write,
                       path_ == "-" ? std::string(Tr("standard output")) : path_, errno_);
  }
  if (staged_left_) {
    // The message names the file that is left, where it is now.
    std::string text = messages_.left_behind;
    if (replaces_) text += kOriginalKept;
    return FileMessage(std::move(text), fs::PathIn(folder_, staged_name_), errno_);
  }
  return FileMessage(replaces_ ? messages_.not_replaced : messages_.not_created, path_, errno_);
}

bool FileSink::CloseFile() {
  if (file_ == fs::kNoFile) return errno_ == 0;
  fs::DisarmForcedEndRemoval(armed_);
  armed_ = -1;
  const fs::FileHandle file = file_;
  file_ = fs::kNoFile;
  fs::CloseSpliceChannel(&splice_);
  // Reserved blocks past the last byte are given back; the file's size is already right.
  int failed = 0;
  if (reserved_ > bytes_written()) failed = fs::TruncateTo(file, bytes_written());
  // Closing reports delayed write errors (network file systems, quotas).
  if (owns_file_) {
    if (const int closing = fs::CloseFile(file); closing != 0 && failed == 0) failed = closing;
  }
  if (failed != 0 && errno_ == 0) errno_ = failed;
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
    if (const int failed = fs::PutInPlaceIn(folder_, staged_name_, target_name_); failed != 0) {
      errno_ = failed;
    }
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
  if (in_place()) {
    CloseFile();
  } else {
    RemoveStagedFile();
  }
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
