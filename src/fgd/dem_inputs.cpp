/*
 * Searches the given paths for DEM documents and later opens a found one again. FindDemInputs
 * hands each path to one Finder, which goes from folder to file to archive entry and decides by
 * the first bytes whether to descend into a ZIP, probe an XML header or pass the content over.
 * Finds gather in the caller's DemInputs, and the first failure ends the search. DemOpener then
 * follows the entry indexes stored in a DemLocation back down to the document, keeping the last
 * archive open for the next call.
 */
#include "fgd/dem_inputs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/file_system.h"
#include "platform/processors.h"
#include "text/cp932.h"
#include "text/message_pattern.h"

namespace tolven::fgd {
namespace {

// The most threads that look into a folder's files at once.
constexpr std::size_t kMostFolderThreads = 16;

// An inner ZIP is decompressed into memory to be opened; a 10 m download is a few MB.
constexpr std::uint64_t kMaxInnerZipSize = 1ull << 30;

// A ZIP that cannot be opened: broken, or libzip is missing (then that alone is said).
UserMessage ZipOpenFailure(const std::string& shown, const std::string& error) {
  std::string missing;
  if (!ZipArchive::LibraryLoads(&missing)) return UserMessage{missing, {}, {}};
  return UserMessage{N_("broken ZIP file"), shown, error};
}

UserMessage EncryptedEntry(const std::string& shown) {
  return FileMessage(N_("encrypted ZIP entry (it needs a password; unpack it first)"), shown);
}

UserMessage Interrupted(const std::string& shown) {
  return FileMessage(N_("interrupted while reading"), shown);
}

// Adds what it finds to inputs_, which the caller owns and which may already hold finds from
// earlier paths. A method that returns false ends the search. kind_ starts as kRefused, so only
// system failures, interruptions and the kinds handed up by a header probe or a worker need to set
// it.
class Finder {
 public:
  Finder(DemInputs* inputs, StopRequested stop) : inputs_(inputs), stop_(stop) {}

  FailureKind kind() const { return kind_; }

  bool AddPath(const std::string& path, UserMessage* failure) {
    if (Stopping(path, failure)) return false;
    std::error_code ec;
    const std::filesystem::path fs_path = platform::FileSystemPath(path);
    const auto status = std::filesystem::status(fs_path, ec);
    if (ec || !std::filesystem::exists(status)) {
      *failure = FileMessage(N_("cannot open"), path, ENOENT);
      return false;
    }
    if (std::filesystem::is_directory(status)) {
      std::vector<std::string> files;
      std::filesystem::recursive_directory_iterator it(fs_path, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        if (Stopping(path, failure)) return false;
        if (it->is_regular_file(ec)) files.push_back(platform::NativePathOf(it->path()));
      }
      // An error from opening the folder or from stepping to its next item ends the loop above, so
      // a partly listed folder is refused instead of being taken as complete.
      if (ec) {
        kind_ = FailureKind::kFailed;
        *failure = UserMessage{N_("cannot read the folder"), path, ec.message()};
        return false;
      }
      // Directory iteration has no fixed order. Sorting makes the order of the finds, and which
      // failure is reported first, the same on each run.
      std::sort(files.begin(), files.end());
      // Earlier paths may have added DEMs already, so the count is compared, not tested for zero.
      const std::size_t before = inputs_->dems.size();
      if (!AddFiles(files, failure)) return false;
      if (inputs_->dems.size() == before) {
        *failure = FileMessage(N_("no FGD DEM file in this folder"), path);
        return false;
      }
      return true;
    }
    return AddFile(path, true, failure);
  }

 private:
  // Whether the front end asked to stop; then the failure says so.
  bool Stopping(const std::string& shown, UserMessage* failure) {
    if (stop_ == nullptr || !stop_()) return false;
    kind_ = FailureKind::kInterrupted;
    *failure = Interrupted(shown);
    return true;
  }

