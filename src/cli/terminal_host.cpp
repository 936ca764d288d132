/*
 * Draws progress bars that are rewritten in place on one terminal line, and passes stop requests
 * on to a running export. TerminalHost adds up position deltas between SetBusyState(true), which
 * starts the clock, and SetBusyState(false), which draws the closing line; BatchBar is handed
 * absolute counts instead. Both estimate the time left from the average speed so far.
 */
#include "cli/terminal_host.h"

#include <string>

#include "platform/interrupts.h"
#include "text/message_catalog.h"

namespace tolven::cli {
namespace {

// Rounds to the nearest second and never carries minutes into hours: 3725.4 seconds gives "62:05".
std::string Duration(double seconds) {
  const long long s = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

// "left 1:23" while it runs, "took 4:56" at the end, in the user's language.
std::string TimeWords(const std::string& time, bool final) {
  return final ? Tr("took %s", {time}) : Tr("left %s", {time});
}

}  // namespace

void TerminalHost::InstallSignalHandlers() { platform::RouteInterruptsToFlag(); }

TerminalHost::TerminalHost(std::FILE* bar_stream, long long total,
                           std::function<std::uint64_t()> bytes_written)
    : bar_stream_(bar_stream),
      total_(total > 0 ? total : 1),
      bytes_written_(std::move(bytes_written)) {}

// A total of zero or less becomes 1, so the bar opens at 0% and not full. Draw calls bytes_written
// each time, so whatever it captures must live until the last draw.
void TerminalHost::BeginProgress(long long total, std::function<std::uint64_t()> bytes_written) {
  total_ = total > 0 ? total : 1;
  bytes_written_ = std::move(bytes_written);
}

void TerminalHost::SetBusyState(bool running) {
  if (running) {
    start_ = last_draw_ = std::chrono::steady_clock::now();
    Draw(false);
  } else {
    Draw(true);
  }
}

void TerminalHost::HandleOneMessage() {
  // The export sees the stop through ProcessingFlag; only SetProcessingFlag can raise the flag
  // again.
  if (platform::InterruptRequested()) flag_ = 0;
}

void TerminalHost::DeltaProgressPos(int delta) {
  // Counted before the early returns, so steps that draw nothing still show in the next redraw.
  position_ += delta;
  if (bar_stream_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  Draw(false);
}

void TerminalHost::Draw(bool final) {
  if (bar_stream_ == nullptr) return;
  constexpr int kWidth = 30;
  // Capping at 1.0 keeps filled within kWidth; otherwise the count of dots would go negative and
  // become a huge size_t.
  const double fraction = position_ >= total_ ? 1.0 : static_cast<double>(position_) / total_;
  const int filled = static_cast<int>(fraction * kWidth);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double megabytes = static_cast<double>(bytes_written_ ? bytes_written_() : 0) / 1e6;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::string left = "--:--";
  if (final) {
    left = Duration(elapsed);
  } else if (fraction > 0.0) {
    // With 30 s elapsed at a fraction of 0.25, this is 30 * 0.75 / 0.25 = 90 s, shown as 1:30. At
    // zero progress the dashes stay, which avoids dividing by zero.
    left = Duration(elapsed * (1.0 - fraction) / fraction);
  }
  // The carriage return overwrites the previous bar, and the closing escape erases what a longer
  // line left behind.
  std::fprintf(bar_stream_, "\r[%s] %3d%%  %8.1f MB  %7.1f MB/s  %s\x1b[K", bar.c_str(),
               static_cast<int>(fraction * 100.0), megabytes,
               elapsed > 0.0 ? megabytes / elapsed : 0.0, TimeWords(left, final).c_str());
  if (final) std::fputc('\n', bar_stream_);
  std::fflush(bar_stream_);
}

BatchBar::BatchBar(std::FILE* stream)
    : stream_(stream), start_(std::chrono::steady_clock::now()), last_draw_(start_) {}

void BatchBar::Show(int files_done, int files, long long points_done, long long points,
                    bool final) {
  if (stream_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call and a final one skip the 100 ms limit, so even a very short batch shows a bar.
  if (!final && drawn_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
  drawn_ = true;
  last_draw_ = now;
  constexpr int kWidth = 30;
  // An empty batch counts as complete, which also avoids dividing by zero. 45 of 60 million points
  // give 0.75, so 22 of the 30 cells are filled.
  const double fraction =
      points <= 0 || points_done >= points ? 1.0 : static_cast<double>(points_done) / points;
  const int filled = static_cast<int>(fraction * kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double rate = elapsed > 0.0 ? static_cast<double>(points_done) / elapsed / 1e6 : 0.0;
  std::string left = "--:--";
  if (final) {
    left = Duration(elapsed);
  } else if (fraction > 0.0) {
    left = Duration(elapsed * (1.0 - fraction) / fraction);
  }
  char done[32], millions[32], per_second[32];
  std::snprintf(millions, sizeof millions, "%.1f", static_cast<double>(points_done) / 1e6);
  std::snprintf(per_second, sizeof per_second, "%.2f", rate);
  std::snprintf(done, sizeof done, "%d/%d", files_done, files);
  std::fprintf(stream_, "\r[%s] %s  %s  %s  %s\x1b[K", bar.c_str(), Tr("%s files", {done}).c_str(),
               Tr("%s M points", {millions}).c_str(), Tr("%s M points/s", {per_second}).c_str(),
               TimeWords(left, final).c_str());
  if (final) std::fputc('\n', stream_);
  // Without a newline, a buffered stream could hold the bar back.
  std::fflush(stream_);
}

}  // namespace tolven::cli
