// The file sink on Windows (CreateFileA, WriteFile, MoveFileExA): a new version replaces the old
// file only when the output ends well, the file being written is shared with nobody, and what
// cannot be created or replaced is reported with the caller's texts.
#include <windows.h>
// Needs <windows.h> first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "output/output_sink.h"
#include "win32_test_support.h"

namespace tolven::win32test {
namespace {

namespace fs = std::filesystem;

constexpr FileMessages kTexts = {"cannot create", "incomplete", "not replaced", "not created",
                                 "left behind"};
// Line ends are written as they stand: no text mode on the way.
constexpr char kBytes[] = "  0\r\nSECTION\r\n\n\x1a\x00 end";

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

struct EndCase {
  const char* name;
  bool old_file;  // a file of that name exists before
  bool commit;    // Commit (the output ended well) or Discard (it failed)
  const char* expected;
};

class FileSinkEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(FileSinkEndTest, OnlyACommittedOutputReplacesTheFile) {
  const EndCase& c = GetParam();
  TempFolder temp;
  const std::string path = temp.File("terrain.dxf");
  if (c.old_file) WriteFile(path, "old");
  UserMessage error;
  auto sink = FileSink::Create(path, kTexts, &error);
  ASSERT_NE(sink, nullptr) << error.reason;
  const std::string bytes(kBytes, sizeof kBytes - 1);
  ASSERT_TRUE(sink->Write(bytes.data(), bytes.size()));
  EXPECT_EQ(sink->bytes_written(), bytes.size());
  if (c.commit) {
    EXPECT_TRUE(sink->Commit());
  } else {
    sink->Discard();
  }
  sink.reset();
  const std::string expected = c.commit ? bytes : std::string(c.expected);
  if (c.old_file || c.commit) {
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{"terrain.dxf"});
  } else {
    EXPECT_TRUE(Names(temp.path()).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSinkEndTest,
                         ::testing::Values(EndCase{"NewFileCommitted", false, true, ""},
                                           EndCase{"OldFileReplaced", true, true, ""},
                                           EndCase{"OldFileKept", true, false, "old"},
                                           EndCase{"NothingLeft", false, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileSink, TheFileBeingWrittenIsSharedWithNobody) {
  TempFolder temp;
  const std::string path = temp.File("terrain.dxf");
  UserMessage error;
  auto sink = FileSink::Create(path, kTexts, &error);
  ASSERT_NE(sink, nullptr);
  const std::vector<std::string> names = Names(temp.path());
  ASSERT_EQ(names.size(), 1u);
  const HANDLE other = ::CreateFileA(temp.File(names[0]).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
  EXPECT_TRUE(sink->Commit());
}

TEST(FileSink, AFileHeldOpenByAnotherProgramIsKeptAndTheFailureNamed) {
  TempFolder temp;
  const std::string path = temp.File("terrain.dxf");
  WriteFile(path, "old");
  // Another program reads the old file and lets nobody delete or rename it meanwhile.
  const HANDLE reader = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  UserMessage error;
  auto sink = FileSink::Create(path, kTexts, &error);
  ASSERT_NE(sink, nullptr);
  ASSERT_TRUE(sink->Write("new", 3));
  EXPECT_FALSE(sink->Commit());
  const UserMessage failure = sink->Failure();
  EXPECT_EQ(failure.text, "not replaced");
  EXPECT_EQ(failure.path, path);
  EXPECT_FALSE(failure.reason.empty());
  ::CloseHandle(reader);
  sink.reset();
  EXPECT_EQ(ReadFileBytes(path), "old");
  EXPECT_EQ(Names(temp.path()), std::vector<std::string>{"terrain.dxf"});
}

struct RefusalCase {
  const char* name;
  const char* file;  // in the temporary folder
  enum { kNothing, kReadOnlyFile, kFolder } setup;
};

class FileSinkRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FileSinkRefusalTest, SaysItCannotCreateTheFileAndChangesNothing) {
  const RefusalCase& c = GetParam();
  TempFolder temp;
  const std::string path = temp.File(c.file);
  if (c.setup == RefusalCase::kReadOnlyFile) {
    WriteFile(path, "old");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  if (c.setup == RefusalCase::kFolder) fs::create_directory(path);
  const std::vector<std::string> before = Names(temp.path());
  UserMessage error;
  EXPECT_EQ(FileSink::Create(path, kTexts, &error), nullptr);
  EXPECT_EQ(error.text, "cannot create");
  EXPECT_EQ(error.path, path);
  EXPECT_FALSE(error.reason.empty());
  EXPECT_EQ(Names(temp.path()), before);
  if (c.setup == RefusalCase::kReadOnlyFile) {
    EXPECT_EQ(ReadFileBytes(path), "old");
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSinkRefusalTest,
    ::testing::Values(RefusalCase{"MissingFolder", "no such folder\\terrain.dxf",
                                  RefusalCase::kNothing},
                      RefusalCase{"ReadOnlyFile", "terrain.dxf", RefusalCase::kReadOnlyFile},
                      RefusalCase{"Folder", "terrain.dxf", RefusalCase::kFolder}),
    [](const auto& info) { return std::string(info.param.name); });

// A device is written in place, as a plain open would, whatever way its name is written: no new
// file is made beside it (in the current folder or the one the path names) to be renamed over it.
TEST(FileSink, ADeviceIsWrittenInPlace) {
  TempFolder temp;
  const std::string device_paths[] = {
      "NUL", "nul", "Nul.txt", "NUL .dxf", "\\\\.\\NUL", temp.File("nul.obj"), temp.File("NUL")};
  for (const std::string& path : device_paths) {
    SCOPED_TRACE(path);
    UserMessage error;
    auto sink = FileSink::Create(path, kTexts, &error);
    ASSERT_NE(sink, nullptr) << error.reason;
    EXPECT_TRUE(sink->in_place());
    EXPECT_TRUE(sink->Write("abc", 3));
    EXPECT_TRUE(sink->Commit()) << sink->Failure().reason;
    EXPECT_TRUE(Names(temp.path()).empty());
  }
  // Names that only begin like a device's are files.
  for (const char* name : {"nulls.dxf", "con1.obj", "com0.stl", "lpt10.glb"}) {
    SCOPED_TRACE(name);
    auto sink = FileSink::Create(temp.File(name), kTexts, nullptr);
    ASSERT_NE(sink, nullptr);
    EXPECT_FALSE(sink->in_place());
    EXPECT_TRUE(sink->Commit());
    EXPECT_EQ(ReadFileBytes(temp.File(name)), "");
  }
}

// The new file is named after this process, not after the output, so that a name as long as the
// file system takes can be written.
TEST(FileSink, TheNewFilesNameIsShortWhateverTheOutputsName) {
  TempFolder temp;
  const std::string name = std::string(200, 'n') + ".dxf";
  auto sink = FileSink::Create(temp.File(name), kTexts, nullptr);
  ASSERT_NE(sink, nullptr);
  const std::vector<std::string> names = Names(temp.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], sink->staged_name());
  EXPECT_LT(names[0].size(), 48u);
  ASSERT_TRUE(sink->Write("new", 3));
  ASSERT_TRUE(sink->Commit());
  EXPECT_EQ(Names(temp.path()), std::vector<std::string>{name});
}

TEST(SameFile, KnowsAFileByAnySpellingOfItsPath) {
  TempFolder temp;
  const std::string path = temp.File("533945.mem");
  WriteFile(path, "tile");
  WriteFile(temp.File("533946.mem"), "tile");
  std::string slashes = path;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  EXPECT_TRUE(SameFile(path, slashes));
  EXPECT_TRUE(SameFile(path, temp.File(".\\533945.mem")));
  EXPECT_FALSE(SameFile(path, temp.File("533946.mem")));
  EXPECT_FALSE(SameFile(path, temp.File("missing.mem")));
}

}  // namespace
}  // namespace tolven::win32test
