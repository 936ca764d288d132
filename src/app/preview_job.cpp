/*
 * Runs a picture request on a worker thread and words its state for a window. The worker fills the
 * target and the outcome, then raises the done flag; PreviewText reads the outcome and image only
 * after seeing that flag, and before it just the atomic row counters. Texts are composed in UTF-8
 * and converted to cp932 last.
 */
#include "app/preview_job.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "text/cp932.h"

namespace tolven {
namespace {

// The texts are written as UTF-8 (u8 literals, whatever the compiler's execution character set).
std::string Cp932(std::u8string_view utf8) {
  return Utf8ToCp932({reinterpret_cast<const char*>(utf8.data()), utf8.size()});
}

// printf into a string of UTF-8 (the format a u8 literal).
template <typename... Args>
std::string Format(const char8_t* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, reinterpret_cast<const char*>(format), args...);
  return text;
}

}  // namespace

PreviewJob::PreviewJob(convert::ExportRequest request)
    : target_(std::make_unique<convert::PreviewTarget>()) {
  // Set before the thread starts, since the worker uses the target at once. It captures this, so
  // the job must outlive the worker.
  target_->stop_requested = [this] { return stop_requested(); };
  // The one thread of a preview (the picture may start its own readers for a large mosaic).
  thread_ = std::thread([this, request = std::move(request)] {
    outcome_ = convert::MakePreviewPicture(request, *target_);
    // The release store pairs with the acquire load in done(), which makes outcome_ and the image
    // visible to the reader.
    done_.store(true, std::memory_order_release);
  });
}

PreviewJob::~PreviewJob() {
  // Stopping first keeps the join short; destroying a thread that is still joinable would
  // terminate the program.
  Stop();
  Wait();
}

void PreviewJob::Wait() {
  // After one join the thread is no longer joinable, so a second Wait, such as the destructor's,
  // returns at once.
  if (thread_.joinable()) thread_.join();
}

std::string PreviewTitle() { return Cp932(u8"プレビュー"); }

std::string PreviewText(const PreviewJob& job) {
  if (!job.done()) {
    const long long total = job.rows_total();
    // Also keeps the percentage below from dividing by zero.
    if (total <= 0) return Cp932(u8"読み込んでいます...");
    // Multiplying before dividing keeps the integer percentage: 50 of 200 rows gives 25.
    return Utf8ToCp932(Format(u8"描いています... %lld / %lld 行 (%d%%)", job.rows_read(), total,
                              static_cast<int>(100 * job.rows_read() / total)));
  }
  const convert::ExportOutcome& outcome = job.outcome();
  if (outcome.end != convert::ExportEnd::kDone) {
    // Tested only when the picture did not finish, so one completed despite a late stop is still
    // described.
    if (job.stop_requested()) return Cp932(u8"中止しました");
    std::string text = Cp932(u8"プレビューを作れません: ") + Utf8ToCp932(outcome.message);
    for (const std::string& note : outcome.notes) text.append("\n").append(Utf8ToCp932(note));
    return text;
  }
  const preview::PreviewImage& image = job.image();
  const preview::GridFacts& f = image.facts;
  std::string heights = Format(u8"標高 %.1f m から %.1f m", f.lowest, f.highest);
  if (!f.has_heights) heights = Format(u8"陸地なし");
  // Shares are fractions: 0.125 shows as 12.5%. Each Format call has its own 255-byte limit.
  return Utf8ToCp932(Format(u8"格子 %d 行 × %d 列, 間隔 %.1f m (東西) × %.1f m (南北), %s\n",
                            f.rows, f.columns, f.spacing_east_m, f.spacing_north_m,
                            heights.c_str()) +
                     Format(u8"測地系 %s, データなし %.1f%%, 海 %.1f%%\n", grid::DatumName(f.datum),
                            100 * f.no_data_share(), 100 * f.sea_share()) +
                     Format(u8"画像 %d × %d ピクセル, 起伏の強調 %.1f 倍", image.width,
                            image.height, image.exaggeration));
}

}  // namespace tolven