  // A folder's files, looked into on several threads (a download of many meshes is a folder of
  // many ZIPs, each with a hundred headers to read); each file gets a Finder of its own, and what
  // they find is added in the files' order, the first failure in that order reported, as one
  // thread would.
  bool AddFiles(const std::vector<std::string>& files, UserMessage* failure) {
    if (files.empty()) return true;
    struct Found {
      DemInputs inputs;
      UserMessage failure;
      FailureKind kind = FailureKind::kRefused;
      bool ok = true;
    };
    // Each worker writes only the slot of the index it drew, and the slots are read after the
    // joins, so they need no lock.
    std::vector<Found> found(files.size());
    std::atomic<std::size_t> next{0};
    // The lowest failed index so far; files.size() means none. It only goes down, and indexes are
    // handed out in rising order, so each file before the final value has been looked into. The
    // merge below therefore meets the failure before any slot left untouched, whose ok is still
    // true.
    std::atomic<std::size_t> first_failed{files.size()};
    const auto work = [&] {
      for (;;) {
        const std::size_t i = next.fetch_add(1);
        // Files after a failed one are not needed.
        if (i >= files.size() || i > first_failed.load()) return;
        // The workers share stop_, so it must bear being called from several threads at once.
        Finder finder(&found[i].inputs, stop_);
        found[i].ok = finder.AddFile(files[i], false, &found[i].failure);
        found[i].kind = finder.kind();
        if (!found[i].ok) {
          std::size_t seen = first_failed.load();
          // Lowers first_failed to i unless it is lower already; a lost exchange reloads seen and
          // tests again. If file 3 fails and then file 1, it goes from 3 to 1; in the other order
          // it stays at 1.
          while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
          }
        }
      }
    };
    // At least 1, since files is not empty here and a processor count of 0 is raised to 1. The
    // calling thread works too: 40 files on 8 processors give 7 helpers and this thread.
    const std::size_t threads = std::min<std::size_t>(
        {files.size(), kMostFolderThreads, std::max(1u, platform::UsableProcessors())});
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
    // When a file failed, the finds of the files before it are already in inputs_, as they would
    // be after a search on one thread.
    for (Found& f : found) {
      if (!f.ok) {
        kind_ = f.kind;
        *failure = std::move(f.failure);
        return false;
      }
      for (FoundDem& dem : f.inputs.dems) inputs_->dems.push_back(std::move(dem));
      for (std::string& why : f.inputs.skipped) inputs_->skipped.push_back(std::move(why));
    }
    return true;
  }

  // named is true only for a path the user gave directly: content that is no DEM then refuses the
  // input, while inside a folder it is noted in skipped.
  bool AddFile(const std::string& path, bool named, UserMessage* failure) {
    if (Stopping(path, failure)) return false;
    std::string error;
    std::unique_ptr<FileStream> stream = FileStream::Open(path, &error);
    if (stream == nullptr) {
      kind_ = FailureKind::kFailed;
      *failure = UserMessage{N_("cannot open"), path, error};
      return false;
    }
    std::string head;
    if (!ReadHead(*stream, &head, &error)) {
      kind_ = FailureKind::kFailed;
      *failure = UserMessage{N_("cannot read"), path, error};
      return false;
    }
    DemLocation location{path, {}};
    if (LooksLikeZip(head)) {
      stream.reset();
      std::shared_ptr<ZipArchive> archive = ZipArchive::OpenFile(path, &error);
      if (archive == nullptr) {
        *failure = ZipOpenFailure(path, error);
        return false;
      }
      const std::size_t before = inputs_->dems.size();
      if (!AddArchive(*archive, location, 1, failure)) return false;
      if (named && inputs_->dems.size() == before) {
        *failure = FileMessage(N_("no FGD DEM file in this ZIP file"), path);
        return false;
      }
      return true;
    }
    if (!LooksLikeXml(head)) {
      const std::string what = NotFgdKind(head);
      return Skip(location, what, named, failure);
    }
    // ReadHead has used up the first bytes and a stream cannot go back, so the document is read
    // from a new one.
    stream = FileStream::Open(path, &error);
    if (stream == nullptr) {
      kind_ = FailureKind::kFailed;
      *failure = UserMessage{N_("cannot open"), path, error};
      return false;
    }
    return AddDocument(*stream, location, named, failure);
  }

