// The file sink: a new version of a file replaces the old one only when the output ends well, and
// what it cannot create or write is reported with the caller's texts.
#include "output/output_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "support/temp_dir.h"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

constexpr FileMessages kTexts = {"cannot create", "incomplete", "not replaced", "not created",
                                 "left behind"};

// The names in dir, so a test can see that nothing was left behind.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct EndCase {
  const char* name;
  bool old_file;  // a file of that name exists before
  bool commit;    // Commit (the output ended well) or Discard (it failed)
  const char* expected;
};

class FileSinkEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(FileSinkEnds, ReplacesOnlyOnCommitAndLeavesNothingBehind) {
  const EndCase& c = GetParam();
  TempDir dir;
  const std::string path = (dir.path() / "out.dxf").string();
  if (c.old_file) dir.Write("out.dxf", "old content");
  {
    UserMessage error;
    auto sink = FileSink::Create(path, kTexts, &error);
    ASSERT_NE(sink, nullptr) << error.reason;
    EXPECT_FALSE(sink->in_place());
    ASSERT_TRUE(sink->Write("new", 3));
    // While the output runs, the file of that name is still the old one (or none).
    EXPECT_EQ(fs::exists(path), c.old_file);
    if (c.old_file) {
      EXPECT_EQ(ReadFileBytes(path), "old content");
    }
    if (c.commit) {
      EXPECT_TRUE(sink->Commit());
      EXPECT_EQ(sink->bytes_written(), 3u);
    } else {
      sink->Discard();
    }
  }
  if (c.expected == nullptr) {
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(Names(dir.path()).empty());
  } else {
    EXPECT_EQ(ReadFileBytes(path), c.expected);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.dxf"});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSinkEnds,
                         ::testing::Values(EndCase{"NewFileCommitted", false, true, "new"},
                                           EndCase{"OldFileReplaced", true, true, "new"},
                                           EndCase{"NewFileDiscarded", false, false, nullptr},
                                           EndCase{"OldFileKeptOnFailure", true, false,
                                                   "old content"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileSink, DroppedWithoutCommitKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.Write("out.dxf", "old");
  {
    auto sink = FileSink::Create(path, kTexts, nullptr);
    ASSERT_NE(sink, nullptr);
    sink->Write("partial", 7);
  }
  EXPECT_EQ(ReadFileBytes(path), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.dxf"});
}

TEST(FileSink, ReplacementKeepsPermissionsAndWritesThroughALink) {
  TempDir dir;
  const std::string real = dir.Write("real.dxf", "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  const fs::path link = dir.path() / "link.dxf";
  fs::create_symlink(real, link);
  auto sink = FileSink::Create(link.string(), kTexts, nullptr);
  ASSERT_NE(sink, nullptr);
  ASSERT_TRUE(sink->Write("new", 3));
  ASSERT_TRUE(sink->Commit());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(real), "new");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FileSink, FailedWriteKeepsTheOldFileAndSaysSo) {
  // A file size limit makes the disk "full" after a few bytes, without a small file system.
  TempDir dir;
  const std::string path = dir.Write("out.dxf", "old content");
  auto sink = FileSink::Create(path, kTexts, nullptr);
  ASSERT_NE(sink, nullptr);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = sink->Write("more than four bytes", 20);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_FALSE(sink->Write("x", 1));  // failed stays failed
  const UserMessage failure = sink->Failure();
  EXPECT_EQ(failure.text, std::string("not replaced"));
  EXPECT_EQ(failure.path, path);
  EXPECT_FALSE(failure.reason.empty());
  EXPECT_FALSE(sink->Commit());  // nothing of a failed output takes the old file's place
  EXPECT_EQ(ReadFileBytes(path), "old content");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.dxf"});
}

TEST(FileSink, ReportsWhereAndWhyItCannotCreate) {
  TempDir dir;
  const std::string in_missing_folder = (dir.path() / "no-such-folder" / "out.dxf").string();
  const std::string folder = dir.path().string();
  for (const std::string& path : {in_missing_folder, folder}) {
    UserMessage error;
    EXPECT_EQ(FileSink::Create(path, kTexts, &error), nullptr) << path;
    EXPECT_EQ(error.text, std::string("cannot create"));
    EXPECT_EQ(error.path, path);
    EXPECT_FALSE(error.reason.empty());
  }
}

TEST(FileSink, ReadOnlyFileIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const std::string path = dir.Write("out.dxf", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  UserMessage error;
  EXPECT_EQ(FileSink::Create(path, kTexts, &error), nullptr);
  EXPECT_EQ(error.reason, std::strerror(EACCES));
  EXPECT_EQ(ReadFileBytes(path), "old");
}

TEST(FileSink, DeviceIsWrittenInPlaceAndAFullOneFails) {
  UserMessage error;
  auto sink = FileSink::Create("/dev/full", kTexts, &error);
  ASSERT_NE(sink, nullptr);
  EXPECT_TRUE(sink->in_place());
  EXPECT_FALSE(sink->Write("x", 1));
  EXPECT_FALSE(sink->Write("x", 1));
  const UserMessage failure = sink->Failure();
  EXPECT_EQ(failure.text, std::string("incomplete"));
  EXPECT_EQ(failure.path, "/dev/full");
  EXPECT_EQ(failure.reason, std::strerror(ENOSPC));
  EXPECT_FALSE(sink->Commit());
}

// Blocks are reserved ahead of the writes, up to the writer's estimate of the size where it gave
// one; a committed file keeps only what it holds, and its bytes are exactly those written, across
// several reservations, whether the estimate was short, right or too long.
TEST(FileSink, ReservedBlocksAreGivenBackWhenTheFileIsClosed) {
  struct Case {
    const char* name;
    std::uint64_t estimate;  // 0: none
    int pieces;              // of 1 MiB and a few bytes
  };
  const Case cases[] = {
      {"no estimate, past the first reservation", 0, 65},
      {"an estimate short of the size", 9u << 20, 12},
      {"an estimate close to the size", 11u << 20, 11},
      {"an estimate far past the size", 200u << 20, 3},
      {"an estimate too small to reserve for", 1000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = (dir.path() / "out.dxf").string();
    std::string expected;
    {
      UserMessage error;
      auto sink = FileSink::Create(path, kTexts, &error);
      ASSERT_NE(sink, nullptr);
      if (c.estimate != 0) sink->ExpectSize(c.estimate);
      for (int i = 0; i < c.pieces; ++i) {
        const std::string piece((1 << 20) + 3, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(sink->Write(piece.data(), piece.size()));
        expected += piece;
      }
      ASSERT_TRUE(sink->Commit());
    }
    EXPECT_EQ(ReadFileBytes(path), expected);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), expected.size());
    EXPECT_LT(static_cast<std::size_t>(info.st_blocks) * 512, expected.size() + (1u << 20));
  }
}

// Past an offset a new file takes its bytes through the kernel's splice path where it has one:
// what Write was given must be in the file once Write returns, though the caller refills the same
// buffer at once, and a piece larger than the pipe between them arrives whole; a file that starts
// with plain writes and goes on by splice holds every byte in order, those of writes in two parts
// (WriteBoth) too.
TEST(FileSink, BytesAreTheFilesWhenWriteReturnsThoughTheBufferIsRefilled) {
  struct Case {
    const char* name;
    std::uint64_t splice_from;
  };
  for (const Case& c : {Case{"spliced from the start", 0},
                        Case{"written, then spliced from the third piece", 2u << 20},
                        Case{"written only", FileSink::kSpliceFrom}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = (dir.path() / "out.dxf").string();
    std::string expected;
    {
      auto sink = FileSink::Create(path, kTexts, nullptr);
      ASSERT_NE(sink, nullptr);
      sink->SpliceFrom(c.splice_from);
      std::string buffer;
      std::string head;
      for (int i = 0; i < 6; ++i) {
        const std::size_t size = i == 3 ? (3u << 20) + 5 : (1u << 20) - 7 * i;
        buffer.assign(size, '\0');
        for (std::size_t k = 0; k < size; ++k) {
          buffer[k] = static_cast<char>('a' + (k * 7 + i) % 26);
        }
        if (i % 2 == 0) {
          ASSERT_TRUE(sink->Write(buffer.data(), buffer.size()));
        } else {
          // Two parts in one write: the rest of an earlier chunk, then the head of this one.
          head.assign(100000 + i, static_cast<char>('A' + i));
          ASSERT_TRUE(sink->WriteBoth(head.data(), head.size(), buffer.data(), buffer.size()));
          expected += head;
          std::fill(head.begin(), head.end(), '#');
        }
        expected += buffer;
        std::fill(buffer.begin(), buffer.end(), '#');  // what a ring does with a buffer it got back
      }
      ASSERT_TRUE(sink->Commit());
    }
    EXPECT_TRUE(ReadFileBytes(path) == expected);
  }
}

// A FIFO is written in place, through a buffer large enough for a few writes at a time.
TEST(FileSink, FifoIsWrittenInPlaceThroughALargerBuffer) {
  TempDir dir;
  const std::string path = (dir.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int before = ::fcntl(reader, F_GETPIPE_SZ);
  {
    UserMessage error;
    auto sink = FileSink::Create(path, kTexts, &error);
    ASSERT_NE(sink, nullptr) << error.reason;
    EXPECT_TRUE(sink->in_place());
    EXPECT_GE(::fcntl(reader, F_GETPIPE_SZ), std::max(before, 1 << 20));
    EXPECT_TRUE(sink->Write("abc", 3));
    EXPECT_TRUE(sink->Commit());
  }
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_STREQ(got, "abc");
  ::close(reader);
}

// A new file takes bytes over those it has (a header completed at the end), also where the
// file is past its splice point; a device or a pipe written in place takes none, and nothing
// is written past what the file holds.
TEST(FileSink, RewritesOnlyWhatANewFileHolds) {
  TempDir dir;
  const std::string path = (dir.path() / "out.bin").string();
  UserMessage error;
  auto sink = FileSink::Create(path, kTexts, &error);
  ASSERT_NE(sink, nullptr) << error.reason;
  sink->SpliceFrom(8);  // the last write goes through the splice path where there is one
  EXPECT_TRUE(sink->CanRewrite());
  ASSERT_TRUE(sink->Write("header..", 8));
  const std::string body(100000, 'b');
  ASSERT_TRUE(sink->Write(body.data(), body.size()));
  EXPECT_TRUE(sink->Rewrite(2, "AD", 2));
  EXPECT_TRUE(sink->Rewrite(8 + body.size() - 1, "z", 1));
  EXPECT_FALSE(sink->Rewrite(8 + body.size() - 1, "zz", 2));  // past the end
  EXPECT_EQ(sink->Failure().text, std::string());             // a refusal is no failure
  ASSERT_TRUE(sink->Commit());
  EXPECT_EQ(ReadFileBytes(path), "heADer.." + body.substr(0, body.size() - 1) + "z");

  auto device = FileSink::Create("/dev/null", kTexts, &error);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->Write("abc", 3));
  EXPECT_FALSE(device->CanRewrite());
  EXPECT_FALSE(device->Rewrite(0, "x", 1));
  EXPECT_TRUE(device->Commit());
}

// The name of the one file in dir that an output is writing (its staged file), or "".
std::string StagedName(const fs::path& dir) {
  std::string found;
  for (const std::string& name : Names(dir)) {
    if (name.starts_with(".tolven-")) found = name;
  }
  return found;
}

// "-ID-", as a process id stands in a staged file's name.
std::string Dashed(long id) {
  std::string text = std::to_string(id);
  text.insert(0, 1, '-');
  text += '-';
  return text;
}

// Makes writes fail after a few bytes (a file size limit: a full disk without a small file
// system) for as long as it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit saved_ {};
  void (*old_handler_)(int) = nullptr;
};

// The new file is named after this process, not after the output, so that any name the file
// system takes (255 bytes: 80 Japanese characters and an extension fill 244) can be written.
TEST(FileSink, TheNewFilesNameIsShortWhateverTheOutputsName) {
  std::string japanese;
  for (int i = 0; i < 80; ++i) japanese += "\xe5\x9c\xb0";  // 地, three bytes in UTF-8
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {{"one byte", "a"},
                        {"80 Japanese characters", japanese + ".obj"},
                        {"255 bytes", std::string(251, 'n') + ".dxf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = (dir.path() / c.file).string();
    UserMessage error;
    auto sink = FileSink::Create(path, kTexts, &error);
    ASSERT_NE(sink, nullptr) << error.reason;
    const std::string staged = StagedName(dir.path());
    EXPECT_EQ(staged, sink->staged_name());
    EXPECT_LT(staged.size(), 48u);
    // The host, the process and a random part.
    EXPECT_NE(staged.find(Dashed(::getpid())), std::string::npos) << staged;
    ASSERT_TRUE(sink->Write("new", 3));
    ASSERT_TRUE(sink->Commit());
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{c.file});
    EXPECT_EQ(ReadFileBytes(path), "new");
  }
}

// A write that fails removes the new file at once, and the message says what became of it and of
// an older file: kept where there was one, none claimed where there was none; and all of it in
// the folder that holds the new file, also where that folder was renamed while the output ran.
TEST(FileSink, AFailedOrFinishedOutputEndsInTheFolderThatHoldsItThoughItWasRenamed) {
  struct Case {
    const char* name;
    bool old_file;
    bool rename_folder;
    bool fail;
    const char* message;  // after the failure; nullptr: Commit succeeds
  };
  const Case cases[] = {
      {"failed, no older file", false, false, true, "not created"},
      {"failed, older file", true, false, true, "not replaced"},
      {"renamed, then failed, no older file", false, true, true, "not created"},
      {"renamed, then failed, older file", true, true, true, "not replaced"},
      {"renamed, then finished", false, true, false, nullptr},
      {"renamed, then finished over an older file", true, true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir top;
    const fs::path named = top.path() / "d";
    const fs::path moved = top.path() / "e";
    fs::create_directory(named);
    const std::string path = (named / "a.obj").string();
    if (c.old_file) top.Write("d/a.obj", "old content");
    UserMessage error;
    auto sink = FileSink::Create(path, kTexts, &error);
    ASSERT_NE(sink, nullptr) << error.reason;
    sink->ExpectSize(64u << 20);  // blocks reserved ahead
    const std::string piece(9u << 20, 'x');
    ASSERT_TRUE(sink->Write(piece.data(), piece.size()));
    const fs::path folder = c.rename_folder ? moved : named;
    if (c.rename_folder) fs::rename(named, moved);
    ASSERT_FALSE(StagedName(folder).empty());
    if (c.fail) {
      bool written = true;
      {
        FileSizeLimit limit(10u << 20);
        written = sink->Write(piece.data(), piece.size());
      }
      EXPECT_FALSE(written);
      const UserMessage failure = sink->Failure();
      EXPECT_EQ(failure.text, c.message);
      EXPECT_EQ(failure.path, path);
      EXPECT_EQ(failure.reason, std::strerror(EFBIG));
      // Gone already, before the output is ended.
      EXPECT_EQ(StagedName(folder), "");
      EXPECT_FALSE(sink->Commit());
    } else {
      ASSERT_TRUE(sink->Commit()) << sink->Failure().reason;
    }
    const std::vector<std::string> expected =
        c.old_file || !c.fail ? std::vector<std::string>{"a.obj"} : std::vector<std::string>{};
    EXPECT_EQ(Names(folder), expected);
    if (c.fail && c.old_file) {
      EXPECT_EQ(ReadFileBytes(folder / "a.obj"), "old content");
    }
    if (!c.fail) {
      EXPECT_TRUE(ReadFileBytes(folder / "a.obj") == piece);
    }
    if (c.rename_folder) {
      EXPECT_FALSE(fs::exists(named));
    }
  }
}

// Where the new file cannot be removed (its folder refuses it), the message says so and names
// the file, emptied so that it holds no blocks; never that it was removed.
TEST(FileSink, ANewFileThatCannotBeRemovedIsNamedInTheMessage) {
  for (const bool old_file : {false, true}) {
    SCOPED_TRACE(old_file ? "older file" : "no older file");
    TempDir top;
    const fs::path folder = top.path() / "d";
    fs::create_directory(folder);
    if (old_file) top.Write("d/a.obj", "old");
    const std::string path = (folder / "a.obj").string();
    auto sink = FileSink::Create(path, kTexts, nullptr);
    ASSERT_NE(sink, nullptr);
    const std::string piece(1u << 20, 'x');
    ASSERT_TRUE(sink->Write(piece.data(), piece.size()));
    // A folder whose entries cannot be removed: read-only, or for root (who may remove anything
    // there) immutable, where the file system has that.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool immutable = ::geteuid() == 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (::geteuid() == 0 && !immutable) {
      ::close(fd);
      GTEST_SKIP() << "no way here to keep root from removing a file";
    }
    if (!immutable) ::chmod(folder.c_str(), 0555);
    bool written = true;
    {
      FileSizeLimit limit(2u << 20);
      written = sink->Write(piece.data(), piece.size());
      written = written && sink->Write(piece.data(), piece.size());
    }
    const UserMessage failure = sink->Failure();
    EXPECT_FALSE(written);
    EXPECT_FALSE(sink->Commit());
    if (immutable) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    } else {
      ::chmod(folder.c_str(), 0755);
    }
    ::close(fd);
    const std::string staged = StagedName(folder);
    ASSERT_FALSE(staged.empty());
    EXPECT_EQ(failure.text, std::string("left behind") +
                                (old_file ? "\x81\x69\x8c\xb3\x82\xcc\x83\x74\x83\x40\x83\x43\x83"
                                            "\x8b\x82\xcd\x82\xbb\x82\xcc\x82\xdc\x82\xdc\x82\xc5"
                                            "\x82\xb7\x81\x6a"
                                          : ""));
    EXPECT_EQ(fs::canonical(failure.path), fs::canonical(folder / staged));
    EXPECT_EQ(fs::file_size(folder / staged), 0u);
    if (old_file) {
      EXPECT_EQ(ReadFileBytes(folder / "a.obj"), "old");
    }
  }
}

// A process killed while it writes (SIGKILL: nothing of it runs again) leaves its new file, with
// the blocks reserved ahead of its writes. The next output to that folder removes it, and only
// it: files of a process that still runs, of another host, and any other name are left alone.
TEST(FileSink, TheNextOutputRemovesTheNewFilesOfKilledProcesses) {
  TempDir dir;
  const std::string path = (dir.path() / "a.obj").string();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    auto sink = FileSink::Create(path, kTexts, nullptr);
    if (sink == nullptr) ::_exit(1);
    sink->ExpectSize(64u << 20);
    const std::string piece(9u << 20, 'x');
    if (!sink->Write(piece.data(), piece.size())) ::_exit(1);
    (void)!::write(ready[1], "w", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char got = 0;
  const bool wrote = ::read(ready[0], &got, 1) == 1;
  ::close(ready[0]);
  const std::string left = StagedName(dir.path());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(wrote);
  ASSERT_FALSE(left.empty());
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / left).c_str(), &info), 0);
  EXPECT_GT(static_cast<std::uint64_t>(info.st_blocks) * 512, 16u << 20);  // the reservation

  // ".tolven-HOST-PID-RANDOM": the same with one part changed.
  const std::string dead_pid = Dashed(child);
  const std::size_t pid_at = left.find(dead_pid);
  ASSERT_NE(pid_at, std::string::npos);
  const std::string host = left.substr(0, pid_at);  // ".tolven-HOST"
  const std::string random = left.substr(pid_at + dead_pid.size());
  std::string other_host = host;
  other_host.back() = other_host.back() == '0' ? '1' : '0';
  std::string upper = random;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string kept[] = {
      host + Dashed(::getpid()) + random,  // this process runs
      other_host + dead_pid + random,      // another host's
      left + ".bak",
      host + dead_pid + random.substr(1),
      host + dead_pid + (upper == random ? "ABCDEFAB" : upper),
      host + "-0" + std::to_string(child) + "-" + random,
      host + dead_pid,
      "a.obj.tolven-" + random,  // an earlier version's name
      "a.obj",
  };
  for (const std::string& name : kept) dir.Write(name, "keep");

  auto sink = FileSink::Create(path, kTexts, nullptr);
  ASSERT_NE(sink, nullptr);
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  expected.push_back(sink->staged_name());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path()), expected);
  sink->Discard();
}

