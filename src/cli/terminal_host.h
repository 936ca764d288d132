// TerminalHost: the OutputHost of the command line. Ctrl-C acts as the Abort button, and a
// progress bar with rate and time left is drawn on standard error when that is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "host/output_host.h"

namespace tolven::cli {

class TerminalHost : public OutputHost {
 public:
  // total: the progress position a complete run reaches; bytes_written reports the output so far
  // (both until BeginProgress tells them).
  TerminalHost(std::FILE* bar_stream, long long total = 1,
               std::function<std::uint64_t()> bytes_written = {});

  // Routes the requests to stop (Ctrl-C; SIGTERM and SIGHUP on POSIX; Ctrl-Break and closing the
  // console on Windows) to the abort flag, so the file is still closed well formed (a second
  // request of the same kind ends the program at once), and makes a closed pipe a write error
  // instead of a silent death (platform/interrupts.h).
  static void InstallSignalHandlers();

  void SetBusyState(bool running) override;
  int ProcessingFlag() const override { return flag_; }
  void SetProcessingFlag(int value) override { flag_ = value; }
  // One load of a signal flag: cheap enough to run after every face or point (or every row of a
  // mesh output, which may take long), so it is reached on every call.
  void HandleOneMessage() override;
  // Ctrl-C is looked for every so many points: a few microseconds apart, instead of a call on
  // every point of the export.
  std::uint32_t PumpInterval() const override { return 1024; }
  void DeltaProgressPos(int delta) override;
  // The export's own total and byte count, in place of those the host was made with.
  void BeginProgress(long long total, std::function<std::uint64_t()> bytes_written) override;

 private:
  void Draw(bool final);

  std::FILE* bar_stream_;  // nullptr: no bar
  long long total_;
  long long position_ = 0;
  std::function<std::uint64_t()> bytes_written_;
  int flag_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

// The progress bar of a batch of outputs on standard error: files done of all, grid points
// done, their rate and the time left. Nothing is drawn without a stream.
class BatchBar {
 public:
  explicit BatchBar(std::FILE* stream);
  // Draws at most every tenth of a second, and the final state once.
  void Show(int files_done, int files, long long points_done, long long points, bool final);

 private:
  std::FILE* stream_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  bool drawn_ = false;
};

}  // namespace tolven::cli