  // where is the place of the archive itself, and each entry is added to a copy of it. depth is 1
  // for the ZIP on disk and grows by one per level, so with kMaxZipDepth at 4 a ZIP found inside
  // the fourth archive is refused.
  bool AddArchive(ZipArchive& archive, const DemLocation& where, int depth, UserMessage* failure) {
    for (const ZipArchive::Entry& entry : archive.entries()) {
      DemLocation location = where;
      location.entries.push_back(entry);
      if (Stopping(location.DisplayName(), failure)) return false;
      // The content cannot be looked at to see whether it matters, so one encrypted entry refuses
      // the whole input, even inside a folder.
      if (entry.encrypted) {
        *failure = EncryptedEntry(location.DisplayName());
        return false;
      }
      std::string error;
      std::unique_ptr<ByteStream> stream = archive.OpenEntry(entry.index, &error);
      std::string head;
      if (stream == nullptr || !ReadHead(*stream, &head, &error)) {
        // Damaged bytes, or an entry that does not open, stay a refusal; only a read the system
        // failed to do counts as kFailed.
        if (stream != nullptr && !stream->BrokenInput()) kind_ = FailureKind::kFailed;
        *failure = UserMessage{N_("broken ZIP file"), location.DisplayName(), error};
        return false;
      }
      if (LooksLikeZip(head)) {
        if (depth >= kMaxZipDepth) {
          *failure = FileMessage(FillHoles(N_("ZIP files nested more than %s deep (a download of "
                                              "several meshes nests two)"),
                                           {std::to_string(kMaxZipDepth)}),
                                 location.DisplayName());
          return false;
        }
        if (entry.size > kMaxInnerZipSize) {
          *failure = FileMessage(FillHoles(N_("ZIP file inside a ZIP file larger than %s GiB, the "
                                              "limit of one read in memory; unpack it first"),
                                           {std::to_string(kMaxInnerZipSize >> 30)}),
                                 location.DisplayName());
          return false;
        }
        std::string bytes;
        stream.reset();
        std::shared_ptr<ZipArchive> inner;
        // ReadEntry returns false both when it was stopped and when the entry is bad. Asking
        // Stopping first keeps an interruption from being reported as a broken ZIP; otherwise
        // inner stays null and the test below refuses it.
        if (archive.ReadEntry(entry.index, kMaxInnerZipSize, &bytes, &error, stop_)) {
          inner = ZipArchive::OpenBuffer(std::move(bytes), &error);
        } else if (Stopping(location.DisplayName(), failure)) {
          return false;
        }
        if (inner == nullptr) {
          *failure = UserMessage{N_("broken ZIP file"), location.DisplayName(), error};
          return false;
        }
        if (!AddArchive(*inner, location, depth + 1, failure)) return false;
        continue;
      }
      if (!LooksLikeXml(head)) {
        inputs_->skipped.push_back(FileSystemTextToCp932(location.DisplayName()) + ": " +
                                   NotFgdKind(head));
        continue;
      }
      stream = archive.OpenEntry(entry.index, &error);
      if (stream == nullptr) {
        *failure = UserMessage{N_("broken ZIP file"), location.DisplayName(), error};
        return false;
      }
      if (!AddDocument(*stream, location, false, failure)) return false;
    }
    return true;
  }

  bool AddDocument(ByteStream& stream, const DemLocation& location, bool named,
                   UserMessage* failure) {
    const std::string name = location.DisplayName();
    DemHeader header;
    UserMessage probe_failure;
    FailureKind kind = FailureKind::kRefused;
    // A document that is not a DEM is a matter for named, but a broken one is refused anywhere,
    // with the kind the probe gave, which can also be a failed read or an interruption.
    switch (ReadDemHeader(stream, name, &header, &probe_failure, &kind, stop_)) {
      case DemProbe::kDem:
        inputs_->dems.push_back({location, std::move(header)});
        return true;
      case DemProbe::kNotDem:
        if (named) {
          *failure = probe_failure;
          return false;
        }
        inputs_->skipped.push_back(FileSystemTextToCp932(name) + ": " + probe_failure.text);
        return true;
      case DemProbe::kBroken:
        break;
    }
    kind_ = kind;
    *failure = probe_failure;
    return false;
  }