// Writing into a FIFO whose reader takes nothing, a request to stop (Ctrl-C) ends the write that
// waits: it fails as interrupted, without the reader ever reading.
TEST(FileSink, AStopEndsAWriteIntoAStalledFifo) {
  TempDir dir;
  const std::string path = (dir.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The flag is the process's for good: a child of its own keeps it from the other tests.
    platform::RouteInterruptsToFlag();
    auto sink = FileSink::Create(path, kTexts, nullptr);
    if (sink == nullptr || !sink->in_place()) ::_exit(10);
    (void)!::write(ready[1], "w", 1);
    const std::string piece(4u << 20, 'x');  // more than the pipe holds
    const bool written = sink->Write(piece.data(), piece.size());
    if (written) ::_exit(11);
    if (!sink->interrupted()) ::_exit(12);
    if (sink->Failure().text != std::string("incomplete")) ::_exit(13);
    ::_exit(0);
  }
  ::close(ready[1]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ::close(ready[0]);
  ::usleep(200000);  // into the write, which waits for the reader
  ::kill(child, SIGINT);
  // A generous bound: this test is no measure of the time it takes.
  int status = -1;
  for (int i = 0; i < 1000 && ::waitpid(child, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the write did not end";
  }
  ::close(reader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A second request to stop ends the program at once, as the signal does; the new file of an
// output goes first, with the blocks reserved for it, and an older file stays as it was.
TEST(FileSink, ASecondStopEndsTheProgramWithoutItsNewFile) {
  TempDir dir;
  const std::string path = dir.Write("a.obj", "old");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    platform::RouteInterruptsToFlag();
    auto sink = FileSink::Create(path, kTexts, nullptr);
    if (sink == nullptr) ::_exit(1);
    sink->ExpectSize(64u << 20);
    const std::string piece(9u << 20, 'x');
    if (!sink->Write(piece.data(), piece.size())) ::_exit(1);
    (void)!::write(ready[1], "w", 1);
    for (;;) ::pause();  // an output that does not look at the flag
  }
  ::close(ready[1]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ::close(ready[0]);
  EXPECT_FALSE(StagedName(dir.path()).empty());
  ::kill(child, SIGINT);
  ::usleep(100000);
  ::kill(child, SIGINT);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.obj"});
  EXPECT_EQ(ReadFileBytes(path), "old");
}

TEST(SameFile, FollowsLinksAndNeedsBothFiles) {
  TempDir dir;
  const std::string a = dir.Write("a.mem", "a");
  const std::string b = dir.Write("b.mem", "b");
  const fs::path hard = dir.path() / "hard.mem";
  const fs::path soft = dir.path() / "soft.mem";
  fs::create_hard_link(a, hard);
  fs::create_symlink(a, soft);
  const std::string dotted = (dir.path() / "." / "a.mem").string();
  struct Case {
    std::string other;
    bool same;
  } cases[] = {{a, true},
               {dotted, true},
               {hard.string(), true},
               {soft.string(), true},
               {b, false},
               {(dir.path() / "missing.mem").string(), false}};
  for (const Case& c : cases) EXPECT_EQ(SameFile(a, c.other), c.same) << c.other;
}

}  // namespace
}  // namespace tolven::testing
