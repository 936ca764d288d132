// Split batches: one output per mesh of a level (primary, 80 km; secondary, 10 km) into a folder,
// each named by its mesh code and the format's extension, written several at once. Each output is
// an export of its own (staged and put in place when complete, its limits its own); the outputs
// of the true-scale formats share one zone and one origin and hold their southern and eastern
// neighbours' first row and column, so that neighbouring outputs join at identical points.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert/export.h"

namespace tolven::convert {

enum class SplitLevel { kPrimary, kSecondary };

struct SplitRequest {
  ExportRequest request;  // request.output: the folder
  SplitLevel level = SplitLevel::kSecondary;
  // Outputs already complete (their final name exists; staged files never have it) are left
  // alone, so that a stopped batch resumes.
  bool skip_existing = false;
};

enum class SplitState { kNotStarted, kWritten, kSkipped, kFailed };

struct SplitFile {
  std::string mesh_code;
  std::string path;
  SplitState state = SplitState::kNotStarted;
  ExportOutcome outcome;  // of its export, once it ran
};

struct SplitOutcome {
  // kRefused: nothing was written (message says why); kFailed: an output failed, or a stop
  // request ended the batch; kDone: every output written or skipped.
  ExportEnd end = ExportEnd::kDone;
  std::string message;
  std::vector<std::string> notes;  // the outputs' notes, each once, in the order they arose
  std::vector<SplitFile> files;    // north to south, west to east
  int written = 0;
  int skipped = 0;
  int failed = 0;
  bool interrupted = false;  // a stop request ended it; the files not started are left out
};

// Where a batch stands: its files (those skipped included) and grid points.
struct SplitProgress {
  int files = 0;
  int files_done = 0;
  long long points = 0;
  long long points_done = 0;
};

// Told on the thread that runs the batch, every tenth of a second or so while it runs (final
// false) and once as it ends (final true).
using SplitProgressShown = std::function<void(const SplitProgress&, bool final)>;

// Runs the batch: the checks that refuse it before anything is written (the folder, the options,
// the inputs), then the outputs on BatchWorkers threads, each with its share of the processors.
// A stop request (platform/interrupts.h) stops every output under way, leaving none of them.
SplitOutcome RunSplitExport(const SplitRequest& request, const SplitProgressShown& shown);

}  // namespace tolven::convert
