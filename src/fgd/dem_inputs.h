// DemInputs: the FGD DEM documents found in what the user named (XML files, ZIP downloads, ZIPs
// of ZIPs, folders of any of them), recognised by their content, with the header of each; and
// DemOpener, which opens one of them again to read its tuples.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fgd/byte_stream.h"
#include "fgd/dem_reader.h"
#include "fgd/input_kind.h"
#include "fgd/zip_archive.h"
#include "host/user_message.h"

namespace tolven::fgd {

// Where one DEM document lives: a file, or an entry of a ZIP file, or of a ZIP inside it, ...
struct DemLocation {
  std::string file;                        // on disk, as the user's path led to it
  std::vector<ZipArchive::Entry> entries;  // outermost first; empty for an XML file
  // "a.zip!b.zip!c.xml", for messages and listings.
  std::string DisplayName() const;
  // The same for documents of one archive (the file and the entries leading to the archive):
  // what DemOpener keeps open between documents.
  std::string ArchiveKey() const;
};

struct FoundDem {
  DemLocation location;
  DemHeader header;
};

struct DemInputs {
  std::vector<FoundDem> dems;
  // Files and entries passed over in folders and archives (not FGD DEM), with why: cp932 text,
  // the names in it too.
  std::vector<std::string> skipped;
};

// Looks through paths (files or folders, folders recursively in name order). A file named
// directly must be an FGD DEM or a ZIP holding at least one; in folders and archives other files
// are skipped. A broken ZIP or a broken DEM header is refused wherever it is. On failure *kind
// (when given) says how it failed; stop (when given) is asked between files and pieces of them.
bool FindDemInputs(const std::vector<std::string>& paths, DemInputs* inputs, UserMessage* failure,
                   FailureKind* kind = nullptr, StopRequested stop = nullptr);

// ZIP files inside ZIP files are opened this deep (a download of several meshes is a ZIP of
// ZIPs: two levels).
inline constexpr int kMaxZipDepth = 4;

// Opens DEM documents for reading; the archive holding the last one stays open, since a mosaic
// reads neighbouring meshes of one download one after another.
class DemOpener {
 public:
  explicit DemOpener(StopRequested stop = nullptr) : stop_(stop) {}
  std::unique_ptr<ByteStream> Open(const DemLocation& location, UserMessage* failure);
  // How the last Open that failed failed.
  FailureKind failure_kind() const { return kind_; }

 private:
  StopRequested stop_;
  FailureKind kind_ = FailureKind::kRefused;
  std::string cached_key_;
  std::shared_ptr<ZipArchive> cached_;
};

}  // namespace tolven::fgd