  bool Skip(const DemLocation& location, const std::string& why, bool named, UserMessage* failure) {
    if (named) {
      *failure =
          FileMessage(FillHoles(N_("not an FGD DEM file (%s)"), {why}), location.DisplayName());
      return false;
    }
    inputs_->skipped.push_back(FileSystemTextToCp932(location.DisplayName()) + ": " + why);
    return true;
  }

  DemInputs* inputs_;
  StopRequested stop_;
  FailureKind kind_ = FailureKind::kRefused;
};

}  // namespace

// Indexes are used because entry names may repeat within a ZIP. The last entry, the document
// itself, is left out: a.zip with entries 3 (b.zip) and 5 (c.xml) gives "a.zip!3", shared by all
// documents directly in b.zip. Writing i + 1 < size() also keeps an empty list from wrapping.
std::string DemLocation::ArchiveKey() const {
  std::string key = file;
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
    key += '!';
    key += std::to_string(entries[i].index);
  }
  return key;
}

std::string DemLocation::DisplayName() const {
  std::string name = file;
  for (const ZipArchive::Entry& entry : entries) name += "!" + entry.name;
  return name;
}

bool FindDemInputs(const std::vector<std::string>& paths, DemInputs* inputs, UserMessage* failure,
                   FailureKind* kind, StopRequested stop) {
  Finder finder(inputs, stop);
  for (const std::string& path : paths) {
    if (!finder.AddPath(path, failure)) {
      if (kind != nullptr) *kind = finder.kind();
      return false;
    }
  }
  if (kind != nullptr) *kind = FailureKind::kRefused;
  // Each path that succeeded has added at least one DEM, so a list that came in empty is still
  // empty here only when no paths were given.
  if (inputs->dems.empty()) {
    *failure = UserMessage{N_("no FGD DEM file given"), {}, {}};
    return false;
  }
  return true;
}

std::unique_ptr<ByteStream> DemOpener::Open(const DemLocation& location, UserMessage* failure) {
  std::string error;
  kind_ = FailureKind::kRefused;
  if (location.entries.empty()) {
    std::unique_ptr<FileStream> stream = FileStream::Open(location.file, &error);
    if (stream == nullptr) {
      kind_ = FailureKind::kFailed;
      *failure = UserMessage{N_("cannot open"), location.file, error};
    }
    return stream;
  }
  const std::string key = location.ArchiveKey();
  // A failed opening leaves cached_key_ at its old value, so the null test is needed to keep that
  // key from matching. The old archive is dropped before the next is opened, so that two are not
  // held in memory together.
  if (cached_ == nullptr || key != cached_key_) {
    cached_.reset();
    std::shared_ptr<ZipArchive> archive = ZipArchive::OpenFile(location.file, &error);
    std::string shown = location.file;
    // Goes down one archive per step, each inner one replacing its outer. For a.zip!b.zip!c.xml it
    // runs once, opens b.zip and leaves c.xml for OpenEntry. A failed step makes archive null,
    // which ends the loop with shown naming the archive that did not open.
    for (std::size_t i = 0; archive != nullptr && i + 1 < location.entries.size(); ++i) {
      shown += "!" + location.entries[i].name;
      std::string bytes;
      std::shared_ptr<ZipArchive> inner;
      if (archive->ReadEntry(location.entries[i].index, kMaxInnerZipSize, &bytes, &error, stop_)) {
        inner = ZipArchive::OpenBuffer(std::move(bytes), &error);
      } else if (stop_ != nullptr && stop_()) {
        kind_ = FailureKind::kInterrupted;
        *failure = Interrupted(shown);
        return nullptr;
      }
      archive = std::move(inner);
    }
    if (archive == nullptr) {
      *failure = ZipOpenFailure(shown, error);
      return nullptr;
    }
    cached_ = std::move(archive);
    cached_key_ = key;
  }
  // The archive stays cached even when this entry does not open, so other documents in it can
  // still be tried.
  std::unique_ptr<ByteStream> stream = cached_->OpenEntry(location.entries.back().index, &error);
  if (stream == nullptr)
    *failure = UserMessage{N_("broken ZIP file"), location.DisplayName(), error};
  return stream;
}

}  // namespace tolven::fgd
