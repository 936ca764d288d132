/*
 * Opens a ZIP from a path or from bytes in memory, lists its file entries at once, and then hands
 * out entries as streams or whole. Both openers return the archive only after ListEntries
 * succeeded, so a caller never holds one with a partial list. ReadEntry is built on OpenEntry,
 * whose streams share ownership of the archive, so a caller may drop its own pointer while still
 * reading. Errors leave as text copied out of libzip's error objects before those are released.
 */
#include "fgd/zip_archive.h"

#include <algorithm>
#include <cstring>

#include "fgd/zip_library.h"
#include "text/message_pattern.h"

namespace tolven::fgd {
namespace {

// For calls that report a bare code: a temporary error object turns it into text. The text belongs
// to that object, so it is copied before zip_error_fini.
std::string ErrorText(const ZipLibrary& zip, int code) {
  zip_error_t error;
  zip.zip_error_init_with_code(&error, code);
  std::string text = zip.zip_error_strerror(&error);
  zip.zip_error_fini(&error);
  return text;
}

// An entry being decompressed; holds the archive so it stays open as long as the stream.
class ZipEntryStream : public ByteStream {
 public:
  ZipEntryStream(const ZipLibrary& zip, std::shared_ptr<ZipArchive> archive, zip_file_t* file)
      : zip_(zip), archive_(std::move(archive)), file_(file) {}
  // The destructor body runs before archive_ is released, so the entry is closed while its archive
  // is still open, even when this stream holds the last reference.
  ~ZipEntryStream() override { zip_.zip_fclose(file_); }
  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    const zip_int64_t got = zip_.zip_fread(file_, buffer, size);
    if (got < 0) {
      error_ = zip_.zip_error_strerror(zip_.zip_file_get_error(file_));
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }
  std::string Error() const override { return error_; }
  // Ask only after Read returned -1: with no error the code is ZIP_ER_OK, which also gives true. A
  // CRC mismatch gives true, a failed disk read false.
  bool BrokenInput() const override {
    // What the system failed to do (read, seek, find memory) fails the run; every other error
    // of an entry (CRC, inflate, inconsistent headers) is in its bytes.
    const int code = zip_.zip_file_get_error(file_)->zip_err;
    return code != ZIP_ER_READ && code != ZIP_ER_SEEK && code != ZIP_ER_OPEN &&
           code != ZIP_ER_TELL && code != ZIP_ER_MEMORY;
  }

