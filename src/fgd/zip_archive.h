// ZipArchive: a ZIP file (on disk or in memory) read with libzip, its entries listed, read whole
// (an inner ZIP of a "ZIP of ZIPs" download) or streamed (a DEM XML). libzip is loaded when the
// first archive is opened (zip_library.h); without it opening fails with a message that says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fgd/byte_stream.h"
#include "fgd/input_kind.h"
#include "fgd/read_failure.h"

typedef struct zip zip_t;

namespace tolven::fgd {

struct ZipLibrary;

class ZipArchive : public std::enable_shared_from_this<ZipArchive> {
 public:
  struct Entry {
    std::uint64_t index = 0;
    std::string name;  // as stored (FGD downloads use ASCII names)
    std::uint64_t size = 0;
    bool encrypted = false;  // it needs a password to be read
  };

  // Whether libzip can be loaded; false with *error (one line: what needs it and why it cannot
  // be loaded) when it cannot, and every Open then fails with that error.
  static bool LibraryLoads(std::string* error);
  // Opens a ZIP file; on failure returns null and sets *error (libzip's reason).
  static std::shared_ptr<ZipArchive> OpenFile(const std::string& path, std::string* error);
  // Opens a ZIP held in memory (an entry of another ZIP).
  static std::shared_ptr<ZipArchive> OpenBuffer(std::string bytes, std::string* error);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The file entries (directories left out), in the archive's order.
  const std::vector<Entry>& entries() const { return entries_; }

  // Reads an entry whole, refusing entries larger than max_size; false with *error on failure.
  // stop (when given) is asked between pieces; when it asks to stop, false with *error empty.
  bool ReadEntry(std::uint64_t index, std::uint64_t max_size, std::string* bytes,
                 std::string* error, StopRequested stop = nullptr);
  // Streams an entry; the stream keeps the archive open. Null with *error on failure.
  std::unique_ptr<ByteStream> OpenEntry(std::uint64_t index, std::string* error);

 private:
  ZipArchive(const ZipLibrary& library, zip_t* zip, std::string buffer);
  bool ListEntries(std::string* error);

  const ZipLibrary& library_;
  zip_t* zip_;
  std::string buffer_;  // the bytes of an in-memory archive (libzip reads them in place)
  std::vector<Entry> entries_;
};

}  // namespace tolven::fgd