 private:
  const ZipLibrary& zip_;
  std::shared_ptr<ZipArchive> archive_;
  zip_file_t* file_;
  std::string error_;
};

}  // namespace

ZipArchive::ZipArchive(const ZipLibrary& library, zip_t* zip, std::string buffer)
    : library_(library), zip_(zip), buffer_(std::move(buffer)) {}

ZipArchive::~ZipArchive() {
  // zip_ is null when OpenBuffer failed before libzip opened the archive. The discard comes before
  // buffer_ is destroyed, so libzip lets go of the bytes while they still exist.
  if (zip_ != nullptr) library_.zip_discard(zip_);
}

bool ZipArchive::LibraryLoads(std::string* error) { return LoadZip(error) != nullptr; }

std::shared_ptr<ZipArchive> ZipArchive::OpenFile(const std::string& path, std::string* error) {
  const ZipLibrary* library = LoadZip(error);
  if (library == nullptr) return nullptr;
  int code = 0;
#ifdef _WIN32
  // zip_open takes a UTF-8 name on Windows; the program's paths are in the ANSI code page, which
  // libzip's "win32a" file source takes. Opened the way zip_open does it, with the same errors.
  zip_error_t open_error;
  library->zip_error_init(&open_error);
  zip_t* zip = nullptr;
  if (zip_source_t* source = ::zip_source_win32a_create(path.c_str(), 0, -1, &open_error)) {
    zip = library->zip_open_from_source(source, ZIP_RDONLY, &open_error);
    // A successful open takes over the source; after a failed one it is still ours to free.
    if (zip == nullptr) library->zip_source_free(source);
  }
  code = open_error.zip_err;
  library->zip_error_fini(&open_error);
#else
  zip_t* zip = library->zip_open(path.c_str(), ZIP_RDONLY, &code);
#endif
  if (zip == nullptr) {
    *error = ErrorText(*library, code);
    return nullptr;
  }
  // The constructor is private, which rules out make_shared. From here the archive owns zip, so a
  // failed listing closes it on return.
  std::shared_ptr<ZipArchive> archive(new ZipArchive(*library, zip, {}));
  if (!archive->ListEntries(error)) return nullptr;
  return archive;
}

std::shared_ptr<ZipArchive> ZipArchive::OpenBuffer(std::string bytes, std::string* error) {
  const ZipLibrary* library = LoadZip(error);
  if (library == nullptr) return nullptr;
  const ZipLibrary& zip = *library;
  // The archive object is made first so libzip reads the buffer where it will stay.
  std::shared_ptr<ZipArchive> archive(new ZipArchive(zip, nullptr, std::move(bytes)));
  zip_error_t zerror;
  zip.zip_error_init(&zerror);
  // The 0 tells libzip not to free the bytes: they stay the property of buffer_, which must not
  // change while the archive is open.
  zip_source_t* source =
      zip.zip_source_buffer_create(archive->buffer_.data(), archive->buffer_.size(), 0, &zerror);
  if (source == nullptr) {
    *error = zip.zip_error_strerror(&zerror);
    zip.zip_error_fini(&zerror);
    return nullptr;
  }
  archive->zip_ = zip.zip_open_from_source(source, ZIP_RDONLY, &zerror);
  if (archive->zip_ == nullptr) {
    *error = zip.zip_error_strerror(&zerror);
    zip.zip_error_fini(&zerror);
    // The source is freed here, before the return destroys the archive and with it the buffer the
    // source points into.
    zip.zip_source_free(source);
    return nullptr;
  }
  zip.zip_error_fini(&zerror);
  if (!archive->ListEntries(error)) return nullptr;
  return archive;
}

bool ZipArchive::ListEntries(std::string* error) {
  const ZipLibrary& zip = library_;
  const zip_int64_t count = zip.zip_get_num_entries(zip_, 0);
  if (count < 0) {
    *error = zip.zip_error_strerror(zip.zip_get_error(zip_));
    return false;
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip.zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
      *error = zip.zip_error_strerror(zip.zip_get_error(zip_));
      return false;
    }
    const std::string name = stat.name != nullptr ? stat.name : "";
    // Directories are skipped but keep their libzip index, so a position in entries_ is not an
    // entry's index: with "a/" then "a/x.xml", entries_[0].index is 1. ReadEntry and OpenEntry
    // take the index.
    if (!name.empty() && name.back() == '/') continue;
    // encryption_method means something only when its bit in stat.valid is set.
    const bool encrypted =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
    entries_.push_back({static_cast<std::uint64_t>(i), name, stat.size, encrypted});
  }
  return true;
}

bool ZipArchive::ReadEntry(std::uint64_t index, std::uint64_t max_size, std::string* bytes,
                           std::string* error, StopRequested stop) {
  const ZipLibrary& zip = library_;
  zip_stat_t stat;
  if (zip.zip_stat_index(zip_, index, 0, &stat) != 0) {
    *error = zip.zip_error_strerror(zip.zip_get_error(zip_));
    return false;
  }
  // Checked before the resize below, so an oversized entry is refused without allocating its
  // memory.
  if (stat.size > max_size) {
    *error = N_("entry too large to open in memory");
    return false;
  }
  std::unique_ptr<ByteStream> stream = OpenEntry(index, error);
  if (stream == nullptr) return false;
  bytes->resize(stat.size);
  std::size_t have = 0;
  // At most 1 MiB is read between two stop checks; an entry of 2.5 MiB takes three reads or more.
  constexpr std::size_t kPiece = 1 << 20;
  while (have < bytes->size()) {
    if (stop != nullptr && stop()) {
      // The empty error is what lets the caller tell a stop from a failure.
      error->clear();
      return false;
    }
    const std::ptrdiff_t got =
        stream->Read(bytes->data() + have, std::min(kPiece, bytes->size() - have));
    if (got < 0) {
      *error = stream->Error();
      return false;
    }
    // The data ended early; the size check after the loop turns this into an error. An entry of
    // size 0 never enters the loop and succeeds with empty bytes.
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  if (have != bytes->size()) {
    *error = N_("entry shorter than its recorded size");
    return false;
  }
  return true;
}

// shared_from_this needs an archive already owned by a shared_ptr, which both openers ensure. No
// password is given, so opening an encrypted entry fails here.
std::unique_ptr<ByteStream> ZipArchive::OpenEntry(std::uint64_t index, std::string* error) {
  const ZipLibrary& zip = library_;
  zip_file_t* file = zip.zip_fopen_index(zip_, index, 0);
  if (file == nullptr) {
    *error = zip.zip_error_strerror(zip.zip_get_error(zip_));
    return nullptr;
  }
  return std::make_unique<ZipEntryStream>(zip, shared_from_this(), file);
}

}  // namespace tolven::fgd
